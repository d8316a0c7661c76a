// Resource handlers: enumeration by group, page and type, the lookups, and
// the preview marks of signals. The changes are in resource_handlers.cpp.
#include "resource_handlers_p.h"

#include "codec_bridge.h"
#include "creator_mgr.h"
#include "device_controller_mgr.h"
#include "handlers.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_HttpClientSDK/HttpClientSDK.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <cwctype>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qsv::handlers {

namespace {

// An answer's lists of this many records or more are freed on a thread of
// their own once the answer has been written: the answer is destroyed before
// its frame goes out, and the profile of a 100,000-signal enumeration showed
// about 20 ms of freeing its records (a dozen texts each) there, with the
// client waiting for bytes that were ready.
constexpr std::size_t kReleaseApartRecords = 4096;

template <class Lists> void ReleaseApart(Lists &lists)
{
    std::size_t records = 0;
    for (const auto &l : lists)
        if (l)
            records += l->entries.size() + l->groups.size();
    if (records < kReleaseApartRecords)
        return;
    try {
        std::thread([owned = std::move(lists)]() mutable { owned.clear(); }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the lists are freed here, as a short answer's.
    }
}

// The enumeration answers: a CmdResultDetail of typed lists whose records
// are freed apart when there are many.
template <class List> class TypedListsAnswer final : public CmdResultDetail<std::list<std::unique_ptr<List>>> {
public:
    ~TypedListsAnswer() override { ReleaseApart(this->record); }
};

} // namespace

using ListAnswer = TypedListsAnswer<TYPED_RESOURCE_LIST>;

namespace {


// Whether the id holds "TVK_DEFAULT". Every record of an enumeration is
// asked, so the search runs inline: the library's search stopped at each
// 'T' of "RT_..." for a call of its own.
bool HasDefaultMark(const TVK_RESOURCE_PTR &r)
{
    static constexpr std::wstring_view kMark = L"TVK_DEFAULT";
    if (!r || r->oid.size() < kMark.size())
        return false;
    const std::wstring_view oid = r->oid;
    for (size_t i = 0, last = oid.size() - kMark.size(); i <= last; ++i)
        if (oid[i] == L'T' && oid[i + 1] == L'V' && oid.substr(i, kMark.size()) == kMark)
            return true;
    return false;
}

// A pad lists modes without their window sets: each mode of the list is
// written with its header, base fields and extras only. The records may be
// shared with the database's cache, so each is replaced by a copy that
// carries the flag.
void OmitModeContents(TVK_RESOURCE_LIST &entries)
{
    for (auto &entry : entries) {
        if (!dynamic_cast<const MODE_RESOURCE *>(entry.get()))
            continue;
        TVK_RESOURCE_PTR copy = CopyOfResource(*entry);
        if (auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(copy)) {
            mode->contentsOmitted = true;
            entry = std::move(copy);
        }
    }
}

void AddEnumFailure(EnumFailLog &log, TVKRESULT status, const std::wstring &id, int type)
{
    auto f = std::make_unique<::RESOURCE_OPRESULT>();
    f->status = status;
    f->resource.oid = id;
    f->resource.type = type;
    log.record.push_back(std::move(f));
}

// A group of the HTTP video platform: the platform client starts a read of
// it (the whole platform, or one department's signals) and answers with its
// status; the list stays empty, as the content reaches the clients as pushed
// resource messages and through later enumerations of the mirrored groups.
TVKRESULT VideoPlatformResources(const std::wstring &group, TVK_RESOURCE_LIST &list, bool department)
{
    return GetVideoAudioResLst(group, &list, department);
}

} // namespace

namespace {

const SPATH_HEADWATER *FirstUpstream(const SPATH_INPUT_DYNAMIC &port)
{
    return port.headwater.empty() ? nullptr : &port.headwater.front();
}

// The record as a signal, or null. The two signal forms are told by their
// type first: a dynamic_cast compares the classes' names along the way and
// cost more of a 100,000-signal list than the marking itself.
BASE_SIGNAL_RESOURCE *AsSignal(TVK_RESOURCE *r)
{
    if (!r)
        return nullptr;
    const std::type_info &type = typeid(*r);
    if (type == typeid(SIGNAL_RESOURCE))
        return static_cast<SIGNAL_RESOURCE *>(r);
    if (type == typeid(BASE_SIGNAL_RESOURCE))
        return static_cast<BASE_SIGNAL_RESOURCE *>(r);
    return dynamic_cast<BASE_SIGNAL_RESOURCE *>(r);
}

// What the matrices' inputs take: a signal's matrix input, its first port
// on a matrix, the last matrix that has one deciding (the order the
// matrices are read in).
struct MatrixWiring {
    std::unordered_map<std::wstring, int> inputOf;

