// The multi-device membership index and the device online-state query
// against the fake main plug-in: the index is built by queries and notified
// modifications, pruned by deletions (one device event per multi-device that
// lost a member, sent with no manager lock held), and the online state of a
// multi-device comes from its feeding devices.
#include "test_env.h"

#include <QSV_ResourceRecords/ParamRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include <thread>

using namespace qsv;
using namespace resmgrtest;

namespace {

using Entry = CTVKResourceMgr::MDEVICE_ENTRY;

// Each pair becomes an input port with two sources, the wanted one and a "second-" decoy, so code
// that reads past a port's first source shows up as an extra member. One pair {RT_MATRIX, X} thus
// gives two ports: one fed by X and second-X, and one with an empty source list.
std::shared_ptr<MDEVICE_RESOURCE> MDev(const std::wstring &id, std::vector<std::pair<int, std::wstring>> sources)
{
    auto md = std::make_shared<MDEVICE_RESOURCE>();
    md->oid = id;
    md->name = L"name-" + id;
    md->type = RT_MDEVICE;
    for (auto &[type, oid] : sources) {
        SPATH_INPUT_DYNAMIC port;
        port.headwater.push_back({oid, type, 0});
        port.headwater.push_back({L"second-" + oid, type, 1}); // only the first source counts
        md->inport.push_back(port);
    }
    md->inport.emplace_back(); // a port nothing feeds
    return md;
}

// T must have the model and ctrlstring fields on top of the common record ones. The name follows
// the same "name-" pattern as MDev, which the look-ups by name depend on.
template <class T>
std::shared_ptr<T> Device(const std::wstring &id, int type, const std::wstring &model, const std::wstring &ctrl)
{
    auto d = std::make_shared<T>();
    d->oid = id;
    d->name = L"name-" + id;
    d->type = type;
    d->model = model;
    d->ctrlstring = ctrl;
    return d;
}

// Every test starts with matrix X and decoder D stored, MD1 fed by both and MD2 by X alone, but
// with nothing indexed yet. A test that needs index entries has to call Index or send a
// modification first.
class MDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.AddPlugin("fake_main");
        ASSERT_EQ(mgr.Init(dir.path()), kOk);
        db = &dir.State("fake_main");
        // The sink accepts device events only, so a message of another kind fails the test. The
        // lock state is sampled inside the callback, at the moment of delivery; read later from
        // the test body it would say nothing about how the event was sent. A missing info block is
        // recorded as "?" with zeros instead of being dereferenced.
        mgr.SetMessageSink([this](std::shared_ptr<TVKMSG> m) {
            auto *e = dynamic_cast<MSG_EVENT_INFO *>(m.get());
            ASSERT_NE(e, nullptr);
            events.push_back({e->info ? e->info->devid : L"?", e->info ? e->info->type : 0,
                              e->info ? e->info->code : 0u, mgr.LocksFree()});
        });
        Store(Device<MATRIX_RESOURCE>(L"X", RT_MATRIX, L"Moravik RASK-M8", L"tcp://10.1.2.3:5000"));
        Store(Device<NDECOLLATOR_RESOURCE>(L"D", RT_NDECOLLATOR, L"Moravik RASK-D4", L"10.9.9.9"));
        Store(MDev(L"MD1", {{RT_MATRIX, L"X"}, {RT_NDECOLLATOR, L"D"}}));
        Store(MDev(L"MD2", {{RT_MATRIX, L"X"}}));
    }
    // Writes the row straight into the fake's state, past the manager, so storing a record neither
    // indexes it nor sends an event. The lock is needed because one test stores rows while other
    // threads are querying. A second record with the same id replaces the first.
    void Store(TVK_RESOURCE_PTR r)
    {
        std::lock_guard l(db->lock);
        db->rows[r->oid] = {r, L"G.DEV"};
    }
    // Builds the index entries of the given multi-devices (asked by name).
    void Index(std::vector<std::wstring> ids)
    {
        TVK_RESOURCE_LIST req;
        // The request has to carry the name MDev gave the record. With another name the
        // multi-device is not found, its item is missing and the size check below fails.
        for (auto &id : ids)
            req.push_back(std::make_shared<TVK_RESOURCE>(id, RT_MDEVICE, L"name-" + id, 0));
        std::list<DEVICE_ONLINESTATUS> items;
        ASSERT_EQ(mgr.GetKopaOnlineStatus(req, items), kOk);
        ASSERT_EQ(items.size(), ids.size());
    }
    struct Event {
        std::wstring devid;
        int type;
        std::uint32_t code;
        bool locksFree;
    };
    RuntimeDir dir;
    CTVKResourceMgr mgr;
    FakeState *db = nullptr;
    std::vector<Event> events;
};

