#include "env/inifile.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/codepage.h"

namespace env {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\0' || c == u'\f' || c == u'\v';
}

QStringView trimmed(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

// The value as a reader of the written line gets it back.
QString asRead(const QString& value) {
    QString v = platform::fromCp1252(platform::toCp1252(value));
    if (const qsizetype nul = v.indexOf(QChar(u'\0')); nul >= 0) v.truncate(nul);
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    // The line is trimmed when read, the value after "=" is not: blanks at
    // its start stay, blanks at its end go with the line's.
    qsizetype end = v.size();
    while (end > 0 && isBlank(v[end - 1])) --end;
    v.truncate(end);
    return v;
}

// What keys and section names share: the text must come back as it went.
QString nameProblem(const QString& name) {
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("navnet inneholder kontrolltegn");
    }
    if (isBlank(name.front()) || isBlank(name.back()))
        return QStringLiteral("navnet har blanke først eller sist");
    for (const QChar c : name) {
        if (c != u'?' && platform::cp1252Byte(c) == '?') {
            return QStringLiteral("navnet har tegn som ikke finnes i tegnsettet Windows-1252");
        }
    }
    return QString();
}

}  // namespace

IniDocument IniDocument::parse(const QByteArray& content) {
    IniDocument doc;
    // Editors that save UTF-8 put a byte order mark first; it is no part of
    // the first section's line.
    const bool bom = content.startsWith("\xEF\xBB\xBF");
    const QString text = platform::fromCp1252(bom ? content.mid(3) : content);
    const qsizetype size = text.size();
    // Every section line opens a section here; repeated ones are joined at
    // the end, when the number of sections is known.
    QList<Section>& sections = doc.m_sections;
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r') ++end;
        QStringView raw = QStringView(text).mid(start, end - start);
        // A text ends at a NUL byte, as the suite's readers take it.
        if (const qsizetype nul = raw.indexOf(QChar(u'\0')); nul >= 0) raw = raw.left(nul);
        const QStringView line = trimmed(raw);
        start = end + 1;
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') ++start;

        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                sections.append(Section{trimmed(line.mid(1, close - 1)).toString(), {}, {}});
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        if (sections.isEmpty() || eq <= 0) continue;
        const QStringView key = trimmed(line.left(eq));
        if (key.isEmpty()) continue;
        // The value is everything after the first "=", blanks included.
        sections.last().entries.append(Entry{key.toString(), line.mid(eq + 1).toString()});
    }
    doc.joinRepeatedSections();
    return doc;
}

void IniDocument::joinRepeatedSections() {
    m_index.reserve(m_sections.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const qsizetype before = m_index.size();
        qsizetype& slot = m_index[detail::FoldedName(m_sections[i].name)];
        if (m_index.size() == before) {
            // A repeated section continues the first one of that name.
            m_sections[slot].entries.append(std::move(m_sections[i].entries));
            continue;
        }
        slot = kept;
        m_sections.swapItemsAt(kept++, i);
    }
    m_sections.resize(kept);
    // Indexed once whole, so that no index grows step by step.
    for (Section& s : m_sections) s.reindex();
}

QByteArray IniDocument::serialize() const {
    QString out;
    for (const Section& s : m_sections) {
        out += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) out += e.key + u'=' + e.value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return platform::toCp1252(out);
}

QString IniDocument::keyProblem(const QString& key) {
    if (key.isEmpty()) return QStringLiteral("navnet er tomt");
    // A line that begins with "[" can be taken for a section, one with ";"
    // is a comment, and the first "=" ends the key.
    if (key.startsWith(u'[')) return QStringLiteral("navnet begynner med «[»");
    if (key.startsWith(u';')) return QStringLiteral("navnet begynner med «;»");
    if (key.contains(u'=')) return QStringLiteral("navnet inneholder «=»");
    return nameProblem(key);
}

QString IniDocument::sectionProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("navnet er tomt");
    if (name.contains(u']')) return QStringLiteral("navnet inneholder «]»");
    return nameProblem(name);
}

namespace detail {
// Folds code point by code point, as the comparison without regard to case
// does, so that names it finds equal hash alike. Seeded as Qt's own hashes.
FoldedName::FoldedName(const QString& name) : text(name) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ std::uint64_t(QHashSeed::globalSeed());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            }
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 0x100000001b3ULL;
    }
    hash = size_t(h ^ (h >> 32));
}
}  // namespace detail

namespace {
// Up to this many keys a section is searched one by one: most sections hold
// a handful, and an index for each would cost more than it saves.
constexpr qsizetype kLinearSearch = 8;
}  // namespace

qsizetype IniDocument::Section::position(const QString& key) const {
    if (!index.isEmpty()) return index.value(detail::FoldedName(key), -1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void IniDocument::Section::add(const QString& key, const QString& value) {
    entries.append(Entry{key, value});
    if (!index.isEmpty()) {
        index.insert(detail::FoldedName(key), entries.size() - 1);
    } else if (entries.size() > kLinearSearch) {
        reindex();
    }
}

void IniDocument::Section::remove(qsizetype at) {
    entries.removeAt(at);
    reindex();
}

void IniDocument::Section::reindex() {
    index.clear();
    // The first of repeated keys is the one a reader sees; the rest go.
    qsizetype kept = 0;
    if (entries.size() <= kLinearSearch) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            bool repeated = false;
            for (qsizetype j = 0; j < kept && !repeated; ++j) {
                repeated = entries[j].key.compare(entries[i].key, Qt::CaseInsensitive) == 0;
            }
            if (!repeated) entries.swapItemsAt(kept++, i);
        }
        entries.resize(kept);
        return;
    }
    index.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype before = index.size();
        qsizetype& slot = index[detail::FoldedName(entries[i].key)];
        if (index.size() == before) continue;
        slot = kept;
        entries.swapItemsAt(kept++, i);
    }
    entries.resize(kept);
    if (kept <= kLinearSearch) index.clear();
}

