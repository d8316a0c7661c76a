// The echo server of an HTTP-controlled processor (see QProEchoServer.h).
#include "QProEchoServer.h"
#include "EchoTiming.h"
#include "VPS_Config.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_QSeries/QProHttpClient.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

namespace echo {

namespace {

LogHelper &QProLog() { return *LogHelper::GetInstance(); }

constexpr int kTileWidth = 240, kTileHeight = 135, kTilesAcross = 8;
constexpr int kQuarterWidth = 120, kQuarterHeight = 67;

// Null when no echo server runs or the running one is of another kind. The returned reference
// keeps the server alive for the whole callback.
std::shared_ptr<CQProEchoServer> RunningQProServer()
{
    return std::dynamic_pointer_cast<CQProEchoServer>(CEchoServerHelper::GetInstance().GetEchoServer());
}

// The client library reports every connect outcome; only a failure means
// the master login is gone.
void OnQProConnectEvent(unsigned status, unsigned, const char *, int)
{
    if (status == 0)
        return;
    QProLog().Info(L"QPorTvkOnDisconncet", __LINE__, L"QSV_Service disconnect,please login again.");
    // The watchdog logs in again in its next round whenever loginState is not 1, so this callback
    // only records the loss and makes no connection attempt itself.
    if (auto server = CEchoServerHelper::GetInstance().GetEchoServer())
        server->loginState = 2;
}

int OnQProMessage(std::shared_ptr<TVKMSG> message)
{
    if (!message)
        return 0;
    if (auto server = RunningQProServer())
        server->OnMasterMessage(*message);
    return 0;
}

} // namespace

// Tiles are numbered row by row from 0. Input 9 gives column 9 % 8 = 1 and row 9 / 8 = 1, so the
// tile starts at x 240, y 135.
cv::Rect QProInputTile(int input)
{
    return {(input % kTilesAcross) * kTileWidth, (input / kTilesAcross) * kTileHeight, kTileWidth, kTileHeight};
}

// decodeId 0 to 3 counts left to right, then down. Input 10 with decodeId 3 gives x = 2 * 240 +
// 120 = 600 and y = 67 + 135 = 202. Two quarters are 134 high, so the last row of a 135 high tile
// belongs to neither.
cv::Rect QProCameraQuarter(int inputId, int decodeId)
{
    return {(inputId % kTilesAcross) * kTileWidth + (decodeId % 2) * kQuarterWidth,
            (decodeId / 2) * kQuarterHeight + (inputId / kTilesAcross) * kTileHeight, kQuarterWidth, kQuarterHeight};
}

CQProEchoServer::CQProEchoServer() = default;

// The threads run members of this object, and destroying a std::thread that is still joinable ends
// the process, so both are joined first.
CQProEchoServer::~CQProEchoServer() { StopThreads(); }

// Can be called again, as the destructor does after Uninitialize, because a joined thread is no
// longer joinable. It must not run on the watchdog or the distribution thread, since a thread
// cannot join itself.
void CQProEchoServer::StopThreads()
{
    // Set before the notify: the loops and the predicate in WaitStop both test this flag.
    stopFlag = true;
    StopResourceChanges();
    m_stopCv.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_distribute.joinable())
        m_distribute.join();
}

// True when a stop was requested, false when the time ran out. The predicate is tested before
// waiting, so a stop already requested returns at once, and a wake-up without a stop goes on
// waiting for the rest of the time.
bool CQProEchoServer::WaitStop(int ms)
{
    std::unique_lock g(m_threadLock);
    return m_stopCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return stopFlag.load(); });
}

// ---- Start and stop ---------------------------------------------------------------

