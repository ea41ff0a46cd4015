// The table listing (Ctrl+P) of the time entries to the PDF entry of the
// printer list: pages per second for a 10,000-row table against the same
// lines drawn straight onto a 1200 dpi PDF QPrinter with QPainter (the
// reference: no table, no engine), the median of three runs each; and the
// peak memory (VmHWM) of the listing of 10,000 and of 40,000 rows, each run
// in a process of its own so that one size's peak cannot hide the other's,
// also the median of three, beside the peak of reading the same lines
// without printing. The memory goal: the larger listing's growth over its
// own start stays within 1.5 times the smaller one's (a listing that kept
// its pages would grow four times). A missed goal is printed, not failed.
// Rows of the speed figure: VARORER_BENCH_LISTING_ROWS (default 10000).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bench/benchclock.h"
#include "bench/benchdata.h"
#include "bench/benchfolders.h"
#include "bench/rawdb.h"
#include "data/schema.h"
#include "db/engine.h"
#include "db/schemabuilder.h"
#include "db/session.h"
#include "db/table.h"
#include "env/settings.h"
#include "platform/environ.h"
#include "platform/printer/printer.h"
#include "print/Prnproc.h"
#include "print/tablelisting.h"

namespace {

using bench::Clock;
using bench::median;
using bench::print;
using bench::progress;
using bench::secondsSince;
using bench::shown;

// Both beyond the table's record cache (8,192 records), so that what grows
// with the rows is the printing.
constexpr qint64 kSmallRows = 10000;
constexpr qint64 kLargeRows = 40000;
constexpr int kRuns = 3;
constexpr double kMemoryGoal = 1.5;

// The process's peak resident size so far, in kB.
long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QString alias(qint64 rows) {
    return QStringLiteral("Liste%1").arg(rows);
}

// Nothing of the user's: settings, client configuration and databases in
// the bench's own folder.
void useFolder(const QString& root) {
    bench::UsePrivateFolders(root, {"/pdf", "/etc"});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The list printer is the PDF entry, printed at once into the bench folder.
void configurePrinting(const QString& root) {
    env::Settings().open(root + QStringLiteral("/etc/TARVENOR.INI"));
    env::WriteSettingInt(QStringLiteral("Skriver_Index"),
                         static_cast<int>(platform::PrinterNames().size()) - 1);
    env::WriteSettingInt(QStringLiteral("Skriver_VisDialog"), 1);
    env::WriteSettingInt(QStringLiteral("Skriver_Sidenummer"), 1);
    for (const char* key :
         {"Skriver_VenstreMarg", "Skriver_ToppMarg", "Skriver_HoyreMarg", "Skriver_BunnMarg"})
        env::WriteSettingInt(QString::fromLatin1(key), 20);
    env::WriteSettingString(QStringLiteral("Firma_Navn"), QStringLiteral("Firma AS"));
    env::WriteSettingString(QStringLiteral("PDF-mappe"), root + QStringLiteral("/pdf"));
}

const db::TableDef& timeEntries() {
    const db::TableDef* def = data::FindTable(QStringLiteral("TIMER"));
    if (!def) throw std::runtime_error("no TIMER table");
    return *def;
}

class World {
  public:
    explicit World(const QString& root) : m_root(root) {
        m_engine.setProtocol(QString::fromLatin1(db::kSingleUser));
        m_engine.setActive(true);
        m_session = std::make_unique<db::Session>(m_engine);
        m_session->setActive(true);
    }
    void addAlias(qint64 rows) { m_session->addAlias(alias(rows), folder(rows)); }
    void load(qint64 rows) {
        addAlias(rows);
        db::CreateTable(*m_session->connection(alias(rows)), timeEntries());
        auto raw = bench::openSqlite(db::SingleUserDatabaseFile(folder(rows)));
        bench::RowMaker maker(timeEntries(), rows, 7);
        raw->bulkLoad(timeEntries(), maker);
        raw->analyze(QStringLiteral("TIMER"));
    }
    std::unique_ptr<db::Table> table(qint64 rows) {
        auto t = std::make_unique<db::Table>(*m_session, timeEntries());
        t->setDatabaseName(alias(rows));
        t->open();
        return t;
    }

  private:
    QString folder(qint64 rows) const { return m_root + QStringLiteral("/db/") + alias(rows); }
    QString m_root;
    db::Engine m_engine;
    std::unique_ptr<db::Session> m_session;
};

struct Listing {
    double seconds = 0;
    int pages = 0;
};

Listing listTable(db::Table& table) {
    const Clock::time_point start = Clock::now();
    print::PrintTableListing(table, QStringLiteral("TIMER"));
    Listing result{secondsSince(start), platform::ThePrinter().pageNumber()};
    QFile::remove(print::LastPdfFile());
    return result;
}

// The same lines with QPainter alone: one line step of the body font, a
// page break at the same bottom limit, onto the same kind of PDF printer.
Listing drawLines(const QStringList& lines, const QString& file) {
    const Clock::time_point start = Clock::now();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(1200);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setOutputFileName(file);
    QPainter painter(&printer);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(8);
    painter.setFont(font);
    const QFontMetrics metrics(font, &printer);
    const int step = metrics.height() + metrics.height() / 12;
    const int unit = printer.width() / 200;
    const int limit = printer.height() - 20 * unit;
    int y = 20 * unit;
    int pages = 1;
    for (const QString& line : lines) {
        y += step;
        painter.drawText(QPoint(20 * unit, y - metrics.descent()), line);
        if (y >= limit) {
            printer.newPage();
            ++pages;
            y = 20 * unit;
        }
    }
    painter.end();
    QFile::remove(file);
    return {secondsSince(start), pages};
}

// One listing (or only the reading of its lines) in this process.
int child(const QString& root, qint64 rows, bool scanOnly) {
    configurePrinting(root);
    World world(root);
    world.addAlias(rows);
    auto table = world.table(rows);
    const long before = peakKb();
    Listing listing;
    if (scanOnly) {
        for (table->first(); !table->eof(); table->next()) (void)print::TableRecordLine(*table);
    } else {
        listing = listTable(*table);
    }
    print(QStringLiteral("%1 %2 %3 %4")
              .arg(before)
              .arg(peakKb())
              .arg(listing.pages)
              .arg(listing.seconds));
    return 0;
}

struct Memory {
    double peak = 0;
    double growth = 0;
    int pages = 0;
};

Memory memoryOf(const QString& self, const QString& root, qint64 rows, bool scanOnly) {
    std::vector<double> peaks, growths;
    int pages = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess process;
        process.start(self, {scanOnly ? QStringLiteral("--scan") : QStringLiteral("--list"), root,
                             QString::number(rows)});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            throw std::runtime_error("the measuring process failed: " +
                                     process.readAllStandardError().toStdString());
        const QStringList figures =
            QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u' ');
        if (figures.size() != 4) throw std::runtime_error("the measuring process gave no figures");
        peaks.push_back(figures[1].toDouble());
        growths.push_back(figures[1].toDouble() - figures[0].toDouble());
        pages = figures[2].toInt();
    }
    return {median(peaks), median(growths), pages};
}

