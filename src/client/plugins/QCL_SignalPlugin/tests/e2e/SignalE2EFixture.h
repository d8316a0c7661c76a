// The signal plug-in's end-to-end fixture: the real master with the demo
// wall on the text-protocol simulator, the client core logged in, a second
// signal and a group "G" added, the wall view and the signal plug-in started
// in the wall-view test host, a second client on the master's message port.
// The test programs of the plug-in's end-to-end tests derive from SignalE2E.
#pragma once

#include "CoreWallFixture.h"
#include "master_client.h"

#include "ViewWallMgr.h"
#include "DropHandlers.h"
#include "canvas/TVKWall.h"
#include "wall_window/TVKWnd.h"
#include "WallViewTestHost.h"
#include "UiTestSupport.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"
#include "list/SignalListCtrl.h"
#include "groups/SignalGroupDlg.h"
#include "dialogs/SignalPropDlg.h"
#include "trees/SignalMenus.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QCheckBox>
#include <QLineEdit>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SignalCommon/WallDrop.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace signale2e {

using namespace signalplugin;
namespace fs = std::filesystem;

// The result has to be checked by the caller: a wait that runs out fails no test by itself.
inline bool Spin(const std::function<bool()> &done, int ms = 15000) { return uitest::SpinUntil(done, ms); }

