// Set-up shared by the manager's window tests: the offscreen application and
// the UI library on the runtime tree (uitest::App), and the manager's texts
// loaded from the test folder.
#pragma once

#include "settings/Texts.h"

#include <UiTestSupport.h>

#include <gtest/gtest.h>

namespace svcmgr::test {

inline void StartUi()
{
    uitest::App();
    static bool loaded = [] {
        SetModuleName(L"QSV_ServiceMgr");
        LoadTexts(std::wstring(PLEXA_TEST_BIN_DIR L"/lang/"));
        return true;
    }();
    (void)loaded;
    ASSERT_FALSE(Text(L"IDS_STR_UNINSTALL").empty()) << "the manager's language file did not load";
}

} // namespace svcmgr::test
