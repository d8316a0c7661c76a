// The Q Series HTTP API (see QProHttpClient.h): paths and body keys of
// every operation, and the login rules.
#include <QSV_QSeries/QProHttpClient.h>
#include <QSV_QSeries/QProReaders.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_DriverFramework/DriverLog.h>

using web::json::value;
using namespace QProcessor;

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;

value Body(std::initializer_list<std::pair<const char *, int32_t>> numbers)
{
    value body = value::object();
    for (const auto &[key, number] : numbers)
        body[key] = value::number(number);
    return body;
}

template <class Record, class Reader>
std::shared_ptr<Record> Read(const std::shared_ptr<value> &reply, Reader reader)
{
    return reply ? reader(*reply) : nullptr;
}

} // namespace

CQProHttpClient::CQProHttpClient() { m_manager.SetScheme(L"http"); }

bool CQProHttpClient::IsLogin() const { return !m_manager.GetToken().empty(); }

int CQProHttpClient::PostOnce(const std::wstring &path, const value &body, value &reply)
{
    auto result = std::make_shared<std::pair<int, value>>(0, value::null());
    m_manager.InvokeJsoHttpPost(path, body, result, nullptr, L"");
    reply = result->second;
    return result->first;
}

std::shared_ptr<value> CQProHttpClient::Post(const std::wstring &path, const value &body)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!IsLogin()) {
            ReloginHttp(0);
            if (!IsLogin())
                return nullptr; // unreachable or refused: nothing is sent without a token
        }
        value reply;
        const int status = PostOnce(path, body, reply);
        if (status == kHttpOk)
            return std::make_shared<value>(std::move(reply));
        if (status != kHttpUnauthorized)
            return nullptr;
        // The processor dropped the login: log in afresh and send once more.
        m_manager.SetToken(L"");
    }
    return nullptr;
}

std::shared_ptr<QProLoginInfo> CQProHttpClient::LoginHttp(const std::wstring &userName, const std::wstring &password,
                                                         int32_t deviceId)
{
    m_manager.SetToken(L"");
    {
        std::lock_guard l(m_credentialLock);
        m_userName = userName;
        m_password = password;
    }
    value body = Body({{"deviceId", deviceId}});
    body["username"] = value::string(shared::UTF16ToUTF8(userName));
    body["password"] = value::string(shared::UTF16ToUTF8(password));
    value reply;
    if (PostOnce(L"/api/user/login", body, reply) != kHttpOk) {
        DRVFW_LOG_INFO(L"{0} connection failure.", MORAVIK_Q5_MODEL);
        return nullptr;
    }
    auto record = qseries::ParseLoginInfo(reply);
    if (record->status == 0) {
        m_manager.SetToken(record->token);
        DRVFW_LOG_INFO(L"{0} connection successfully.", MORAVIK_Q5_MODEL);
    }
    return record;
}

std::shared_ptr<QProLoginInfo> CQProHttpClient::ReloginHttp(int32_t deviceId)
{
    std::wstring user, password;
    {
        std::lock_guard l(m_credentialLock);
        user = m_userName;
        password = m_password;
    }
    return LoginHttp(user, password, deviceId);
}

std::shared_ptr<HttpReply> CQProHttpClient::LogoutHttp(int32_t deviceId)
{
    value reply;
    const int status = PostOnce(L"/api/user/logout", Body({{"deviceId", deviceId}}), reply);
    m_manager.SetToken(L"");
    return status == kHttpOk ? qseries::ParseHttpReply(reply) : nullptr;
}

std::shared_ptr<QProScreenInfoList> CQProHttpClient::ReadScreenListHttp(int32_t deviceId)
{
    return Read<QProScreenInfoList>(Post(L"/api/screen/readAllList", Body({{"deviceId", deviceId}})),
                                    qseries::ParseScreenInfoList);
}

std::shared_ptr<QProScreenInfo> CQProHttpClient::ReadScreenDetailHttp(int32_t screenId, int32_t deviceId)
{
    return Read<QProScreenInfo>(
        Post(L"/api/screen/readDetail", Body({{"deviceId", deviceId}, {"screenId", screenId}})),
        qseries::ParseScreenInfo);
}

