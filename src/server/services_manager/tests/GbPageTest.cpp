// The GB28181 page: its two ports and its working list of lower platforms,
// against a settings folder of the test.
#include "PageFixture.h"

#include "gb28181/PlatformFile.h"
#include "pages/GbPage.h"

#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QTest>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {

// Calls the page's button handlers directly and compares the list, the stored ports and the
// platform file with what is expected. Open writes a platform file, then shows a page whose record
// dialog is replaced by a function that returns next_. A test therefore sets next_ before Add or
// Modify and looks at dialogs_ and edited_ afterwards. Message boxes are recorded in asked_ and
// answered with answer_. Tests that loop over cases call SetUp and TearDown themselves to start
// each case fresh.
class GbPageTest : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // These two ports are what the tests expect to find again when a typed port is refused or
        // cancelled.
        PutSettings("<item oid=\"GB28181_SRV_PORT\" value=\"9100\"/><item oid=\"GB28181_SIP_PORT\" value=\"5060\"/>");
    }
    std::unique_ptr<CGB28181PlatformSvrMgrPage> Open(int platforms)
    {
        std::vector<V3RD_RESOURCE_SERVER> list;
        // Open(2) writes the platforms p0 and p1, in that order, which is also the order of the
        // rows.
        for (int i = 0; i < platforms; ++i)
            list.push_back(Platform(L"p" + std::to_wstring(i)));
        gb::PlatformFile file(settings::PathOf(settings::kPlatformFile));
        // The file has to exist before OnInitDialog runs below, because the rows come from it.
        EXPECT_TRUE(file.Write(list));
        auto page = std::make_unique<CGB28181PlatformSvrMgrPage>(nullptr);
        page->SetParamRunner([this](gb::PlatformPtr record) -> gb::PlatformPtr {
            ++dialogs_;
            // The record is null when there is nothing to edit; edited_ then keeps the last record
            // handed in. Returning a null next_ acts as Cancel in the dialog.
            if (record)
                edited_ = record;
            return next_;
        });
        page->OnInitDialog();
        page->show();
        return page;
    }
    // The suffix makes the record recognisable in each column: "p0" gives the name "name p0", the
    // SubID "sub-p0" and the GBID "gb-p0". Two calls with one suffix give two records of the same
    // oid.
    static V3RD_RESOURCE_SERVER Platform(const std::wstring &oid)
    {
        V3RD_RESOURCE_SERVER r;
        r.oid = L"GB28181.HostIp." + oid;
        r.type = 0x9001;
        r.name = L"name " + oid;
        r.model = L"GB28181";
        r.extra = {{L"SubIP", L"127.0.0.1"}, {L"SubID", L"sub-" + oid}, {L"GBID", L"gb-" + oid}, {L"SubPort", L"5060"}};
        return r;
    }
    static std::vector<std::wstring> Column(CGB28181PlatformSvrMgrPage &page, int col)
    {
        std::vector<std::wstring> out;
        for (int row = 0; row < page.List()->GetItemCount(); ++row)
            out.push_back(page.List()->GetItemText(row, col));
        return out;
    }
    static void Select(CGB28181PlatformSvrMgrPage &page, int row)
    {
        page.List()->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // Reads through a new PlatformFile, so the count is that of the saved file and not of the
    // page's working list.
    size_t FilePlatforms() const
    {
        gb::PlatformFile file(settings::PathOf(settings::kPlatformFile));
        return file.Load().size();
    }
    int dialogs_ = 0;
    gb::PlatformPtr next_;
    gb::PlatformPtr edited_;
};

} // namespace

