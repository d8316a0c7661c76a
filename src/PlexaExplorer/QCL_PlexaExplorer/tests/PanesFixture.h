// The fixture of the frame's plug-in tests (panes, events, tool bar): the
// program's application object and the client core started per test, the
// pane plug-in's variants listed in plugin_load.xml, a frame created on the
// test's own folders, and raising events as a plug-in raises them.
#pragma once

#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Timings.h"
#include "chrome/StatusBar.h"
#include "chrome/TabCtrl.h"
#include "frame/EventDispatcher.h"
#include "frame/MainFrame.h"
#include "frame/PaneIdAllocator.h"
#include "frame/PluginPanes.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using explorer::CDockPluginPane;
using explorer::CPluginPanelIDAllocator;
using explorertest::App;
using explorertest::IsolatedDirs;

// Raise uses this GUID when a test names no sender. Pane ids are handed out per sender and key, so
// two panes raised under it need different paneKey values to get different ids.
constexpr GUID kSender = {0x11112222, 0x3333, 0x4444, {5, 6, 7, 8, 9, 10, 11, 12}};

// Gives the position of the first trace entry that starts with the prefix, or npos. The search
// from position 0 backwards can match only at the start, so "visible " finds "visible 1" but not
// an entry with that text further in.
std::size_t PaneTraceIndex(const std::wstring &prefix)
{
    const auto trace = explorertest::PluginTraceEntries();
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].rfind(prefix, 0) == 0)
            return i;
    return std::string::npos;
}

// A plug-in window that counts the closes it hears.
class CountingWindow : public QWidget {
public:
    // The default of 400 x 300 is larger than the first size a docked pane gets, so a test can see
    // the cut.
    explicit CountingWindow(const QString &title, QSize size = QSize(400, 300))
    {
        setWindowTitle(title);
        resize(size);
    }
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->accept();
    }
};

// The event record lives only for this call and carries the caller's pointers as they are, so a
// payload should outlive the handling of a queued request. AddPane and AddTab keep theirs on the
// stack until their wait ends.
int Raise(const GUID &event, void *in, std::int32_t inSize, void *out = nullptr, std::int32_t outSize = 0,
          const GUID *sender = &kSender)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = sender;
    e.in = in;
    e.inSize = inSize;
    e.out = out;
    e.outSize = outSize;
    return InvokeTVKEvent(&e);
}

class PanesTest : public ::testing::Test {
protected:
    // The application comes first, then the short timings, then the client core. The trace is
    // emptied here so that PaneTraceIndex finds entries of the running case only. Tests that need
    // a shorter send timeout lower it after this.
    void SetUp() override
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        explorer::GetTimings().eventSendTimeoutMs = 6000;
        explorertest::ClearPluginTrace();
        InitTVKExplorerHelper();
        InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
        InitEventManager();
        ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
        InitPluginManager();
    }
    void TearDown() override
    {
        // The frame goes before the application's resources are freed. A test that already reset
        // it makes this a no-op. The timeout is put back because it is shared by the whole
        // process.
        frame.reset();
        app.FreeAllResourceBeforeExit();
        explorer::GetTimings().eventSendTimeoutMs = 6000;
    }
    // Lists the pane plug-in variants in plugin_load.xml.
    void UsePlugins(std::initializer_list<int> variants)
    {
        // Call this before CreateFrame, which loads what the list names. For {1, 4} it copies
        // pane_plugin1.so and pane_plugin4.so and writes two items in that order. A variant given
        // twice fails, as QFile::copy does not overwrite.
        QByteArray items;
        for (int v : variants) {
            const QString name = QStringLiteral("pane_plugin%1.so").arg(v);
            const QString file = dirs.ProgramDir() + QStringLiteral("plugins/") + name;
            ASSERT_TRUE(QFile::copy(QStringLiteral(PANE_PLUGIN_DIR "/") + name, file));
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            items += "<item dll=\"" + name.toLatin1() + "\" enable=\"true\" rights=\"user\" value=\"true\"/>";
        }
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin>" + items + "</Plugin></PlexaExplorer>");
    }
    void CreateFrame()
    {
        frame = std::make_unique<CMainFrame>(L"secret");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        // The fixed size leaves room for docks on all sides, and the frame must be shown for a
        // pane's isVisible to be true.
        frame->resize(1440, 900);
        frame->show();
    }
    // Raises EVENT_PANE_ADD as a plug-in does and waits until it was handled.
    CDockPluginPane *AddPane(QWidget *window, std::int32_t placement, std::int32_t key)
    {
        PANE_INFO info;
        info.widget = window;
        info.placement = placement;
        info.paneKey = key;
        Raise(EVENT_PANE_ADD, &info, sizeof(info));
        (void)QTest::qWaitFor([&] { return frame->DockPaneOf(window) != nullptr; }, 5000);
        // The wait runs the event loop so that a queued request can be handled. Its own result is
        // dropped, as a timeout shows here as a null pane.
        return frame->DockPaneOf(window);
    }
    void AddTab(QWidget *window, bool newWall = false)
    {
        PANE_INFO info;
        info.widget = window;
        info.placement = kPaneMainTab;
        if (newWall)
            info.options[L"NewWall"] = L"true";
        Raise(EVENT_PANE_ADD, &info, sizeof(info));
        (void)QTest::qWaitFor([&] { return frame->View()->PaneOf(window) != nullptr; }, 5000);
    }
    // Lets the queued events of the UI thread run.
    static void Settle() { QTest::qWait(50); }
    QStringList TabLabels() const
    {
        QStringList labels;
        for (int i = 0; i < frame->View()->Tabs()->count(); ++i)
            labels << frame->View()->Tabs()->tabText(i);
        return labels;
    }

    // Members are destroyed in reverse order, so the test's folders outlast both the application
    // and the frame, which saves its layout at its end.
    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace
