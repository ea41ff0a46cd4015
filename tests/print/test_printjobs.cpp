/*
 * Runs the program's printing end to end: PrintSetup settles the printer, the calls from
 * PrintBeginDocument to PrintEndDocument draw a document, and the outcome is read back from a
 * queue of the private scheduler or from a PDF file. The settings Skriver_VisDialog and
 * Skriver_Index must be written before PrintSetup, since they decide whether the dialog appears
 * and which printer is preset. Where the dialog appears, PrintSetup is still running while it is
 * answered, so the answer is given in a callback handed to answerModal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <memory>

#include "env/folders.h"
#include "env/settings.h"
#include "platform/printer/printer.h"
#include "print/Prnproc.h"
#include "tests/support/cupsserver.h"
#include "tests/support/modalanswer.h"
#include "tests/support/recordingcanvas.h"
#include "tests/support/recordinglauncher.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testenv.h"

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

void set(const char* key, int value) {
    env::WriteSettingInt(s(key), value);
}

// The program's own printer against a private CUPS scheduler with a
// cups-pdf queue of the test's own.
class PrintJobTest : public ::testing::Test {
  protected:
    // Tests start with the dialog turned off, which is what Skriver_VisDialog 1 means; those that
    // want the dialog write 0 before calling PrintSetup.
    void SetUp() override {
        // The scheduler is shared, so the fixture only borrows it. What keeps the tests apart is
        // the queue each one adds for itself below.
        m_cups = &testsupport::CupsServer::shared();
        print::ResetPrintEngineForTests();
        m_env.openSettingsAndLog();
        m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        m_queue =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterised test would be named like Name/0, and CUPS does not allow a slash in a
        // printer name; such a queue would be called Name-0.
        m_queue.replace(u'/', u'-');
        m_cups->addQueue(m_queue);
        set("Skriver_VisDialog", 1);
    }
    void TearDown() override {
        m_dialogs.reset();
        print::ResetPrintEngineForTests();
    }
    // The position in PrinterNames is the value Skriver_Index holds. A printer that is not listed
    // gives -1.
    static int indexOf(const QString& printer) {
        return static_cast<int>(platform::PrinterNames().indexOf(printer));
    }
    static int pdfIndex() { return indexOf(platform::PdfPrinterName()); }
    // A one-page document "Personal" with the lines.
    static void printDocument(const QStringList& lines) {
        // PrintSetup must have succeeded first, because nothing here names a printer. The result
        // can be checked only after PrintEndDocument, which finishes the job.
        print::PrintBeginDocument(s("Firma AS"), s("Personal"));
        print::PrintPageHeading();
        for (const QString& line : lines) print::PrintLine(line);
        print::PrintEndDocument();
    }
    QStringList pdfFolderEntries() const {
        return QDir(env::AppFolder(s("export\\pdf"))).entryList(QDir::Files);
    }
    QList<testsupport::CupsServer::Job> queueJobs() const { return m_cups->jobs(m_queue); }

    testsupport::CupsServer* m_cups = nullptr;
    testsupport::TempEnvironment m_env;
    // Held by pointer so that it is made after the settings are open and released in TearDown
    // before the print engine is reset.
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    QString m_queue;
    // A finished PDF is opened: never on the desktop of the test.
    testsupport::RecordingLauncher m_launcher;
};

// Answers the system's print dialog as a user does: picks a printer, or
// the file entry with a file name typed in, and presses Print; a question
// whether to replace an existing file is answered yes.
void answerPrintDialog(QWidget* dialog, const QString& printer, const QString& file) {
    // An ASSERT that fails returns from this function only, so the test that called it runs on and
    // has to check the outcome itself.
    ASSERT_TRUE(qobject_cast<QPrintDialog*>(dialog)) << dialog->metaObject()->className();
    // The names "printers" and "filename" are object names inside Qt's own dialog, not public API,
    // so another Qt version may call them something else.
    auto* printers = testsupport::child<QComboBox>(dialog, "printers");
    ASSERT_TRUE(printers);
    if (file.isEmpty()) {
        const int at = printers->findText(printer);
        ASSERT_GE(at, 0) << printer.toStdString();
        printers->setCurrentIndex(at);
    } else {
        // The file entry comes last.
        printers->setCurrentIndex(printers->count() - 1);
        // The file entry has to be selected before this: the assertion checks that the name field
        // is open for typing.
        auto* name = testsupport::child<QLineEdit>(dialog, "filename");
        ASSERT_TRUE(name && name->isEnabled());
        name->setText(file);
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QPushButton* printButton = buttons->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(printButton);
    // The click does not return while the replace question is open, so a second answerModal is
    // nested around it. When a queue is picked, file is empty, exists() is false and the button is
    // simply clicked.
    if (QFileInfo::exists(file)) {
        testsupport::answerModal([&] { printButton->click(); },
                                 [](QWidget* box) {
                                     auto* question = qobject_cast<QMessageBox*>(box);
                                     ASSERT_TRUE(question);
                                     question->button(QMessageBox::Yes)->click();
                                 });
    } else {
        printButton->click();
    }
}

// What the user confirmed in the dialog is where the document goes,
// whichever printer the settings hold.
TEST_F(PrintJobTest, TheDialogsChoiceIsWhereTheDocumentGoes) {
    const QString typed = m_env.root() + s("/mine/liste.pdf");
    const QString existing = m_env.root() + s("/mine/forrige.pdf");
    QDir().mkpath(m_env.root() + s("/mine"));
    enum class Saved { Pdf, Queue };
    // The member saved is what the settings name beforehand; pickQueue and file are what is chosen
    // in the dialog. The file is empty exactly when the queue is picked, since answerPrintDialog
    // tells the two apart by that.
    struct Case {
        Saved saved;
        bool pickQueue;  // else a file
        QString file;
    } cases[] = {
        {Saved::Pdf, true, QString()},
        {Saved::Pdf, false, typed},
        {Saved::Pdf, false, existing},
        {Saved::Queue, false, typed},
    };
    // Jobs stay on the queue from case to case, so the expected number is carried along. The first
    // case makes it 1, and it must remain 1 through the three file cases.
    int jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(int(c.saved))
                         .arg(c.pickQueue)
                         .arg(c.file)
                         .toStdString());
        // Two cases print to this name. Left over from the earlier one, the file would satisfy the
        // later one even if nothing were written.
        QFile::remove(typed);
        // Written anew for each case: one case needs a file to replace, and the queue case checks
        // that it was not touched.
        testsupport::WriteFileBytes(existing, "older printout");
        // Emptied so that a PDF made under the default name, in spite of the choice in the dialog,
        // would show up below.
        QDir(env::AppFolder(s("export\\pdf"))).removeRecursively();
        set("Skriver_VisDialog", 0);
        set("Skriver_Index", c.saved == Saved::Pdf ? pdfIndex() : indexOf(m_queue));
        bool confirmed = false;
        testsupport::answerModal([&] { confirmed = print::PrintSetup(s("Personal")); },
                                 [&](QWidget* dialog) {
                                     answerPrintDialog(dialog, c.pickQueue ? m_queue : QString(),
                                                       c.file);
                                 });
        ASSERT_TRUE(confirmed);
        printDocument({s("Linje 1"), s("Linje 2")});

        EXPECT_TRUE(pdfFolderEntries().isEmpty()) << pdfFolderEntries().join(u' ').toStdString();
        const QList<testsupport::CupsServer::Job> held = queueJobs();
        if (c.pickQueue) {
            ++jobs;
            // Stops here on a wrong count, because last() must not be called on an empty list.
            ASSERT_EQ(held.size(), jobs);
            EXPECT_EQ(held.last().title, s("Personal"));
            EXPECT_TRUE(
                testsupport::PdfPageTexts(held.last().spoolFile).value(0).contains(s("Linje 2")));
            EXPECT_EQ(testsupport::ReadFileBytes(existing), QByteArray("older printout"));
        } else {
            // An unchanged count shows that the document did not go to the queue as well, even
            // when the settings name the queue.
            EXPECT_EQ(held.size(), jobs);
            EXPECT_EQ(print::LastPdfFile(), c.file);
            EXPECT_TRUE(testsupport::PdfPageTexts(c.file).value(0).contains(s("Linje 2")));
        }
    }
}

// The dialog proposes, for the PDF entry, the file the document would get
// without it; confirmed as it stands, that is the file.
TEST_F(PrintJobTest, TheDialogProposesThePdfFileNamedAfterTheDocument) {
    set("Skriver_VisDialog", 0);
    set("Skriver_Index", pdfIndex());
    QString proposed;
    testsupport::answerModal([&] { ASSERT_TRUE(print::PrintSetup(s("Personal"))); },
                             [&](QWidget* dialog) {
                                 auto* name = testsupport::child<QLineEdit>(dialog, "filename");
                                 ASSERT_TRUE(name);
                                 // Read before anything is picked, so this is the dialog's own
                                 // proposal. The call below then types the same text back in.
                                 proposed = name->text();
                                 answerPrintDialog(dialog, QString(), proposed);
                             });
    printDocument({s("Linje 1")});
    const QFileInfo file(proposed);
    // AppFolder returns the folder with a slash at the end and absolutePath() does not, hence the
    // added one.
    EXPECT_EQ(file.absolutePath() + u'/', env::AppFolder(s("export\\pdf")));
    EXPECT_TRUE(file.fileName().startsWith(s("Personal_"))) << proposed.toStdString();
    EXPECT_EQ(print::LastPdfFile(), proposed);
    EXPECT_EQ(pdfFolderEntries(), QStringList{file.fileName()});
}

// A queue that refuses jobs, before the document begins or while it is
// drawn: the document fails with the reason and no job is left.
TEST_F(PrintJobTest, AQueueThatRefusesJobsFailsTheDocument) {
    enum class When { BeforeTheDocument, WhileItIsDrawn };
    for (const When when : {When::BeforeTheDocument, When::WhileItIsDrawn}) {
        SCOPED_TRACE(int(when));
        // Undoes the rejection left by the previous round; otherwise the second round could not
        // begin its document.
        m_cups->accept(m_queue);
        set("Skriver_Index", indexOf(m_queue));
        // The setup is done while the queue still accepts, so the refusal is met by the document
        // and not by the choice of printer.
        ASSERT_TRUE(print::PrintSetup(s("Personal")));
        if (when == When::BeforeTheDocument) {
            m_cups->reject(m_queue, s("Papirstopp"));
            try {
                print::PrintBeginDocument(s("Firma AS"), s("Personal"));
                ADD_FAILURE() << "the document began on a queue that refuses jobs";
            } catch (const platform::PrinterError& e) {
                // The reason given to reject comes back in the parentheses at the end of the
                // message.
                EXPECT_EQ(e.text(), s("Kan ikke skrive ut på ") + m_queue +
                                        s(": den tar ikke imot utskrifter (Papirstopp)"));
            }
        } else {
            print::PrintBeginDocument(s("Firma AS"), s("Personal"));
            print::PrintPageHeading();
            print::PrintLine(s("Linje 1"));
            // The document is already begun and drawn, so the refusal is expected first from
            // PrintEndDocument, which hands the job over.
            m_cups->reject(m_queue, s("Papirstopp"));
            try {
                print::PrintEndDocument();
                ADD_FAILURE() << "a refused job ended as printed";
            } catch (const platform::PrinterError& e) {
                // Only the beginning is compared; the reason after the colon is left open.
                EXPECT_TRUE(e.text().startsWith(s("Skriveren ") + m_queue +
                                                s(" tok ikke imot utskriften: ")))
                    << e.what();
            }
        }
        // A failed document must not leave the printer in the middle of a job, or the next round
        // would start from there.
        EXPECT_FALSE(platform::ThePrinter().printing());
        EXPECT_TRUE(queueJobs().isEmpty());
    }
    // Accepting again, the queue takes the next document.
    m_cups->accept(m_queue);
    ASSERT_TRUE(print::PrintSetup(s("Personal")));
    printDocument({s("Linje 1")});
    // Exactly one job: the new document, with nothing left from the two that were refused.
    EXPECT_EQ(queueJobs().size(), 1);
}

}  // namespace
