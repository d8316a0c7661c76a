// The echo server base (see EchoServer.h).
#include "EchoServer.h"
#include "EchoTiming.h"
#include "VPS_Config.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdio>
#include <cwchar>

namespace echo {

// Keeps the preview service's picture of the master: it logs in, pulls the resource lists, holds
// one record per signal and decides which echo channel each record is read from. Refreshed lists
// are copied to the listeners, while the signal list feeds the SignalVideo records that viewers
// attach to. Two paths change a record's place later: resource messages wake the change thread,
// which refreshes the lists and places the signals again if their print differs, and window
// messages queue delayed assignments that one timer applies. Nearly all shared state sits behind
// small separate locks, and slow or virtual work mostly runs on copies taken under them. At a
// stop, both the change thread and the timer have to end before the object goes.
Timing &Timings()
{
    static Timing t;
    return t;
}

// ---- Delayed channel assignment ---------------------------------------------------

// One timer for all assignments of the server: thread count does not grow
// with the number of window messages.
class CEchoServer::AssignTimer final : public CVTimer {
public:
    explicit AssignTimer(CEchoServer &owner) : CVTimer(50), m_owner(owner) {}
    // The timer ends here, while m_owner and this class's OnTimer still exist. Left to the base
    // destructor, a tick could arrive when the derived part is already gone.
    ~AssignTimer() override { DestroyTimer(); }
    void OnTimer() override { m_owner.RunDueAssignments(); }

private:
    CEchoServer &m_owner;
};

// Defined here and not in the header because m_assignTimer is a unique_ptr to AssignTimer, which
// is complete only in this file.
CEchoServer::CEchoServer() = default;

CEchoServer::~CEchoServer()
{
    // Set before the joins: ApplyResourceChange and UpdateAllChannel check the flag between steps,
    // so a running update ends early and the wait for it stays short.
    stopFlag = true;
    StopResourceChanges();
    StopAssignments();
}

void CEchoServer::StopAssignments()
{
    // The timer is moved out under the lock but destroyed after it is released. RunDueAssignments
    // takes the same lock, so waiting for a running call while holding it would deadlock. The null
    // m_assignTimer lets a later OnWindowOpened create a new timer.
    std::unique_ptr<AssignTimer> timer;
    {
        std::lock_guard g(m_assignLock);
        timer = std::move(m_assignTimer);
        m_assignments.clear();
    }
    timer.reset(); // waits for a running call
}

std::size_t CEchoServer::PendingAssignments() const
{
    std::lock_guard g(m_assignLock);
    return m_assignments.size();
}

void CEchoServer::RunDueAssignments()
{
    // Due entries move to a local list so that SetChannel runs without m_assignLock. They keep
    // their order of arrival: if two for the same record are due in one tick, the later one is
    // applied last and stands.
    std::list<Assignment> due;
    {
        std::lock_guard g(m_assignLock);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_assignments.begin(); it != m_assignments.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = m_assignments.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Assignment &a : due)
        a.record->SetChannel(a.channel, a.deviceId);
}

// ---- Start and stop -----------------------------------------------------------------

bool CEchoServer::Initialize()
{
    stopFlag = false;
    // Success is a zero in the low 32 bits of the result; the upper half is masked off here and at
    // the other client library calls that are tested.
    if (DllInit() & 0xFFFFFFFFu) {
        LogHelper::GetInstance()->Debug(L"CEchoServer::Initialize", __LINE__, L"The client protocol library did not start");
        return false;
    }
    if (!ConectTvkServer()) {
        LogHelper::GetInstance()->Debug(L"CEchoServer::Initialize", __LINE__, L"Connecting to the master failed");
        return false;
    }
    return true;
}

void CEchoServer::Uninitialize()
{
    stopFlag = true;
    DisconnectTvkServer();
    DllUninit();
    StopAssignments();
}

bool CEchoServer::ConectTvkServer()
{
    const std::wstring user = vps::GetConfigValue(vps::ITEM_MASTER_USER);
    const std::wstring password = vps::ReadPasswordItem(vps::ITEM_MASTER_PASSWORD);
    const auto servers =
        configitems::ReadServerIpListAt(vps::SettingsFolder() + vps::SERVICE_MGR_CONFIG, vps::ITEM_SERVERIP, false);
    std::string host;
    int port = 8989;
    {
        std::lock_guard g(m_masterLock);
        if (servers.empty()) {
            LogHelper::GetInstance()->Error(L"CEchoServer::ConectTvkServer", __LINE__,
                                            L"Get qsv_serives IP Address failed.");
        } else {
            // Only the first server of the list is used. With an empty list the address of an
            // earlier login stays in place, or, when there was none, the empty host that becomes
            // the local machine below.
            m_masterHost = servers.begin()->first;
            m_masterPort = servers.begin()->second;
        }
        // A wildcard or local name means the master of this machine.
        host = m_masterHost;
        if (host.empty() || host == "0.0.0.0" || host == "localhost")
            host = "127.0.0.1";
        port = m_masterPort;
        if (m_connected) {
            // A connection that was lost is dropped before connecting anew.
            DisConnect();
            m_connected = false;
        }
    }
    if (const std::uint64_t result = ConnectToTVK(host.c_str(), port, 3000); result & 0xFFFFFFFFu) {
        // Which master and why: a wrong address reads apart from one not
        // yet (or no longer) listening.
        wchar_t line[160];
        std::swprintf(line, 160, L" Connect QSV_Service at %s:%d failed, status 0x%llX.",
                      shared::UTF8ToUTF16(host).c_str(), port, static_cast<unsigned long long>(result));
        LogHelper::GetInstance()->Error(L"CEchoServer::ConectTvkServer", __LINE__, line);
        DisConnect();
        return false;
    }
    {
        // Marked as connected before the login is tried. If the login is refused, the flag stays
        // true, and the next attempt drops this connection before it opens another.
        std::lock_guard g(m_masterLock);
        m_connected = true;
    }
    MASTER_SYSTEM_INFO info;
    if (const std::uint64_t result = QSV_Login(user.c_str(), password.c_str(), L"QSV_VideoPreviewSrv", info);
        result & 0xFFFFFFFFu) {
        // The status tells a refused login from a master too slow to answer.
        wchar_t line[64];
        std::swprintf(line, 64, L" Login QSV_Service failed, status 0x%X.", static_cast<unsigned>(result & 0xFFFFFFFFu));
        LogHelper::GetInstance()->Error(L"CEchoServer::ConectTvkServer", __LINE__, line);
        return false;
    }
    loginState = 1;
    LogHelper::GetInstance()->Info(L"CEchoServer::ConectTvkServer", __LINE__, L"Login QSV_Service succeed");
    return true;
}

bool CEchoServer::DisconnectTvkServer()
{
    // The logout comes first because it needs the connection that DisConnect closes. The result is
    // false in every case, and loginState keeps its value.
    QSV_Logout(L"QSV_VideoPreviewSrv");
    DisConnect();
    std::lock_guard g(m_masterLock);
    m_connected = false;
    return false;
}

std::string CEchoServer::MasterHost() const
{
    std::lock_guard g(m_masterLock);
    return m_masterHost;
}

int CEchoServer::MasterPort() const
{
    std::lock_guard g(m_masterLock);
    return m_masterPort;
}

// ---- Resource lists ---------------------------------------------------------------

std::uint64_t CEchoServer::EnumResources(int type, TVK_RESOURCE_LIST &out, bool detail)
{
    std::wstring end;
    const TVK_RES_TYPE t = type;
    return EnumResourceByTypeSTL(&t, out, detail, 3000, end);
}

bool CEchoServer::RefreshList(ResourceListState &state, int type, const wchar_t *label, const wchar_t *what)
{
    // The list's lock is held across the request to the master. Callers that arrive meanwhile
    // wait, then find a young list and return false instead of asking again; readers of the list
    // wait as well.
    std::lock_guard g(state.lock);
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - state.last).count();
    // Measured from the last refresh made (steady clock): callers that keep
    // asking still get a refresh once the period has passed.
    if (state.refreshed && !state.list.empty() && elapsed < Timings().refreshMs.load())
        return false;
    LogHelper::GetInstance()->Info(label, __LINE__, std::wstring(L"Update ") + what + L", duration time = {0}",
                                   state.refreshed ? elapsed / 1000 : 0);
    // Emptied before the request, so after a failure readers see no entries rather than outdated
    // ones. An empty list also fails the throttle test above, so the next call asks the master
    // again at once, even though refreshed and last are set for a failed request too.
    state.list.clear();
    TVK_RESOURCE_LIST fresh;
    const std::uint64_t r = EnumResources(type, fresh, true);
    state.refreshed = true;
    state.last = now;
    if (r & 0xFFFFFFFFu)
        return false;
    state.list = std::move(fresh);
    return true;
}