bool CQProEchoServer::Initialize()
{
    const wchar_t *const where = L"CQProEchoServer::Initialize";
    // Cleared so that a server stopped by Uninitialize can be started again; otherwise both new
    // threads would leave their loops at once.
    stopFlag = false;
    // Only the low 32 bits of the result count; any bit set there is a failure, and it is the one
    // failure here after which no thread is started.
    if (DllInit() & 0xFFFFFFFFu) {
        QProLog().Error(where, __LINE__, L"Initialising the client protocol library failed.");
        return false;
    }
    // Both receivers are in place before the login below, so events and messages that arrive
    // during it are not missed.
    SetConnectEventReceiver(&OnQProConnectEvent);
    SetTVKMsgReceiver(&OnQProMessage);
    bool ok = true;
    if (!ConectTvkServer()) {
        QProLog().Error(where, __LINE__, L"Connecting to QSV_Service failed.");
        ok = false;
    } else {
        TVK_RESOURCE_LIST signals;
        EnumResources(RT_SIGNAL, signals, false);
        // Null entries are skipped, and so are signals that already have a record, which keeps one
        // record per id when the list is read again.
        for (const TVK_RESOURCE_PTR &r : signals)
            if (r && !FindSignal(r->oid))
                AddSignal(r->oid, r->name, 0);
        RememberPlacedResources();
    }
    // A processor that cannot be reached is logged but does not change the result, which tells
    // only of the master login.
    if (!ConnectProcessor())
        QProLog().Error(where, __LINE__, L"Connect q.series failed.");
    // The threads run whatever failed above: the watchdog retries.
    m_watchdog = std::thread([this] { ThreadWatchDog(); });
    m_distribute = std::thread([this] { ThreadDistribute(); });
    return ok;
}

void CQProEchoServer::Uninitialize()
{
    // The threads go first: a watchdog still running would see the closed login or processor and
    // open it again during the teardown.
    StopThreads();
    DisconnectTvkServer();
    SetConnectEventReceiver(nullptr);
    SetTVKMsgReceiver(nullptr);
    DllUninit();
    StopAssignments();
    DisconnectProcessor();
    // The decoder's thread is stopped too: nothing of the server runs on.
    if (auto decoder = Decoder())
        decoder->StopDec();
}

// ---- The processor ------------------------------------------------------------------

bool CQProEchoServer::ConnectProcessor()
{
    const wchar_t *const where = L"CQProEchoServer::ConnectProcessor";
    const std::wstring cardIp = vps::GetConfigValue(vps::ITEM_CARD_IP);
    if (cardIp.empty()) {
        QProLog().Error(where, __LINE__, L"Get EchoServer IP Address failed.");
        return false;
    }
    const std::wstring cardPort = vps::GetConfigValue(vps::ITEM_CARD_PORT);
    if (cardPort.empty()) {
        QProLog().Error(where, __LINE__, L"Get EchoServer Port failed.");
        return false;
    }
    // The video port is the configured port plus 10: a configured 8000 gives 8010 in the address.
    const std::wstring address =
        L"rtsp://" + cardIp + L":" + std::to_wstring(vps::LeadingNumber(cardPort) + 10) + L"/echovideo";
    const std::wstring user = vps::GetConfigValue(L"Q_SERIES_USERNAME");
    const std::wstring password = vps::ReadPasswordItem(L"Q_SERIES_PASSWORD");

    // The list held is used when the master was asked a moment ago.
    UpdateProRes();
    ChooseEchoProcessorAmong(ProcessorList(), &IsQ5, cardIp, vps::LeadingNumber(cardPort));
    std::wstring processorAddress;
    if (const auto p = EchoProcessor()) {
        CCtrlString control(p->ctrlstring);
        std::wstring host;
        control.GetHostName(host);
        const unsigned port = control.GetPort(0);
        // The port is appended only when the control string gives one; an empty host stays empty
        // and so counts as no address below.
        processorAddress = port == 0 || host.empty() ? host : host + L":" + std::to_wstring(port);
    }
    {
        std::lock_guard l(m_linkLock);
        m_streamAddress = address;
        m_userName = user;
        m_password = password;
        // The last known address is kept when no processor is found this time, so a reconnect can
        // still use it while the resource lists lack the processor.
        if (!processorAddress.empty())
            m_processorAddress = processorAddress;
        processorAddress = m_processorAddress;
    }
    if (processorAddress.empty())
        return false;

    auto web = std::make_shared<CQProHttpClient>();
    web->GetHttpManager().SetHost(processorAddress);
    {
        std::lock_guard l(m_linkLock);
        m_web = web; // the previous client is dropped without a logout
    }
    // An answer without a token counts as a failed login. The decoder in place is not replaced in
    // that case.
    auto login = web->LoginHttp(user, password, 0);
    if (!login || login->token.empty())
        return false;

    auto decoder = std::make_shared<CQProDecode>();
    {
        // Published before Open, so Decoder() already hands out the new decoder while the stream
        // is being opened.
        std::lock_guard l(m_linkLock);
        m_decoder = decoder;
    }
    m_stopCv.notify_all();
    if (decoder->Open(address) <= 0)
        return false;
    return RefreshInputs() && RefreshLayerSources();
}

