#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TSysInfoForm;
}

// The system information dialog "Tarvenor systeminformasjon": which program
// runs with which settings files, log, folders and parameters, what the
// machine offers, and the versions of the suite and its database tools.
// Most values are links. User-interface thread only.
namespace dialogs {

// The version data of the suite, fixed at build time.
namespace version {
inline constexpr const char* kInitVersion = "5.13";
inline constexpr const char* kBuildNumber = "364";
inline constexpr const char* kBuildDate = "30.01.2011";
inline constexpr const char* kBuildId = "RMV";
inline constexpr const char* kSuiteVersion = "Sorvalen CS 4.98";
inline constexpr const char* kSuiteVersionNumber = "4.98";
inline constexpr const char* kXmlLayer = "Tarvenor XMLAPI 1.23";
inline constexpr const char* kLunbrixTitle = "Tarvenor Lunbrix";
inline constexpr const char* kLunbrixVersion = "1.7.1";
inline constexpr const char* kLunbrixDate = "10.01.2011";
inline constexpr const char* kLunbrixUserMode = "Enbruker";
inline constexpr int kLunbrixPointerSize = 256;
}  // namespace version

// The web pages the links open.
inline constexpr const char* kDevelopmentToolPage = "https://www.qt.io/";
inline constexpr const char* kSuiteProductPage = "https://www.tarvenor.no/sorvalen/";
inline constexpr const char* kFlashFilerPage = "https://sourceforge.net/projects/tpflashfiler/";

// The machine's memory as Windows reports it: total physical memory and the
// share in use. From /proc/meminfo here (MemTotal, MemAvailable in kB).
struct MemoryStatus {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    int loadPercent = 0;  // 0..100
};
// A file that cannot be read gives all zeros.
MemoryStatus ReadMemoryStatus(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));
// Kilobytes with the pattern "#,###" (no-break space between thousands, and
// nothing for zero) followed by " KB".
QString MemoryTotalText(std::uint64_t totalBytes);
QString MemoryLoadText(int percent);

// "Qt 6.4.2, GCC 12.2.0": the tool kit and compiler the program was built with.
QString DevelopmentToolText();
// The database client layer: the SQLite and libpq libraries in use.
QString DatabaseClientVersionText();
// The print engine's version text and date.
QString PrintEngineVersionText();

class TSysInfoForm : public QDialog {
    Q_OBJECT
  public:
    // arguments: the command line without the program name.
    explicit TSysInfoForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TSysInfoForm() override;
    TSysInfoForm(const TSysInfoForm&) = delete;
    TSysInfoForm& operator=(const TSysInfoForm&) = delete;

    // Clicks a link label as the user would; false when the label has no link.
    bool clickLink(const QString& labelName);
    // The page with this caption comes to the front.
    void showPage(const QString& caption);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillValues(const QStringList& arguments);
    void link(QLabel* label, std::function<void()> action);
    static void setPath(QLabel* label, const QString& path);

    std::unique_ptr<Ui::TSysInfoForm> m_ui;
    QHash<QObject*, std::function<void()>> m_links;
};

// Creates the dialog, shows it modally over parent and releases it.
void ShowSystemInfo(QWidget* parent = nullptr);

}  // namespace dialogs
