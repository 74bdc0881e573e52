// Test entry: every run gets a fresh home and data folder so that nothing
// touches the user's own files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef VASPEN_UI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    qputenv("HOME", home.path().toUtf8());
    qputenv("VASPEN_DATA_DIR", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qunsetenv("LOCALAPPDATA");
    // Widgets never need a display; test discovery runs without CTest's
    // environment, so the platform is chosen here as well.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
#ifdef VASPEN_UI_TESTS
    // Offscreen, on a screen of 1280 by 800 pixels.
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VASPEN_TEST_SCREEN);
#else
    if (platform.isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
