// The one application object of the kit's test program: a QApplication on
// the offscreen platform, made by whichever test needs it first (the tests
// run in any order in one process). Never destroyed: Qt's own statics are
// gone by the time a static application would be.
#pragma once

#include <QApplication>

namespace kittest {

inline QApplication &App()
{
    static QApplication *app = [] {
        static int argc = 1;
        static char name[] = "QCL_PluginKit_tests";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace kittest
