#include "print/sHtml.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "data/Tableuni.h"
#include "env/environment.h"
#include "env/names.h"
#include "env/safefile.h"
#include "env/textfil.h"
#include "env/userdialogs.h"
#include "platform/codepage.h"
#include "platform/launcher.h"
#include "platform/syserror.h"
#include "print/listingguards.h"

namespace print {
namespace {

// Why the file could not be written, for the error box.
struct ExportFailure {
    QString reason;
};

// The failure of the write just made: the system's reason in Norwegian
// when it gave one, Qt's text otherwise.
ExportFailure fileFailure(const QFileDevice& file, int code) {
    return ExportFailure{code != 0 ? platform::SystemErrorText(code) : file.errorString()};
}

// The file's bytes are gathered here and handed to the file in large
// chunks: a big table is a few dozen writes, never one string in memory.
class HtmlOut {
  public:
    explicit HtmlOut(QSaveFile& file) : m_file(file) { m_bytes.reserve(kChunk + 4096); }

    template <std::size_t N>
    void raw(const char (&text)[N]) {
        m_bytes.append(text, N - 1);
    }
    void endLine() {
        m_bytes.append("\r\n", 2);
        if (m_bytes.size() >= kChunk) drain();
    }
    // A text of the table in Windows-1252. Markup characters become entities
    // so that a name or a note never turns into markup in the browser; a
    // character the code page lacks becomes its character reference instead
    // of being lost.
    void text(QStringView s) {
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i].unicode();
            if (u < 0x80) {
                switch (u) {
                    case u'&':
                        m_bytes.append("&amp;", 5);
                        break;
                    case u'<':
                        m_bytes.append("&lt;", 4);
                        break;
                    case u'>':
                        m_bytes.append("&gt;", 4);
                        break;
                    case u'"':
                        m_bytes.append("&quot;", 6);
                        break;
                    default:
                        m_bytes.push_back(static_cast<char>(u));
                }
                continue;
            }
            if (QChar::isHighSurrogate(u)) {
                if (i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
                    reference(QChar::surrogateToUcs4(u, s[i + 1].unicode()));
                    ++i;
                } else {
                    reference(0xFFFD);
                }
                continue;
            }
            if (QChar::isLowSurrogate(u)) {
                reference(0xFFFD);
                continue;
            }
            const unsigned char byte = platform::cp1252Byte(QChar(u));
            if (byte == '?')
                reference(u);
            else
                m_bytes.push_back(static_cast<char>(byte));
        }
    }
    void finish() { drain(); }

  private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;

    void reference(char32_t code) {
        m_bytes.append("&#", 2);
        m_bytes.append(std::to_string(static_cast<unsigned>(code)));
        m_bytes.push_back(';');
    }
    // A write cut short by a full disk sets no error in Qt at all (its text
    // is then "Unknown error"): the rest is written again, so that the
    // system says why.
    void drain() {
        const auto size = static_cast<qint64>(m_bytes.size());
        for (qint64 done = 0; done < size;) {
            errno = 0;
            const qint64 written = m_file.write(m_bytes.data() + done, size - done);
            if (written <= 0) throw fileFailure(m_file, errno);
            done += written;
        }
        m_bytes.clear();
    }

    QSaveFile& m_file;
    std::string m_bytes;
};

int shownWidth(const db::Field& field) {
    return std::clamp(field.displayWidth(), 0, 255);
}

