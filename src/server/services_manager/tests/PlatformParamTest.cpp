// The lower-platform parameter dialog as the GB28181 page uses it: what OK
// hands back for a new and for an edited platform, and what the grid shows.
#include "UiTestMain.h"

#include "gb28181/PlatformParam.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QTest>

using namespace svcmgr;
using namespace svcmgr::gb;

namespace {
// Shows the dialog (as exec would), lets act() work on it, returns it.
std::unique_ptr<CGB28181PlatformParam> RunParam(PlatformPtr record, const std::function<void(CGB28181PlatformParam &)> &act)
{
    // Qt widgets can only be constructed once the application object exists, so this call stands
    // before the dialog is made.
    test::StartUi();
    auto dlg = std::make_unique<CGB28181PlatformParam>(std::move(record));
    // show() returns at once, unlike exec(), so act() drives the dialog from this same thread with
    // no nested event loop. The clicks are delivered synchronously; result() and Record() are
    // therefore settled when the dialog is handed back.
    dlg->show();
    act(*dlg);
    return dlg;
}
std::wstring Shown(CGB28181PlatformParam &dlg, const std::wstring &oid)
{
    // Reads the values out of the grid itself, not out of the record, so it tells what a user
    // would see. A row that is missing gives "<absent>", which keeps it apart from a row that is
    // there but empty.
    std::map<std::wstring, std::wstring> values;
    dlg.Grid()->GetData(values);
    auto it = values.find(oid);
    return it == values.end() ? L"<absent>" : it->second;
}
} // namespace

// A null record stands for a new platform. OK without any typing must still give a complete
// record.
TEST(PlatformParam, AddAndOkGiveANewPlatformWithItsDefaults)
{
    auto dlg = RunParam(nullptr, [](CGB28181PlatformParam &d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); });
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    PlatformPtr r = dlg->Record();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, 0x9001);
    EXPECT_EQ(r->name, L"Name");
    EXPECT_EQ(r->model, L"GB28181");
    // The prefix "GB28181.HostIp." takes 15 of the 51 characters, which leaves 36 for the part
    // that differs from platform to platform.
    EXPECT_EQ(r->oid.size(), 51u);
    EXPECT_EQ(r->oid.rfind(L"GB28181.HostIp.", 0), 0u);
    EXPECT_TRUE(r->Section.empty());
    EXPECT_EQ(r->order, -1);
    EXPECT_EQ(r->kvmID, 0u);
    const std::map<std::wstring, std::wstring> expected = {
        {L"DeviceName", L"Name"},       {L"GBID", L"51810000002000000001"}, {L"InviteType", L"UDP"},
        {L"ProtocolType", L"GB28181"},  {L"SubID", L"51810000001320000001"}, {L"SubIP", L"192.168.14.200"},
        {L"SubPort", L"5060"},
    };
    // Copied into a std::map so that both sides have one type; a surplus key then fails the
    // comparison just as a missing one does.
    const std::map<std::wstring, std::wstring> got(r->extra.begin(), r->extra.end());
    EXPECT_EQ(got, expected);

    // A second new platform, made from the same defaults, must differ in its oid, or the two could
    // not be told apart.
    auto second = RunParam(nullptr, [](CGB28181PlatformParam &d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); });
    ASSERT_TRUE(second->Record());
    EXPECT_NE(second->Record()->oid, r->oid);
}

TEST(PlatformParam, ModifyKeepsTheOidAndTheKeysTheGridDoesNotShow)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"GB28181.HostIp.0123";
    record->name = L"Old";
    record->model = L"GB28181";
    // Password has no row in the grid and InviteType is left out on purpose: the first must
    // survive OK, the second must show as empty.
    record->extra = {{L"DeviceName", L"Old"}, {L"GBID", L"1"}, {L"Password", L"s3cret"}, {L"SubPort", L"5070"}};
    auto dlg = RunParam(record, [](CGB28181PlatformParam &d) {
        EXPECT_EQ(Shown(d, L"SubPort"), L"5070");
        EXPECT_EQ(Shown(d, L"InviteType"), L""); // not in the map: empty, not the default
        d.Grid()->SetValue({{L"DeviceName", L"New name"}});
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    PlatformPtr r = dlg->Record();
    ASSERT_TRUE(r);
    // Compares the pointers, not the contents: an edit hands back a different object, so a caller
    // can still compare old with new or drop the edit.
    EXPECT_NE(r, record); // a new record, never the one given
    EXPECT_EQ(r->oid, L"GB28181.HostIp.0123");
    EXPECT_EQ(r->name, L"New name");
    EXPECT_EQ(r->extra[L"Password"], L"s3cret");
    EXPECT_EQ(r->extra[L"GBID"], L"1");
    EXPECT_EQ(record->name, L"Old"); // the caller's copy is left alone
}

TEST(PlatformParam, ReservedCharactersReachTheGridUnchanged)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"GB28181.HostIp.x";
    record->name = L"a\"b&c<d>e'f";
    // This value already looks like an escaped ampersand. It must come out as the same five
    // characters; one unescape too many would show a single "&".
    record->extra = {{L"GBID", L"&amp;"}};
    RunParam(record, [](CGB28181PlatformParam &d) {
        EXPECT_EQ(Shown(d, L"DeviceName"), L"a\"b&c<d>e'f");
        EXPECT_EQ(Shown(d, L"GBID"), L"&amp;");
    });
}

TEST(PlatformParam, CancelChangesNothing)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"GB28181.HostIp.y";
    record->name = L"Kept";
    auto dlg = RunParam(record, [](CGB28181PlatformParam &d) {
        d.Grid()->SetValue({{L"DeviceName", L"Changed"}});
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // After Cancel, Record() is the very pointer that was passed in, so for a new platform it is
    // null, as the last check shows.
    EXPECT_EQ(dlg->Record(), record);
    EXPECT_EQ(record->name, L"Kept");
    auto fresh = RunParam(nullptr, [](CGB28181PlatformParam &d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(fresh->Record());
}

TEST(PlatformParam, TheDescriptionHasTheSevenItemsInOrder)
{
    const std::wstring xml = BuildParamXml(nullptr);
    size_t last = 0;
    for (const wchar_t *oid : {L"DeviceName", L"ProtocolType", L"GBID", L"SubID", L"InviteType", L"SubIP", L"SubPort"}) {
        // The search text ties oid, name and type together in that order, so swapped or added
        // attributes in between fail it too.
        const size_t at = xml.find(std::wstring(L"<item oid=\"") + oid + L"\" name=\"" + oid + L"\" type=");
        ASSERT_NE(at, std::wstring::npos) << oid;
        // With last starting at 0, the first item must also lie past the start of the text, behind
        // an enclosing element.
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_EQ(xml.find(L'\n'), std::wstring::npos);
    // This default is not among the values a new platform gets on OK in the first test: an item's
    // default and its starting value are separate things.
    EXPECT_NE(xml.find(L"<default>34020000002000000001</default>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<min>1</min><max>65535</max>"), std::wstring::npos);
}
