// The master page against a settings folder of the test: the port it shows
// for each SERVERIP form, what Save writes, and the password kept encrypted.
#include "PageFixture.h"

#include "pages/MasterPage.h"

#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>

#include <plexa_os/Secrets.h>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {
// These tests write a settings file, open the page on it and compare what the edits show, what
// lands back in the file and which message boxes were recorded. Each case starts with PutSettings,
// which replaces the whole file, and only then calls Open, because the page is expected to show
// what the file holds at that moment. A save is checked through the raw text, through the settings
// readers and through a freshly opened page, so a value that merely stayed in a widget cannot
// pass.
class MasterPageTest : public PageFixture {
protected:
    std::unique_ptr<CMasterSvrMgrPage> Open()
    {
        auto page = std::make_unique<CMasterSvrMgrPage>(nullptr);
        page->OnInitDialog();
        return page;
    }
    // Returns the stored SERVERIP item as raw XML, so that a comparison before and after a save
    // notices a change anywhere in it, not just in the port.
    std::wstring ServerIp()
    {
        std::wstring xml;
        settings::ReadConfigItemXml(settings::kSettingsFile, settings::kServerIp, xml);
        return xml;
    }
    // The password is deliberately in clear: the tests rely on a plain value being readable and on
    // a save turning it into the encrypted form.
    const std::string kLogin = "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                               "<item oid=\"MASTER_SRV_PASSWORD\" value=\"plainpw\"/>";
};
} // namespace

TEST_F(MasterPageTest, ThePortShownForEachFormOfTheList)
{
    const struct {
        std::string serverIp;
        QString shown;
    } cases[] = {
        {"<serverip><item value=\"192.168.1.10:9000\"/><item value=\"0.0.0.0:8000\"/></serverip>", "8000"},
        {"<serverip><item value=\"0.0.0.0\"/></serverip>", "8989"},
        {"<serverip><item>tcp://0.0.0.0:8989</item></serverip>", "8989"},
        {"<serverip><item>tcp://0.0.0.0:7000</item></serverip>", "7000"},
        {"<serverip><item value=\"0.0.0.0:x\"/></serverip>", "0"},
        {"<serverip><other/></serverip>", "8989"},
    };
    for (const auto &c : cases) {
        PutSettings("<item oid=\"SERVERIP\">" + c.serverIp + "</item>" + kLogin);
        auto page = Open();
        EXPECT_EQ(page->PortEdit()->text(), c.shown) << c.serverIp;
        EXPECT_EQ(page->UserEdit()->text(), "admin");
        EXPECT_TRUE(page->UserEdit()->isReadOnly());
        EXPECT_EQ(page->PasswordEdit()->echoMode(), QLineEdit::Password);
    }
}

TEST_F(MasterPageTest, WithoutServerIpThePortBoxKeepsWhatItShows)
{
    PutSettings(kLogin);
    auto page = Open();
    EXPECT_TRUE(page->PortEdit()->text().isEmpty());
    page->PortEdit()->setText("9001");
    page->PasswordEdit()->setText("typed");
    // Cancel loads the stored values again: the typed password gives way to the stored one, but
    // with no SERVERIP in the file nothing replaces the typed 9001.
    page->OnBtnCancel();
    EXPECT_EQ(page->PortEdit()->text(), "9001");
    EXPECT_EQ(page->PasswordEdit()->text(), "plainpw");
}

