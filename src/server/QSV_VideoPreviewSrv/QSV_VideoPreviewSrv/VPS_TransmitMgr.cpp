// The preview command server (see VPS_TransmitMgr.h).
#include "VPS_TransmitMgr.h"

#include "EchoServer.h"
#include "VPS_CardWallEcho.h"
#include "VPS_Config.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <log4cplus/loggingmacros.h>

extern "C" {
#include <libavutil/log.h>
}

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <vector>
#include <sstream>

namespace vps {

namespace {

void LogVpsrv(const char *text)
{
    LOG4CPLUS_INFO(tvk_logger::CTvkLoggerMgr::GetLog("VPSRV"), text);
}



// The "<item" openings of a body, counted on its text (no document built).
std::size_t CountPullItems(const char16_t *text, std::uint32_t chars)
{
    static const std::u16string open = u"<item";
    if (!text || chars < open.size())
        return 0;
    const std::u16string_view body(text, chars);
    std::size_t count = 0;
    for (std::size_t at = body.find(open); at != std::u16string_view::npos; at = body.find(open, at + open.size()))
        ++count;
    return count;
}

} // namespace

TicketAnswer AskMasterAboutTicket(const std::wstring &ticket, const std::vector<std::wstring> &ids)
{
    return serviceauth::AskMasterAboutTicket(Request, ticket, ids);
}

CTransmitMgr &CTransmitMgr::GetInstance()
{
    static CTransmitMgr instance;
    return instance;
}

CTransmitMgr::CTransmitMgr() { RegisterHandlers(); }

CTransmitMgr::~CTransmitMgr()
{
    // First: a connection's close callback uses the pull table and the
    // plug-ins, which go below.
    CutLinks();
    Uninit();
}

void CTransmitMgr::RegisterHandlers()
{
    m_handlers[CMD_PREVIEW_START_ECHO] = [this](CRemoteClient *c, const char16_t *t, std::uint32_t n) {
        return StartEcho(c, t, n);
    };
    m_handlers[CMD_PREVIEW_PULL_DATA] = [this](CRemoteClient *c, const char16_t *t, std::uint32_t n) {
        return PullData(c, t, n);
    };
    // Reached only once the connection is admitted (VPS_NetServer.cpp).
    m_handlers[CMD_PREVIEW_PRESENT_TICKET] = [](CRemoteClient *, const char16_t *, std::uint32_t) {
        return std::make_unique<CRespon>(MakeResult(kModulePreview, 0));
    };
}

bool CTransmitMgr::RefusesBody(std::uint32_t code, std::uint64_t bytes, std::uint32_t &status) const
{
    if (code != CMD_PREVIEW_PULL_DATA || bytes <= kMaxPullBodyBytes)
        return false;
    status = kStatusTooManyIds;
    return true;
}

void CTransmitMgr::SetTicketChecker(TicketChecker checker)
{
    std::lock_guard g(m_checkerLock);
    m_checker = std::move(checker);
}

std::shared_ptr<const ViewerIdentity> CTransmitMgr::CheckTicket(const std::wstring &ticket)
{
    TicketChecker checker;
    {
        std::lock_guard g(m_checkerLock);
        checker = m_checker;
    }
    const TicketAnswer answer = checker ? checker(ticket, {}) : AskMasterAboutTicket(ticket, {});
    if (!answer.valid)
        return nullptr;
    return std::make_shared<const ViewerIdentity>(ViewerIdentity{ticket, answer.name, answer.oid});
}

TicketAnswer CTransmitMgr::RecheckTicket(const std::wstring &ticket)
{
    TicketChecker checker;
    {
        std::lock_guard g(m_checkerLock);
        checker = m_checker;
    }
    return checker ? checker(ticket, {}) : AskMasterAboutTicket(ticket, {});
}

bool CTransmitMgr::RefusedIds(CRemoteClient *connection, const std::vector<std::wstring> &ids,
                              std::set<std::wstring> &refused)
{
    std::shared_ptr<const ViewerIdentity> viewer = connection ? connection->Viewer() : nullptr;
    if (!viewer)
        return !TicketsRequired();
    TicketChecker checker;
    {
        std::lock_guard g(m_checkerLock);
        checker = m_checker;
    }
    const TicketAnswer answer = checker ? checker(viewer->ticket, ids) : AskMasterAboutTicket(viewer->ticket, ids);
    if (!answer.valid) {
        LogHelper::GetInstance()->Warn(L"CTransmitMgr::RefusedIds", __LINE__,
                                       L"the login of {0} ({1}) ended; the connection is closed", viewer->name,
                                       connection->PeerText());
        connection->Close();
        return false;
    }
    for (const std::wstring &id : ids) {
        auto it = answer.visible.find(id);
        if (it == answer.visible.end() || !it->second)
            refused.insert(id);
    }
    return true;
}

bool CTransmitMgr::MaySetForEveryViewer(CRemoteClient *connection)
{
    std::shared_ptr<const ViewerIdentity> viewer = connection ? connection->Viewer() : nullptr;
    if (!viewer)
        return !TicketsRequired();
    TicketChecker checker;
    {
        std::lock_guard g(m_checkerLock);
        checker = m_checker;
    }
    const TicketAnswer answer = checker ? checker(viewer->ticket, {}) : AskMasterAboutTicket(viewer->ticket, {});
    if (!answer.valid) {
        connection->Close();
        return false;
    }
    return answer.Holds(kRightAdminOptions);
}

void CTransmitMgr::SetHandler(std::uint32_t code, Handler handler) { m_handlers[code] = std::move(handler); }

bool CTransmitMgr::Init()
{
    if (m_running)
        return true;
    m_running = true;
    if (m_usePool) {
        m_pool = std::make_shared<CCmdThreadPool>();
        m_pool->CreateThreadPool(1); // commands of all connections one at a time, in order
    }
    const std::wstring portText = GetConfigValue(ITEM_SRV_PORT);
    const int port = LeadingNumber(portText);
    if (port <= 0 || port > 65535) {
        // Port 0 would give a random port that no wall view knows.
        LogHelper::GetInstance()->Error(L"CTransmitMgr::Init", __LINE__,
                                        L"PREVIEW_SRV_PORT \"{0}\" is no port: the preview port is not opened",
                                        portText);
        std::printf("\nlisten(cmd) ip=0.0.0.0:%s failed. no port configured\n", shared::UTF16ToUTF8(portText).c_str());
    } else {
        std::printf("\nlisten(cmd) ip=0.0.0.0:%d", port);
        auto *listener = new CServerListen(this, m_pool);
        const VResult r = listener->Listen(port, "0.0.0.0", true);
        if (!VSucceeded(r)) {
            std::printf(" failed. error code=0x%llx\n", static_cast<unsigned long long>(r));
            listener->Release();
        } else {
            std::printf(" success.\n");
            m_listeners.push_back(listener);
            m_listenPort = port;
        }
    }
    std::fflush(stdout);
    std::uint32_t waitSeconds = kDefaultTicketWaitSeconds;
    ReadPreviewNumber(ITEM_TICKET_WAIT, L"value", waitSeconds);
    SetSilenceLimitMs(static_cast<int>(std::clamp<std::uint32_t>(waitSeconds, 1, 3600) * 1000));
    StartSilenceSweep();
    InitModelDllName();
    // The signal table follows the echo server's signal list.
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer()) {
        server->SetSignalListListener([this](const TVK_RESOURCE_LIST &signals, const TVK_RESOURCE_LIST &processors) {
            SetSignalRecords(BuildSignalRecords(signals, processors));
        });
        // Its signal list is filled on demand: ask for it now (the listener
        // builds the table). With the master down the list stays empty until
        // the server logs in again and refreshes it.
        server->SetWallListListener([this](const TVK_RESOURCE_LIST &walls, const TVK_RESOURCE_LIST &processors) {
            SetWallEchoes(BuildWallEchoes(walls, processors));
        });
        // The card's pictures feed the whole-wall echoes of its processor.
        server->SetPictureListener([](const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg,
                                      int width, int height, int number) {
            DeliverCardPicture(processorId, jpeg, width, height, number);
        });
        server->RefreshSignalList();
        SetSignalRecords(BuildSignalRecords(server->SignalResourceList(), server->ProcessorList()));
        SetWallEchoes(BuildWallEchoes(server->WallList(), server->ProcessorList()));
    }
    std::uint32_t frames = 20;
    ReadPreviewFrames(L"ServerPort", frames);
    m_frameCount = frames;
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

void CTransmitMgr::Uninit()
{
    if (!m_running)
        return;
    m_running = false;
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer()) {
        server->SetSignalListListener(nullptr);
        server->SetWallListListener(nullptr);
        server->SetPictureListener(nullptr);
    }
    CloseAll();
    std::map<std::wstring, std::list<CRemoteClient *>> pending;
    {
        std::lock_guard g(m_pullLock);
        pending.swap(m_pending);
    }
    for (auto &[id, list] : pending)
        for (CRemoteClient *c : list)
            c->Release();
    m_listenPort = 0;
    UnloadPlugins();
}

