/*
 * Makes up table rows as vectors of Cell, one for each stored field. RowMaker::make asks value for
 * every field, which goes by the field's name first and its type second and draws on text,
 * dateOfRow and randomInitials. All of them share one seeded generator that moves on with each
 * draw. The same table, count and seed therefore give the same rows only if the rows are also made
 * in the same order.
 */
#include "bench/benchdata.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "data/schema.h"
#include "db/connection.h"

namespace bench {
namespace {

constexpr const char* kWords[] = {
    "montering", "kabel",   "service", "tavle",  "reise",  "møte",  "befaring", "lager",
    "innkjøp",   "faktura", "ordre",   "pumpe",  "ventil", "motor", "kontroll", "rapport",
    "Bergen",    "Oslo",    "Ålesund", "Tromsø", "anlegg", "skap",  "rør",      "måling",
};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

bool named(const db::FieldDef& f, const char* name) {
    return qstricmp(f.name, name) == 0;
}

// Cuts UTF-8 text to at most size characters, never inside a character.
std::string cutToCharacters(std::string text, int size) {
    // No size means no limit; the memo texts come through here with 0.
    if (size <= 0) return text;
    int characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut falls only
        // before a first byte. "møte" cut to 2 gives "mø", which is three bytes.
        if ((byte & 0xC0) == 0x80) continue;
        if (characters == size) return text.substr(0, i);
        ++characters;
    }
    return text;
}

}  // namespace

const db::TableDef& suiteTable(const char* name) {
    const db::TableDef* def = data::FindTable(QString::fromLatin1(name));
    if (!def) throw std::runtime_error(std::string("the suite has no table ") + name);
    return *def;
}

QString q(const char* identifier) {
    return db::Dialect::quote(QString::fromUtf8(identifier));
}

Cell Cell::ofInteger(qint64 v) {
    Cell c;
    c.kind = Kind::Integer;
    c.integer = v;
    return c;
}

Cell Cell::ofReal(double v) {
    Cell c;
    c.kind = Kind::Real;
    c.real = v;
    return c;
}

Cell Cell::ofBoolean(bool v) {
    Cell c;
    c.kind = Kind::Boolean;
    c.integer = v ? 1 : 0;
    return c;
}

Cell Cell::ofText(std::string v) {
    Cell c;
    c.kind = Kind::Text;
    c.text = std::move(v);
    return c;
}

Cell Cell::ofDate(const QDate& d, int msecsOfDay) {
    Cell c;
    c.kind = Kind::DateTime;
    c.date = d;
    c.msecs = msecsOfDay;
    return c;
}

RowMaker::RowMaker(const db::TableDef& def, qint64 count, quint64 seed)
    : m_fields(def.storedFields()),
      m_count(count),
      m_rng(seed),
      m_personnel(qstricmp(def.tableName, "Ansatt") == 0) {
    // Drawn for the employee table too, which does not use them, so the random sequence of the
    // rows starts after these draws for any table.
    for (int i = 0; i < 60; ++i) m_staff.push_back(randomInitials(m_rng));
}

std::string RowMaker::randomInitials(std::mt19937_64& rng) {
    std::string s(4, 'A');
    for (char& c : s) c = static_cast<char>('A' + rng() % 26);
    return s;
}

std::string RowMaker::text(int size) {
    std::string s;
    const int words = 1 + static_cast<int>(m_rng() % 4);
    for (int i = 0; i < words; ++i) {
        if (!s.empty()) s += ' ';
        s += kWords[m_rng() % kWordCount];
    }
    return cutToCharacters(std::move(s), size);
}

QDate RowMaker::dateOfRow(qint64 row) {
    const qint64 span = kFirstDay.daysTo(kLastDay);
    // Spreads the rows evenly from the first day to the last. The span is 3651 days, so with 101
    // rows, row 0 gets day 0, row 50 day 1825 and row 100 day 3651. A single row would divide by
    // zero and gets day 0.
    const qint64 base = m_count > 1 ? row * span / (m_count - 1) : 0;
    const qint64 jitter = static_cast<qint64>(m_rng() % 7) - 3;
    // The jitter of -3 to 3 days could step outside the period at either end; the clamp holds it
    // in.
    return kFirstDay.addDays(std::clamp<qint64>(base + jitter, 0, span));
}

Cell RowMaker::value(const db::FieldDef& f, qint64 row) {
    using db::FieldType;
    // The names are tested before the type, so a field with one of these names gets its special
    // value whatever its type is.
    if (named(f, "INITIALER")) {
        return Cell::ofText(m_personnel ? randomInitials(m_rng)
                                        : m_staff[m_rng() % m_staff.size()]);
    }
    if (named(f, "DATO")) return Cell::ofDate(dateOfRow(row));
    if (named(f, "TIMER")) return Cell::ofReal(0.5 * static_cast<double>(1 + m_rng() % 20));
    if (named(f, "REGNR")) return Cell::ofReal(static_cast<double>(row + 1));
    if (named(f, "FRA") || named(f, "TIL")) {
        // Quarter hours from 06:00 (360 minutes) to 17:45 (360 + 47 * 15 = 1065).
        const int minutes = 6 * 60 + static_cast<int>(m_rng() % 48) * 15;
        char clock[6];
        std::snprintf(clock, sizeof clock, "%02d:%02d", minutes / 60 % 24, minutes % 60);
        return Cell::ofText(clock);
    }
    switch (f.type) {
        case FieldType::Text:
            // Short fields, of 1 to 6 characters, get digits in place of words: 4821 in a field of
            // size 2 becomes "48". Other sizes get words, cut to fit.
            return Cell::ofText(
                f.size > 0 && f.size <= 6
                    ? std::to_string(m_rng() % 10000).substr(0, static_cast<std::size_t>(f.size))
                    : text(f.size));
        case FieldType::Memo:
            return m_rng() % 10 == 0 ? Cell::ofText(text(0)) : Cell::null();
        case FieldType::Int16:
        case FieldType::UInt16:
        case FieldType::Int32:
        case FieldType::AutoInc:
            // 0 to 99 fits every integer type listed here.
            return Cell::ofInteger(static_cast<qint64>(m_rng() % 100));
        case FieldType::Float:
        case FieldType::Currency:
            return Cell::ofReal(static_cast<double>(m_rng() % 1000000) / 100.0);
        case FieldType::Boolean:
            return Cell::ofBoolean(m_rng() % 2 == 0);
        case FieldType::Date:
            return Cell::ofDate(dateOfRow(row));
        case FieldType::Time:
            // The day is the same for every time field; only the time of day varies, in whole
            // seconds.
            return Cell::ofDate(QDate(1899, 12, 30), static_cast<int>(m_rng() % 86400) * 1000);
        case FieldType::DateTime:
            return Cell::ofDate(dateOfRow(row), static_cast<int>(m_rng() % 86400) * 1000);
        case FieldType::Picture:
            return Cell::null();
    }
    return Cell::null();
}

// The cells stand in the order of fields(). A caller can pass the same vector again, as every
// element is overwritten.
void RowMaker::make(qint64 row, std::vector<Cell>& cells) {
    cells.resize(static_cast<std::size_t>(m_fields.size()));
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        cells[static_cast<std::size_t>(i)] = value(*m_fields[i], row);
}

}  // namespace bench