void CQProEchoServer::DisconnectProcessor()
{
    std::shared_ptr<CQProHttpClient> web;
    {
        // The pointer is moved out under the lock and the logout request runs after it, so a slow
        // processor does not block the accessors. A second call finds null and does nothing.
        std::lock_guard l(m_linkLock);
        web = std::move(m_web);
    }
    if (web)
        web->LogoutHttp(0);
}

bool CQProEchoServer::RefreshInputs()
{
    auto web = WebClient();
    if (!web)
        return false;
    {
        // Emptied before the request: if the list cannot be read, no input tiles are cut until a
        // later refresh succeeds. The request itself lies between two short locks, so cutting can
        // go on meanwhile.
        std::lock_guard l(m_cutLock);
        m_inputs.clear();
    }
    auto inputs = web->ReadInputListHttp(0);
    if (!inputs || inputs->status != 0)
        return false;
    std::set<int> found;
    for (const auto &input : *inputs)
        if (input.interfaceType != 0)
            found.insert(input.inputId);
    {
        std::lock_guard l(m_cutLock);
        m_inputs = std::move(found);
    }
    // Whether any camera channel has streams: the sources are paged through
    // until one is found.
    bool done = false;
    // The callback cannot end the paging by itself; once done is set, the remaining calls return
    // at once and save one channel request per source.
    web->ReadAllIPCSources([&](const QProcessor::QProIPCSourceInfo &source) {
        if (done)
            return;
        auto channels = web->ReadIPCChannelListHttp(source.sourceId, 0);
        if (!channels)
            return;
        for (const auto &channel : channels->channelList)
            if (!channel.streamList.empty())
                m_ipStreams = true;
        // m_ipStreams may still be set from an earlier refresh; then the first source whose
        // channels can be read already ends the search.
        done = m_ipStreams.load();
    });
    return true;
}

bool CQProEchoServer::RefreshLayerSources()
{
    auto web = WebClient();
    if (!web)
        return false;
    // Without camera streams there is nothing to map, so the screens are not requested and the map
    // stays as it is.
    if (!m_ipStreams)
        return true;
    auto screens = web->ReadScreenListHttp(0);
    if (!screens || screens->status != 0)
        return false;
    StreamMap fresh;
    for (const auto &screen : *screens)
        for (const auto &layer : screen.screenLayers) {
            if (layer.source.sourceType != 3)
                continue;
            // The key is the stream id plus 128: stream 5 gets key 133. Ids from 0 up thus stay
            // clear of input numbers below 128, which share the key space of the cut images.
            const int key = QProCameraKey(layer.source.streamId);
            if (key == -1)
                continue;
            // A stream shown on several layers has one entry, that of the last layer read.
            fresh[key] = layer.source;
        }
    std::lock_guard l(m_cutLock);
    // Equal sizes plus every fresh key found in the old map mean the same set of keys. Beyond the
    // keys, only the three fields that CutEchoImage uses are compared.
    bool same = fresh.size() == m_streams.size();
    for (auto it = fresh.begin(); same && it != fresh.end(); ++it) {
        auto old = m_streams.find(it->first);
        same = old != m_streams.end() && old->second.inputId == it->second.inputId &&
               old->second.decodeId == it->second.decodeId && old->second.sourceType == it->second.sourceType;
    }
    if (!same)
        m_streams = std::move(fresh);
    return true;
}

