// The resource exports: queries, search and enumeration, and the changes.
// Every one is a call of the shared exchange with a writer of the "record"
// element and, for the queries, a reader of the reply's "record".
#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include "ResourceExchange_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <vector>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

// Used three ways below: multiplied by the records a change sends (Raised), as the least wait per
// queried resource (PerQueried), and as the least wait of a search, whatever the number of hits.
constexpr std::uint32_t kPerResourceMs = 3000;
// A time-out of this value passes through Raised and PerQueried unchanged. Clamp keeps computed
// time-outs one below it, so a long wait worked out from a count is not mistaken for it.
constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
// Answered when Partition meets a record that is neither a group nor of the asked type. The
// callers return it before anything is sent.
constexpr std::uint64_t kWrongType = MakeResult(kModuleProtocol, 0x1007);

// Narrows a 64-bit time-out without wrapping. 2,000,000 records at 3000 ms make 6,000,000,000,
// which a plain cast would cut to 1,705,032,704; here it becomes 4,294,967,294.
std::uint32_t Clamp(std::uint64_t v) { return v >= kNoLimit ? kNoLimit - 1 : std::uint32_t(v); }

// The larger of the given time-out and 3000 ms per resource sent.
std::uint32_t Raised(unsigned timeoutMs, std::size_t count)
{
    // Without this return the value would go through Clamp and come out one lower, losing its
    // special meaning.
    if (timeoutMs == kNoLimit)
        return timeoutMs;
    // The product is taken in 64 bits before it is compared. With 10000 ms given, 2 records keep
    // 10000 (6000 is less) and 5 records raise it to 15000.
    return Clamp(std::max<std::uint64_t>(timeoutMs, std::uint64_t(kPerResourceMs) * count));
}

// The larger of the given time-out and 3000 ms, once per queried resource.
std::uint32_t PerQueried(unsigned timeoutMs, std::size_t count)
{
    if (timeoutMs == kNoLimit)
        return timeoutMs;
    // The floor is applied first and the product second, unlike in Raised: 5 resources at 10000 ms
    // wait 50000, and at 1000 ms they wait 15000. A count of zero would give a time-out of zero,
    // so callers turn an empty query away or pass 1.
    return Clamp(std::uint64_t(std::max<std::uint32_t>(timeoutMs, kPerResourceMs)) * count);
}

// One header per id, in the given order; duplicates and empty ids are kept, unlike the keys of
// MultiDetail.
TVK_RESOURCE_LIST Stubs(TVK_RES_TYPE type, const std::list<std::wstring> &ids)
{
    TVK_RESOURCE_LIST out;
    for (const auto &id : ids)
        out.push_back(make_resource_stub(type, id));
    return out;
}

// The counterpart of make_resource_stub: the id stays empty and the name is what identifies the
// record. The two wide strings stand in opposite places in the constructor call, so swapping them
// would still compile.
TVK_RESOURCE_PTR NameStub(TVK_RES_TYPE type, const std::wstring &name)
{
    return std::make_shared<TVK_RESOURCE>(L"", type, name, 0);
}

// --- Add, update and modify with a type argument -------------------------------------

// Sorts the resources into entries and groups; false for a resource of
// another type. Groups come first, so with RT_GROUP every group is a group.
template <class Ptr> bool Partition(int type, const std::list<Ptr> &resources, TRESOURCE_LIST<Ptr> &list)
{
    // Set before the loop so that an empty or all-null input still gives a list with its type.
    // After a false return the list holds the records met before the mismatch, and the callers
    // drop it.
    list.type = type;
    list.detail = true;
    for (const auto &r : resources) {
        if (!r)
            continue;
        // Testing for a group first lets groups travel with records of whatever type was asked
        // for. The pointers are stored as given, so with raw pointers the caller's records must
        // live until the call returns.
        if (r->type == RT_GROUP)
            list.groups.push_back(r);
        else if (r->type == type)
            list.entries.push_back(r);
        else
            return false;
    }
    return true;
}

// Writes one "item" for the list and hands it back so that the caller can add attributes. The
// writer is chosen at compile time by the pointer kind; the branch not taken is discarded, so each
// writer is compiled just for the list type it accepts.
template <class Ptr> XNode WriteList(XNode record, const TRESOURCE_LIST<Ptr> &l)
{
    XNode i = record.append_child("item");
    if constexpr (std::is_same_v<Ptr, TVK_RESOURCE *>)
        client_codec::xml_write_tresource_ptr_list(i, l);
    else
        client_codec::xml_write_tresource_list(i, l);
    return i;
}

template <class Ptr> void WriteListWithGroup(XNode record, const TRESOURCE_LIST_WITH_GROUP<Ptr> &l)
{
    // WriteList takes the list as its base type and knows nothing of the group, so the group id is
    // added to the returned element afterwards. MeasureChange measures through this same writer,
    // so the attribute is included in the list's own bytes.
    AttrText(WriteList(record, l), "groupid", l.groupid);
}

// The records a request of these lists names, as the master counts them:
// each list one, and each of its records.
template <class List> std::size_t ChangeRecords(const std::list<List> &lists)
{
    // Null records are counted as well, since the sizes are taken as they are. One list with 3
    // entries and 2 groups counts 6.
    std::size_t n = 0;
    for (const auto &l : lists)
        n += 1 + l.entries.size() + l.groups.size();
    return n;
}

// Does nothing because a plain list has no group id. It lets InParts be written once for both list
// kinds: for lists with a group, overload resolution prefers the closer match below.
template <class Ptr> void CopyGroup(TRESOURCE_LIST<Ptr> &, const TRESOURCE_LIST<Ptr> &) {}
template <class Ptr> void CopyGroup(TRESOURCE_LIST_WITH_GROUP<Ptr> &to, const TRESOURCE_LIST_WITH_GROUP<Ptr> &from)
{
    to.groupid = from.groupid;
}

// What a change of lists adds to its body, measured on the lists written as
// one request: raw text prints an element alike wherever it stands, so a
// part's body is its request's own bytes, each list's own (its element
// without its records, at most that in a part holding some of them) and
// each of its records'.
struct ListBytes {
    // Starts as the whole printed element and loses the bytes of each record. What remains has to
    // be paid again in each part that holds some of this list.
    std::uint64_t own = 0;
    std::vector<std::uint64_t> groups, entries; // in the list's order; 0 for a null record
};
// The lists stand in the order of the lists measured, because InParts walks both side by side and
// does not look anything up.
struct ChangeBytes {
    std::uint64_t fixed = 0; // the request without its lists
    std::uint64_t total = 0; // the whole change as one request
    std::vector<ListBytes> lists;
};

// The next "item" child from `at` on (the first when `at` is null).
XNode NextItem(XNode parent, XNode at)
{
    // A null position means "start", so a caller must not step beyond the last item: the call
    // after that would begin again at the first one. MeasureChange steps once for each element it
    // knows was written.
    return at ? at.next_sibling("item") : parent.child("item");
}

