// CPanePluginModule: the life of a plug-in whose one window is a docked
// pane with a tool-bar button: start (listeners for the main window's
// creation, the button's down and up, and any further events the plug-in
// names; once), the main window's creation (the button again each time, the
// pane once, handed to the host with AddPluginPane), the button's own down
// (the button announced again, then the pane shown) and up (the pane
// hidden), the button's state (bit kToolbarStateChecked while the pane is
// visible, the other bits kept) and stop, which withdraws every listener
// (waiting for deliveries in progress) and destroys the pane, so nothing
// calls into the library after it is unloaded. The host's button events of
// this plug-in are told from others by its GUID exactly as the host writes
// it (upper case, no braces).
//
// A plug-in derives one object (a function-local static) and gives the
// pane's making, the button's caption, what its further events do and its
// own steps of start and stop.
// GUI thread, but OnOtherEvent, which runs on the thread that raised the
// event (the client core's message thread for pushed messages).
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace pluginkit {

class CPanePluginModule {
public:
    struct Config {
        const GUID *plugin = nullptr;
        std::vector<const GUID *> extraEvents; // listened to after the three of every pane plug-in
        std::int32_t command = 0, position = 0, placement = 0x108, paneKey = 0;
        const wchar_t *picture = L"";          // below the host program's folder, e.g. "/Skin/toolbar/x.png"
        const wchar_t *moduleFile = L"";
        // The button's down and up count only when the host's button text is
        // also the caption (exactly): for a plug-in whose buttons the host
        // tells apart by text.
        bool matchButtonText = false;
    };
    explicit CPanePluginModule(Config config);
    virtual ~CPanePluginModule();

    // The host's main window is kept by a Start that starts (HostMainWindow).
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    bool Started() const { return m_started; }
    QWidget *HostMainWindow() const { return m_mainWnd; }

    QWidget *PaneWidget() const { return m_pane.data(); }
    void OnMainWndCreated();
    void AddToolbarButton();
    // Tool-bar buttons announced and panes handed to the host (tests).
    int ButtonsAdded() const { return m_buttons; }
    int PanesAdded() const { return m_panes; }
    // The folder the button's picture is read from (the host program's).
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

protected:
    virtual QWidget *MakePane() = 0;
    virtual std::wstring Caption() const = 0;
    // Called first by every Start (the plug-in's texts).
    virtual void BeforeStart() {}
    // Called once the listeners are registered by a Start that started.
    virtual void AfterStart() {}
    // Called by a Stop that stops: after the listeners are withdrawn, before
    // the pane is destroyed; then after it is destroyed.
    virtual void BeforePaneDestroyed() {}
    virtual void AfterStop() {}
    // An event of Config::extraEvents.
    virtual void OnOtherEvent(MONITOR_EVENT *) {}

private:
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnState(std::int32_t commandId, std::int32_t *state);
    static CPanePluginModule *ByCommand(std::int32_t commandId);
    std::vector<const GUID *> Events() const;

    Config m_config;
    QPointer<QWidget> m_pane;
    QWidget *m_mainWnd = nullptr;
    bool m_started = false;
    int m_buttons = 0;
    int m_panes = 0;
    std::wstring m_imageFolder;
};

} // namespace pluginkit
