// The window property dialog, its channel grids and the save-parameter-file
// dialog under the offscreen platform, opened from the window menu on the
// real canvas, against the fake master: the documents each request carries
// and what the operator sees after the answers.
#include "ModalProbe.h"
#include "OptionTestSupport.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/ChanPropGrids.h"
#include "../options/DlgSaveParamFile.h"
#include "../options/OptionTexts.h"
#include "../options/WndPropertyDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace walltest;
using namespace wallview;

namespace wndproperty_tests {

const wchar_t kWall[] = L"RT_WALL.props";
const wchar_t kProcessor[] = L"RT_PROCESSOR.p";
const wchar_t kCubeHop[] = L"RT_CUBEINTERFACE.i|RT_CUBE.c1";
constexpr int kCubeChannel = (1 << 24) | (4 << 16) | 0x105;

// A one-item description of a channel: "Brightness", an edited number.
std::wstring BrightnessDescription()
{
    XMLUI_DESCRIPTION d;
    d.params.emplace_back(L"Brightness", L"Brightness", L"3", L"", L"0", L"100", L"int", L"edit");
    std::wstring out;
    WriteXmlUI(d, out);
    return out;
}

std::wstring DescriptionReply(const std::wstring &xml)
{
    return fake::Reply(0, L"<record><item oid=\"x\"><xml_ui>" + xml + L"</xml_ui></item></record>");
}

std::wstring FileListReply(const std::list<std::wstring> &names)
{
    std::wstring items;
    for (const auto &n : names)
        items += L"<item>" + n + L"</item>";
    return fake::Reply(0, L"<record>" + items + L"</record>");
}

// What the fake master holds and answers.
struct MasterState : Recorder {
    std::list<std::wstring> files{L"alpha", L"Beta"};
    std::wstring description;
    std::wstring failWriteTo; // a 0x4002 naming this id is refused
    std::uint64_t saveStatus = 0;
    std::wstring adjustable; // the answer to 0x4014
    std::uint32_t held = 0;  // a request of this code is never answered
    std::map<std::uint32_t, std::uint64_t> refused; // requests of these codes answer this status
    std::wstring errorInfo; // the answer to 0x5006 (a refused request's rows), when set
    std::wstring wndDescription; // the window parameters' description (0x3007)
    void Install(fake::FakeMaster &m)
    {
        std::shared_ptr<MasterState> self = std::static_pointer_cast<MasterState>(shared_from_this());
        m.SetHandler([self](const fake::Received &r) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(self->lock);
            self->got.push_back(r);
            if (r.header.code == self->held)
                return std::nullopt;
            if (auto it = self->refused.find(r.header.code); it != self->refused.end())
                return fake::Reply(it->second, L"", L"E.1");
            if (r.header.code == 0x5006 && !self->errorInfo.empty())
                return fake::Reply(0, self->errorInfo);
            switch (r.header.code) {
            case 0x4008: return FileListReply(self->files);
            case 0x4005: {
                if (self->saveStatus != 0)
                    return fake::Reply(self->saveStatus, L"", L"");
                const std::size_t at = r.body.find(L"name=\"");
                if (at != std::wstring::npos)
                    self->files.push_back(r.body.substr(at + 6, r.body.find(L'"', at + 6) - at - 6));
                return fake::Reply(0);
            }
            case 0x4007: {
                for (auto it = self->files.begin(); it != self->files.end(); ++it)
                    if (Holds(r.body, L"\"" + *it + L"\"")) {
                        self->files.erase(it);
                        break;
                    }
                return fake::Reply(0);
            }
            case 0x4001: return DescriptionReply(self->description);
            case 0x3007: return fake::Reply(0, L"<record><xml>" + self->wndDescription + L"</xml></record>");
            case 0x4014: return fake::Reply(0, self->adjustable);
            case 0x4002:
                if (!self->failWriteTo.empty() && Holds(r.body, self->failWriteTo))
                    return fake::Reply(fake::MasterStatus(0x2013), L"", L"");
                return fake::Reply(0);
            default: return fake::Reply(0);
            }
        });
    }
};

