// The driver's process-wide state: see PS_ProcessorSDKInstance.h.
#include "PS_ProcessorSDKInstance.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_ChannelDescription.h"
#include "PS_POutFileSignal.h"
#include "PS_Processor.h"
#include "PS_ProcessorCmd.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Paths.h>

#include <algorithm>
#include <cwctype>
#include <thread>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kInstanceWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_ProcessorSDKInstance";

std::atomic<bool> g_releaseIpBoard{true};
std::mutex g_instanceMu;
// Read without a lock by Get and Peek, hence atomic; g_instanceMu serialises creation and
// destruction.
std::atomic<CProcessorSDKInstance *> g_instance{nullptr};

// Empty pieces are dropped: "a//b" split at "/" gives a and b, and an empty text gives nothing.
// The delimiter must not be empty, or the position would never advance.
std::vector<std::wstring> SplitText(const std::wstring &text, const std::wstring &delimiter)
{
    std::vector<std::wstring> pieces;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t next = text.find(delimiter, at);
        const std::size_t end = next == std::wstring::npos ? text.size() : next;
        if (end > at)
            pieces.push_back(text.substr(at, end - at));
        if (next == std::wstring::npos)
            break;
        at = next + delimiter.size();
    }
    return pieces;
}

bool IsWindowMessage(const CProSdkMsg &message) { return dynamic_cast<const CProWndMsg *>(&message) != nullptr; }

// What a message holds, about: its object and its texts and lists.
std::size_t ApproxBytes(const CProSdkMsg &m)
{
    // Counts the capacity, since that is what the text occupies, not the characters in use.
    auto text = [](const std::wstring &t) { return t.capacity() * sizeof(wchar_t); };
    // A flat allowance for the object itself. The checks below are independent of each other, so a
    // message that matches several types adds the part of each. The sum only feeds the queue's
    // byte limit and need not be exact.
    std::size_t bytes = 256;
    if (auto *o = dynamic_cast<const CProOpenWndMsg *>(&m))
        bytes += text(o->name);
    if (auto *d = dynamic_cast<const CProOpenDAPWndMsg *>(&m))
        bytes += text(d->command);
    if (auto *n = dynamic_cast<const CProOpenDNPWndMsg *>(&m))
        bytes += text(n->host);
    if (auto *d = dynamic_cast<const CProOpenDSPWndMsg *>(&m))
        for (const auto &[id, channels] : d->channels)
            bytes += 64 + text(id) + channels.size() * 40;
    if (auto *e = dynamic_cast<const CProEventMsg *>(&m))
        bytes += text(e->source) + text(e->secondText) + text(e->description) + text(e->time) + text(e->eventParam);
    if (auto *w = dynamic_cast<const CProWarnMsg *>(&m))
        bytes += text(w->source) + text(w->time) + text(w->description);
    if (auto *s = dynamic_cast<const CProOpenWndSeqMsg *>(&m))
        for (const auto &o : s->windows)
            bytes += 256 + (o ? text(o->name) : 0);
    if (auto *s = dynamic_cast<const CProMoveWndSeqMsg *>(&m))
        for (const auto &o : s->windows)
            bytes += 256 + (o ? text(o->name) : 0);
    if (auto *s = dynamic_cast<const CProChangeWndStyleSeqMsg *>(&m))
        bytes += s->windows.size() * 48;
    if (auto *s = dynamic_cast<const CProCloseWndSeqMsg *>(&m))
        bytes += s->wndIds.size() * 24;
    if (auto *p = dynamic_cast<const CProModePreviewMsg *>(&m))
        for (const auto &[id, on] : p->states)
            bytes += 64 + text(id);
    return bytes;
}

} // namespace

