// The 600-series echo server (see Orv600EchoServer.h).
#include "Orv600EchoServer.h"
#include "EchoTiming.h"
#include "QProEchoServer.h"
#include "VPS_Config.h"

#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <opencv2/imgproc.hpp>

#include <set>

namespace echo {

namespace {

// Keeps a card client, a master login and a matrix link alive, and cuts the card's pictures into
// quarters for the signals shown there. The master's callbacks only mark state or ask for updates
// on the server held by CEchoServerHelper; the watchdog does the reconnecting. GetSignalChannel
// places a signal on a processor input, directly or through the matrix, and DistributeFrame later
// matches that place against the quarters of a frame. Both threads take the client as a shared
// pointer copied under m_clientLock, so it can be replaced while in use. Stopping sets the flag,
// joins both threads and only then drops the connections.
LogHelper &Log() { return *LogHelper::GetInstance(); }

// The client library tells of every connect outcome; only a failure means
// the login is gone (a success would make the watchdog log in once more).
void OnMasterConnectEvent(unsigned status, unsigned, const char *, int)
{
    if (status == 0)
        return;
    Log().Debug(L"COrv600EchoServer::ConnectEvent", __LINE__, L"The master's connection closed: logging in again");
    // Any value other than 1 makes the next watchdog cycle log in; the callback itself does not
    // block on a login.
    if (auto server = CEchoServerHelper::GetInstance().GetEchoServer())
        server->loginState = 2;
}

int OnMasterMessage(std::shared_ptr<TVKMSG> message)
{
    if (!message)
        return 0;
    const int code = message->code;
    // Both ends of the range belong to it; other message codes are ignored before the cast is
    // tried.
    if (code < 0x10101 || code > 0x10109)
        return 0;
    auto *resource = dynamic_cast<MSG_RESOURCE *>(message.get());
    if (!resource || !resource->resource)
        return 0;
    const int type = resource->resource->type;
    // A wall change is handled at once and marks the lists stale first; the other types go through
    // NoteResourceChange, which gathers a burst.
    if (type == RT_WALL) {
        if (auto server = CEchoServerHelper::GetInstance().GetEchoServer()) {
            server->MarkResourcesStale();
            server->UpdateWallRes();
        }
        return 0;
    }
    if (type != RT_SIGNAL && type != RT_MATRIX && type != RT_PROCESSOR)
        return 0;
    // One update for the burst: a publication of several records sends a
    // message for each.
    if (auto server = CEchoServerHelper::GetInstance().GetEchoServer())
        server->NoteResourceChange(type == RT_MATRIX);
    return 0;
}

} // namespace

std::map<int, cv::Mat> SplitQuadrants(const cv::Mat &image, const std::array<std::int32_t, 4> &inputs)
{
    std::map<int, cv::Mat> out;
    const int w = image.cols / 2;
    const int h = image.rows / 2;
    // A picture less than two pixels wide or high has no quarters, and the result is an empty map.
    if (w <= 0 || h <= 0)
        return out;
    // A 1920x1080 picture gives quarters of 960x540, the top-right one starting at x = 960. With
    // an odd size the halves round down, so the last column or row belongs to no quarter.
    const cv::Rect regions[4] = {{0, 0, w, h}, {w, 0, w, h}, {0, h, w, h}, {w, h, w, h}};
    for (int i = 0; i < 4; ++i)
        out[inputs[static_cast<std::size_t>(i)]] = image(regions[i]);
    return out;
}

COrv600EchoServer::COrv600EchoServer() = default;

COrv600EchoServer::~COrv600EchoServer()
{
    // Destroying a joinable std::thread ends the process, so both threads are joined here as well.
    // After Uninitialize they are no longer joinable and the steps below find nothing left to join
    // or close.
    stopFlag = true;
    StopResourceChanges();
    m_stopCv.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_distribute.joinable())
        m_distribute.join();
    DisconnectProcessor();
}

bool COrv600EchoServer::WaitStop(int ms)
{
    std::unique_lock g(m_threadLock);
    // True as soon as the stop flag is seen, also when it was set before the call; false once the
    // whole time has passed.
    return m_stopCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return stopFlag.load(); });
}

// ---- Start and stop ---------------------------------------------------------------

