// The recording host and the shared test pieces (see SdkTestSupport.h).
#include "SdkTestSupport.h"

#include <QSV_Logger/TvkLoggerMgr.h>
#include <log4cplus/spi/loggingevent.h>
#include <platform/export.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace sdktest {

HostRecorder &HostRecorder::Get()
{
    static HostRecorder r;
    return r;
}
void HostRecorder::Reset()
{
    std::lock_guard l(m_lock);
    m_calls.clear();
    m_store.clear();
    m_modified.clear();
}
std::vector<std::string> HostRecorder::Calls()
{
    std::lock_guard l(m_lock);
    return m_calls;
}
void HostRecorder::Record(std::string call)
{
    std::lock_guard l(m_lock);
    m_calls.push_back(std::move(call));
}
void HostRecorder::Store(std::shared_ptr<TVK_RESOURCE> r)
{
    std::lock_guard l(m_lock);
    m_store.push_back(std::move(r));
}
std::shared_ptr<TVK_RESOURCE> HostRecorder::Find(int type, const std::wstring &id)
{
    std::lock_guard l(m_lock);
    for (const auto &r : m_store)
        if (r->type == type && r->oid == id)
            return r;
    return nullptr;
}
TVK_RESOURCE_LIST HostRecorder::Modified()
{
    std::lock_guard l(m_lock);
    return m_modified;
}
void HostRecorder::SetModified(const TVK_RESOURCE_LIST &list)
{
    std::lock_guard l(m_lock);
    m_modified = list;
}

class LogCapture::Appender : public log4cplus::Appender {
public:
    ~Appender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> Lines() const
    {
        std::lock_guard l(m_lock);
        return m_lines;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        std::lock_guard l(m_lock);
        m_lines.push_back(event.getMessage());
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

LogCapture::LogCapture()
{
    m_raw = new Appender();
    m_appender = log4cplus::SharedAppenderPtr(m_raw);
    auto log = tvk_logger::CTvkLoggerMgr::GetLog("HTTPCLIENTSDK");
    log.setLogLevel(log4cplus::ALL_LOG_LEVEL);
    log.addAppender(m_appender);
}
LogCapture::~LogCapture() { tvk_logger::CTvkLoggerMgr::GetLog("HTTPCLIENTSDK").removeAppender(m_appender); }
std::vector<std::string> LogCapture::Lines() const { return m_raw->Lines(); }
std::size_t LogCapture::Count(const std::string &text) const
{
    const auto lines = Lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; }));
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "httpsdk_XXXXXX").string();
    if (char *made = mkdtemp(pattern.data()))
        m_path = made;
}
TempFolder::~TempFolder()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

httpsdk::Settings WriteConfig(const TempFolder &folder, const std::string &keys)
{
    httpsdk::Settings s{folder.Path() / "config.ini", folder.Path() / "HulvanHttpHead.txt",
                        folder.Path() / "HulvanPinParam.xml"};
    std::ofstream(s.configFile) << "[VORLAROOT]\n" << keys;
    return s;
}

std::string PlatformKeys(std::uint16_t port, const std::string &more)
{
    return "HostIP=127.0.0.1\nPort=" + std::to_string(port) + "\n" + more;
}

std::unique_ptr<dbsim::PlatformSimulator> StartPlatform()
{
    auto sim = std::make_unique<dbsim::PlatformSimulator>();
    EXPECT_TRUE(sim->Start());
    return sim;
}

} // namespace sdktest

// ---- the recording host's exports ---------------------------------------------

using sdktest::HostRecorder;
using httpsdk::Result;
using httpsdk::SharedMsgList;

namespace {
std::string Ids(const TVK_RESOURCE_LIST &l)
{
    std::string out;
    for (const auto &r : l)
        out += (out.empty() ? "" : ",") + shared::UTF16ToUTF8(r->oid);
    return out;
}
std::string U8(const std::wstring &w) { return shared::UTF16ToUTF8(w); }
void AddMessage(SharedMsgList *messages)
{
    if (messages)
        messages->push_back(std::make_shared<TVKMSG>());
}
} // namespace

PLEXA_EXTERN_C void BroadcastTVKMsg(const SharedMsgList &messages)
{
    HostRecorder::Get().Record("broadcast " + std::to_string(messages.size()));
}
PLEXA_EXTERN_C Result UpdateResourceEx(const std::wstring &group, int type, const TVK_RESOURCE_LIST &records,
                                       SharedMsgList *messages)
{
    HostRecorder::Get().Record("update " + U8(group) + (type == 1 ? " group " : " signal ") + Ids(records));
    AddMessage(messages);
    return httpsdk::MakeResult(0);
}
PLEXA_EXTERN_C Result DeleteResourceEx(const TVK_RESOURCE_LIST &records, SharedMsgList *)
{
    HostRecorder::Get().Record("delete " + Ids(records));
    return httpsdk::MakeResult(0);
}
PLEXA_EXTERN_C Result DeleteSignalOfGroup(const TVK_RESOURCE_LIST &records, SharedMsgList *)
{
    HostRecorder::Get().Record("delsig " + Ids(records));
    return httpsdk::MakeResult(0);
}
PLEXA_EXTERN_C Result AddResourceEx(const std::wstring &group, int, const TVK_RESOURCE_LIST &records, SharedMsgList *)
{
    std::string names;
    for (const auto &r : records)
        names += U8(r->name);
    HostRecorder::Get().Record("add " + U8(group) + " <- " + Ids(records) + " " + names);
    return httpsdk::MakeResult(0);
}
PLEXA_EXTERN_C Result GetTVKResouce(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    out = HostRecorder::Get().Find(type, id);
    return httpsdk::MakeResult(out ? 0 : 0x1003);
}
PLEXA_EXTERN_C Result ModifyResource(int, const TVK_RESOURCE_LIST &records, SharedMsgList &messages)
{
    std::string outputs;
    for (const auto &r : records)
        if (auto m = std::dynamic_pointer_cast<MATRIX_RESOURCE>(r))
            outputs = std::to_string(m->outport.size());
    HostRecorder::Get().Record("modify " + Ids(records) + " outputs=" + outputs);
    HostRecorder::Get().SetModified(records);
    messages.push_back(std::make_shared<TVKMSG>());
    return httpsdk::MakeResult(0);
}
