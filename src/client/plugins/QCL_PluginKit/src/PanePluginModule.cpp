// The life of a pane plug-in (see PanePluginModule.h).
#include <QCL_PluginKit/PanePluginModule.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <map>
#include <mutex>

namespace pluginkit {

namespace {

// The tool-bar callbacks carry only the command id.
std::mutex &RegistryLock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::int32_t, CPanePluginModule *> &Registry()
{
    static std::map<std::int32_t, CPanePluginModule *> modules;
    return modules;
}

} // namespace

CPanePluginModule::CPanePluginModule(Config config) : m_config(std::move(config))
{
    std::lock_guard<std::mutex> g(RegistryLock());
    Registry()[m_config.command] = this;
}

CPanePluginModule::~CPanePluginModule()
{
    std::lock_guard<std::mutex> g(RegistryLock());
    Registry().erase(m_config.command);
}

CPanePluginModule *CPanePluginModule::ByCommand(std::int32_t commandId)
{
    std::lock_guard<std::mutex> g(RegistryLock());
    const auto it = Registry().find(commandId);
    return it == Registry().end() ? nullptr : it->second;
}

std::vector<const GUID *> CPanePluginModule::Events() const
{
    std::vector<const GUID *> events = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP};
    events.insert(events.end(), m_config.extraEvents.begin(), m_config.extraEvents.end());
    return events;
}

std::int32_t CPanePluginModule::Start(const EXPLORER_HOST_INFO *host)
{
    BeforeStart();
    if (m_started)
        return 1;
    m_started = true;
    m_mainWnd = host ? host->mainWnd : nullptr;
    for (const GUID *e : Events())
        RegisterMonitorEvent(e, m_config.plugin, &CPanePluginModule::OnEvent, this);
    AfterStart();
    return 1;
}

void CPanePluginModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : Events())
        RemoveMonitorEvent(e, &CPanePluginModule::OnEvent);
    BeforePaneDestroyed();
    // The pane unregisters its notifier and stops its worker as it goes.
    delete m_pane.data();
    m_pane = nullptr;
    AfterStop();
    m_mainWnd = nullptr;
}

void CPanePluginModule::OnMainWndCreated()
{
    AddToolbarButton();
    if (m_pane)
        return;
    m_pane = MakePane();
    if (!m_pane)
        return;
    ++m_panes;
    AddPluginPane(*m_config.plugin, m_pane, m_config.placement, m_config.paneKey);
}

void CPanePluginModule::AddToolbarButton()
{
    ++m_buttons;
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    const std::wstring caption = Caption();
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = m_config.command;
    desc.state = m_pane && IsPluginPaneVisible(m_pane) ? kToolbarStateChecked : 0;
    desc.text = caption.c_str();
    desc.click = &CPanePluginModule::OnClick;
    desc.getState = &CPanePluginModule::OnState;
    desc.module = m_config.moduleFile;
    AddPluginToolbarButton(*m_config.plugin, desc, m_config.position, folder + m_config.picture);
}

std::int32_t CPanePluginModule::OnClick(std::int32_t commandId, std::int32_t *, std::int32_t)
{
    CPanePluginModule *self = ByCommand(commandId);
    return TogglePluginPane(self ? self->m_pane.data() : nullptr);
}

std::int32_t CPanePluginModule::OnState(std::int32_t commandId, std::int32_t *state)
{
    CPanePluginModule *self = ByCommand(commandId);
    return PluginPaneButtonState(self ? self->m_pane.data() : nullptr, state);
}

void CPanePluginModule::OnEvent(MONITOR_EVENT *event, void *context)
{
    auto *self = static_cast<CPanePluginModule *>(context);
    if (!event || !self || !event->event)
        return;
    if (IsEqualGUID(*event->event, EVENT_MAIN_WND_CREATED)) {
        self->OnMainWndCreated();
        return;
    }
    if (IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_DOWN) || IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_UP)) {
        int button = OwnToolbarButtonEvent(event, *self->m_config.plugin);
        if (button >= 0 && self->m_config.matchButtonText &&
            static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->text != self->Caption())
            button = -1;
        if (button == 1) {
            self->AddToolbarButton();
            if (self->m_pane)
                ShowPluginPane(self->m_pane, true);
        } else if (button == 0 && self->m_pane) {
            ShowPluginPane(self->m_pane, false);
        }
        return;
    }
    self->OnOtherEvent(event);
}

} // namespace pluginkit
