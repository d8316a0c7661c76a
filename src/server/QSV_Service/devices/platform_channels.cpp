// The platform channel read (see platform_channels.h).
#include "platform_channels.h"

#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <plexa_http/HttpGet.h>

#include <cpprest/json.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>

namespace qsv {

namespace {

// A copy of the stored matrix record of its own class, to change and store;
// null for a record of another class.
std::shared_ptr<MATRIX_RESOURCE> CopyMatrix(const TVK_RESOURCE_PTR &r)
{
    if (!r)
        return nullptr;
    const std::type_info &t = typeid(*r);
    if (t == typeid(MATRIX_RESOURCE))
        return std::make_shared<MATRIX_RESOURCE>(static_cast<const MATRIX_RESOURCE &>(*r));
    if (t == typeid(DVS_RESOURCE))
        return std::make_shared<DVS_RESOURCE>(static_cast<const DVS_RESOURCE &>(*r));
    if (t == typeid(DISTRIBUTOR_RESOURCE))
        return std::make_shared<DISTRIBUTOR_RESOURCE>(static_cast<const DISTRIBUTOR_RESOURCE &>(*r));
    if (t == typeid(MARK_BOX_RESOURCE))
        return std::make_shared<MARK_BOX_RESOURCE>(static_cast<const MARK_BOX_RESOURCE &>(*r));
    return nullptr;
}

std::wstring Text(const web::json::value &v) { return FromUtf8(v.as_string()); }

} // namespace

CPlatformChannels &CPlatformChannels::GetInstance()
{
    static CPlatformChannels instance;
    return instance;
}

CPlatformChannels::CPlatformChannels(CTVKResourceMgr *resources, int requestTimeoutMs)
    : m_resources(resources), m_requestTimeoutMs(requestTimeoutMs)
{}

CPlatformChannels::~CPlatformChannels() { Wait(); }

CTVKResourceMgr &CPlatformChannels::Resources() const
{
    return m_resources ? *m_resources : CTVKResourceMgr::GetInstance();
}

void CPlatformChannels::Wait()
{
    std::unique_lock lock(m_lock);
    m_ended.wait(lock, [this] { return !m_running; });
    if (m_worker.joinable())
        m_worker.join();
}

TVKRESULT CPlatformChannels::UpdateDeviceChannel(const std::wstring &host, std::uint16_t port, int type,
                                                 const std::wstring &deviceId, const std::set<int32_t> &kinds,
                                                 int waitMs)
{
    std::unique_lock lock(m_lock);
    if (m_running)
        return MakeMasterResult(kStatusAnyFailed);
    if (m_worker.joinable())
        m_worker.join(); // ended already
    m_running = true;
    try {
        m_worker = std::thread(&CPlatformChannels::Run, this, ToUtf8(host), port, type, deviceId, kinds);
    } catch (...) {
        m_running = false;
        ServiceLog(LogLevel::Error, "CPlatformChannels::UpdateDeviceChannel", "the read could not be started");
        return MakeMasterResult(kStatusAnyFailed);
    }
    m_ended.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_running; });
    return MakeMasterResult(kStatusOk);
}

void CPlatformChannels::Run(std::string host, std::uint16_t port, int type, std::wstring deviceId,
                            std::set<int32_t> kinds)
{
    const std::string device = ToUtf8(deviceId);
    try {
        ServiceLog(LogLevel::Info, "CPlatformChannels::Run", "reading the outputs of " + device + " from " + host);
        const plexa::http::HttpReply reply = plexa::http::Get(host, port, "api/open/outputs/all", m_requestTimeoutMs);
        std::vector<SPATH_OUTPUT_STATIC> channels;
        if (reply.status != 200) {
            ServiceLog(LogLevel::Warn, "CPlatformChannels::Run",
                       "no outputs from " + host + ": " +
                           (reply.status < 0 ? reply.error : "HTTP status " + std::to_string(reply.status)));
        } else if (!ParseOutputs(reply.body, kinds, channels)) {
            ServiceLog(LogLevel::Warn, "CPlatformChannels::Run", "the answer of " + host + " holds no outputList");
        } else if (auto matrix = CopyMatrix(Resources().FindResource(type, deviceId))) {
            matrix->outport = std::move(channels);
            matrix->outportcount = static_cast<uint32_t>(matrix->outport.size());
            matrix->extra[L"Outputs"] = std::to_wstring(matrix->outport.size());
            OPRESULT_LIST results;
            TVKMSG_LIST messages;
            Resources().ModifyResource(RT_MATRIX, {matrix}, results, messages, true);
            BroadcastMessages(messages);
        }
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Error, "CPlatformChannels::Run", device + ": " + e.what());
    }
    {
        std::lock_guard lock(m_lock);
        m_running = false;
    }
    m_ended.notify_all();
}

bool CPlatformChannels::ParseOutputs(const std::string &json, const std::set<int32_t> &kinds,
                                     std::vector<SPATH_OUTPUT_STATIC> &channels)
{
    web::json::value root;
    try {
        root = web::json::value::parse(json);
    } catch (...) {
        return false;
    }
    if (!root.is_object() || !root.has_array_field("outputList"))
        return false;
    for (const auto &element : root.at("outputList").as_array()) {
        SPATH_OUTPUT_STATIC channel;
        channel.support = kinds;
        if (!element.is_object()) {
            channels.push_back(std::move(channel));
            continue;
        }
        const bool hasId = element.has_string_field("outputId");
        const bool hasName = element.has_string_field("showName");
        const bool hasDepart = element.has_string_field("departId");
        if (hasId) {
            const std::wstring id = Text(element.at("outputId"));
            channel.logicno = static_cast<uint32_t>(std::wcstoul(id.c_str(), nullptr, 10));
        }
        if (hasId && hasName && hasDepart)
            channel.desc = Text(element.at("departId")) + L"-" + Text(element.at("showName"));
        if (!hasId || !hasName || !hasDepart)
            ServiceLog(LogLevel::Warn, "CPlatformChannels::ParseOutputs",
                       "an output lacks outputId, showName or departId");
        channels.push_back(std::move(channel));
    }
    return true;
}

} // namespace qsv
