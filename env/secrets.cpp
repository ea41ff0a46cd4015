#include "env/secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <cerrno>
#include <cstdio>

#include "env/environment.h"
#include "env/helpers.h"
#include "env/textfil.h"
#include "env/userdialogs.h"

// The key file holds the 32 raw bytes of the secretbox key and nothing else.
// A stored secret is "{SB1}" followed by the base64 text (standard alphabet,
// padded) of the 24-byte nonce and the secretbox of the UTF-8 text; the
// nonce is fresh for every store.
namespace env {
namespace {

constexpr auto kKeyFileName = "varorer.key";
constexpr auto kEncryptedPrefix = "{SB1}";
// Settings values are cut at 255 characters. Prefix (5) and base64 of
// nonce + MAC + text must fit: 4 * ceil((40 + n) / 3) <= 250 gives n <= 146.
constexpr qsizetype kMaxPlainBytes = 146;

QString encryptedPrefix() {
    return QLatin1String(kEncryptedPrefix);
}

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key in memory; wiped when it goes.
class SiteKey {
  public:
    SiteKey() = default;
    ~SiteKey() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
    SiteKey(const SiteKey&) = delete;
    SiteKey& operator=(const SiteKey&) = delete;
    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return crypto_secretbox_KEYBYTES; }

  private:
    std::array<unsigned char, crypto_secretbox_KEYBYTES> m_bytes{};
};

// Wipes a buffer that held a clear text.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

enum class KeyStatus { Loaded, Missing, Unusable };

struct KeyResult {
    KeyStatus status;
    QString reason;  // why it is missing or unusable, for the log line
};

bool readAll(int fd, unsigned char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A key file is only trusted when it is a regular file of exactly the key's
// size, owned by this user and open to nobody else (as ssh treats its keys).
KeyResult loadKey(SiteKey& key) {
    if (!sodiumReady()) return {KeyStatus::Unusable, QStringLiteral("libsodium kan ikke startes")};
    if (Env().EtcFolder.isEmpty()) {
        return {KeyStatus::Unusable, QStringLiteral("innstillingsmappen er ikke valgt")};
    }
    const QByteArray path = QFile::encodeName(SiteKeyPath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            // A link to nothing is not a missing key: making one would write
            // wherever the link points.
            struct stat link {};
            if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                return {KeyStatus::Unusable,
                        QStringLiteral("nøkkelfilen er en lenke til en fil som ikke finnes")};
            }
            return {KeyStatus::Missing, QStringLiteral("nøkkelfilen finnes ikke")};
        }
        return {KeyStatus::Unusable, QStringLiteral("nøkkelfilen kan ikke åpnes")};
    }
    KeyResult result{KeyStatus::Loaded, QString()};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = {KeyStatus::Unusable, QStringLiteral("nøkkelfilen er ikke en vanlig fil")};
    } else if (info.st_uid != ::geteuid()) {
        result = {KeyStatus::Unusable, QStringLiteral("nøkkelfilen eies av en annen bruker")};
    } else if ((info.st_mode & 0177) != 0) {
        result = {KeyStatus::Unusable,
                  QStringLiteral("nøkkelfilen har videre rettigheter enn 0600")};
    } else if (info.st_size != static_cast<off_t>(SiteKey::size())) {
        result = {KeyStatus::Unusable, QStringLiteral("nøkkelfilen har feil størrelse")};
    } else if (!readAll(fd, key.data(), SiteKey::size())) {
        result = {KeyStatus::Unusable, QStringLiteral("nøkkelfilen kan ikke leses")};
    }
    ::close(fd);
    return result;
}

// Puts the file at temporary under the final name unless that name exists.
// false with errno EEXIST when another process got there first.
bool moveIntoPlaceNoReplace(const QByteArray& temporary, const QByteArray& final) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, final.constData(),
                    RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot rename without replacing: a hard link cannot
    // replace either.
    if (::link(temporary.constData(), final.constData()) != 0) return false;
    ::unlink(temporary.constData());
    return true;
}

void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a new random key into a private temporary file (mkstemp: O_EXCL and
// mode 0600 from its first moment) beside the key file and renames it into
// place, so the key file never exists half written or readable by others.
KeyResult createKey(SiteKey& key) {
    const QString folder = Env().EtcFolder;
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral(".varorer.key.XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return {KeyStatus::Unusable, QStringLiteral("nøkkelfilen kan ikke lages")};
    crypto_secretbox_keygen(key.data());
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         writeAll(fd, key.data(), SiteKey::size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.constData());
        return {KeyStatus::Unusable, QStringLiteral("nøkkelfilen kan ikke skrives")};
    }
    if (!moveIntoPlaceNoReplace(temporary, QFile::encodeName(SiteKeyPath()))) {
        const bool raced = errno == EEXIST;
        ::unlink(temporary.constData());
        // Another run made the key at the same moment: use that one.
        if (raced) return loadKey(key);
        return {KeyStatus::Unusable, QStringLiteral("nøkkelfilen kan ikke lages")};
    }
    syncFolder(folder);
    return {KeyStatus::Loaded, QString()};
}

// The longest start of the text whose UTF-8 form fits the stored form.
QByteArray utf8WithinLimit(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kMaxPlainBytes) return bytes;
    QString cut = text;
    while (!cut.isEmpty()) {
        wipe(bytes);
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
        bytes = cut.toUtf8();
        if (bytes.size() <= kMaxPlainBytes) break;
    }
    return bytes;
}