int run(int argc, char** argv) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varorer-bench-listing-XXXXXX"));
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QString root = dir.path();
    useFolder(root);
    QApplication app(argc, argv);
    configurePrinting(root);
    const qint64 rows = qEnvironmentVariableIntValue("VARORER_BENCH_LISTING_ROWS") > 0
                            ? qEnvironmentVariableIntValue("VARORER_BENCH_LISTING_ROWS")
                            : 10000;

    World world(root);
    std::vector<qint64> sizes{rows, kSmallRows, kLargeRows};
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (const qint64 n : sizes) world.load(n);

    // Pages per second.
    auto table = world.table(rows);
    QStringList lines;
    for (table->first(); !table->eof(); table->next()) lines << print::TableRecordLine(*table);
    std::vector<double> ours, reference;
    int pages = 0, referencePages = 0;
    for (int r = 0; r < kRuns; ++r) {
        const Listing listing = listTable(*table);
        pages = listing.pages;
        ours.push_back(listing.pages / listing.seconds);
        const Listing raw = drawLines(lines, root + QStringLiteral("/pdf/raw.pdf"));
        referencePages = raw.pages;
        reference.push_back(raw.pages / raw.seconds);
    }
    print(QStringLiteral(
              "listing %1 rows to PDF: %2 pages, %3 pages/s (QPainter alone: %4 pages, %5 pages/s; "
              "ratio %6)")
              .arg(rows)
              .arg(pages)
              .arg(median(ours), 0, 'f', 1)
              .arg(referencePages)
              .arg(median(reference), 0, 'f', 1)
              .arg(median(ours) / median(reference), 0, 'f', 2));

    // Peak memory, each size in its own process; the reading of the same
    // lines without printing as the reference (the table's record cache).
    const QString self = QCoreApplication::applicationFilePath();
    const Memory small = memoryOf(self, root, kSmallRows, false);
    const Memory large = memoryOf(self, root, kLargeRows, false);
    const Memory smallScan = memoryOf(self, root, kSmallRows, true);
    const Memory largeScan = memoryOf(self, root, kLargeRows, true);
    for (const auto& [n, m, scan] :
         {std::tuple{kSmallRows, small, smallScan}, std::tuple{kLargeRows, large, largeScan}}) {
        print(QStringLiteral("listing %1 rows: %2 pages, peak %3 MB, growth while printing %4 MB "
                             "(reading the lines alone: peak %5 MB, growth %6 MB)")
                  .arg(n)
                  .arg(m.pages)
                  .arg(m.peak / 1024, 0, 'f', 1)
                  .arg(m.growth / 1024, 0, 'f', 1)
                  .arg(scan.peak / 1024, 0, 'f', 1)
                  .arg(scan.growth / 1024, 0, 'f', 1));
    }
    const double ratio = large.growth / std::max(small.growth, 1024.0);
    print(QStringLiteral("memory growth %1 pages / %2 pages: %3 (goal at most %4)%5")
              .arg(large.pages)
              .arg(small.pages)
              .arg(ratio, 0, 'f', 2)
              .arg(kMemoryGoal, 0, 'f', 1)
              .arg(ratio <= kMemoryGoal ? QString() : QStringLiteral(" MISSED")));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    try {
        const bool list = argc == 4 && qstrcmp(argv[1], "--list") == 0;
        if (list || (argc == 4 && qstrcmp(argv[1], "--scan") == 0)) {
            const QString root = QString::fromLocal8Bit(argv[2]);
            useFolder(root);
            QApplication app(argc, argv);
            return child(root, QByteArray(argv[3]).toLongLong(), !list);
        }
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
}
