// Identifier rules, the presentation of joined records and the host binding.
#include "InterIds.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/Library.h>

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <mutex>

namespace interlink {

namespace {

// Guards g_host. It is held just while the table is copied in or out, so no host function runs
// under it.
std::mutex g_hostLock;
HostApi g_host;

// `n` must not exceed the length of `prefix`, because only the size of `id` is checked here. Case
// is folded one wide character at a time.
bool PrefixAt(const std::wstring &id, const wchar_t *prefix, std::size_t n)
{
    if (id.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towupper(wint_t(id[i])) != std::towupper(wint_t(prefix[i])))
            return false;
    return true;
}

} // namespace

bool HasPrefix(const std::wstring &id) { return PrefixAt(id, kPrefix, kPrefixLength); }

bool EqualsNoCase(const std::wstring &a, const wchar_t *b)
{
    const std::size_t n = std::wcslen(b);
    // The equal length turns the prefix test into a whole-string one; without it "PREVIEW_ID2"
    // would match "PREVIEW_ID".
    return a.size() == n && PrefixAt(a, b, n);
}

std::wstring ConvertInterId(const std::wstring &id, Direction direction)
{
    // One prefix comes off per call: "intertvk.CAM1" gives "CAM1", and an id without the prefix
    // passes unchanged.
    if (direction == Direction::Remote)
        return HasPrefix(id) ? id.substr(kPrefixLength) : id;
    // Leaving prefixed ids alone makes the local conversion repeatable: "CAM1" becomes
    // "INTERTVK.CAM1" and stays so on a second pass.
    if (id.empty() || HasPrefix(id) || EqualsNoCase(id, L"PREVIEW_ID"))
        return id;
    return kPrefix + id;
}

void LocalizeResource(TVK_RESOURCE &record, Direction direction)
{
    record.oid = ConvertInterId(record.oid, direction);
    // Towards the joined master just the id is rewritten; values set by an earlier local pass stay
    // in the record.
    if (direction == Direction::Remote)
        return;
    if (auto *signal = dynamic_cast<BASE_SIGNAL_RESOURCE *>(&record))
        signal->output = 3; // IPVIDEO: the joined system's signal reaches this master over the network
    // The object's real class decides, not its type number, so a plain header record gets no model
    // or extra values.
    if (auto *full = dynamic_cast<SIGNAL_RESOURCE *>(&record)) {
        full->model = L"Moravik ZAND-01";
        // try_emplace keeps a value the record already carries, whereas output and model are
        // overwritten.
        full->extra.try_emplace(L"channel", L"1");
        full->extra.try_emplace(L"StreamID", L"1");
        full->extra.try_emplace(L"HostIp", L"127.0.0.1");
    }
}

void LocalizeLayoutCells(TVK_RESOURCE &record)
{
    if (auto *layout = dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(&record))
        for (auto &cell : layout->device)
            cell.oid = ConvertInterId(cell.oid, Direction::Local);
}

const std::map<int, std::wstring> &RootGroups()
{
    // Built once on first use and constant afterwards, so references to it stay valid between
    // calls.
    static const std::map<int, std::wstring> roots{
        {RT_SIGNAL, L"RT_SIGNAL.ROOT.ID"},
        {RT_WALL, L"RT_WALL.ROOT.ID"},
        {RT_MDEVICE, L"RT_MDEVICE.ROOT.ID"},
        {RT_PROCESSOR, L"RT_PROCESSOR.ROOT.ID"},
        {RT_MDEVICE_LAYOUT, L"RT_MDEVICE_LAYOUT.ROOT.ID"},
    };
    return roots;
}

std::wstring RootGroupOf(int type)
{
    auto it = RootGroups().find(type);
    return it == RootGroups().end() ? std::wstring() : it->second;
}

bool IsPresentedType(int type) { return RootGroups().count(type) != 0; }

void BindHost()
{
    HostApi h;
    // The casts check nothing: each alias in HostApi must match the signature of the export found
    // under that name.
    h.broadcast = reinterpret_cast<HostApi::Broadcast>(plexa::os::FindHostSymbol("BroadcastTVKMsg"));
    h.generateWndId = reinterpret_cast<HostApi::GenerateWndId>(plexa::os::FindHostSymbol("InterGenerateExternalWndID"));
    h.releaseWndId = reinterpret_cast<HostApi::ReleaseWndId>(plexa::os::FindHostSymbol("InterReleaseExternalWndID"));
    h.getResourceEx = reinterpret_cast<HostApi::GetResourceEx>(plexa::os::FindHostSymbol("InterGetTVKResouceEx"));
    if (!h.generateWndId)
        std::fputs("intertvk: the host issues no window ids: joined windows are not shown, window requests refused\n",
                   stderr);
    // The table is filled locally and published in one assignment, so readers never see it half
    // bound.
    std::lock_guard<std::mutex> g(g_hostLock);
    g_host = h;
}

void UnbindHost()
{
    std::lock_guard<std::mutex> g(g_hostLock);
    g_host = HostApi{};
}

const HostApi &Host()
{
    // Each thread reads its own copy, so the returned reference needs no lock; the thread's next
    // Host() call refreshes it in place.
    static thread_local HostApi copy;
    std::lock_guard<std::mutex> g(g_hostLock);
    copy = g_host;
    return copy;
}

void Broadcast(std::list<std::shared_ptr<TVKMSG>> messages)
{
    const auto fn = Host().broadcast;
    if (fn && !messages.empty())
        fn(messages);
}

int GenerateWndId()
{
    const auto fn = Host().generateWndId;
    return fn ? fn() : -1;
}

// Looks at the binding alone, so asking takes no id from the host's pool.
bool HostIssuesWndIds() { return Host().generateWndId != nullptr; }

void ReleaseWndId(int id)
{
    if (const auto fn = Host().releaseWndId)
        fn(id);
}

void ReleaseHostSignals(const std::list<std::wstring> &ids)
{
    const auto fn = Host().getResourceEx;
    if (!fn)
        return;
    for (const auto &id : ids) {
        std::shared_ptr<TVK_RESOURCE> record;
        // The result is ignored, so one refusal does not stop the rest. An id listed twice gives
        // back two uses.
        fn(RT_SIGNAL, id, 1, 1, 0, record); // (1, 1, 0): one counted use given back
    }
}

} // namespace interlink