// The key file and reason the user was last told about: a broken key file is
// reported once, not at every password it refuses, and again once it was
// usable in between.
QString g_toldAbout;

void reportUnsavedSecret(const QString& reason, bool tellUser) {
    WriteLog(QStringLiteral("ADVARSEL: Kan ikke kryptere en verdi med nøkkelfilen ") +
             SiteKeyPath() + QStringLiteral(" (") + reason +
             QStringLiteral("); den lagrede verdien er beholdt"));
    if (!tellUser) return;
    const QString told = SiteKeyPath() + u'\n' + reason;
    if (told == g_toldAbout) return;
    g_toldAbout = told;
    Dialogs().showErrorBox(ApplicationTitle(),
                           QStringLiteral("Passordet ble ikke lagret: ") + reason +
                               QStringLiteral(" (") + SiteKeyPath() +
                               QStringLiteral("). Det forrige passordet er beholdt."));
}

enum class Tell { User, LogOnly };

// What a stored form gives here: the clear text, or why there is none.
enum class Opened {
    Clear,      // the text (clear, scrambled or decrypted; empty when nothing is stored)
    OtherKey,   // encrypted under a key this machine does not have (another or none)
    KeyBroken,  // this machine's key file cannot be used
    Damaged,    // not an encrypted value any key could open
};

struct OpenedSecret {
    Opened status = Opened::Clear;
    QString plain;
    QString reason;  // for the log line
};

OpenedSecret openSecret(const QString& stored) {
    const QString prefix = encryptedPrefix();
    if (!stored.startsWith(prefix)) {
        return {Opened::Clear, LooksScrambled(stored) ? UnscrambleText(stored) : stored, {}};
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() < overhead) {
        return {Opened::Damaged, {}, QStringLiteral("verdien er skadet")};
    }
    SiteKey key;
    const KeyResult keyResult = loadKey(key);
    if (keyResult.status == KeyStatus::Missing) {
        return {Opened::OtherKey, {}, keyResult.reason};
    }
    if (keyResult.status != KeyStatus::Loaded) return {Opened::KeyBroken, {}, keyResult.reason};
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const qsizetype boxSize =
        decoded.decoded.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
    QByteArray message(boxSize - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(boxSize), nonce, key.data()) != 0) {
        // The tag cannot tell another key from a changed value; a value that
        // travelled whole between machines is the likely one.
        return {Opened::OtherKey, {}, QStringLiteral("feil nøkkel eller skadet verdi")};
    }
    OpenedSecret opened{Opened::Clear, QString::fromUtf8(message), {}};
    wipe(message);
    return opened;
}

// Told once a run: every such value has the same cause and the same cure.
bool g_toldOtherKey = false;

void tellOtherKey() {
    if (g_toldOtherKey) return;
    g_toldOtherKey = true;
    ShowMessageForm(QStringLiteral("Passordet kan ikke leses her"),
                    QStringLiteral("Det er laget på en maskin med en annen nøkkelfil, og "
                                   "beholdes som det er til du skriver inn et nytt."),
                    QStringLiteral("Kopier ") + QLatin1String(kKeyFileName) +
                        QStringLiteral(" fra innstillingsmappen på den maskinen til ") +
                        Env().EtcFolder + QStringLiteral(" her (bare lesbar for eieren)."),
                    MessageKind::Information);
}

QString storeSecret(const QString& plain, const QString& previous, Tell tell) {
    // An empty field is all a value this machine cannot read shows as; it
    // stays as stored, so the next machine with the right key still has it.
    if (plain.isEmpty()) {
        return openSecret(previous).status == Opened::Clear ? QString() : previous;
    }
    SiteKey key;
    KeyResult keyResult = loadKey(key);
    if (keyResult.status == KeyStatus::Missing) keyResult = createKey(key);
    if (keyResult.status != KeyStatus::Loaded) {
        reportUnsavedSecret(keyResult.reason, tell == Tell::User);
        return previous;
    }
    g_toldAbout.clear();
    QByteArray message = utf8WithinLimit(plain);
    QByteArray sealed(
        static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
            message.size(),
        '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.data());
    wipe(message);
    return encryptedPrefix() + QString::fromLatin1(sealed.toBase64());
}
}  // namespace

QString SiteKeyPath() {
    return Env().EtcFolder + QLatin1String(kKeyFileName);
}

QString StoreSecret(const QString& plain, const QString& previous) {
    return storeSecret(plain, previous, Tell::User);
}

QString RewriteSecret(const QString& stored) {
    if (!SecretNeedsRewrite(stored)) return stored;
    return storeSecret(ReadSecret(stored), stored, Tell::LogOnly);
}

QString ReadSecret(const QString& stored) {
    const OpenedSecret opened = openSecret(stored);
    if (opened.status == Opened::Clear) return opened.plain;
    WriteLog(QStringLiteral("ADVARSEL: Kan ikke lese en kryptert verdi med nøkkelfilen ") +
             SiteKeyPath() + QStringLiteral(" (") + opened.reason +
             QStringLiteral("); den lagrede verdien beholdes"));
    if (opened.status == Opened::OtherKey) tellOtherKey();
    return QString();
}

bool SecretNeedsRewrite(const QString& stored) {
    return !stored.isEmpty() && !stored.startsWith(encryptedPrefix());
}

void ResetSecretsForTests() {
    g_toldAbout.clear();
    g_toldOtherKey = false;
}

}  // namespace env