TEST_F(MDevice, DeletingAFeedingMatrixPrunesEveryEntryAndTellsEachMultiDevice)
{
    Index({L"MD1", L"MD2"});
    // An entry maps a device kind to the set of ids feeding from it. The "second-" sources and the
    // unfed port leave no trace in it.
    EXPECT_EQ(mgr.MDeviceMembers(L"MD1"), (Entry{{RT_MATRIX, {L"X"}}, {RT_NDECOLLATOR, {L"D"}}}));

    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.DeleteResource(L"u", {std::make_shared<TVK_RESOURCE>(L"X", RT_MATRIX, L"", 0)}, results, messages),
              kOk);
    // Pruning takes the id out but keeps its kind, so an empty matrix set remains rather than no
    // matrix key at all.
    EXPECT_EQ(mgr.MDeviceMembers(L"MD1"), (Entry{{RT_MATRIX, {}}, {RT_NDECOLLATOR, {L"D"}}}));
    EXPECT_EQ(mgr.MDeviceMembers(L"MD2"), (Entry{{RT_MATRIX, {}}}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].devid, L"MD1");
    EXPECT_EQ(events[1].devid, L"MD2");
    for (auto &e : events) {
        EXPECT_EQ(e.type, RT_MDEVICE);
        EXPECT_EQ(e.code, 1u);
        EXPECT_TRUE(e.locksFree) << "the event leaves with no manager lock held";
    }

    // Cleared so that the next count covers the second deletion alone. MD2 never had a decoder, so
    // removing D takes nothing from it and only MD1 is reported.
    events.clear();
    ASSERT_EQ(
        mgr.DeleteResource(L"u", {std::make_shared<TVK_RESOURCE>(L"D", RT_NDECOLLATOR, L"", 0)}, results, messages),
        kOk);
    ASSERT_EQ(events.size(), 1u) << "only the multi-device that lost a member";
    EXPECT_EQ(events[0].devid, L"MD1");
}

TEST_F(MDevice, DeletingAMultiDeviceDropsItsEntryAndSendsNothing)
{
    Index({L"MD1", L"MD2"});
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.DeleteResource(L"u",
                                 {std::make_shared<TVK_RESOURCE>(L"MD1", RT_MDEVICE, L"", 0),
                                  std::make_shared<TVK_RESOURCE>(L"X", RT_MATRIX, L"", 0)},
                                 results, messages),
              kOk);
    // Asked separately because an entry that is gone differs from one whose sets have been emptied
    // by pruning.
    EXPECT_FALSE(mgr.IsMDeviceIndexed(L"MD1"));
    EXPECT_EQ(mgr.MDeviceMembers(L"MD2"), (Entry{{RT_MATRIX, {L"X"}}}))
        << "with a multi-device among the deleted records nothing else is pruned";
    EXPECT_TRUE(events.empty());
}

