#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // The programs these tests start write the user's own service log, documents and settings
    // unless told otherwise: they get a home of their own, gone with the tests.
    QTemporaryDir home;
    if (home.isValid()) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            qputenv(name, home.path().toLocal8Bit());
        }
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
