// The device option settings dialog under the offscreen platform against the
// fake master: the device lists of a wall, the requests of a change for one
// device and for all of its kind, the failure list, the grid put back after
// a failed set, and the wait box of the slow options.
#include "ModalProbe.h"
#include "OptionTestSupport.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/DlgReadingParam.h"
#include "../options/OptionTexts.h"
#include "../options/WallDeviceOptionSettingDlg.h"

#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <atomic>

using namespace walltest;
using namespace wallview;

namespace deviceoption_tests {

std::wstring OptionDescription()
{
    XMLUI_DESCRIPTION d;
    d.params.emplace_back(L"Brightness", L"Brightness", L"3", L"", L"0", L"100", L"int", L"edit");
    d.params.emplace_back(L"OpticsModeSwitch", L"Optics", L"a", L"", L"", L"", L"string", L"edit");
    std::wstring out;
    WriteXmlUI(d, out);
    return out;
}

std::shared_ptr<BASE_PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model,
                                                   const std::wstring &host, std::list<std::wstring> further)
{
    auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->model = model;
    p->ctrlstring = L"X://" + host + L":5000/";
    p->collect = std::move(further);
    return p;
}

class DeviceOptionSetting : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        processors = new ListAgent(RT_PROCESSOR); // owned by the store
        processors->records = {
            Processor(L"RT_PROCESSOR.a", L"ModelA", L"10.0.0.1", {L"10.0.0.0", L"10.0.0.5"}),
            Processor(L"RT_PROCESSOR.b", L"ModelA", L"10.0.1.1", {L"10.0.1.7"}),
            Processor(L"RT_PROCESSOR.c", L"ModelC", L"10.0.2.1", {L"10.0.2.2"}),
            Processor(L"RT_PROCESSOR.barvo", MORAVIK_BARVO_MODEL + L" 2", L"10.0.3.1", {}),
            Processor(L"RT_PROCESSOR.virtual", L"Moravik ZYloVirtual", L"10.0.4.1", {}),
        };
        RegisterLocalResourceAgent(processors);
        rec = std::make_shared<Recorder>();
        auto r = rec;
        auto refuse = refused;
        auto refuseRead = readRefused;
        auto refusal = refusedWith;
        master->SetHandler([r, refuse, refuseRead, refusal](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(r->lock);
            r->got.push_back(q);
            if (q.header.code == 0x4012 && *refuseRead)
                return fake::Reply(fake::MasterStatus(0x2013), L"", L"");
            if (q.header.code == 0x4012)
                return fake::Reply(0, L"<record><param>" + XmlEscaped(OptionDescription()) + L"</param></record>");
            if (q.header.code == 0x4011)
                for (const std::wstring &part : *refuse)
                    if (Holds(q.body, part))
                        return fake::Reply(refusal->load(), L"", L"");
            return fake::Reply(0);
        });
        CanvasPrompts::Instance().SetError([this](std::uint64_t c) { errors.push_back(c); });
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetError({});
        CanvasPrompts::Instance().SetDeviceErrors({});
        WallFixture::TearDown();
    }
    std::shared_ptr<WALL_RESOURCE> Wall(bool withProcessors)
    {
        auto w = MakeWall(L"RT_WALL.opt", L"Opt", 1, 2);
        // A second entry of one cube under the same label shows once.
        w->lsp.push_back(w->lsp.front());
        if (withProcessors)
            for (const auto &p : processors->records) {
                WALL_PROCESSOR link;
                link.oid = p->oid;
                w->pro.push_back(link);
            }
        return w;
    }
    static QStringList Items(QComboBox *box)
    {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    }
    ListAgent *processors = nullptr;
    std::shared_ptr<Recorder> rec;
    std::shared_ptr<std::vector<std::wstring>> refused = std::make_shared<std::vector<std::wstring>>();
    // The description reads refused.
    std::shared_ptr<std::atomic<bool>> readRefused = std::make_shared<std::atomic<bool>>(false);
    // The status a refused write answers.
    std::shared_ptr<std::atomic<std::uint64_t>> refusedWith = std::make_shared<std::atomic<std::uint64_t>>(0x2013);
    std::vector<std::uint64_t> errors;
};

