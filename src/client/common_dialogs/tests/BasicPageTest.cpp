// Widget tests of the basic page against the fake master's model lists and
// descriptions: the name, the model list, the signal rules of a model, the
// checks and the write-back of Next, view mode, the clipboard.
#include "SheetFixture.h"

#include "sheet/ResourceObjects.h"

#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

using namespace commontip;

namespace {

std::vector<std::wstring> Items(QComboBox *c)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < c->count(); ++i)
        out.push_back(c->itemText(i).toStdWString());
    return out;
}

std::wstring GridValue(CBasicDevResPage &page, const wchar_t *oid)
{
    std::wstring v;
    return page.Grid()->GetData(std::wstring(oid), v) ? v : L"<none>";
}

} // namespace

using BasicPage = SheetOnFakeMaster;

TEST_F(BasicPage, NamesAreCheckedAndStoredTrimmed)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    const struct {
        const char *typed;
        bool accepted;
        const wchar_t *stored;
    } cases[] = {{"   ", false, L""}, {"", false, L""}, {"  Hall 1 ", true, L"Hall 1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        sheettest::BoxWatcher boxes;
        auto record = NewRecord(RT_MDEVICE);
        CDevResSheet *s = Open(record, kModeAdd);
        s->BasicPage().NameEdit()->setText(QString::fromLatin1(c.typed));
        Next(s);
        EXPECT_EQ(s->CurrentIndex(), c.accepted ? 1 : 0);
        EXPECT_EQ(boxes.Saw(Text(L"IDS_ERROR_NAMEISEMPTY")), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(record->name, c.stored);
        }
    }
    // The name takes at most 20 characters.
    CDevResSheet *s = Open(NewRecord(RT_MDEVICE), kModeAdd);
    QTest::keyClicks(s->BasicPage().NameEdit(), QString(30, QLatin1Char('x')));
    EXPECT_EQ(s->BasicPage().NameEdit()->text().size(), 20);
}

TEST_F(BasicPage, TheModelListHidesDollarModelsAndDoublesAndChoosesTheDefault)
{
    const struct {
        int type;
        std::vector<std::wstring> offered, listed;
        const wchar_t *selected; // null: nothing selected
    } cases[] = {
        {RT_MDEVICE, {L"$hidden", L"Wall", L"LCD", L"Wall"}, {L"Wall", L"LCD"}, L"LCD"},
        {RT_MDEVICE, {L"Wall", L"Cube"}, {L"Wall", L"Cube"}, nullptr},
        {RT_MATRIX, {L"$x", L"common", L"SISO"}, {L"common", L"SISO"}, L"common"},
    };
    for (const auto &c : cases) {
        models[ResourceType2Str(c.type)] = c.offered;
        CDevResSheet *s = Open(NewRecord(c.type), kModeAdd);
        EXPECT_EQ(Items(s->BasicPage().ModelCombo()), c.listed);
        if (c.selected)
            EXPECT_EQ(s->BasicPage().ModelCombo()->currentText().toStdWString(), c.selected);
        else
            EXPECT_EQ(s->BasicPage().ModelCombo()->currentIndex(), -1);
    }
}

TEST_F(BasicPage, EpSwitchesToTheFirstEpModelAndReloadsItsParameters)
{
    // Code 21's name, in any letter case, inside the model names.
    const QString ep = QString::fromWCharArray(SignalOutput2Str(21));
    const std::wstring lower = ep.toLower().toStdWString();
    models[L"RT_MDEVICE"] = {L"LCD", L"Box-" + lower + L"-2", ep.toStdWString() + L"X"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"Inputs", L"1"}});
    descriptions[L"RT_MDEVICE"][L"Box-" + lower + L"-2"] = Desc({{L"Inputs", L"1"}, {L"EpOnly", L"yes"}});
    CDevResSheet *s = Open(NewRecord(RT_MDEVICE), kModeAdd);
    CBasicDevResPage &page = s->BasicPage();
    EXPECT_EQ(GridValue(page, L"EpOnly"), L"<none>");
    page.SignalCombo()->setCurrentIndex(page.SignalCombo()->findData(21));
    emit page.SignalCombo()->activated(page.SignalCombo()->currentIndex());
    Idle(s);
    EXPECT_EQ(page.ModelCombo()->currentText().toStdWString(), L"Box-" + lower + L"-2");
    EXPECT_EQ(GridValue(page, L"EpOnly"), L"yes");

    // No model names EP: nothing changes.
    models[L"RT_MDEVICE"] = {L"LCD", L"Wall"};
    CDevResSheet *t = Open(NewRecord(RT_MDEVICE), kModeAdd);
    const int asked = Count(0x2002);
    t->BasicPage().SignalCombo()->setCurrentIndex(t->BasicPage().SignalCombo()->findData(21));
    emit t->BasicPage().SignalCombo()->activated(t->BasicPage().SignalCombo()->currentIndex());
    Idle(t);
    EXPECT_EQ(t->BasicPage().ModelCombo()->currentText(), QStringLiteral("LCD"));
    EXPECT_EQ(Count(0x2002), asked);
}