bool COrv600EchoServer::Initialize()
{
    // Lets the thread loops run again when the server is started after an Uninitialize.
    stopFlag = false;
    bool ok = true;
    // The low 32 bits being non-zero means failure. This is the one failure that returns before
    // the receivers are set and the threads started.
    if (DllInit() & 0xFFFFFFFFu) {
        Log().Debug(L"COrv600EchoServer::Initialize", __LINE__, L"The client protocol library did not start");
        return false;
    }
    // The receivers are in place before the login, so events raised while connecting already reach
    // them.
    SetConnectEventReceiver(&OnMasterConnectEvent);
    SetTVKMsgReceiver(&OnMasterMessage);
    const bool loggedIn = ConectTvkServer();
    if (!loggedIn) {
        Log().Debug(L"COrv600EchoServer::Initialize", __LINE__, L"Connecting to the master failed");
        ok = false;
    }
    m_cardAddress = vps::GetConfigValue(vps::ITEM_CARD_IP);
    if (m_cardAddress.empty()) {
        Log().Error(L"COrv600EchoServer::Initialize", __LINE__, L"Get EchoServer IP Address failed.");
        ok = false;
    }
    const std::wstring port = vps::GetConfigValue(vps::ITEM_CARD_PORT);
    if (port.empty()) {
        Log().Error(L"COrv600EchoServer::Initialize", __LINE__, L"Get EchoServer Port failed.");
        ok = false;
    } else {
        m_cardPort = vps::LeadingNumber(port);
        // Zero, negative numbers and anything above 65535 are refused; the start goes on but
        // reports failure.
        if (m_cardPort <= 0 || m_cardPort > 65535) {
            Log().Error(L"COrv600EchoServer::Initialize", __LINE__, L"PREVIEW_CARD_PORT {0} is no port.", port);
            ok = false;
        }
    }
    if (loggedIn) {
        // A card that cannot be reached is only logged and does not change the result; the
        // watchdog tries again in its cycles.
        if (!ConnectProcessor())
            Log().Error(L"COrv600EchoServer::Initialize", __LINE__, L"Connect ovr600 failed.");
        if (!ConnectMatrix()) {
            // Sites without a matrix, or a matrix switched on later: the
            // watchdog asks again every cycle; direct inputs work meanwhile.
            Log().Error(L"COrv600EchoServer::Initialize", __LINE__, L"Connect matrix failed.");
            ok = false;
        }
        TVK_RESOURCE_LIST signals;
        EnumResources(RT_SIGNAL, signals, false);
        // Signals already known by their oid keep their record, so a list with duplicates or a
        // second start adds none twice.
        for (const TVK_RESOURCE_PTR &r : signals)
            if (r && !FindSignal(r->oid))
                AddSignal(r->oid, r->name, 0);
        RememberPlacedResources();
    }
    // The threads run whatever failed above: they reconnect and log in again.
    m_watchdog = std::thread([this] { ThreadWatchDog(); });
    m_distribute = std::thread([this] { ThreadDistribute(); });
    return ok;
}

void COrv600EchoServer::Uninitialize()
{
    // Set before the wakeups below, because the loops and WaitStop decide by this flag whether to
    // end.
    stopFlag = true;
    StopResourceChanges();
    m_stopCv.notify_all();
    if (auto c = ImageClient())
        c->Wake();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_distribute.joinable())
        m_distribute.join();
    // Logging out comes after the joins; a watchdog still running would see the lost login and log
    // in again.
    DisconnectTvkServer();
    SetConnectEventReceiver(nullptr);
    SetTVKMsgReceiver(nullptr);
    DllUninit();
    StopAssignments();
    DisconnectProcessor();
}

void COrv600EchoServer::SignalProcessorEvent()
{
    if (auto c = ImageClient())
        c->Stop();
}

std::shared_ptr<COrvClient> COrv600EchoServer::ImageClient() const
{
    // The copy keeps the client alive for the caller even if another thread replaces or drops
    // m_client meanwhile.
    std::lock_guard g(m_clientLock);
    return m_client;
}