bool CTransmitMgr::NoCaseLess::operator()(const std::wstring &a, const std::wstring &b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
    });
}

void CTransmitMgr::InitModelDllName()
{
    LogVpsrv("Loading the preview plug-ins...");
    const std::filesystem::path folder = std::filesystem::path(AppFolder()) / L"plugins";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".so")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::map<std::wstring, std::wstring> moduleNumbers;
    ReadModuleNumbers("/preview/moduleNo", moduleNumbers);
    std::list<std::wstring> names;
    std::map<std::wstring, std::shared_ptr<CPreviewPlugin>, NoCaseLess> table;
    for (const std::filesystem::path &path : files) {
        const std::wstring full = path.wstring();
        // Only the preview plug-ins: the folder is shared with the client's.
        if (full.find(L"Protocal") == std::wstring::npos)
            continue;
        auto plugin = std::make_shared<CPreviewPlugin>();
        if (!plugin->Load(path, names))
            continue;
        if (auto it = moduleNumbers.find(path.filename().wstring()); it != moduleNumbers.end() && !it->second.empty()) {
            std::uint32_t number = 0;
            ParseModuleNumber(it->second, number);
            plugin->SetModuleNumber(number);
        }
        if (full.find(kNoxaPlugin) != std::wstring::npos)
            names.push_back(kNoxaPlugin);
        if (full.find(kNoxaOldEchoPlugin) != std::wstring::npos)
            names.push_back(kNoxaOldEchoPlugin);
        for (const std::wstring &name : names)
            table[name] = plugin; // a later registration of a name wins
        names.clear();
    }
    auto card = std::make_shared<CPreviewPlugin>();
    if (!card->UseBuiltIn(CardWallEchoApi()))
        card.reset();
    std::lock_guard g(m_pluginLock);
    m_plugins.swap(table);
    m_cardEcho.swap(card);
    // A plug-in whose names were all taken over goes with `table` here.
}