TEST_F(MDevice, NotifiedModifyReplacesOnlyTheKindsTheRecordNames)
{
    Index({L"MD1"});
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // Decoders only now: the decoder set is replaced, the matrices stay.
    ASSERT_EQ(
        mgr.ModifyResource(RT_MDEVICE, {MDev(L"MD1", {{RT_NDECOLLATOR, L"D2"}, {RT_SIGNAL, L"S"}})}, results, messages),
        kOk);
    // Traced: the entry held matrix X and decoder D, and the record names decoder D2 and signal S.
    // The decoder set becomes D2, the matrix set is not named and keeps X, and the signal adds no
    // kind.
    EXPECT_EQ(mgr.MDeviceMembers(L"MD1"), (Entry{{RT_MATRIX, {L"X"}}, {RT_NDECOLLATOR, {L"D2"}}}));

    // A multi-device not yet indexed gets an entry of matrices and decoders only.
    ASSERT_EQ(mgr.ModifyResource(RT_MDEVICE, {MDev(L"MD2", {{RT_MATRIX, L"Y"}, {RT_SIGNAL, L"S"}})}, results, messages),
              kOk);
    // The stored MD2 is fed by X, yet the new entry holds Y alone: it is built from the record in
    // the modification, with nothing merged in from the earlier one.
    EXPECT_EQ(mgr.MDeviceMembers(L"MD2"), (Entry{{RT_MATRIX, {L"Y"}}}));

    // The silent form leaves the index alone.
    ASSERT_EQ(mgr.ModifySingleResource(MDev(L"MD2", {{RT_MATRIX, L"Z"}})), kOk);
    EXPECT_EQ(mgr.MDeviceMembers(L"MD2"), (Entry{{RT_MATRIX, {L"Y"}}}));
}

TEST_F(MDevice, MultiDeviceStateComesFromItsFeedingDevices)
{
    Store(MDev(L"MD3", {{RT_NDECOLLATOR, L"D"}}));
    Store(MDev(L"MD4", {{RT_MATRIX, L"X"}})); // has windows open
    // Its model lacks the family name that X and D carry, so MD5 has a stored feeding device that
    // must not reach the status query.
    Store(Device<MATRIX_RESOURCE>(L"OTHER", RT_MATRIX, L"Plain matrix", L"10.0.0.1"));
    Store(MDev(L"MD5", {{RT_MATRIX, L"OTHER"}}));
    mgr.SetMDeviceWindowProbe([](const std::wstring &id) { return id == L"MD4"; });
    std::list<DEVICE_ONLINESTATUS> seen;
    mgr.SetDeviceStatusQuery([&](std::list<DEVICE_ONLINESTATUS> &list) {
        // Copied before the loop changes anything, so the checks on seen show the list as the
        // manager handed it over, with status 0 still in place.
        seen = list;
        for (auto &s : list)
            if (s.oid == L"D")
                s.status = 1; // the decoder answers 1, the matrix keeps 0
        return kOk;
    });
    TVK_RESOURCE_LIST req;
    for (auto id : {L"MD1", L"MD3", L"MD4", L"MD5", L"NOPE"})
        req.push_back(std::make_shared<TVK_RESOURCE>(id, RT_MDEVICE, std::wstring(L"name-") + id, 0));
    std::list<DEVICE_ONLINESTATUS> items;
    ASSERT_EQ(mgr.GetKopaOnlineStatus(req, items), kOk);

    // The status list holds the RASK devices only, with the host of their control string.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.front().oid, L"X");
    EXPECT_EQ(seen.front().ip, L"10.1.2.3");
    EXPECT_EQ(seen.front().status, 0);
    EXPECT_EQ(seen.back().oid, L"D");
    EXPECT_EQ(seen.back().ip, L"10.9.9.9");

    struct Want {
        const wchar_t *id;
        int status;
        const wchar_t *ip;
    };
    // Listed in request order, since the loop below walks both lists in step. For MD1 the matrix
    // answered 0 and the decoder 1, and the result is 0 with the matrix's address. NOPE is not
    // stored and gets no item, so five requests give four items.
    const std::vector<Want> want = {
        {L"MD1", 0, L"10.1.2.3"}, // matrix wins over decoder
        {L"MD3", 1, L"10.9.9.9"}, // decoder only
        {L"MD4", -1, L""},        // windows open: not overwritten
        {L"MD5", 1, L""},         // fed by a device outside the family
    };
    // Must be fatal: with fewer items the iterator below would run past the end of the list.
    ASSERT_EQ(items.size(), want.size()) << "one item per multi-device found";
    auto it = items.begin();
    for (const auto &w : want) {
        SCOPED_TRACE(std::string(w.id, w.id + wcslen(w.id)));
        EXPECT_EQ(it->oid, w.id);
        EXPECT_EQ(it->type, RT_MDEVICE);
        EXPECT_EQ(it->status, w.status);
        EXPECT_EQ(it->ip, w.ip);
        ++it;
    }
}