bool COrv600EchoServer::ConnectProcessor()
{
    std::shared_ptr<COrvClient> client;
    {
        std::lock_guard g(m_clientLock);
        // A client that has given up is not reused: it is shut down and a fresh one takes its
        // place. In other states the existing client is kept.
        if (m_client && m_client->State() == kOrvGivenUp) {
            m_client->Shutdown();
            m_client.reset();
        }
        if (!m_client)
            m_client = std::make_shared<COrvClient>();
        // Connecting goes on with a copy outside the lock, so callers of ImageClient need not wait
        // for the network.
        client = m_client;
    }
    // State 2 is connected; such a client is left alone, which makes repeated calls harmless to a
    // running picture.
    if (client->State() != 2)
        client->Connect(shared::UTF16ToUTF8(m_cardAddress), m_cardPort);
    UpdateProRes();
    // Success needs both a connected card and an echo processor found in the list that
    // UpdateProRes has just refreshed.
    return EchoProcessor() && client->State() == 2;
}

void COrv600EchoServer::DisconnectProcessor()
{
    std::shared_ptr<COrvClient> client;
    {
        std::lock_guard g(m_clientLock);
        // Moving the pointer out leaves m_client null, so a second call does nothing, and the
        // shutdown itself runs without the lock. The matrix link below is handled the same way.
        client = std::move(m_client);
    }
    if (client)
        client->Shutdown();
    std::shared_ptr<orvUdpClient> link;
    {
        std::lock_guard g(m_matrixLock);
        link = std::move(m_matrixLink);
    }
    if (link)
        link->Close();
}

// ---- Resource lists ---------------------------------------------------------------

std::vector<EchoChannel> COrv600EchoServer::BuildEchoChannelList(const TVK_RESOURCE_LIST &processors) const
{
    std::vector<EchoChannel> out;
    for (const TVK_RESOURCE_PTR &r : processors) {
        auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(r.get());
        if (!p)
            continue;
        for (const SPATH_INPUT_DYNAMIC &in : p->inport)
            if (!in.headwater.empty())
                out.push_back({in.headwater.front().oid, in.headwater.front().channel, static_cast<int>(in.logicno)});
    }
    return out;
}

void COrv600EchoServer::ChooseEchoProcessor()
{
    ChooseEchoProcessorAmong(ProcessorList(), &IsOrv600, m_cardAddress, m_cardPort);
}

bool COrv600EchoServer::UpdateProRes()
{
    if (!CEchoServer::UpdateProRes())
        return false;
    {
        // The channel list is derived under the lock of the list it comes from, so readers do not
        // see the two out of step.
        std::lock_guard g(m_processors.lock);
        m_echoChannels = BuildEchoChannelList(m_processors.list);
    }
    // A processor added later is taken up at the next refresh.
    ChooseEchoProcessor();
    return true;
}

std::vector<EchoChannel> COrv600EchoServer::EchoChannelList() const
{
    std::lock_guard g(m_processors.lock);
    // Covers a processor list that is there before the channels were derived from it; the result
    // is computed for this call and not stored.
    if (m_echoChannels.empty() && !m_processors.list.empty())
        return BuildEchoChannelList(m_processors.list);
    return m_echoChannels;
}

bool COrv600EchoServer::UpdateMtxRes()
{
    return RefreshList(m_matrices, RT_MATRIX, L"COrv600EchoServer::UpdateMtxRes", L"matrix");
}

void COrv600EchoServer::RefreshDeviceLists() { UpdateMtxRes(); }

std::wstring COrv600EchoServer::ResourcePrint() const
{
    // The matrices are part of this text so that a change in them shows up along with changes in
    // the lists the base class prints.
    std::wstring out = CEchoServer::ResourcePrint() + L"matrices\x1d";
    std::lock_guard g(m_matrices.lock);
    for (const TVK_RESOURCE_PTR &r : m_matrices.list)
        AppendPrint(out, r);
    return out;
}

void COrv600EchoServer::SetMatrixList(TVK_RESOURCE_LIST list)
{
    std::lock_guard g(m_matrices.lock);
    m_matrices.list = std::move(list);
    // Marked as refreshed just now, so the list counts as young to the refresh throttle.
    m_matrices.refreshed = true;
    m_matrices.last = std::chrono::steady_clock::now();
}

// ---- Matrix -----------------------------------------------------------------------