std::shared_ptr<QProCreateLayer> CQProHttpClient::CreateLayerHttp(const std::shared_ptr<QPorScreenLayer> &layer)
{
    if (!layer)
        return nullptr;
    const QPorScreenLayer &l = *layer;
    value body = Body({{"deviceId", l.deviceId}, {"screenId", l.screenId}});
    value general = Body({{"flipType", l.general.filpType},
                          {"sizeType", l.general.sizeType},
                          {"type", l.general.type},
                          {"zorder", l.general.zorder}});
    general["isFreeze"] = value::boolean(l.general.isFreeze);
    general["name"] = value::string(shared::UTF16ToUTF8(l.general.name));
    body["general"] = general;
    body["lock"] = Body({{"lock", l.lock}});
    value source = Body({{"connectCapacity", l.source.connectCapacity},
                         {"cropId", l.source.cropId},
                         {"inputId", l.source.inputId},
                         {"streamId", l.source.streamId},
                         {"interfaceType", l.source.interfaceType},
                         {"sourceType", l.source.sourceType}});
    source["name"] = value::string(shared::UTF16ToUTF8(l.source.name));
    body["source"] = source;
    body["window"] =
        Body({{"width", l.window.width}, {"height", l.window.height}, {"x", l.window.x}, {"y", l.window.y}});
    return Read<QProCreateLayer>(Post(L"/api/layer/create", body), qseries::ParseCreateLayer);
}

std::shared_ptr<HttpReply> CQProHttpClient::DeleteLayerHttp(int32_t screenId, int32_t layerId, int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/delete", Body({{"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::DeleteLayerBatchHttp(int32_t screenId, int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/deleteBatch", Body({{"deviceId", deviceId}, {"screenId", screenId}, {"model", 0}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerWindowHttp(int32_t screenId, int32_t layerId, int32_t width,
                                                                 int32_t height, int32_t x, int32_t y,
                                                                 int32_t deviceId)
{
    return Read<HttpReply>(Post(L"/api/layer/writeWindow", Body({{"deviceId", deviceId},
                                                                 {"screenId", screenId},
                                                                 {"layerId", layerId},
                                                                 {"width", width},
                                                                 {"height", height},
                                                                 {"x", x},
                                                                 {"y", y}})),
                           qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerLockHttp(int32_t lock, int32_t screenId, int32_t layerId,
                                                               int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/writeLock",
             Body({{"lock", lock}, {"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<QProSetLayerZOrder> CQProHttpClient::WriteLayerZIndexHttp(int32_t action, int32_t screenId,
                                                                          int32_t layerId, int32_t deviceId)
{
    return Read<QProSetLayerZOrder>(Post(L"/api/layer/writeZIndex", Body({{"layersZOrderAct", action},
                                                                          {"deviceId", deviceId},
                                                                          {"screenId", screenId},
                                                                          {"layerId", layerId}})),
                                    qseries::ParseSetLayerZOrder);
}

std::shared_ptr<QPorInputInfoList> CQProHttpClient::ReadInputListHttp(int32_t deviceId)
{
    return Read<QPorInputInfoList>(Post(L"/api/input/readList", Body({{"deviceId", deviceId}})),
                                   qseries::ParseInputInfoList);
}

std::shared_ptr<QProIPCSourceListInfo> CQProHttpClient::ReadIPCSourceListHttp(int32_t pageIndex, int32_t pageSize,
                                                                              int32_t montage, int32_t deviceId)
{
    return Read<QProIPCSourceListInfo>(Post(L"/api/ipc/IPCSourceList", Body({{"deviceId", deviceId},
                                                                             {"isMontage", montage},
                                                                             {"seqPageIndex", pageIndex},
                                                                             {"seqPageSize", pageSize}})),
                                       qseries::ParseIPCSourceList);
}

std::shared_ptr<QProIPCChannelListInfo> CQProHttpClient::ReadIPCChannelListHttp(int32_t sourceId, int32_t deviceId)
{
    return Read<QProIPCChannelListInfo>(
        Post(L"/api/ipc/IPCChannelList", Body({{"deviceId", deviceId}, {"sourceId", sourceId}})),
        qseries::ParseIPCChannelList);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteScreenBrightnessHttp(int32_t brightness, int32_t screenId,
                                                                      int32_t deviceId)
{
    return Read<HttpReply>(Post(L"/api/screen/writeBrightness",
                                Body({{"deviceId", deviceId}, {"screenId", screenId}, {"brightness", brightness}})),
                           qseries::ParseHttpReply);
}