bool CEchoServer::UpdateProRes()
{
    // RefreshList has released the list's lock when it returns. That matters, because telling the
    // listener copies the same list under the same lock.
    const bool ok = RefreshList(m_processors, RT_PROCESSOR, L"CEchoServer::UpdateProRes", L"processor");
    if (ok)
        TellSignalListListener();
    return ok;
}

bool CEchoServer::UpdateSigRes()
{
    const bool ok = RefreshList(m_signalResources, RT_SIGNAL, L"CEchoServer::UpdateSigRes", L"signal source");
    if (ok)
        TellSignalListListener();
    return ok;
}

bool CEchoServer::UpdateWallRes()
{
    const bool ok = RefreshList(m_walls, RT_WALL, L"CEchoServer::UpdateWallRes", L"wall");
    if (ok)
        TellWallListListener();
    return ok;
}

void CEchoServer::SetPictureListener(PictureListener listener)
{
    // The listener is called under this lock as well, so setting an empty function waits for a
    // running call, and none follows once this returns.
    std::lock_guard g(m_pictureLock);
    m_pictureListener = std::move(listener);
}

void CEchoServer::TellPictureListener(const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg,
                                      int width, int height, int number)
{
    // Held while telling, so a listener removed at a stop is not called after.
    std::lock_guard g(m_pictureLock);
    if (m_pictureListener)
        m_pictureListener(processorId, jpeg, width, height, number);
}

