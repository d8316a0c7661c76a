// CQProHttpClient: the HTTP/JSON interface of one Q Series processor. Each
// operation is one synchronous POST through its QCL_HttpManagerApi and
// returns the reply record, or null when no reply with HTTP status 200 came.
// A record is returned whatever its "status" says; callers read it.
//
// The start-up state and the language mode answer a failed exchange with a
// record at its defaults whose httpCode tells the failure (-1, or the HTTP
// status).
//
// Login: every operation but login and logout first logs in again with the
// stored credentials while no token is held; only a login exchange that
// failed stops the request (a refused login lets it go without a token, and
// the processor's answer tells the caller). A request whose token the
// processor refuses (HTTP 401) clears the token and is sent once more after
// a new login. User names, passwords and tokens are never logged.
//
// Threads: operations may be called from several threads; the manager sends
// one exchange at a time. KeepAlive blocks the thread its owner runs it on.
#pragma once

#include <QSV_QSeries/HttpManager.h>
#include <QSV_QSeries/QProRecords.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CQProHttpClient {
public:
    CQProHttpClient();
    virtual ~CQProHttpClient() = default;

    // Time-out of each exchange, in microseconds (the manager's unit): 2 s.
    static constexpr uint32_t kRequestTimeoutUs = 2'000'000;

    std::shared_ptr<QProcessor::QProLoginInfo> LoginHttp(const std::wstring &userName, const std::wstring &password,
                                                         int32_t deviceId);
    std::shared_ptr<QProcessor::QProLoginInfo> ReloginHttp(int32_t deviceId);
    std::shared_ptr<HttpReply> LogoutHttp(int32_t deviceId);
    std::shared_ptr<QProcessor::QProScreenInfoList> ReadScreenListHttp(int32_t deviceId);
    std::shared_ptr<QProcessor::QProScreenInfo> ReadScreenDetailHttp(int32_t screenId, int32_t deviceId);
    std::shared_ptr<QProcessor::QProCreateLayer> CreateLayerHttp(const std::shared_ptr<QProcessor::QPorScreenLayer> &layer);
    std::shared_ptr<HttpReply> DeleteLayerHttp(int32_t screenId, int32_t layerId, int32_t deviceId);
    std::shared_ptr<HttpReply> DeleteLayerBatchHttp(int32_t screenId, int32_t deviceId);
    std::shared_ptr<HttpReply> WriteLayerWindowHttp(int32_t screenId, int32_t layerId, int32_t width, int32_t height,
                                                    int32_t x, int32_t y, int32_t deviceId);
    std::shared_ptr<HttpReply> WriteLayerLockHttp(int32_t lock, int32_t screenId, int32_t layerId, int32_t deviceId);
    std::shared_ptr<QProcessor::QProSetLayerZOrder> WriteLayerZIndexHttp(int32_t action, int32_t screenId,
                                                                         int32_t layerId, int32_t deviceId);
    std::shared_ptr<QProcessor::QPorInputInfoList> ReadInputListHttp(int32_t deviceId);
    std::shared_ptr<QProcessor::QProIPCSourceListInfo> ReadIPCSourceListHttp(int32_t pageIndex, int32_t pageSize,
                                                                             int32_t montage, int32_t deviceId);
    std::shared_ptr<QProcessor::QProIPCChannelListInfo> ReadIPCChannelListHttp(int32_t sourceId, int32_t deviceId);
    std::shared_ptr<HttpReply> WriteScreenBrightnessHttp(int32_t brightness, int32_t screenId, int32_t deviceId);

    std::shared_ptr<QProcessor::QProInitStatusInfo> ReadInitStatus(int32_t deviceId);
    std::shared_ptr<QProcessor::QProGeneralIntOneInfo> ReadLanguageMode(int32_t deviceId);
    std::shared_ptr<QProcessor::QProDevDetailInfo> ReadDeviceDetail(int32_t deviceId);
    std::shared_ptr<QProcessor::QProVideoServerInfo> ReadVideoServerInfo(int32_t deviceId);
    std::shared_ptr<QProcessor::QPorOutputInfoList> ReadOutputList(int32_t deviceId);
    std::shared_ptr<QProcessor::QProIPCSoltListInfo> ReadIPCSlotList(int32_t deviceId);
    // The window of a layer, taken from the layer record.
    std::shared_ptr<HttpReply> WriteLayerWindowHttp(const std::shared_ptr<QProcessor::QPorScreenLayer> &layer);
    std::shared_ptr<HttpReply> FreezeLayer(int32_t enable, int32_t screenId, int32_t layerId, int32_t deviceId);
    // Both post to "/api/layer/writeSource"; the processor tells them apart
    // by the keys present.
    std::shared_ptr<HttpReply> WriteLayerFlip(int32_t flipType, int32_t screenId, int32_t layerId, int32_t deviceId);
    std::shared_ptr<HttpReply> WriteLayerSource(const QProcessor::QProLayerSource &source, int32_t screenId,
                                                int32_t layerId, int32_t deviceId);

    // Every IP-camera source of the processor: pages of kIPCSourcePageSize
    // ("seqPageIndex" 1, 2 ...) until a page comes back short or empty,
    // "nums" sources have been seen, or kMaxIPCSourcePages pages were read
    // (a processor that repeats itself cannot loop us). `visit` gets each
    // source. False when the first page could not be read.
    static constexpr int32_t kIPCSourcePageSize = 50;
    static constexpr int32_t kMaxIPCSourcePages = 200;
    bool ReadAllIPCSources(const std::function<void(const QProcessor::QProIPCSourceInfo &)> &visit,
                           int32_t deviceId = 0);

    // The session watch: while enabled and logged in, reads the language
    // mode every interval; a failed exchange logs "Q Series connection
    // lost." and ends it. LogoutHttp and DisableKeepAlive end it within the
    // current pass. Never logs in by itself.
    void EnableKeepAlive();
    void DisableKeepAlive();
    bool KeepAliveRunning() const { return m_keepAliveRunning.load(); }
    void SetKeepAliveIntervalMs(int intervalMs) { m_keepAliveIntervalMs = intervalMs; }
    void KeepAlive();

    bool IsLogin() const;
    QCL_HttpManagerApi &GetHttpManager() { return m_manager; }
    // Whether the calling thread's last request (its last exchange, the
    // login before it included) got no answer within the time-out: the
    // driver answers that as a time-out rather than as a plain failure.
    static bool LastRequestTimedOut();

private:
    // Logs in when needed, posts, and repeats once after a refused token.
    // Null unless the exchange ended with HTTP status 200; `status` gets the
    // last exchange's status (-1 failed, 0 when nothing was sent).
    std::shared_ptr<web::json::value> Post(const std::wstring &path, const web::json::value &body,
                                           int *status = nullptr);
    int PostOnce(const std::wstring &path, const web::json::value &body, web::json::value &reply);

    QCL_HttpManagerApi m_manager;
    mutable std::mutex m_credentialLock;
    std::wstring m_userName;
    std::wstring m_password;

    std::atomic<bool> m_keepAliveRunning{false};
    std::atomic<int> m_keepAliveIntervalMs{3000};
    std::mutex m_keepAliveLock;
    std::condition_variable m_keepAliveWake;
};