void CTransmitMgr::UnloadPlugins()
{
    std::map<std::wstring, std::shared_ptr<CPreviewPlugin>, NoCaseLess> table;
    {
        std::lock_guard g(m_pluginLock);
        table.swap(m_plugins);
    }
    std::shared_ptr<CPreviewPlugin> card;
    {
        std::lock_guard g(m_pluginLock);
        card.swap(m_cardEcho);
    }
    for (auto &[name, plugin] : table)
        plugin->Unload(); // once per name; the plug-in's uninit runs once
    table.clear();        // the libraries are freed here
    if (card)
        card->Unload();
}

std::shared_ptr<CPreviewPlugin> CTransmitMgr::FindEchoPlugin(const std::wstring &model, bool oldEcho) const
{
    if (std::shared_ptr<CPreviewPlugin> plugin = FindPlugin(model, oldEcho))
        return plugin;
    if (!CardWallEchoServes(GetIpVidelModelEx(model)))
        return nullptr;
    std::lock_guard g(m_pluginLock);
    return m_cardEcho;
}

std::shared_ptr<CPreviewPlugin> CTransmitMgr::FindPlugin(const std::wstring &model, bool oldEcho) const
{
    std::wstring key = GetIpVidelModelEx(model);
    const NoCaseLess less;
    const auto same = [&](const std::wstring &a, const std::wstring &b) { return !less(a, b) && !less(b, a); };
    if (same(key, MORAVIK_NOXA3000_MODEL) || same(key, MORAVIK_NOXA3400_MODEL) || same(key, MORAVIK_NOXA3000MP_MODEL))
        key = oldEcho ? kNoxaOldEchoPlugin : kNoxaPlugin;
    LOG4CPLUS_INFO(tvk_logger::CTvkLoggerMgr::GetLog("VPSRV"), "Calling the preview plug-in: " << shared::UTF16ToUTF8(key));
    std::lock_guard g(m_pluginLock);
    auto it = m_plugins.find(key);
    return it == m_plugins.end() ? nullptr : it->second;
}