class WndPropertyDlgTest : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        auto *processors = new ListAgent(RT_PROCESSOR); // owned by the store
        auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        p->oid = kProcessor;
        p->type = RT_PROCESSOR;
        p->name = L"Proc";
        p->model = L"M";
        processors->records.push_back(p);
        RegisterLocalResourceAgent(processors);
        auto *cubes = new ListAgent(RT_CUBE);
        for (const wchar_t *id : {L"RT_CUBE.c1", L"RT_CUBE.c2"}) {
            auto c = std::make_shared<BASE_CUBE_RESOURCE>();
            c->oid = id;
            c->type = RT_CUBE;
            cubes->records.push_back(c);
        }
        RegisterLocalResourceAgent(cubes);
        state = std::make_shared<MasterState>();
        state->Install(*master);
        wall = MakeWall(kWall, L"Props", 2, 2);
        AddWall(wall);
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetDeviceErrors({});
        CanvasPrompts::Instance().SetError({});
        CWndPropertyDlg::ReplaceMenuPick({});
        SetKeyStateProvider({});
        canvas.reset();
        WallFixture::TearDown();
    }
    // A processor window with two roads (kinds 3 and 7) and a display-unit
    // hop of kind 0 on the first.
    std::shared_ptr<TVK_WINDOW> ProcessorWindow()
    {
        auto w = MakeWindow(11, WT_DSP, 0, 0, 1920, 1080);
        w->paramfile = L"alpha";
        WND_SPATH_NODE a;
        a.dest = {kProcessor, RT_PROCESSOR, 0x0102, 3, L"M"};
        WND_SPATH_ROUTE hop;
        hop.oid = kCubeHop;
        hop.type = RT_CUBEINTERFACE;
        hop.inport = kCubeChannel;
        hop.inportoutput = 0;
        a.routing.push_back(hop);
        WND_SPATH_NODE b;
        b.dest = {kProcessor, RT_PROCESSOR, 0x0203, 7, L"M"};
        w->spathroad = {a, b};
        return w;
    }
    CWndPropertyDlg *Open(const std::shared_ptr<TVK_WINDOW> &w)
    {
        {
            std::lock_guard<std::mutex> g(windows.lock);
            windows.byWall[kWall] = {w};
        }
        canvas = MakeCanvas(wall);
        CTVKWnd *wnd = canvas->FindWnd(w->handle);
        EXPECT_NE(wnd, nullptr);
        if (!wnd)
            return nullptr;
        wnd->ExecuteWndMenuCommand(217, {});
        CWndPropertyDlg *dlg = wnd->PropertyDlg();
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_TRUE(SpinUntil([&] { return dlg->isVisible(); }));
        }
        return dlg;
    }
    std::vector<std::wstring> TabTitles(CWndPropertyDlg *dlg)
    {
        std::vector<std::wstring> t;
        for (int i = 0; i < dlg->Tabs()->GetNumberTabs(); ++i)
            t.push_back(dlg->Tabs()->GridAt(i)->Title());
        return t;
    }
    static QStringList Files(CWndPropertyDlg *dlg)
    {
        QStringList l;
        for (int i = 0; i < dlg->FileBox()->count(); ++i)
            l << dlg->FileBox()->itemText(i);
        return l;
    }

    std::shared_ptr<MasterState> state;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::unique_ptr<CTVKWall> canvas;
};

// ---- Tabs, basic grid ------------------------------------------------------------------------

TEST_F(WndPropertyDlgTest, TabsFollowTheRoadsAndTheFirstIsLoaded)
{
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsBasicOnly());
    // The unit hop, each processor end once per channel, the window's own parameters.
    const std::wstring path = options::Text(L"SPATHNAME"), own = options::Text(L"IDS_WND_PROP", L"窗口参数");
    EXPECT_EQ(TabTitles(dlg), (std::vector<std::wstring>{path + L"(1-4)", path + L"(Proc)", path + L"(Proc)", own}));
    EXPECT_EQ(dlg->SeenKinds(), (std::set<int>{3, 7}));
    EXPECT_TRUE(dlg->LoadDefaultButton()->isVisibleTo(dlg));
    // The unit hop is addressed as the cube after the "|".
    auto *unit = dynamic_cast<CDeviceChanPropGridCtrl *>(dlg->Tabs()->GridAt(0));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->DeviceType(), RT_CUBE);
    EXPECT_EQ(unit->DeviceId(), L"RT_CUBE.c1");
    ASSERT_TRUE(SpinUntil([&] { return !state->Bodies(0x4001).empty(); }));
    const std::wstring first = state->Bodies(0x4001).front();
    EXPECT_TRUE(Holds(first, L"oid=\"RT_CUBE.c1\"")) << QString::fromStdWString(first).toStdString();
    EXPECT_FALSE(Holds(first, L"RT_CUBEINTERFACE"));
    EXPECT_TRUE(Holds(first, L"channel=\"" + std::to_wstring(kCubeChannel) + L"\""));
    // The basic grid: the type read only, the rectangle.
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.TYPE"), L"Processor signal") << "the kind in words, not its code";
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.POS.W"), L"1920");
    // The files of the wall, the window's own selected.
    EXPECT_EQ(Files(dlg), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(dlg->FileBox()->currentText(), QStringLiteral("alpha"));
}

