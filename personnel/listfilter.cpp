#include "personnel/listfilter.h"

#include <QStringList>

#include "db/field.h"
#include "db/table.h"
#include "personnel/formeremployees.h"

namespace personnel {
namespace {

// The fields a find looks in: initials, name, e-mail, the three telephones.
constexpr const char* kFindFields[] = {"INITIALER", "NAVN", "EPOST", "TELEFON", "MOBIL", "FIRMTLF"};

QString quotedText(const QString& text) {
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

}  // namespace

void ListFilter::adopt(const db::Table& table) {
    // The table's filter as this list left it is not a filter of its own.
    if (!m_applied.isEmpty() && table.filterText() == m_applied) return;
    m_base = table.filtered() ? table.filterText().trimmed() : QString();
    m_applied.clear();
}

QString ListFilter::findCondition(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return QString();
    QStringList terms;
    for (const char* field : kFindFields)
        terms << QString::fromLatin1(field) + QStringLiteral(" CONTAINS ") + quotedText(text);
    return terms.join(QStringLiteral(" OR "));
}

QString ListFilter::employedCondition(const QDate& today) {
    // Stored with a time or without, an end on `today` is behind us by
    // tomorrow's midnight.
    return QStringLiteral("%1 IS NULL OR %1 >= '%2'")
        .arg(QString::fromLatin1(kEndField),
             FirstDayGone(today).toString(QStringLiteral("d.M.yyyy")));
}

QString ListFilter::text(const QDate& today) const {
    QStringList parts;
    if (!m_base.isEmpty()) parts << m_base;
    // The cheap test first: the find is not tried on those who have left.
    if (!m_showFormer) parts << employedCondition(today);
    if (const QString find = findCondition(m_find); !find.isEmpty()) parts << find;
    if (parts.size() == 1) return parts.first();
    for (QString& part : parts) part = u'(' + part + u')';
    return parts.join(QStringLiteral(" AND "));
}

void ListFilter::apply(db::Table& table, const QDate& today) {
    const QString wanted = text(today);
    const bool filtered = !wanted.isEmpty();
    if (wanted == table.filterText() && filtered == table.filtered()) {
        m_applied = wanted;
        return;
    }
    const bool byInitials =
        table.active() && !table.isEmpty() &&
        table.indexName().compare(QStringLiteral("INITIALER"), Qt::CaseInsensitive) == 0;
    const QString current =
        byInitials ? table.fieldByName(QStringLiteral("INITIALER")).asString() : QString();
    // In the order that reads the rows once.
    if (filtered) {
        table.setFilterText(wanted);
        table.setFiltered(true);
    } else {
        table.setFiltered(false);
        table.setFilterText(QString());
    }
    m_applied = wanted;
    if (byInitials && !current.isEmpty() && !table.isEmpty()) table.findKey({current});
}

}  // namespace personnel