std::size_t CTransmitMgr::PluginNameCount() const
{
    std::lock_guard g(m_pluginLock);
    return m_plugins.size();
}

std::list<std::shared_ptr<PREVIEW_SIGNAL_RECORD>> CTransmitMgr::BuildSignalRecords(const TVK_RESOURCE_LIST &signals,
                                                                                 const TVK_RESOURCE_LIST &processors)
{
    std::list<std::shared_ptr<PREVIEW_SIGNAL_RECORD>> records;
    for (const TVK_RESOURCE_PTR &r : signals) {
        const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(r.get());
        if (!signal)
            continue;
        auto record = std::make_shared<PREVIEW_SIGNAL_RECORD>();
        static_cast<TVK_RESOURCE &>(*record) = static_cast<const TVK_RESOURCE &>(*signal);
        record->signalOutput = signal->output;
        record->params = signal->extra;
        record->ownParams = signal->extra;
        if (!signal->model.empty()) {
            record->ownModelFlag = 1;
            record->ownModel = signal->model;
        }
        for (const TVK_RESOURCE_PTR &p : processors) {
            const auto *processor = dynamic_cast<const PROCESSOR_RESOURCE *>(p.get());
            if (!processor || !record->processorModel.empty())
                continue;
            for (const SPATH_INPUT_DYNAMIC &in : processor->inport)
                for (const SPATH_HEADWATER &h : in.headwater)
                    if (h.oid == signal->oid)
                        record->processorModel = processor->model;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::wstring CTransmitMgr::PreviewModelOf(const PREVIEW_SIGNAL_RECORD &record)
{
    if (record.ownModelFlag)
        return record.ownModel;
    if (record.signalOutput == 36)
        return L"APPWEB";
    return record.processorModel;
}

std::shared_ptr<PREVIEW_SIGNAL_RECORD> CTransmitMgr::SignalRecord(const std::wstring &id) const
{
    std::shared_lock g(m_signalLock);
    auto it = m_signals.find(id);
    return it == m_signals.end() ? nullptr : it->second;
}

void CTransmitMgr::SetSignalRecords(const std::list<std::shared_ptr<PREVIEW_SIGNAL_RECORD>> &records)
{
    std::map<std::wstring, std::shared_ptr<PREVIEW_SIGNAL_RECORD>> table;
    for (const auto &r : records)
        if (r && !r->oid.empty())
            table[r->oid] = r;
    {
        std::unique_lock g(m_signalLock);
        m_signals.swap(table);
    }
    // Parked pulls whose signal now has a record are served now.
    std::list<std::pair<std::wstring, CRemoteClient *>> ready;
    {
        std::lock_guard g(m_pullLock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (!SignalRecord(it->first)) {
                ++it;
                continue;
            }
            for (CRemoteClient *c : it->second)
                ready.emplace_back(it->first, c);
            it = m_pending.erase(it);
        }
    }
    for (auto &[id, connection] : ready) {
        if (!connection->Closed()) {
            std::uint32_t module = kModulePreview;
            const std::uint32_t status = StartSignalPreview(connection, id, SignalRecord(id), module);
            if (status != 0)
                connection->Notify(1, static_cast<int>(status), static_cast<int>(module), nullptr, 0);
        }
        connection->Release(); // the parked reference
    }
}

std::uint32_t CTransmitMgr::StartSignalPreview(CRemoteClient *connection, const std::wstring &id,
                                              const std::shared_ptr<PREVIEW_SIGNAL_RECORD> &record,
                                              std::uint32_t &module)
{
    module = kModulePreview;
    std::shared_ptr<CPreviewPlugin> plugin = record ? FindPlugin(PreviewModelOf(*record), true) : nullptr;
    if (!plugin) {
        std::printf("SignalID:%s, a resource type the preview does not serve\n", shared::UTF16ToUTF8(id).c_str());
        return 0x2008;
    }
    if (!connection || connection->Closed()) {
        module = 0xc0000;
        return kStatusClosed;
    }
    connection->SetPulledSignal(id);
    // The receiver holds its own reference to the connection.
    auto receiver = std::make_shared<CVideoReceiver<CRemoteClient>>(connection);
    const int result = plugin->CreatePreview(*record, receiver);
    module = result < 0 ? 0xc0003 : 0xc0000;
    return static_cast<std::uint32_t>(result);
}

void CTransmitMgr::AddWallEcho(const VPWallEcho &echo)
{
    auto record = std::make_shared<const VPWallEcho>(echo);
    std::unique_lock g(m_wallLock);
    m_walls[record->wallId] = std::move(record);
}

void CTransmitMgr::RemoveWallEcho(const std::wstring &wallId)
{
    std::unique_lock g(m_wallLock);
    m_walls.erase(wallId);
}

void CTransmitMgr::SetWallEchoes(const std::list<VPWallEcho> &echoes)
{
    std::map<std::wstring, std::shared_ptr<const VPWallEcho>> table;
    for (const VPWallEcho &e : echoes)
        if (!e.wallId.empty())
            table[e.wallId] = std::make_shared<const VPWallEcho>(e);
    std::unique_lock g(m_wallLock);
    m_walls.swap(table);
}

std::size_t CTransmitMgr::WallEchoCount() const
{
    std::shared_lock g(m_wallLock);
    return m_walls.size();
}

std::list<VPWallEcho> CTransmitMgr::BuildWallEchoes(const TVK_RESOURCE_LIST &walls, const TVK_RESOURCE_LIST &processors)
{
    std::list<VPWallEcho> echoes;
    for (const TVK_RESOURCE_PTR &r : walls) {
        const auto *wall = dynamic_cast<const WALL_RESOURCE *>(r.get());
        if (!wall || wall->oid.empty())
            continue;
        VPWallEcho echo;
        echo.label = wall->name;
        echo.wallId = wall->oid;
        echo.rows = static_cast<std::int32_t>(std::min<std::uint32_t>(wall->row, INT32_MAX));
        echo.columns = static_cast<std::int32_t>(std::min<std::uint32_t>(wall->column, INT32_MAX));
        echo.width = static_cast<std::int32_t>(std::min<std::uint32_t>(wall->wallwidth, INT32_MAX));
        echo.height = static_cast<std::int32_t>(std::min<std::uint32_t>(wall->wallheight, INT32_MAX));
        for (const WALL_PROCESSOR &wp : wall->pro) {
            WALL_ECHO_SRC_RESOURCE source;
            source.oid = wp.oid;
            source.type = RT_PROCESSOR;
            for (const TVK_RESOURCE_PTR &p : processors)
                if (const auto *processor = dynamic_cast<const PROCESSOR_RESOURCE *>(p.get());
                    processor && processor->oid == wp.oid) {
                    source.name = processor->name;
                    source.model = processor->model;
                    source.ctrlstring = processor->ctrlstring;
                    break;
                }
            source.left = static_cast<std::int32_t>(wp.beginindex.x);
            source.top = static_cast<std::int32_t>(wp.beginindex.y);
            source.right = static_cast<std::int32_t>(wp.endindex.x);
            source.bottom = static_cast<std::int32_t>(wp.endindex.y);
            echo.sources.push_back(std::move(source));
        }
        echoes.push_back(std::move(echo));
    }
    return echoes;
}

bool CTransmitMgr::StartWallEcho(CRemoteClient *connection, const std::wstring &id, std::uint32_t &status,
                                 std::uint32_t &module)
{
    std::shared_ptr<const VPWallEcho> wall;
    {
        std::shared_lock g(m_wallLock);
        auto it = m_walls.find(id);
        if (it != m_walls.end())
            wall = it->second;
    }
    if (!wall) {
        status = 0x6053;
        module = 0xc0000;
        return false;
    }
    const bool oldEcho = std::find(wall->channels.begin(), wall->channels.end(), 255) != wall->channels.end();
    std::shared_ptr<CPreviewPlugin> plugin =
        wall->sources.empty() ? nullptr : FindEchoPlugin(wall->sources.front().model, oldEcho);
    if (!plugin) {
        status = 0x2008;
        module = kModulePreview;
        return false;
    }
    if (!connection || connection->Closed()) {
        status = kStatusClosed;
        module = 0xc0000;
        return false;
    }
    connection->SetPulledSignal(id);
    const int result = plugin->StartEcho(*wall, true, connection, nullptr);
    if (result == static_cast<int>(kStatusEchoAlreadyStarted))
        return true;
    status = static_cast<std::uint32_t>(result);
    module = 0xc0000;
    return result == 0;
}

void CTransmitMgr::OnConnectionClosed(CRemoteClient *connection)
{
    std::list<CRemoteClient *> released;
    {
        std::lock_guard g(m_pullLock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            it->second.remove_if([&](CRemoteClient *c) {
                if (c != connection)
                    return false;
                released.push_back(c);
                return true;
            });
            it = it->second.empty() ? m_pending.erase(it) : std::next(it);
        }
    }
    for (CRemoteClient *c : released)
        c->Release();
}

std::size_t CTransmitMgr::PendingCount() const
{
    std::lock_guard g(m_pullLock);
    std::size_t n = 0;
    for (const auto &[id, list] : m_pending)
        n += list.size();
    return n;
}

void CTransmitMgr::Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                            wire::CTVKStreamBuffer &reply)
{
    std::wstring start;
    GetCurrentUTCString(start);
    std::unique_ptr<CRespon> response;
    try {
        auto it = m_handlers.find(code);
        if (it != m_handlers.end()) {
            response = it->second(connection, text, chars);
        } else {
            response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0x1005));
        }
    } catch (const std::exception &e) {
        auto failed = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0xFFFFFFFFu));
        std::wostringstream message;
        s2wstream(e.what(), static_cast<int>(std::strlen(e.what())), message);
        failed->AppendErrorInfo(message.str());
        LogHelper::GetInstance()->Debug(L"CTransmitMgr::Dispatch", __LINE__, L"{0}", message.str());
        response = std::move(failed);
    } catch (...) {
        response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0xFFFFFFFFu));
        LogHelper::GetInstance()->Debug(L"CTransmitMgr::Dispatch", __LINE__, L"\nDispatch exception......");
    }
    std::wostringstream end;
    {
        std::lock_guard g(m_responseLock);
        GetCurrentUTCSStream(end);
        end << L'.' << m_responseCounter++;
    }
    if (response) {
        response->start = std::make_shared<std::wstring>(start);
        response->end = std::make_shared<std::wstring>(end.str());
        response->WriteXml(reply);
    }
}