void CEchoServer::SetWallListListener(WallListListener listener)
{
    std::lock_guard g(m_listenerLock);
    m_wallListener = std::move(listener);
}

void CEchoServer::TellWallListListener()
{
    // Both copies are taken before the listener lock, so a slow list refresh does not block those
    // who set listeners. They are taken one after the other and may therefore stem from different
    // refreshes.
    const TVK_RESOURCE_LIST walls = WallList();
    const TVK_RESOURCE_LIST processors = ProcessorList();
    // The wall and the signal listener share this lock and run while it is held. A listener must
    // not set either of them or cause a list refresh that tells one, since the same thread would
    // then lock the mutex twice.
    std::lock_guard g(m_listenerLock);
    if (m_wallListener)
        m_wallListener(walls, processors);
}

TVK_RESOURCE_LIST CEchoServer::WallList() const
{
    std::lock_guard g(m_walls.lock);
    return m_walls.list;
}

void CEchoServer::SetSignalListListener(SignalListListener listener)
{
    std::lock_guard g(m_listenerLock);
    m_listener = std::move(listener);
}

void CEchoServer::TellSignalListListener()
{
    const TVK_RESOURCE_LIST signals = SignalResourceList();
    const TVK_RESOURCE_LIST processors = ProcessorList();
    // Held while telling, so a listener removed at a stop is not called after.
    std::lock_guard g(m_listenerLock);
    if (m_listener)
        m_listener(signals, processors);
}

