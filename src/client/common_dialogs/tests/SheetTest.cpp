// Widget tests of the device resource sheet under the offscreen platform,
// against the fake master: the resource objects, the page list and the
// navigation, the signal-type table, the commit and its refusal.
#include "SheetFixture.h"

#include "sheet/ResourceObjects.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QKeyEvent>

using namespace commontip;

namespace {

// Names come back in the order of Pages(), so comparing the vector with an expected list checks
// the number of pages and their order together.
std::vector<std::string> PageNames(CDevResSheet *s)
{
    std::vector<std::string> names;
    for (CDevResPageBase *p : s->Pages())
        names.push_back(p->objectName().toStdString());
    return names;
}

} // namespace

// ---- Resource objects ------------------------------------------------------------------------

TEST(ResourceObjects, EachTypeCodeGivesItsFactoryAndRecordClass)
{
    // One row per requested code. The type a factory reports can differ from the one asked for:
    // RT_TEMP_WINDOWS must come back as RT_MODE in both factory and record. The codes 0 and 0x2000
    // still yield a factory and a plain record that keeps the number, and just the id prefix tells
    // them apart from supported types.
    struct Case {
        int type;
        int factoryType, recordType;
        const wchar_t *idPrefix;
        // Rows using typeid demand exactly that class, so a plain TVK_RESOURCE row fails if a
        // derived record is made. Rows using dynamic_cast also accept classes derived from the
        // named one.
        std::function<bool(const TVK_RESOURCE *)> isClass;
    } cases[] = {
        {RT_TEMP_WINDOWS, RT_MODE, RT_MODE, L"RT_MODE.",
         [](const TVK_RESOURCE *r) { return dynamic_cast<const MODE_RESOURCE *>(r) != nullptr; }},
        {RT_GROUP, RT_GROUP, RT_GROUP, L"RT_GROUP.", [](const TVK_RESOURCE *r) { return typeid(*r) == typeid(TVK_RESOURCE); }},
        {0, 0, 0, L"RT_NOTSUPPORTED.", [](const TVK_RESOURCE *r) { return typeid(*r) == typeid(TVK_RESOURCE); }},
        {0x2000, 0x2000, 0x2000, L"RT_NOTSUPPORTED.",
         [](const TVK_RESOURCE *r) { return typeid(*r) == typeid(TVK_RESOURCE); }},
        {RT_SENDBOX, RT_SENDBOX, RT_SENDBOX, L"RT_SENDBOX.",
         [](const TVK_RESOURCE *r) { return dynamic_cast<const CUBE_RESOURCE *>(r) != nullptr; }},
        {RT_PREVIEW, RT_PREVIEW, RT_PREVIEW, L"RT_PREVIEW.",
         [](const TVK_RESOURCE *r) { return typeid(*r) == typeid(MDEVICE_RESOURCE); }},
        {RT_MATRIX, RT_MATRIX, RT_MATRIX, L"RT_MATRIX.",
         [](const TVK_RESOURCE *r) { return typeid(*r) == typeid(MATRIX_RESOURCE); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto factory = GetResourceFactory(c.type);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->GetResourceType(), c.factoryType);
        auto a = factory->CreateResource(L"", L"");
        auto b = factory->CreateResource(L"", L"");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->type, c.recordType);
        EXPECT_TRUE(c.isClass(a.get()));
        // rfind with position 0 can match at the very start alone, which makes this a starts-with
        // test. The id is copied to a narrow string just for the failure message.
        EXPECT_EQ(a->oid.rfind(c.idPrefix, 0), 0u) << std::string(a->oid.begin(), a->oid.end());
        EXPECT_NE(a->oid, b->oid); // each add its own id
    }
    // Factories are made per call.
    EXPECT_NE(GetResourceFactory(RT_MATRIX), GetResourceFactory(RT_MATRIX));
}

