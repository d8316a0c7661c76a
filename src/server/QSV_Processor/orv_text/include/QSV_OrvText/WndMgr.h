// The window table of a text-protocol processor: one window object per WinID
// the master opened, and the window commands turned into device commands.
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
// driver (guarded).
int TakeIpDecodeFlag(int32_t channel, int kind);
void ReleaseIpDecodeFlag(int32_t channel);

struct Window {
    bool ipVideo = false;
    int flag = 0;
    std::wstring sysId, winId, winType, type, channel, x, y, w, h;
    std::wstring crop[4] = {L"0", L"0", L"0", L"0"};
};

class WndMgr {
public:
    explicit WndMgr(Family family = {}) : m_family(family) {}
    void SetLink(COrvTcpClient *link);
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
    std::mutex m_lock;
    std::map<std::wstring, std::unique_ptr<Window>> m_windows;
    COrvTcpClient *m_link = nullptr;
    const Family m_family;
};

} // namespace orv