TEST_F(DeviceOptionSetting, AWallWithProcessorsOpensOnTheFirstBoard)
{
    CWallDeviceOptionSettingDlg dlg(Wall(true), 0, 1, false);
    dlg.show();
    EXPECT_EQ(dlg.TypeBox()->currentData().toInt(), RT_PROCESSOR);
    // Excluded and virtual processors are missing; each master board leads its group.
    EXPECT_EQ(Items(dlg.DeviceBox()), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.0"),
                                                   QStringLiteral("10.0.0.5"), QStringLiteral("10.0.1.1"),
                                                   QStringLiteral("10.0.1.7"), QStringLiteral("10.0.2.1"),
                                                   QStringLiteral("10.0.2.2")}));
    EXPECT_EQ(dlg.DeviceBox()->currentIndex(), 0);
    // The first board was read: its description fills the grid.
    ASSERT_EQ(rec->Bodies(0x4012).size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x4012).front(), L"RT_PROCESSOR.a"));
    EXPECT_EQ(ShownIn(dlg.Grid(), L"Brightness"), L"3");
    EXPECT_EQ(dlg.Applied().at(L"Brightness"), L"3");
}

TEST_F(DeviceOptionSetting, AWallWithoutProcessorsOpensOnTheCubeUnderThePointer)
{
    CWallDeviceOptionSettingDlg dlg(Wall(false), 0, 1, false);
    dlg.show();
    EXPECT_EQ(dlg.TypeBox()->currentData().toInt(), RT_CUBE);
    ASSERT_EQ(dlg.DeviceBox()->count(), 2) << "the cube listed twice shows once";
    EXPECT_EQ(dlg.DeviceBox()->currentText(), options::QText(L"IDC_CUBE") + QStringLiteral(" 00 - 01"));
}

TEST_F(DeviceOptionSetting, ApplyToAllOnACubeSendsOneRequestForTheWall)
{
    CWallDeviceOptionSettingDlg dlg(Wall(false), 0, 0, false);
    dlg.show();
    dlg.AllBox()->setChecked(true);
    TypeInto(dlg.Grid(), L"Brightness", L"5");
    const auto bodies = rec->Bodies(0x4011);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(Holds(bodies[0], L"oid=\"\"")) << QString::fromStdWString(bodies[0]).toStdString();
    EXPECT_TRUE(Holds(bodies[0], L"value=\"5\""));
    EXPECT_EQ(dlg.Applied().at(L"Brightness"), L"5");
}

TEST_F(DeviceOptionSetting, ApplyToAllOnABoardSendsOnePerBoardOfItsKindAndModelAndListsEachFailure)
{
    CWallDeviceOptionSettingDlg dlg(Wall(true), 0, 0, false);
    dlg.show();
    dlg.DeviceBox()->setCurrentIndex(1); // 10.0.0.0, a further board of ModelA
    dlg.AllBox()->setChecked(true);
    *refused = {L"10.0.0.5", L"10.0.1.7"};
    std::vector<std::wstring> listed;
    ASSERT_TRUE(WithNextModal<CDlgOPTSetFail>([&] { TypeInto(dlg.Grid(), L"Brightness", L"8"); },
                                              [&](CDlgOPTSetFail &fail) {
                                                  for (int i = 0; i < fail.List()->GetItemCount(); ++i)
                                                      listed.push_back(fail.List()->GetItemText(i, 0));
                                              }));
    const auto bodies = rec->Bodies(0x4011);
    ASSERT_EQ(bodies.size(), 3u) << "10.0.0.0, 10.0.0.5 and 10.0.1.7; not the master boards nor ModelC";
    EXPECT_TRUE(Holds(bodies[0], L"10.0.0.0"));
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"10.0.0.5", L"10.0.1.7"}));
    EXPECT_EQ(dlg.Failures().size(), 2u);
}

TEST_F(DeviceOptionSetting, AFailedSetPutsTheGridBackAndNamesTheDevice)
{
    CWallDeviceOptionSettingDlg dlg(Wall(true), 0, 0, false);
    dlg.show();
    *refused = {L"RT_PROCESSOR.a"};
    ASSERT_TRUE(WithNextModal<CDlgOPTSetFail>([&] { TypeInto(dlg.Grid(), L"Brightness", L"9"); },
                                              [](CDlgOPTSetFail &) {}));
    EXPECT_EQ(ShownIn(dlg.Grid(), L"Brightness"), L"3") << "the last applied value";
    EXPECT_TRUE(dlg.StatusLabel()->text().contains(QStringLiteral("10.0.0.1")));
}

