// A settings folder of the test's own for the page tests: the shared
// settings file and the lower-platform file in a temporary folder that the
// manager's settings point at, and the pages' message boxes recorded.
#pragma once

#include "UiTestMain.h"

#include "settings/Settings.h"
#include "widgets/PageCommon.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace svcmgr::test {

struct Asked {
    std::wstring text, caption;
    unsigned type;
};

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartUi();
        if (!dir_.empty()) { // a test that sets up again for each of its cases
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
        asked_.clear();
        answer_ = 1;
        std::string pattern = (std::filesystem::temp_directory_path() / "svcmgr_page_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        settings::SetFolder(shared::UTF8ToUTF16(dir_.string()));
        // Files the pages write stay this root-run test's own, whatever
        // accounts the machine has.
        settings::SetServiceUser("no-such-user-of-this-test");
        ReplacePageMessageBox([this](const std::wstring &text, const std::wstring &caption, unsigned type) {
            asked_.push_back({text, caption, type});
            return answer_;
        });
    }
    void TearDown() override
    {
        ReplacePageMessageBox(nullptr);
        settings::SetFolder(L"");
        settings::SetServiceUser("plexa");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    void PutSettings(const std::string &items)
    {
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir_ / "ServiceMgrConfig.xml",
                                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result><config>" + items +
                                                   "</config></result>\n"));
    }
    std::wstring Value(const std::wstring &key, const std::wstring &def = L"<none>")
    {
        std::wstring v = def;
        settings::ReadConfigValue(key, L"", settings::kSettingsFile, v);
        return v;
    }
    std::string SettingsText() const
    {
        return plexa::os::ReadWholeFile(dir_ / "ServiceMgrConfig.xml").value_or("<missing>");
    }
    // The file becomes a folder holding a file, so that no write can
    // replace it, whatever the rights of this root-run test.
    void MakeUnwritable(const std::filesystem::path &file)
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        std::filesystem::create_directories(file / "kept", ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // The one box of a save that could not write `file`.
    void ExpectSaveFailedFor(const std::filesystem::path &file)
    {
        ASSERT_EQ(asked_.size(), 1u);
        const std::wstring start = L"Not all settings were saved: " + shared::UTF8ToUTF16(file.string()) +
                                   L" could not be written (";
        EXPECT_EQ(asked_[0].text.rfind(start, 0), 0u) << shared::UTF16ToUTF8(asked_[0].text);
        EXPECT_GT(asked_[0].text.size(), start.size() + 2) << "the reason is given";
        EXPECT_EQ(asked_[0].caption, L"Information");
        EXPECT_EQ(asked_[0].type, ui::MB_OK | ui::MB_ICONWARNING);
    }
    std::filesystem::path dir_;
    std::vector<Asked> asked_;
    int answer_ = 1; // IDOK
};

} // namespace svcmgr::test
