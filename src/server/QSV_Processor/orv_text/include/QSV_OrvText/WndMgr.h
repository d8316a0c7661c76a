// The window table of a framework processor: one window object per WinID
// the master opened, and the window commands handed to the processor's link.
// The link does the device side: the text-protocol families encode commands
// for their TCP client (TextWindowLink), the Orv620T kit client calls the kit.
// Every table operation holds the table's mutex across the device call, so
// the window commands of one processor run one at a time.
#pragma once

#include <QSV_DriverInterface/PropertyRecords.h>
#include <QSV_OrvText/OrvEncoders.h>

#include <map>
#include <memory>
#include <mutex>

namespace orv {

// Decode control flags per capture channel, shared by the processors of one
// driver (guarded). Take hands out the lowest free slot of the kind's flags
// (kind 0: flag 3; kinds 1 and 2: 17 and up); Release gives back the slot of
// a flag Take handed out, so that a later window of the channel may take it.
int TakeIpDecodeFlag(int32_t channel, int kind);
void ReleaseIpDecodeFlag(int32_t channel, int flag);
// How many windows hold flags of the channel (tests).
int IpDecodeFlagsHeld(int32_t channel);

// Each processor system numbers its windows inside a block of its own:
// numbers 0 .. kWindowsPerSystem - 1, the device's window number being the
// number plus (SysId - 1) x kWindowsPerSystem. The master's window ids are
// process-wide, so the table gives each window the lowest number free in its
// system; a system whose block is full refuses a new window.
inline constexpr int32_t kWindowsPerSystem = 200;
inline constexpr uint32_t kStatusSystemFull = 0x80000004u;

struct Window {
    bool ipVideo = false;
    int flag = 0;
    int32_t number = -1; // inside the system's block
    std::wstring sysId, winId, winType, type, channel, x, y, w, h;
    std::wstring crop[4] = {L"0", L"0", L"0", L"0"};
};

// The device side of the window operations. Each answers a driver result;
// the parameter maps are the window's (see WndMgr).
class WindowLink {
public:
    virtual ~WindowLink() = default;
    virtual PROC_RESULT Open(PROC_PARAM_MAP &params, const SystemRects &systems) = 0;
    // `systems` is null for a crop setting.
    virtual PROC_RESULT Move(PROC_PARAM_MAP &params, const SystemRects *systems) = 0;
    // `params` holds the window's own CollectChannel, WinID and SysId.
    virtual PROC_RESULT Close(PROC_PARAM_MAP &params) = 0;
    virtual PROC_RESULT CloseAll(PROC_PARAM_MAP &params) = 0;
    // Raise or lower ("WinImageSetTop"); hide and show are refused (no
    // command carries them), lock and unlock need none (AnswerWindowFlags).
    virtual PROC_RESULT SetOption(PROC_PARAM_MAP &params) = 0;
    // The window's options as read from the device; nothing by default.
    virtual void DescribeWindow(PROC_PARAM_MAP &, PROPERTY_DESCRIPTION &) {}
    virtual PROC_RESULT SetCrop(PROC_PARAM_MAP &params) { return Move(params, nullptr); }
};

// The window flags beside a raise or lower ("WinImageSetTop" given), whose
// answer is `result`: a failure there stays the answer. Neither the text protocol nor the
// connection kit has a command that hides or shows a window's picture:
// "WinImageHide" and "WinImageShow" are answered "not supported" and
// nothing is sent, so no caller takes a picture for hidden that still
// shows. "WinLock" and "WinUnock" need no command: the lock is the
// master's own (its window style, which keeps closes, replaces and moves
// away from the window) and these processors have none to set.
PROC_RESULT AnswerWindowFlags(const PROC_PARAM_MAP &params, PROC_RESULT result);

// The text-protocol families' link: the family's encoders over a TCP client.
class TextWindowLink : public WindowLink {
public:
    TextWindowLink(Family family, std::shared_ptr<COrvTcpClient> client)
        : m_family(family), m_client(std::move(client))
    {
    }
    PROC_RESULT Open(PROC_PARAM_MAP &params, const SystemRects &systems) override;
    PROC_RESULT Move(PROC_PARAM_MAP &params, const SystemRects *systems) override;
    PROC_RESULT Close(PROC_PARAM_MAP &params) override;
    PROC_RESULT CloseAll(PROC_PARAM_MAP &params) override;
    PROC_RESULT SetOption(PROC_PARAM_MAP &params) override;
    void DescribeWindow(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description) override;

private:
    const Family m_family;
    const std::shared_ptr<COrvTcpClient> m_client;
};

// Where the drivers' tables differ.
struct WndRules {
    bool moveNeedsLink = false;        // a move without link fails (300) or succeeds silently
    bool closeAllKeepsWindows = false; // the Orv620T table keeps its windows after a close-all
};

class WndMgr {
public:
    explicit WndMgr(WndRules rules = {}) : m_rules(rules) {}
    // The link is held until the next SetLink; null while not connected.
    void SetLink(std::shared_ptr<WindowLink> link);
    PROC_RESULT OpenWnd(PROC_PARAM_MAP &params, const SystemRects &systems, bool restore);
    PROC_RESULT MoveWnd(PROC_PARAM_MAP &params, const SystemRects &systems);
    PROC_RESULT CloseWnd(PROC_PARAM_MAP &params);
    PROC_RESULT CloseAllWnd(PROC_PARAM_MAP &params);
    PROC_RESULT SetWndOption(PROC_PARAM_MAP &params);
    // The window's position and crop as read from the device, as options.
    // Success for a window in the table, whatever the device answered.
    PROC_RESULT GetWndPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description);
    // The window's crop texts as option values.
    PROC_RESULT GetWndProperty(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values);
    // Sets the window's crop ("TailorLeft" ... "TailorBottom") with a move
    // at the window's own place.
    PROC_RESULT SetWndProperty(PROC_PARAM_MAP &params);
    size_t Count();

private:
    // The lowest number free in the system's block (the window `exceptId`
    // not counted), -1 when it is full.
    int32_t FreeNumber(const std::wstring &sysId, const std::wstring &exceptId) const;
    // The window's own number and system into a device call's parameters.
    static void PutNumber(const Window &w, PROC_PARAM_MAP &params);

    std::mutex m_lock;
    std::map<std::wstring, std::unique_ptr<Window>> m_windows;
    std::shared_ptr<WindowLink> m_link;
    const WndRules m_rules;
};

} // namespace orv
