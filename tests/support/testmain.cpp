#include <gtest/gtest.h>

#include <QApplication>

#include "platform/environ.h"

// Every test program runs with a (possibly offscreen) application object, so
// widget tests and code that needs an event loop work alike.
int main(int argc, char** argv) {
    platform::SettleLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
