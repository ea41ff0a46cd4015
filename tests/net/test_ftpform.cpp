#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "net/ftpform.h"
#include "tests/support/formdesign.h"
#include "tests/support/testenv.h"

namespace {

class FtpFormDesignTest : public testsupport::EnvTest {};

// The progress window before a transfer fills it.
TEST_F(FtpFormDesignTest, ProgressWindowKeepsItsControls) {
    net::TFTPform form;
    testsupport::expectDesign(form, {"FTPform",
                                     {225, 102},
                                     u"",
                                     {{"Label1", {8, 8, 209, 20}, u"filnavn.ending"},
                                      {"ProgressBar1", {8, 36, 209, 18}},
                                      {"Avbryt", {75, 57, 75, 22}, u"Avbryt"},
                                      {"StatusBar1", {0, 80, 225, 22}},
                                      {"BytesPanel", {2, 3, 60, 17}, u"0"},
                                      {"StatePanel", {68, 3, 157, 17}, u"Klar"}},
                                     {"Avbryt"}});
    EXPECT_EQ(form.bytesPanel()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(form.fileLabel()->alignment(), Qt::AlignCenter);
    QProgressBar* bar = form.progressBar();
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(form.cancelButton()->isEnabled());
}

}  // namespace