// Gets the sizes by writing the whole change into a scratch request with the real writer, then
// printing the tree and its pieces. No size is computed by hand, so a change in a writer's output
// is picked up here by itself.
template <class List, class Write> ChangeBytes MeasureChange(const std::list<List> &lists, const Write &write)
{
    Node doc;
    doc.create_root(L"request");
    XNode record = Record(doc);
    ChangeBytes out;
    for (const List &l : lists)
        write(record, l);
    out.total = PrintedBytes(doc.element());
    // Reduced below by the bytes of each list's element. A request of 1000 bytes with lists of 300
    // and 500 leaves 200 that a part needs before it holds a list.
    out.fixed = out.total;
    // Each list wrote one "item", its entries one each under "list" and its
    // groups one each under "group", a null record none.
    XNode item;
    for (const List &l : lists) {
        // Lists and elements advance together, which holds as long as `write` appends exactly one
        // "item" to the record for each list, even for an empty one.
        item = NextItem(record, item);
        ListBytes &sizes = out.lists.emplace_back();
        const std::uint64_t whole = PrintedBytes(item);
        out.fixed -= whole;
        sizes.own = whole;
        // Walks one kind of record beside its elements. The position starts at null on each call,
        // so entries and groups are each matched from their own first element.
        const auto measure = [&](const auto &records, const char *under, std::vector<std::uint64_t> &into) {
            XNode at;
            for (const auto &r : records) {
                std::uint64_t bytes = 0;
                // A null record has no element, so the position must not move for it; its size is
                // still pushed as 0. InParts takes one size per record and would read the wrong
                // ones if nulls were left out.
                if (r) {
                    at = NextItem(item.child(under), at);
                    bytes = PrintedBytes(at);
                }
                into.push_back(bytes);
                // The sizes are unsigned, so the subtraction is held at zero and cannot wrap to a
                // huge number. An element of 500 bytes with records of 100 and 150 leaves 250 as
                // the list's own.
                sizes.own -= std::min(bytes, sizes.own);
            }
        };
        // The names must match the elements the list writers use for entries and groups. Under
        // another name the lookup would find no child and the sizes would not be those of the
        // records.
        measure(l.entries, "list", sizes.entries);
        measure(l.groups, "group", sizes.groups);
    }
    return out;
}

// The lists in parts of at most kMaxChangeRecords records as the master
// counts them and of bodies of at most kMaxChangeBodyBytes, in their order,
// each list's groups before its entries, each part's lists with their
// list's type, detail and group. A part ends where the next record would
// pass either bound; no record passes the byte bound alone (the caller
// checked).
template <class List>
std::vector<std::list<List>> InParts(const std::list<List> &lists, const ChangeBytes &bytes)
{
    // Starts with one open, empty part, so `parts.back()` is valid from the first record on. A
    // given list without records opens nothing and so appears in no part.
    std::vector<std::list<List>> parts(1);
    // Counts as ChangeRecords does, a list and its records alike, and goes back to zero with each
    // new part.
    std::size_t counted = 0;                // records of the last part
    std::uint64_t partBytes = bytes.fixed; // its body
    auto sizes = bytes.lists.begin();
    for (const List &given : lists) {
        // The measured sizes advance once per given list, before its records are looked at, so an
        // empty list keeps the two walks in step as well.
        const ListBytes &listBytes = *sizes++;
        // False at the start of each given list, so that two given lists are not merged in a part,
        // even when their type and group are the same.
        bool open = false; // the last part holds a list for `given`
        // Groups are placed first and entries second, with one body of code for both. The loop
        // walks pointers to the two members, and comparing the pointer tells which member, and
        // which sizes, are meant.
        for (const auto *records : {&given.groups, &given.entries}) {
            auto size = (records == &given.groups ? listBytes.groups : listBytes.entries).begin();
            for (const auto &r : *records) {
                const std::uint64_t recordBytes = *size++;
                // A record costs 1 when its list is already open in the part and 2 when the list
                // must be opened too. With a bound of 5 and one list of 6 entries, the first part
                // takes the list and 4 entries (5 counted), the second the list again and 2
                // entries (3 counted).
                const bool fits = counted + (open ? 1 : 2) <= kMaxChangeRecords &&
                                  partBytes + (open ? 0 : listBytes.own) + recordBytes <= kMaxChangeBodyBytes;
                // A part that is still empty is not closed: the record goes into it even when it
                // does not fit, which avoids sending a part without records. SendLists has by then
                // refused records too large for a request of their own.
                if (!fits && counted > 0) {
                    parts.emplace_back();
                    counted = 0;
                    partBytes = bytes.fixed;
                    // The new part knows nothing of the current list, so the next step must write
                    // its type, detail and group id again.
                    open = false;
                }
                if (!open) {
                    // Opening a list is charged to the part at once, one to the count and its own
                    // bytes to the body. The test above has already allowed for both.
                    List &l = parts.back().emplace_back();
                    l.type = given.type;
                    l.detail = given.detail;
                    CopyGroup(l, given);
                    ++counted;
                    partBytes += listBytes.own;
                    open = true;
                }
                // Taken anew for each record. The last list of the last part is the one opened for
                // `given`, since nothing else is appended while its records are placed.
                List &l = parts.back().back();
                (records == &given.groups ? l.groups : l.entries).push_back(r);
                ++counted;
                partBytes += recordBytes;
            }
        }
    }
    return parts;
}

// A change of lists of records (an add or update with their groups, a
// modify), written by `write` under "record", as one request when the lists
// name at most kMaxChangeRecords records in at most kMaxChangeBodyBytes,
// else in requests within both (the master refuses a larger one whole): a
// publication of a large catalogue (thousands of cameras, long names) goes
// in parts, in its order, each part with its list's type and group; each
// part is stored whole, and the first that fails ends it with its status
// and end stamp (the parts before it stored). A record that passes the byte
// bound in a request of its own is refused before anything is sent
// (kRecordOverBound). `wholeMs` is the one request's time-out; a part waits
// the larger of `timeoutMs` and 3000 ms per record. `requestId` receives
// each request's id before it is sent.
template <class List, class Write>
std::uint64_t SendLists(std::uint32_t code, const std::list<List> &lists, std::uint32_t wholeMs, unsigned timeoutMs,
                        std::wstring &end, int *requestId, const Write &write)
{
    // One sender for the whole change and for a part, so both go out with the same code, end text
    // and writer. There is no reader: a change takes back its status and end text alone.
    const auto send = [&](const std::list<List> &part, std::uint32_t waitMs) {
        return Exchange(Spec(code, waitMs, &end, requestId),
                        [&](Node &root) {
                            XNode record = Record(root);
                            for (const auto &l : part)
                                write(record, l);
                        },
                        {});
    };
    // Measured even for a short change, because a few records with long texts can pass the byte
    // bound while their count is far below the record bound.
    const ChangeBytes bytes = MeasureChange(lists, write);
    if (ChangeRecords(lists) <= kMaxChangeRecords && bytes.total <= kMaxChangeBodyBytes)
        return send(lists, wholeMs);
    // Tests the smallest request that could hold each record: the fixed part, its list's own bytes
    // and the record. With a bound of 1000, a fixed part of 100 and a list of 50, a record of 900
    // gives 1050 and is refused. The whole loop runs before the first send, so a bad record near
    // the end leaves nothing stored.
    for (const ListBytes &l : bytes.lists)
        for (const auto *sizes : {&l.groups, &l.entries})
            for (const std::uint64_t recordBytes : *sizes)
                if (bytes.fixed + l.own + recordBytes > kMaxChangeBodyBytes)
                    return kRecordOverBound;
    // Kept in a local because SendInParts walks it by iterator; it has to live until the last part
    // is answered.
    const auto parts = InParts(lists, bytes);
    // One request a part.
    return SendInParts(parts.cbegin(), parts.cend(), 1, [&](auto part, auto, std::size_t) {
        // ChangeRecords counts each list as one, and taking the number of lists off leaves the
        // records. A part with 2 lists and 10 records counts 12 and waits at least 30000 ms.
        return send(*part, Raised(timeoutMs, ChangeRecords(*part) - part->size()));
    });
}

