#include <gtest/gtest.h>

#include <QGuiApplication>

// The PDF needs fonts, and fonts a QGuiApplication (offscreen in the tests).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
