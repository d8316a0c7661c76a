// The central-control plug-in's life (see CentralModule.h).
#include "pane/CentralModule.h"
#include "config/CentralPlugin.h"
#include "pane/CentralControlSystemDlg.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QImage>
#include <QPixmap>
#include <QPointer>

namespace centralctl {

namespace {

QPointer<CCentralControlSystemDlg> g_pane;

const GUID *const kEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP,
                               &EVENT_CENTRAL_CONTROL};

bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

} // namespace

CCentralModule &CCentralModule::Instance()
{
    static CCentralModule module;
    return module;
}

CCentralControlSystemDlg *CCentralModule::Pane() const { return g_pane.data(); }

std::int32_t CCentralModule::Start(const EXPLORER_HOST_INFO *)
{
    EnsureTexts();
    if (m_started)
        return 1;
    m_started = true;
    for (const GUID *e : kEvents)
        RegisterMonitorEvent(e, &kCentralPluginGuid, &CCentralModule::OnEvent, nullptr);
    return 1;
}

void CCentralModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : kEvents)
        RemoveMonitorEvent(e, &CCentralModule::OnEvent);
    // The pane unregisters its notifier and stops its worker as it goes.
    delete g_pane.data();
    g_pane = nullptr;
}

void CCentralModule::OnMainWndCreated()
{
    AddToolbarButton();
    if (g_pane)
        return;
    g_pane = new CCentralControlSystemDlg(nullptr);
    ++m_panes;
    pluginkit::AddPluginPane(kCentralPluginGuid, g_pane, kCentralPanePlacement, kCentralPaneKey);
}

void CCentralModule::AddToolbarButton()
{
    ++m_buttons;
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    const std::wstring caption = Text(L"IDS_STR_CENTRAL_CENTROL", L"Central control");
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = kCentralToolbarCommand;
    desc.state = 0;
    desc.text = caption.c_str();
    desc.click = &CCentralModule::OnToolbarButtonClick;
    desc.getState = &CCentralModule::GetToolbarButtonState;
    desc.module = kPluginFile;
    pluginkit::AddPluginToolbarButton(kCentralPluginGuid, desc, kCentralToolbarPosition,
                                      folder + L"/Skin/toolbar/centralcontrol.png");
}

std::int32_t CCentralModule::OnToolbarButtonClick(std::int32_t, std::int32_t *, std::int32_t)
{
    return pluginkit::TogglePluginPane(g_pane);
}

std::int32_t CCentralModule::GetToolbarButtonState(std::int32_t, std::int32_t *state)
{
    return pluginkit::PluginPaneButtonState(g_pane, state);
}

void CCentralModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CCentralModule &self = Instance();
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
    if (Is(event->event, EVENT_CENTRAL_CONTROL)) {
        // The client core's message thread: copy the list of shared records
        // and hand it to the GUI thread; the thread is not held.
        if (!event->in || !g_pane)
            return;
        CentralStateList records;
        for (const auto &m : *static_cast<const TVKMSG_LIST *>(event->in))
            records.push_back(m);
        ++self.m_statesPosted;
        QPointer<CCentralControlSystemDlg> pane = g_pane;
        QMetaObject::invokeMethod(
            pane.data(),
            [pane, records] {
                if (pane)
                    pane->OnCentralControlState(records);
            },
            Qt::QueuedConnection);
        return;
    }
    const int button = pluginkit::OwnToolbarButtonEvent(event, kCentralPluginGuid);
    if (button == 1) {
        self.AddToolbarButton();
        if (g_pane)
            pluginkit::ShowPluginPane(g_pane, true);
    } else if (button == 0 && g_pane) {
        pluginkit::ShowPluginPane(g_pane, false);
    }
}

} // namespace centralctl