// The common path of the add and update exports that take a type: the records are sorted into one
// list with the group id, and SendLists measures, splits and sends it.
template <class Ptr>
std::uint64_t SendWithGroup(std::uint32_t code, const TVK_RES_TYPE *type, const std::wstring &groupId,
                            const std::list<Ptr> &resources, std::wstring &end, int *requestId, unsigned timeoutMs)
{
    // Tested before the arguments, in this order throughout the exports, so a caller without
    // initialisation gets this answer even when its arguments are wrong too.
    if (!Initialised())
        return kNotInitialised;
    // The type is dereferenced inside the guarded call. A null pointer there would be undefined
    // behaviour, not an exception that Guarded could catch.
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        // The one list exists whatever the input, so an empty or all-null input still sends a
        // request, with one item that holds no records.
        std::list<TRESOURCE_LIST_WITH_GROUP<Ptr>> lists(1);
        lists.front().groupid = groupId;
        if (!Partition(*type, resources, lists.front()))
            return kWrongType;
        // The count includes null records, so the wait can be longer than the records written
        // would need, never shorter.
        return SendLists(code, lists, Raised(timeoutMs, resources.size()), timeoutMs, end, requestId,
                         WriteListWithGroup<Ptr>);
    });
}

// A modify changes each record it names on its own (the record stored as
// its whole row, a group renamed): a longer list goes in parts as an add's.
template <class Ptr>
std::uint64_t SendModify(const TVK_RES_TYPE *type, const std::list<Ptr> &resources, std::wstring &end,
                         unsigned timeoutMs)
{
    // The path is that of SendWithGroup without a group: the lists are of the plain kind,
    // CopyGroup does nothing for them, and no request id is handed out.
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        std::list<TRESOURCE_LIST<Ptr>> lists(1);
        if (!Partition(*type, resources, lists.front()))
            return kWrongType;
        return SendLists(0x2007, lists, Raised(timeoutMs, resources.size()), timeoutMs, end, nullptr,
                         [](XNode record, const TRESOURCE_LIST<Ptr> &l) { WriteList(record, l); });
    });
}

// Lists of records with their groups, as given (SendLists).
template <class Ptr>
std::uint64_t SendListsAsGiven(std::uint32_t code, std::list<TRESOURCE_LIST_WITH_GROUP<Ptr>> *lists, std::wstring &end,
                               unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // A null pointer is taken as no lists and sends a request with an empty "record". The
        // local must outlive SendLists, which takes its lists by reference.
        const std::list<TRESOURCE_LIST_WITH_GROUP<Ptr>> none;
        // The records are not checked or sorted as Partition does; types, detail flags and groups
        // go as the caller set them. A change sent whole waits the caller's time-out unraised,
        // while its parts are raised by their record count.
        return SendLists(code, lists ? *lists : none, timeoutMs, timeoutMs, end, nullptr, WriteListWithGroup<Ptr>);
    });
}

// Header items of the resources under "record", status and end read only.
std::uint64_t SendHeaders(std::uint32_t code, const TVK_RESOURCE_LIST &resources, std::wstring *end,
                          std::uint32_t timeoutMs)
{
    // The end pointer may be null, for callers that do not want the text.
    return Exchange(Spec(code, timeoutMs, end),
                    [&](Node &root) { client_codec::write_resource_list(root.element(), "record", &resources); }, {});
}

// A delete of the rows a user selected, in requests of at most
// kMaxChangeRecords records and kMaxChangeBodyBytes (the master refuses a
// larger one whole): each request is stored whole or not at all, and the
// first that fails ends the delete with its status and end stamp (its
// records' errors), the records of the requests before it deleted.
std::uint64_t SendDeletes(const TVK_RESOURCE_LIST &resources, std::wstring &end, unsigned timeoutMs)
{
    // The first function writes a body just to be measured, the second sends it. Both must produce
    // the same "record" for the same range, or the parts would be cut on sizes that are not those
    // sent.
    return SendHeadersInParts(
        resources, kMaxChangeRecords, kMaxChangeBodyBytes,
        [](Node &root, TVK_RESOURCE_LIST::const_iterator first, TVK_RESOURCE_LIST::const_iterator last) {
            // The writer takes a whole list, so the range is copied into one. This copies
            // pointers, not the records.
            const TVK_RESOURCE_LIST part(first, last);
            client_codec::write_resource_list(root.element(), "record", &part);
        },
        [&](TVK_RESOURCE_LIST::const_iterator first, TVK_RESOURCE_LIST::const_iterator last, std::size_t count) {
            const TVK_RESOURCE_LIST part(first, last);
            // The wait follows the part's own count, so a long delete cut into parts gives each
            // request time for its own records and not for the total.
            return SendHeaders(0x2008, part, &end, Raised(timeoutMs, count));
        });
}

// --- Queries -------------------------------------------------------------------------------

// Full records of the query resources: every reply list's entries, then its
// groups, appended in reply order.
std::uint64_t QueryDetails(const TVK_RESOURCE_LIST &queries, unsigned timeoutMs, std::wstring &end,
                           TVK_RESOURCE_LIST &results)
{
    // Answers success without a request. PerQueried would otherwise turn the count of zero into a
    // time-out of zero.
    if (queries.empty())
        return kOk;
    return Exchange(
        Spec(0x2005, PerQueried(timeoutMs, queries.size()), &end),
        [&](Node &root) { client_codec::write_resource_list(root.element(), "record", &queries); },
        [&](Node &root) {
            std::list<TYPED_RESOURCE_LIST> lists;
            client_codec::read_resource_lists(ReplyRecord(root), lists);
            for (auto &l : lists) {
                // Splicing relinks the nodes without copying a record. The emptied lists are local
                // to the reader and go away with it.
                results.splice(results.end(), l.entries);
                results.splice(results.end(), l.groups);
            }
        });
}

// The by-id and by-name exports differ just in `get`, which turns a key into a string or null, and
// in `byName`, which picks the stub to build.
template <class Names, class Get>
std::uint64_t MultiDetail(const TVK_RES_TYPE *type, const Names &keys, bool byName, Get get, TVK_RESOURCE_LIST &out,
                          unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        TVK_RESOURCE_LIST queries;
        for (const auto &k : keys) {
            // The string is used up in this round, before `get` is called again, so `get` may
            // return the same buffer for each key.
            const std::wstring *key = get(k);
            // Null and empty keys are dropped, so fewer queries than keys may be sent. When all
            // are dropped, QueryDetails answers success and nothing is sent.
            if (!key || key->empty())
                continue;
            queries.push_back(byName ? NameStub(*type, *key) : make_resource_stub(*type, *key));
        }
        TVK_RESOURCE_LIST results;
        const std::uint64_t r = QueryDetails(queries, timeoutMs, end, results);
        // Results are added behind what `out` already holds. They are gathered apart first, so an
        // exception while the reply is read leaves `out` as it was.
        out.splice(out.end(), results);
        return r;
    });
}

// The caller builds the query before the checks here have run, so it passes null when it has no
// type; the check below returns before that null is used.
template <class Pick>
std::uint64_t SingleDetail(const TVK_RES_TYPE *type, TVK_RESOURCE_PTR query, TVK_RESOURCE_PTR &out, unsigned timeoutMs,
                           std::wstring &end, Pick pick)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        TVK_RESOURCE_LIST results;
        const std::uint64_t r = QueryDetails({std::move(query)}, timeoutMs, end, results);
        // The reply may hold other records than the one asked for, so the first that `pick`
        // accepts is taken. When none is accepted, `out` keeps its old value and the status is
        // still that of the exchange: success alone does not prove that a record was found.
        for (auto &res : results)
            if (res && pick(*res)) {
                out = res;
                break;
            }
        return r;
    });
}

