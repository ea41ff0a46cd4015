#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// The INI text format of the suite: sections in brackets, key=value lines,
// Windows-1252, names matched without regard to letter case, order kept.
namespace env {

namespace detail {
// A name as a hash key that matches without regard to letter case, with no
// folded copy of the text made; the hash is worked out once, not again at
// every growth of the table.
struct FoldedName {
    explicit FoldedName(const QString& name);
    QString text;
    size_t hash;
    friend bool operator==(const FoldedName& a, const FoldedName& b) {
        return a.hash == b.hash && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    }
};
inline size_t qHash(const FoldedName& name, size_t = 0) noexcept {
    return name.hash;
}
}  // namespace detail

class IniDocument {
  public:
    // Parses file content. Never fails: a leading UTF-8 byte order mark is
    // skipped, bytes outside the code page decode to their nearest character,
    // lines without "=" and key lines before the first section are dropped.
    // Texts of any length are kept whole. A repeated section continues the
    // first one of its name; of repeated keys in a section the first wins.
    // Linear in the size of the content.
    static IniDocument parse(const QByteArray& content);
    // The file content: every section followed by one empty line, CR LF ends.
    // parse(serialize()) gives back the same document.
    QByteArray serialize() const;

    // Why a name cannot be written as a key that reads back as the same key,
    // in Norwegian; empty when it can. Refused: empty, holding "=" or control
    // characters, beginning with "[" or ";", blanks first or last, characters
    // outside the code page.
    static QString keyProblem(const QString& key);
    static bool isWritableKey(const QString& key) { return keyProblem(key).isEmpty(); }
    // Likewise for a section name: empty, holding "]" or control characters,
    // blanks first or last, characters outside the code page.
    static QString sectionProblem(const QString& name);
    static bool isWritableSection(const QString& name) { return sectionProblem(name).isEmpty(); }

    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key) const;
    // Stores the value in the form a reader of the written file sees: line
    // ends become blanks, the text ends at a NUL, blanks at its end go (the line is trimmed when
    // read, blanks at its start stay) and characters outside the code page become "?". A key or
    // section name that could not be read back is refused (false) and nothing changes.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);  // linear in the section's size
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    bool isEmpty() const { return m_sections.isEmpty(); }

  private:
    struct Entry {
        QString key;
        QString value;
    };
    // Entries in order of first appearance. A few are searched one by one;
    // a section that outgrows that gets an index of key -> position.
    struct Section {
        QString name;
        QList<Entry> entries;
        QHash<detail::FoldedName, qsizetype> index;
        qsizetype position(const QString& key) const;        // -1 when missing
        void add(const QString& key, const QString& value);  // a key not there yet
        void remove(qsizetype position);
        void reindex();  // also drops repeated keys
    };
    QList<Section> m_sections;
    QHash<detail::FoldedName, qsizetype> m_index;  // section name -> position

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    Section& sectionNamed(const QString& name);  // made when missing
    void joinRepeatedSections();
};

// The parsed documents of the last few files read or written, so that going
// back to a file that has not changed costs no new read. A file counts as
// unchanged while its device, inode, size, modification and change times are
// those the cache saw, and the system reported no change to it since
// (inotify): a change on this machine is seen even when it leaves the size
// and the times as they were, as a rewrite within one tick of the file
// system's clock does. A change made from another machine to a file on a
// network folder shows only in the size and the times. Without inotify
// nothing is kept and every read goes to the file.
class IniFileCache {
  public:
    explicit IniFileCache(int capacity = 4);
    ~IniFileCache();
    IniFileCache(const IniFileCache&) = delete;
    IniFileCache& operator=(const IniFileCache&) = delete;

    // The document of the file: from the cache when the file is unchanged,
    // else read and parsed. A missing or unreadable file gives an empty one.
    IniDocument read(const QString& path);
    // The file was just written with this document.
    void wrote(const QString& path, const IniDocument& doc);
    void clear();

    struct Stamp {
        std::int64_t device = 0;
        std::int64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

  private:
    struct Entry {
        QString path;
        Stamp stamp;
        IniDocument doc;
        int watch = -1;
    };
    QList<Entry> m_entries;  // most recent first
    int m_capacity;
    int m_notify = -1;

    void dropChanged();
    Entry take(const QString& path);
    void forget(Entry& entry);
    void remember(Entry entry);
};

}  // namespace env