// The device plug-ins' query failing (one broke off) is the answer, with
// the item of each multi-device found.
TEST_F(MDevice, AFailedStatusQueryIsTheMultiDevicesAnswer)
{
    // The only source is a decoder of the family, so the status query is certain to be asked and
    // its failure has a way to reach the answer.
    Store(MDev(L"MD3", {{RT_NDECOLLATOR, L"D"}}));
    const TVKRESULT broken = ResCode(0x3008, 0x10001);
    mgr.SetDeviceStatusQuery([&](std::list<DEVICE_ONLINESTATUS> &) { return broken; });
    std::list<DEVICE_ONLINESTATUS> items;
    EXPECT_EQ(mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(L"MD3", RT_MDEVICE, L"name-MD3", 0)}, items),
              broken);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().oid, L"MD3");
}

// A status query that throws is a failed answer, never "all read".
TEST_F(MDevice, AStatusQueryThatThrowsFailsTheMultiDevicesAnswer)
{
    Store(MDev(L"MD3", {{RT_NDECOLLATOR, L"D"}}));
    // The return type has to be spelled out: a body that only throws is deduced as void, which
    // does not convert to the query's function type.
    mgr.SetDeviceStatusQuery([](std::list<DEVICE_ONLINESTATUS> &) -> TVKRESULT { throw std::runtime_error("gone"); });
    std::list<DEVICE_ONLINESTATUS> items;
    EXPECT_EQ(mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(L"MD3", RT_MDEVICE, L"name-MD3", 0)}, items),
              ResCode(kResPreset));
}

// The database's look-up of the multi-devices failing is the answer, never
// an empty list of statuses that reads as complete.
TEST_F(MDevice, AFailedLookUpOfTheMultiDevicesIsTheAnswer)
{
    Store(MDev(L"MD3", {{RT_NDECOLLATOR, L"D"}}));
    // The device query succeeds here, so the refusal can come only from the database look-up.
    mgr.SetDeviceStatusQuery([](std::list<DEVICE_ONLINESTATUS> &) { return kOk; });
    const TVKRESULT refused = ResCode(0x1001, 0x40001);
    {
        std::lock_guard l(db->lock);
        db->queryByNameAnswer = refused;
    }
    std::list<DEVICE_ONLINESTATUS> items;
    EXPECT_EQ(mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(L"MD3", RT_MDEVICE, L"name-MD3", 0)}, items),
              refused);
    EXPECT_TRUE(items.empty());
    {
        std::lock_guard l(db->lock);
        db->queryByNameAnswer = 0;
    }
}