std::unique_ptr<CRespon> CTransmitMgr::StartEcho(CRemoteClient *connection, const char16_t *text, std::uint32_t chars)
{
    LogVpsrv("The master sent CMD_PREVIEW_START_ECHO");
    const StartRequest r = ReadStartRequest(text, chars);
    auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer();
    if (!server)
        return nullptr;
    const echo::EchoRequest request{r.oid, r.info, r.channel, r.width, r.height};
    if (r.info == L"start") {
        std::set<std::wstring> refused;
        if (!RefusedIds(connection, {r.oid}, refused) || !refused.empty())
            return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, kStatusRefusedIds));
        server->StartSignalEcho(connection, request);
    } else if (r.info == L"stop") {
        server->StopSignalEcho(connection, request, false);
    } else if (r.info.find(L"quality") != std::wstring::npos) {
        // One scale for every viewer of the echo: not a viewer's to set for
        // the others.
        if (!MaySetForEveryViewer(connection)) {
            const std::shared_ptr<const ViewerIdentity> viewer = connection ? connection->Viewer() : nullptr;
            LogHelper::GetInstance()->Warn(L"CTransmitMgr::StartEcho", __LINE__,
                                           L"{0} may not set the echo quality of every viewer; it stays",
                                           viewer ? viewer->name : std::wstring(L"a connection without a ticket"));
            return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, kStatusRefusedIds));
        }
        std::wistringstream in(r.info);
        std::wstring word;
        double value = 0;
        if (in >> word >> value && value > 0 && value <= 1.0)
            server->scaleFactor = value;
    }
    return nullptr;
}

