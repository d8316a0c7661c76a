// What the UI library's test programs share: one QApplication on the
// offscreen platform (set in the program, before the application object),
// the library started on the built runtime tree (skin, themes, pictures),
// and small pixel helpers.
#pragma once

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QImage>

#include <string>

namespace uitest {

inline std::wstring RuntimeDir() { return std::wstring(PLEXA_RUNTIME_DIR L"/"); }

// The application, created once; the library started once on the runtime tree.
inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("PLEXA_UI_KEEP_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        int reserved = 1;
        StartupQCLSoftwareUI(&reserved);
        ui::GlobalManager::SetSkinPath(RuntimeDir());
        ui::GlobalManager::Startup(RuntimeDir(), false, L"themes", L"lang/zh_CN");
        return a;
    }();
    return *app;
}

inline QRgb Px(const QImage &image, int x, int y) { return image.pixel(x, y); }

inline bool Near(QRgb a, QRgb b, int tolerance = 8)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace uitest
