// What the user plug-in's test programs share: running the event loop until
// a condition holds (never a fixed wait), and the module's texts read from
// the built runtime tree.
#pragma once

#include "module/UserMgrModule.h"

#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace usermgr_test {

using uitest::SpinUntil;

// The application on the offscreen platform (unless kept) and the texts.
inline void App()
{
    uitest::App();
    static const bool once = [] {
        usermgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        return true;
    }();
    (void)once;
}

} // namespace usermgr_test