std::unique_ptr<CRespon> CTransmitMgr::PullData(CRemoteClient *connection, const char16_t *text, std::uint32_t chars)
{
    LogVpsrv("A preview client sent CMD_PREVIEW_PULL_DATA");
    // Counted before anything is parsed: a pull of thousands of ids would
    // cost the whole document first.
    if (CountPullItems(text, chars) > kMaxPullIds)
        return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, kStatusTooManyIds));
    const std::vector<std::wstring> ids = ReadPullIds(text, chars);
    std::set<std::wstring> refused;
    if (!RefusedIds(connection, ids, refused))
        return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, kStatusRefusedIds));
    bool success = false;
    std::uint32_t status = 0;
    std::uint32_t module = kModulePreview;
    for (const std::wstring &id : ids) {
        if (refused.count(id))
            continue;
        if (id.find(L"RT_WALL") != std::wstring::npos) {
            if (StartWallEcho(connection, id, status, module))
                success = true;
            continue;
        }
        std::shared_ptr<PREVIEW_SIGNAL_RECORD> record;
        {
            std::lock_guard g(m_pullLock);
            record = SignalRecord(id);
            if (!record) {
                // The signal is not known yet: the request waits for its
                // record, once per id and connection.
                std::printf("PULL_DATA held back, SignalID:%s\n", shared::UTF16ToUTF8(id).c_str());
                auto &list = m_pending[id];
                bool parked = false;
                for (CRemoteClient *c : list)
                    parked = parked || c == connection;
                if (!parked && connection && !connection->Closed()) {
                    connection->AddRef();
                    list.push_back(connection);
                }
                continue;
            }
        }
        // The preview starts outside the pull table's lock, as a parked one
        // does: the plug-in takes its own locks, under which its pictures go
        // to connections whose close takes the pull table's lock.
        std::uint32_t m = kModulePreview;
        const std::uint32_t r = StartSignalPreview(connection, id, record, m);
        if (r == 0) {
            success = true;
        } else {
            status = r;
            module = m;
        }
    }
    if (refused.empty())
        return std::make_unique<CRespon>(success ? MakeResult(kModulePreview, 0) : MakeResult(module, status));
    // Only refusals: the refusal is the answer; otherwise the others' outcome.
    const bool anyOther = refused.size() < std::set<std::wstring>(ids.begin(), ids.end()).size();
    auto answer = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(
        success ? MakeResult(kModulePreview, 0)
                : (anyOther ? MakeResult(module, status) : MakeResult(kModulePreview, kStatusRefusedIds)));
    answer->recordText << L"<refused>";
    for (const std::wstring &id : refused)
        answer->recordText << L"<item>" << XmlEscape(id) << L"</item>";
    answer->recordText << L"</refused>";
    return answer;
}

} // namespace vps