void CEchoServer::MarkResourcesStale()
{
    // The lists are locked one after the other, never two at once. Their entries stay readable;
    // only the throttle is lifted for the next refresh.
    for (ResourceListState *s : {&m_processors, &m_signalResources, &m_walls}) {
        std::lock_guard g(s->lock);
        s->refreshed = false;
    }
}

// ---- Resource messages ------------------------------------------------------------

void CEchoServer::NoteResourceChange(bool matrix)
{
    MarkResourcesStale();
    std::lock_guard g(m_changeLock);
    if (m_changeStop || stopFlag.load())
        return;
    // The first message fixes the time and later ones do not push it back, so a steady stream
    // cannot postpone the update forever. With a settle time of 500 ms, messages at 0, 200 and 450
    // ms lead to one update at 500 ms.
    if (!m_changeDue) {
        m_changeDue = true;
        m_changeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timings().resourceSettleMs.load());
    }
    // Gathered over the whole burst: one matrix message among several others is enough to force a
    // new placing.
    m_matrixChanged = m_matrixChanged || matrix;
    // The thread starts with the first message and then serves all later ones, until
    // StopResourceChanges takes it away.
    if (!m_changeThread.joinable())
        m_changeThread = std::thread([this] { ChangeThread(); });
    m_changeCv.notify_all();
}

void CEchoServer::ChangeThread()
{
    std::unique_lock g(m_changeLock);
    // Each wait below returns to this test instead of going on. A spurious wake-up, a stop or a
    // new message is thus judged from the current flags and time.
    while (!m_changeStop && !stopFlag.load()) {
        if (!m_changeDue) {
            m_changeCv.wait(g);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_changeAt) {
            m_changeCv.wait_until(g, m_changeAt);
            continue;
        }
        // Messages arriving from here on ask for an update of their own.
        m_changeDue = false;
        const bool matrix = m_matrixChanged;
        m_matrixChanged = false;
        if (matrix)
            m_placedPrint.clear(); // the matrix's routing may have changed: place again
        // ApplyResourceChange takes m_changeLock itself and waits for the master, so the lock has
        // to be free here. It also lets NoteResourceChange record messages during the update,
        // which the next round then handles.
        g.unlock();
        ApplyResourceChange();
        ++m_resourceUpdates;
        g.lock();
    }
}

void CEchoServer::StopResourceChanges()
{
    // The handle is moved out under the lock and joined without it: ChangeThread must take
    // m_changeLock again to see m_changeStop, so a join under the lock would never end. The
    // emptied member lets a later message start a new thread.
    std::thread thread;
    {
        std::lock_guard g(m_changeLock);
        m_changeStop = true;
        m_changeDue = false;
        thread = std::move(m_changeThread);
    }
    m_changeCv.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // a stop from the update itself: it ends at its return
        else
            thread.join();
    }
    std::lock_guard g(m_changeLock);
    m_changeStop = false; // a later start takes messages again
}

bool CEchoServer::ApplyResourceChange()
{
    // Marked stale a second time because another caller may have refreshed a list during the
    // settle time, before the master's last change. Without this the throttle would hand that
    // older list to the update.
    MarkResourcesStale();
    RefreshSignalList(); // the signals and the walls
    UpdateProRes();
    RefreshDeviceLists();
    if (stopFlag.load())
        return false; // a stop waits for this update: it ends here
    // Made only after all lists are refreshed, since it is compared with the print of the last
    // placing to decide whether the signals are placed again. A matrix message has emptied
    // m_placedPrint, and a print is never empty, so the two then differ.
    std::wstring print = ResourcePrint();
    {
        std::lock_guard g(m_changeLock);
        if (print == m_placedPrint) {
            LogHelper::GetInstance()->Info(L"CEchoServer::ApplyResourceChange", __LINE__,
                                           L"The resource messages changed nothing the signals' places depend on.");
            return false;
        }
        m_placedPrint = std::move(print);
    }
    ++m_channelUpdates;
    UpdateAllChannel();
    return true;
}

