// The distribution-box plug-in's life (see DvsModule.h).
#include "pane/DvsModule.h"
#include "pane/CodecBoxDlg.h"
#include "dialogs/DvsPlugin.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QPointer>

namespace dvsplugin {

namespace {

QPointer<CCodecBoxDlg> g_pane;

const GUID *const kEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP};

bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

} // namespace

CDvsModule &CDvsModule::Instance()
{
    static CDvsModule module;
    return module;
}

CCodecBoxDlg *CDvsModule::Pane() const { return g_pane.data(); }

std::int32_t CDvsModule::Start(const EXPLORER_HOST_INFO *)
{
    EnsureTexts();
    if (m_started)
        return 1;
    m_started = true;
    for (const GUID *e : kEvents)
        RegisterMonitorEvent(e, &kDvsPluginGuid, &CDvsModule::OnEvent, nullptr);
    return 1;
}

void CDvsModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : kEvents)
        RemoveMonitorEvent(e, &CDvsModule::OnEvent);
    delete g_pane.data();
    g_pane = nullptr;
}

void CDvsModule::OnMainWndCreated()
{
    AddToolbarButton();
    if (g_pane) {
        g_pane->show();
        return;
    }
    g_pane = new CCodecBoxDlg(nullptr);
    ++m_panes;
    pluginkit::AddPluginPane(kDvsPluginGuid, g_pane, kDvsPanePlacement, kDvsPaneKey);
}

void CDvsModule::AddToolbarButton()
{
    ++m_buttons;
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    const std::wstring caption = Text(L"IDC_PLUGIN_NAME_PDX", L"Distribution box");
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = kDvsToolbarCommand;
    desc.state = 0;
    desc.text = caption.c_str();
    desc.click = &CDvsModule::OnToolbarButtonClick;
    desc.getState = &CDvsModule::GetToolbarButtonState;
    desc.module = kPluginFile;
    pluginkit::AddPluginToolbarButton(kDvsPluginGuid, desc, kDvsToolbarPosition, folder + L"/Skin/toolbar/dvs.png");
}

std::int32_t CDvsModule::OnToolbarButtonClick(std::int32_t, std::int32_t *, std::int32_t)
{
    return pluginkit::TogglePluginPane(g_pane);
}

std::int32_t CDvsModule::GetToolbarButtonState(std::int32_t, std::int32_t *state)
{
    return pluginkit::PluginPaneButtonState(g_pane, state);
}

void CDvsModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CDvsModule &self = Instance();
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
    const int button = pluginkit::OwnToolbarButtonEvent(event, kDvsPluginGuid);
    if (button == 1) {
        self.AddToolbarButton();
        if (g_pane)
            pluginkit::ShowPluginPane(g_pane, true);
    } else if (button == 0 && g_pane) {
        pluginkit::ShowPluginPane(g_pane, false);
    }
}

} // namespace dvsplugin