TEST_F(WndPropertyDlgTest, WithCtrlHeldTheMasterDecidesTheTabs)
{
    state->adjustable = L"<record><item handle=\"11\"><list><item devid=\"RT_PROCESSOR.p\" type=\"RT_PROCESSOR\" "
                        L"inport=\"258\"><output output=\"VGA\"/></item><item devid=\"RT_CUBE.c2\" type=\"RT_CUBE\" "
                        L"inport=\"" + std::to_wstring((2 << 24) | (1 << 16)) + L"\"/><item devid=\"\"/></list></item>"
                        L"</record>";
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? static_cast<short>(0x8000) : 0; });
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    const std::wstring path = options::Text(L"SPATHNAME"), own = options::Text(L"IDS_WND_PROP", L"窗口参数");
    EXPECT_EQ(TabTitles(dlg), (std::vector<std::wstring>{path + L"(Proc)", path + L"(2-1)", own}));
    EXPECT_EQ(state->Bodies(0x4014).size(), 1u);
    EXPECT_TRUE(dlg->SeenKinds().count(Str2SignalOutput(L"VGA")));
}

TEST_F(WndPropertyDlgTest, AnIdWithoutABarIsKeptWhole)
{
    CDeviceChanPropGridCtrl plain(RT_CUBEINTERFACE, L"RT_CUBE.c2", 0, 1, L"(0-0)");
    EXPECT_EQ(plain.DeviceType(), RT_CUBE);
    EXPECT_EQ(plain.DeviceId(), L"RT_CUBE.c2");
    CDeviceChanPropGridCtrl processor(RT_PROCESSOR, L"a|b", 0, 1, L"(P)");
    EXPECT_EQ(processor.DeviceId(), L"a|b");
}

TEST_F(WndPropertyDlgTest, BasicOnlyWindowsShowNoTabsNorFiles)
{
    struct Case {
        const char *what;
        int type;
        int signalKind;
    };
    for (const Case &c : {Case{"an application window not from a web output", WT_DAP, 18},
                          Case{"a processor window whose road ends at kind 0", WT_DSP, 0}}) {
        SCOPED_TRACE(c.what);
        auto w = MakeWindow(12, c.type, 0, 0, 1920, 1080);
        WND_SPATH_NODE road;
        road.src.channeloutput = c.signalKind;
        road.dest = {kProcessor, RT_PROCESSOR, 1, 0, L"M"};
        w->spathroad = {road};
        CWndPropertyDlg *dlg = Open(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->IsBasicOnly());
        EXPECT_EQ(dlg->Tabs()->GetNumberTabs(), 0);
        EXPECT_EQ(dlg->FileBox()->count(), 0);
        EXPECT_LT(dlg->width(), 400) << "as wide as the basic area";
        canvas.reset();
    }
}

TEST_F(WndPropertyDlgTest, PositionEditsAreClampedMovedOrPutBack)
{
    std::vector<std::wstring> messages;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        messages.push_back(text);
        return ui::IDOK;
    });
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    // X at the wall's width: clamped to width - half a unit; with the
    // window's full unit width the rectangle leaves the wall: put back.
    TypeInto(dlg->BasicGrid(), L"WND.POS.X", L"3840");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], options::Text(L"IDS_ERROR_MOVEWNDFAILED", L"IDS_ERROR_MOVEWNDFAILED"));
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.POS.X"), L"0");
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.POS.W"), L"1920");
    // A width of 1 on 1920-pixel units: half a unit, written back, then moved.
    TypeInto(dlg->BasicGrid(), L"WND.POS.W", L"1");
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.POS.W"), L"960");
    EXPECT_EQ(messages.size(), 1u) << "the move was accepted";
}

// ---- Parameter files --------------------------------------------------------------------------