template <class Out>
std::uint64_t Search(const SEARCH_RESOURCE_CONDITION &condition, unsigned timeoutMs, int *requestId, Out &&take)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // A floor and not a product: 1000 ms becomes 3000 and 10000 stays. No end text is passed
        // on, since the search exports have no parameter for it.
        return Exchange(
            Spec(0x2011, std::max<std::uint32_t>(timeoutMs, kPerResourceMs), nullptr, requestId),
            [&](Node &root) { client_codec::xml_write_search_condition(Record(root).append_child("item"), condition); },
            [&](Node &root) {
                std::list<SEARCH_RESOURCE_LIST> lists;
                client_codec::read_search_results(ReplyRecord(root), lists);
                // Each list is handed over as a modifiable reference so that `take` can move its
                // entries out.
                for (auto &l : lists)
                    take(l);
            });
    });
}

// The entries of the first reply list of the type, moved into out; write
// fills the request's "record".
std::uint64_t EnumFirstOfType(std::uint32_t code, int type, const std::function<void(XNode)> &write,
                              TVK_RESOURCE_LIST &out, unsigned timeoutMs, std::wstring &end)
{
    // Cleared before the exchange, so a failed request or a reply without this type leaves an
    // empty list and not the caller's old one.
    out.clear();
    return Exchange(
        Spec(code, timeoutMs, &end), [&](Node &root) { write(Record(root)); },
        [&](Node &root) {
            std::list<TYPED_RESOURCE_LIST> lists;
            client_codec::read_resource_lists(ReplyRecord(root), lists);
            // The search stops at the first list of the type. Its groups, and lists of other types
            // or further ones of the same type, are dropped.
            for (auto &l : lists)
                if (l.type == type) {
                    out = std::move(l.entries);
                    break;
                }
        });
}

ENUM_RESOURCE_BY_TYPE EnumByType(int type, bool detail)
{
    ENUM_RESOURCE_BY_TYPE e;
    e.type = type;
    e.detail = detail;
    e.isPad = false;
    return e;
}

} // namespace

namespace plexa::protocol::api {

// A header with nothing but type and id, enough to name a record in a query, a move or a delete.
// NameStub builds the one that goes by name.
TVK_RESOURCE_PTR make_resource_stub(TVK_RES_TYPE type, const std::wstring &id)
{
    return std::make_shared<TVK_RESOURCE>(id, type, L"", 0);
}

bool match_xml_ui_group(const RESOURCE_XML_UI &entry, const std::wstring &wanted, const std::wstring *&common)
{
    // Noted on the way, whether or not the entry is the wanted one and even when its text is
    // empty; a later common entry replaces an earlier one. The pointer leads into `entry`, so the
    // caller must keep the entries alive while it uses it.
    if (SameTextIgnoringCase(entry.model, L"common"))
        common = &entry.xml;
    // A wanted entry with empty text does not count as a match, so the caller goes on looking and
    // can still fall back on the common one.
    return SameTextIgnoringCase(entry.model, wanted) && !entry.xml.empty();
}

} // namespace plexa::protocol::api

// --- Queries ---------------------------------------------------------------------------------

std::uint64_t GetResourceDetailByIDSTL(const TVK_RES_TYPE *type, const std::wstring &id, TVK_RESOURCE_PTR &out,
                                       unsigned timeoutMs, std::wstring &end)
{
    // The conditional keeps a null type from being dereferenced before SingleDetail can refuse it.
    // The id of the answer must match exactly, case included.
    return SingleDetail(type, type ? make_resource_stub(*type, id) : nullptr, out, timeoutMs, end,
                        [&](const TVK_RESOURCE &r) { return r.oid == id; });
}

std::uint64_t GetResourceDetailByNameSTL(const TVK_RES_TYPE *type, const std::wstring &name, TVK_RESOURCE_PTR &out,
                                         unsigned timeoutMs, std::wstring &end)
{
    return SingleDetail(type, type ? NameStub(*type, name) : nullptr, out, timeoutMs, end, [&](const TVK_RESOURCE &r) {
        // User names are matched without regard to case, so a query for "Admin" accepts a user
        // stored as "admin". Names of other types must match exactly.
        return r.type == RT_USER ? SameTextIgnoringCase(r.name, name) : r.name == name;
    });
}

std::uint64_t GetMultiResourceDetailByIDSTL(const TVK_RES_TYPE *type, const std::list<const std::wstring *> &ids,
                                            TVK_RESOURCE_LIST &out, unsigned timeoutMs, std::wstring &end)
{
    return MultiDetail(
        type, ids, false, [](const std::wstring *s) { return s; }, out, timeoutMs, end);
}

std::uint64_t GetMultiResourceDetailByNameSTL(const TVK_RES_TYPE *type, const std::list<const std::wstring *> &names,
                                              TVK_RESOURCE_LIST &out, unsigned timeoutMs, std::wstring &end)
{
    return MultiDetail(
        type, names, true, [](const std::wstring *s) { return s; }, out, timeoutMs, end);
}

std::uint64_t GetMultiResourceDetailByNameSTLEx(const TVK_RES_TYPE *type, const std::list<const wchar_t *> &names,
                                                TVK_RESOURCE_LIST &out, unsigned timeoutMs, std::wstring &end)
{
    // One buffer serves all names. It may be overwritten for each key because MultiDetail builds
    // the stub from it before asking for the next.
    std::wstring scratch;
    return MultiDetail(
        type, names, true,
        [&](const wchar_t *s) -> const std::wstring * {
            // A std::wstring must not be assigned from a null pointer, so null is passed on as
            // null and MultiDetail skips the key.
            if (!s)
                return nullptr;
            scratch = s;
            return &scratch;
        },
        out, timeoutMs, end);
}

std::uint64_t QueryResourceParentGroup(const TVK_RES_TYPE *type, const std::wstring &id, QUERY_PARENT_GROUP &out,
                                       unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        std::list<QUERY_PARENT_GROUP> groups;
        // Held in a local because the writer refers to it; it has to last until the exchange
        // returns.
        const TVK_RESOURCE_LIST query{make_resource_stub(*type, id)};
        const std::uint64_t r = Exchange(
            Spec(0x2018, PerQueried(timeoutMs, 1), &end),
            [&](Node &root) { client_codec::write_resource_list(root.element(), "record", &query); },
            [&](Node &root) { client_codec::read_parent_groups(ReplyRecord(root), groups); });
        // A status of 1 carries records elsewhere; here only a clean answer counts.
        if (ResultStatus(r) == 0 && !groups.empty()) {
            // Just the first answer is used, as one resource was asked about. With any other
            // status, or without an answer, `out` is left as it was.
            out.groups = std::move(groups.front().groups);
            out.leaf = std::move(groups.front().leaf);
        }
        return r;
    });
}

std::uint64_t QueryMultiResourceParentGroup(const TVK_RESOURCE_LIST &resources, std::list<QUERY_PARENT_GROUP> &out,
                                            unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (resources.empty())
        return kOk;
    return Guarded([&] {
        // With 1000 ms given, 4 resources wait 12000 ms: the floor of 3000 is taken first and then
        // multiplied.
        return Exchange(
            Spec(0x2018, PerQueried(timeoutMs, resources.size()), &end),
            [&](Node &root) { client_codec::write_resource_list(root.element(), "record", &resources); },
            [&](Node &root) { client_codec::read_parent_groups(ReplyRecord(root), out); });
    });
}

std::uint64_t GetResourceCopy(const TVK_RES_TYPE *type, const std::wstring &groupId, const TVK_RESOURCE_LIST &resources,
                              std::list<DEVICE_OPTION_VALUE> &out, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        TYPED_RESOURCE_LIST_WITH_GROUP list;
        list.type = *type;
        list.detail = false;
        list.groupid = groupId;
        // Null records and records of another type are passed over here, where the changes refuse
        // a wrong type. A group is kept just when the asked type is itself RT_GROUP.
        for (const auto &r : resources)
            if (r && r->type == *type)
                list.entries.push_back(r);
        // Nothing is left to ask about, so success is answered without a request and `out` is not
        // touched.
        if (list.entries.empty())
            return kOk;
        // The wait is worked out from the resources given, including those passed over above, so
        // it can be longer than the entries sent call for.
        return Exchange(
            Spec(0x2015, Raised(timeoutMs, resources.size()), &end),
            [&](Node &root) { WriteListWithGroup(Record(root), list); },
            [&](Node &root) { ReadItems(ReplyRecord(root), out, ReadOptionItem); });
    });
}