bool COrv600EchoServer::ConnectMatrix()
{
    TVK_RESOURCE_LIST matrices;
    EnumResources(RT_MATRIX, matrices, true);
    std::shared_ptr<orvUdpClient> link = std::make_shared<orvUdpClient>();
    std::string host;
    unsigned port = 0;
    {
        std::lock_guard g(m_matrixLock);
        // Only the first entry is used. With an empty list, or an entry that is no device, the
        // host and port of an earlier call stay in force.
        if (!matrices.empty() && matrices.front()) {
            if (auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(matrices.front().get())) {
                CCtrlString cs(d->ctrlstring);
                std::wstring h;
                cs.GetHostName(h);
                m_matrixHost = h;
                m_matrixPort = cs.GetPort(0);
            }
        }
        host = shared::UTF16ToUTF8(m_matrixHost);
        port = m_matrixPort;
        // The old link is closed and replaced under one lock, so QueryMatrixOutput picks up either
        // the old link or the new one, never a null in between.
        if (m_matrixLink)
            m_matrixLink->Close();
        m_matrixLink = link;
    }
    // Set before opening, so the sender check already knows the address when the first datagram
    // arrives.
    link->SetExpectedSender(host, static_cast<int>(port));
    link->Open(host, static_cast<int>(port));
    std::string reply;
    // An answer is a non-empty text within the wait time, 300 ms by default; its format is not
    // checked here but in ParseMatrixReply.
    const bool answered = link->SendQuery() && link->WaitReply(reply, Timings().matrixWaitMs.load()) && !reply.empty();
    if (answered)
        Log().Debug(L"COrv600EchoServer::ConnectMatrix", __LINE__, L"{0}", reply);
    // While this is false, the watchdog calls ConnectMatrix again in each cycle that has a login.
    m_matrixAnswered = answered;
    return answered;
}

int COrv600EchoServer::QueryMatrixOutput(int input, const std::wstring &matrixId)
{
    std::shared_ptr<orvUdpClient> link;
    {
        std::lock_guard g(m_matrixLock);
        // The copy keeps the link object alive through the waits below without holding
        // m_matrixLock, even if ConnectMatrix replaces it.
        link = m_matrixLink;
    }
    if (!link)
        return -1;
    const int waitMs = Timings().matrixWaitMs.load();
    std::string text;
    link->SendQuery();
    if (!link->WaitReply(text, waitMs) || text.empty()) {
        text.clear();
        link->SendQuery();
        std::string second;
        if (!link->WaitReply(second, waitMs) || second.empty())
            Log().Debug(L"COrv600EchoServer::QueryMatrixOutput", __LINE__, L"The matrix answers poorly");
        return -1;
    }
    Log().Debug(L"COrv600EchoServer::QueryMatrixOutput", __LINE__, L"mtx: {0}", text);
    const auto map = ParseMatrixReply(text);
    if (!map)
        return -1;
    // The ports of this matrix that feed a processor input, as
    // FindProcessorInput will look for them: an output that only another
    // device's equal port number feeds would find no input there.
    std::set<int> feedPorts;
    for (const EchoChannel &c : EchoChannelList())
        if (c.feedDevice == matrixId)
            feedPorts.insert(c.feedPort);
    // The map runs in rising order of outputs, so the lowest fitting one is returned. If input 3
    // is shown on outputs 1 and 3 but only port 3 of this matrix feeds a processor input, output 1
    // is passed over and 3 is returned.
    for (const auto &[output, shown] : *map)
        if (shown == input && feedPorts.count(output))
            return output;
    return -1;
}

int COrv600EchoServer::FindMatrixInput(const std::wstring &signalId, std::shared_ptr<MATRIX_RESOURCE> *matrix)
{
    UpdateMtxRes();
    TVK_RESOURCE_LIST list;
    {
        std::lock_guard g(m_matrices.lock);
        // Searching a copy keeps the lock short; the shared pointers keep the records alive if the
        // list is replaced.
        list = m_matrices.list;
    }
    int result = -1;
    for (const TVK_RESOURCE_PTR &r : list) {
        auto m = std::dynamic_pointer_cast<MATRIX_RESOURCE>(r);
        if (!m)
            continue;
        int position = 0;
        for (const SPATH_INPUT_DYNAMIC &in : m->inport) {
            // Counted from 1 and before the feed check, so inputs without a feed keep their place:
            // a signal on the third entry gives 3 even when the first two are empty. This matches
            // the input numbers in the matrix's reply.
            ++position;
            if (!in.headwater.empty() && in.headwater.front().oid == signalId) {
                result = position; // a later matrix carrying the signal wins
                if (matrix)
                    *matrix = m;
                // Leaves only this matrix's inputs; the search goes on with the next matrix.
                break;
            }
        }
    }
    return result;
}