// Cloning goes by what each factory accepts, not by its own type: the RT_USER factory copies a
// group and keeps its type and id, where CreateResource would give a new id. The RT_WALL factory
// answers null, so a caller has to check the result.
TEST(ResourceObjects, AGroupIsCopiedByTheUserFactoryAndRefusedByTheWallFactory)
{
    TVK_RESOURCE group(L"G1", RT_GROUP, L"Group", 0);
    auto copy = GetResourceFactory(RT_USER)->CloneResource(&group);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, RT_GROUP);
    EXPECT_EQ(copy->oid, L"G1");
    EXPECT_EQ(GetResourceFactory(RT_WALL)->CloneResource(&group), nullptr);
}

// ---- Page list and navigation ----------------------------------------------------------------

using Sheet = SheetOnFakeMaster;

// The model tables stay empty here, so the master answers with empty lists and the pages depend on
// the record alone. Each sheet stays open until TearDown clears them.
TEST_F(Sheet, ThePagesFollowTheRecordsClass)
{
    const struct {
        int type;
        std::vector<std::string> pages;
    } cases[] = {
        {RT_MATRIX, {"BasicDevResPage", "DevInputPage", "DevOutputPage"}},
        {RT_NDECOLLATOR, {"BasicDevResPage", "DevInputPage", "DevOutputPage", "NDecoWinSizePage"}},
        {RT_MDEVICE, {"BasicDevResPage", "DevInputPage"}},
        {RT_MDEVICE_LAYOUT, {"BasicDevResPage"}},
        {RT_SIGNAL, {"BasicDevResPage"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        CDevResSheet *s = Open(NewRecord(c.type), kModeAdd);
        EXPECT_EQ(PageNames(s), c.pages);
        // The tab control holds one tab per page even though its strip is hidden, so the tab count
        // must match the page list.
        EXPECT_EQ(s->TabControl()->GetNumberTabs(), static_cast<int>(c.pages.size()));
        EXPECT_TRUE(s->TabControl()->IsHideAllTab());
        EXPECT_EQ(s->CurrentIndex(), 0);
        // A one-page sheet shows the finish text from the start.
        EXPECT_EQ(s->NextButton()->text().toStdWString(),
                  Text(c.pages.size() == 1 ? L"ID_WIZFINISH" : L"ID_WIZNEXT"));
    }
}

TEST_F(Sheet, ButtonsSitAtTheBottomRightAndTheSheetFitsItsLargestPage)
{
    CDevResSheet *s = Open(NewRecord(RT_MATRIX), kModeAdd);
    const QRect client = s->Client()->rect();
    // The 50 extra pixels of height are the button band: a 10 pixel gap, the 30 pixel buttons and
    // a 10 pixel bottom margin. The tab control ends where the band starts, which leaves it
    // exactly kPageHeight high.
    EXPECT_EQ(client.width(), CDevResPageBase::kPageWidth + 22);
    EXPECT_EQ(client.height(), CDevResPageBase::kPageHeight + 50);
    const QRect cancel = s->CancelButton()->geometry(), next = s->NextButton()->geometry(),
                back = s->BackButton()->geometry();
    EXPECT_EQ(cancel.size(), QSize(94, 30));
    // QRect::right() and bottom() give the last pixel inside the rectangle, so 1 is added to get
    // the real edge.
    EXPECT_EQ(cancel.right() + 1, client.width() - 10);
    EXPECT_EQ(cancel.bottom() + 1, client.height() - 10);
    // Left edges lie 104 apart: a 94 pixel button plus a 10 pixel gap.
    EXPECT_EQ(cancel.left() - next.left(), 104);
    EXPECT_EQ(next.left() - back.left(), 104);
    EXPECT_EQ(s->TabControl()->geometry(), QRect(10, 0, client.width() - 20, client.height() - 50));
    EXPECT_TRUE(s->BackButton()->isDefault());
}

TEST_F(Sheet, NextReadsFinishOnTheLastPageAndBackRestoresIt)
{
    models[L"RT_MATRIX"] = {L"common"};
    // A model without its own description gets the one stored under "common"; here that is also
    // the model's name.
    descriptions[L"RT_MATRIX"][L"common"] = Desc({{L"Inputs", L"2"}, {L"Outputs", L"1"}});
    auto record = NewRecord(RT_MATRIX);
    CDevResSheet *s = Open(record, kModeAdd);
    s->BasicPage().NameEdit()->setText(QStringLiteral("M1"));
    Next(s);
    EXPECT_EQ(s->CurrentIndex(), 1);
    EXPECT_EQ(s->NextButton()->text().toStdWString(), Text(L"ID_WIZNEXT"));
    Next(s);
    EXPECT_EQ(s->CurrentIndex(), 2);
    EXPECT_EQ(s->NextButton()->text().toStdWString(), Text(L"ID_WIZFINISH"));
    // Going back is checked without waiting for the master, so the page has to change within the
    // call itself.
    s->OnBtnBack();
    EXPECT_EQ(s->CurrentIndex(), 1);
    EXPECT_EQ(s->NextButton()->text().toStdWString(), Text(L"ID_WIZNEXT"));
    // Enter, outside a control that takes it, acts as Back.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key is delivered straight to the Next button, and the sheet must still go back, from
    // page 1 to page 0. sendEvent handles it before returning and does not take ownership, so an
    // event on the stack is fine.
    QApplication::sendEvent(s->NextButton(), &enter);
    EXPECT_EQ(s->CurrentIndex(), 0);
    s->OnBtnBack(); // nothing before the first page
    EXPECT_EQ(s->CurrentIndex(), 0);
}

// The rows pin how the offered codes shift: 18 appears for a signal being added and not for a
// matrix, while 35 and 38 appear for a matrix in modify and view but not in add. With
// pleaseSelect, entry 0 comes first and 255 is gone.
TEST_F(Sheet, TheSignalTypesOfferedFollowModeAndRecord)
{
    const struct {
        int type, mode;
        bool pleaseSelect;
        std::vector<int> present, absent;
    } cases[] = {
        {RT_MATRIX, kModeAdd, false, {1, 3, 7, 255}, {0, 18, 20, 22, 35, 38}},
        {RT_MATRIX, kModeModify, false, {35, 38}, {18}},
        {RT_MATRIX, kModeView, false, {35, 38}, {18}},
        {RT_SIGNAL, kModeAdd, false, {18}, {35, 38}},
        {RT_MATRIX, kModeModify, true, {0, 35}, {255, 18}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.mode);
        auto record = NewRecord(c.type);
        CDevResSheet *s = Open(record, c.mode);
        // A separate combo box is filled, so the result does not depend on what the sheet's own
        // pages have already put in theirs.
        QComboBox combo;
        s->FillSignalOutputCombo(&combo, c.pleaseSelect);
        // findData returns -1 for a code that is not in the list, so 0 or more means offered.
        for (int code : c.present)
            EXPECT_GE(combo.findData(code), 0) << code;
        for (int code : c.absent)
            EXPECT_LT(combo.findData(code), 0) << code;
        if (c.pleaseSelect) {
            EXPECT_EQ(combo.itemData(0).toInt(), 0);
            EXPECT_EQ(combo.itemText(0).toStdWString(), Text(L"IDS_STR_PLEASESELECT"));
        }
    }
}

// ---- Commit ---------------------------------------------------------------------------------

TEST_F(Sheet, ASignalIsAddedFromItsOnlyPage)
{
    models[L"RT_SIGNAL"] = {L"@DRGB"};
    descriptions[L"RT_SIGNAL"][L"common"] = Desc({});
    CDevResSheet *s = Open(NewRecord(RT_SIGNAL), kModeAdd);
    s->BasicPage().NameEdit()->setText(QStringLiteral("  Camera  "));
    // The combo is searched by the item's code, not by its position, since the list differs by
    // mode and record type.
    const int hdmi = s->BasicPage().SignalCombo()->findData(7);
    s->BasicPage().SignalCombo()->setCurrentIndex(hdmi);
    Next(s);
    // Next waits until the sheet is no longer busy; closing is waited for separately, and the
    // result is read once the sheet is hidden.
    ASSERT_TRUE(sheettest::SpinUntil([s] { return !s->isVisible(); }));
    EXPECT_EQ(s->result(), QDialog::Accepted);
    EXPECT_EQ(Count(0x2006), 1);
    const std::wstring body = LastBody(0x2006);
    EXPECT_NE(body.find(L"Camera"), std::wstring::npos);
    EXPECT_EQ(body.find(L"  Camera"), std::wstring::npos); // stored trimmed
    // Code 7 was selected, and the request has to carry its type as the text HDMI.
    EXPECT_NE(body.find(L"HDMI"), std::wstring::npos);
}

TEST_F(Sheet, ARefusedAddShowsTheResultsBesideTheSheetAndFinishRepeatsIt)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"Inputs", L"1"}});
    // The same refusal is given twice: as the status of the reply and, in decimal (4294975507), as
    // the status of the item in the returned record.
    commitStatus = 0x100002013ull;
    commitRecord = L"<record><item><oid>x</oid><name>D1</name><status>" + std::to_wstring(commitStatus) +
                   L"</status></item></record>";
    auto record = NewRecord(RT_MDEVICE);
    CDevResSheet *s = Open(record, kModeAdd);
    s->BasicPage().NameEdit()->setText(QStringLiteral("D1"));
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 1);
    Next(s); // Finish: refused
    EXPECT_EQ(Count(0x2006), 1);
    EXPECT_TRUE(s->isVisible());
    // A refusal puts the sheet back on its first page, which is why the repeat below needs Next
    // twice: once to reach the input page and once to finish.
    EXPECT_EQ(s->CurrentIndex(), 0);
    QWidget *results = nullptr;
    // The result window is found by searching the visible top-level widgets for a CErrorDlg, with
    // the event loop running until one shows up.
    EXPECT_TRUE(sheettest::SpinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                results = w;
        return results != nullptr;
    }));
    // It must not be modal, or the sheet could not be used while the results are open. The null
    // check is needed because the EXPECT above does not end the test.
    EXPECT_FALSE(results && results->isModal());
    if (results)
        results->close();
    // Just the reply's status is cleared; commitRecord still holds the item with the refused
    // status. The sheet is expected to accept on the reply's status.
    commitStatus = 0;
    Next(s);
    Next(s);
    EXPECT_EQ(Count(0x2006), 2);
    EXPECT_TRUE(sheettest::SpinUntil([s] { return !s->isVisible(); }));
    EXPECT_EQ(s->result(), QDialog::Accepted);
}

