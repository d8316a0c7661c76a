// The switching view of one central-control host: the kind buttons on the
// left (volume first; the screen button stays hidden), the device page of
// the chosen kind on the right, open all and close all at the top (every
// page) and at the bottom (the page shown).
//
// Sending: a page's command, or the commands of open all / close all, go
// into one CENTRAL_CONTROL_STATE (0x8100) sent on the view's request worker,
// one request at a time and in order, so a click returns at once and the
// GUI thread never waits on the master. A set-value of an item waiting last
// behind the request in flight is replaced by a newer set-value of the same
// item (a drag ends with its last value and never queues dozens); on/off,
// mode and the other commands are never merged, and nothing overtakes. A failed request shows the
// per-resource result window and puts the screen, light, volume and
// air-conditioner tiles it named back to the view's items from when it
// opened; curtain tiles keep their look.
//
// Pushed states of the host (forwarded by the pane as CCentralStateEvent)
// refresh the screen, light, volume and air-conditioner pages. Modal; GUI
// thread only.
#pragma once

#include "control/CentralDevicePages.h"

#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>

class CSUIBox;
class CSUIButton;
class CSUIStatic;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace centralctl {

inline constexpr unsigned kMsgCentralState = 0x07E8;

// 0x07E8 to the switching view: the pushed state of its host (shared, read only).
class CCentralStateEvent : public ui::WindowMessageEvent {
public:
    explicit CCentralStateEvent(std::shared_ptr<const CENTRAL_RESOURCE> host)
        : ui::WindowMessageEvent(kMsgCentralState, 0, 0), host(std::move(host))
    {}
    std::shared_ptr<const CENTRAL_RESOURCE> host;
};

class CCentralConfigOverallDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Control : int {
        IDC_DEVICE_ALL = 1101,
        IDC_OPEN_ALL = 1102,
        IDC_CLOSE_ALL = 1103,
        IDC_KIND_PANEL = 1104,
        IDC_KIND_SCREEN = 1105,
        IDC_KIND_VOLUME = 1106,
        IDC_KIND_LIGHT = 1107,
        IDC_KIND_AC = 1108,
        IDC_KIND_CURTAIN = 1109,
        IDC_PAGE_PANEL = 1110,
        IDC_PAGE_OPEN_ALL = 1111,
        IDC_PAGE_CLOSE_ALL = 1112,
    };
    static constexpr unsigned kSendTimeoutMs = 5000, kErrorTimeoutMs = 3000;
    static constexpr int kClientWidth = 886, kClientHeight = 559;

    CCentralConfigOverallDlg(QWidget *pane, std::shared_ptr<const CENTRAL_RESOURCE> host);
    ~CCentralConfigOverallDlg() override;

    // ---- Pages ------------------------------------------------------------------------------------
    // The page of a kind (CENTRAL_KIND_*), or null.
    CCentralDeviceBasePage *Page(int kind) const;
    CCentralDeviceBasePage *CurrentPage() const { return m_current; }
    void SelectDevicePage(int id);

    // ---- Commands ---------------------------------------------------------------------------------
    void OnBnClickedOpenAll();
    void OnBnClickedCloseAll();
    void OnBnClickedPageOpenAll();
    void OnBnClickedPageCloseAll();
    // Gathers the pages' queued commands into one request and queues it;
    // true when nothing had to be sent or it was queued.
    bool SendPendingCommands();
    void RestoreFailedItems(const CENTRAL_CONTROL_STATE &state);
    void OnCentralControlState(const CENTRAL_RESOURCE &pushed);
    // Requests queued behind the one in flight, and whether one is in flight.
    std::size_t QueuedRequests() const { return m_queue.size(); }
    bool RequestInFlight() const { return m_inFlight; }

    // ---- Replaceable calls (tests) ------------------------------------------------------------------
    // Sends one request on the worker: the status (0 success) and, on
    // failure, the per-resource errors.
    std::function<std::uint64_t(const CENTRAL_CONTROL_STATE &, std::list<RESOURCE_ERROR_INFO> &)> sendState;
    // Shows a failure's per-resource result window (GUI thread).
    std::function<void(std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CSUIButton *MakeButton(int id, const wchar_t *key, const wchar_t *fallback, const QImage *image);
    CSUIButton *MakeKindButton(int id, const wchar_t *key, const wchar_t *fallback, const wchar_t *icon);
    void LayoutControls();
    void Queue(CENTRAL_CONTROL_STATE state);
    void Pump();
    std::array<CCentralDeviceBasePage *, 5> Pages() const;

    std::shared_ptr<const CENTRAL_RESOURCE> m_host;
    // Screen, volume, lights, air conditioner, curtain: the order of building.
    CCentralDeviceScreenPage *m_screen = nullptr;
    CCentralDeviceVolumePage *m_volume = nullptr;
    CCentralDeviceLightsPage *m_lights = nullptr;
    CCentralDeviceAirCondPage *m_ac = nullptr;
    CCentralDeviceCurtainPage *m_curtain = nullptr;
    CCentralDeviceBasePage *m_current = nullptr;
    QImage m_onImage, m_offImage;
    std::deque<CENTRAL_CONTROL_STATE> m_queue;
    bool m_inFlight = false;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace centralctl