void CEchoServer::RememberPlacedResources()
{
    // These refreshes obey the throttle, so lists just fetched by the login are used as they are.
    // The stored print spares the first resource message a placing when nothing relevant has
    // changed.
    UpdateSigRes();
    UpdateProRes();
    RefreshDeviceLists();
    std::wstring print = ResourcePrint();
    std::lock_guard g(m_changeLock);
    m_placedPrint = std::move(print);
}

int CEchoServer::ResourceUpdates() const { return m_resourceUpdates.load(); }

int CEchoServer::ChannelUpdates() const { return m_channelUpdates.load(); }

void CEchoServer::AppendPrint(std::wstring &out, const TVK_RESOURCE_PTR &record)
{
    if (!record)
        return;
    // The separator after each field keeps neighbours apart: without it, id "a" with name "bc"
    // would print like id "ab" with name "c".
    out += record->oid + L'\x1f' + record->name + L'\x1f';
    const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(record.get());
    if (device)
        out += device->model + L'\x1f' + device->ctrlstring + L'\x1f';
    // Only processors and MDEVICE_RESOURCE records add their inputs; for any other record the
    // pointer stays null and the print ends after the fields above.
    const std::vector<SPATH_INPUT_DYNAMIC> *inputs = nullptr;
    if (const auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(record.get()))
        inputs = &p->inport;
    else if (const auto *m = dynamic_cast<const MDEVICE_RESOURCE *>(record.get()))
        inputs = &m->inport;
    if (inputs)
        for (const SPATH_INPUT_DYNAMIC &in : *inputs) {
            // An input with logicno 3, fed by oid X with type 1 and channel 2, prints as
            // "3<X:1:2,;". An input without a feed still prints its number, as "3<;", so gaining
            // or losing a feed changes the text.
            out += std::to_wstring(in.logicno) + L'<';
            for (const SPATH_HEADWATER &feed : in.headwater)
                out += feed.oid + L':' + std::to_wstring(feed.type) + L':' + std::to_wstring(feed.channel) + L',';
            out += L';';
        }
    out += L'\x1e';
}

std::wstring CEchoServer::ResourcePrint() const
{
    // Records are printed in list order, so a mere reordering counts as a change too. Both loops
    // walk copies, and no list lock is held meanwhile.
    std::wstring out = L"signals\x1d";
    for (const TVK_RESOURCE_PTR &r : SignalResourceList())
        AppendPrint(out, r);
    out += L"processors\x1d";
    for (const TVK_RESOURCE_PTR &r : ProcessorList())
        AppendPrint(out, r);
    return out;
}

void CEchoServer::SetProcessorList(TVK_RESOURCE_LIST list)
{
    // No listener is told, unlike after a real refresh. A filled list is then protected by the
    // throttle, whereas an empty one is asked for again at the next update.
    std::lock_guard g(m_processors.lock);
    m_processors.list = std::move(list);
    m_processors.refreshed = true;
    m_processors.last = std::chrono::steady_clock::now();
}

void CEchoServer::SetSignalResourceList(TVK_RESOURCE_LIST list)
{
    std::lock_guard g(m_signalResources.lock);
    m_signalResources.list = std::move(list);
    m_signalResources.refreshed = true;
    m_signalResources.last = std::chrono::steady_clock::now();
}

TVK_RESOURCE_LIST CEchoServer::ProcessorList() const
{
    std::lock_guard g(m_processors.lock);
    return m_processors.list;
}

TVK_RESOURCE_LIST CEchoServer::SignalResourceList() const
{
    std::lock_guard g(m_signalResources.lock);
    return m_signalResources.list;
}