// Runs the stop on a thread of its own so that the caller waits no longer than the bound. On an
// overrun the thread goes on detached, so whatever the function uses must outlive this call. It
// must not throw: an exception leaving a thread function ends the process.
bool StopWithin(std::chrono::milliseconds bound, std::function<void()> stop)
{
    struct Done {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the thread rather than kept on the stack, because a detached stopper still locks
    // and writes it after this function has returned.
    auto done = std::make_shared<Done>();
    std::thread stopper([done, stop = std::move(stop)] {
        stop();
        std::lock_guard lk(done->mu);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lk(done->mu);
    if (done->cv.wait_for(lk, bound, [&] { return done->done; })) {
        lk.unlock();
        stopper.join();
        return true;
    }
    lk.unlock();
    LogSdkInfo(kInstanceWhere, L"the driver's stop overran " + std::to_wstring(bound.count()) +
                                   L" ms (a timer callback still runs); its thread ends when the callback returns");
    stopper.detach();
    return false;
}

// CProcessorCmd's constructor passes this value to its link, so a change reaches command links
// made afterwards.
void SetReleaseNoxa3000IpBoard(bool on) { g_releaseIpBoard = on; }
bool ReleaseNoxa3000IpBoard() { return g_releaseIpBoard.load(); }

// Anything but these three words, the empty text included, reads as off.
bool ReadSwitchText(const std::wstring &value)
{
    return value == L"1" || EqualsNoCase(value, L"true") || EqualsNoCase(value, L"enable");
}

std::int64_t ReadNumberText(const std::wstring &text) { return ParseNumberText(text); }

// A missing entry gives 0, so a caller cannot tell it from an entry that says 0.
std::int64_t ConfigNumber(const CCoder &coder, const wchar_t *key)
{
    const pugi::xml_node node = coder.FindPath(std::wstring(L"PROCESSORCOMMANDINFO/CONFIG/") + key);
    return node ? ReadNumberText(UTF8ToUTF16(node.text().as_string())) : 0;
}

bool SplitConnectionString(const std::wstring &textIn, ConnectionParts &parts)
{
    std::wstring text = textIn;
    if (text.empty() || text.back() != L'/')
        text += L'/';
    const auto halves = SplitText(text, L"://");
    // Both sides of the "://" need text, and it may occur only once; otherwise nothing of parts
    // has been touched.
    if (halves.size() != 2)
        return false;
    parts.scheme = halves[0];
    const auto segments = SplitText(halves[1], L"/");
    if (segments.empty())
        return true;
    const auto hostPort = SplitText(segments.front(), L":");
    if (!hostPort.empty())
        parts.host = hostPort[0];
    if (hostPort.size() > 1)
        parts.port = hostPort[1];
    for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
        const auto cut = segments[i].find(L'=');
        PARAM_CONTENT record;
        // Without an '=' the position is npos, so the whole segment becomes the name and the value
        // stays empty.
        record.oid = segments[i].substr(0, cut);
        if (cut != std::wstring::npos) {
            const auto rest = SplitText(segments[i].substr(cut + 1), L"=");
            record.value = rest.empty() ? L"" : rest.front();
        }
        parts.params.push_back(record);
    }
    for (const auto &pair : SplitText(segments.back(), L"&")) {
        const auto pieces = SplitText(pair, L"=");
        if (pieces.empty())
            continue;
        const std::wstring &name = pieces.front();
        const std::wstring &value = pieces.back();
        // The slave address is moved to the parameters although it stands among the values, so it
        // reaches the processor as an override and not as a login value.
        if (EqualsNoCase(name, L"ProcSlaveIP")) {
            PARAM_CONTENT record;
            record.oid = name;
            record.value = value;
            parts.params.push_back(record);
        } else {
            // The first of two equal names wins: "a=1&a=2" keeps 1.
            parts.values.emplace(name, value);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The instance
// ---------------------------------------------------------------------------

CProcessorSDKInstance::CProcessorSDKInstance() = default;

// Never creates the instance; null before the first successful Get and again once Destroy has
// begun.
CProcessorSDKInstance *CProcessorSDKInstance::Peek() { return g_instance.load(); }

// The second look under the lock keeps two first callers from creating two instances. A failed
// start returns null and stores nothing, so the next call tries again.
CProcessorSDKInstance *CProcessorSDKInstance::Get()
{
    if (auto *instance = g_instance.load())
        return instance;
    std::lock_guard lk(g_instanceMu);
    if (auto *instance = g_instance.load())
        return instance;
    std::unique_ptr<CProcessorSDKInstance> created(new CProcessorSDKInstance());
    if (!created->Start())
        return nullptr;
    g_instance = created.release();
    return g_instance.load();
}

void CProcessorSDKInstance::Destroy()
{
    std::lock_guard lk(g_instanceMu);
    // Taken out before the shutdown, so Peek finds null from here on. A Get that comes meanwhile
    // waits on the mutex and then creates a fresh instance.
    CProcessorSDKInstance *instance = g_instance.exchange(nullptr);
    if (!instance)
        return;
    instance->Shutdown();
    delete instance;
}

bool CProcessorSDKInstance::Start()
{
    try {
        messageThread_ = std::thread([this] { MessageLoop(); });
        schedulerThread_ = std::thread([this] { SchedulerLoop(); });
    } catch (...) {
        // If the second thread cannot be created, the first is already running. Shutdown joins it;
        // destroying a std::thread that is still joinable would end the process.
        Shutdown();
        return false;
    }
    SetConnectStop(false);
    // The workers belong to the process-wide base, so they are started only when none are running
    // yet.
    if (CIocpBase::Instance().WorkerCount() == 0 && !CIocpBase::Instance().StartWorkers()) {
        Shutdown();
        return false;
    }
    return true;
}

// Also serves as the clean-up of a failed Start, so each step copes with threads that were never
// started. It must not run from the master's message callback: that runs on messageThread_, which
// cannot join itself.
void CProcessorSDKInstance::Shutdown()
{
    std::map<std::wstring, std::shared_ptr<CProcessor>> processors;
    {
        std::unique_lock lk(procLock_);
        // The map is swapped out so that the processors are stopped without procLock_ held; Find
        // already finds none of them.
        processors.swap(processors_);
    }
    for (auto &[key, processor] : processors) {
        // Comes before Stop, so that what a processor still reports while stopping no longer
        // reaches this instance.
        processor->ClearInstance();
        processor->Stop();
    }
    processors.clear();
    {
        std::lock_guard lk(queueMu_);
        // Set under the queue's mutex; otherwise a thread that has just tested its condition and
        // is about to sleep could miss the wake-up.
        stopping_ = true;
    }
    queueCv_.notify_all();
    if (messageThread_.joinable())
        messageThread_.join();
    if (schedulerThread_.joinable())
        schedulerThread_.join();
    // Both threads have ended and Post refuses new messages, so what is left is discarded here,
    // undelivered.
    queue_.clear();
    queuedBytes_ = 0;
    queuedOthers_ = 0;
    timed_.clear();
    {
        std::lock_guard lk(holdMu_);
        holds_.clear();
    }
}

CProcessorSDKInstance::~CProcessorSDKInstance()
{
    // Batches never ended: their links go; their requests are the registry's.
    for (auto &[thread, entries] : batches_)
        for (auto &entry : entries)
            entry.link->Release();
}

// ---------------------------------------------------------------------------
// One-shot commands
// ---------------------------------------------------------------------------

namespace {

// A link that keeps its description alive: its last notification may come
// after the call that made it has returned.
class OneShotLink final : public CProcessLink {
public:
    // As with the other links, the base reads *coder before the pointer is moved into the member.
    explicit OneShotLink(std::shared_ptr<const CCoder> coder) : CProcessLink(*coder, false), coder_(std::move(coder))
    {}

private:
    ~OneShotLink() override = default;
    std::shared_ptr<const CCoder> coder_;
};

} // namespace

std::uint64_t CProcessorSDKInstance::SendOneShotCommand(const std::wstring &model, const std::wstring &host, int port,
                                                        const ValuesMap &login, const tagMulDataSend &request,
                                                        OUT_STATUS &reply)
{
    std::shared_ptr<const CCoder> coder = GetCoder(model);
    if (!coder)
        return MakeCode(4102, kModuleSdk);
    // No port given means the port of the description's CommandLink. Only the low 16 bits are
    // tested, so 65536 also takes this path, while 70000 does not and is refused below.
    if ((port & 0xFFFF) == 0) {
        std::vector<ProcessLinkRecord> links;
        std::wstring heart;
        coder->ReadConfigProcessLink(links, heart);
        for (const auto &link : links)
            if (link.name == L"CommandLink") {
                port = static_cast<int>(ReadNumberText(link.port));
                break;
            }
    }
    if (port <= 0 || port > 0xFFFF)
        return MakeCode(kStatusLinkDown, kModuleSdk);
    // Created with one reference, which the Release calls below give back. The destructor is
    // private, so the link can be neither a local object nor deleted directly.
    auto *link = new OneShotLink(coder);
    if (link->Open(UTF16ToUTF8(host).c_str(), port) != 0) {
        link->Release();
        return MakeCode(kStatusLinkDown, kModuleSdk);
    }
    std::uint64_t code = 0;
    try {
        if (!login.empty() && coder->FindPath(L"PROCESSORCOMMANDINFO/COMMAND/LOGIN")) {
            // Credentials travel in the login: nothing of it is logged.
            tagMulDataSend logIn;
            logIn.commands = {L"LOGIN"};
            logIn.values = login;
            OUT_STATUS ignored;
            // The login's result is not looked at: the request is sent whatever the login
            // answered.
            link->Execute(logIn, ignored);
        }
        code = link->Execute(request, reply);
    } catch (...) {
        // Turned into a code so that the close and the release below are reached in every case.
        code = MakeCode(kStatusLinkDown, kModuleSdk);
    }
    link->Close();
    link->Release();
    // A failure that left no code in the reply is copied there, so the reply and the return value
    // agree. A code already in the reply stays.
    if (CodeStatus(reply.status.code) == 0 && CodeStatus(code) > kStatusPartly)
        reply.status.code = code;
    // Success and partial success are returned under the SDK's module; a failure keeps the code it
    // came with.
    return CodeStatus(code) <= kStatusPartly ? MakeCode(CodeStatus(code), kModuleSdk) : code;
}

// ---------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------

bool CProcessorSDKInstance::InBatch()
{
    // A batch belongs to the calling thread, so its begin, its requests and its end must all come
    // from the same one.
    std::lock_guard lk(batchMu_);
    return batches_.count(std::this_thread::get_id()) > 0;
}

// The entry brings a reference on its link, which EndBatch releases, or the destructor if the
// batch is never ended. The thread needs an open batch: operator[] would otherwise create one
// without the links having been told.
void CProcessorSDKInstance::AddToBatch(BatchEntry entry)
{
    std::lock_guard lk(batchMu_);
    batches_[std::this_thread::get_id()].push_back(std::move(entry));
}

std::uint64_t CProcessorSDKInstance::BeginBatch()
{
    std::lock_guard lk(batchMu_);
    // Batches do not nest: a second begin on the same thread is refused and leaves the first as it
    // was.
    if (batches_.count(std::this_thread::get_id()))
        return MakeCode(kStatusBatchOpen, kModuleSdk);
    {
        // The order is batchMu_ before procLock_, here and in EndBatch. Code that needs both must
        // keep it, or two threads could wait for each other.
        std::shared_lock plk(procLock_);
        for (auto &[key, processor] : processors_)
            if (CProcessorCmd *link = processor->AcquireLink()) {
                link->BeginBatch();
                link->Release();
            }
    }
    // operator[] is called for its side effect: the empty list marks the batch as open for
    // InBatch.
    batches_[std::this_thread::get_id()];
    return MakeCode(kStatusOk, kModuleSdk);
}

// The budget is the first request's wait plus a tenth of it per request: 5000 ms and 4 requests
// give 7000 ms. An adjustment of -3000 leaves 4000, one of -8000 gives 50.
std::uint64_t CProcessorSDKInstance::BatchBudget(std::uint64_t firstWaitMs, std::size_t count, std::int32_t adjustMs)
{
    // No wait is without limit here, so neither is the budget: a negative
    // adjustment larger than the budget leaves 50 ms.
    const std::uint64_t budget = firstWaitMs + firstWaitMs * count / 10;
    if (adjustMs < 0) {
        // Widened before the negation, because the smallest 32-bit value has no positive
        // counterpart in 32 bits.
        const auto cut = static_cast<std::uint64_t>(-static_cast<std::int64_t>(adjustMs));
        return cut > budget ? 50 : budget - cut;
    }
    return budget + static_cast<std::uint64_t>(adjustMs);
}

std::uint64_t CProcessorSDKInstance::EndBatch(std::int32_t adjustMs)
{
    std::vector<BatchEntry> entries;
    {
        std::lock_guard lk(batchMu_);
        auto it = batches_.find(std::this_thread::get_id());
        if (it == batches_.end())
            return MakeCode(kStatusBatchMissing, kModuleSdk);
        std::shared_lock plk(procLock_);
        for (auto &[key, processor] : processors_)
            if (CProcessorCmd *link = processor->AcquireLink()) {
                // The links are flushed before the first wait, so the processors work on their
                // requests side by side and one shared budget can cover them.
                link->FlushBatch();
                link->Release();
            }
        // The entries are moved out and the batch is closed before the waiting starts. Both locks
        // are then free, so other threads can connect or run batches of their own meanwhile.
        entries = std::move(it->second);
        batches_.erase(it);
    }
    // Must stay ahead of the budget, which reads the first entry.
    if (entries.empty())
        return 0;
    const auto first = static_cast<std::uint64_t>(entries.front().control->waitTime.count());
    std::uint64_t budget = BatchBudget(first, entries.size(), adjustMs);
    const std::uint64_t timedOutCode = MakeCode(kStatusTimeout, kModuleSdk);
    std::uint64_t status = 0;
    auto mark = std::chrono::steady_clock::now();
    for (auto &entry : entries) {
        // Once a request has timed out, the following ones get 50 ms each: enough to pick up
        // answers that are already there, without waiting out the whole budget again.
        entry.control->waitTime = std::chrono::milliseconds(status == timedOutCode ? 50 : budget);
        OUT_STATUS out;
        bool timedOut = false;
        try {
            entry.link->Await(*entry.control, out, timedOut);
        } catch (...) {
            // Recorded as a lost link so that this request is still finished and released, and the
            // rest of the batch goes on.
            out.status.SetCode(kStatusLinkDown, kModuleSdk);
        }
        std::uint64_t result = out.status.code;
        try {
            // Called for timed-out requests too, so each request is completed exactly once. If it
            // throws, the code from the wait stands.
            result = entry.finish(out);
        } catch (...) {
            LogSdkInfo(kInstanceWhere, L"a batched request could not be completed");
        }
        entry.link->Release();
        entry.link = nullptr;
        if (timedOut) {
            status = timedOutCode;
            continue;
        }
        // The first answer sets the batch's result; a later failure (the
        // master sees no per-request record of a batch) replaces a success.
        const bool failed = CodeStatus(result) > kStatusPartly;
        if (status == 0 || (failed && CodeStatus(status) <= kStatusPartly))
            status = failed ? result : MakeCode(CodeStatus(result), kModuleSdk);
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - mark).count());
        // The time spent on this answer, its completion included, comes off the shared budget:
        // 7000 ms less 1200 leaves 5800. It never falls below 50.
        budget = budget > elapsed + 50 ? budget - elapsed : 50;
        mark = now;
    }
    return status;
}

// Both pointers may be null. Without the first no window ids can be given, without the second
// messages are dropped at delivery. They are atomic because the message thread loads them while a
// caller may be setting them.
void CProcessorSDKInstance::SetCallbacks(AllocDriverWndID allocWndId, OnProcessorSdkMsg onMessage)
{
    allocWndId_ = allocWndId;
    onMessage_ = onMessage;
}

std::uint64_t CProcessorSDKInstance::ListDescriptions(bool allDeviceTypes,
                                                       std::map<std::wstring, std::wstring> &models)
{
    const std::filesystem::path folder = ProtocolFolder();
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error-code forms do not throw: a missing or unreadable folder just gives no files, which
    // is answered below as not accepted.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto &path = it->path();
        // The comparison is case-sensitive, so a file ending in ".XML" is not listed.
        if (path.extension() == ".xml")
            files.push_back(path);
    }
    if (files.empty())
        return MakeCode(kStatusNotAccepted, kModuleSdk);
    // Later files win: the order is the names' order, so it is the same on every run.
    std::sort(files.begin(), files.end());
    for (const auto &path : files) {
        std::error_code typeError;
        if (std::filesystem::is_directory(path, typeError))
            continue;
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
        if (!parsed) {
            LogSdkInfo(kInstanceWhere, L"[Error]Connot load " + UTF8ToUTF16(path.string()) + L". info: " +
                                           UTF8ToUTF16(parsed.description()) + L", offset: " +
                                           std::to_wstring(parsed.offset) + L".");
            // A broken file costs only its own models; the others are still listed and the call
            // succeeds.
            continue;
        }
        const pugi::xml_node type = doc.select_node("/PROCESSORCOMMANDINFO/CONFIG/DeviceType").node();
        if (!type)
            continue;
        // A file without a DeviceType has been skipped already, even when all types are wanted.
        if (!allDeviceTypes && !EqualsNoCase(UTF8ToUTF16(type.text().as_string()), L"Processor"))
            continue;
        const std::wstring names =
            UTF8ToUTF16(doc.select_node("/PROCESSORCOMMANDINFO/CONFIG/ProtocolName").node().text().as_string());
        // One file may serve several names: "A;B" enters both with the same file name. If a.xml
        // and b.xml both name A, b.xml stays, being the later one.
        for (const auto &name : SplitText(names, L";"))
            models[name] = UTF8ToUTF16(path.filename().string());
    }
    return MakeCode(kStatusOk, kModuleSdk);
}

// Descriptions are cached under the spelling asked for, while files are matched without regard to
// case, so "abc" and "ABC" each get their own object. A failure is not cached: a file added later
// is found by the next call. The lock is held throughout, so two callers do not load the same
// model twice.
std::shared_ptr<const CCoder> CProcessorSDKInstance::GetCoder(const std::wstring &model)
{
    std::lock_guard lk(descLock_);
    if (auto it = descriptions_.find(model); it != descriptions_.end())
        return it->second;
    std::map<std::wstring, std::wstring> models;
    ListDescriptions(true, models);
    std::wstring file;
    for (const auto &[name, fileName] : models) {
        // The part from '@' on is ignored: "ABC@2" serves the model "abc". If several names share
        // a base, the first in the map's order is taken.
        const std::wstring base = name.substr(0, name.find(L'@'));
        if (EqualsNoCase(base, model)) {
            file = fileName;
            break;
        }
    }
    if (file.empty())
        return nullptr;
    auto coder = std::make_shared<CCoder>();
    if (!coder->LoadFile(ProtocolFolder() / UTF16ToUTF8(file))) {
        LogSdkInfo(kInstanceWhere, L"[Error]Connot load " + file);
        return nullptr;
    }
    descriptions_[model] = coder;
    // The signal description files travel with the descriptions: a folder
    // filled after the driver started is seen by the next model loaded.
    if (const CPOutFileSignal *signals = SignalDescriptions())
        signals->LoadSignalDescriptions(ProtocolFolder() / "pyrn");
    return coder;
}

std::uint64_t CProcessorSDKInstance::Connect(const std::wstring &key, const ConnectionParts &parts)
{
    std::shared_ptr<const CCoder> coder = GetCoder(parts.scheme);
    if (!coder)
        return MakeCode(4102, kModuleSdk);
    // Held exclusively to the end, so two connects under one key cannot create two processors.
    std::unique_lock lk(procLock_);
    std::shared_ptr<CProcessor> processor;
    bool created = false;
    if (auto it = processors_.find(key); it != processors_.end()) {
        // A known key keeps its processor, with the description and model it was created with. Its
        // info, its address and a given system id are renewed.
        processor = it->second;
    } else {
        processor = std::make_shared<CProcessor>(this, key, coder, parts.scheme);
        created = true;
    }
    std::map<std::wstring, std::wstring> info = parts.values;
    for (auto it = info.begin(); it != info.end(); ++it)
        if (EqualsNoCase(it->first, L"SysId")) {
            processor->SetSysId(it->second);
            // The id is taken out of the info, so it is not sent among the login values. The erase
            // invalidates the iterator, hence the break right after it.
            info.erase(it);
            break;
        }
    processor->SetInfo(std::move(info));
    if (!processor->Connect(parts.host, static_cast<int>(ReadNumberText(parts.port)), parts.params)) {
        // A command link holds its processor by shared_ptr and the processor holds a reference on
        // the link. Stopping a processor that never reaches the map breaks that circle, so both
        // can go.
        if (created)
            processor->Stop();
        return MakeCode(kStatusNotAccepted, kModuleSdk);
    }
    // Does nothing for a key that is already there.
    processors_.emplace(key, processor);
    return MakeCode(kStatusOk, kModuleSdk);
}

std::uint64_t CProcessorSDKInstance::Disconnect(const std::wstring &key)
{
    std::shared_ptr<CProcessor> processor;
    {
        std::unique_lock lk(procLock_);
        auto it = processors_.find(key);
        if (it == processors_.end())
            return MakeCode(kStatusNoSystemId, kModuleSdk);
        processor = it->second;
        // Removed under the lock but stopped after it, so a slow stop does not block the other
        // processors' lookups.
        processors_.erase(it);
    }
    processor->ClearInstance();
    processor->Stop();
    return MakeCode(kStatusOk, kModuleSdk);
}

// The shared pointer keeps the processor usable for the caller even if it is disconnected right
// afterwards.
std::shared_ptr<CProcessor> CProcessorSDKInstance::Find(const std::wstring &key)
{
    std::shared_lock lk(procLock_);
    auto it = processors_.find(key);
    return it == processors_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Window ids
// ---------------------------------------------------------------------------

bool CProcessorSDKInstance::TranslateWindow(std::uint32_t masterId, const CProcessor &processor, int &processorId)
{
    std::lock_guard lk(wndMu_);
    auto it = windows_.find(masterId);
    // An id recorded for a different processor counts as unknown, so a command cannot be sent to a
    // window of the wrong one.
    if (it == windows_.end() || it->second.identity != &processor)
        return false;
    processorId = it->second.processorId;
    return true;
}

std::size_t CProcessorSDKInstance::WindowMapSize()
{
    std::lock_guard lk(wndMu_);
    return windows_.size();
}

// Called once for each open request, and balanced by one OnOpenWindowDone, failed or not. The
// processor may report on the new window before the answer has paired its id with the master's;
// until then its window messages are parked.
void CProcessorSDKInstance::HoldWindowMessages(CProcessor &processor)
{
    std::lock_guard lk(holdMu_);
    ++holds_[&processor].count;
}

std::int64_t CProcessorSDKInstance::NewMasterWindowId()
{
    AllocDriverWndID alloc = allocWndId_.load();
    if (!alloc)
        return -1;
    const std::uint32_t id = alloc();
    // The callback's 0xFFFFFFFF means that no id is to be had. The wider return type keeps large
    // ids positive, so -1 cannot be mistaken for one of them.
    return id == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(id);
}

void CProcessorSDKInstance::RecordWindow(std::uint32_t masterId, CProcessor &processor, int processorId)
{
    // Callers may hold holdMu_ but not wndMu_, which is taken here and is not recursive. An
    // existing entry for the same master id is replaced.
    std::lock_guard wl(wndMu_);
    WindowEntry entry;
    entry.processor = processor.weak_from_this();
    entry.identity = &processor;
    entry.processorId = processorId;
    windows_[masterId] = entry;
}

void CProcessorSDKInstance::OnOpenWindowDone(bool ok, int requestedId, const RequestContext &context,
                                             int deviceWindowId)
{
    auto *processor = static_cast<CProcessor *>(const_cast<void *>(context.window));
    if (!processor)
        return;
    std::vector<Delivery> released;
    {
        // The pair is recorded and the hold lifted under one lock, which DeliverMessage also
        // takes. A window message is therefore either parked or finds the new pair, never in
        // between.
        std::lock_guard lk(holdMu_);
        if (ok && !processor->ExternalWinId())
            RecordWindow(static_cast<std::uint32_t>(requestedId), *processor, deviceWindowId);
        auto it = holds_.find(processor);
        // With two opens running, the first to finish only lowers the count to 1 and the messages
        // stay parked; the second brings it to 0 and releases them.
        if (it != holds_.end() && --it->second.count <= 0) {
            released = std::move(it->second.held);
            holds_.erase(it);
        }
    }
    // Posted after the lock is released, in the order they arrived; they pass through translation
    // again when their turn comes.
    for (auto &delivery : released) {
        delivery.due = std::chrono::steady_clock::now();
        Post(std::move(delivery));
    }
}

// With a window id only that entry goes; a null id means every window of the processor named in
// the context. After a failed close the map stays as it is.
void CProcessorSDKInstance::OnWindowsClosed(bool ok, const RequestContext *context, const int *windowId)
{
    if (!ok)
        return;
    std::lock_guard lk(wndMu_);
    if (windowId) {
        windows_.erase(static_cast<std::uint32_t>(*windowId));
        return;
    }
    const void *processor = context ? context->window : nullptr;
    for (auto it = windows_.begin(); it != windows_.end();)
        it = it->second.identity == processor ? windows_.erase(it) : std::next(it);
}

void CProcessorSDKInstance::ReadDeviceAbility(const std::vector<ResultItem> &results, void *first, void *,
                                              const std::wstring &host, const RequestContext &context)
{
    auto *ability = static_cast<DeviceAbility *>(first);
    if (!ability)
        return;
    auto *processor = static_cast<CProcessor *>(const_cast<void *>(context.window));
    ChannelTarget target;
    if (processor) {
        target.record = &processor->Record();
        target.processorType = processor->ProcessorType();
        // The version is a standing value of the link, set at its construction or by the
        // INITPROCESSOR answer. Without a link or such a value, the target keeps its default.
        if (CProcessorCmd *link = processor->AcquireLink()) {
            std::wstring version;
            if (link->GlobalParam(L"Main.ProtocolVersion", version))
                target.protocolVersion = ReadNumberText(version);
            link->Release();
        }
    }
    ParseChannelDescription(results, *ability, host, processor ? &target : nullptr);
}

void CProcessorSDKInstance::ListDeclaredOptions(const StatusNode &node, const ValuesMap &values,
                                                std::vector<ResultItem> &options, const RequestContext &context)
{
    // The names come from the processor's own description: the fields of the
    // sub-command's answer layout marked "oid_lv" 1, each with an empty value
    // for the answer to fill.
    const auto *processor = static_cast<const CProcessor *>(context.window);
    if (!processor)
        return;
    // The walk gets a copy, so the caller's values stay unchanged whatever it writes. The scratch
    // node is thrown away too; only the collected names count.
    ValuesMap copy = values;
    Filter filter{{L"oid_lv", L"1"}};
    NameList names;
    CommandArgs args{&copy, nullptr, &filter, &names};
    StatusNode scratch;
    processor->Coder().ApplyCommand(node.name, scratch, &CCoder::CollectOptionNames, args);
    for (auto &name : names)
        options.push_back(ResultItem{std::move(name), {}, {}, {}, {}, {}});
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

void CProcessorSDKInstance::PostMessage(const std::shared_ptr<CProcessor> &processor,
                                        std::unique_ptr<CProSdkMsg> message, std::uint32_t delayMs)
{
    Delivery delivery;
    delivery.processor = processor;
    delivery.message = std::move(message);
    delivery.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    if (delayMs == 0) {
        Post(std::move(delivery));
        return;
    }
    // No wake-up is needed: SchedulerLoop looks at this list about every 500 ms, so a message with
    // a delay of 100 ms may leave some 400 ms late.
    std::lock_guard lk(queueMu_);
    if (!stopping_)
        timed_.push_back(std::move(delivery));
}

void CProcessorSDKInstance::Post(Delivery delivery)
{
    {
        std::lock_guard lk(queueMu_);
        if (stopping_)
            return;
        EnqueueLocked(std::move(delivery));
    }
    // Both threads wait on this condition variable. Waking just one could pick the scheduler,
    // which goes back to sleep, and the message would lie there.
    queueCv_.notify_all();
}

// The caller holds queueMu_. Makes room by dropping queued messages; the new one is always
// accepted, even if it alone exceeds the byte limit, because the loop ends once the queue is
// empty.
void CProcessorSDKInstance::EnqueueLocked(Delivery delivery)
{
    // Measured once and kept with the delivery, so exactly the same amount is subtracted when it
    // leaves the queue.
    delivery.bytes = delivery.message ? ApproxBytes(*delivery.message) : 0;
    const std::uint64_t droppedBefore = dropped_;
    auto full = [&] {
        return queue_.size() + 1 > kMaxQueuedMessages || queuedBytes_ + delivery.bytes > kMaxQueuedBytes;
    };
    auto other = [](const Delivery &d) { return !d.message || !IsWindowMessage(*d.message); };
    // Messages that are not about windows go first: a window message keeps
    // the master's picture of the wall, an event or a warning is one of many.
    while (full() && !queue_.empty()) {
        // The counter spares the search when only window messages are queued. In that case the
        // oldest of them is dropped.
        auto it = queuedOthers_ > 0 ? std::find_if(queue_.begin(), queue_.end(), other) : queue_.end();
        if (it == queue_.end())
            it = queue_.begin();
        queuedBytes_ -= it->bytes;
        queuedOthers_ -= other(*it) ? 1 : 0;
        queue_.erase(it);
        ++dropped_;
    }
    queuedBytes_ += delivery.bytes;
    queuedOthers_ += other(delivery) ? 1 : 0;
    queue_.push_back(std::move(delivery));
    // One line for the first drop and one per thousand after it.
    if (dropped_ != droppedBefore && (droppedBefore == 0 || dropped_ / 1000 != droppedBefore / 1000))
        LogSdkInfo(kInstanceWhere, L"the message queue is full: " + std::to_wstring(dropped_) +
                                       L" messages of the processors dropped so far");
}

std::size_t CProcessorSDKInstance::QueuedMessages()
{
    std::lock_guard lk(queueMu_);
    return queue_.size();
}

void CProcessorSDKInstance::MessageLoop()
{
    std::unique_lock lk(queueMu_);
    for (;;) {
        queueCv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
        // Messages still queued at this point are not delivered.
        if (stopping_)
            return;
        Delivery delivery = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= delivery.bytes;
        queuedOthers_ -= !delivery.message || !IsWindowMessage(*delivery.message) ? 1 : 0;
        // The mutex is free while the master's callback runs, so the callback and the links can
        // post further messages. As this is the only delivering thread, the master gets one
        // message at a time.
        lk.unlock();
        DeliverMessage(std::move(delivery));
        lk.lock();
    }
}

void CProcessorSDKInstance::SchedulerLoop()
{
    std::unique_lock lk(queueMu_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        bool moved = false;
        for (auto it = timed_.begin(); it != timed_.end();) {
            if (it->due <= now) {
                // Due messages move in the order they were posted, not by due time: of two that
                // fall due within the same pass, the one posted first goes first.
                EnqueueLocked(std::move(*it));
                it = timed_.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
        if (moved)
            queueCv_.notify_all();
        // Other wake-ups do not end this wait; only stopping or the 500 ms do. The mutex is free
        // meanwhile.
        queueCv_.wait_for(lk, std::chrono::milliseconds(500), [this] { return stopping_; });
    }
}

// The caller holds holdMu_. True means that the message now carries the master's id and may be
// delivered; false means that it was parked or has to be dropped, and the caller must not use the
// delivery again.
bool CProcessorSDKInstance::TranslateWindowMessage(Delivery &delivery)
{
    CProcessor &processor = *delivery.processor;
    auto &message = static_cast<CProWndMsg &>(*delivery.message);
    if (auto it = holds_.find(&processor); it != holds_.end()) {
        it->second.held.push_back(std::move(delivery));
        return false;
    }
    std::lock_guard wl(wndMu_);
    // The map is keyed by the master's ids, so the way back is a search. The 64-bit result leaves
    // -1 free beside every 32-bit id.
    auto findMaster = [&](int processorId) -> std::int64_t {
        for (const auto &[masterId, entry] : windows_)
            if (entry.identity == &processor && entry.processorId == processorId)
                return masterId;
        return -1;
    };
    if (message.msgCode == PRO_MSG_WND_OPENED) {
        // A window the master opened itself is already recorded by OnOpenWindowDone and keeps its
        // id. An unknown one was opened at the processor and gets a new id.
        std::int64_t masterId = findMaster(message.wndId);
        if (masterId < 0) {
            // The master's id callback runs here with holdMu_ and wndMu_ held, so it must not call
            // back into anything that takes either of them.
            masterId = NewMasterWindowId();
            if (masterId < 0)
                return false;
            // Filled in by hand because RecordWindow would lock wndMu_ a second time.
            WindowEntry entry;
            entry.processor = processor.weak_from_this();
            entry.identity = &processor;
            entry.processorId = message.wndId;
            windows_.emplace(static_cast<std::uint32_t>(masterId), entry);
        }
        message.wndId = static_cast<std::int32_t>(masterId);
        return true;
    }
    if (message.msgCode == PRO_MSG_WND_CLOSED) {
        // -1 stands for all windows of this processor. Its entries go, and the message is passed
        // on with the -1 unchanged.
        if (message.wndId == -1) {
            for (auto it = windows_.begin(); it != windows_.end();)
                it = it->second.identity == &processor ? windows_.erase(it) : std::next(it);
            return true;
        }
        const std::int64_t masterId = findMaster(message.wndId);
        if (masterId < 0)
            return false;
        // Forgotten before the master is told, so a second close of the same window finds no entry
        // and is dropped.
        windows_.erase(static_cast<std::uint32_t>(masterId));
        message.wndId = static_cast<std::int32_t>(masterId);
        return true;
    }
    const std::int64_t masterId = findMaster(message.wndId);
    if (masterId < 0)
        return false;
    message.wndId = static_cast<std::int32_t>(masterId);
    return true;
}

void CProcessorSDKInstance::DeliverMessage(Delivery delivery)
{
    if (!delivery.processor || !delivery.message)
        return;
    // Processors with external window ids already report the master's ids, so their messages skip
    // translation and are never parked. For the others the lock ends with this block, before the
    // callback is called.
    if (IsWindowMessage(*delivery.message) && !delivery.processor->ExternalWinId()) {
        std::lock_guard lk(holdMu_);
        if (!TranslateWindowMessage(delivery))
            return;
    }
    OnProcessorSdkMsg callback = onMessage_.load();
    if (!callback)
        return;
    // The key and the message live only until this function returns, so the callback must copy
    // what it wants to keep.
    const std::wstring key = delivery.processor->Key();
    try {
        callback(&key, delivery.message.get());
    } catch (...) {
        // Caught here because an exception leaving the message thread would end the process; the
        // next message is delivered as usual.
        LogSdkInfo(kInstanceWhere, L"the master's message callback failed");
    }
}

} // namespace psdk
