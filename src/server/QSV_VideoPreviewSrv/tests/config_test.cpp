// The preview service's settings: ServiceMgrConfig.xml items read and
// written through the shared configuration-item code, PreviewConfig.xml's
// frame count and module numbers, and the choice of the echo server.
#include "VPS_Config.h"
#include "test_support.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

using qsvtest::ReadFile;
using qsvtest::TempDir;
using qsvtest::WriteFile;

// The application folder is one setting for the whole process. While this object lives, the
// settings code reads from the test's temporary folder. Declare it after the TempDir, so that the
// folder is switched back before the directory is removed.
struct AppFolderScope {
    explicit AppFolderScope(const TempDir &dir) { vps::SetAppFolder(dir.wpath()); }
    // Sets a fixed "./" and not the folder that was in force before, so these scopes must not be
    // nested.
    ~AppFolderScope() { vps::SetAppFolder(L"./"); }
};

// Wraps items in the result and config elements under which the service manager's file keeps them.
// The items are inserted as they are, so values must already be valid XML.
std::string Mgr(const std::string &items)
{
    return "<?xml version=\"1.0\"?><result><config>" + items + "</config></result>";
}

TEST(PreviewConfig, ReadsItemsAsTheyStand)
{
    struct Case {
        const char *name;
        std::string file;     // ServiceMgrConfig.xml content, empty: no file
        std::wstring key;
        std::wstring expected; // the default is "dflt"
    } cases[] = {
        {"item without value reads the default", Mgr("<item oid=\"PREVIEW_PROC_MODEL\"/>"), L"PREVIEW_PROC_MODEL", L"dflt"},
        {"first of two items", Mgr("<item oid=\"K\" value=\"one\"/><item oid=\"K\" value=\"two\"/>"), L"K", L"one"},
        {"empty key reads nothing", Mgr("<item oid=\"\" value=\"x\"/>"), L"", L"dflt"},
        {"missing file", "", L"K", L"dflt"},
        {"value read", Mgr("<item oid=\"PREVIEW_SRV_PORT\" value=\"9100\"/>"), L"PREVIEW_SRV_PORT", L"9100"},
        {"keys compared exactly", Mgr("<item oid=\"k\" value=\"x\"/>"), L"K", L"dflt"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        AppFolderScope scope(dir);
        if (!c.file.empty())
            WriteFile(dir.path() / "ServiceMgrConfig.xml", c.file);
        // The caller's value is the default: a read that finds nothing usable has to leave this
        // text standing.
        std::wstring value = L"dflt";
        vps::ReadConfigItem(c.key, L"", vps::SERVICE_MGR_CONFIG, value);
        EXPECT_EQ(value, c.expected) << c.name;
        // Reading must not have side effects: where no file was written, none may exist
        // afterwards.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "ServiceMgrConfig.xml"), !c.file.empty()) << c.name;
    }
}

// The values of every item of a key, in document order.
std::vector<std::string> ItemValues(const std::filesystem::path &file, const std::string &key)
{
    pugi::xml_document doc;
    std::vector<std::string> out;
    if (!doc.load_file(file.c_str()))
        return out;
    // A missing child yields an empty node in pugixml, so the chain needs no checks and simply
    // finds no items.
    for (pugi::xml_node item : doc.child("result").child("config").children("item"))
        if (key == item.attribute("oid").value())
            out.push_back(item.attribute("value") ? item.attribute("value").value() : "<none>");
    return out;
}

TEST(PreviewConfig, WritesTheInitStatus)
{
    struct Case {
        const char *name;
        std::string file;
        bool written;
        std::vector<std::string> after; // values of the key's items afterwards
    } cases[] = {
        {"item without value gets one", Mgr("<item oid=\"PREVIEW_SRV_INIT_STATUS\"/>"), true, {"1"}},
        {"first of two items is written",
         Mgr("<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"0\"/><item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"7\"/>"),
         true, {"1", "7"}},
        {"missing item is added", Mgr(""), true, {"1"}},
        {"another root is left alone", "<?xml version=\"1.0\"?><other/>", false, {}},
        {"broken file is left alone", "<result><config>", false, {}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        AppFolderScope scope(dir);
        const auto file = dir.path() / "ServiceMgrConfig.xml";
        WriteFile(file, c.file);
        EXPECT_EQ(vps::WriteConfigItem(vps::SERVICE_MGR_CONFIG, vps::ITEM_INIT_STATUS, L"1"), c.written) << c.name;
        EXPECT_EQ(ItemValues(file, "PREVIEW_SRV_INIT_STATUS"), c.after) << c.name;
        if (!c.written) {
            // The item list is empty for both refused cases, so only comparing the full text shows
            // that nothing was rewritten.
            EXPECT_EQ(ReadFile(file), c.file) << c.name << ": the file is left as it was";
        }
    }
    TempDir none;
    AppFolderScope scope(none);
    EXPECT_FALSE(vps::WriteConfigItem(vps::SERVICE_MGR_CONFIG, vps::ITEM_INIT_STATUS, L"1"));
    EXPECT_FALSE(std::filesystem::exists(none.path() / "ServiceMgrConfig.xml")) << "a missing file is never created";
}

TEST(PreviewConfig, ModuleNumbers)
{
    struct Case {
        std::wstring text;
        std::uint32_t expected;
    } cases[] = {{L"0x1A", 26}, {L"0X1A", 26}, {L"16", 16}, {L"abc", 0}, {L"", 0}, {L" 12z", 12}, {L"v0x10", 16}};
    for (const Case &c : cases) {
        // Starting from 0, the loop cannot tell a written 0 from an untouched number; the check
        // with 5 below settles that for the empty text.
        std::uint32_t n = 0;
        vps::ParseModuleNumber(c.text, n);
        EXPECT_EQ(n, c.expected) << shared::UTF16ToUTF8(c.text);
    }
    std::uint32_t kept = 5;
    vps::ParseModuleNumber(L"", kept);
    EXPECT_EQ(kept, 5u) << "an empty value leaves the number";

    TempDir dir;
    AppFolderScope scope(dir);
    // The children's names a, b and c play no part; the oid attribute is the key. The values are
    // kept as text and are not converted here.
    WriteFile(dir.path() / "PreviewConfig.xml",
              "<preview><config/><moduleNo><a oid=\"p1.so\" value=\"0x1A\"/><b oid=\"p2.so\"/>"
              "<c oid=\"p1.so\" value=\"9\"/></moduleNo></preview>");
    std::map<std::wstring, std::wstring> table;
    vps::ReadModuleNumbers("/preview/moduleNo", table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[L"p1.so"], L"9") << "a later child of one oid wins; one without value is skipped";
}

TEST(PreviewConfig, FrameCount)
{
    struct Case {
        const char *name;
        std::string file;
        std::uint32_t expected;
    } cases[] = {
        {"frames read", "<preview><config><item oid=\"ServerPort\" value=\"\" frames=\"35\"/></config></preview>", 35},
        {"frames missing gives 20", "<preview><config><item oid=\"ServerPort\" value=\"\"/></config></preview>", 20},
        {"no digits keep 20", "<preview><config><item oid=\"ServerPort\" frames=\"x5\"/></config></preview>", 20},
        {"root result is not read", "<result><config><item oid=\"ServerPort\" frames=\"35\"/></config></result>", 20},
        {"missing file", "", 20},
    };
    for (const Case &c : cases) {
        TempDir dir;
        AppFolderScope scope(dir);
        if (!c.file.empty())
            WriteFile(dir.path() / "PreviewConfig.xml", c.file);
        // The 20 comes from the caller, and the reader leaves it alone whenever the file, the item
        // or a usable number is missing.
        std::uint32_t frames = 20;
        vps::ReadPreviewFrames(L"ServerPort", frames);
        EXPECT_EQ(frames, c.expected) << c.name;
    }
}

TEST(PreviewConfig, ModelChoosesTheEchoServer)
{
    // The model name is searched for anywhere in the text and with exact case, so ORV.600T does
    // not match.
    EXPECT_TRUE(vps::IsOrv600Model(L"orv.600t"));
    EXPECT_TRUE(vps::IsOrv600Model(L"x-orv.600t-y"));
    for (const wchar_t *other : {L"ORV.600T", L"q.series", L"orv.300n", L""})
        EXPECT_FALSE(vps::IsOrv600Model(other)) << shared::UTF16ToUTF8(other);
    TempDir dir; // no file: the model reads empty, the other kind
    AppFolderScope scope(dir);
    EXPECT_FALSE(vps::IsOrv600Model(vps::GetConfigValue(vps::ITEM_PROC_MODEL)));
}

TEST(PreviewConfig, MasterPasswordIsDecryptedWithTheMachineKey)
{
    TempDir dir;
    AppFolderScope scope(dir);
    // The key file has to lie in the application folder under this name, because the password
    // reader looks for it there. It stays in place for all three reads below.
    auto box = plexa::os::SecretBox::Open(dir.path() / "ServiceMgrConfig.key");
    ASSERT_TRUE(box);
    WriteFile(dir.path() / "ServiceMgrConfig.xml",
              Mgr("<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + box->Protect("s3cret") + "\"/>"));
    EXPECT_EQ(vps::ReadPasswordItem(vps::ITEM_MASTER_PASSWORD), L"s3cret");
    WriteFile(dir.path() / "ServiceMgrConfig.xml", Mgr("<item oid=\"MASTER_SRV_PASSWORD\" value=\"plain\"/>"));
    EXPECT_EQ(vps::ReadPasswordItem(vps::ITEM_MASTER_PASSWORD), L"plain") << "a hand-written value is taken as it is";
    // The enc1: prefix marks a value as encrypted. If it cannot be decrypted the result is empty;
    // handing the raw text on would use it as a password.
    WriteFile(dir.path() / "ServiceMgrConfig.xml", Mgr("<item oid=\"MASTER_SRV_PASSWORD\" value=\"enc1:AAAA\"/>"));
    EXPECT_EQ(vps::ReadPasswordItem(vps::ITEM_MASTER_PASSWORD), L"") << "an undecryptable value gives nothing";
}

TEST(PreviewConfig, LeadingNumber)
{
    EXPECT_EQ(vps::LeadingNumber(L"9100"), 9100);
    EXPECT_EQ(vps::LeadingNumber(L"12ab"), 12);
    EXPECT_EQ(vps::LeadingNumber(L""), 0);
    EXPECT_EQ(vps::LeadingNumber(L"x"), 0);
    // A number too large for the result gives 0, not the largest value as for the width of a start
    // request.
    EXPECT_EQ(vps::LeadingNumber(L"99999999999"), 0);
}

} // namespace