std::shared_ptr<PROCESSOR_RESOURCE> CEchoServer::EchoProcessor() const
{
    // The caller gets its own shared reference, so the record it works with outlives a replacement
    // by SetEchoProcessor.
    std::lock_guard g(m_echoLock);
    return m_echoProcessor;
}

void CEchoServer::SetEchoProcessor(std::shared_ptr<PROCESSOR_RESOURCE> processor)
{
    std::lock_guard g(m_echoLock);
    m_echoProcessor = std::move(processor);
}

bool CEchoServer::RecordNamesCard(const PROCESSOR_RESOURCE &processor, const std::wstring &cardHost, int cardPort)
{
    if (cardHost.empty())
        return false;
    // The host is compared as plain text, so a host name and its numeric address do not match each
    // other.
    const auto ip = processor.extra.find(KEY_ECHO_IP);
    if (ip == processor.extra.end() || ip->second != cardHost)
        return false;
    // The port can only rule a record out. Without a port in the record, or with cardPort 0 or
    // below, the host alone decides; a record with port "9000" matches card port 9000 but not
    // 9001.
    const auto port = processor.extra.find(KEY_ECHO_PORT);
    if (port == processor.extra.end() || port->second.empty() || cardPort <= 0)
        return true;
    return vps::LeadingNumber(port->second) == cardPort;
}

void CEchoServer::ChooseEchoProcessorAmong(const TVK_RESOURCE_LIST &processors, bool (*inFamily)(const wchar_t *),
                                           const std::wstring &cardHost, int cardPort)
{
    // The groups overlap: each processor of the family is in the first, and may be in either or
    // both of the others. The narrowest group with a member supplies the candidates, in the order
    // naming, atCard, family.
    std::vector<std::shared_ptr<PROCESSOR_RESOURCE>> family, atCard, naming;
    for (const TVK_RESOURCE_PTR &r : processors) {
        auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(r);
        if (!p || !inFamily(p->model.c_str()))
            continue;
        family.push_back(p);
        std::wstring host;
        CCtrlString(p->ctrlstring).GetHostName(host);
        if (!cardHost.empty() && host == cardHost)
            atCard.push_back(p);
        if (RecordNamesCard(*p, cardHost, cardPort))
            naming.push_back(p);
    }
    // A record that names the card is the administrator's word and holds
    // across restarts; the list's order (by name) is not: a processor added
    // later may sort first.
    const auto &candidates = !naming.empty() ? naming : atCard.empty() ? family : atCard;
    std::shared_ptr<PROCESSOR_RESOURCE> chosen;
    // The present processor is kept only if it is among the candidates. Say A, B and C are the
    // family, B and C are at the card's address and no record names the card: C stays if it is the
    // present one, but if A is, the choice moves to B, the first candidate.
    const std::shared_ptr<PROCESSOR_RESOURCE> now = EchoProcessor();
    for (const auto &p : candidates)
        if (now && p->oid == now->oid)
            chosen = p; // the fresh record of the same processor
    if (!chosen && !candidates.empty()) {
        chosen = candidates.front();
        const std::wstring why = naming.empty() ? L"the first by name: no processor record names the card"
                                                : L"whose record names the card";
        // Logged only if there was a real choice or the processor changed; a sole processor chosen
        // for the first time passes silently.
        if (candidates.size() > 1 || family.size() > 1 || (now && now->oid != chosen->oid))
            LogHelper::GetInstance()->Info(
                L"CEchoServer::ChooseEchoProcessor", __LINE__,
                L"The echo card at {0} shows the inputs of processor {1} ({2}), {3}; {4} processors of its family "
                L"are listed, {5} of them at the card's address.",
                cardHost, chosen->name, chosen->oid, why, family.size(), atCard.size());
    }
    // Stored even when nothing was chosen, so a family that has vanished from the list clears the
    // echo processor.
    SetEchoProcessor(std::move(chosen));
}

// ---- Signal list and viewers ------------------------------------------------------