    explicit MatrixWiring(const TVK_RESOURCE_LIST &matrices)
    {
        std::unordered_map<std::wstring, int> inThisMatrix;
        for (const auto &m : matrices) {
            auto *matrix = dynamic_cast<const MDEVICE_RESOURCE *>(m.get());
            if (!matrix)
                continue;
            inThisMatrix.clear();
            for (size_t i = 0; i < matrix->inport.size(); ++i)
                if (const SPATH_HEADWATER *h = FirstUpstream(matrix->inport[i]))
                    inThisMatrix.try_emplace(h->oid, static_cast<int>(i) + 1);
            for (auto &[oid, input] : inThisMatrix)
                inputOf.insert_or_assign(oid, input);
        }
    }
};

// What the processors' inputs take first: IP cameras by id, matrix inputs
// by number.
struct ProcessorWiring {
    std::unordered_set<std::wstring> signals;
    std::unordered_set<std::int32_t> channels;

    explicit ProcessorWiring(const TVK_RESOURCE_LIST &processors)
    {
        for (const auto &p : processors)
            if (auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(p.get()))
                for (const auto &port : proc->inport)
                    if (const SPATH_HEADWATER *h = FirstUpstream(port)) {
                        channels.insert(h->channel);
                        if (h->type == RT_SIGNAL)
                            signals.insert(h->oid);
                    }
    }
};

// The tables of the last list the manager shared: while it hands out the
// same list (nothing changed since it was read), every request looks in the
// same tables, built once. Read-only once built; any number of requests
// share them.
template <class Wiring> class SharedWiring {
public:
    std::shared_ptr<const Wiring> Of(const std::shared_ptr<const TVK_RESOURCE_LIST> &records)
    {
        {
            std::lock_guard lock(lock_);
            if (from_ == records && wiring_)
                return wiring_;
        }
        auto wiring = std::make_shared<const Wiring>(*records);
        std::lock_guard lock(lock_);
        from_ = records;
        wiring_ = wiring;
        return wiring;
    }

private:
    std::mutex lock_;
    std::shared_ptr<const TVK_RESOURCE_LIST> from_;
    std::shared_ptr<const Wiring> wiring_;
};

SharedWiring<MatrixWiring> &MatrixWirings()
{
    static SharedWiring<MatrixWiring> wirings;
    return wirings;
}

SharedWiring<ProcessorWiring> &ProcessorWirings()
{
    static SharedWiring<ProcessorWiring> wirings;
    return wirings;
}

// MarkSignalPreview one record at a time, so that an enumeration can mark
// its signals in the same pass that drops its default entries: each pass
// over 100,000 records fetches them from memory again.
class SignalPreviewMarker {
public:
    SignalPreviewMarker(const INNER_ONLINE_USER_RESOURCE *requester, bool ownRecords)
        : requester_(requester), ownRecords_(ownRecords)
    {
    }