void COrv600EchoServer::FindProcessorInput(int output, const std::wstring &matrixId, SignalVideo &record)
{
    UpdateProRes();
    // Only the echo processor's inputs are on the card.
    const auto echo = EchoProcessor();
    // Without a match the record is not touched, so the channel -1 set at the start of
    // GetSignalChannel remains.
    for (const TVK_RESOURCE_PTR &r : ProcessorList()) {
        auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(r.get());
        if (!p || !echo || p->oid != echo->oid)
            continue;
        for (const SPATH_INPUT_DYNAMIC &in : p->inport) {
            if (in.headwater.empty())
                continue;
            const SPATH_HEADWATER &feed = in.headwater.front();
            // The feeding device counts too: port 2 of a camera or of another
            // matrix is not this matrix's output 2.
            if (feed.channel == output && feed.oid == matrixId)
                record.SetChannel(static_cast<int>(in.logicno), p->oid); // the last match wins
        }
    }
}

void COrv600EchoServer::GetSignalChannel(const std::wstring &signalId, SignalVideo &record)
{
    // Cleared first, so that each early return below leaves the signal without a place instead of
    // with an outdated one.
    record.SetChannel(-1, L"");
    if (!KnowsSignal(signalId))
        return;
    UpdateProRes();
    // A signal on another processor of the family has no picture on this
    // card, whatever its input number: the card shows the echo processor's.
    const auto echo = EchoProcessor();
    for (const TVK_RESOURCE_PTR &r : ProcessorList()) {
        auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(r.get());
        if (!p || !echo || p->oid != echo->oid)
            continue;
        // A direct feed wins and ends the search; the matrix is asked only for signals that no
        // input of the echo processor carries directly.
        for (const SPATH_INPUT_DYNAMIC &in : p->inport)
            if (!in.headwater.empty() && in.headwater.front().oid == signalId) {
                record.SetChannel(static_cast<int>(in.logicno), p->oid);
                return;
            }
    }
    std::shared_ptr<MATRIX_RESOURCE> matrix;
    const int input = FindMatrixInput(signalId, &matrix);
    SignalLocation at = record.Location();
    // The input is noted before the slow query, with the old output kept until the answer is
    // known.
    record.SetMatrix(input, at.matrixOutput);
    if (input == -1 || !matrix)
        return;
    const int output = QueryMatrixOutput(input, matrix->oid);
    // Also stores -1, which replaces an output that no longer holds. For a signal on matrix input
    // 5 shown on output 2, the record gets (5, 2), and the next step looks for the processor input
    // fed by port 2 of that matrix.
    record.SetMatrix(input, output);
    if (output == -1)
        return;
    FindProcessorInput(output, matrix->oid, record);
}

// ---- Threads ----------------------------------------------------------------------

void COrv600EchoServer::WatchdogCycle()
{
    auto client = ImageClient();
    if (!client || client->State() != 2) {
        Log().Info(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"Reconnect Orv600T.");
        // The old client is shut down before the new attempt; ConnectProcessor then either
        // connects it again or puts a new one in its place.
        if (client)
            client->Shutdown();
        if (ConnectProcessor())
            Log().Info(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"Orv600T reconnect success.");
        // Read again because ConnectProcessor may have created another client, and the pause below
        // must reach the current one.
        client = ImageClient();
    }
    if (loginState.load() != 1) {
        Log().Info(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"Reconnect QSV_Service.");
        // The card client is paused for the login and resumed only on success; after a failure it
        // stays paused until a later cycle gets through.
        if (client)
            client->SetPause(true);
        if (ConectTvkServer() && loginState.load() == 1) {
            Log().Info(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"Reconnect QSV_Service success.");
            if (client)
                client->SetPause(false);
            // Lists from before the break may be outdated though still young; marking them stale
            // comes first so that the refreshes below ask the master.
            MarkResourcesStale();
            RefreshSignalList();
            UpdateProRes();
        }
    }
    // A matrix that answers now places the signals whose lookup needed it.
    if (loginState.load() == 1 && !m_matrixAnswered.load() && ConnectMatrix())
        UpdateAllChannel();
    double scale = 0;
    const std::wstring compress = vps::GetConfigValue(vps::ITEM_IMG_COMPRESS);
    // Read in each cycle, so a changed setting takes effect while running. An empty or unreadable
    // value leaves the last scale in force.
    if (!compress.empty() && shared::StringToDouble(compress, &scale))
        scaleFactor = scale;
}