std::uint64_t SearchResourceSTLEx(SEARCH_RESOURCE_CONDITION condition, TVK_RESOURCE_LIST &out, unsigned timeoutMs,
                                  int *requestId)
{
    // Keeps the resource of each hit and lets the rest of the hit go. Null hits must be skipped
    // because each is dereferenced.
    return Search(condition, timeoutMs, requestId, [&](SEARCH_RESOURCE_LIST &l) {
        for (const auto &s : l.entries)
            if (s)
                out.push_back(s->resource);
    });
}

std::uint64_t SearchResourceSTLEx_2(SEARCH_RESOURCE_CONDITION condition,
                                    std::list<std::shared_ptr<SEARCH_RESOURCE>> &out, unsigned timeoutMs,
                                    int *requestId)
{
    // Whole hits are moved over as they are, so null ones are not filtered out here. They are
    // added behind what `out` holds.
    return Search(condition, timeoutMs, requestId, [&](SEARCH_RESOURCE_LIST &l) { out.splice(out.end(), l.entries); });
}

std::uint64_t EnumResourceByTypeAsXML(const TVK_RES_TYPE *type, std::wstring &reply, bool detail, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        // The request is that of EnumResourceByTypeSTL with the same code, but the answer is taken
        // through `rawReply` as text. That is why no reader is passed and no end text is asked
        // for.
        RequestSpec r = Spec(0x2004, timeoutMs, nullptr);
        r.marker = 0;
        r.documentForm = true;
        r.rawReply = &reply;
        const ENUM_RESOURCE_BY_TYPE e = EnumByType(*type, detail);
        return Exchange(
            r, [&](Node &root) { client_codec::xml_write_enum_by_type(Record(root).append_child("item"), e); }, {});
    });
}

std::uint64_t EnumResourceByTypeSTL(const TVK_RES_TYPE *type, TVK_RESOURCE_LIST &out, bool detail, unsigned timeoutMs,
                                    std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        const ENUM_RESOURCE_BY_TYPE e = EnumByType(*type, detail);
        // EnumFirstOfType refers to the writer, and the writer to `e`; both last until the call
        // returns.
        return EnumFirstOfType(
            0x2004, *type, [&](XNode r) { client_codec::xml_write_enum_by_type(r.append_child("item"), e); }, out,
            timeoutMs, end);
    });
}

std::uint64_t EnumResourceByBatchSTL(const TVK_RES_TYPE *type, const std::wstring *begin, bool lower, int count,
                                     TVK_RESOURCE_LIST &out, bool detail, unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        ENUM_RESOURCE_BY_BATCH b;
        b.type = *type;
        b.detail = detail;
        b.isPad = false;
        // Without a start the field keeps its default. EnumResourceByTypeExSTL asks for its first
        // page this way.
        if (begin)
            b.begin = *begin;
        // A negative count would become a huge unsigned number in the cast: -1 would ask for
        // 4294967295 records. It is taken as 0.
        b.count = std::uint32_t(std::max(count, 0));
        b.lower = lower;
        b.InterSignal = true;
        // Holds the address of the local `b` and does not own it, so `b` must stay in scope until
        // the exchange is over.
        const std::list<ENUM_RESOURCE_BY_BATCH *> items{&b};
        return EnumFirstOfType(
            0x2010, *type, [&](XNode r) { client_codec::write_enum_by_batch_items(r, &items); }, out, timeoutMs, end);
    });
}

std::uint64_t EnumResourceByTypeExSTL(const TVK_RES_TYPE *type, TVK_RESOURCE_LIST &out, bool detail, unsigned timeoutMs,
                                      std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        // The page size asked for. The loop does not compare a page with it: a short page is
        // followed by one more request, and an empty page ends the list. 4500 records in full
        // pages take four requests, with 2000, 2000, 500 and 0 records.
        constexpr int kPage = 2000;
        out.clear();
        std::wstring last;
        for (;;) {
            TVK_RESOURCE_LIST page;
            // A failed page is the list's failure: taken for an empty
            // page it would end the list short, answered as whole.
            const std::uint64_t status = EnumResourceByBatchSTL(type, out.empty() ? nullptr : &last, false, kPage,
                                                                page, detail, timeoutMs, end);
            // Just the low 32 bits decide, so a result with bits set in the upper half alone
            // counts as success. The pages gathered so far are dropped on failure: the caller gets
            // the whole list or none of it.
            if ((status & 0xFFFFFFFFu) != 0) {
                out.clear();
                return status;
            }
            if (page.empty())
                break;
            // Finds the name of the last record that is not null, where the next page starts. It
            // must run before the splice, which leaves the page empty.
            for (const auto &r : page)
                if (r)
                    last = r->name;
            out.splice(out.end(), page);
        }
        return kOk;
    });
}

std::uint64_t EnumResourceByGroupSTL(const TVK_RES_TYPE *type, std::wstring &groupId, TVK_RESOURCE_LIST &out,
                                     bool detail, unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        ENUM_RESOURCE_BY_GROUP g;
        g.type = *type;
        g.detail = detail;
        g.isPad = false;
        // Copied into the request before the reader runs, as the reader may write the caller's
        // string.
        g.groupid = groupId;
        const std::list<ENUM_RESOURCE_BY_GROUP *> items{&g};
        return Exchange(
            Spec(0x2003, timeoutMs, &end),
            [&](Node &root) { client_codec::write_enum_by_group_items(root.element(), "record", &items); },
            [&](Node &root) {
                std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
                client_codec::read_resource_lists_with_group(ReplyRecord(root), lists);
                for (auto &l : lists) {
                    // The type is tested first and then the group. An empty group id accepts the
                    // first list of the type, and the caller's string then receives that list's
                    // group id; a given id must match exactly.
                    if (l.type != *type)
                        continue;
                    if (!groupId.empty() && l.groupid != groupId)
                        continue;
                    if (groupId.empty())
                        groupId = l.groupid;
                    // The old content goes just when a matching list was found. Without one, or
                    // after a failure, `out` is unchanged, unlike in the enumerations by type,
                    // which clear it at the start.
                    out.clear();
                    out.splice(out.end(), l.entries);
                    out.splice(out.end(), l.groups);
                    break;
                }
            });
    });
}

std::uint64_t EnumResourceXmlUISTL(const TVK_RES_TYPE *type, const std::wstring &model, std::wstring &xml,
                                   unsigned timeoutMs, std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        RESOURCE_XML_UI_QUERY q;
        q.type = *type;
        q.model = model;
        const std::list<RESOURCE_XML_UI_QUERY *> items{&q};
        return Exchange(
            Spec(0x2002, timeoutMs, &end),
            [&](Node &root) { client_codec::write_xml_ui_queries(root.element(), "record", &items); },
            [&](Node &root) {
                std::list<RESOURCE_XML_UI_LIST> lists;
                client_codec::read_xml_ui_lists(ReplyRecord(root), lists);
                for (auto &l : lists) {
                    if (l.type != *type)
                        continue;
                    // Both pointers lead into the entries of `l`, which stay alive and unmoved
                    // until the text is taken below.
                    const std::wstring *common = nullptr;
                    const std::wstring *taken = nullptr;
                    for (const auto &entry : l.entries)
                        if (match_xml_ui_group(entry, model, common)) {
                            taken = &entry.xml;
                            break;
                        }
                    // The entry of the model itself wins wherever it stands; the common one is the
                    // fallback. With neither, the caller's text stays as it was.
                    if (!taken)
                        taken = common;
                    // Casting the const away is allowed because the entry belongs to the local,
                    // non-const `lists`. The text is moved out and the rest is dropped when the
                    // reader ends.
                    if (taken)
                        xml = std::move(*const_cast<std::wstring *>(taken));
                    break;
                }
            });
    });
}