    void Mark(TVK_RESOURCE_PTR &entry)
    {
        BASE_SIGNAL_RESOURCE *signal = AsSignal(entry.get());
        if (!signal)
            return;
        bool preview = false;
        if (signal->output == kOutputIpVideo) {
            ReadProcessors();
            preview = processors_->signals.count(signal->oid) != 0;
        } else {
            ReadMatrices();
            auto wired = matrices_->inputOf.find(signal->oid);
            if (wired != matrices_->inputOf.end()) {
                ReadProcessors();
                preview = processors_->channels.count(wired->second) != 0;
            }
        }
        if (signal->bPreview == preview)
            return;
        if (!ownRecords_) {
            std::shared_ptr<BASE_SIGNAL_RESOURCE> copy;
            if (typeid(*signal) == typeid(SIGNAL_RESOURCE))
                copy = std::make_shared<SIGNAL_RESOURCE>(*static_cast<SIGNAL_RESOURCE *>(signal));
            else if (typeid(*signal) == typeid(BASE_SIGNAL_RESOURCE))
                copy = std::make_shared<BASE_SIGNAL_RESOURCE>(*signal);
            else
                return;
            signal = copy.get();
            entry = std::move(copy);
        }
        signal->bPreview = preview;
    }

private:
    // A list whose matrices or processors cannot be read cannot say which
    // signals can be previewed: it fails instead of going out marked wrong.
    static std::shared_ptr<const TVK_RESOURCE_LIST> Read(const INNER_ONLINE_USER_RESOURCE *requester, int type)
    {
        TVKRESULT r = 0;
        auto list = CTVKResourceMgr::GetInstance().EnumResourceShared(requester, type, &r);
        if (ResultFailed(r))
            throw std::runtime_error(type == RT_MATRIX ? "the matrices could not be read"
                                                       : "the processors could not be read");
        return list;
    }
    void ReadMatrices()
    {
        if (!matrices_)
            matrices_ = MatrixWirings().Of(Read(requester_, RT_MATRIX));
    }
    void ReadProcessors()
    {
        if (!processors_)
            processors_ = ProcessorWirings().Of(Read(requester_, RT_PROCESSOR));
    }

    const INNER_ONLINE_USER_RESOURCE *requester_ = nullptr;
    bool ownRecords_ = false;
    std::shared_ptr<const MatrixWiring> matrices_;
    std::shared_ptr<const ProcessorWiring> processors_;
};

} // namespace

// Whether each signal of the list can be shown as a preview: an IP camera
// when some processor input takes it directly, any other signal when some
// processor input takes the matrix input the signal is wired to. Records
// the manager handed out are shared: a signal is copied before it is marked
// unless `ownRecords` says the list is the caller's own.
//
// The matrices and processors are asked for only when a signal of the list
// needs them: matrices for a signal that is not an IP camera, processors
// once some signal has something to look for in their inputs. The manager
// reads them from the database again only when a change was made since its
// last read (a change of their ports shows at once), and what their ports
// take is put in tables once per list read: looking through every port of
// every matrix for each signal made a list of 100,000 signals cost signals
// times ports, and reading the matrix table cost every list a read of its
// own.
void MarkSignalPreview(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &signals, bool ownRecords)
{
    SignalPreviewMarker marker(requester, ownRecords);
    for (auto &entry : signals)
        marker.Mark(entry);
}

// ---- enumeration ---------------------------------------------------------------

namespace {

// Full records a group's detail list is read and written by at a time.
constexpr std::size_t kDetailPageRecords = 1024;
// Full pages between two returns of freed heap while a long list is written.
constexpr std::size_t kTrimEveryPages = 4;

// An answer of enumeration lists, one per request in the order asked: each a
// list read whole, or one read in pages as it is written (by Write).
template <typename List, typename PagedT, void (*Write)(rr::Out, const PagedT &)>
class PagedListsAnswer final : public CRespon {
public:
    using Paged = PagedT;
    struct Entry {
        std::unique_ptr<List> whole;
        Paged paged;
    };

    ~PagedListsAnswer() override
    {
        std::list<std::unique_ptr<List>> lists;
        for (auto &e : entries)
            if (e.whole)
                lists.push_back(std::move(e.whole));
        ReleaseApart(lists);
    }