// ---- Cutting and distribution ---------------------------------------------------------

void CQProEchoServer::CutEchoImage(const cv::Mat &picture, std::map<int, cv::Mat> &out) const
{
    const cv::Rect whole(0, 0, picture.cols, picture.rows);
    auto take = [&](int key, const cv::Rect &region) {
        // In a picture 200 rows high the tile of input 9 (rows 135 to 269) shrinks to 65 rows.
        // Input -1 would start at x = -240, wholly outside, and gets no entry.
        const cv::Rect clipped = region & whole;
        if (clipped.area() > 0)
            out[key] = picture(clipped);
    };
    std::lock_guard l(m_cutLock);
    for (int input : m_inputs)
        take(input, QProInputTile(input));
    for (const auto &[key, source] : m_streams)
        if (source.sourceType == 3)
            take(key, QProCameraQuarter(source.inputId, source.decodeId));
}

void CQProEchoServer::DistributePicture(const cv::Mat &picture)
{
    std::map<int, cv::Mat> images;
    CutEchoImage(picture, images);
    // A snapshot of the record list, used for both loops below.
    const auto signals = Signals();
    if (auto processor = EchoProcessor()) {
        for (const auto &record : signals) {
            const SignalLocation at = record->Location();
            // Channel numbers repeat from device to device, so a record located on another one
            // must not receive this processor's tile.
            if (at.deviceId != processor->oid)
                continue;
            if (auto it = images.find(at.channel); it != images.end())
                record->PushImage(it->second);
        }
    }
    // Every record sends, whether or not it got an image in this pass, so images queued earlier
    // still go out, one per record and pass.
    for (const auto &record : signals)
        record->SendFrame();
}

// ---- Threads ------------------------------------------------------------------------

void CQProEchoServer::ThreadWatchDog()
{
    const wchar_t *const where = L"CQProEchoServer::ThreadWatchDog";
    QProLog().Info(where, __LINE__, L"Start watch dog.");
    while (!stopFlag) {
        auto decoder = Decoder();
        // The first round runs without a wait, so a start that failed before a decoder was set is
        // retried at once.
        if (!decoder || decoder->Status() < 0) {
            QProLog().Info(where, __LINE__, L"Q.series processor restart decode.");
            ConnectProcessor();
        }
        // The stop flag is tested again because reconnecting the processor can take a while, and
        // no new login should begin after a stop.
        if (!stopFlag && loginState.load() != 1) {
            QProLog().Info(where, __LINE__, L"Reconnect QSV_Service.");
            if (ConectTvkServer() && loginState.load() == 1) {
                QProLog().Info(where, __LINE__, L"Reconnect QSV_Service success.");
                MarkResourcesStale();
                RefreshSignalList();
            }
        }
        // The interval is read anew each round, so a changed timing takes effect with the next
        // wait.
        if (WaitStop(Timings().watchdogMs.load()))
            break;
    }
    QProLog().Info(where, __LINE__, L"Stop watch dog.");
}