bool CEchoServer::KnowsSignal(const std::wstring &id)
{
    // A failed request leaves the list empty, so the answer is then false for a signal the master
    // does have.
    UpdateSigRes();
    for (const TVK_RESOURCE_PTR &r : SignalResourceList())
        if (r && r->oid == id)
            return true;
    return false;
}

std::shared_ptr<SignalVideo> CEchoServer::FindSignal(const std::wstring &id) const
{
    std::lock_guard g(m_listLock);
    for (const auto &s : m_signals)
        if (s->Id() == id)
            return s;
    return {};
}

std::vector<std::shared_ptr<SignalVideo>> CEchoServer::Signals() const
{
    // Copies the pointers, so callers can walk the records and run virtual calls or take viewer
    // locks without holding the list lock. A record stays alive for as long as such a copy exists.
    std::lock_guard g(m_listLock);
    return m_signals;
}

std::shared_ptr<SignalVideo> CEchoServer::AddSignal(const std::wstring &id, const std::wstring &name, int channel)
{
    auto record = std::make_shared<SignalVideo>(id, name, channel);
    std::lock_guard g(m_listLock);
    // The id is not checked against the records present. With duplicates, FindSignal returns the
    // one added first.
    m_signals.push_back(record);
    return record;
}

void CEchoServer::RefreshSignalList()
{
    UpdateSigRes();
    // The walls come with the signals: at every login and resource change.
    UpdateWallRes();
    // The list is copied before m_listLock is taken, so the two locks are not nested. The merge
    // below only adds and renames: a signal the master no longer lists keeps its record and its
    // viewers.
    const TVK_RESOURCE_LIST listed = SignalResourceList();
    std::lock_guard g(m_listLock);
    for (const TVK_RESOURCE_PTR &r : listed) {
        if (!r)
            continue;
        bool known = false;
        for (const auto &s : m_signals)
            if (s->Id() == r->oid) {
                known = true;
                // A renamed signal is known by its new name from now on.
                if (s->Name() != r->name)
                    s->SetName(r->name);
                break;
            }
        if (!known)
            m_signals.push_back(std::make_shared<SignalVideo>(r->oid, r->name, -1));
    }
}

void CEchoServer::StartSignalEcho(CVSocketIO *viewer, const EchoRequest &request)
{
    if (request.oid.find(L"RT_SIGNAL") == std::wstring::npos)
        return;
    std::shared_ptr<SignalVideo> record = FindSignal(request.oid);
    if (!record) {
        // An unknown id gets one refresh and a second look, which finds signals created since the
        // last refresh. Within the throttle period the master is not asked again, and the request
        // ends without a viewer being added.
        RefreshSignalList();
        record = FindSignal(request.oid);
    }
    if (!record)
        return;
    if (record->AddViewer(viewer))
        LogHelper::GetInstance()->Info(L"CEchoServer::StartSignalEcho", __LINE__, L"A new viewer joined.");
    // The place is determined at every request, also for a viewer that had already joined. The
    // base version sets channel -1 and no device, so real places come from an override.
    GetSignalChannel(request.oid, *record);
    const SignalLocation at = record->Location();
    LogHelper::GetInstance()->Info(L"CEchoServer::StartSignalEcho", __LINE__,
                                   L"Start Signal source:  Name: {0}, Matrix Input: {1}, Matrix Output: {2}, "
                                   L"Channel: {3}.",
                                   record->Name(), at.matrixInput, at.matrixOutput, at.channel);
}

void CEchoServer::StopSignalEcho(CVSocketIO *viewer, const EchoRequest &request, bool allSignals)
{
    // With allSignals the id in the request is ignored and the viewer is taken off every record,
    // as suits a viewer that leaves altogether.
    for (const auto &record : Signals())
        if (allSignals || record->Id() == request.oid)
            record->RemoveViewer(viewer);
}