    std::list<Entry> entries;

protected:
    void WriteRecord(rr::Out response) const override
    {
        rr::Out record = response.append_child("record");
        for (const Entry &e : entries)
            record.Record("item", [&](rr::Out item) {
                if (e.whole)
                    xml_write_record_any(item, *e.whole);
                else
                    Write(item, e.paged);
            });
    }
    size_t SizeHint() const override
    {
        size_t n = 256 + 16;
        for (const Entry &e : entries)
            n += e.whole ? rr::SizeHintOf(*e.whole) : 64;
        return n;
    }
};

// The answer to an enumeration by group: a list per request, in the order
// asked. A detail list is read from the database while the answer is
// written, a page at a time, each page written and let go before the next
// is read: a group of thousands of full records (a registered platform's
// catalogue) is never held whole beside its text. Its pages are filtered
// and stripped by the resource manager and marked for preview as a list
// read whole is, and the text is the same.
struct PagedGroupList {
    std::wstring groupid;
    int type = 0; // the type asked for
    OnlineUserPtr user;
};

void WritePagedGroupList(rr::Out item, const PagedGroupList &p)
{
    xml_write_tresource_list_with_group_in_pages(
        item, p.groupid, true, [&](const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups) {
            int type = p.type;
            SignalPreviewMarker marker(p.user.get(), false);
            std::size_t fullPages = 0;
            const TVKRESULT read = CTVKResourceMgr::GetInstance().EnumResourceByGroupInPages(
                p.user.get(), p.groupid, type, groups, true, kDetailPageRecords,
                [&](TVK_RESOURCE_LIST &page, int leafType) {
                    // A list of more than a page is an answer of MiBs,
                    // whose frame is a mapping of its own that cannot
                    // take up heap freed beside it (a catalogue's intake
                    // on the other workers frees tens of MiB that the
                    // keep-alive timer gives back only seconds later):
                    // that heap is given back before the frame grows,
                    // and again every few pages while it does.
                    if (page.size() >= kDetailPageRecords && fullPages++ % kTrimEveryPages == 0)
                        plexa::os::TrimHeap();
                    if (leafType == RT_SIGNAL)
                        for (auto &entry : page)
                            marker.Mark(entry);
                    write(page, leafType);
                });
            if (ResultFailed(read))
                throw std::runtime_error("a group's list could not be read whole");
            if (p.groupid == L"RT_MODE.ROOT.ID" || p.groupid == L"RT_SIGNAL.ROOT.ID")
                groups.remove_if(
                    [](const TVK_RESOURCE_PTR &g) { return g && g->type == RT_GROUP && HasDefaultMark(g); });
            return type;
        });
}

using GroupListAnswer = PagedListsAnswer<TYPED_RESOURCE_LIST_WITH_GROUP, PagedGroupList, WritePagedGroupList>;

} // namespace

void OnEnumResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_GROUP> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_group_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<GroupListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST_WITH_GROUP>();
        std::wstring group = e.groupid;
        if (group.empty()) {
            const wchar_t *rootId = GetRootGroupID(e.type);
            group = rootId ? rootId : L"";
        }
        list->groupid = group;
        const bool platform = group.find(L"VORLA") != std::wstring::npos && group.find(L"####") != std::wstring::npos;
        if (e.detail && !platform) {
            r->entries.push_back({nullptr, {group, e.type, call.user}});
            continue;
        }
        TVKRESULT status;
        if (platform) {
            std::wstring rest = group.substr(0, group.size() >= 4 ? group.size() - 4 : 0);
            std::wstring key = rest;
            bool department = false;
            if (rest.find(L"ROOT") == std::wstring::npos) {
                size_t last = rest.find_last_of(L"VORLA");
                key = last == std::wstring::npos || last + 2 > rest.size() ? std::wstring() : rest.substr(last + 2);
                department = true;
            }
            status = VideoPlatformResources(key, list->entries, department);
            list->type = e.type;
        } else {
            int type = e.type;
            status = mgr.EnumResourceByGroup(call.user.get(), group, list->entries, type, list->groups, e.detail);
            list->type = type;
            // A group the database cannot read fails the answer, as a type's
            // list does, never success with a short or empty list.
            if (ResultFailed(status))
                throw std::runtime_error("the database could not read the group's list");
        }
        if (ResultFailed(status)) {
            AddEnumFailure(*log, status, group, RT_GROUP);
            continue;
        }
        if (group == L"RT_MODE.ROOT.ID" || group == L"RT_SIGNAL.ROOT.ID")
            list->groups.remove_if(
                [](const TVK_RESOURCE_PTR &g) { return g && g->type == RT_GROUP && HasDefaultMark(g); });
        if (list->type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), list->entries, false);
        list->detail = e.detail;
        r->entries.push_back({std::move(list), {}});
    }
    log->status = r->status = SomeFailed(!log->record.empty());
}