TEST_F(WndPropertyDlgTest, ParameterFiles)
{
    std::vector<std::wstring> questions;
    unsigned answer = ui::IDYES;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        questions.push_back(text);
        return static_cast<int>(answer);
    });
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);

    // Saving under a new name lists it and selects it.
    ASSERT_TRUE(WithNextModal<CDlgSaveParamFile>([&] { QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton); },
                                                  [&](CDlgSaveParamFile &save) {
                                                      save.NameBox()->setEditText(QStringLiteral("gamma"));
                                                      save.IgnoreBox(1)->setChecked(false);
                                                      QTest::mouseClick(save.SaveButton(), Qt::LeftButton);
                                                  }));
    ASSERT_EQ(state->Bodies(0x4005).size(), 1u);
    const std::wstring saved = state->Bodies(0x4005).front();
    EXPECT_TRUE(Holds(saved, L"IgnoreOSDParam")) << QString::fromStdWString(saved).toStdString();
    EXPECT_FALSE(Holds(saved, L"IgnoreTransParam"));
    EXPECT_TRUE(Files(dlg).contains(QStringLiteral("gamma")));
    EXPECT_EQ(dlg->ParamFile(), L"gamma");

    // Another letter case of an existing name asks first; No sends nothing.
    answer = ui::IDNO;
    ASSERT_TRUE(WithNextModal<CDlgSaveParamFile>([&] { QTest::mouseClick(dlg->SaveButton(), Qt::LeftButton); },
                                                  [&](CDlgSaveParamFile &save) {
                                                      save.NameBox()->setEditText(QStringLiteral("BETA"));
                                                      QTest::mouseClick(save.SaveButton(), Qt::LeftButton);
                                                      EXPECT_TRUE(save.isVisible()) << "stays open after No";
                                                  }));
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), options::Text(L"IDC_PARMFILE_EXISTEOROVERIDDED", L"The file exists. Overwrite it?"));
    EXPECT_EQ(state->Bodies(0x4005).size(), 1u);

    // Loading the selected file applies it.
    answer = ui::IDYES;
    dlg->FileBox()->setCurrentText(QStringLiteral("Beta"));
    QTest::mouseClick(dlg->LoadButton(), Qt::LeftButton);
    ASSERT_EQ(state->Bodies(0x4006).size(), 1u);
    EXPECT_TRUE(Holds(state->Bodies(0x4006).front(), L"Beta"));

    // Deleting the selected file (the current one) clears the selection.
    dlg->FileBox()->setCurrentText(QStringLiteral("gamma"));
    QTest::mouseClick(dlg->DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(state->Bodies(0x4007).size(), 1u);
    EXPECT_FALSE(Files(dlg).contains(QStringLiteral("gamma")));
    EXPECT_EQ(dlg->FileBox()->currentIndex(), -1);
    EXPECT_TRUE(dlg->ParamFile().empty());
}

// The delete question as the operator meets it: the skinned message box,
// answered by a click on its button.
TEST_F(WndPropertyDlgTest, TheDeleteQuestionIsAskedInTheMessageBox)
{
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    const auto answer = [&](int button) {
        std::wstring asked;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget())) {
                poll.stop();
                asked = box->ShownText();
                QTest::mouseClick(box->Button(button), Qt::LeftButton);
            }
        });
        poll.start();
        QTest::mouseClick(dlg->DeleteButton(), Qt::LeftButton);
        return asked;
    };
    dlg->FileBox()->setCurrentText(QStringLiteral("Beta"));
    const std::wstring asked = answer(CMsgBoxDlg::kNo);
    EXPECT_EQ(asked, options::Text(L"IDS_ASK_DELETE", L"Delete?"));
    EXPECT_TRUE(state->Bodies(0x4007).empty()) << "No keeps the file";
    answer(CMsgBoxDlg::kYes);
    ASSERT_EQ(state->Bodies(0x4007).size(), 1u);
    EXPECT_FALSE(Files(dlg).contains(QStringLiteral("Beta")));
}

// The wall window goes while the dialog waits for the master: the dialog
// finishes its wait hidden and is deleted afterwards.
TEST_F(WndPropertyDlgTest, TheWindowMayGoWhileTheDialogWaits)
{
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
    QPointer<CWndPropertyDlg> dlg = Open(ProcessorWindow());
    ASSERT_TRUE(dlg);
    state->held = 0x4006;
    dlg->FileBox()->setCurrentText(QStringLiteral("Beta"));
    QTimer::singleShot(50, [&] { canvas.reset(); });
    dlg->OnLoad(); // waits for the held load, which times out
    EXPECT_FALSE(canvas);
    ASSERT_EQ(shown.size(), 1u) << "the time-out is shown";
    EXPECT_TRUE(SpinUntil([&] { return dlg.isNull(); }));
}

// The reads the dialog makes as it opens, the first tab's description and
// then its values, answered as failed (status 1: the one device the master
// asked failed, as the demo's processor did): each is told in a result
// window the dialog owns, shown once the dialog is up, never an empty tab
// that reads as "no parameters".
TEST_F(WndPropertyDlgTest, AReadRefusedAtTheOpeningShowsAResultWindowOwnedByTheDialog)
{
    struct Case {
        const char *what;
        std::uint32_t code;
        const char *png;
    } cases[] = {
        {"the description (0x4001)", 0x4001, "window_properties_refused_description.png"},
        {"the values (0x4013)", 0x4013, "window_properties_refused_values.png"},
    };
    state->description = BrightnessDescription();
    // The row of the processor the master asked, as its driver answers a
    // parameter it cannot read (its part and status).
    state->errorInfo = L"<record><response><record><item type=\"RT_PROCESSOR\"><action>GetDeviceChannelOption"
                       L"</action><status>" +
                       std::to_wstring((std::uint64_t{0x20001} << 32) | 0x80000000u) + L"</status><oid>" + kProcessor +
                       L"</oid></item></record></response></record>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->refused = {{c.code, (std::uint64_t{0x10001} << 32) | 1}}; // the master's "some failed"
        }
        CWndPropertyDlg *dlg = Open(ProcessorWindow());
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return !state->Bodies(c.code).empty(); }));
        QPointer<CErrorDlg> result;
        ASSERT_TRUE(SpinUntil([&] { return (result = uitest::ShownTopLevel<CErrorDlg>()) != nullptr; }))
            << "no result window";
        EXPECT_EQ(result->parentWidget(), dlg) << "the dialog does not own it";
        EXPECT_TRUE(dlg->isVisible());
        QDir().mkpath(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR));
        const QImage props = dlg->grab().toImage(), shown = result->grab().toImage();
        QImage both(props.width() + shown.width() + 10, std::max(props.height(), shown.height()), QImage::Format_RGB32);
        both.fill(Qt::darkGray);
        QPainter paint(&both);
        paint.drawImage(0, 0, props);
        paint.drawImage(props.width() + 10, 0, shown);
        paint.end();
        EXPECT_TRUE(both.save(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR "/") + QString::fromLatin1(c.png)));
        result->close();
        EXPECT_TRUE(SpinUntil([&] { return result.isNull(); }));
        canvas.reset();
    }
}