void COrv600EchoServer::ThreadWatchDog()
{
    Log().Info(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"Start watch dog.");
    while (!stopFlag.load()) {
        WatchdogCycle();
        // The first cycle runs at once and the pause follows it; a stop ends the pause early.
        if (WaitStop(Timings().watchdogMs.load()))
            break;
    }
    Log().Debug(L"COrv600EchoServer::ThreadWatchDog", __LINE__, L"@@ end thread watchDog");
}

void COrv600EchoServer::DistributeFrame(const EchoImageFrame &frame)
{
    const auto signals = Signals();
    if (!frame.image.empty()) {
        // The quarters share the pixels of frame.image, and cv::Mat's reference count keeps that
        // buffer alive for as long as a quarter is held.
        std::map<int, cv::Mat> quarters = SplitQuadrants(frame.image, frame.quarterChannels);
        const double scale = scaleFactor.load();
        // Only a real reduction is applied: 0.5 turns a 960x540 quarter into 480x270, while 0, 1
        // or more leaves the quarters as they are.
        if (scale > 0 && scale < 1)
            for (auto &[input, picture] : quarters) {
                // Resized into a picture of its own, because the quarter is a view into the shared
                // mosaic; the map entry then refers to the small picture.
                cv::Mat small;
                cv::resize(picture, small, cv::Size(), scale, scale, cv::INTER_LINEAR);
                picture = small;
            }
        if (auto processor = EchoProcessor()) {
            // The listener gets the whole mosaic as JPEG with its unscaled size, not the reduced
            // quarters.
            TellPictureListener(processor->oid, frame.jpeg, frame.image.cols, frame.image.rows, frame.number);
            for (const auto &record : signals) {
                const SignalLocation at = record->Location();
                // Channel numbers are only meaningful on their own processor; without this check
                // input 2 of another one would receive this card's picture.
                if (at.deviceId != processor->oid)
                    continue;
                // Record channels count from 1 and the quarter keys from 0, so channel 3 looks up
                // key 2. An input that is not in the mosaic now finds nothing and gets no new
                // picture.
                auto it = quarters.find(at.channel - 1);
                if (it != quarters.end())
                    record->PushImage(it->second);
            }
        }
    }
    // Runs for records without a new quarter too, and also when the frame was empty, so sending
    // does not depend on the signal being in this mosaic.
    for (const auto &record : signals)
        record->SendFrame();
}

void COrv600EchoServer::ThreadDistribute()
{
    while (!stopFlag.load()) {
        // Fetched anew in each round, because the watchdog may have put another client in place.
        auto client = ImageClient();
        if (!client) {
            // With no client there is nothing to wait on, so the loop pauses for one watchdog
            // period, at most 5 seconds, instead of spinning.
            if (WaitStop(std::min(5000, Timings().watchdogMs.load())))
                break;
            continue;
        }
        // The limit of 200 ms brings the loop back to the stop flag even when no frames arrive.
        if (!client->WaitFrames(200))
            continue;
        EchoImageFrame frame;
        int count = 0;
        if (!client->GetImage(frame, &count))
            continue;
        if (count > 5)
            Log().Debug(L"COrv600EchoServer::ThreadDistribute", __LINE__, L"{0}", count);
        DistributeFrame(frame);
    }
    Log().Debug(L"COrv600EchoServer::ThreadDistribute", __LINE__, L"@@end thread Distribute");
}

// ---- Holder -----------------------------------------------------------------------

void CEchoServerHelper::CreateServer(int kind)
{
    // Any kind other than 0 or 1 creates nothing and leaves the held server as it was.
    if (kind == 0)
        SetEchoServer(0, std::make_shared<COrv600EchoServer>());
    else if (kind == 1)
        SetEchoServer(1, std::make_shared<CQProEchoServer>());
}

} // namespace echo
