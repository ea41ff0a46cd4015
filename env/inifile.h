#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The INI text format of the suite: sections in brackets, key=value lines,
// Windows-1252, names matched without regard to letter case, order kept.
namespace env {

class IniDocument {
public:
    static constexpr int kMaxTextLength = 255;

    // Parses file content. Never fails: bytes outside the code page decode to
    // their nearest character, lines without "=" and key lines before the first
    // section are dropped, values longer than 255 characters are cut.
    static IniDocument parse(const QByteArray& content);
    // The file content: every section followed by one empty line, CR LF ends.
    QByteArray serialize() const;

    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool hasSection(const QString& section) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    QList<Section> m_sections;

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
};

}  // namespace env