// Each request of the channel grids asks one device (a window-parameter
// write the processors of the window's road, the result window's rows
// saying which refused): its status 1 ("some failed") is that device's
// failure, told in a result window the dialog owns. A refused write's row
// shows its value from before the edit, a refused description no rows, and
// a refused values read hands no values on.
TEST_F(WndPropertyDlgTest, AGridRequestAnsweredSomeFailedIsToldAndNothingShowsAsDone)
{
    struct Case {
        const char *what;
        std::uint32_t code;
        bool windowTab; // the window parameters' tab, else the first
        std::function<void(CChanPropGridCtrlBase *)> act;
        const wchar_t *shown; // what the row shows after; null: no row
        bool rows;            // the result window lists the device's rows (the reply had an end)
    };
    const Case cases[] = {
        {"a channel write (0x4002)", 0x4002, false,
         [](CChanPropGridCtrlBase *g) { TypeInto(g, L"Brightness", L"7"); }, L"3", true},
        {"the window parameters' description (0x3007)", 0x3007, true, [](CChanPropGridCtrlBase *) {}, nullptr,
         true},
        {"a window parameter write (0x3008)", 0x3008, true,
         [](CChanPropGridCtrlBase *g) { TypeInto(g, L"Brightness", L"7"); }, L"3", true},
        {"a window parameter values read (0x3012)", 0x3012, true,
         [](CChanPropGridCtrlBase *g) {
             std::list<DEVICE_OPTION_VALUE> values;
             EXPECT_EQ(g->ReadValues({L"Brightness"}, values, 0), -1) << "taken as read";
             EXPECT_TRUE(values.empty());
         },
         L"3", false},
    };
    state->description = state->wndDescription = BrightnessDescription();
    state->errorInfo = L"<record><response><record><item type=\"RT_PROCESSOR\"><action>SetWndParam</action><status>" +
                       std::to_wstring((std::uint64_t{0x20001} << 32) | 0x80000000u) + L"</status><oid>" + kProcessor +
                       L"</oid></item></record></response></record>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->refused.clear();
        }
        CWndPropertyDlg *dlg = Open(ProcessorWindow());
        ASSERT_NE(dlg, nullptr);
        dlg->activateWindow();
        ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == dlg; }));
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->refused = {{c.code, (std::uint64_t{0x10001} << 32) | 1}}; // the master's "some failed"
        }
        ASSERT_EQ(uitest::ShownTopLevel<CErrorDlg>(), nullptr) << "a failure before the act";
        CWndChanTabCtrl *tabs = dlg->Tabs();
        if (c.windowTab) // shown, the tab reads its description
            tabs->SelectTab(tabs->GetTabHandleByIndex(tabs->GetNumberTabs() - 1));
        CChanPropGridCtrlBase *grid = tabs->SelectedGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(dynamic_cast<CWndPropGridCtrl *>(grid) != nullptr, c.windowTab);
        c.act(grid);
        EXPECT_FALSE(state->Bodies(c.code).empty()) << "not asked";
        QPointer<CErrorDlg> result;
        EXPECT_TRUE(SpinUntil([&] { return (result = uitest::ShownTopLevel<CErrorDlg>()) != nullptr; }))
            << "no result window";
        if (result) {
            EXPECT_EQ(result->parentWidget(), dlg) << "the dialog does not own it";
            EXPECT_EQ(qobject_cast<CDeviceErrorDlg *>(result.data()) != nullptr, c.rows) << "which device failed";
            result->close();
            EXPECT_TRUE(SpinUntil([&] { return result.isNull(); }));
        }
        if (c.shown)
            EXPECT_EQ(ShownIn(grid, L"Brightness"), c.shown);
        else
            EXPECT_EQ(grid->FindRow(L"Brightness"), nullptr) << "rows of a description not read";
        canvas.reset();
    }
}

