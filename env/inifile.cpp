#include "env/inifile.h"

#include "platform/codepage.h"

namespace env {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\0' || c == u'\f' || c == u'\v'; }

QString trimmed(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    return line.mid(begin, end - begin).toString();
}

// A value written back must stay on its line.
QString oneLine(const QString& text) {
    QString out = text;
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out;
}

}  // namespace

IniDocument IniDocument::parse(const QByteArray& content) {
    IniDocument doc;
    const QString text = platform::fromCp1252(content);
    Section* current = nullptr;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        QStringView raw = QStringView(text).mid(start, end - start);
        // A text ends at a NUL byte, as the suite's readers take it.
        if (const qsizetype nul = raw.indexOf(QChar(u'\0')); nul >= 0) raw = raw.left(nul);
        const QString line = trimmed(raw);
        start = end + 1;
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++start;

        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                const QString name = trimmed(QStringView(line).mid(1, close - 1)).left(kMaxTextLength);
                // A repeated section continues the first one of that name.
                current = doc.findSection(name);
                if (!current) {
                    doc.m_sections.append(Section{name, {}});
                    current = &doc.m_sections.last();
                }
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq <= 0) continue;
        const QString key = trimmed(QStringView(line).left(eq)).left(kMaxTextLength);
        if (key.isEmpty()) continue;
        bool seen = false;
        for (const Entry& e : current->entries) seen = seen || e.key.compare(key, Qt::CaseInsensitive) == 0;
        // The first of repeated keys is the one a reader sees; the rest go.
        if (!seen) current->entries.append(Entry{key, trimmed(QStringView(line).mid(eq + 1)).left(kMaxTextLength)});
    }
    return doc;
}

QByteArray IniDocument::serialize() const {
    QString out;
    for (const Section& s : m_sections) {
        out += u'[' + oneLine(s.name) + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) out += oneLine(e.key) + u'=' + oneLine(e.value) + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return platform::toCp1252(out);
}

IniDocument::Section* IniDocument::findSection(const QString& name) {
    for (Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    }
    return nullptr;
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const {
    return const_cast<IniDocument*>(this)->findSection(name);
}

bool IniDocument::hasSection(const QString& section) const { return findSection(section) != nullptr; }

bool IniDocument::hasKey(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

QString IniDocument::value(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return e.value;
        }
    }
    return QString();
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section.left(kMaxTextLength), {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value.left(kMaxTextLength);
            return;
        }
    }
    s->entries.append(Entry{key.left(kMaxTextLength), value.left(kMaxTextLength)});
}

bool IniDocument::removeKey(const QString& section, const QString& key) {
    if (Section* s = findSection(section)) {
        for (qsizetype i = 0; i < s->entries.size(); ++i) {
            if (s->entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
                s->entries.removeAt(i);
                return true;
            }
        }
    }
    return false;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const Section& s : m_sections) names << s.name;
    return names;
}

QStringList IniDocument::keyNames(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) names << e.key;
    }
    return names;
}

}  // namespace env