void CQProEchoServer::ThreadDistribute()
{
    while (!stopFlag) {
        // Fetched anew on each pass, so a decoder replaced by ConnectProcessor is picked up; the
        // local reference keeps it alive during the wait.
        auto decoder = Decoder();
        if (!decoder) {
            // Waits for the watchdog to set a decoder, at most 5 seconds at a time and less when
            // its interval is shorter.
            WaitStop(std::min(5000, Timings().watchdogMs.load()));
            continue;
        }
        // Bounded, so a stop or a replaced decoder is seen.
        if (!decoder->WaitFrame(200))
            continue;
        cv::Mat picture = decoder->GetFrame();
        if (picture.empty()) {
            WaitStop(50);
            continue;
        }
        DistributePicture(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QProLog().Info(L"CQProEchoServer::ThreadDistribute", __LINE__, L"Stop Distribute image.");
}

// ---- Master --------------------------------------------------------------------------

void CQProEchoServer::GetSignalChannel(const std::wstring &signalId, SignalVideo &record)
{
    // Reset first: a signal that is unknown or feeds no input of the echo processor ends with
    // channel -1 and an empty device id.
    record.SetChannel(-1, L"");
    if (!KnowsSignal(signalId))
        return;
    UpdateProRes();
    // The echo stream shows the echo processor's inputs only.
    const auto echo = EchoProcessor();
    for (const TVK_RESOURCE_PTR &r : ProcessorList()) {
        auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(r.get());
        if (!p || !echo || p->oid != echo->oid)
            continue;
        // Only the first source of each input port is compared, and the first matching port wins.
        // Its logicno becomes the channel DistributePicture looks up among the cut images, so it
        // has to count like the input ids of the mosaic.
        for (const SPATH_INPUT_DYNAMIC &in : p->inport)
            if (!in.headwater.empty() && in.headwater.front().oid == signalId) {
                record.SetChannel(static_cast<int>(in.logicno), p->oid);
                break;
            }
    }
}

bool CQProEchoServer::ApplyResourceChange()
{
    const bool placed = CEchoServer::ApplyResourceChange();
    // The stream map needs web requests, which are skipped once a stop has begun. The result is
    // that of the base class, whatever the refresh gives.
    if (!stopFlag.load())
        RefreshLayerSources();
    return placed;
}

void CQProEchoServer::OnMasterMessage(const TVKMSG &message)
{
    const int code = message.code;
    // Resource messages end inside this block; one without a resource, or of a type not named
    // below, changes nothing.
    if (code >= 0x10101 && code <= 0x10109) {
        auto *resource = dynamic_cast<const MSG_RESOURCE *>(&message);
        if (!resource || !resource->resource)
            return;
        const int type = resource->resource->type;
        if (type == RT_SIGNAL || type == RT_PROCESSOR) {
            NoteResourceChange(); // one update for the burst
        } else if (type == RT_WALL) {
            MarkResourcesStale();
            UpdateWallRes();
            RefreshLayerSources();
        }
        return;
    }
    if (code == MESSAGE_OPEN_WINDOW || code == MESSAGE_REPLACED_WINDOW) {
        OnWindowOpened(message);
        auto *open = dynamic_cast<const MSG_OPEN_WND *>(&message);
        if (!open || !open->window || open->window->spathroad.empty())
            return;
        const WND_SPATH_NODE &first = open->window->spathroad.front();
        // Only a window whose path starts with a signal going straight into a device accepted by
        // IsQ5 can change the camera layers, so other windows cost no web request.
        if (first.src.type == RT_SIGNAL && IsQ5(first.dest.model.c_str()))
            RefreshLayerSources();
    }
}

// ---- Accessors ----------------------------------------------------------------------

std::wstring CQProEchoServer::StreamAddress() const
{
    std::lock_guard l(m_linkLock);
    return m_streamAddress;
}

std::wstring CQProEchoServer::ProcessorAddress() const
{
    std::lock_guard l(m_linkLock);
    return m_processorAddress;
}

// Both tables change under one lock, so CutEchoImage cannot pair new inputs with the old streams.
void CQProEchoServer::SetCutTables(std::set<int> inputs, StreamMap streams)
{
    std::lock_guard l(m_cutLock);
    m_inputs = std::move(inputs);
    m_streams = std::move(streams);
}

std::set<int> CQProEchoServer::Inputs() const
{
    std::lock_guard l(m_cutLock);
    return m_inputs;
}

CQProEchoServer::StreamMap CQProEchoServer::Streams() const
{
    std::lock_guard l(m_cutLock);
    return m_streams;
}

// The caller gets its own reference, so a decoder or client stays valid in use even if
// ConnectProcessor replaces it meanwhile.
std::shared_ptr<CQProDecode> CQProEchoServer::Decoder() const
{
    std::lock_guard l(m_linkLock);
    return m_decoder;
}

std::shared_ptr<CQProHttpClient> CQProEchoServer::WebClient() const
{
    std::lock_guard l(m_linkLock);
    return m_web;
}

} // namespace echo
