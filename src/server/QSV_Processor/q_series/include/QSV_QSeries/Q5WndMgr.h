// The window table of one Q Series processor: a window is a layer of one of
// the processor's screens, named by the window's "WinID". Every table
// operation but SetLink holds the table's mutex across its HTTP requests, so
// the window commands of one processor run one at a time.
//
// Results are driver result codes: 0, 0x80000000 (no link, no window, a
// failed request, an option the processor's API has no request for),
// 0x1002 (a request the processor did not answer in time) or 0x100C (a
// layer move the processor refused).
#pragma once

#include <QSV_QSeries/QProHttpClient.h>

#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_DriverInterface/PropertyRecords.h>

#include <map>
#include <memory>
#include <mutex>

namespace qseries {

inline constexpr uint32_t kStatusFailure = 0x80000000u;
inline constexpr uint32_t kStatusMoveRefused = 0x100Cu;

// What a request that failed is answered with: the drivers' time-out when
// the processor did not answer it in time (on the calling thread), else
// `otherwise`.
inline PROC_RESULT RequestFailure(uint32_t otherwise = kStatusFailure)
{
    return MakeDriverResult(CQProHttpClient::LastRequestTimedOut() ? kProcStatusTimeout : otherwise);
}

// One window: a layer of screen `screenId`.
class OrdinalyWnd {
public:
    virtual ~OrdinalyWnd() = default;
    virtual PROC_RESULT SetLink(std::shared_ptr<CQProHttpClient> link);
    virtual PROC_RESULT SetContext(int32_t context);
    virtual PROC_RESULT Open(PROC_PARAM_MAP &params);
    virtual PROC_RESULT Restore(PROC_PARAM_MAP &params);
    virtual PROC_RESULT Close();
    virtual PROC_RESULT Move(PROC_PARAM_MAP &params);
    virtual PROC_RESULT SetOption(PROC_PARAM_MAP &params);
    virtual PROC_RESULT GetExtraParams(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values);
    virtual PROC_RESULT GetPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description);

    int32_t screenId = -1;
    int32_t layerId = -1;
    std::shared_ptr<QProcessor::QProScreenInfo> screenInfo;
    std::wstring sysId, winId, winType, type;
    int32_t sourceType = 1;
    std::wstring channel, x, y, w, h;
    int32_t context = 0;
    std::shared_ptr<CQProHttpClient> link;
    int32_t originX = -1, originY = -1; // -1: not read yet

protected:
    void StoreTexts(const PROC_PARAM_MAP &params);
    // Reads the screen detail; the first output interface gives the origin.
    void RefreshScreen();
    // The layer of this window's "WinID" on its screen, or -1.
    int32_t FindLayer();
};

class TailorWnd : public OrdinalyWnd {
public:
    PROC_RESULT Move(PROC_PARAM_MAP &params) override;
    PROC_RESULT GetExtraParams(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values) override;
    PROC_RESULT GetPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description) override;

    std::wstring tailorLeft = L"0", tailorTop = L"0", tailorRight = L"0", tailorBottom = L"0";
};

class IpVideoWnd : public TailorWnd {
public:
    PROC_RESULT Open(PROC_PARAM_MAP &params) override;
    PROC_RESULT Close() override;
};

class WndMgr {
public:
    virtual ~WndMgr() = default;
    PROC_RESULT SetLink(std::shared_ptr<CQProHttpClient> link);
    PROC_RESULT CreateWnd(PROC_PARAM_MAP &params);
    PROC_RESULT RestoreWnd(PROC_PARAM_MAP &params);
    PROC_RESULT MoveWnd(PROC_PARAM_MAP &params);
    PROC_RESULT CloseWnd(PROC_PARAM_MAP &params);
    PROC_RESULT CloseAllWnd(PROC_PARAM_MAP &params);
    PROC_RESULT SetWndOption(PROC_PARAM_MAP &params);
    virtual PROC_RESULT GetWndExtraParams(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values);
    virtual PROC_RESULT GetWndPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description);

    size_t Count();
    // The layer id of a window, or -1 when the table has no such window.
    int32_t LayerOf(const std::wstring &winId);

private:
    PROC_RESULT OpenOrRestore(PROC_PARAM_MAP &params, bool restore);
    template <class Fn> PROC_RESULT WithWindow(PROC_PARAM_MAP &params, Fn &&fn);

    std::mutex m_lock;
    std::map<std::wstring, std::unique_ptr<OrdinalyWnd>> m_windows;
    std::shared_ptr<QProcessor::QProScreenInfoList> m_screenList;
    std::shared_ptr<CQProHttpClient> m_link;
};

} // namespace qseries