TEST_F(MasterPageTest, SaveWritesTheLoginAlwaysAndTheListOnlyForAReasonablePort)
{
    // The keep element stands beside the list inside the same item, to show that a save replaces
    // the list and leaves its neighbours alone.
    const std::string original = "<item oid=\"SERVERIP\"><serverip><item value=\"0.0.0.0:8989\"/></serverip>"
                                 "<keep/></item>";
    // The accepted range is 1025 to 65535, and 1024 and 65536 are the nearest values outside it.
    // The text is taken as a number, so 08989 is stored as 8989.
    const struct {
        QString typed;
        const char *stored; // null: unchanged
    } cases[] = {
        {"1025", "0.0.0.0:1025"}, {"65535", "0.0.0.0:65535"}, {"08989", "0.0.0.0:8989"}, {"9000", "0.0.0.0:9000"},
        {"1024", nullptr},        {"65536", nullptr},         {"0", nullptr},            {"", nullptr},
    };
    for (const auto &c : cases) {
        PutSettings(original + kLogin);
        const std::wstring before = ServerIp();
        auto page = Open();
        // Drops whatever was recorded earlier, so that the counts below belong to this save alone.
        asked_.clear();
        page->PortEdit()->setText(c.typed);
        page->PasswordEdit()->setText("new password");
        page->OnBtnSave();
        if (c.stored) {
            EXPECT_TRUE(asked_.empty()) << c.typed.toStdString();
            const auto servers = configitems::ReadServerIpListAt(settings::PathOf(settings::kSettingsFile), L"", false);
            ASSERT_EQ(servers.size(), 1u) << c.typed.toStdString();
            EXPECT_EQ("0.0.0.0:" + std::to_string(servers.begin()->second), c.stored);
            // The check above compares just the port, having put the address in itself; this one
            // finds address and port together in the file.
            EXPECT_NE(SettingsText().find(std::string("<item value=\"") + c.stored + "\""), std::string::npos);
            EXPECT_NE(SettingsText().find("<keep />"), std::string::npos);
            EXPECT_EQ(SettingsText().find("VResource"), std::string::npos);
            auto reloaded = Open();
            EXPECT_EQ(reloaded->PortEdit()->text().toStdString(), std::string(c.stored).substr(8));
        } else {
            ASSERT_EQ(asked_.size(), 1u) << c.typed.toStdString();
            EXPECT_EQ(asked_[0].text, Text(L"IDC_STR_PORT_UNREASONABLE"));
            EXPECT_EQ(asked_[0].caption, L"Information");
            EXPECT_EQ(asked_[0].type, ui::MB_OK | ui::MB_ICONWARNING);
            EXPECT_EQ(ServerIp(), before) << c.typed.toStdString();
        }
        // The login is written in every case, the password encrypted.
        EXPECT_EQ(Value(L"MASTER_SRV_USERNAME"), L"admin");
        // rfind with position 0 can match only at the start, so a result of 0 means the value
        // begins with the prefix.
        EXPECT_EQ(Value(L"MASTER_SRV_PASSWORD").rfind(L"enc1:", 0), 0u) << c.typed.toStdString();
        EXPECT_EQ(settings::ReadMasterPassword(), L"new password");
    }
}

TEST_F(MasterPageTest, APlainStoredPasswordIsShownAndSavedEncrypted)
{
    PutSettings("<item oid=\"SERVERIP\"><serverip><item value=\"0.0.0.0:8989\"/></serverip></item>" + kLogin);
    auto page = Open();
    EXPECT_EQ(page->PasswordEdit()->text(), "plainpw");
    page->OnBtnSave();
    const std::wstring stored = Value(L"MASTER_SRV_PASSWORD");
    ASSERT_EQ(stored.rfind(L"enc1:", 0), 0u);
    EXPECT_EQ(SettingsText().find("plainpw"), std::string::npos);
    // Opens the key file in the settings folder directly, so the stored form is proved to open
    // with that key without going through the settings reader.
    auto box = plexa::os::SecretBox::Open(dir_ / "ServiceMgrConfig.key");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Unprotect(shared::UTF16ToUTF8(stored)).value_or("?"), "plainpw");
    EXPECT_EQ(Open()->PasswordEdit()->text(), "plainpw");
}

// A save whose settings file cannot be written says so and why, once.
TEST_F(MasterPageTest, ASaveThatCannotWriteItsFileSaysWhichAndWhy)
{
    PutSettings("<item oid=\"SERVERIP\"><serverip><item value=\"0.0.0.0:8989\"/></serverip></item>" + kLogin);
    auto page = Open();
    // The page has to be open before this, since the settings file is removed here and a folder
    // takes its name. The wrapper is needed because a failed ASSERT inside a helper leaves only
    // the helper, not the test.
    ASSERT_NO_FATAL_FAILURE(MakeUnwritable(dir_ / "ServiceMgrConfig.xml"));
    asked_.clear();
    page->OnBtnSave();
    ExpectSaveFailedFor(dir_ / "ServiceMgrConfig.xml");
}
