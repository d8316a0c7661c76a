// Widget tests of the channel pages: the fill and its numbering, the rules
// of encoders, decoders and the nine-screen matrix, edits carried over the
// selected rows through real clicks, and the checks of Next and Finish.
#include "SheetFixture.h"

#include "sheet/ResourceObjects.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLineEdit>

using namespace commontip;

namespace {

std::vector<std::uint32_t> Channels(const std::vector<SPATH_INPUT_DYNAMIC> &v)
{
    std::vector<std::uint32_t> out;
    for (const auto &p : v)
        out.push_back(p.logicno);
    return out;
}

template <class Port> Port PortOf(std::uint32_t channel, int signal, std::wstring desc = L"")
{
    Port p;
    p.logicno = channel;
    p.support = {signal};
    p.desc = std::move(desc);
    return p;
}

std::wstring Cell(CChannelPageBase &page, int row, int col) { return page.List()->GetItemText(row, col); }

} // namespace

class ChannelPage : public SheetOnFakeMaster {
protected:
    // A matrix sheet whose grid holds the items given, opened in add mode.
    CDevResSheet *MatrixSheet(const std::shared_ptr<MATRIX_RESOURCE> &m,
                              const std::vector<std::pair<std::wstring, std::wstring>> &grid = {},
                              int mode = kModeAdd)
    {
        models[ResourceType2Str(m->type)] = {L"common"};
        descriptions[ResourceType2Str(m->type)][L"common"] = Desc(grid);
        return Open(m, mode);
    }
    static std::shared_ptr<MATRIX_RESOURCE> Matrix(int type = RT_MATRIX)
    {
        std::shared_ptr<TVK_RESOURCE> r = GetResourceFactory(type)->CreateResource(L"", L"");
        auto m = std::dynamic_pointer_cast<MATRIX_RESOURCE>(r);
        m->name = L"M";
        m->output = 7;
        return m;
    }
};

TEST_F(ChannelPage, FillingBringsTheVectorToTheCount)
{
    auto m = Matrix();
    CDevResSheet *s = MatrixSheet(m);
    CDevInputPage &page = s->InputPage();
    const struct {
        std::vector<std::uint32_t> before;
        std::uint32_t count;
        int start;
        std::vector<std::uint32_t> after;
    } cases[] = {
        {{1, 2, 3}, 0, 1, {}},
        {{1, 2, 7}, 5, 1, {1, 2, 7, 8, 9}},
        {{}, 3, 0, {0, 1, 2}},
        {{}, 2, 1, {1, 2}},
        {{4, 5, 6, 7}, 2, 1, {4, 5}},
    };
    for (const auto &c : cases) {
        std::vector<SPATH_INPUT_DYNAMIC> v;
        for (std::uint32_t ch : c.before)
            v.push_back(PortOf<SPATH_INPUT_DYNAMIC>(ch, 5));
        page.FillChannelList(page.List(), v, 7, c.count, c.start, nullptr);
        EXPECT_EQ(Channels(v), c.after);
        EXPECT_EQ(page.List()->GetItemCount(), static_cast<int>(c.after.size()));
        for (std::size_t i = c.before.size(); i < v.size(); ++i)
            EXPECT_EQ(v[i].support, std::set<int32_t>{7});
    }
}

TEST_F(ChannelPage, RowsShowSignalsRemarksAndTheForcedLastSignal)
{
    auto m = Matrix();
    CDevResSheet *s = MatrixSheet(m);
    CDevOutputPage &page = s->OutputPage();
    std::vector<SPATH_OUTPUT_STATIC> v{PortOf<SPATH_OUTPUT_STATIC>(1, 3, L"cam"),
                                       PortOf<SPATH_OUTPUT_STATIC>(2, 255), PortOf<SPATH_OUTPUT_STATIC>(3, 7)};
    v[0].support = {3, 7};
    const std::wstring north = L"north";
    page.FillChannelList(page.List(), v, 7, 3, 19, &north);
    EXPECT_EQ(Cell(page, 0, 0), L"1");
    EXPECT_EQ(Cell(page, 0, 2), L"IPVIDEO/HDMI");
    EXPECT_EQ(Cell(page, 1, 2), L""); // MIX alone shows empty
    EXPECT_EQ(Cell(page, 2, 2), L"AUDIO"); // forced on every fill
    EXPECT_EQ(v[0].desc, L"cam,north");
    EXPECT_EQ(v[1].desc, L"north");
    page.FillChannelList(page.List(), v, 7, 3, 19, &north);
    EXPECT_EQ(v[0].desc, L"cam,north");
    EXPECT_EQ(Cell(page, 0, 4), L"cam,north");
}

