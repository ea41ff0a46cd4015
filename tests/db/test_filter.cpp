/*
 * Turns filter texts into SQL conditions and checks the SQL, the bound parameters with their
 * types, and that nothing from the text but known columns reaches the SQL. The path is text to
 * Node tree to Condition, helped by a field lookup and a dialect that converts the constants;
 * parse() and toSql() are also tried alone. Tables of cases fix the grammar, the conversions and
 * the error texts, and generated filters put the same check on the SQL to many more shapes. No
 * database takes part.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>
#include <functional>
#include <random>

#include "db/filter.h"

namespace {

using db::FieldType;
using db::filter::Condition;
using db::filter::FieldInfo;
using db::filter::Node;

// Keeps every value it was given, so a test sees what went through the
// dialect and with which type.
class RecordingDialect final : public db::Dialect {
  public:
    // The empty answers here fit the expected SQL of the tests, which holds no collation and no
    // column type.
    QString name() const override { return QStringLiteral("recording"); }
    QString columnType(const db::FieldDef&) const override { return QString(); }
    QString rowIdColumnDefinition(db::RowIds) const override { return QString(); }
    QString textCollation() const override { return QString(); }
    QString byteOrderCollation() const override { return QString(); }
    QString nullsFirst() const override { return QString(); }
    QVariant toStorage(FieldType type, const QVariant& value) const override {
        // Notes the type and hands the value back unchanged, so the expected parameters can be
        // written as the filter's own converted values.
        types.push_back(type);
        return value;
    }
    QVariant fromStorage(FieldType, const QVariant& stored) const override { return stored; }

    // Mutable because toStorage() is const. The list grows in the order of the calls and is not
    // cleared, so a test that reads it must translate just one filter.
    mutable std::vector<FieldType> types;
};

// The name is what a filter text may say, the column what the SQL must say. They differ for kunde
// alone, which shows that the SQL takes the column from the lookup and not from the text.
struct TestField {
    const char16_t* name;
    const char16_t* column;
    FieldType type;
};

// One field of every type, and names that need care.
const TestField kFields[] = {
    {u"PROSJEKTNR", u"PROSJEKTNR", FieldType::Int32},
    {u"SYSTEMNR", u"SYSTEMNR", FieldType::Int32},
    {u"UTSTYRNR", u"UTSTYRNR", FieldType::Int32},
    {u"aktiv", u"aktiv", FieldType::Int16},
    {u"ANTALL", u"ANTALL", FieldType::UInt16},
    {u"id", u"id", FieldType::AutoInc},
    {u"PRIS", u"PRIS", FieldType::Float},
    {u"BELOP", u"BELOP", FieldType::Currency},
    {u"FERDIG", u"FERDIG", FieldType::Boolean},
    {u"DATO", u"DATO", FieldType::Date},
    {u"KLOKKE", u"KLOKKE", FieldType::Time},
    {u"REGISTRERT", u"REGISTRERT", FieldType::DateTime},
    {u"NAVN", u"NAVN", FieldType::Text},
    {u"NOTAT", u"NOTAT", FieldType::Memo},
    {u"BILDE", u"BILDE", FieldType::Picture},
    {u"Field Name", u"Field Name", FieldType::Text},
    {u"AND", u"AND", FieldType::Text},
    {u"Si\"tat", u"Si\"tat", FieldType::Text},
    {u"Bærum", u"Bærum", FieldType::Text},
    {u"kunde", u"kunde_lagret", FieldType::Int32},
};

// Finds a field whatever the letter case and answers with the stored spelling: prosjektnr in a
// filter becomes "PROSJEKTNR" in the SQL. An empty answer marks the name as unknown, which the
// translation reports as an error.
std::optional<FieldInfo> lookupField(const QString& name) {
    for (const auto& f : kFields) {
        if (name.compare(QStringView(f.name), Qt::CaseInsensitive) == 0) {
            return FieldInfo{QString::fromUtf16(f.column), f.type};
        }
    }
    return std::nullopt;
}

QSet<QString> knownColumns() {
    QSet<QString> columns;
    for (const auto& f : kFields) columns.insert(QString::fromUtf16(f.column));
    return columns;
}

// The SQL may hold the quoted columns of the lookup, "?" and our own words
// and signs, nothing else; each "?" has its parameter.
::testing::AssertionResult onlyColumnsAndMarks(const Condition& c) {
    // Built once, since the random test comes through here thousands of times.
    static const QSet<QString> kColumns = knownColumns();
    static const QStringList kWords = {QStringLiteral("AND"), QStringLiteral("OR"),
                                       QStringLiteral("NOT"), QStringLiteral("IS"),
                                       QStringLiteral("NULL")};
    // The first entry that fits is taken, so the signs of two characters stand before those of
    // one: "<=" is then read as one sign and not as "<" followed by "=".
    static const QStringList kSigns = {QStringLiteral("<>"), QStringLiteral("<="),
                                       QStringLiteral(">="), QStringLiteral("="),
                                       QStringLiteral("<"),  QStringLiteral(">")};
    const QString& s = c.sql;
    qsizetype marks = 0;
    // The depth of open parentheses. It may not drop below zero on the way, which catches ")(",
    // and must be back at zero at the end.
    int open = 0;
    for (qsizetype i = 0; i < s.size();) {
        const QChar ch = s[i];
        if (ch == u' ') {
            ++i;
        } else if (ch == u'"') {
            QString name;
            qsizetype j = i + 1;
            // Reads the name up to its closing quote, taking a doubled quote as one that belongs
            // to the name: "Si""tat" gives Si"tat. At a doubled quote j moves to the second one,
            // which is then added like any other character.
            for (;; ++j) {
                if (j >= s.size())
                    return ::testing::AssertionFailure() << "open quote in " << s.toStdString();
                if (s[j] == u'"') {
                    if (j + 1 < s.size() && s[j + 1] == u'"') {
                        ++j;
                    } else {
                        break;
                    }
                }
                name += s[j];
            }
            // The comparison is exact in letter case, so a name copied from the filter text in
            // another spelling is caught here.
            if (!kColumns.contains(name)) {
                return ::testing::AssertionFailure() << "not a column: " << name.toStdString();
            }
            // j stands on the closing quote, so the scan goes on just after it.
            i = j + 1;
        } else if (ch == u'?') {
            ++marks;
            ++i;
        } else if (ch == u'(' || ch == u')') {
            open += ch == u'(' ? 1 : -1;
            if (open < 0) return ::testing::AssertionFailure() << "unbalanced " << s.toStdString();
            ++i;
        } else {
            // Gives the length of the first entry that the rest of the SQL starts with, or 0 for
            // none. The cast on the 0 makes both returns the same type, which a lambda without a
            // declared return type demands.
            const auto known = [&](const QStringList& list) {
                for (const QString& w : list) {
                    if (QStringView(s).mid(i).startsWith(w)) return w.size();
                }
                return qsizetype(0);
            };
            // A letter can start only one of the words and anything else only one of the signs. A
            // digit or an apostrophe therefore fails, so a constant written into the SQL instead
            // of bound is found even when its value is right.
            const qsizetype n = ch.isLetter() ? known(kWords) : known(kSigns);
            if (n == 0)
                return ::testing::AssertionFailure()
                       << "stray text at " << i << " in " << s.toStdString();
            i += n;
        }
    }
    if (open != 0) return ::testing::AssertionFailure() << "unbalanced " << s.toStdString();
    // Too few parameters would leave a mark unbound, and too many would mean that a constant was
    // lost from the SQL.
    if (marks != c.params.size()) {
        return ::testing::AssertionFailure()
               << marks << " marks, " << c.params.size() << " params in " << s.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Same type and value: an integer parameter must not come back as text.
::testing::AssertionResult sameParams(const QVariantList& actual, const QVariantList& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " params, expected " << expected.size();
    }
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // QVariant compares numbers of different types by value, so 5 and 5.0 would count as
        // equal; the type has to be compared on its own.
        if (actual[i].typeId() != expected[i].typeId() || actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "param " << i << ": " << actual[i].typeName() << " "
                   << actual[i].toString().toStdString() << ", expected " << expected[i].typeName()
                   << " " << expected[i].toString().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// Without a time this is midnight, the form a Date constant takes. Expected values for a Time
// field are given on 30.12.1899.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// GoogleTest makes a new fixture for each test, so the dialect's list of types starts empty every
// time.
class FilterTest : public ::testing::Test {
  protected:
    Condition translate(const QString& text) {
        return db::filter::translate(text, lookupField, m_dialect);
    }
    // The error text of a filter that must fail.
    QString failure(const QString& text) {
        // A filter that gives no error is reported with the SQL it produced. The empty text
        // returned after that also fails the caller's comparison, so the case cannot pass by
        // accident.
        try {
            const Condition c = translate(text);
            ADD_FAILURE() << "no error for " << text.toStdString() << ": " << c.sql.toStdString();
        } catch (const db::Error& e) {
            return e.text();
        }
        return QString();
    }

    RecordingDialect m_dialect;
};

struct SqlCase {
    const char16_t* text;
    const char16_t* sql;
    QVariantList params;
};

// The translation comes in as a function because translate() is a protected member of the fixture,
// out of reach from here; the tests wrap it in a lambda.
void expectCases(const std::vector<SqlCase>& cases,
                 const std::function<Condition(const QString&)>& run) {
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // An unexpected error is caught for each case by itself, so one refused text does not keep
        // the rest of the table from running.
        try {
            const Condition result = run(text);
            EXPECT_EQ(result.sql, QString::fromUtf16(c.sql));
            EXPECT_TRUE(sameParams(result.params, c.params));
            EXPECT_TRUE(onlyColumnsAndMarks(result));
        } catch (const db::Error& e) {
            ADD_FAILURE() << e.text().toStdString();
        }
    }
}

TEST_F(FilterTest, TheSuitesTextsBecomeBoundComparisons) {
    // A comparison standing alone has no parentheses, while each side of an AND has its own. The
    // minus sign belongs to the constant: -5 is bound as one value and no sign is left in the SQL.
    const std::vector<SqlCase> cases = {
        {u"PROSJEKTNR=5 AND SYSTEMNR=3",
         u"(\"PROSJEKTNR\" = ?) AND (\"SYSTEMNR\" = ?)",
         {qint64(5), qint64(3)}},
        {u"aktiv<10", u"\"aktiv\" < ?", {qint64(10)}},
        {u"DATO<='31.12.2011' AND DATO>='01.01.2011'",
         u"(\"DATO\" <= ?) AND (\"DATO\" >= ?)",
         {at(2011, 12, 31), at(2011, 1, 1)}},
        {u"UTSTYRNR=12", u"\"UTSTYRNR\" = ?", {qint64(12)}},
        {u"UTSTYRNR=0", u"\"UTSTYRNR\" = ?", {qint64(0)}},
        {u"PROSJEKTNR=0", u"\"PROSJEKTNR\" = ?", {qint64(0)}},
        {u"PROSJEKTNR=-5", u"\"PROSJEKTNR\" = ?", {qint64(-5)}},
    };
    expectCases(cases, [this](const QString& t) { return translate(t); });
}

TEST_F(FilterTest, GrammarPrecedenceNamesAndConstants) {
    // The parentheses of the text are not copied. They shape the tree, and the SQL gets its own
    // around each operand, so ((aktiv=1)) comes out bare. A chain of one operator stays flat:
    // three comparisons joined by OR stand side by side instead of nesting. Turning a constant
    // round mirrors the operator, so 10<=aktiv becomes aktiv >= 10.
    const std::vector<SqlCase> cases = {
        // AND before OR, NOT before AND; parentheses override.
        {u"PROSJEKTNR=1 OR SYSTEMNR=2 AND aktiv=3",
         u"(\"PROSJEKTNR\" = ?) OR ((\"SYSTEMNR\" = ?) AND (\"aktiv\" = ?))",
         {qint64(1), qint64(2), qint64(3)}},
        {u"(PROSJEKTNR=1 OR SYSTEMNR=2) AND aktiv=3",
         u"((\"PROSJEKTNR\" = ?) OR (\"SYSTEMNR\" = ?)) AND (\"aktiv\" = ?)",
         {qint64(1), qint64(2), qint64(3)}},
        {u"NOT PROSJEKTNR=1 AND SYSTEMNR=2",
         u"(NOT (\"PROSJEKTNR\" = ?)) AND (\"SYSTEMNR\" = ?)",
         {qint64(1), qint64(2)}},
        {u"NOT (PROSJEKTNR=1 AND SYSTEMNR=2)",
         u"NOT ((\"PROSJEKTNR\" = ?) AND (\"SYSTEMNR\" = ?))",
         {qint64(1), qint64(2)}},
        {u"NOT NOT aktiv=1", u"NOT (NOT (\"aktiv\" = ?))", {qint64(1)}},
        {u"((aktiv=1))", u"\"aktiv\" = ?", {qint64(1)}},
        {u"aktiv=1 OR aktiv=2 OR aktiv=3",
         u"(\"aktiv\" = ?) OR (\"aktiv\" = ?) OR (\"aktiv\" = ?)",
         {qint64(1), qint64(2), qint64(3)}},
        {u"prosjektnr=1 and not systemnr=2 Or aktiv Is Null",
         u"((\"PROSJEKTNR\" = ?) AND (NOT (\"SYSTEMNR\" = ?))) OR (\"aktiv\" IS NULL)",
         {qint64(1), qint64(2)}},
        // Every operator; != is <>.
        {u"aktiv<>1", u"\"aktiv\" <> ?", {qint64(1)}},
        {u"aktiv!=1", u"\"aktiv\" <> ?", {qint64(1)}},
        {u"aktiv<=1", u"\"aktiv\" <= ?", {qint64(1)}},
        {u"aktiv>1", u"\"aktiv\" > ?", {qint64(1)}},
        {u"aktiv>=1", u"\"aktiv\" >= ?", {qint64(1)}},
        {u"  aktiv \t<\n 10  ", u"\"aktiv\" < ?", {qint64(10)}},
        // A constant on the left is turned round.
        {u"10>aktiv", u"\"aktiv\" < ?", {qint64(10)}},
        {u"10<=aktiv", u"\"aktiv\" >= ?", {qint64(10)}},
        {u"5=PROSJEKTNR", u"\"PROSJEKTNR\" = ?", {qint64(5)}},
        {u"'01.01.2011'<=DATO", u"\"DATO\" >= ?", {at(2011, 1, 1)}},
        // The NULL forms.
        {u"NAVN=NULL", u"\"NAVN\" IS NULL", {}},
        {u"NAVN IS NULL", u"\"NAVN\" IS NULL", {}},
        {u"NAVN is not null", u"\"NAVN\" IS NOT NULL", {}},
        {u"NAVN<>NULL", u"\"NAVN\" IS NOT NULL", {}},
        {u"NAVN != null", u"\"NAVN\" IS NOT NULL", {}},
        {u"NULL=NAVN", u"\"NAVN\" IS NULL", {}},
        {u"BILDE IS NOT NULL", u"\"BILDE\" IS NOT NULL", {}},
        // Names in brackets and quotes, names like keywords, the stored column.
        {u"[Field Name]='x'", u"\"Field Name\" = ?", {QStringLiteral("x")}},
        {u"\"Field Name\"='x'", u"\"Field Name\" = ?", {QStringLiteral("x")}},
        {u"[AND]='x' AND \"and\"='y'",
         u"(\"AND\" = ?) AND (\"AND\" = ?)",
         {QStringLiteral("x"), QStringLiteral("y")}},
        {u"\"Si\"\"tat\"='x'", u"\"Si\"\"tat\" = ?", {QStringLiteral("x")}},
        {u"Bærum='Å'", u"\"Bærum\" = ?", {QStringLiteral("Å")}},
        {u"kunde=7", u"\"kunde_lagret\" = ?", {qint64(7)}},
        // Texts stay parameters whatever they hold.
        {u"NAVN='O''Brien'", u"\"NAVN\" = ?", {QStringLiteral("O'Brien")}},
        {u"NAVN='''; DROP TABLE x; --'", u"\"NAVN\" = ?", {QStringLiteral("'; DROP TABLE x; --")}},
        {u"NAVN='\" OR 1=1 --'", u"\"NAVN\" = ?", {QStringLiteral("\" OR 1=1 --")}},
        {u"NAVN=''", u"\"NAVN\" = ?", {QStringLiteral("")}},
    };
    expectCases(cases, [this](const QString& t) { return translate(t); });
}

TEST_F(FilterTest, ConstantsTakeTheFieldsType) {
    // The field decides the type and not the way the constant is written: 5 is bound as 5.0 for
    // PRIS, as the text "5" for NAVN and as true would be for FERDIG when it is 1. A quoted number
    // may have a decimal comma, an unquoted one has a point. A bare time is placed on 30.12.1899,
    // and a text with that date in front is accepted too.
    const std::vector<SqlCase> cases = {
        {u"PRIS=5", u"\"PRIS\" = ?", {5.0}},
        {u"PRIS<2.5", u"\"PRIS\" < ?", {2.5}},
        {u"PRIS='2,5'", u"\"PRIS\" = ?", {2.5}},
        {u"BELOP>=-100.25", u"\"BELOP\" >= ?", {-100.25}},
        {u"aktiv='10'", u"\"aktiv\" = ?", {qint64(10)}},
        {u"aktiv=2.0", u"\"aktiv\" = ?", {qint64(2)}},
        {u"NAVN=5", u"\"NAVN\" = ?", {QStringLiteral("5")}},
        {u"NOTAT=2.5", u"\"NOTAT\" = ?", {QStringLiteral("2.5")}},
        {u"FERDIG=TRUE", u"\"FERDIG\" = ?", {true}},
        {u"FERDIG=false", u"\"FERDIG\" = ?", {false}},
        {u"FERDIG=1", u"\"FERDIG\" = ?", {true}},
        {u"FERDIG<>0", u"\"FERDIG\" <> ?", {false}},
        {u"FERDIG='True'", u"\"FERDIG\" = ?", {true}},
        {u"DATO='1.2.2011'", u"\"DATO\" = ?", {at(2011, 2, 1)}},
        {u"DATO='29.02.2012'", u"\"DATO\" = ?", {at(2012, 2, 29)}},
        {u"REGISTRERT>='01.01.2011 08:15'", u"\"REGISTRERT\" >= ?", {at(2011, 1, 1, 8, 15)}},
        {u"REGISTRERT<'31.12.2011 23:59:59'",
         u"\"REGISTRERT\" < ?",
         {at(2011, 12, 31, 23, 59, 59)}},
        {u"KLOKKE>'12:30'", u"\"KLOKKE\" > ?", {at(1899, 12, 30, 12, 30)}},
        {u"KLOKKE<'30.12.1899 07:05:09'", u"\"KLOKKE\" < ?", {at(1899, 12, 30, 7, 5, 9)}},
    };
    expectCases(cases, [this](const QString& t) { return translate(t); });
}

// A constant an integer column cannot hold, or one between two integers,
// is folded into an exact comparison, so PostgreSQL never sees 2.5 or
// 100000 bound to a smallint. A column compared with itself stays unknown
// for NULL, as the original comparison would be.
TEST_F(FilterTest, IntegerComparisonsAreExactAtTheEdges) {
    // Between two integers the bound moves to the neighbour that keeps the same rows: below 2.5
    // means 2 or less, hence < 3, and above -2.5 means -2 or more, hence > -3. Outside the
    // column's range the answer is the same for every stored number, so no constant is bound: a
    // 16-bit aktiv is always below 100000 and never equal to -40000. Because that answer is still
    // a comparison of the column, NOT around it leaves NULL unknown as well.
    const std::vector<SqlCase> cases = {
        {u"aktiv<2.5", u"\"aktiv\" < ?", {qint64(3)}},
        {u"aktiv<=2.5", u"\"aktiv\" <= ?", {qint64(2)}},
        {u"aktiv>2.5", u"\"aktiv\" > ?", {qint64(2)}},
        {u"aktiv>=2.5", u"\"aktiv\" >= ?", {qint64(3)}},
        {u"aktiv<-2.5", u"\"aktiv\" < ?", {qint64(-2)}},
        {u"aktiv>-2.5", u"\"aktiv\" > ?", {qint64(-3)}},
        {u"aktiv=2.5", u"\"aktiv\" <> \"aktiv\"", {}},
        {u"aktiv<>2.5", u"\"aktiv\" = \"aktiv\"", {}},
        {u"aktiv=32767", u"\"aktiv\" = ?", {qint64(32767)}},
        {u"aktiv>=-32768", u"\"aktiv\" >= ?", {qint64(-32768)}},
        {u"aktiv<100000", u"\"aktiv\" = \"aktiv\"", {}},
        {u"aktiv>100000", u"\"aktiv\" <> \"aktiv\"", {}},
        {u"aktiv=-40000", u"\"aktiv\" <> \"aktiv\"", {}},
        {u"aktiv>-40000", u"\"aktiv\" = \"aktiv\"", {}},
        {u"ANTALL>=-1", u"\"ANTALL\" = \"ANTALL\"", {}},
        {u"ANTALL=65535", u"\"ANTALL\" = ?", {qint64(65535)}},
        {u"ANTALL=70000", u"\"ANTALL\" <> \"ANTALL\"", {}},
        {u"id<=2147483648", u"\"id\" = \"id\"", {}},
        {u"PROSJEKTNR<99999999999999999999", u"\"PROSJEKTNR\" = \"PROSJEKTNR\"", {}},
        {u"100000>aktiv", u"\"aktiv\" = \"aktiv\"", {}},
        {u"NOT aktiv=2.5", u"NOT (\"aktiv\" <> \"aktiv\")", {}},
    };
    expectCases(cases, [this](const QString& t) { return translate(t); });
}

TEST_F(FilterTest, EveryConstantGoesThroughTheDialectWithItsFieldsType) {
    // Five conditions but four constants: IS NULL binds nothing and so records no type.
    translate(
        QStringLiteral("aktiv=1 AND DATO='01.01.2011' OR FERDIG=TRUE AND NAVN IS NULL OR PRIS>1"));
    // The types come in the order of the text, although AND and OR group the conditions
    // differently. The marks are filled by position, so this order must hold.
    const std::vector<FieldType> expected = {FieldType::Int16, FieldType::Date, FieldType::Boolean,
                                             FieldType::Float};
    EXPECT_EQ(m_dialect.types, expected);
}

// What the dialect gives is what is bound, not the filter's own value.
TEST_F(FilterTest, TheDialectsStoredFormIsBound) {
    // A dialect that changes the value's type, which RecordingDialect does not, so a filter that
    // bound its own date would be seen.
    class DayNumbers final : public db::Dialect {
      public:
        QString name() const override { return QStringLiteral("days"); }
        QString columnType(const db::FieldDef&) const override { return QString(); }
        QString rowIdColumnDefinition(db::RowIds) const override { return QString(); }
        QString textCollation() const override { return QString(); }
        QString byteOrderCollation() const override { return QString(); }
        QString nullsFirst() const override { return QString(); }
        QVariant toStorage(FieldType, const QVariant& value) const override {
            // daysTo() gives an integer; the cast makes the result a double, as the check of types
            // below expects. From 30.12.1899 to 01.01.2011 there are 40544 days.
            return static_cast<double>(QDate(1899, 12, 30).daysTo(value.toDateTime().date()));
        }
        QVariant fromStorage(FieldType, const QVariant& stored) const override { return stored; }
    } days;
    const Condition c =
        db::filter::translate(QStringLiteral("DATO>='01.01.2011'"), lookupField, days);
    EXPECT_TRUE(sameParams(c.params, {40544.0}));
}

// Most cases give the whole message, which also pins the position; the others give just the part
// that matters to them.
struct ErrorCase {
    const char16_t* text;
    const char16_t* message;  // the whole text, or a part of it when partOnly
    bool partOnly = false;
};

TEST_F(FilterTest, FaultsGiveClearErrors) {
    // Positions count from 1, so the ")" in aktiv<) is character 7. When the text ends too early
    // the position is one past its end: 12 after the 11 characters of PROSJEKTNR=. An unclosed
    // quote or bracket is reported where it opens. A constant that does not suit its field is
    // reported with the name of the field instead of a position.
    const ErrorCase cases[] = {
        {u"", u"Filteret er tomt"},
        {u"   \t ", u"Filteret er tomt"},
        {u"aktiv<)", u"Feil i filter ved tegn 7: ventet en verdi, fant \")\""},
        {u"PROSJEKTNR=", u"Feil i filter ved tegn 12: ventet en verdi, fant slutten av filteret"},
        {u"(PROSJEKTNR=5", u"Feil i filter ved tegn 14: ventet \")\", fant slutten av filteret"},
        {u"PROSJEKTNR=5)", u"Feil i filter ved tegn 13: ventet AND eller OR, fant \")\""},
        {u"PROSJEKTNR=5 SYSTEMNR=3",
         u"Feil i filter ved tegn 14: ventet AND eller OR, fant \"SYSTEMNR\""},
        {u"XYZ=1", u"Ukjent felt i filter: XYZ"},
        {u"aktiv=1 AND [Ukjent felt] IS NULL", u"Ukjent felt i filter: Ukjent felt"},
        {u"AND=1", u"Feil i filter ved tegn 1: ventet et felt eller en verdi, fant \"AND\""},
        {u"NOT",
         u"Feil i filter ved tegn 4: ventet et felt eller en verdi, fant slutten av filteret"},
        {u"()", u"Feil i filter ved tegn 2: ventet et felt eller en verdi, fant \")\""},
        {u"aktiv=1 AND", u"ventet et felt eller en verdi, fant slutten av filteret", true},
        {u"NAVN='abc", u"Feil i filter ved tegn 6: tekst uten avsluttende '"},
        {u"[NAVN=1", u"Feil i filter ved tegn 1: feltnavn uten avsluttende ]"},
        {u"\"NAVN=1", u"Feil i filter ved tegn 1: feltnavn uten avsluttende \""},
        {u"[ ]=1", u"Feil i filter ved tegn 1: tomt feltnavn"},
        {u"NAVN=#", u"Feil i filter ved tegn 6: ukjent tegn \"#\""},
        {u"NAVN='x'; DROP TABLE x; --", u"Feil i filter ved tegn 9: ukjent tegn \";\""},
        {u"aktiv=1 -- kommentar", u"Feil i filter ved tegn 9: ukjent tegn \"-\""},
        {u"5=5", u"Feil i filter ved tegn 3: ventet et felt, fant \"5\""},
        {u"PROSJEKTNR=SYSTEMNR", u"Feil i filter ved tegn 12: ventet en verdi, fant \"SYSTEMNR\""},
        {u"PROSJEKTNR 5", u"ventet en sammenligning", true},
        {u"PROSJEKTNR=5abc", u"Feil i filter ved tegn 12: ugyldig tall \"5abc\""},
        {u"PROSJEKTNR=1,5", u"ukjent tegn \",\"", true},
        {u"PROSJEKTNR=1.", u"ugyldig tall \"1.\"", true},
        {u"NAVN<NULL", u"Feil i filter ved tegn 6: NULL kan bare sammenlignes med = eller <>"},
        {u"NAVN IS 5", u"Feil i filter ved tegn 9: ventet NULL, fant \"5\""},
        {u"NULL IS NAVN", u"ventet en sammenligning", true},
        {u"DATO='31.02.2011'",
         u"Feil i filter for feltet DATO: ventet en dato (dd.mm.åååå), fant \"31.02.2011\""},
        {u"DATO='abc'", u"ventet en dato", true},
        {u"DATO=5", u"ventet en dato (dd.mm.åååå), fant 5", true},
        {u"DATO='2011-01-01'", u"ventet en dato", true},
        {u"DATO='12:00'", u"ventet en dato", true},
        {u"REGISTRERT='31.12.2011 25:00'", u"ventet en dato", true},
        {u"KLOKKE='12:60'", u"ventet et klokkeslett", true},
        {u"aktiv='ti'", u"Feil i filter for feltet aktiv: ventet et tall, fant \"ti\""},
        {u"PRIS=TRUE", u"ventet et tall, fant TRUE", true},
        {u"FERDIG=2", u"Feil i filter for feltet FERDIG: ventet TRUE eller FALSE, fant 2"},
        {u"NAVN=TRUE", u"Feil i filter for feltet NAVN: ventet en tekst, fant TRUE"},
        {u"BILDE='x'", u"feltet BILDE er et bilde", true},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // failure() is called once and its text kept, as each call translates the filter anew.
        const QString message = failure(text);
        if (c.partOnly) {
            EXPECT_TRUE(message.contains(QString::fromUtf16(c.message))) << message.toStdString();
        } else {
            EXPECT_EQ(message, QString::fromUtf16(c.message));
        }
    }
}

// The field names are checked when the SQL is made; the text alone parses.
TEST_F(FilterTest, ParseKnowsNoFieldsAndTurnsConstantsRound) {
    // XYZ is in no lookup, yet the text is well formed, so a tree comes out; the same text is
    // refused in FaultsGiveClearErrors, where the lookup takes part.
    const auto unknown = db::filter::parse(QStringLiteral("XYZ=1"));
    EXPECT_EQ(unknown->kind, Node::Kind::Compare);

    const auto turned = db::filter::parse(QStringLiteral("10>aktiv"));
    EXPECT_EQ(turned->kind, Node::Kind::Compare);
    EXPECT_EQ(turned->field, QStringLiteral("aktiv"));
    // Turning the sides round has to mirror the operator too: 10 > aktiv says that aktiv is less
    // than 10.
    EXPECT_EQ(turned->op, db::filter::Op::Less);
    // In the tree a constant has the type its spelling gives: a whole number, a decimal number, a
    // quoted text or a truth value. The conversion to the field's type comes later, once the field
    // is known.
    EXPECT_EQ(turned->constant.typeId(), QMetaType::LongLong);

    // A comparison with NULL gets its own kind of node already in the parser, also with NULL on
    // the left.
    const auto isNull = db::filter::parse(QStringLiteral("NULL<>[Field Name]"));
    EXPECT_EQ(isNull->kind, Node::Kind::IsNotNull);
    EXPECT_EQ(isNull->field, QStringLiteral("Field Name"));

    EXPECT_EQ(db::filter::parse(QStringLiteral("PRIS=2.5"))->constant.typeId(), QMetaType::Double);
    EXPECT_EQ(db::filter::parse(QStringLiteral("NAVN='5'"))->constant.typeId(), QMetaType::QString);
    EXPECT_EQ(db::filter::parse(QStringLiteral("FERDIG=true"))->constant.typeId(), QMetaType::Bool);
}

// Two levels of parentheses give ((aktiv=1)). For NOT the closing text is empty, as nothing has to
// be closed.
QString nested(int levels, const QString& open, const QString& close) {
    return open.repeated(levels) + QStringLiteral("aktiv=1") + close.repeated(levels);
}

TEST_F(FilterTest, NestingAndLengthAreBounded) {
    const QString paren = QStringLiteral("(");
    const QString closing = QStringLiteral(")");
    const QString nots = QStringLiteral("NOT ");
    // Exactly 100 levels are allowed. Parentheses and NOT draw on the same count, so 50 pairs of
    // "NOT (" reach the limit together.
    EXPECT_TRUE(onlyColumnsAndMarks(translate(nested(100, paren, closing))));
    EXPECT_TRUE(onlyColumnsAndMarks(translate(nested(100, nots, QString()))));
    EXPECT_TRUE(onlyColumnsAndMarks(translate(nested(50, QStringLiteral("NOT ("), closing))));

    // The fault is placed at the parenthesis that goes too far, which is character 101.
    EXPECT_EQ(failure(nested(101, paren, closing)),
              QStringLiteral("Feil i filter ved tegn 101: for mange nivåer av parenteser og NOT "
                             "(høyst 100)"));
    EXPECT_TRUE(failure(nested(101, nots, QString())).contains(QStringLiteral("for mange nivåer")));
    // This text breaks both limits, with 10000 levels and 20007 characters. The message about
    // length shows that the length is tested before the nesting.
    EXPECT_TRUE(
        failure(nested(10000, paren, closing)).startsWith(QStringLiteral("Filteret er for langt")));
    EXPECT_TRUE(failure(nested(10000, nots, QString()))
                    .startsWith(QStringLiteral("Filteret er for langt")));

    // One long constant without any nesting, so the length alone has to stop it.
    const QString megabyte = QStringLiteral("NAVN='") + QString(1 << 20, u'x') + u'\'';
    EXPECT_TRUE(failure(megabyte).startsWith(QStringLiteral("Filteret er for langt")));

    // The longest chain the length allows is one flat condition.
    QString chain = QStringLiteral("aktiv=1");
    while (chain.size() + 11 <= 4000) chain += QStringLiteral(" OR aktiv=1");
    // The first term has 7 characters and each further one 11, so 363 more fill the 4000 exactly.
    // With 364 terms and a nesting limit of 100, the chain can pass only if joining by OR adds no
    // level per term.
    const Condition c = translate(chain);
    EXPECT_TRUE(onlyColumnsAndMarks(c));
    // Adding 4 makes up for the " OR " that the first term lacks: (4000 + 4) / 11 = 364, one
    // parameter for each term.
    EXPECT_EQ(c.params.size(), (chain.size() + 4) / 11);
}

// Trees made by hand rather than parsed: a missing part or a constant of an
// odd kind is an error, not a crash.
TEST_F(FilterTest, BrokenTreesAreRefused) {
    // Makes a comparison of aktiv without the parser, so a test can give it constants and
    // operators the grammar would refuse.
    const auto compare = [](const QVariant& constant, db::filter::Op op) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Compare;
        n->field = QStringLiteral("aktiv");
        n->op = op;
        n->constant = constant;
        return n;
    };
    // An AND with its left side alone, and below it a NOT with nothing under it. Both sides are
    // empty pointers that toSql() has to test before following them.
    Node lonelyAnd;
    lonelyAnd.kind = Node::Kind::And;
    lonelyAnd.left = compare(1, db::filter::Op::Equal);
    Node emptyNot;
    emptyNot.kind = Node::Kind::Not;
    const Node* broken[] = {&lonelyAnd, &emptyNot};
    for (const Node* n : broken) {
        EXPECT_THROW(db::filter::toSql(*n, lookupField, m_dialect), db::Error);
    }
    // A QDate is none of the constant types the parser makes; a date in a filter text arrives as a
    // text.
    EXPECT_THROW(db::filter::toSql(*compare(QDate(2011, 1, 1), db::filter::Op::Equal), lookupField,
                                   m_dialect),
                 db::Error);
    // An empty QVariant stands for NULL, which has no order: "less" is refused as in the text
    // NAVN<NULL, while "equal" below becomes IS NULL.
    EXPECT_THROW(
        db::filter::toSql(*compare(QVariant(), db::filter::Op::Less), lookupField, m_dialect),
        db::Error);
    EXPECT_EQ(
        db::filter::toSql(*compare(QVariant(), db::filter::Op::Equal), lookupField, m_dialect).sql,
        QStringLiteral("\"aktiv\" IS NULL"));
    // The tree itself is whole here; it is refused because there is no lookup to find its field
    // with.
    EXPECT_THROW(db::filter::toSql(*compare(1, db::filter::Op::Equal), {}, m_dialect), db::Error);

    // A deep tree nobody could have parsed.
    auto deep = compare(1, db::filter::Op::Equal);
    // Each round puts one more NOT on top and moves the old tree under it, since a node owns its
    // children. The result is ten times deeper than the parser allows, so toSql() must keep a
    // limit of its own.
    for (int i = 0; i < 1000; ++i) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Not;
        n->left = std::move(deep);
        deep = std::move(n);
    }
    EXPECT_THROW(db::filter::toSql(*deep, lookupField, m_dialect), db::Error);
}

// Random filters from the grammar, some of them then damaged with pieces of
// SQL and stray signs: each one either fails with db::Error or gives SQL of
// columns, marks and our own words.
class RandomFilters {
  public:
    // A fixed seed repeats the same texts from run to run of one build. Another standard library
    // may give others, because the results of uniform_int_distribution are not fixed by the
    // standard.
    explicit RandomFilters(unsigned seed) : m_random(seed) {}

    QString next() {
        QString text = expression(0);
        // From 0 to 3 pieces of damage, each number equally likely, so about a quarter of the
        // filters stay as the grammar made them.
        for (int damage = pick(4) - 1; damage > 0; --damage) {
            // A position from 0 to the length of the text, both included, so a piece can also be
            // put at the very end. There is nothing to remove there, and the removal below is then
            // skipped.
            const auto at = static_cast<qsizetype>(pick(static_cast<int>(text.size()) + 1) - 1);
            if (pick(2) == 1) {
                text.insert(at, QString::fromUtf16(kDamage[pick(std::size(kDamage)) - 1]));
            } else if (at < text.size()) {
                text.remove(at, 1);
            }
        }
        return text;
    }

  private:
    // XYZ is unknown to the lookup and BILDE takes no constant, so some filters are refused
    // without any damage.
    static constexpr const char16_t* kFields[] = {
        u"PROSJEKTNR", u"aktiv",        u"ANTALL",        u"PRIS",  u"DATO",  u"KLOKKE", u"FERDIG",
        u"NAVN",       u"[Field Name]", u"\"Si\"\"tat\"", u"[AND]", u"Bærum", u"BILDE",  u"XYZ"};
    static constexpr const char16_t* kOps[] = {u"=", u"<>", u"!=", u"<", u"<=", u">", u">="};
    static constexpr const char16_t* kConstants[] = {u"5",
                                                     u"-2.5",
                                                     u"0",
                                                     u"1",
                                                     u"100000",
                                                     u"99999999999999999999",
                                                     u"'31.12.2011'",
                                                     u"'31.02.2011'",
                                                     u"'12:30'",
                                                     u"'x''y'",
                                                     u"'; DROP TABLE x; --'",
                                                     u"TRUE",
                                                     u"false",
                                                     u"NULL",
                                                     u"'2,5'"};
    // Quotes, brackets and comment signs that could end a name or a constant too early, together
    // with whole words that keep the text well formed and change its meaning. %1 is a placeholder
    // of QString::arg(), which would show if the SQL were put together with it.
    static constexpr const char16_t* kDamage[] = {u"'", u"\"",   u"[",     u"]", u"(",       u")",
                                                  u";", u"--",   u"/*",    u"?", u" OR 1=1", u"\\",
                                                  u"æ", u"NOT ", u" AND ", u"=", u"%1",      u"\n"};

    // Gives 1 to n, both included, so callers subtract 1 to get an index. n must be at least 1;
    // next() adds 1 to the length for that reason, as damage can leave the text empty.
    int pick(std::size_t n) {
        return std::uniform_int_distribution<int>(1, static_cast<int>(n))(m_random);
    }
    QString from(const auto& list) { return QString::fromUtf16(list[pick(std::size(list)) - 1]); }

    // Choices 2 to 5 go one level down, 1 and 6 end in a comparison. From depth 4 on a comparison
    // is forced, so the recursion ends and one filter has at most 2^4 = 16 comparisons, well
    // inside the limits on nesting and length.
    QString expression(int depth) {
        const int choice = depth > 3 ? 1 : pick(6);
        switch (choice) {
            case 2:
                return expression(depth + 1) + QStringLiteral(" AND ") + expression(depth + 1);
            case 3:
                return expression(depth + 1) + QStringLiteral(" or ") + expression(depth + 1);
            case 4:
                return QStringLiteral("NOT ") + expression(depth + 1);
            case 5:
                return u'(' + expression(depth + 1) + u')';
            default:
                break;
        }
        // One comparison in eight becomes a test for NULL, and one in six of the rest has its
        // constant on the left, so the turning round of operators is tried as well. Field and
        // constant are drawn apart, which gives many pairs whose types do not fit.
        if (pick(8) == 1) return from(kFields) + QStringLiteral(" IS NOT NULL");
        if (pick(6) == 1) return from(kConstants) + from(kOps) + from(kFields);
        return from(kFields) + from(kOps) + from(kConstants);
    }

    std::mt19937 m_random;
};

TEST_F(FilterTest, RandomTextsNeverLeakIntoTheSql) {
    RandomFilters filters(20111231);
    int parsed = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = filters.next();
        try {
            const Condition c = translate(text);
            ++parsed;
            // Stops at the first stray piece and prints the filter that caused it, which can then
            // be tried alone.
            ASSERT_TRUE(onlyColumnsAndMarks(c)) << text.toStdString();
        } catch (const db::Error&) {
            // Only db::Error counts as a refusal. Any other exception leaves the loop and fails
            // the test.
            ++refused;
        }
    }
    // Both outcomes must be common, or the test proves little.
    EXPECT_GT(parsed, 1000);
    // 1000 of 20000 rounds is one in twenty; a generator changed so that nearly all its texts are
    // refused, or nearly all accepted, is noticed here.
    EXPECT_GT(refused, 1000);
}

TEST(DialectQuote, QuotesAndDoublesInnerQuotes) {
    // A quote inside the name is doubled and then the outer pair is added, so a single quote
    // becomes four. The last case stays one identifier: its inner quote no longer ends the name,
    // and the rest is part of it. An empty name still gets its pair of quotes.
    const struct {
        const char16_t* identifier;
        const char16_t* quoted;
    } cases[] = {
        {u"KunKalender", u"\"KunKalender\""},
        {u"Field Name", u"\"Field Name\""},
        {u"a\"b", u"\"a\"\"b\""},
        {u"\"", u"\"\"\"\""},
        {u"", u"\"\""},
        {u"x\"; DROP TABLE y; --", u"\"x\"\"; DROP TABLE y; --\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::Dialect::quote(QString::fromUtf16(c.identifier)),
                  QString::fromUtf16(c.quoted));
    }
}

}  // namespace