std::uint64_t EnumTVKModelSTL(const TVK_RES_TYPE *type, std::list<SUPPORTED_MODEL> &out, unsigned timeoutMs,
                              std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        return Exchange(
            Spec(0x2001, timeoutMs, &end), [&](Node &root) { AttrType(Record(root).append_child("item"), *type); },
            [&](Node &root) {
                // Read into a local first, so the caller's list is replaced only when a list of
                // the asked type is in the reply.
                std::list<DEVICE_MODEL_LIST> lists;
                client_codec::read_model_lists(ReplyRecord(root), lists);
                for (auto &l : lists)
                    if (l.type == *type) {
                        out = std::move(l.models);
                        break;
                    }
            });
    });
}

std::uint64_t EnumOnlineUserSTL(std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &out, unsigned timeoutMs,
                                std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // The empty writer means that the request carries no "record" of its own.
        return Exchange(Spec(0x1004, timeoutMs, &end), {},
                        [&](Node &root) { client_codec::read_online_users(ReplyRecord(root), out); });
    });
}

std::uint64_t ZORQ_ResPropity(const std::wstring &oid, std::wstring &data, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // The string is both input and output. The value to send is moved aside, and the explicit
        // clear is needed because a moved-from string has no promised content. A failed exchange
        // then leaves `data` empty and not holding what was sent.
        const std::wstring sent = std::move(data);
        data.clear();
        return Exchange(
            Spec(0xA0A0, timeoutMs, nullptr),
            [&](Node &root) {
                XNode r = Record(root);
                AttrText(r, "oid", oid);
                AttrText(r, "data", sent);
            },
            [&](Node &root) { data = ReadText(root.element(), "record"); });
    });
}

// --- Changes -------------------------------------------------------------------------------

std::uint64_t AddResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                             const std::list<TVK_RESOURCE *> &resources, std::wstring &end, unsigned timeoutMs)
{
    // The raw pointers stay the caller's: they are put into lists and written, and nothing here
    // deletes them.
    return SendWithGroup(0x2006, type, groupId, resources, end, nullptr, timeoutMs);
}

std::uint64_t AddResourceSTL_s(const TVK_RES_TYPE *type, const std::wstring &groupId,
                               const TVK_RESOURCE_LIST &resources, std::wstring &end, unsigned timeoutMs)
{
    return SendWithGroup(0x2006, type, groupId, resources, end, nullptr, timeoutMs);
}

std::uint64_t AddResourceSTL_s2(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                const TVK_RESOURCE_LIST &resources, std::wstring &end, int *requestId,
                                unsigned timeoutMs)
{
    // The caller's integer is written again for each request. When a long list goes in parts, it
    // holds the id of the last part sent.
    return SendWithGroup(0x2006, type, groupId, resources, end, requestId, timeoutMs);
}

std::uint64_t AddResourceSTLEx(std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP> *lists, std::wstring &end,
                               unsigned timeoutMs)
{
    return SendListsAsGiven(0x2006, lists, end, timeoutMs);
}

std::uint64_t AddResourceSTLEx_s(std::list<TYPED_RESOURCE_LIST_WITH_GROUP> *lists, std::wstring &end,
                                 unsigned timeoutMs)
{
    return SendListsAsGiven(0x2006, lists, end, timeoutMs);
}

std::uint64_t UpdateResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                const std::list<TVK_RESOURCE *> &resources, std::wstring &end, unsigned timeoutMs)
{
    // An update goes the same way as an add, with the same lists, bounds and time-outs; just the
    // request code differs.
    return SendWithGroup(0x2017, type, groupId, resources, end, nullptr, timeoutMs);
}

std::uint64_t UpdateResourceSTL_s(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                  const TVK_RESOURCE_LIST &resources, std::wstring &end, unsigned timeoutMs)
{
    return SendWithGroup(0x2017, type, groupId, resources, end, nullptr, timeoutMs);
}

std::uint64_t UpdateResourceSTLEx(std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP> *lists, std::wstring &end,
                                  unsigned timeoutMs)
{
    return SendListsAsGiven(0x2017, lists, end, timeoutMs);
}

std::uint64_t UpdateResourceSTLEx_s(std::list<TYPED_RESOURCE_LIST_WITH_GROUP> *lists, std::wstring &end,
                                    unsigned timeoutMs)
{
    return SendListsAsGiven(0x2017, lists, end, timeoutMs);
}

std::uint64_t ModifyResourceSTL(const TVK_RES_TYPE *type, const std::list<TVK_RESOURCE *> &resources, std::wstring &end,
                                unsigned timeoutMs)
{
    return SendModify(type, resources, end, timeoutMs);
}

std::uint64_t ModifyResourceSTLEx(const TVK_RES_TYPE *type, const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                  unsigned timeoutMs)
{
    return SendModify(type, resources, end, timeoutMs);
}

std::uint64_t ModifyResourceListsSTL(const std::list<std::pair<TVK_RES_TYPE, TVK_RESOURCE_LIST>> &lists,
                                     std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // Several types share one request here, each in a list of its own, so one status and one
        // end text answer for all of them.
        std::list<TYPED_RESOURCE_LIST> typed;
        std::size_t count = 0;
        for (const auto &[type, resources] : lists) {
            // An empty list would add an item without records; it is left out and does not count.
            if (resources.empty())
                continue;
            typed.emplace_back();
            // Sorted straight into the list just appended. One record of a wrong type refuses the
            // change for all types, as nothing has been sent yet.
            if (!Partition(type, resources, typed.back()))
                return kWrongType;
            count += resources.size();
        }
        // With nothing left to change the call is refused, where the modify of a single type sends
        // its empty list.
        if (typed.empty())
            return kArgumentRefused;
        // Waits by the total over all types: 3 records of one and 4 of another raise the time-out
        // to at least 21000 ms.
        return Exchange(Spec(0x2007, Raised(timeoutMs, count), &end),
                        [&](Node &root) {
                            XNode record = Record(root);
                            for (const auto &l : typed) {
                                XNode i = record.append_child("item");
                                client_codec::xml_write_tresource_list(i, l);
                            }
                        },
                        {});
    });
}

namespace {

// A move of the rows a user selected (a drop on a group) moves each record
// on its own: one of more records than the master takes in one change (the
// move's item counting one) goes in parts as a delete's.
std::uint64_t SendMove(const std::wstring &groupId, const TVK_RESOURCE_LIST &resources, std::wstring *end,
                       unsigned timeoutMs)
{
    const auto send = [&](TVK_RESOURCE_LIST::const_iterator from, TVK_RESOURCE_LIST::const_iterator to,
                          std::size_t count) {
        // A new item for each part, with the target group repeated, since each request has to say
        // where its records go. It is local to the call, and the writer uses it before the
        // exchange returns.
        MOVE_RESOURCE_ITEM item;
        item.groupid = groupId;
        item.resources.assign(from, to);
        const std::list<MOVE_RESOURCE_ITEM *> items{&item};
        // `end` is null when the move came by ids, as that export has no parameter for the text.
        return Exchange(Spec(0x2009, Raised(timeoutMs, count), end),
                        [&](Node &root) { client_codec::write_move_items(root.element(), "record", &items); }, {});
    };
    return SendHeadersInParts(
        resources, kMaxChangeRecords - 1, kMaxChangeBodyBytes,
        [&](Node &root, TVK_RESOURCE_LIST::const_iterator from, TVK_RESOURCE_LIST::const_iterator to) {
            // Must write the same item as `send` does. This body is what is measured, and the
            // bytes of the group id enter the fixed part of each request through it.
            MOVE_RESOURCE_ITEM item;
            item.groupid = groupId;
            item.resources.assign(from, to);
            const std::list<MOVE_RESOURCE_ITEM *> items{&item};
            client_codec::write_move_items(root.element(), "record", &items);
        },
        send);
}

} // namespace