namespace {

// The answer to an enumeration by type: a list per request, in the order
// asked. Every list, brief or detailed, is read from the database while the
// answer is written, a page at a time, as a group's detail list is: the
// records of a type of thousands (a registered platform's cameras, a site's
// signals) are never held whole beside their text. Read whole, a brief list
// of 100,000 signals grew the heap by its records on every request and went
// to ranged readers whose slowest share, on a machine busy with other work,
// set the answer's time. Each page is filtered, marked for preview and
// written as the list read whole is, and the text is the same.
struct PagedTypeList {
    int type = 0;
    bool isPad = false;
    bool detail = true;
    OnlineUserPtr user;
};

void WritePagedTypeList(rr::Out item, const PagedTypeList &p)
{
    xml_write_tresource_list_in_pages(item, p.detail, [&](const ResourcePageWriter &write, TVK_RESOURCE_LIST &) {
        SignalPreviewMarker marker(p.user.get(), false);
        std::size_t fullPages = 0;
        auto hand = [&](TVK_RESOURCE_LIST &page) {
            // Heap freed beside a growing frame of MiBs is given back
            // before it grows, and every few pages while it does (as
            // for a group's list).
            if (page.size() >= kDetailPageRecords && fullPages++ % kTrimEveryPages == 0)
                plexa::os::TrimHeap();
            if (p.isPad && p.type == RT_MODE && p.detail)
                OmitModeContents(page);
            page.remove_if(HasDefaultMark);
            if (p.type == RT_SIGNAL)
                for (auto &entry : page)
                    marker.Mark(entry);
            if (!page.empty())
                write(page, p.type);
        };
        if (ResultFailed(CTVKResourceMgr::GetInstance().EnumResourceInPages(p.user.get(), p.type, p.detail,
                                                                            kDetailPageRecords, hand)))
            throw std::runtime_error("a list of a type could not be read whole");
        // The devices' own nodes, which only their controllers know of.
        TVK_RESOURCE_LIST nodes;
        CDeviceControllerMgr::GetInstance().AddControllerResources(p.type, nodes);
        hand(nodes);
        return p.type;
    });
}

using TypeListAnswer = PagedListsAnswer<TYPED_RESOURCE_LIST, PagedTypeList, WritePagedTypeList>;

} // namespace

void OnEnumAllResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_TYPE> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_type_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<TypeListAnswer>(response);
    for (const auto &e : requests)
        r->entries.push_back({nullptr, {e.type, e.isPad, e.detail, call.user}});
    log->status = r->status = SomeFailed(!log->record.empty());
}

void OnEnumResourceByBatch(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_BATCH> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_batch_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<ListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        if (e.type == 0)
            continue;
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = e.type;
        list->detail = e.detail;
        // A page in name order after (or, with `lower`, before) the name
        // `begin`, as the clients page through a type.
        // A short page would tell the client it reached the end of the type.
        if (ResultFailed(mgr.EnumResourceByBatch(call.user.get(), e.type, e.begin, e.lower, e.count, e.detail,
                                                 e.InterSignal, list->entries)))
            throw std::runtime_error("the database could not read a page of the type");
        r->record.push_back(std::move(list));
    }
}

void OnQueryResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST templates;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root))
        xml_read_resource_list(record.parent(), "record", templates);
    std::map<int, TVK_RESOURCE_LIST> byType;
    auto *log = NewUserLog<OpResultLog>(userLog);
    // Written like every other answer: device credentials masked unless the
    // session may see them (a viewer that needs a camera's stream gets it
    // from a service that does).
    auto *r = NewResponse<ListAnswer>(response);
    bool failed = false;
    // What the caller may not see is not found, as an id nobody stored.
    CallerView view(call.user.get());
    for (const auto &t : templates) {
        if (!t)
            continue;
        if (view.Sees(t->type, t->oid)) {
            byType[t->type].push_back(t);
            continue;
        }
        auto res = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        res->SetCode(MakeMasterResult(kResNotFound));
        res->record = t;
        log->record.push_back(std::move(res));
        failed = true;
    }
    for (auto &[type, list] : byType) {
        auto out = std::make_unique<TYPED_RESOURCE_LIST>();
        out->type = type;
        out->detail = true;
        TVKRESULT unread = 0;
        if (ResultFailed(CTVKResourceMgr::GetInstance().QueryResources(call.user.get(), type, list, log->record,
                                                                       out->entries, 1, &unread)))
            failed = true;
        // Records that could not be read are not "not found": the answer is
        // the failure, with its reason.
        if (ResultFailed(unread))
            throw std::runtime_error("the database could not read the records asked for");
        // Central-control hosts about to be answered read their lights'
        // states first; the states reach clients with the host's next
        // stored record and the next control answer.
        if (type == RT_CREATOR && !out->entries.empty())
            CCreatorMgr::GetInstance().RefreshLightStates(out->entries);
        r->record.push_back(std::move(out));
    }
    log->status = r->status = SomeFailed(failed);
}

void OnRevealDeviceSecret(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    constexpr std::uint32_t kNoRight = 0x1020;
    if (!HoldsDeviceSecrets(call.user.get())) {
        AnswerStatus(response, &userLog, MakeMasterResult(kNoRight));
        return;
    }
    svc::Node root;
    svc::DEVICE_SECRET secret;
    if (LoadRequest(call, root)) {
        pugi::xml_node item = root.element().child("record").child("item");
        if (!item)
            item = root.element().child("item");
        if (item) {
            svc::Node n(item, 1);
            secret.type = svc::AttrResourceType(n);
            secret.oid = svc::AttrText(n, L"oid");
            secret.key = svc::AttrText(n, L"key");
        }
    }
    if (!IsDeviceSecretKey(secret.key)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed));
        return;
    }
    CallerView view(call.user.get());
    const auto stored = secret.oid.empty() || !view.Sees(secret.type, secret.oid)
                            ? nullptr
                            : CTVKResourceMgr::GetInstance().GetResource(secret.type, secret.oid);
    const StringMap *extra = stored ? ExtraValuesOf(*stored) : nullptr;
    if (!extra) {
        AnswerStatus(response, &userLog, MakeMasterResult(kResNotFound));
        return;
    }
    for (const auto &[key, value] : *extra)
        if (key.size() == secret.key.size() &&
            std::equal(key.begin(), key.end(), secret.key.begin(),
                       [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
            secret.value = value;
    // Who saw which device's password, and when: the log names the key,
    // never the value.
    ServiceLog(LogLevel::Info, "RevealDeviceSecret",
               "user " + ToUtf8(call.user->name) + " revealed \"" + ToUtf8(secret.key) + "\" of " +
                   ToUtf8(secret.oid));
    NewUserLog<INNER_USERLOG>(userLog);
    auto *r = NewResponse<CmdResultDetail<svc::DEVICE_SECRET>>(response);
    r->record = std::move(secret);
}

} // namespace qsv::handlers