TEST_F(MDevice, DeviceRequestsAnswerPerDeviceAndRefuseMixes)
{
    auto X = std::make_shared<TVK_RESOURCE>(L"X", RT_MATRIX, L"", 0);
    auto D = std::make_shared<TVK_RESOURCE>(L"D", RT_NDECOLLATOR, L"", 0);
    auto M = std::make_shared<TVK_RESOURCE>(L"MD1", RT_MDEVICE, L"name-MD1", 0);
    auto U = std::make_shared<TVK_RESOURCE>(L"UNKNOWN", RT_MATRIX, L"", 0);
    auto S = std::make_shared<TVK_RESOURCE>(L"SIG", RT_SIGNAL, L"", 0);
    int calls = 0;
    // Writes 7 into every entry it receives and returns an unusual code. An item that still shows
    // 1 afterwards was therefore never on the list, and the code can be recognised in the
    // manager's answer.
    mgr.SetDeviceStatusQuery([&](std::list<DEVICE_ONLINESTATUS> &list) {
        ++calls;
        for (auto &s : list)
            s.status = 7;
        return ResCode(0x33, 0x40001);
    });
    struct Case {
        const char *name;
        TVK_RESOURCE_LIST req;
        bool refused;
    };
    const std::vector<Case> mixes = {
        {"matrix and decoder", {X, D}, true},
        {"multi-device and matrix", {M, X}, true},
        {"decoder and multi-device", {D, M}, true},
    };
    for (const auto &c : mixes) {
        SCOPED_TRACE(c.name);
        std::list<DEVICE_ONLINESTATUS> items;
        EXPECT_EQ(mgr.GetKopaOnlineStatus(c.req, items), ResCode(kResInvalidRequest));
        EXPECT_EQ(items.size(), c.req.size()) << "the items already built stay";
        for (auto &i : items)
            EXPECT_EQ(i.status, 1);
    }
    // The mixes were refused before any device was asked, which is also why their items still hold
    // the initial 1.
    EXPECT_EQ(calls, 0);

    std::list<DEVICE_ONLINESTATUS> items;
    // A signal beside matrices does not count as a mix. Of the three only X is both stored and a
    // device to ask, so it alone comes back with 7 and an address.
    EXPECT_EQ(mgr.GetKopaOnlineStatus({X, U, S}, items), ResCode(0x33, 0x40001))
        << "the device-control answer becomes the answer";
    ASSERT_EQ(items.size(), 3u);
    auto it = items.begin();
    EXPECT_EQ(it->status, 7);
    EXPECT_EQ(it->ip, L"10.1.2.3");
    ++it;
    EXPECT_EQ(it->status, 1) << "a device no database knows keeps 1";
    EXPECT_EQ(it->ip, L"");
    ++it;
    EXPECT_EQ(it->type, RT_SIGNAL);
    EXPECT_EQ(it->status, 1);
}

// Queries rebuild entries while deletions prune them: the index stays
// consistent and never races (run under ThreadSanitizer in the sanitizer build).
TEST_F(MDevice, ConcurrentQueriesAndDeletions)
{
    for (int i = 0; i < 20; ++i)
        Store(MDev(L"Q" + std::to_wstring(i), {{RT_MATRIX, L"M" + std::to_wstring(i)}}));
    std::vector<std::thread> threads;
    // Thread t takes every third id from t on: thread 0 queries Q0, Q3 up to Q18, thread 1 Q1 up
    // to Q19, thread 2 Q2 up to Q17. Together they index each of the 20 once.
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the new thread may still be
        // starting; the other captures outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = t; i < 20; i += 3) {
                std::list<DEVICE_ONLINESTATUS> items;
                const std::wstring id = L"Q" + std::to_wstring(i);
                mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(id, RT_MDEVICE, L"name-" + id, 0)}, items);
            }
        });
    }
    threads.emplace_back([&] {
        // Matrices that feed nothing: every deletion walks the whole index.
        for (int i = 0; i < 20; ++i) {
            const std::wstring id = L"Z" + std::to_wstring(i);
            Store(Device<MATRIX_RESOURCE>(id, RT_MATRIX, L"Moravik RASK", L"10.0.0.2"));
            OPRESULT_LIST results;
            TVKMSG_LIST messages;
            EXPECT_EQ(
                mgr.DeleteResource(L"u", {std::make_shared<TVK_RESOURCE>(id, RT_MATRIX, L"", 0)}, results, messages),
                kOk);
        }
    });
    for (auto &t : threads)
        t.join();
    // The deleted Z matrices feed none of these, so each entry must come out whole whatever the
    // interleaving, for example Q7 with M7 alone.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(mgr.MDeviceMembers(L"Q" + std::to_wstring(i)), (Entry{{RT_MATRIX, {L"M" + std::to_wstring(i)}}}));
}

} // namespace