std::uint64_t MoveResourceSTLEx(const std::wstring &groupId, const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] { return SendMove(groupId, resources, &end, timeoutMs); });
}

std::uint64_t MoveResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId, const std::list<std::wstring> &ids,
                              unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    // The temporary list of stubs lives to the end of the full expression, so it outlasts the
    // iterators SendMove takes into it.
    return Guarded([&] { return SendMove(groupId, Stubs(*type, ids), nullptr, timeoutMs); });
}

std::uint64_t CopyResourceToGroup(const TVK_RES_TYPE *type, const std::list<std::wstring> &groupIds,
                                  const TVK_RESOURCE_LIST &resources, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    // One list for each group, each record copied into each group on its
    // own: more than the master takes in one change goes in parts
    // (SendLists).
    return Guarded([&] {
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
        for (const auto &g : groupIds) {
            // The reference stays valid while more lists are added, as a std::list does not move
            // its elements.
            TYPED_RESOURCE_LIST_WITH_GROUP &list = lists.emplace_back();
            list.type = *type;
            list.detail = false;
            list.groupid = g;
            // Each group gets the full list of resources, copied as pointers. 10 resources into 3
            // groups count 3 x (1 + 10) = 33 records against the bound. The entries are taken as
            // given, without the type check of Partition.
            list.entries = resources;
        }
        // The single request waits by the number of resources and not by the copies: 10 resources
        // into 3 groups raise it to 30000 ms. When the change is split, a part waits by the
        // records it holds.
        return SendLists(0x2013, lists, Raised(timeoutMs, resources.size()), timeoutMs, end, nullptr,
                         WriteListWithGroup<TVK_RESOURCE_PTR>);
    });
}

std::uint64_t ModifyAndRemoveResourcesSTL(const TVK_RES_TYPE &type, const TVK_RESOURCE_LIST &resources,
                                         const std::list<std::wstring> &removedIds, std::wstring &end,
                                         unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        TRESOURCE_LIST<TVK_RESOURCE_PTR> list;
        // Checked before the removals are prepared, so a wrong type among the changed records
        // stops the removals too.
        if (!Partition(type, resources, list))
            return kWrongType;
        TVK_RESOURCE_LIST stubs;
        for (const auto &id : removedIds)
            stubs.push_back(make_resource_stub(type, id));
        // Changes and removals travel in one request and get one status. 2 changed and 3 removed
        // records raise the time-out to at least 15000 ms.
        return Exchange(Spec(0x2007, Raised(timeoutMs, resources.size() + stubs.size()), &end),
                        [&](Node &root) {
                            client_codec::xml_write_tresource_list(Record(root).append_child("item"), list);
                            // The records removed in the same change, beside the modify's.
                            if (!stubs.empty())
                                client_codec::write_resource_list(root.element(), "remove", &stubs);
                        },
                        {});
    });
}

std::uint64_t RemoveResourceSTLEx(const TVK_RESOURCE_LIST &resources, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // The resources may be of different types, as each header names its own. An empty list still
    // sends one request with an empty "record".
    return Guarded([&] { return SendDeletes(resources, end, timeoutMs); });
}

// Written once for both kinds of id container; the loop needs nothing but iteration. A std::set
// gives its ids sorted and without duplicates, a std::list as the caller filled it.
template <class Ids>
std::uint64_t TRemoveResourceByIDSTL(const TVK_RES_TYPE &type, const Ids &ids, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        TVK_RESOURCE_LIST stubs;
        for (const auto &id : ids)
            stubs.push_back(make_resource_stub(type, id));
        return SendDeletes(stubs, end, timeoutMs);
    });
}

// The template's body stands in this source file, so the forms that other modules link against
// have to be instantiated here. A further container type needs a line of its own.
template PLEXA_API std::uint64_t TRemoveResourceByIDSTL<std::list<std::wstring>>(const TVK_RES_TYPE &,
                                                                                 const std::list<std::wstring> &,
                                                                                 std::wstring &, unsigned);
template PLEXA_API std::uint64_t TRemoveResourceByIDSTL<std::set<std::wstring>>(const TVK_RES_TYPE &,
                                                                                const std::set<std::wstring> &,
                                                                                std::wstring &, unsigned);

std::uint64_t RemoveResourceByIDSTL(const TVK_RES_TYPE &type, const std::list<std::wstring> &ids, std::wstring &end,
                                    unsigned timeoutMs)
{
    return TRemoveResourceByIDSTL(type, ids, end, timeoutMs);
}

std::uint64_t RemoveResourceByIDSTL_2(const TVK_RES_TYPE &type, const std::set<std::wstring> &ids, std::wstring &end,
                                      unsigned timeoutMs)
{
    return TRemoveResourceByIDSTL(type, ids, end, timeoutMs);
}

std::uint64_t RemoveResourceByNameSTL(const TVK_RES_TYPE *type, const std::list<std::wstring> &names, std::wstring &end,
                                      unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        TVK_RESOURCE_LIST stubs;
        // The headers carry the name with an empty id, so the names go out as given and no lookup
        // of ids comes first.
        for (const auto &n : names)
            stubs.push_back(NameStub(*type, n));
        return SendDeletes(stubs, end, timeoutMs);
    });
}

std::uint64_t RemoveResourceByIDAndGroupSTL(const TVK_RES_TYPE *type, const std::list<std::wstring> &ids,
                                            const std::wstring &groupId, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    // The rows a user selected in a group, each taken out of it on its own:
    // more than the master takes in one change (the group's item counting
    // one) go in parts as a delete's.
    return Guarded([&] {
        // Kept in a local because the parts are ranges of iterators into it; it must last until
        // the last request is answered.
        const TVK_RESOURCE_LIST stubs = Stubs(*type, ids);
        // Used both for measuring and, from `send`, for the real request, so the two bodies cannot
        // differ.
        const auto build = [&](Node &root, TVK_RESOURCE_LIST::const_iterator from,
                               TVK_RESOURCE_LIST::const_iterator to) {
            std::list<REMOVE_BY_GROUP_ITEM> items(1);
            items.front().resources.assign(from, to);
            items.front().groupid = groupId;
            client_codec::write_remove_by_group_items(root.element(), "record", &items);
        };
        const auto send = [&](TVK_RESOURCE_LIST::const_iterator from, TVK_RESOURCE_LIST::const_iterator to,
                              std::size_t count) {
            return Exchange(Spec(0x2014, Raised(timeoutMs, count), &end),
                            [&](Node &root) { build(root, from, to); }, {});
        };
        // One less than the bound, because the item with the group id takes a place in each
        // request: a bound of 100 would leave 99 records a part.
        return SendHeadersInParts(stubs, kMaxChangeRecords - 1, kMaxChangeBodyBytes, build, send);
    });
}