void writeFile(db::Table& table, const QString& heading, const QString& path) {
    // The file is written under another name and takes the place of an
    // older one only once it is whole.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ExportFailure{file.errorString()};
    // The listing holds what the register holds: not for every account.
    if (::fchmod(file.handle(), env::NewDataFileMode(QFileInfo(path).absolutePath())) != 0)
        throw ExportFailure{platform::SystemErrorText(errno)};
    HtmlOut out(file);

    out.raw("<html><head><meta Name=\"Generator\" Content=\"Tarvenor\"><title>");
    out.text(table.tableName());
    out.raw("</title></head><body bgcolor=\"#FFFFFF\">");
    out.endLine();
    out.raw("<font size=6><b>");
    out.text(heading);
    out.raw("</b></font>");
    out.endLine();
    out.raw("<table  border=1 cellpadding=3 width=100%>");
    out.endLine();
    out.raw("<tr>");
    out.endLine();

    std::vector<db::Field*> visible;
    int totalWidth = 0;
    for (int i = 0; i < table.fieldCount(); ++i) {
        db::Field& field = table.field(i);
        if (!field.visible()) continue;
        visible.push_back(&field);
        totalWidth += shownWidth(field);
    }
    for (const db::Field* field : visible) {
        out.raw("<td width=");
        out.text(HtmlShareText(shownWidth(*field), totalWidth));
        out.raw("% align=left valign=top bgcolor=#E1E100><p align=left><b>");
        out.text(field->displayLabel());
        out.raw("</b></td>");
        out.endLine();
    }
    out.raw("</tr>");
    out.endLine();

    {
        const ControlsDetached detached(table);
        ListingProgress progress(table.tableName(), table.recordCount());
        for (table.first(); !table.eof(); table.next()) {
            out.raw("<tr>");
            out.endLine();
            for (const db::Field* field : visible) {
                out.raw("<td align=left valign=top>");
                out.text(field->displayText());
                out.raw(" </td>");
                out.endLine();
            }
            out.raw("</tr>");
            out.endLine();
            progress.step();
        }
    }

    out.raw("</table>");
    out.endLine();
    out.raw("</body></html>");
    out.endLine();
    out.finish();
    if (!file.commit()) throw ExportFailure{file.errorString()};
}

}  // namespace

QString HtmlFileName(const QString& tableName) {
    const QString name = env::SafeFileName(tableName);
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) return name + QStringLiteral(".htm");
    return name.left(dot + 1) + QStringLiteral("htm");
}

int HtmlSharePercent(int width, int totalWidth) {
    if (totalWidth <= 0) return 0;
    // In whole numbers: a share of exactly one half is never a hair below it.
    const qint64 scaled = qint64{width} * 200 + totalWidth;
    return static_cast<int>(scaled / (qint64{totalWidth} * 2));
}

QString HtmlShareText(int width, int totalWidth) {
    return QString::number(HtmlSharePercent(width, totalWidth)).rightJustified(2, u' ');
}

void ExportTableHtml(db::Table& table, const QString& heading) {
    // A current folder that was removed has no path: the file would land
    // in the root folder instead.
    const QString folder = QDir::currentPath();
    const QString path = QDir(folder).absoluteFilePath(HtmlFileName(table.tableName()));
    QString reason = folder.isEmpty() ? QStringLiteral("den gjeldende mappen finnes ikke")
                                      : env::UnsafeLinkReason(path);
    if (reason.isEmpty()) {
        try {
            writeFile(table, heading, path);
        } catch (const ExportFailure& e) {
            reason = e.reason;
        } catch (const db::Abort&) {
            // A table event called the reading off; nothing was written.
            return;
        } catch (const db::Error& e) {
            reason = e.text();
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("Ukjent feil");
        }
    }
    if (!reason.isEmpty()) {
        const QString text =
            QStringLiteral("Kan ikke skrive HTML-filen ") + path + QStringLiteral(": ") + reason;
        env::WriteLog(QStringLiteral("FEIL: ") + text);
        env::Dialogs().showErrorBox(env::ApplicationTitle(), text);
        return;
    }
    env::WriteLog(QStringLiteral("HTML: ") + table.tableName() + QStringLiteral(" skrevet til ") +
                  path);
    // Whether a browser came up is not ours to tell.
    static_cast<void>(platform::launcher().launch(path, QString(), QString()));
}

void InstallHtmlExportCommand() {
    data::InstalledTableCommands().exportTableHtml = [](db::Table& table, const QString& heading) {
        ExportTableHtml(table, heading);
    };
}

}  // namespace print