TEST_F(GbPageTest, PortsAreWrittenAsTypedWhenInRangeWithOneMessageForBoth)
{
    // Each row gives the typed ports, the texts stored afterwards and whether a warning comes.
    // 1025 and 65535 are accepted while 1024 and 65536 are refused, and a refused port leaves its
    // old value. The ports are judged one by one: with "" and "6000" the second is still stored.
    // "08080" keeps its leading zero.
    const struct {
        const wchar_t *srv, *sip;
        const wchar_t *srvStored, *sipStored;
        bool warned;
    } cases[] = {
        {L"1025", L"65535", L"1025", L"65535", false},
        {L"08080", L"5061", L"08080", L"5061", false},
        {L"1024", L"65536", L"9100", L"5060", true},
        {L"", L"6000", L"9100", L"6000", true},
        {L"0", L"", L"9100", L"5060", true},
    };
    for (const auto &c : cases) {
        // The framework has already called SetUp once before the test body; this call puts the
        // ports back to 9100 and 5060 for the case.
        SetUp();
        auto page = Open(2);
        page->PortEdit()->setText(QString::fromWCharArray(c.srv));
        page->SipPortEdit()->setText(QString::fromWCharArray(c.sip));
        // The list changed too: it is written whatever the ports.
        next_ = std::make_shared<V3RD_RESOURCE_SERVER>(Platform(L"new"));
        page->OnBtnAdd();
        page->OnBtnSave();
        EXPECT_EQ(Value(L"GB28181_SRV_PORT"), c.srvStored) << c.srv;
        EXPECT_EQ(Value(L"GB28181_SIP_PORT"), c.sipStored) << c.sip;
        // When both ports are refused, as in the case 1024 and 65536, there is still a single
        // message.
        EXPECT_EQ(asked_.size(), c.warned ? 1u : 0u) << c.srv;
        if (c.warned && !asked_.empty()) {
            EXPECT_EQ(asked_[0].text, Text(L"IDC_STR_PORT_UNREASONABLE"));
            EXPECT_EQ(asked_[0].caption, L"Information");
            EXPECT_EQ(asked_[0].type, ui::MB_OK | ui::MB_ICONWARNING);
        }
        // Two platforms from Open and the added one make three, also in the cases where a port was
        // refused.
        EXPECT_EQ(FilePlatforms(), 3u) << c.srv;
        TearDown();
    }
    // The loop ended with a TearDown, and the framework calls another after the body, so the
    // fixture is set up once more.
    SetUp();
}

// What the GB28181 service wrote of the master's refusals shows in each
// platform's row: the count of its refused catalogue resources, nothing for
// a platform with none; a damaged file shows none.
TEST_F(GbPageTest, EachRowShowsHowManyOfItsCataloguesResourcesTheMasterRefused)
{
    const std::filesystem::path state = settings::PathOf(settings::kPlatformStateFile);
    // The entries are in another order than the rows and p2 has none, so a right result shows that
    // they are matched by SubID and not by position.
    ASSERT_TRUE(plexa::os::WriteFileAtomic(
        state, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result><GB28181PlatformState>"
               "<item SubID=\"sub-p1\" refused=\"2\" last=\"the master refused the catalogue resource ...\"/>"
               "<item SubID=\"sub-p0\" refused=\"0\" last=\"\"/></GB28181PlatformState></result>"));
    std::wstring two = Text(L"IDS_STR_GB28181_REFUSED");
    ASSERT_NE(two.find(L"%1"), std::wstring::npos) << "the text is in the language file";
    two.replace(two.find(L"%1"), 2, L"2");
    {
        auto page = Open(3);
        EXPECT_EQ(page->List()->GetColumnCounts(), 7);
        // p0 has the count 0 and p2 has no entry: both cells are empty, and only p1 shows its 2.
        EXPECT_EQ(Column(*page, 6), (std::vector<std::wstring>{L"", two, L""}));
    }
    // The XML breaks off inside an attribute; the page must still open with its three rows.
    ASSERT_TRUE(plexa::os::WriteFileAtomic(state, "<result><GB28181PlatformState><item SubID="));
    auto page = Open(3);
    EXPECT_EQ(Column(*page, 6), (std::vector<std::wstring>{L"", L"", L""}));
}

TEST_F(GbPageTest, CancelShowsTheFilesListAgain)
{
    auto page = Open(2);
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"name p0", L"name p1"}));
    next_ = std::make_shared<V3RD_RESOURCE_SERVER>(Platform(L"a"));
    page->OnBtnAdd();
    next_ = std::make_shared<V3RD_RESOURCE_SERVER>(Platform(L"b"));
    page->OnBtnAdd();
    EXPECT_EQ(page->List()->GetItemCount(), 4);
    // Row 0 is p0, one of the file's own platforms, so Cancel has to bring back a deleted record
    // as well as drop the two added ones.
    Select(*page, 0);
    page->OnBtnDelete();
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"name p1", L"name a", L"name b"}));
    page->PortEdit()->setText("7777");
    page->OnBtnCancel();
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"name p0", L"name p1"}));
    // Cancel also drops the typed 7777 and shows the stored port.
    EXPECT_EQ(page->PortEdit()->text(), "9100");
    EXPECT_EQ(Column(*page, 2), (std::vector<std::wstring>{L"127.0.0.1", L"127.0.0.1"}));
    EXPECT_EQ(Column(*page, 3), (std::vector<std::wstring>{L"sub-p0", L"sub-p1"}));
    EXPECT_EQ(Column(*page, 4), (std::vector<std::wstring>{L"gb-p0", L"gb-p1"}));
    EXPECT_EQ(Column(*page, 5), (std::vector<std::wstring>{L"5060", L"5060"}));
}