TEST_F(Sheet, ModifySendsAModifyAndViewSendsNothing)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"Inputs", L"1"}});
    auto device = Device(RT_MDEVICE, L"D1", L"LCD", 7);
    // Matches the single input in the description, so the stored record and its model agree.
    device->inportcount = 1;
    CDevResSheet *s = Open(device, kModeModify);
    s->BasicPage().NameEdit()->setText(QStringLiteral("D2"));
    Next(s);
    Next(s);
    EXPECT_EQ(Count(0x2007), 1);
    EXPECT_NE(LastBody(0x2007).find(L"D2"), std::wstring::npos);

    // The view sheet gets its own copy, so the two sheets, both still alive, do not share a
    // record.
    auto viewed = std::make_shared<MDEVICE_RESOURCE>(*device);
    CDevResSheet *v = Open(viewed, kModeView);
    EXPECT_FALSE(v->BasicPage().NameEdit()->isEnabled());
    Next(v);
    Next(v);
    EXPECT_TRUE(sheettest::SpinUntil([v] { return !v->isVisible(); }));
    // The total stays at 1, the modify sent by the first sheet, so paging through and finishing
    // the view sheet added no request.
    EXPECT_EQ(Count(0x2006) + Count(0x2007), 1);
    EXPECT_EQ(v->Commits(), 0);
}

TEST_F(Sheet, CancelSendsNothing)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    auto record = NewRecord(RT_MDEVICE);
    CDevResSheet *s = Open(record, kModeAdd);
    s->BasicPage().NameEdit()->setText(QStringLiteral("D1"));
    // click() runs the handler before it returns, so the sheet must already be hidden and rejected
    // on the next lines, with no waiting.
    s->CancelButton()->click();
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->result(), QDialog::Rejected);
    EXPECT_EQ(Count(0x2006), 0);
}