TEST_F(ChannelPage, ACountAboveTheLargestIsRefusedAndNothingAllocated)
{
    auto m = Matrix();
    CDevResSheet *s = MatrixSheet(m);
    sheettest::BoxWatcher boxes;
    std::vector<SPATH_INPUT_DYNAMIC> v{PortOf<SPATH_INPUT_DYNAMIC>(1, 7)};
    s->InputPage().FillChannelList(s->InputPage().List(), v, 7, 4097, 1, nullptr);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_TRUE(sheettest::SpinUntil([&] { return !boxes.texts.empty(); }));
}

TEST_F(ChannelPage, EditsAreCarriedOverTheSelectedRows)
{
    auto m = Matrix();
    m->inportcount = 8;
    CDevResSheet *s = MatrixSheet(m, {{L"Inputs", L"8"}, {L"Outputs", L"1"}});
    s->BasicPage().NameEdit()->setText(QStringLiteral("M"));
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 1);
    CDevInputPage &page = s->InputPage();
    auto *list = page.List();
    ASSERT_EQ(list->GetItemCount(), 8);
    m->inport[4].code = L"c5";
    // Rows 2, 5 and 6 (indices 1, 4, 5) selected; row 2's channel set to 10.
    sheettest::ClickCell(list, 1, 0);
    sheettest::ClickCell(list, 4, 0, Qt::ControlModifier);
    sheettest::ClickCell(list, 5, 0, Qt::ControlModifier);
    EXPECT_EQ(page.Selection(), (std::set<int>{1, 4, 5}));
    CSUIInplaceItem *editor = sheettest::OpenEditor(list, 1, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(page.Selection(), (std::set<int>{1, 4, 5}));
    auto *edit = qobject_cast<QLineEdit *>(editor->GetInplaceWnd());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("10"));
    list->EndEditItem(true, true);
    EXPECT_EQ(m->inport[1].logicno, 10u);
    EXPECT_EQ(m->inport[4].logicno, 11u);
    EXPECT_EQ(m->inport[5].logicno, 12u);
    EXPECT_EQ(Cell(page, 5, 1), L"12");
    EXPECT_EQ(Cell(page, 4, 3), L"c5");

    // A signal chosen on the three rows gives them all one single-code set.
    editor = sheettest::OpenEditor(list, 1, 2);
    ASSERT_NE(editor, nullptr);
    auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemData(0).toInt(), 0); // the please-select entry
    EXPECT_LT(combo->findData(255), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("HDMI")); // the cell's text
    combo->setCurrentIndex(combo->findData(5));
    list->EndEditItem(true, true);
    for (int r : {1, 4, 5}) {
        EXPECT_EQ(m->inport[r].support, std::set<int32_t>{5}) << r;
        EXPECT_EQ(Cell(page, r, 2), L"VGA");
    }
    EXPECT_EQ(m->inport[0].support, std::set<int32_t>{7});
    EXPECT_EQ(Cell(page, 4, 3), L"c5");
}