// A dialog the operator closed is destroyed, and one still open when its
// wall goes goes with it at once: a plug-in's stop unloads the library
// before another event is handled, and a dialog left to a later deletion
// then is a window of unloaded code (the client deletes it with a warning).
TEST_F(WndPropertyDlgTest, AClosedDialogIsDestroyedAndAnOpenOneGoesWithItsWall)
{
    const auto dialogsLeft = [] {
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<CWndPropertyDlg *>(w) ? 1 : 0;
        return n;
    };
    QPointer<CWndPropertyDlg> closed = Open(ProcessorWindow());
    ASSERT_TRUE(closed);
    closed->close();
    EXPECT_TRUE(SpinUntil([&] { return closed.isNull(); })) << "the closed dialog is kept";
    ASSERT_TRUE(canvas);
    CTVKWnd *wnd = canvas->FindWnd(11);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->PropertyDlg(), nullptr);

    QPointer<CWndPropertyDlg> open = Open(ProcessorWindow());
    ASSERT_TRUE(open);
    canvas.reset(); // as the plug-in's stop deletes its walls
    EXPECT_TRUE(open.isNull()) << "the dialog outlived its wall";
    EXPECT_EQ(dialogsLeft(), 0);
}

TEST_F(WndPropertyDlgTest, DefaultFileMenuListsTheKindsInOrder)
{
    CanvasPrompts::Instance().SetMessageBox(
        [&](QWidget *, const std::wstring &, const std::wstring &, unsigned) { return ui::IDYES; });
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    std::vector<unsigned> commands;
    CWndPropertyDlg::ReplaceMenuPick([&](const std::vector<std::pair<unsigned, std::wstring>> &items) {
        for (const auto &i : items)
            commands.push_back(i.first);
        return 32790u; // kind 7
    });
    QTest::mouseClick(dlg->DefaultMenuButton(), Qt::LeftButton);
    EXPECT_EQ(commands, (std::vector<unsigned>{32783, 32786, 32790}));
    ASSERT_EQ(state->Bodies(0x4007).size(), 1u);
    const std::wstring body = state->Bodies(0x4007).front();
    EXPECT_TRUE(Holds(body, L"__default__")) << QString::fromStdWString(body).toStdString();
}

TEST_F(WndPropertyDlgTest, AFailedSaveIsShownAndEndsTheDialog)
{
    // Status 1: the master could not read the window's parameters.
    state->saveStatus = 1;
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetError([&](std::uint64_t code) { shown.push_back(code); });
    std::wstring out;
    CDlgSaveParamFile save(&out, kWall, 11, {L"a"}, false);
    bool ended = false;
    QObject::connect(&save, &QDialog::finished, [&](int r) { ended = r == QDialog::Rejected; });
    save.show();
    save.NameBox()->setEditText(QStringLiteral("x"));
    save.OnSave();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0] & 0xFFFFFFFFu, 1u);
    // No ticked box: no ignore option.
    for (int i = 0; i < 4; ++i)
        save.IgnoreBox(i)->setChecked(false);
    EXPECT_TRUE(save.IgnoreList().empty());
    EXPECT_EQ(save.NameBox()->lineEdit()->maxLength(), 20);
}

TEST_F(WndPropertyDlgTest, AnEmptyNameIsRefusedAndTheDefaultKeepsTheName)
{
    std::vector<std::wstring> messages;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        messages.push_back(text);
        return ui::IDOK;
    });
    std::wstring out = L"kept";
    CDlgSaveParamFile save(&out, kWall, 11, {}, true);
    save.show();
    save.OnSave();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(save.isVisible());
    EXPECT_TRUE(state->Bodies(0x4005).empty());
    save.OnSaveDefault();
    ASSERT_EQ(state->Bodies(0x4005).size(), 1u);
    EXPECT_TRUE(Holds(state->Bodies(0x4005).front(), L"__default__"));
    EXPECT_EQ(out, L"kept");
}

// ---- Channel grids ------------------------------------------------------------------------------