// A write the master answers "some failed" (1): for the one board asked it
// is that board's refusal (listed, the grid put back); for every cube of the
// wall (no id) some refused and the rest took it: applied, and the result
// window says which refused.
TEST_F(DeviceOptionSetting, ASomeFailedAnswerIsARefusalForOneDeviceAndToldForTheWall)
{
    struct Case {
        const char *what;
        bool processors; // a board, else every cube of the wall
        const wchar_t *refused;
        const wchar_t *shown;   // the grid's value after
        bool listed;            // the failure list names the device
        std::size_t resultWindows;
    };
    const Case cases[] = {
        {"one board", true, L"RT_PROCESSOR.a", L"3", true, 0},
        {"every cube of the wall", false, L"oid=\"\"", L"9", false, 1},
    };
    *refusedWith = (std::uint64_t{0x10001} << 32) | 1; // the master's "some failed"
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> shown;
        CanvasPrompts::Instance().SetDeviceErrors(
            [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
        CWallDeviceOptionSettingDlg dlg(Wall(c.processors), 0, 0, false);
        dlg.show();
        if (!c.processors)
            dlg.AllBox()->setChecked(true);
        *refused = {c.refused};
        // Watched either way: a failure list the wall's case must not show
        // is closed, not left waiting.
        const bool listed = WithNextModal<CDlgOPTSetFail>([&] { TypeInto(dlg.Grid(), L"Brightness", L"9"); },
                                                          [](CDlgOPTSetFail &) {});
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(ShownIn(dlg.Grid(), L"Brightness"), c.shown);
        EXPECT_EQ(dlg.Applied().at(L"Brightness"), c.shown);
        EXPECT_EQ(dlg.Failures().size(), c.listed ? 1u : 0u);
        EXPECT_EQ(shown.size(), c.resultWindows) << "the wall's refused cubes are not told";
        refused->clear();
    }
}

TEST_F(DeviceOptionSetting, ASlowOptionShowsTheWaitBox)
{
    CWallDeviceOptionSettingDlg dlg(Wall(false), 0, 0, false);
    dlg.show();
    bool waitBox = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        waitBox = waitBox || dynamic_cast<CSUIProgressDlg *>(QApplication::activeModalWidget()) != nullptr;
    });
    poll.start();
    TypeInto(dlg.Grid(), L"Brightness", L"4");
    EXPECT_FALSE(waitBox);
    TypeInto(dlg.Grid(), L"OpticsModeSwitch", L"b");
    EXPECT_TRUE(waitBox);
    EXPECT_EQ(rec->Bodies(0x4011).size(), 2u);
    EXPECT_EQ(dlg.Applied().at(L"OpticsModeSwitch"), L"b");
    // A slow set the device refuses is judged like any other: listed, put back.
    *refused = {L"OpticsModeSwitch"};
    std::vector<std::wstring> listed;
    ASSERT_TRUE(WithNextModal<CDlgOPTSetFail>([&] { TypeInto(dlg.Grid(), L"OpticsModeSwitch", L"c"); },
                                              [&](CDlgOPTSetFail &fail) {
                                                  for (int i = 0; i < fail.List()->GetItemCount(); ++i)
                                                      listed.push_back(fail.List()->GetItemText(i, 0));
                                              }));
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(ShownIn(dlg.Grid(), L"OpticsModeSwitch"), L"b");
}

// Under a real window manager, the device options modal over the main
// window: the result window of a description read the device refuses is
// mapped above the dialog, where the operator sees it, not below the main
// window. One case per road to another device. Skipped without openbox or
// an X display (the program's _wm ctest entry has both).
TEST_F(DeviceOptionSetting, UnderAWindowManagerARefusedReadsResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CWallDeviceOptionSettingDlg>(
        {
            {"another board chosen",
             [](CWallDeviceOptionSettingDlg &d) {
                 d.DeviceBox()->setCurrentIndex(1);
                 d.ReadSelectedDevice();
             },
             "device_options_refused_read.png"},
            {"another kind chosen",
             [](CWallDeviceOptionSettingDlg &d) {
                 d.TypeBox()->setCurrentIndex(d.TypeBox()->findData(RT_CUBE));
                 d.OnTypeChanged();
             },
             "device_options_refused_kind_read.png"},
        },
        {.open =
             [&](int) {
                 CanvasPrompts::Instance().SetError({}); // the real result window
                 return std::make_unique<CWallDeviceOptionSettingDlg>(Wall(true), 0, 1, false);
             },
         .shown = [](CWallDeviceOptionSettingDlg &d) { ASSERT_GT(d.TypeBox()->findData(RT_CUBE), -1); },
         .refuse = [&](bool refuse) { *readRefused = refuse; }});
}

} // namespace deviceoption_tests