TEST_F(BasicPage, TheModelsSignalOutputsChooseTheSignalAndTheDefaultOutput)
{
    const struct {
        const wchar_t *in, *out;
        int recordOutput, selected, defaultOutput;
    } cases[] = {
        {L"HDMI/VGA", L"", 1, 7, 0},        // VIDEO is not offered: the first one, HDMI
        {L"HDMI/VGA", L"", 5, 5, 0},        // VGA is offered: kept
        {L"bogus/VGA", L"", 1, 5, 0},       // a name that is no signal is skipped
        {L"", L"nothing/known", 1, 1, 0},   // an output naming nothing known: no default
        {L"", L"DP/HDMI", 1, 1, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.in, c.in + wcslen(c.in)));
        models[L"RT_MATRIX"] = {L"common"};
        std::vector<std::pair<std::wstring, std::wstring>> items;
        if (*c.in)
            items.push_back({oidInSignalOutput, c.in});
        if (*c.out)
            items.push_back({oidOutSignalOutput, c.out});
        descriptions[L"RT_MATRIX"][L"common"] = Desc(items);
        auto record = std::static_pointer_cast<MATRIX_RESOURCE>(NewRecord(RT_MATRIX));
        record->output = c.recordOutput;
        CDevResSheet *s = Open(record, kModeAdd);
        EXPECT_EQ(s->BasicPage().SignalCombo()->currentData().toInt(), c.selected);
        EXPECT_EQ(s->m_defaultOutput, c.defaultOutput);
    }
}

TEST_F(BasicPage, SerialSettingsAndPortCountsAreChecked)
{
    const struct {
        const wchar_t *baud, *inputs;
        bool accepted;
        const wchar_t *message;
    } cases[] = {
        {L"9600,n,8,1", L"4", true, nullptr},
        {L"9600", L"4", true, nullptr}, // the baud-rate editor's value
        {L"fast", L"4", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {L"9600,x,8,1", L"4", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {L"0", L"4", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {L"9600,n,8,1", L"100000000", false, L"IDS_ERROR_PORTCOUNT"},
        {L"9600,n,8,1", L"4097", false, L"IDS_ERROR_PORTCOUNT"},
        {L"9600,n,8,1", L"4096", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.inputs, c.inputs + wcslen(c.inputs)));
        models[L"RT_MATRIX"] = {L"common"};
        descriptions[L"RT_MATRIX"][L"common"] =
            Desc({{L"Inputs", c.inputs}, {L"Outputs", L"2"}, {L"M.BauRate", c.baud}, {L"M.SerialPort", L"1"}});
        sheettest::BoxWatcher boxes;
        auto record = std::static_pointer_cast<MATRIX_RESOURCE>(NewRecord(RT_MATRIX));
        CDevResSheet *s = Open(record, kModeAdd);
        s->BasicPage().NameEdit()->setText(QStringLiteral("M"));
        Next(s);
        EXPECT_EQ(s->CurrentIndex(), c.accepted ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(boxes.Saw(Text(c.message).substr(0, 10))) << boxes.texts.size();
        }
        if (c.accepted)
            EXPECT_EQ(record->inportcount, static_cast<std::uint32_t>(std::wcstol(c.inputs, nullptr, 10)));
        else
            EXPECT_EQ(record->inportcount, 0u); // nothing allocated, the count as it was
        EXPECT_LE(record->inport.size(), 4096u);
    }
}

TEST_F(BasicPage, ANewMatrixShowsOutputsFromTheFirstLoad)
{
    models[L"RT_MATRIX"] = {L"plain"};
    descriptions[L"RT_MATRIX"][L"common"] = Desc({{L"M.IPAddr", L""}});
    CDevResSheet *s = Open(NewRecord(RT_MATRIX), kModeAdd);
    EXPECT_EQ(GridValue(s->BasicPage(), L"Outputs"), L"1");
    EXPECT_EQ(GridValue(s->BasicPage(), L"Inputs"), L"16");
    // A device without output ports gets no "Outputs".
    models[L"RT_MDEVICE"] = {L"LCD"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"M.IPAddr", L""}});
    CDevResSheet *d = Open(NewRecord(RT_MDEVICE), kModeAdd);
    EXPECT_EQ(GridValue(d->BasicPage(), L"Outputs"), L"<none>");
}

