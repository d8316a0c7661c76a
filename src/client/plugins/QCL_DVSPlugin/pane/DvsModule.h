// The distribution-box plug-in's life: start (three listeners: the main
// window's creation, the tool-bar button's down and up), the main window's
// creation (the tool-bar button 5000 again each time, the pane once, handed
// to the host hidden at the bottom), and stop, which withdraws the
// listeners and destroys the pane (its notifier and worker go with it), so
// nothing calls into the library after it is unloaded. GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>
#include <string>

namespace dvsplugin {

class CCodecBoxDlg;

inline constexpr std::int32_t kDvsToolbarCommand = 5000, kDvsToolbarPosition = 10, kDvsPaneKey = 1,
                              kDvsPanePlacement = 0x108;

class CDvsModule {
public:
    static CDvsModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    bool Started() const { return m_started; }

    CCodecBoxDlg *Pane() const;
    void OnMainWndCreated();
    void AddToolbarButton();
    // Tool-bar buttons announced and panes handed to the host (tests).
    int ButtonsAdded() const { return m_buttons; }
    int PanesAdded() const { return m_panes; }
    // The folder the button's picture is read from (the host program's).
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnToolbarButtonClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t GetToolbarButtonState(std::int32_t commandId, std::int32_t *state);

private:
    CDvsModule() = default;

    bool m_started = false;
    int m_buttons = 0;
    int m_panes = 0;
    std::wstring m_imageFolder;
};

} // namespace dvsplugin