std::uint64_t RemoveProcessorByIDAndSysID(const std::list<PROCESSOR_SYSID_ENTRY> &entries, std::wstring &end,
                                          unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        std::list<PROCESSOR_SYSID_ITEM> items;
        // Pairs each processor's header with its system id, so the same processor may be listed
        // with several of them.
        for (const auto &e : entries)
            items.push_back({make_resource_stub(RT_PROCESSOR, e.processorId), e.sysid});
        // One request for all pairs, waiting by their number. An empty input is sent as well.
        return Exchange(Spec(0x2016, Raised(timeoutMs, items.size()), &end),
                        [&](Node &root) { client_codec::write_processor_sysid_items(Record(root), &items); }, {});
    });
}

std::uint64_t RefreshGroupResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId, unsigned timeoutMs,
                                      std::wstring &end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!type)
        return kArgumentRefused;
    return Guarded([&] {
        GROUP_REFRESH_ITEM g;
        g.type = *type;
        g.groupid = groupId;
        const std::list<GROUP_REFRESH_ITEM *> items{&g};
        // The caller's time-out is used unraised: the request names a group, and the number of
        // records in it is not known here.
        return Exchange(Spec(0x2012, timeoutMs, &end),
                        [&](Node &root) { client_codec::write_group_refresh_list(root.element(), "record", &items); },
                        {});
    });
}

std::uint64_t ApplySplitScreenResourceSTL(const BASE_SPLITSCREEN_INFOR *layout, std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // The writer reads the layout through this pointer, so null has to be refused before the
    // request is built.
    if (!layout)
        return kArgumentRefused;
    return Guarded([&] {
        return Exchange(Spec(0x9009, timeoutMs, &end),
                        [&](Node &root) {
                            XNode r = Record(root);
                            WriteText(r, "wallid", layout->wallid);
                            WriteText(r, "splitScreenID", layout->splitScreenID);
                            WriteUnsigned(r, "topHeightDisable", layout->topHeightDisable);
                            WriteUnsigned(r, "leftWidthDisable", layout->leftWidthDisable);
                            WriteUnsigned(r, "rightWidthDisable", layout->rightWidthDisable);
                            XNode list = Child(r, "list");
                            // Each area is wrapped twice, an "item" with the rectangle element
                            // inside it. The order of the areas is kept, and a layout without
                            // areas sends an empty "list".
                            for (const auto &a : layout->areas)
                                client_codec::xml_write_rect(list.append_child("item").append_child("splitScreenArea"),
                                                             a);
                        },
                        {});
    });
}

std::uint64_t SetDeviceMonitoringList(const std::list<DEVICE_MONITOR_ENTRY> *entries, std::wstring &end,
                                      unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        return Exchange(Spec(0x5010, timeoutMs, &end),
                        [&](Node &root) {
                            // Created before the test for null, so a null list and an empty one
                            // send the same request, with an empty "record".
                            XNode record = Record(root);
                            if (!entries)
                                return;
                            for (const auto &e : *entries) {
                                XNode i = record.append_child("item");
                                // The id is a child element here, while SetDeviceOnlineStatus
                                // writes it as an attribute; the two requests are not alike in
                                // shape.
                                WriteText(i, "oid", e.oid);
                                client_codec::write_resource_list(i, "device", &e.devices);
                            }
                        },
                        {});
    });
}

std::uint64_t SetDeviceMonitoringList1(const DEVICE_MONITOR_ENTRY &entry, std::wstring &end, unsigned timeoutMs)
{
    // A list of one, so that a single entry goes through the same checks and the same writer as
    // many.
    const std::list<DEVICE_MONITOR_ENTRY> one{entry};
    return SetDeviceMonitoringList(&one, end, timeoutMs);
}

std::uint64_t SetDeviceOnlineStatus(const std::list<DEVICE_ONLINE_ENTRY> *entries, std::wstring &end,
                                    unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        return Exchange(Spec(0x5009, timeoutMs, &end),
                        [&](Node &root) {
                            XNode record = Record(root);
                            if (!entries)
                                return;
                            for (const auto &e : *entries) {
                                // Id and type become attributes of the item and the state a child
                                // element. As in SetDeviceMonitoringList, a null list leaves the
                                // "record" empty.
                                XNode i = record.append_child("item");
                                AttrText(i, "oid", e.oid);
                                AttrType(i, e.type);
                                WriteBoolText(i, "status", e.online);
                            }
                        },
                        {});
    });
}

// --- Device channel parameters ---------------------------------------------------------------

namespace {

// Get and set write the same shape: a get lists the parameters it asks for, a set those to store.
// The request code tells them apart.
void WriteChannelDevices(Node &root, const std::list<NERK_DEVICE_CHANNEL_PARAM> &devices)
{
    XNode record = Record(root);
    for (const auto &d : devices)
        xml_write_device_channel_param(record.append_child("item"), d);
}

// Wraps one device's parameters in a list so that the single-device exports share GetChannels and
// SetChannels with the others.
std::list<NERK_DEVICE_CHANNEL_PARAM> OneDevice(const std::wstring &deviceId, TVK_RES_TYPE type,
                                               const std::list<NERK_CHANNEL_PARAM> &params)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> one(1);
    one.front().deviceid = deviceId;
    one.front().type = type;
    one.front().params = params;
    return one;
}

// Neither this nor SetChannels checks the initialisation or catches exceptions; the exports that
// call them do both first.
std::uint64_t GetChannels(const std::list<NERK_DEVICE_CHANNEL_PARAM> &asked, std::list<NERK_DEVICE_CHANNEL_PARAM> &out,
                          std::wstring &end, unsigned timeoutMs)
{
    return Exchange(
        Spec(0x5012, timeoutMs, &end), [&](Node &root) { WriteChannelDevices(root, asked); },
        [&](Node &root) { ReadItems(ReplyRecord(root), out, xml_read_device_channel_param); });
}

std::uint64_t SetChannels(const std::list<NERK_DEVICE_CHANNEL_PARAM> &params, std::wstring &end, unsigned timeoutMs)
{
    return Exchange(Spec(0x5011, timeoutMs, &end), [&](Node &root) { WriteChannelDevices(root, params); }, {});
}

} // namespace

std::uint64_t GetMultiDeviceChannelParamSTL(const std::list<NERK_DEVICE_CHANNEL_PARAM> &asked,
                                            std::list<NERK_DEVICE_CHANNEL_PARAM> &out, std::wstring &end,
                                            unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] { return GetChannels(asked, out, end, timeoutMs); });
}

std::uint64_t SetMultiDeviceChannelParamSTL(const std::list<NERK_DEVICE_CHANNEL_PARAM> &params, std::wstring &end,
                                            unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] { return SetChannels(params, end, timeoutMs); });
}

std::uint64_t GetDeviceChannelParamSTL(const std::wstring &deviceId, TVK_RES_TYPE type,
                                       const std::list<NERK_CHANNEL_PARAM> &asked, std::list<NERK_CHANNEL_PARAM> &out,
                                       std::wstring &end, unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    return Guarded([&] {
        // The reply is read into a local because it is a list of devices, while the caller wants
        // the parameters of one.
        std::list<NERK_DEVICE_CHANNEL_PARAM> answers;
        const std::uint64_t r = GetChannels(OneDevice(deviceId, type, asked), answers, end, timeoutMs);
        // Takes the first device's parameters, as one device was asked for, and does so just when
        // the status is one that carries records. Otherwise `out` keeps what it held.
        if (CarriesRecords(r) && !answers.empty())
            out = std::move(answers.front().params);
        return r;
    });
}

std::uint64_t SetDeviceChannelParamSTL(const std::wstring &deviceId, TVK_RES_TYPE type,
                                       const std::list<NERK_CHANNEL_PARAM> &params, std::wstring &end,
                                       unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    // The temporary list lasts until SetChannels has returned, so the writer can refer to it.
    return Guarded([&] { return SetChannels(OneDevice(deviceId, type, params), end, timeoutMs); });
}
