#include <gtest/gtest.h>

#include <QFileInfo>
#include <QToolTip>
#include <memory>

#include "env/settings.h"
#include "platform/printer/printer.h"
#include "print/Prnproc.h"
#include "tests/support/recordingcanvas.h"
#include "tests/support/recordinglauncher.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The program's own printer on its PDF entry, with the launches recorded.
class FinishedPdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        print::ResetPrintEngineForTests();
        m_env.openSettingsAndLog();
        m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        env::WriteSettingInt(s("Skriver_Index"),
                             static_cast<int>(platform::PrinterNames().size()) - 1);
        env::WriteSettingInt(s("Skriver_VisDialog"), 1);
    }
    void TearDown() override {
        QToolTip::hideText();
        m_dialogs.reset();
        print::ResetPrintEngineForTests();
    }
    static void beginDocument() {
        ASSERT_TRUE(print::PrintSetup());
        print::PrintBeginDocument(s("Firma AS"), s("Liste"));
        print::PrintPageHeading();
        print::PrintLine(s("Linje 1"));
    }
    static QString notice() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

    testsupport::TempEnvironment m_env;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    testsupport::RecordingLauncher m_launcher;
};

// The finished file is opened in the desktop's viewer unless the setting
// says "Nei"; either way the path is in the log and in a notice that asks
// nothing of the user.
TEST_F(FinishedPdfTest, TheFileIsOpenedAndItsPathTold) {
    struct Case {
        const char* setting;  // nullptr: absent
        bool opened;
    };
    const Case cases[] = {{nullptr, true}, {"Ja", true}, {"Nei", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(absent)");
        if (c.setting) env::WriteSettingString(s("Skriver_ÅpnePdf"), s(c.setting));
        m_launcher.launches.clear();
        beginDocument();
        print::PrintEndDocument();

        const QString path = print::LastPdfFile();
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        EXPECT_TRUE(testsupport::PdfPageTexts(path).value(0).contains(s("Linje 1")));
        if (c.opened) {
            ASSERT_EQ(m_launcher.launches.size(), 1);
            EXPECT_EQ(m_launcher.launches[0].file, path);
            EXPECT_TRUE(m_launcher.launches[0].parameters.isEmpty());
        } else {
            EXPECT_TRUE(m_launcher.launches.isEmpty());
        }
        EXPECT_TRUE(
            testsupport::LogTexts(m_env.logPath()).contains(s("PDF: Liste skrevet til ") + path));
        EXPECT_TRUE(notice().contains(path)) << notice().toStdString();
        EXPECT_TRUE(m_dialogs->calls.isEmpty()) << m_dialogs->calls.join(u'\n').toStdString();
    }
}

// A document that did not end (an error stopped it) is no file to show.
TEST_F(FinishedPdfTest, AnAbortedDocumentIsNeitherOpenedNorTold) {
    beginDocument();
    print::PrintAbortDocument();
    EXPECT_TRUE(m_launcher.launches.isEmpty());
    EXPECT_FALSE(notice().contains(print::LastPdfFile())) << notice().toStdString();
    for (const QString& line : testsupport::LogTexts(m_env.logPath()))
        EXPECT_FALSE(line.startsWith(s("PDF: "))) << line.toStdString();
}

}  // namespace
