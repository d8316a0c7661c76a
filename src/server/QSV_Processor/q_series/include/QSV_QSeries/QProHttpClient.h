// CQProHttpClient: the HTTP/JSON interface of one Q Series processor. Each
// operation is one synchronous POST through its QCL_HttpManagerApi and
// returns the reply record, or null when no reply with HTTP status 200 came.
// A record is returned whatever its "status" says; callers read it.
//
// Login: every operation but login and logout first logs in again with the
// stored credentials while no token is held. A request whose token the
// processor refuses (HTTP 401) clears the token and is sent once more after
// a new login. User names, passwords and tokens are never logged.
#pragma once

#include <QSV_QSeries/HttpManager.h>
#include <QSV_QSeries/QProRecords.h>

#include <memory>
#include <mutex>
#include <string>

class CQProHttpClient {
public:
    CQProHttpClient();
    virtual ~CQProHttpClient() = default;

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

    bool IsLogin() const;
    QCL_HttpManagerApi &GetHttpManager() { return m_manager; }

private:
    // Logs in when needed, posts, and repeats once after a refused token.
    // Null unless the exchange ended with HTTP status 200.
    std::shared_ptr<web::json::value> Post(const std::wstring &path, const web::json::value &body);
    int PostOnce(const std::wstring &path, const web::json::value &body, web::json::value &reply);

    QCL_HttpManagerApi m_manager;
    mutable std::mutex m_credentialLock;
    std::wstring m_userName;
    std::wstring m_password;
};
