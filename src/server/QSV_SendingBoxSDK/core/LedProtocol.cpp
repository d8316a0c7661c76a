// CLEDProtocol: connections, framing, exchanges and broadcasts (see
// LedProtocol.h). The command methods are in LedCommands.cpp.
#include "LedProtocol.h"

#include "SdkEnv.h"

#include <QSV_CommonHelper/TVKHelper.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <exception>
#include <thread>

namespace ledsdk {

namespace {


// An empty text skips w2s and gives an empty string.
std::string ProtocolNarrow(const std::wstring &text)
{
    std::string out;
    if (!text.empty())
        w2s(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}

} // namespace

// The function-local static is built on the first call, even when several threads make it at once,
// so every caller shares the same connection tables and silence marks.
CLEDProtocol &CLEDProtocol::GetInstance()
{
    static CLEDProtocol instance;
    return instance;
}

// Command codes whose exchanges SendCommand has logged. Multifunction card commands pass through
// SendMfCardCommand, which does not consult this list.
CLEDProtocol::CLEDProtocol() : logCommands_{300, 20, 21, 22, 311, 317, 501, 206, 28, 319, 29} {}

// ---------------------------------------------------------------- framing

Bytes CLEDProtocol::BuildFrame(std::uint32_t sequence, std::uint16_t code, const Bytes &payload)
{
    Bytes frame;
    // The header takes 20 bytes: sequence (4), the constant 1 (2), remaining length (4), command
    // code (2), zero (4) and payload length (4).
    frame.reserve(20 + payload.size());
    PutU32(frame, sequence);
    PutU16(frame, 1);
    // Counts what follows this field: code, zero and payload length make 10 bytes, then the
    // payload. A 3-byte payload gives 13 here and a frame of 23 bytes.
    PutU32(frame, static_cast<std::uint32_t>(payload.size() + 10));
    PutU16(frame, code);
    PutU32(frame, 0);
    PutU32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// `counted` carries on from call to call, so two dumps in a row share one 16-byte row rhythm:
// after a 20-byte frame the reply's first line break comes after its 12th byte.
std::wstring CLEDProtocol::HexDump(const Bytes &bytes, std::size_t &counted)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    // Six characters a byte ("0x", two digits, two spaces) and one break per 16. The extra one
    // covers a row begun by an earlier call.
    text.reserve(bytes.size() * 6 + bytes.size() / 16 + 1);
    for (std::uint8_t b : bytes) {
        text += L"0x";
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
        text += L"  ";
        if (++counted % 16 == 0)
            text += L'\n';
    }
    return text;
}

// Gives 1 to 20000 and then starts again at 1, so 0 is not handed out. Senders and multifunction
// cards draw on the same counter, and both callers hold exchange_ while they do.
std::uint32_t CLEDProtocol::NextSequence()
{
    sequence_ = sequence_ >= 20000 ? 1 : sequence_ + 1;
    return sequence_;
}

// ---------------------------------------------------------------- silence

namespace {
// The request this thread works for, null outside one. RunAtOnce hands it to its worker threads,
// which would otherwise start without a request and so without its deadline.
thread_local SilenceScope *t_scope = nullptr;

// A key set of a scope, read or added to under the scope's lock (the jobs
// of one request share it).
bool ScopeSetHas(std::mutex &mu, const std::set<std::wstring> &keys, const std::wstring &key)
{
    std::lock_guard lock(mu);
    return keys.count(key) != 0;
}

void ScopeSetAdd(std::mutex &mu, std::set<std::wstring> &keys, const std::wstring &key)
{
    std::lock_guard lock(mu);
    keys.insert(key);
}
} // namespace

SilenceScope::SilenceScope()
{
    // The outermost scope on a thread becomes the request. A nested one changes nothing, so inner
    // code shares the outer deadline and marks instead of starting a fresh time allowance.
    if (!t_scope) {
        t_scope = this;
        const int deadlineMs = CLEDProtocol::GetInstance().RequestDeadlineMs();
        // A negative setting counts as 0: the deadline is then already reached and Exchange sends
        // nothing.
        deadline_ = TickMs() + static_cast<std::uint64_t>(std::max(deadlineMs, 0));
    }
}

void SilenceScope::Pause(int ms)
{
    if (ms <= 0)
        return;
    // A planned pause is not charged to the request: with 800 ms left, a 500 ms pause still leaves
    // about 800 ms afterwards. The lock is released before the sleep, so the request's other jobs
    // can go on reading the deadline.
    if (SilenceScope *request = Current()) {
        std::lock_guard lock(request->mu_);
        request->deadline_ += static_cast<std::uint64_t>(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SilenceScope::IsLate(const std::wstring &key) const { return ScopeSetHas(mu_, late_, key); }

void SilenceScope::AddLate(const std::wstring &key) { ScopeSetAdd(mu_, late_, key); }

void SilenceScope::Expire()
{
    std::lock_guard lock(mu_);
    // A flag rather than an earlier deadline: LeftMs checks it first, so a later Pause that moves
    // the deadline cannot give the request time again.
    expired_ = true;
}

std::int64_t SilenceScope::LeftMs() const
{
    std::uint64_t deadline = 0;
    {
        std::lock_guard lock(mu_);
        if (expired_)
            return 0;
        deadline = deadline_;
    }
    const std::uint64_t now = TickMs();
    // Compared before subtracting, because the unsigned difference would wrap to a huge value once
    // the deadline has passed.
    return now >= deadline ? 0 : static_cast<std::int64_t>(deadline - now);
}

SilenceScope::~SilenceScope()
{
    // A nested scope was not installed as the request, so its end must leave the outer one in
    // place.
    if (t_scope == this)
        t_scope = nullptr;
}

SilenceScope *SilenceScope::Current() { return t_scope; }

// Swaps this thread's request and returns the one before, which the caller puts back when done.
// The scope is borrowed, not owned: it must outlive the work done under it.
SilenceScope *SilenceScope::Adopt(SilenceScope *outer)
{
    SilenceScope *previous = t_scope;
    t_scope = outer;
    return previous;
}

bool SilenceScope::Has(const std::wstring &key) const { return ScopeSetHas(mu_, silent_, key); }

void SilenceScope::Add(const std::wstring &key) { ScopeSetAdd(mu_, silent_, key); }

void SilenceScope::Remove(const std::wstring &key)
{
    std::lock_guard lock(mu_);
    silent_.erase(key);
}

// Returns when every job has ended. Jobs run in no fixed order on several threads, so each may
// write just what belongs to it, or must lock.
void RunAtOnce(const std::vector<std::function<void()>> &jobs)
{
    // With nothing to run in parallel, no thread is started. An exception from a single job goes
    // straight to the caller.
    if (jobs.size() <= 1) {
        for (const auto &job : jobs)
            job();
        return;
    }
    SilenceScope *const request = SilenceScope::Current();
    // Guards both `next` and `failure`; it is not held while a job runs.
    std::mutex mu;
    std::exception_ptr failure;
    std::size_t next = 0;
    // Each thread takes the next job until none is left: at most
    // kMaxBoxesAtOnce threads whatever the number of jobs.
    auto worker = [&] {
        SilenceScope *const previous = SilenceScope::Adopt(request);
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mu);
                if (next == jobs.size())
                    break;
                index = next++;
            }
            // An exception leaving a thread's function would end the program, so it is caught
            // here. The first one is kept for the caller, and the remaining jobs still run.
            try {
                jobs[index]();
            } catch (...) {
                std::lock_guard lock(mu);
                if (!failure)
                    failure = std::current_exception();
            }
        }
        SilenceScope::Adopt(previous);
    };
    std::vector<std::thread> threads;
    // The calling thread works too, so one thread fewer is started: three jobs, with a limit of at
    // least three, need two new threads.
    const std::size_t count = std::min(jobs.size(), kMaxBoxesAtOnce);
    threads.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread &t : threads)
        t.join();
    // Rethrown after the joins, since the workers use this function's locals by reference until
    // they end.
    if (failure)
        std::rethrow_exception(failure);
}

// The prefix keeps a sending box and a multifunction card at the same address apart. Case is
// folded, as Find ignores it too: "Wall-A" as a box gives "box:wall-a".
std::wstring CLEDProtocol::SilenceKey(const std::wstring &address, bool mfcard)
{
    std::wstring key = mfcard ? L"card:" : L"box:";
    for (wchar_t c : address)
        key += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

void CLEDProtocol::ForgetSilence(const std::wstring &address, bool mfcard)
{
    const std::wstring key = SilenceKey(address, mfcard);
    // Both marks have to go, since IsSilent answers true on either one. A late mark of the request
    // stays.
    if (SilenceScope *request = SilenceScope::Current())
        request->Remove(key);
    std::lock_guard lock(silenceMu_);
    silentUntil_.erase(key);
}

bool CLEDProtocol::IsLate(const std::wstring &address, bool mfcard) const
{
    // Lateness belongs to one request, so there is no shared table to look in, and outside a
    // request the answer is false.
    const SilenceScope *request = SilenceScope::Current();
    return request && request->IsLate(SilenceKey(address, mfcard));
}

bool CLEDProtocol::IsSilent(const std::wstring &address, bool mfcard) const
{
    const std::wstring key = SilenceKey(address, mfcard);
    // The request's own mark holds until the request ends, while the shared one below runs out. A
    // box found silent once is therefore not waited for again within the same request.
    if (const SilenceScope *request = SilenceScope::Current(); request && request->Has(key))
        return true;
    std::lock_guard lock(silenceMu_);
    const auto it = silentUntil_.find(key);
    // A mark that has run out may stay in the map. It no longer counts, and the next answer erases
    // it or the next timeout replaces it.
    return it != silentUntil_.end() && TickMs() < it->second;
}

void CLEDProtocol::SetSenderTimeout(int ms) { senderTimeoutMs_ = std::clamp(ms, kMinSenderTimeoutMs, kSenderTimeoutMs); }

int CLEDProtocol::SenderTimeout() const { return senderTimeoutMs_; }

// ---------------------------------------------------------------- connections

CLEDProtocol::ClientPtr CLEDProtocol::Find(const Table &table, const std::wstring &address)
{
    // Compares with case ignored, so "BOX1" finds "box1". The caller holds the table's lock.
    for (const auto &[key, client] : table) {
        if (TextEqualsNoCase(key, address))
            return client;
    }
    return nullptr;
}

bool CLEDProtocol::ChooseTarget(const Table &table, const std::wstring &address, std::wstring &currentIP,
                                ClientPtr &current, std::wstring &target)
{
    // An empty address means the box used last.
    target = address.empty() ? currentIP : address;
    if (target.empty() || table.empty())
        return false;
    // Naming a listed box also makes it the current one, so a following command with an empty
    // address goes there.
    if (ClientPtr found = Find(table, target)) {
        current = found;
        currentIP = target;
    } else if (!address.empty()) {
        // A box named but never connected: never send its command to another box.
        return false;
    }
    // Also reached with an empty address whose remembered box is no longer listed. `current` is
    // then left as it was and may be null, so callers check it before use.
    return true;
}

CLEDProtocol::ClientPtr CLEDProtocol::TakeOut(std::recursive_mutex &mu, Table &table, ClientPtr &current,
                                              const std::wstring &address)
{
    std::lock_guard lock(mu);
    const auto it = table.find(address);
    if (it == table.end())
        return nullptr;
    ClientPtr old = it->second;
    // The current client must not go on pointing to a connection the caller is about to close.
    if (old && current == old)
        current.reset();
    table.erase(it);
    return old;
}

CLEDProtocol::ClientPtr CLEDProtocol::PutIn(std::recursive_mutex &mu, Table &table, ClientPtr &current,
                                            std::wstring *currentIP, const std::wstring &address,
                                            const ClientPtr &client)
{
    // The client replaced here is handed back, not closed, so that the caller can release it after
    // the table's lock is gone.
    ClientPtr old;
    std::lock_guard lock(mu);
    if (auto it = table.find(address); it != table.end())
        old = it->second;
    current = client;
    table[address] = client;
    // A null pointer leaves the remembered address alone, as ReconnectMfCard wants.
    if (currentIP)
        *currentIP = address;
    return old;
}

bool CLEDProtocol::Connect(int type, const std::wstring &address, bool reconnect)
{
    // Other device types have no connection here, which counts as success.
    if (type != 1 && type != 3)
        return true;
    const bool sender = type == 1;
    std::recursive_mutex &tableMu = sender ? exchange_ : mfcard_;
    Table &table = sender ? senders_ : mfcards_;
    ClientPtr &current = sender ? sender_ : mfcardClient_;
    // The old connection is closed outside the table's lock (an exchange
    // still waiting on it ends first, and no other box's exchange waits for
    // that), and stays listed until its successor is: a command meanwhile
    // goes out on the old one, as before the reconnect.
    auto takeOut = [&] { return TakeOut(tableMu, table, current, address); };
    bool listed = false;
    {
        std::lock_guard lock(tableMu);
        listed = table.count(address) != 0;
    }
    // Without `reconnect`, a call for a listed address closes and unlists its connection, so true
    // does not by itself mean that the address is connected.
    if (listed && !reconnect) {
        if (ClientPtr old = takeOut())
            old->Release();
        return true;
    }
    auto client = std::make_shared<TCPClient>();
    const std::string host = ProtocolNarrow(address);
    // A failed attempt also takes out the old connection, so commands naming this address then
    // fail instead of going out on it.
    if (!client->Connect(host)) {
        DebugLine(std::wstring(sender ? L"connect sender error! sender ip: " : L"connect mfcard error! mfcard ip: ") +
                  address);
        client->Release();
        if (ClientPtr old = takeOut())
            old->Release();
        return false;
    }
    const ClientPtr old = PutIn(tableMu, table, current, sender ? &senderIP_ : &mfcardIP_, address, client);
    if (old && old != client)
        old->Release();
    // A box connected again is asked again at once, not answered "silent"
    // for what is left of its mark.
    ForgetSilence(address, !sender);
    return true;
}

// Like the card branch of Connect, but mfcardIP_ keeps its value and a failure is not logged. The
// new client still becomes the current card.
bool CLEDProtocol::ReconnectMfCard(const std::wstring &address)
{
    auto client = std::make_shared<TCPClient>();
    if (!client->Connect(ProtocolNarrow(address))) {
        client->Release();
        if (ClientPtr old = TakeOut(mfcard_, mfcards_, mfcardClient_, address))
            old->Release();
        return false;
    }
    const ClientPtr old = PutIn(mfcard_, mfcards_, mfcardClient_, nullptr, address, client);
    if (old)
        old->Release();
    ForgetSilence(address, true);
    return true;
}

// Tells that the address is listed, not that its connection still works.
bool CLEDProtocol::HasSender(const std::wstring &address) const
{
    std::lock_guard lock(exchange_);
    return Find(senders_, address) != nullptr;
}

bool CLEDProtocol::HasMfCard(const std::wstring &address) const
{
    std::lock_guard lock(mfcard_);
    return Find(mfcards_, address) != nullptr;
}

bool CLEDProtocol::HasCurrentSender() const
{
    std::lock_guard lock(exchange_);
    return sender_ != nullptr;
}

bool CLEDProtocol::HasCurrentMfCard() const
{
    std::lock_guard lock(mfcard_);
    return mfcardClient_ != nullptr;
}

void CLEDProtocol::CloseAllConnections()
{
    // exchange_ is taken before mfcard_, as in SendMfCardCommand. Taking them the other way round
    // elsewhere could deadlock. The closed clients stay in the tables.
    std::lock_guard lock(exchange_);
    std::lock_guard cardLock(mfcard_);
    for (auto &[address, client] : senders_)
        if (client)
            client->Release();
    for (auto &[address, client] : mfcards_)
        if (client)
            client->Release();
}

// ---------------------------------------------------------------- exchanges

bool CLEDProtocol::Exchange(const ClientPtr &client, const std::wstring &address, std::uint32_t sequence,
                            const Bytes &payload, std::uint16_t code, std::uint16_t replyCode, Bytes &reply,
                            int timeoutMs, bool logged, bool mfcard, bool *silent, bool *late)
{
    reply.clear();
    if (silent)
        *silent = false;
    if (late)
        *late = false;
    // The box's connection is held from the check to the mark: a second
    // exchange with the same box that queued behind a silent one sees its
    // silence and fails at once, instead of waiting the bound out again.
    const auto hold = client->Hold();
    // A box that has just left a whole wait unanswered is not waited for
    // again until as long again has passed: the command fails at once.
    const std::wstring key = SilenceKey(address, mfcard);
    if (IsSilent(address, mfcard)) {
        // ... nor again in this request, however long it still takes.
        if (SilenceScope *request = SilenceScope::Current())
            request->Add(key);
        if (silent)
            *silent = true;
        if (logged)
            SdkLog(L"not sent to the silent box " + address + L", Command ID: " + std::to_wstring(code));
        return false;
    }
    // The request's deadline bounds every wait of it: the time left, when
    // shorter than the exchange's own bound; nothing is sent once it has
    // passed.
    SilenceScope *const request = SilenceScope::Current();
    int waitMs = timeoutMs;
    bool shortened = false;
    if (request) {
        const std::int64_t left = request->LeftMs();
        if (left <= 0) {
            request->AddLate(key);
            if (late)
                *late = true;
            if (logged)
                SdkLog(L"not sent to the box " + address + L": the request's time ran out, Command ID: " +
                       std::to_wstring(code));
            return false;
        }
        // With a bound of 5000 ms and 1200 ms left, the wait is 1200 ms. `shortened` records that
        // running out of it says nothing about the box's own bound.
        if (left < timeoutMs) {
            waitMs = static_cast<int>(left);
            shortened = true;
        }
    }
    std::wstring logText;
    if (logged) {
        std::wstring server;
        client->GetServerIP(server);
        logText = L"recvive command. \ntcp communicate info : sender ip " + address + L", server ip: " + server +
                  L", SOCKET id:" + std::to_wstring(client->SocketHandle());
    }
    const Bytes frame = BuildFrame(sequence, code, payload);
    if (logged)
        SdkLog(logText + L", Command ID: " + std::to_wstring(code));
    const bool ok = client->SendAndReceive(sequence, frame, replyCode, reply, waitMs);
    // A box is called silent when it had its whole bound and gave no answer, not when the deadline
    // cut the wait.
    const bool timedOut = !ok && client->TimedOut() && !shortened;
    if (!ok && client->TimedOut() && shortened) {
        // The deadline, not the box's own bound, ended the wait: the box is
        // late for this request, not silent, and the request's time is up.
        request->AddLate(key);
        // Stops the request's other jobs from sending anything more, even to boxes that do answer.
        request->Expire();
        if (late)
            *late = true;
    } else if (timedOut) {
        if (request)
            request->Add(key);
        std::lock_guard lock(silenceMu_);
        // The mark lasts as long as the wait did: a 5000 ms timeout noted at tick 20000 holds
        // until tick 25000.
        silentUntil_[key] = TickMs() + static_cast<std::uint64_t>(std::max(timeoutMs, 0));
    } else if (ok || !reply.empty()) {
        // A failed exchange that still brought bytes counts as an answer. One with neither bytes
        // nor a timeout leaves the mark as it was.
        std::lock_guard lock(silenceMu_);
        silentUntil_.erase(key); // it answered
    }
    if (silent)
        *silent = timedOut;
    if (!ok && logged) {
        std::size_t counted = 0;
        std::wstring dump = L"send code: \n" + HexDump(frame, counted);
        dump += L"\n recv code: \n" + HexDump(reply, counted);
        SdkLog(dump);
    }
    return ok;
}

bool CLEDProtocol::SendCommand(const std::wstring &address, const Bytes &payload, std::uint16_t code,
                               std::uint16_t replyCode, Bytes &reply, bool *silent, bool *late)
{
    if (silent)
        *silent = false;
    if (late)
        *late = false;
    ClientPtr client;
    std::wstring target;
    std::uint32_t sequence = 0;
    bool logged = false;
    {
        // The lock covers choosing the box and drawing the sequence number, not the exchange, so
        // that different boxes can be waited for in parallel.
        std::lock_guard lock(exchange_);
        if (!ChooseTarget(senders_, address, senderIP_, sender_, target) || !sender_)
            return false;
        logged = std::find(logCommands_.begin(), logCommands_.end(), code) != logCommands_.end();
        // This copy keeps the client alive when another thread replaces or removes the connection
        // during the exchange.
        client = sender_;
        sequence = NextSequence();
    }
    return Exchange(client, target, sequence, payload, code, replyCode, reply, senderTimeoutMs_, logged, false, silent,
                    late);
}

bool CLEDProtocol::SendMfCardCommand(const std::wstring &address, const Bytes &payload, std::uint16_t code,
                                     std::uint16_t replyCode, Bytes &reply, bool *silent, bool *late)
{
    if (silent)
        *silent = false;
    if (late)
        *late = false;
    ClientPtr client;
    std::wstring target;
    std::uint32_t sequence = 0;
    int timeoutMs = 0;
    {
        // exchange_ guards the shared sequence counter, mfcard_ the card table.
        std::lock_guard lock(exchange_);
        std::lock_guard cardLock(mfcard_);
        if (!ChooseTarget(mfcards_, address, mfcardIP_, mfcardClient_, target))
            return false;
        if (!mfcardClient_) {
            // Cards are listed but none is current: nothing is sent, the method sees an empty reply.
            reply.clear();
            return true;
        }
        client = mfcardClient_;
        sequence = NextSequence();
        timeoutMs = mfcardTimeoutMs_;
    }
    return Exchange(client, target, sequence, payload, code, replyCode, reply, timeoutMs, false, true, silent, late);
}

std::shared_ptr<BroadcastEndpoint> CLEDProtocol::Endpoint()
{
    // Made on first use. The returned copy keeps the endpoint alive for its user even if
    // ReleaseBroadcast drops it meanwhile.
    std::lock_guard guard(udpGuard_);
    if (!broadcast_)
        broadcast_ = std::make_shared<BroadcastEndpoint>();
    return broadcast_;
}

bool CLEDProtocol::BroadcastCommand(const Bytes &payload, std::uint16_t code, TVKRESULT &result)
{
    std::lock_guard lock(exchange_);
    auto endpoint = Endpoint();
    // Broadcasts number themselves by the clock and leave the sequence counter untouched.
    const Bytes frame = BuildFrame(static_cast<std::uint32_t>(TickMs()), code, payload);
    bool sent = false;
    {
        std::lock_guard guard(udpGuard_);
        sent = endpoint->SendBroadcast(frame, result, HostStateFolder());
        // ReleaseBroadcast may have run since Endpoint returned. Then the endpoint just used is no
        // longer the shared one, and the flag must not be set for another.
        if (sent && broadcast_ == endpoint)
            broadcastRegistered_ = true;
    }
    if (!sent)
        SdkLog(L"GetLastError()=" + std::to_wstring(endpoint->LastError()));
    return sent;
}

TVKRESULT CLEDProtocol::BroadcastSearch(std::list<LED_SEARCH_DEVICE> &list)
{
    if (!vasync::TcpPortBindable(kSearchPort))
        return Result(25);
    TVKRESULT result = Result(0);
    // A result of 25 from the sending is passed on; other failures become 24.
    if (!BroadcastCommand({}, 313, result))
        return result == Result(25) ? result : Result(24);
    // No answers are gathered here: the list is empty after success and untouched after a failure.
    list.clear();
    return result;
}

bool CLEDProtocol::BroadcastUnionSearch(Bytes &reply, TVKRESULT &result, int waitMs)
{
    reply.clear();
    // Held for the whole wait, so sender and card commands cannot start until it ends. The mutex
    // is recursive, so BroadcastCommand can take it again.
    std::lock_guard lock(exchange_);
    if (!BroadcastCommand({}, 301, result))
        return false;
    // Wait for the union answer on the same socket; the listener is held
    // off meanwhile so it cannot take the answer for a search reply.
    std::lock_guard guard(udpGuard_);
    // The endpoint was released after the send: true with an empty reply, the same as when no
    // answer comes in time.
    if (!broadcast_)
        return true;
    const std::uint64_t end = TickMs() + static_cast<std::uint64_t>(std::max(waitMs, 0));
    std::uint8_t buffer[8192];
    // Each round waits just for the time left, so unrelated datagrams do not prolong the search.
    for (std::uint64_t now = TickMs(); now < end; now = TickMs()) {
        const long n = broadcast_->Socket().ReceiveFrom(buffer, sizeof buffer, static_cast<int>(end - now));
        if (n < 12)
            continue;
        std::uint16_t kind = 0, replyCode = 0;
        std::uint32_t rest = 0;
        ReadUInt16(buffer + 4, buffer + 6, kind);
        ReadUInt32(buffer + 6, buffer + 10, rest);
        ReadUInt16(buffer + 10, buffer + 12, replyCode);
        // An answer has kind 2 where BuildFrame writes 1, the code 721, and a length counted from
        // byte 10: a 40-byte datagram must state 30. Anything else is skipped and the wait goes
        // on.
        if (kind != 2 || replyCode != 301 + 420 || rest != static_cast<std::uint32_t>(n - 10))
            continue;
        reply.assign(buffer + 12, buffer + n);
        break;
    }
    return true;
}

void CLEDProtocol::ForEachSearchSocket(const std::function<void(vasync::BlockingUdpSocket &)> &fn)
{
    // `fn` runs under the guard, so a slow one holds up broadcasts and ReleaseBroadcast. It is not
    // called before a broadcast has been sent successfully.
    std::lock_guard guard(udpGuard_);
    if (broadcast_ && broadcastRegistered_)
        fn(broadcast_->Socket());
}

void CLEDProtocol::ReleaseBroadcast()
{
    std::lock_guard guard(udpGuard_);
    broadcast_.reset();
    broadcastRegistered_ = false;
}

// ---------------------------------------------------------------- command steps

TVKRESULT CLEDProtocol::Run(const std::wstring &address, const Bytes &body, std::uint16_t code,
                            std::uint16_t replyCode, Bytes &reply, Cursor &data, bool mfcard)
{
    if (mfcard ? !HasCurrentMfCard() : !HasCurrentSender())
        return Result(1);
    bool silent = false, late = false;
    const bool ok = mfcard ? SendMfCardCommand(address, body, code, replyCode, reply, &silent, &late)
                           : SendCommand(address, body, code, replyCode, reply, &silent, &late);
    // A box's silence and the request's deadline keep their own statuses, which lets callers such
    // as BoxFailure and RoutesFailure say why nothing was done.
    if (!ok)
        return Result(silent ? kStatusSilent : late ? kStatusOutOfTime : kStatusExchangeFailed);
    if (reply.empty())
        return Result(28);
    if (reply.size() < 4) // not even a status: an answer nobody can judge
        return Result(26);
    const Cursor end = reply.data() + reply.size();
    std::uint32_t status = 0, length = 0;
    Cursor p = ReadUInt32(reply.data(), end, status);
    p = ReadUInt32(p, end, length);
    // A device status of 3 comes back as kDeviceStatusBase + 3 under kDeviceStatusModule.
    if (status != 0)
        return Result(status + kDeviceStatusBase, kDeviceStatusModule);
    // Points into `reply`, past status and length, so it is valid as long as the caller leaves
    // `reply` unchanged. After a failure `data` keeps its old value.
    data = p;
    return Result(0);
}

TVKRESULT CLEDProtocol::Setting(const std::wstring &address, const Bytes &body, std::uint16_t code)
{
    Bytes reply;
    Cursor data = nullptr;
    return Run(address, body, code, 700, reply, data);
}

bool CLEDProtocol::RunBool(const std::wstring &address, const Bytes &body, std::uint16_t code,
                           std::uint16_t replyCode, std::uint32_t *status,
                           const std::function<void(Cursor, Cursor)> &decode)
{
    if (!HasCurrentSender())
        return false;
    Bytes reply;
    if (!SendCommand(address, body, code, replyCode, reply) || reply.size() < 4)
        return false;
    const Cursor end = reply.data() + reply.size();
    std::uint32_t got = 0, length = 0;
    Cursor p = ReadUInt32(reply.data(), end, got);
    p = ReadUInt32(p, end, length);
    // Written once an answer has arrived, even a refusal. A caller that starts it at 0 can
    // therefore read 0 after false as no answer, and another value as the box's refusal.
    if (status)
        *status = got;
    if (got != 0)
        return false;
    // The reply is local to this call, so `decode` must copy what it needs and not keep the
    // cursors.
    if (decode)
        decode(p, end);
    return true;
}

// ---------------------------------------------------------------- tests

void CLEDProtocol::SetSequenceForTests(std::uint32_t last)
{
    std::lock_guard lock(exchange_);
    // The next command uses the number after this one; 20000 makes it 1.
    sequence_ = last;
}

std::uint32_t CLEDProtocol::LastSequence() const
{
    std::lock_guard lock(exchange_);
    return sequence_;
}

void CLEDProtocol::SetTimeoutsForTests(int senderMs, int mfcardMs)
{
    std::lock_guard lock(exchange_);
    // Set directly, without the limits SetSenderTimeout applies, so tests can use very short
    // waits.
    senderTimeoutMs_ = senderMs;
    mfcardTimeoutMs_ = mfcardMs;
}

// Counts for requests opened afterwards; an open scope worked out its deadline when it began.
void CLEDProtocol::SetRequestDeadlineForTests(int ms) { requestDeadlineMs_ = ms; }

void CLEDProtocol::ResetForTests()
{
    std::lock_guard lock(exchange_);
    std::lock_guard cardLock(mfcard_);
    // Closing walks the tables, so it comes before they are cleared. It takes both locks again,
    // which the recursive mutexes allow. The sequence counter and the broadcast endpoint are not
    // reset.
    CloseAllConnections();
    senders_.clear();
    mfcards_.clear();
    sender_.reset();
    mfcardClient_.reset();
    senderIP_.clear();
    mfcardIP_.clear();
    senderTimeoutMs_ = kSenderTimeoutMs;
    mfcardTimeoutMs_ = 5000;
    requestDeadlineMs_ = kRequestDeadlineMs;
    std::lock_guard silenceLock(silenceMu_);
    silentUntil_.clear();
}

} // namespace ledsdk