TEST_F(BasicPage, AModifiedDeviceShowsItsCountsBeforeTheFirstEdit)
{
    models[L"RT_MATRIX"] = {L"common"};
    descriptions[L"RT_MATRIX"][L"common"] = Desc({{L"Inputs", L"32"}, {L"Outputs", L"32"}});
    auto m = Device<MATRIX_RESOURCE>(RT_MATRIX, L"M", L"common", 7);
    m->inportcount = 16;
    m->outportcount = 4;
    CDevResSheet *s = Open(m, kModeModify);
    EXPECT_EQ(GridValue(s->BasicPage(), L"Inputs"), L"16");
    EXPECT_EQ(GridValue(s->BasicPage(), L"Outputs"), L"4");
}

TEST_F(BasicPage, AKvmDeviceOpensReadOnlyAndSendsNothing)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    for (int kvm : {35, 38}) {
        auto d = Device(RT_MDEVICE, L"K", L"", kvm);
        CDevResSheet *s = Open(d, kModeModify);
        EXPECT_EQ(s->m_mode, kModeView);
        EXPECT_FALSE(s->BasicPage().NameEdit()->isEnabled());
        EXPECT_FALSE(s->BasicPage().SignalCombo()->isEnabled());
        Next(s);
        Next(s);
        EXPECT_TRUE(sheettest::SpinUntil([s] { return !s->isVisible(); }));
        EXPECT_EQ(Count(0x2007), 0);
    }
}

TEST_F(BasicPage, ChangingSignalAndModelShowsTheDeviceWarning)
{
    models[L"RT_MDEVICE"] = {L"LCD", L"Wall"};
    const struct {
        int signal;
        const wchar_t *model;
        const wchar_t *warning; // null: none
    } cases[] = {{5, L"Wall", L"IDS_STR_MODIFYDEVICE_WARNING1"},
                 {7, L"Wall", L"IDS_STR_MODIFYMODEL_WARNING1"},
                 {7, L"LCD", nullptr}};
    for (const auto &c : cases) {
        auto d = Device(RT_MDEVICE, L"W", L"LCD", 7);
        sheettest::BoxWatcher boxes;
        CDevResSheet *s = Open(d, kModeModify);
        s->BasicPage().SignalCombo()->setCurrentIndex(s->BasicPage().SignalCombo()->findData(c.signal));
        s->BasicPage().ModelCombo()->setCurrentIndex(
            s->BasicPage().ModelCombo()->findText(QString::fromWCharArray(c.model)));
        Next(s);
        EXPECT_EQ(s->CurrentIndex(), 1);
        if (c.warning) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0].find(Text(c.warning)), 0u);
            EXPECT_EQ(boxes.captions[0], L"Information");
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
    }
}

TEST_F(BasicPage, DoubleClicksOnTheNameLabelCopyTheId)
{
    models[L"RT_MDEVICE"] = {L"LCD"};
    auto record = NewRecord(RT_MDEVICE);
    record->name = L"Hall";
    CDevResSheet *s = Open(record, kModeAdd);
    CBasicDevResPage &page = s->BasicPage();
    const QPoint onLabel = page.NameLabel()->rect().center();
    QTest::mouseDClick(page.NameLabel(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), record->oid);
    QTest::mouseDClick(page.NameLabel(), Qt::RightButton, {}, onLabel);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), record->oid + L"\t\t\tHall");
    QTest::mouseDClick(&page, Qt::LeftButton, {}, QPoint(page.width() - 5, page.height() - 5));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(BasicPage, ADvsHidesTheChannelItemAndKeepsItsValue)
{
    models[L"RT_DVS"] = {L"common"};
    descriptions[L"RT_DVS"][L"common"] = Desc({{L"channel", L"3"}, {L"Inputs", L"2"}});
    auto dvs = Device<DVS_RESOURCE>(RT_DVS, L"DVS", L"common", 3);
    dvs->inportcount = 2;
    dvs->extra[L"channel"] = L"5";
    CDevResSheet *s = Open(dvs, kModeModify);
    EXPECT_EQ(GridValue(s->BasicPage(), L"channel"), L"<none>");
    Next(s);
    EXPECT_EQ(s->CurrentIndex(), 1);
    EXPECT_EQ(dvs->extra[L"channel"], L"5");
}

TEST_F(BasicPage, ViewIsReadOnlyFromTheFirstDisplay)
{
    models[L"RT_MATRIX"] = {L"common"};
    descriptions[L"RT_MATRIX"][L"common"] = Desc({{L"Inputs", L"2"}, {L"Outputs", L"2"}});
    auto m = std::static_pointer_cast<MATRIX_RESOURCE>(NewRecord(RT_MATRIX));
    m->name = L"M";
    m->model = L"common";
    CDevResSheet *s = Open(m, kModeView);
    CBasicDevResPage &page = s->BasicPage();
    EXPECT_FALSE(page.NameEdit()->isEnabled());
    EXPECT_FALSE(page.SignalCombo()->isEnabled());
    EXPECT_FALSE(page.ModelCombo()->isEnabled());
    CMFCPropertyGridProperty *row = page.Grid()->FindRow(L"Inputs");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(page.Grid()->EditItem(row));
}