// Delivers enter, move and drop straight to the target with sendEvent, so no QDrag loop runs and
// each event is handled before the next is sent. All three go out whether or not the target
// accepted the one before. The data is only borrowed and must live until the call returns.
inline void SendDragAndDrop(QWidget *target, const QMimeData *data, QPoint p)
{
    QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Searches direct children only, comparing the text of column 0 exactly; the first of several
// equal names wins. A null parent ends the loop at once and gives nullptr, so a tree without a
// root needs no check first.
inline QTreeWidgetItem *Child(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

// Both the added signal and the headwater of the processor's input use this id, which ties the two
// records together.
inline constexpr const wchar_t *kSecondSignal = L"RT_SIGNAL.3.e2e-second";

// Derived classes vary the start through SeedSql and BeforeStart; the rest of the order is fixed
// by SetUp and undone by TearDown. The helpers work on the tree, canvas and probes that SetUp
// leaves ready.
class SignalE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        // Has to come before the base SetUp, since the seed is for the master's first start.
        // Appending keeps whatever seed is already there.
        master.seedSql += SeedSql();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        // A second signal and a group "G".
        auto second = std::make_shared<SIGNAL_RESOURCE>();
        second->oid = kSecondSignal;
        second->type = RT_SIGNAL;
        second->name = L"Second input";
        second->model = L"HDMI";
        second->output = demo::kSignalOutput;
        auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.e2e-G", RT_GROUP, L"G", 0u);
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {group, second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        // The second signal feeds the processor's input 1, so that windows
        // can show it too.
        auto processor = demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, sim.Port());
        // The signal is added before this input names it. The input's support carries the same
        // output value as the signal's own record, and the processor is sent as a whole record
        // with the input appended.
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {demo::kSignalOutput};
        in.headwater.push_back(SPATH_HEADWATER{kSecondSignal, RT_SIGNAL, -1});
        processor->inport.push_back(in);
        const TVK_RES_TYPE processorType = RT_PROCESSOR;
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a string literal. Each run gets a folder of its own.
        char pattern[] = "/tmp/signal-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The data folder exists by now but has not been handed to the wall view, so an override
        // can still fill it.
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        wall().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        host->resize(1200, 800);
        host->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        wall().Start(&info);
        ASSERT_EQ(Start(nullptr), 1);
        // The handler captures this, so TearDown takes it out before the fixture goes away.
        signalcommon::ReplaceWndErrorWindow(
            [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) { errors.push_back(code); });
        wall().OnMainWndCreate();
        ASSERT_EQ(OnMainWndCreate(), 1);
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
        canvas = wall().Canvas(e2e::kE2eWall);
        ASSERT_NE(canvas, nullptr);
        // UnitCentre computes with the cell size, so a canvas without a layout would give useless
        // points.
        ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
        ASSERT_TRUE(messages.Connect(master.port + 1));
        ASSERT_EQ(*messages.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    }
    // Runs even when SetUp stopped at a failed assertion. The plug-in and the wall view stop
    // before the host is destroyed, because the wall view was given a raw pointer to it; the
    // folder goes after both.
    void TearDown() override
    {
        signalcommon::ReplaceWndErrorWindow({});
        signalcommon::ReplaceDragRunner({});
        signalplugin::OnMainWndDestroy();
        Stop();
        wall().Stop();
        host.reset();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // Users and records the master's database holds from its first start.
    virtual std::string SeedSql() const { return {}; }
    // A resource request of the second client (a probe logged in as the
    // administrator on a connection of its own), which the master must carry out.
    void SecondClientRequest(std::uint32_t code, const std::string &item)
    {
        const qsvtest::Reply r =
            probes.back()->Request(code, "<request version=\"1\"><record>" + item + "</record></request>");
        ASSERT_TRUE(r.status) << r.xml;
        ASSERT_EQ(*r.status, qsvtest::Master(0)) << std::hex << code << " " << r.xml;
    }
    // What a test class does, logged in as the administrator, before the
    // wall view and the plug-in start.
    virtual void BeforeStart() {}
    static wallview::CViewWallMgr &wall() { return wallview::CViewWallMgr::GetInstance(); }
    CSignalTreeCtrlVer *Tree() { return Pane()->SignalTree(); }
    bool TreeHas(const QString &name)
    {
        // Checking that a name is absent costs the full wait, as false comes back only once it has
        // run out.
        return Spin([&] { return Tree()->RootItem() && Child(Tree()->RootItem(), name); });
    }
    void Click(const QString &name)
    {
        QTreeWidgetItem *item = Child(Tree()->RootItem(), name);
        ASSERT_NE(item, nullptr);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the tree widget.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
    }
    // What the plug-in's drag start puts on the drag, from the selection.
    std::unique_ptr<QMimeData> DragOf(const QString &name)
    {
        std::unique_ptr<QMimeData> captured;
        signalcommon::ReplaceDragRunner([&](QDrag &drag) {
            // The drag owns its mime data, so a copy is kept for the caller. Data of another kind
            // leaves the result null.
            const auto *d = CResourceDragData::FromMime(drag.mimeData(), DragFormat());
            if (d)
                captured = std::make_unique<CResourceDragData>(d->Format(), d->ResourceType(), d->Resources());
            return Qt::CopyAction;
        });
        Click(name);
        Pane()->BeginDragFromTree(Tree(), Child(Tree()->RootItem(), name));
        // The runner refers to the local captured and must not stay installed after the return.
        signalcommon::ReplaceDragRunner({});
        return captured;
    }
    // Columns count from 0 in the top row. With cells 40 wide and 30 high, column 2 lies 100 right
    // of and 15 below the grid origin.
    QPoint UnitCentre(int column) const
    {
        return canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * column + canvas->CellWidth() / 2,
                                                 canvas->CellHeight() / 2);
    }
    std::size_t SimCount(const std::string &prefix)
    {
        std::size_t n = 0;
        // rfind from position 0 matches only at the start: prefix "ab" counts "abc" but not "cab".
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    qsvtest::MessageClient messages;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> host;
    // Not owned; null until SetUp has seen the wall's tab open.
    wallview::CTVKWall *canvas = nullptr;
    std::vector<std::uint64_t> errors;
};

inline std::size_t PushedCount(const std::vector<qsvtest::Reply> &all, std::uint32_t code)
{
    std::size_t n = 0;
    for (const auto &r : all)
        n += r.code == code ? 1 : 0;
    return n;
}
} // namespace signale2e