IniDocument::Section* IniDocument::findSection(const QString& name) {
    const qsizetype i = m_index.value(detail::FoldedName(name), -1);
    return i < 0 ? nullptr : &m_sections[i];
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const {
    const qsizetype i = m_index.value(detail::FoldedName(name), -1);
    return i < 0 ? nullptr : &m_sections.at(i);
}

IniDocument::Section& IniDocument::sectionNamed(const QString& name) {
    const qsizetype before = m_index.size();
    qsizetype& slot = m_index[detail::FoldedName(name)];
    // A repeated section continues the first one of that name.
    if (m_index.size() == before) return m_sections[slot];
    slot = m_sections.size();
    m_sections.append(Section{name, {}, {}});
    return m_sections.last();
}

bool IniDocument::hasKey(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    return s && s->position(key) >= 0;
}

QString IniDocument::value(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    const qsizetype at = s ? s->position(key) : -1;
    return at < 0 ? QString() : s->entries.at(at).value;
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    if (!isWritableSection(section) || !isWritableKey(key)) return false;
    Section* s = &sectionNamed(section);
    const QString stored = asRead(value);
    if (const qsizetype at = s->position(key); at >= 0) {
        s->entries[at].value = stored;
    } else {
        s->add(key, stored);
    }
    return true;
}

bool IniDocument::removeKey(const QString& section, const QString& key) {
    Section* s = findSection(section);
    const qsizetype at = s ? s->position(key) : -1;
    if (at < 0) return false;
    s->remove(at);
    return true;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections) names << s.name;
    return names;
}

QStringList IniDocument::keyNames(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        names.reserve(s->entries.size());
        for (const Entry& e : s->entries) names << e.key;
    }
    return names;
}

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

IniFileCache::Stamp stampOf(const struct stat& st) {
    return {std::int64_t(st.st_dev), std::int64_t(st.st_ino), std::int64_t(st.st_size),
            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<IniFileCache::Stamp> stampOfPath(const QByteArray& native) {
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stampOf(st);
}

// Everything that changes a file's content or its place: a write, a
// truncation, new times or rights, a rename or removal (the link count).
constexpr uint32_t kChanges =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

IniFileCache::IniFileCache(int capacity)
    : m_capacity(capacity), m_notify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

IniFileCache::~IniFileCache() {
    if (m_notify >= 0) ::close(m_notify);
}

void IniFileCache::clear() {
    while (!m_entries.isEmpty()) {
        Entry e = m_entries.takeLast();
        forget(e);
    }
}

// Reads the reports queued since the last look and drops the entries they
// name; an overflowed queue drops them all.
void IniFileCache::dropChanged() {
    if (m_notify < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_notify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += ssize_t(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                clear();
                continue;
            }
            for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
                if (m_entries[i].watch != event.wd) continue;
                Entry e = m_entries.takeAt(i);
                forget(e);
            }
        }
    }
}

IniFileCache::Entry IniFileCache::take(const QString& path) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path == path) return m_entries.takeAt(i);
    }
    return Entry{};
}

// Ends the entry's watch unless another entry (the same file by another
// path) still needs it.
void IniFileCache::forget(Entry& entry) {
    if (entry.watch < 0) return;
    const bool shared = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                    [&](const Entry& other) { return other.watch == entry.watch; });
    if (!shared) ::inotify_rm_watch(m_notify, entry.watch);
    entry.watch = -1;
}

void IniFileCache::remember(Entry entry) {
    m_entries.prepend(std::move(entry));
    while (m_entries.size() > m_capacity) {
        Entry e = m_entries.takeLast();
        forget(e);
    }
}

IniDocument IniFileCache::read(const QString& path) {
    dropChanged();
    Entry cached = take(path);
    const QByteArray native = QFile::encodeName(path);
    const std::optional<Stamp> stamp = stampOfPath(native);
    if (cached.watch >= 0 && stamp && cached.stamp == *stamp) {
        const IniDocument doc = cached.doc;
        remember(std::move(cached));
        return doc;
    }
    forget(cached);
    if (!stamp) return IniDocument();
    // Watched before it is read: whatever happens to it from here is reported.
    const int watch = m_notify >= 0 && m_capacity > 0
                          ? ::inotify_add_watch(m_notify, native.constData(), kChanges)
                          : -1;
    QFile file(path);
    struct stat st {};
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        Entry unused{path, {}, {}, watch};
        forget(unused);
        return IniDocument();
    }
    Entry entry{path, stampOf(st), IniDocument::parse(file.readAll()), watch};
    const IniDocument doc = entry.doc;
    if (entry.watch >= 0) remember(std::move(entry));
    return doc;
}

void IniFileCache::wrote(const QString& path, const IniDocument& doc) {
    // The write's own reports are about the file as it was.
    dropChanged();
    Entry old = take(path);
    forget(old);
    if (m_notify < 0 || m_capacity <= 0) return;
    const QByteArray native = QFile::encodeName(path);
    const int watch = ::inotify_add_watch(m_notify, native.constData(), kChanges);
    if (watch < 0) return;
    Entry entry{path, {}, doc, watch};
    if (const std::optional<Stamp> stamp = stampOfPath(native)) {
        entry.stamp = *stamp;
        remember(std::move(entry));
    } else {
        forget(entry);
    }
}

}  // namespace env