TEST_F(ChannelPage, EncodersAndDecodersGetOrLoseTheirIpVideoPort)
{
    // An encoder with channel 2 on IP video: 1, 3, 4 and a new 5.
    auto enc = Matrix(RT_MDEVICE == 0 ? RT_MATRIX : RT_MATRIX);
    enc->inportcount = 4;
    enc->inport = {PortOf<SPATH_INPUT_DYNAMIC>(1, 7), PortOf<SPATH_INPUT_DYNAMIC>(2, 3),
                   PortOf<SPATH_INPUT_DYNAMIC>(3, 7), PortOf<SPATH_INPUT_DYNAMIC>(4, 7)};
    enc->extra[L"deviceType"] = L"ENCODER";
    CDevResSheet *s = MatrixSheet(enc, {{L"AutoIpChannel", L"1"}, {L"Inputs", L"4"}, {L"Outputs", L"1"}});
    enc->extra[L"deviceType"] = L"ENCODER";
    s->InputPage().OnSetActive();
    EXPECT_EQ(Channels(enc->inport), (std::vector<std::uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(enc->inportcount, 4u);
    EXPECT_EQ(enc->extra[L"Inputs"], L"4");

    // A decoder of 16 inputs gets input 17 on IP video, once.
    auto dec = Matrix();
    dec->inportcount = 16;
    for (std::uint32_t i = 1; i <= 16; ++i)
        dec->inport.push_back(PortOf<SPATH_INPUT_DYNAMIC>(i, 7));
    CDevResSheet *d = MatrixSheet(dec, {{L"AutoIpChannel", L"1"}});
    dec->extra[L"deviceType"] = L"decoder";
    d->InputPage().OnSetActive();
    d->InputPage().OnSetActive();
    EXPECT_EQ(dec->inportcount, 17u);
    ASSERT_EQ(dec->inport.size(), 17u);
    EXPECT_EQ(dec->inport[16].logicno, 17u);
    EXPECT_EQ(dec->inport[16].support, std::set<int32_t>{3});
    EXPECT_EQ(d->InputPage().List()->GetItemCount(), 17);

    // Without "AutoIpChannel" the kind is ignored and "Inputs" not written.
    auto plain = Matrix();
    plain->inportcount = 2;
    CDevResSheet *p = MatrixSheet(plain, {{L"Inputs", L"2"}});
    plain->extra[L"deviceType"] = L"Decoder";
    plain->extra.erase(L"Inputs");
    p->InputPage().OnSetActive();
    EXPECT_EQ(plain->inportcount, 2u);
    EXPECT_EQ(plain->extra.count(L"Inputs"), 0u);
}

TEST_F(ChannelPage, TheNineScreenMatrixAndTheDvsNumberTheirPorts)
{
    auto rask = Matrix();
    rask->model = MORAVIK_RASK01_MODEL;
    rask->extra[L"N-Screen"] = L"9";
    CDevResSheet *s = MatrixSheet(rask);
    s->OutputPage().OnSetActive();
    EXPECT_EQ(rask->outportcount, 9u);
    ASSERT_EQ(rask->outport.size(), 9u);
    EXPECT_EQ(rask->outport[8].support, std::set<int32_t>{19});
    EXPECT_EQ(s->OutputPage().List()->GetColInplaceEdit(1), nullptr);
    // An N-Screen without digits leaves the count.
    rask->extra[L"N-Screen"] = L"many";
    s->OutputPage().OnSetActive();
    EXPECT_EQ(rask->outportcount, 9u);

    auto dvs = Matrix(RT_DVS);
    dvs->inportcount = 2;
    dvs->outportcount = 1;
    CDevResSheet *d = MatrixSheet(dvs);
    d->InputPage().OnSetActive();
    EXPECT_EQ(Channels(dvs->inport), (std::vector<std::uint32_t>{0, 1}));
    d->OutputPage().OnSetActive();
    ASSERT_EQ(dvs->outport.size(), 1u);
    EXPECT_EQ(dvs->outport[0].support, std::set<int32_t>{3});
}

TEST_F(ChannelPage, APortWithoutSignalTypeStopsNextAndFinish)
{
    auto d = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(GetResourceFactory(RT_MDEVICE)->CreateResource(L"", L""));
    d->name = L"D";
    d->output = 7;
    d->inportcount = 2;
    d->inport = {PortOf<SPATH_INPUT_DYNAMIC>(1, 7), PortOf<SPATH_INPUT_DYNAMIC>(2, 255)};
    models[L"RT_MDEVICE"] = {L"LCD"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"Inputs", L"2"}});
    sheettest::BoxWatcher boxes;
    CDevResSheet *s = Open(d, kModeModify);
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 1);
    boxes.texts.clear();
    Next(s); // Finish refused
    EXPECT_TRUE(boxes.Saw(Text(L"IDS_ERROR_SIGNALTYPEISEMPTY")));
    EXPECT_EQ(s->Commits(), 0);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->InputPage().OnWizardNext(), -1);
}

TEST_F(ChannelPage, AnEditorOffTheListsRowsTouchesNothing)
{
    auto m = Matrix();
    CDevResSheet *s = MatrixSheet(m);
    CDevInputPage &page = s->InputPage();
    std::vector<SPATH_INPUT_DYNAMIC> v{PortOf<SPATH_INPUT_DYNAMIC>(1, 7)};
    page.FillChannelList(page.List(), v, 7, 1, 1, nullptr);
    CSUIInplaceItem *editor = page.List()->GetColInplaceEdit(1);
    ASSERT_NE(editor, nullptr);
    for (int row : {-1, 1, 7}) {
        editor->SetRowColumn(row, 1);
        EXPECT_EQ(page.OnBeginEdit(editor), -1);
        EXPECT_EQ(page.OnCellChanged(editor), -1);
    }
    editor->SetRowColumn(0, 1);
    EXPECT_EQ(page.OnCellChanged(editor), 0);
    EXPECT_EQ(v[0].logicno, 1u);
}