void CEchoServer::UpdateAllChannel()
{
    UpdateProRes();
    // Walks a copy, so GetSignalChannel runs without the list lock and signals added meanwhile are
    // left out of this round.
    for (const auto &record : Signals()) {
        if (stopFlag.load())
            break; // a stop waits for the update that runs this
        GetSignalChannel(record->Id(), *record);
        const SignalLocation at = record->Location();
        LogHelper::GetInstance()->Info(L"CEchoServer::UpdateAllChannel", __LINE__,
                                       L"Update Signal Channel:  Name: {0}, Matrix Input: {1}, Matrix Output: {2}, "
                                       L"Channel: {3}.",
                                       record->Name(), at.matrixInput, at.matrixOutput, at.channel);
    }
}

void CEchoServer::OnWindowOpened(const TVKMSG &message)
{
    const auto *open = dynamic_cast<const MSG_OPEN_WND *>(&message);
    if (!open || !open->window)
        return;
    for (const WND_SPATH_NODE &node : open->window->spathroad) {
        const std::wstring &signal = node.src.oid;
        const std::wstring &device = node.dest.oid;
        const int channel = static_cast<int>(node.dest.channel);
        // Each node of the window's path is handled in two steps: the port is freed at once, and
        // the new holder is set after a delay. If A is at channel 2 of a device and the message
        // puts B there, A goes to channel -1 immediately, B's images are cleared, and B gets
        // channel 2 once assignDelayMs has passed.
        std::shared_ptr<SignalVideo> named;
        {
            std::lock_guard g(m_listLock);
            for (const auto &record : m_signals) {
                if (record->Id() == signal) {
                    // The first record with the id is taken, as in FindSignal. It may stay null
                    // for an unknown signal; the port is still freed from other records, but no
                    // assignment is queued.
                    if (!named)
                        named = record;
                    continue;
                }
                const SignalLocation at = record->Location();
                if (at.deviceId == device && at.channel == channel)
                    record->MoveTo(-1, L""); // another signal holds the port now
            }
            if (named) {
                // A signal already at this port keeps its images and gets no assignment. Otherwise
                // the images are dropped now, so viewers are not served pictures from the old
                // place during the delay.
                const SignalLocation at = named->Location();
                if (at.channel == channel && at.deviceId == device)
                    named.reset(); // nothing changes for it
                else
                    named->ClearImages();
            }
        }
        if (!named)
            continue;
        // Taken after the list lock is released, so the two are never nested. The assignment holds
        // a shared reference, which keeps the record alive until it is applied or dropped.
        std::lock_guard g(m_assignLock);
        m_assignments.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(Timings().assignDelayMs.load()), named,
             channel, device});
        if (!m_assignTimer) {
            m_assignTimer = std::make_unique<AssignTimer>(*this);
            m_assignTimer->CreateTimer();
        }
    }
}

// ---- Holder -----------------------------------------------------------------------

CEchoServerHelper &CEchoServerHelper::GetInstance()
{
    static CEchoServerHelper holder;
    return holder;
}

std::shared_ptr<CEchoServer> CEchoServerHelper::GetEchoServer() const
{
    // The returned reference keeps the server alive through the caller's work, even if
    // SetEchoServer replaces it meanwhile. It is null until a server has been set.
    std::lock_guard g(m_lock);
    return m_server;
}

void CEchoServerHelper::SetEchoServer(int kind, std::shared_ptr<CEchoServer> server)
{
    // Declared outside the locked block so that the previous server is released after m_lock. Its
    // destructor joins threads, and one of them calling GetEchoServer would otherwise wait for
    // this lock forever.
    std::shared_ptr<CEchoServer> old;
    {
        std::lock_guard g(m_lock);
        m_kind = kind;
        old = std::move(m_server);
        m_server = std::move(server);
    }
}

int CEchoServerHelper::Kind() const
{
    std::lock_guard g(m_lock);
    return m_kind;
}

} // namespace echo