TEST_F(WndPropertyDlgTest, SelectingATabReloadsItAndAnEditIsWritten)
{
    state->description = BrightnessDescription();
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    CWndChanTabCtrl *tabs = dlg->Tabs();
    const auto unitLoads = [&] {
        int n = 0;
        for (const auto &b : state->Bodies(0x4001))
            n += Holds(b, L"RT_CUBE.c1") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(unitLoads(), 1);
    // Values are read after the description.
    EXPECT_FALSE(state->Bodies(0x4013).empty());
    tabs->SelectTab(tabs->GetTabHandleByIndex(1));
    tabs->SelectTab(tabs->GetTabHandleByIndex(0));
    EXPECT_EQ(unitLoads(), 2) << "selected again, loaded again";

    CChanPropGridCtrlBase *grid = tabs->GridAt(0);
    ASSERT_NE(grid->FindRow(L"Brightness"), nullptr);
    TypeInto(grid, L"Brightness", L"7");
    ASSERT_EQ(state->Bodies(0x4002).size(), 1u);
    const std::wstring body = state->Bodies(0x4002).front();
    EXPECT_TRUE(Holds(body, L"oid=\"Brightness\" value=\"7\"")) << QString::fromStdWString(body).toStdString();
    EXPECT_TRUE(Holds(body, L"oid=\"RT_CUBE.c1\""));
}

TEST_F(WndPropertyDlgTest, TheTimeOutIsTheLargestDelay)
{
    unsigned timeout = 99;
    const PROPERTY_ITEM_ARRAY items{{L"a", L"1", L"0", 0}, {L"b", L"2", L"0", 2500}, {L"c", L"3", L"0", 0}};
    const auto params = CChanPropGridCtrlBase::ParamsOf(items, timeout);
    EXPECT_EQ(timeout, 2500u);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params.back().value, L"3");
    CChanPropGridCtrlBase::ParamsOf({{L"a", L"1", L"0", 0}}, timeout);
    EXPECT_EQ(timeout, 0u);
}

TEST_F(WndPropertyDlgTest, TitlePairs)
{
    struct Case {
        const wchar_t *title;
        int a, b;
    };
    for (const Case &c : {Case{L"Path(2-3)", 2, 3}, Case{L"Path(1-4<5>)", 1, 4}, Case{L"(12Proc)", 0, 12},
                          Case{L"(Proc)", 0, 0}, Case{L"(a-b-7)", 0, 7}, Case{L"no bracket 5", 0, 0},
                          Case{L"(open", 0, 0}}) {
        const auto [a, b] = CWndChanTabCtrl::TitlePair(c.title);
        EXPECT_EQ(a, c.a) << QString::fromWCharArray(c.title).toStdString();
        EXPECT_EQ(b, c.b) << QString::fromWCharArray(c.title).toStdString();
    }
}

TEST_F(WndPropertyDlgTest, CycleAdjustmentWritesEveryDeviceGridDespiteAFailure)
{
    QWidget host;
    pluginkit::RequestWorker worker(&host, L"test");
    CWndChanTabCtrl tabs(&worker, &host, &host);
    ASSERT_TRUE(tabs.Create(&host, ui::WS_CHILD | ui::WS_VISIBLE, QRect(0, 0, 300, 200), 1));
    ASSERT_TRUE(tabs.AddChannelGridTab(new CDeviceChanPropGridCtrl(RT_CUBE, L"RT_CUBE.c1", (2 << 24) | (3 << 16) | 0x0105,
                                                                   11, L"(2-3)")));
    ASSERT_TRUE(tabs.AddChannelGridTab(new CDeviceChanPropGridCtrl(RT_CUBE, L"RT_CUBE.c2", 0, 11, L"(1-4)")));
    ASSERT_TRUE(tabs.AddChannelGridTab(new CDeviceChanPropGridCtrl(RT_PROCESSOR, kProcessor, 0x0102, 11, L"(Proc)")));
    tabs.AddChannelGridTab(new CWndPropGridCtrl(L"Window", 11, nullptr));
    tabs.SelectTab(tabs.GetTabHandleByIndex(0));
    tabs.GridAt(0)->LoadParams();
    tabs.SetLoopAllChannels(1);
    state->failWriteTo = L"RT_CUBE.c2";
    int failures = 0;
    CanvasPrompts::Instance().SetDeviceErrors([&](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) { ++failures; });
    PROPERTY_ITEM_ARRAY items{{L"Brightness", L"9", L"3", 0}};
    const std::intptr_t answer =
        ui::SendMessage(&tabs, AFX_WM_PROPERTY_CHANGED, 0, reinterpret_cast<std::intptr_t>(&items));
    EXPECT_EQ(answer, 0);
    const auto bodies = state->Bodies(0x4002);
    ASSERT_EQ(bodies.size(), 3u) << "the window grid takes no part";
    EXPECT_TRUE(Holds(bodies[0], L"channel=\"" + std::to_wstring((2 << 24) | (3 << 16) | 0x0105) + L"\""));
    EXPECT_TRUE(Holds(bodies[1], L"oid=\"RT_CUBE.c2\""));
    EXPECT_TRUE(Holds(bodies[1], L"channel=\"" + std::to_wstring((1 << 24) | (4 << 16) | 0x0105) + L"\""));
    // "(Proc)": A = 0, B = 0, the low 16 bits kept.
    EXPECT_TRUE(Holds(bodies[2], L"channel=\"" + std::to_wstring(0x0105) + L"\""));
    EXPECT_EQ(failures, 1);
    // Without cycle adjustment only the selected grid writes.
    tabs.SetLoopAllChannels(0);
    ui::SendMessage(&tabs, AFX_WM_PROPERTY_CHANGED, 0, reinterpret_cast<std::intptr_t>(&items));
    EXPECT_EQ(state->Bodies(0x4002).size(), 4u);
}