TEST_F(GbPageTest, WithoutASelectionModifyOpensNothingAndDeleteStillAsks)
{
    auto page = Open(2);
    page->OnBtnModify();
    EXPECT_EQ(dialogs_, 0);
    // The question comes before the selection is looked at, so it is asked here too, and the
    // answer then removes nothing.
    page->OnBtnDelete();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].text, Text(L"IDS_STR_ASK_DELETE"));
    EXPECT_EQ(asked_[0].caption, L"Confirm");
    EXPECT_EQ(asked_[0].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
    EXPECT_EQ(page->List()->GetItemCount(), 2);
    // With a selection, Cancel in the question keeps the row.
    Select(*page, 1);
    answer_ = 2;
    page->OnBtnDelete();
    EXPECT_EQ(page->List()->GetItemCount(), 2);
}

TEST_F(GbPageTest, RowsAreNumberedWithoutGapsAfterADelete)
{
    auto page = Open(4);
    Select(*page, 1);
    page->OnBtnDelete();
    // The first column is a running number and not part of the record: without p1 the former rows
    // 3 and 4 become 2 and 3.
    EXPECT_EQ(Column(*page, 0), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"name p0", L"name p2", L"name p3"}));
    EXPECT_EQ(FilePlatforms(), 4u); // nothing reaches the file before Save
}

TEST_F(GbPageTest, ModifyEditsACopyAndReplacesEveryRecordOfItsOid)
{
    auto page = Open(2);
    next_ = std::make_shared<V3RD_RESOURCE_SERVER>(Platform(L"p0")); // a second record of oid p0
    page->OnBtnAdd();
    Select(*page, 0);
    // The result has the oid of rows 0 and 2, so both must take the new name and address although
    // only row 0 was selected; row 1 has another oid and stays.
    auto result = std::make_shared<V3RD_RESOURCE_SERVER>(Platform(L"p0"));
    result->name = L"renamed";
    result->extra[L"SubIP"] = L"127.0.0.2";
    next_ = result;
    page->OnBtnModify();
    ASSERT_TRUE(edited_);
    // Were the page's own record handed out, an edit would show in the list even after Cancel.
    EXPECT_NE(edited_.get(), page->Platforms()[0].get()); // the dialog got a copy
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"renamed", L"name p1", L"renamed"}));
    EXPECT_EQ(Column(*page, 2), (std::vector<std::wstring>{L"127.0.0.2", L"127.0.0.1", L"127.0.0.2"}));
    // Cancel in the dialog changes nothing.
    next_ = nullptr;
    Select(*page, 1);
    page->OnBtnModify();
    EXPECT_EQ(Column(*page, 1), (std::vector<std::wstring>{L"renamed", L"name p1", L"renamed"}));
}

// A save whose file cannot be written says which and why, once: the
// settings file (the ports), or the lower-platform file.
TEST_F(GbPageTest, ASaveThatCannotWriteItsFileSaysWhichAndWhy)
{
    for (const char *which : {"ServiceMgrConfig.xml", "platforms"}) {
        SCOPED_TRACE(which);
        SetUp();
        auto page = Open(2);
        const std::filesystem::path file = std::string(which) == "platforms"
                                               ? std::filesystem::path(shared::UTF16ToUTF8(
                                                     settings::PathOf(settings::kPlatformFile)))
                                               : dir_ / which;
        // Done after Open, which itself has to write the platform file.
        ASSERT_NO_FATAL_FAILURE(MakeUnwritable(file));
        // Only messages raised by the save itself are to be counted.
        asked_.clear();
        page->OnBtnSave();
        ExpectSaveFailedFor(file);
        TearDown();
    }
    SetUp();
}