// Under a real window manager, the parameter file save modal over the
// window's properties (themselves modal over the main window): a save the
// master refuses ends the save dialog, and its result window stays above
// the properties, where the operator sees it, not below the main window.
// One case per save. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(WndPropertyDlgTest, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheProperties)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        std::function<void(CDlgSaveParamFile &)> act;
        const char *png;
    };
    const Case cases[] = {
        {"a named save",
         [](CDlgSaveParamFile &d) {
             d.NameBox()->setEditText(QStringLiteral("x"));
             d.OnSave();
         },
         "param_file_refused_save.png"},
        {"the default save", [](CDlgSaveParamFile &d) { d.OnSaveDefault(); }, "param_file_refused_default.png"},
    };
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    // The master could not read the window's parameters: the device did not answer.
    state->saveStatus = fake::MasterStatus(0x1006);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CanvasPrompts::Instance().SetError({}); // the real result window
        QDialog properties(&mainWindow);
        properties.setWindowTitle(QStringLiteral("Window properties"));
        properties.resize(700, 500);
        ASSERT_NO_FATAL_FAILURE(uitest::ShowModalAbove(properties, &mainWindow)); // as exec() runs it
        std::wstring out;
        CDlgSaveParamFile save(&out, kWall, 11, {L"a"}, false, &properties);
        ASSERT_NO_FATAL_FAILURE(uitest::ShowModalAbove(save, &properties));
        ASSERT_EQ(uitest::ShownTopLevel<CErrorDlg>(), nullptr);
        c.act(save);
        EXPECT_FALSE(save.isVisible()) << "a refused save ends the dialog";
        // Left below, it ends itself after its countdown: the pointer says so.
        QPointer<CErrorDlg> result;
        ASSERT_TRUE(uitest::WaitFor([&] { return (result = uitest::ShownTopLevel<CErrorDlg>()) != nullptr; }))
            << "no result window";
        EXPECT_TRUE(uitest::ListedAbove(result, &properties)) << "the result window is not above the properties";
        ASSERT_TRUE(result);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(result, uitest::kWmWaitMs));
        EXPECT_TRUE(uitest::WaitFor([&] { return !result || uitest::StackedAbove(result, &properties); }) && result)
            << "and it stays there";
        EXPECT_TRUE(uitest::SaveScreen(QString::fromLatin1(c.png)));
        if (result)
            result->close();
    }
    state->saveStatus = 0;
}

// Under a real window manager, an edit of the first tab's channel that the
// master answers "some failed" (its one device refused it): the result
// window with the device's row comes above the window properties, where the
// operator sees it, and stays there; the row shows its value from before.
// Skipped without openbox or an X display (the program's _wm ctest entry
// has both).
TEST_F(WndPropertyDlgTest, UnderAWindowManagerARefusedWritesResultWindowIsAboveTheProperties)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    state->description = BrightnessDescription();
    state->errorInfo = L"<record><response><record><item type=\"RT_PROCESSOR\"><action>SetDeviceChannelParam"
                       L"</action><status>" +
                       std::to_wstring((std::uint64_t{0x20001} << 32) | 0x80000000u) + L"</status><oid>" + kProcessor +
                       L"</oid></item></record></response></record>";
    CWndPropertyDlg *dlg = Open(ProcessorWindow());
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, uitest::kWmWaitMs));
    dlg->activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return QApplication::activeWindow() == dlg; }));
    ASSERT_EQ(uitest::ShownTopLevel<CErrorDlg>(), nullptr);
    {
        std::lock_guard<std::mutex> g(state->lock);
        state->refused = {{0x4002, (std::uint64_t{0x10001} << 32) | 1}};
    }
    CChanPropGridCtrlBase *grid = dlg->Tabs()->SelectedGrid();
    ASSERT_NE(grid, nullptr);
    TypeInto(grid, L"Brightness", L"7");
    QPointer<CErrorDlg> result;
    ASSERT_TRUE(uitest::WaitFor([&] { return (result = uitest::ShownTopLevel<CErrorDlg>()) != nullptr; }))
        << "no result window";
    EXPECT_TRUE(uitest::ListedAbove(result, dlg)) << "the result window is not above the properties";
    ASSERT_TRUE(result);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(result, uitest::kWmWaitMs));
    EXPECT_TRUE(uitest::WaitFor([&] { return !result || uitest::StackedAbove(result, dlg); }) && result)
        << "and it stays there";
    EXPECT_EQ(ShownIn(grid, L"Brightness"), L"3");
    QDir().mkpath(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->grabWindow(0).save(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR "/window_properties_refused_write.png")));
    if (result)
        result->close();
}

} // namespace wndproperty_tests
