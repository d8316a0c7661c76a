// In-process tests of the dispatcher's command table and error answers:
// what cannot be provoked from outside (a handler that throws) and the
// table's pinned shape.
#include "handlers/codec_bridge.h"
#include "handlers/handlers.h"
#include "handlers/resource_group_handlers.h"
#include "msg_broadcaster.h"
#include "req_dispatcher.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceMgr/LookupMemo.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>

using namespace qsv;

namespace {

std::string BodyOf(wire::CTVKStreamBuffer *buffer)
{
    std::string out;
    const std::uint8_t *p = buffer->GetBuffer();
    for (size_t i = 0; p && i + 1 < buffer->GetBufferSize(); i += 2)
        out += static_cast<char>(p[i]); // the test texts are ASCII
    return out;
}

std::string DispatchAnonymous(std::uint32_t code, const std::u16string &body = {})
{
    auto *buffer = new wire::CTVKStreamBuffer();
    CTVKReqDispatcher::GetInstance().Dispatch(nullptr, code, body, buffer);
    std::string text = BodyOf(buffer);
    buffer->Release();
    return text;
}

void ThrowsStd(const RequestCall &, ResponseSlot &, UserLogSlot &) { throw std::runtime_error("bad <input> & more"); }
void ThrowsOther(const RequestCall &, ResponseSlot &, UserLogSlot &) { throw 42; }
void LeavesUserLog(const RequestCall &, ResponseSlot &, UserLogSlot &userLog)
{
    userLog = std::make_unique<INNER_USERLOG>();
}

} // namespace

TEST(CommandTable, RegistersEveryServedCodeOnce)
{
    const auto &rows = handlers::CommandTable();
    std::set<std::int32_t> codes;
    for (const auto &r : rows) {
        EXPECT_TRUE(codes.insert(r.code).second) << std::hex << r.code;
        EXPECT_NE(r.handler, nullptr);
    }
    EXPECT_EQ(rows.size(), 150u);
    EXPECT_EQ(CTVKReqDispatcher::GetInstance().RegisteredCount(), 150u);
    for (std::uint32_t special : {0x9010FFFFu, 0x9011FFFFu, 0xB001u, 0xB008u, 0xC006u, 0x8005u})
        EXPECT_FALSE(CTVKReqDispatcher::GetInstance().IsRegistered(static_cast<std::int32_t>(special)))
            << std::hex << special;
}

// Each served code has its command name: the user log's action column and
// the client's log browser read it. The session-ticket check alone stays
// unnamed: it writes no user-log row, and the services' tests find any row
// it would write as an unnamed one.
TEST(CommandTable, EveryServedCodeHasACommandName)
{
    for (const auto &r : handlers::CommandTable()) {
        const std::wstring name = TVKCmd2Str(r.code);
        if (r.code == 0xA0C1) {
            EXPECT_EQ(name, L"COMMAND_UNKNOWN");
            continue;
        }
        EXPECT_NE(name, L"COMMAND_UNKNOWN") << std::hex << r.code;
        EXPECT_EQ(Str2TVKCmd(name.c_str()), r.code) << std::hex << r.code;
    }
    EXPECT_EQ(std::wstring(TVKCmd2Str(0xA0B1)), L"COMMAND_GET_KOPA_ONLINESTATUS_EX");
}

// The rows the master registers without carrying them out answer that,
// with a user-log record of the failure: never an empty success.
TEST(CommandTable, RowsNotCarriedOutAnswerNotServed)
{
    for (std::int32_t code : {0x1007, 0x1010, 0x1011, 0x9007, 0x9008}) {
        CmdHandler h = nullptr;
        for (const auto &r : handlers::CommandTable())
            if (r.code == code)
                h = r.handler;
        ASSERT_NE(h, nullptr) << std::hex << code;
        ResponseSlot response;
        UserLogSlot log;
        h(RequestCall{}, response, log);
        ASSERT_TRUE(response) << std::hex << code;
        EXPECT_EQ(response->status, MakeMasterResult(0x1004)) << std::hex << code;
        ASSERT_TRUE(log) << std::hex << code;
        EXPECT_EQ(log->status, MakeMasterResult(0x1004)) << std::hex << code;
    }
}

// Open, move and close run under the lookup memo: what they look up while
// they run (the snapshot they send at the end included) is read once.
TEST(CommandTable, WindowOperationsRunUnderTheLookupMemo)
{
    auto &snapshot = CTVKSnapshotMgr::GetInstance();
    const auto folder = std::filesystem::temp_directory_path() / ("dispatch_memo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    snapshot.SetFilePath((folder / "snapshot.xml").wstring());
    snapshot.SetModeText(L"enable");
    std::vector<bool> seen;
    CTVKSnapshotMgr::Hooks hooks;
    hooks.capture = [&](MODE_RESOURCE &) { seen.push_back(ResourceLookupMemo::Active()); };
    snapshot.SetHooks(hooks);
    for (std::int32_t code : {0x3001, 0x3002, 0x3003}) {
        CmdHandler h = nullptr;
        for (const auto &r : handlers::CommandTable())
            if (r.code == code)
                h = r.handler;
        ASSERT_NE(h, nullptr) << std::hex << code;
        ResponseSlot response;
        UserLogSlot log;
        h(RequestCall{}, response, log);
        ASSERT_FALSE(seen.empty()) << std::hex << code;
        EXPECT_TRUE(seen.back()) << std::hex << code;
        EXPECT_FALSE(ResourceLookupMemo::Active()) << "the scope ends with the request";
        seen.clear();
    }
    snapshot.SetHooks({});
    snapshot.SetModeText(L"disable");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(DispatcherErrors, ThrowingHandlersAnswerTheHandlerFailure)
{
    auto &d = CTVKReqDispatcher::GetInstance();
    d.RegisterCmd(0x1, ThrowsStd);
    const std::string withText = DispatchAnonymous(0x1);
    d.RegisterCmd(0x1, ThrowsOther);
    const std::string withoutText = DispatchAnonymous(0x1);
    d.RegisterCmd(0x1, handlers::OnKeepLife);

    const std::string failed = std::to_string(0x00010001FFFFFFFFull);
    EXPECT_NE(withText.find("<status>" + failed + "</status>"), std::string::npos) << withText;
    EXPECT_NE(withText.find("<record><errorinfo>bad &lt;input&gt; &amp; more</errorinfo></record>"), std::string::npos)
        << withText;
    EXPECT_NE(withoutText.find("<status>" + failed + "</status>"), std::string::npos) << withoutText;
    EXPECT_EQ(withoutText.find("<record>"), std::string::npos) << withoutText;

    // The restored handler answers again.
    EXPECT_NE(DispatchAnonymous(0x1).find("<status>" + std::to_string(0x0001000100000000ull) + "</status>"),
              std::string::npos);
}

TEST(DispatcherErrors, EndTimesAreUniqueWithinARun)
{
    std::wstring a, b;
    CTVKReqDispatcher::GetInstance().MakeEndTime(a);
    CTVKReqDispatcher::GetInstance().MakeEndTime(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 19).size(), 19u);
    // "YYYY-MM-DD hh:mm:ss.N", the number one more each time.
    const std::wregex form(L"(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\.(-?\\d+)");
    std::wsmatch ma, mb;
    ASSERT_TRUE(std::regex_match(a, ma, form)) << std::string(a.begin(), a.end());
    ASSERT_TRUE(std::regex_match(b, mb, form)) << std::string(b.begin(), b.end());
    EXPECT_EQ(std::stoll(mb[2].str()), std::stoll(ma[2].str()) + 1);
    std::wstring now;
    GetCurrentUTCString(now);
    EXPECT_LE(ma[1].str(), now);
}

TEST(DispatcherAnswers, VersionAnswerCarriesStartAndEndTimes)
{
    const std::string answer = DispatchAnonymous(0x1001, u"<request version=\"1\"/>");
    const std::regex form("<start>\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}</start>"
                          "<end>\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.-?\\d+</end>");
    EXPECT_TRUE(std::regex_search(answer, form)) << answer;
    EXPECT_NE(answer.find("<ProductName>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<version>" PLEXA_TEST_PROJECT_VERSION "</version>"), std::string::npos)
        << "the project's version: " << answer;
}

TEST(DispatcherAnswers, VersionRecordStreamedAsTheTreeWritesIt)
{
    struct Case {
        const char *what;
        svc::PLEXA_RELATED_INFO info;
    };
    svc::PLEXA_RELATED_INFO full;
    full.version = L"3.1 <beta> & \"more\"";
    full.ecn = L"ECN-7";
    full.softversion = L"\u7248\u672c \U0001F600"; // outside the basic plane: a surrogate pair
    full.ProductName = L"PLEXA";
    full.ProductVersion = L"9.9";
    full.name = L"master";
    full.MasterMsgPort = -1;
    full.StartupTime = 18446744073709551615ull;
    full.RunningTime = 12345;
    full.LastRunStatus = L"line\nbreak\ttab";
    full.oid = L"RT_USER.admin";
    full.ticket = L"00112233445566778899aabbccddeeff";
    Case cases[] = {{"empty", {}}, {"every field", full}};
    for (const auto &c : cases) {
        pugi::xml_document doc;
        pugi::xml_node record = doc.append_child("record");
        svc::Node n(record, 1);
        svc::xml_write_related_info(n, c.info);
        std::ostringstream saved;
        record.print(saved, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        std::u16string fromTree;
        for (wchar_t ch : shared::UTF8ToUTF16(saved.str())) {
            if (ch > 0xFFFF) {
                ch -= 0x10000;
                fromTree.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
                fromTree.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
            } else {
                fromTree.push_back(static_cast<char16_t>(ch));
            }
        }

        std::u16string streamed;
        rr::XmlStream stream(streamed);
        svc::xml_write_record_value(stream.Root("record"), c.info);
        ASSERT_TRUE(stream.Finish()) << c.what;
        EXPECT_TRUE(streamed == fromTree) << c.what << ": " << saved.str();
    }
}

// A modify's signals whose stored record is read for the processors'
// stream addresses: only a signal the change itself stored as other than an
// IP camera is left out.
TEST(CamerasToReread, LeavesOutOnlySignalsStoredAsOtherThanACamera)
{
    auto signal = [](const std::wstring &oid, int output) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->type = RT_SIGNAL;
        s->oid = oid;
        s->output = output;
        return s;
    };
    struct Case {
        const char *what;
        TVK_RESOURCE_PTR record;
        std::uint32_t status;
        bool sameRecord; // the result holds the signal itself
        bool kept;
    } cases[] = {
        {"stored plain signal", signal(L"RT_SIGNAL.a", 1), 0, true, false},
        {"stored camera", signal(L"RT_SIGNAL.b", 3), 0, true, true},
        {"plain signal not stored", signal(L"RT_SIGNAL.c", 1), 5, true, true},
        {"plain signal of a linked system", signal(L"INTERTVK.S.RT_SIGNAL.d", 1), 0, true, true},
        {"result holds another record", signal(L"RT_SIGNAL.e", 1), 0, false, true},
        {"brief signal record", std::make_shared<BASE_SIGNAL_RESOURCE>(), 0, true, true},
    };
    TVK_RESOURCE_LIST signals;
    OPRESULT_LIST results;
    results.push_back(std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>()); // a result before the change's
    for (const auto &c : cases) {
        signals.push_back(c.record);
        auto r = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        r->status = c.status;
        r->record = c.sameRecord ? c.record : signal(c.record->oid, 1);
        results.push_back(std::move(r));
    }
    const TVK_RESOURCE_LIST kept = handlers::CamerasToReread(signals, results, 1);
    for (const auto &c : cases)
        EXPECT_EQ(std::find(kept.begin(), kept.end(), c.record) != kept.end(), c.kept) << c.what;
    size_t expected = 0;
    for (const auto &c : cases)
        expected += c.kept ? 1 : 0;
    EXPECT_EQ(kept.size(), expected);

    // Results that do not line up with the signals: every signal is read,
    // even one whose result would otherwise leave it out.
    EXPECT_EQ(handlers::CamerasToReread(signals, results, 0), signals);
    const TVK_RESOURCE_LIST plain{cases[0].record};
    OPRESULT_LIST more;
    for (int i = 0; i < 2; ++i) {
        more.push_back(std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>());
        more.back()->status = 0;
        more.back()->record = cases[0].record;
    }
    EXPECT_EQ(handlers::CamerasToReread(plain, more, 0), plain);
    EXPECT_TRUE(handlers::CamerasToReread(plain, more, 1).empty());
    // The signals' results named by their count, other records' following
    // (a modify of several lists): those line up; a count that is not the
    // signals' does not.
    EXPECT_TRUE(handlers::CamerasToReread(plain, more, 0, 1).empty());
    EXPECT_EQ(handlers::CamerasToReread(plain, more, 0, 0), plain);
    EXPECT_EQ(handlers::CamerasToReread(plain, more, 1, 2), plain);
}

TEST(CameraStreamUrl, AddressesByMakerWithEncodedCredentials)
{
    struct Case {
        const char *what;
        std::map<std::wstring, std::wstring> extra;
        bool fails;
        std::string url;
    } cases[] = {
        {"20001",
         {{L"company", L"20001"}, {L"username", L"u"}, {L"passwd", L"p"}, {L"HostIp", L"10.0.0.5"}, {L"Port", L"554"}},
         false,
         "rtsp://u:p@10.0.0.5:554/h264/ch1/sub/av_stream"},
        {"20002 with password key and reserved characters",
         {{L"company", L"20002"}, {L"username", L"a@b"}, {L"password", L"p:w/d%"}, {L"HostIp", L"h"}, {L"Port", L"1"}},
         false,
         "rtsp://a%40b:p%3Aw%2Fd%25@h:1/cam/realmonitor?channel=1&subtype=1"},
        {"20003",
         {{L"company", L"20003"}, {L"username", L"u"}, {L"passwd", L"p"}, {L"HostIp", L"h"}, {L"Port", L"2"}},
         false,
         "rtsp://u:p@h:2/media/video2"},
        {"incomplete: nothing pushed",
         {{L"company", L"20001"}, {L"username", L"u"}, {L"passwd", L"p"}, {L"HostIp", L"h"}},
         false,
         ""},
        {"custom address", {{L"url", L"rtsp://x/y"}}, false, "rtsp://x/y"},
        {"over-long user name",
         {{L"company", L"20001"},
          {L"username", std::wstring(250, L'u')},
          {L"passwd", L"p"},
          {L"HostIp", L"h"},
          {L"Port", L"1"}},
         true,
         ""},
        {"password that grows past the limit when encoded",
         {{L"company", L"20003"},
          {L"username", L"u"},
          {L"passwd", std::wstring(80, L'/')},
          {L"HostIp", L"h"},
          {L"Port", L"1"}},
         true,
         ""},
    };
    for (const auto &k : cases) {
        SIGNAL_RESOURCE s;
        s.output = 3;
        for (const auto &[key, value] : k.extra)
            s.extra[key] = value;
        std::string url = "stale";
        TVKRESULT r = handlers::BuildCameraStreamUrl(s, url);
        EXPECT_EQ(ResultFailed(r), k.fails) << k.what;
        EXPECT_EQ(url, k.url) << k.what;
    }
}

// A command pool of the dispatcher's size on a master pinned to one
// processor: eight operators' requests that wait (a show delay, a device's
// answer, the commit's sync) all run at once, none queued behind another's
// wait.
TEST(CommandPool, RequestsThatWaitRunAtOnceOnOneProcessor)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int threads = CommandThreadCount();
    CCmdThreadPool pool;
    const bool created = VSucceeded(pool.CreateThreadPool(threads)); // its threads inherit the one processor
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    ASSERT_TRUE(created);

    constexpr int kOperators = 8;
    struct Waits {
        std::mutex lock;
        std::condition_variable changed;
        int running = 0;
        bool released = false;
        int finished = 0;
    } w;
    class WaitingRequest : public ITask {
    public:
        explicit WaitingRequest(Waits &w) : m_w(w) {}
        void Run() override
        {
            std::unique_lock lk(m_w.lock);
            ++m_w.running;
            m_w.changed.notify_all();
            m_w.changed.wait_for(lk, std::chrono::seconds(30), [&] { return m_w.released; });
            ++m_w.finished;
            m_w.changed.notify_all();
        }

    private:
        Waits &m_w;
    };
    for (int i = 0; i < kOperators; ++i)
        ASSERT_TRUE(VSucceeded(pool.PostThreadPoolTask(new WaitingRequest(w))));
    std::unique_lock lk(w.lock);
    const bool allRunning =
        w.changed.wait_for(lk, std::chrono::seconds(10), [&] { return w.running == kOperators; });
    EXPECT_TRUE(allRunning) << w.running << " of " << kOperators << " ran at once on " << threads << " threads";
    w.released = true;
    w.changed.notify_all();
    w.changed.wait_for(lk, std::chrono::seconds(30), [&] { return w.finished == kOperators; });
    lk.unlock();
    EXPECT_TRUE(VSucceeded(pool.DestroyThreadPool()));
}

// The disk-space warning: due at 2 GiB or less, at most once per 300 s, never
// when the drive cannot be asked.
TEST(DiskSpaceWatch, WarnsAtTwoGibibytesAtMostEveryFiveMinutes)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    std::optional<std::uint64_t> free = 3 * GiB - 1; // 2 whole GiB
    CDiskSpaceWatch watch([&] { return free; });
    const auto t0 = CDiskSpaceWatch::Clock::now();
    using std::chrono::milliseconds;
    EXPECT_TRUE(watch.Due(t0));
    EXPECT_FALSE(watch.Due(t0 + milliseconds(300000)));
    EXPECT_TRUE(watch.Due(t0 + milliseconds(300001)));
    free = 3 * GiB; // 3 whole GiB: enough
    EXPECT_FALSE(watch.Due(t0 + milliseconds(900000)));
    free = std::nullopt;
    EXPECT_FALSE(watch.Due(t0 + milliseconds(1800000)));
    free = 0;
    EXPECT_TRUE(watch.Due(t0 + milliseconds(1800000)));
}

// Every request asks, but a drive found with room enough is probed again
// only a second later; a drive that filled meanwhile is warned of then. A
// probe that cannot tell does not hold the next one back.
TEST(DiskSpaceWatch, ADriveWithRoomIsProbedAtMostOnceASecond)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    std::optional<std::uint64_t> free = 10 * GiB;
    int probes = 0;
    CDiskSpaceWatch watch([&] {
        ++probes;
        return free;
    });
    const auto t0 = CDiskSpaceWatch::Clock::now();
    using std::chrono::milliseconds;
    EXPECT_FALSE(watch.Due(t0));
    EXPECT_FALSE(watch.Due(t0 + milliseconds(999)));
    EXPECT_EQ(probes, 1);
    free = 0;
    EXPECT_FALSE(watch.Due(t0 + milliseconds(999)));
    EXPECT_TRUE(watch.Due(t0 + milliseconds(1000)));
    EXPECT_EQ(probes, 2);

    CDiskSpaceWatch unsure([&] {
        ++probes;
        return std::optional<std::uint64_t>();
    });
    probes = 0;
    EXPECT_FALSE(unsure.Due(t0));
    EXPECT_FALSE(unsure.Due(t0));
    EXPECT_EQ(probes, 2);
}

// A request that leaves a user-log record runs the check and broadcasts the
// warning, once within the interval. The pushed messages are taken at the
// broadcast: in a program that ran other tests first the broadcaster's
// senders may be running and drain its queues at any time.
TEST(DiskSpaceWatch, RequestOnAFullDriveBroadcastsTheWarning)
{
    auto &dispatcher = CTVKReqDispatcher::GetInstance();
    std::mutex lock;
    int warnings = 0;
    SetBroadcastSink([&](std::shared_ptr<TVKMSG> m) {
        std::lock_guard l(lock);
        if (std::dynamic_pointer_cast<MSG_DISKFREEBYTES_NOTENOUGH>(m))
            ++warnings;
    });
    // A new probe starts a new watch (no warning sent yet).
    dispatcher.SetDiskFreeProbe([] { return std::optional<std::uint64_t>(1ull << 30); });
    // Refusals at the login gate leave no user-log record, so a code that
    // runs without a login stands in with a handler that leaves one.
    dispatcher.RegisterCmd(0x1, LeavesUserLog);
    DispatchAnonymous(0x1);
    DispatchAnonymous(0x1); // within 300 s: no second warning
    SetBroadcastSink({});
    EXPECT_EQ(warnings, 1);
    dispatcher.RegisterCmd(0x1, handlers::OnKeepLife);
    dispatcher.SetDiskFreeProbe([] { return std::optional<std::uint64_t>(100ull << 30); });
}

// The ticket answer of a camera the holder sees only on a wall it uses: it
// may be played there (seen), never steered (control), which only the
// holder's own signal rights give.
TEST(TicketAnswer, ACameraSeenOnlyOnAWallIsSeenButNotSteered)
{
    std::list<svc::SESSION_TICKET_HOLDER::Named> named;
    for (const wchar_t *oid : {L"RT_SIGNAL.mine", L"RT_SIGNAL.onWall", L"RT_SIGNAL.theirs", L"RT_SIGNAL.gone"})
        named.push_back({RT_SIGNAL, oid});
    named.push_back({RT_WALL, L"RT_WALL.w1"});
    int wallReads = 0;
    qsv::handlers::MarkTicketItems(
        named, [](std::int32_t, const std::wstring &oid) { return oid != L"RT_SIGNAL.gone"; },
        [](std::int32_t, const std::wstring &oid) { return oid == L"RT_SIGNAL.mine" || oid == L"RT_WALL.w1"; },
        [&wallReads] {
            ++wallReads;
            return std::set<std::wstring>{L"RT_SIGNAL.onWall", L"RT_SIGNAL.gone"};
        });
    std::map<std::wstring, std::pair<bool, bool>> said;
    for (const auto &one : named)
        said[one.oid] = {one.visible, one.control};
    EXPECT_EQ(said[L"RT_SIGNAL.mine"], std::make_pair(true, true));
    EXPECT_EQ(said[L"RT_SIGNAL.onWall"], std::make_pair(true, false)) << "seen on a wall: played, not steered";
    EXPECT_EQ(said[L"RT_SIGNAL.theirs"], std::make_pair(false, false));
    EXPECT_EQ(said[L"RT_SIGNAL.gone"], std::make_pair(false, false)) << "one the master does not hold";
    EXPECT_EQ(said[L"RT_WALL.w1"], std::make_pair(true, false));
    EXPECT_EQ(wallReads, 1) << "the walls are read once";
}

// A handler that freed the parse of its body (a large change, once its
// records are read) still finds the body whole at the next load: it is
// parsed again, never read from the freed document.
TEST(RequestDocument, ReleasedDocumentIsParsedAgainAtTheNextLoad)
{
    const std::u16string body = u"<request version=\"3\"><record><item oid=\"a\"/></record></request>";
    RequestCall call;
    call.body = body.data();
    call.length = static_cast<std::uint32_t>(body.size());
    svc::Node root;
    ASSERT_TRUE(handlers::LoadRequest(call, root));
    const auto first = call.document;
    handlers::ReleaseRequestDocument(call);
    EXPECT_FALSE(call.document);
    svc::Node again;
    ASSERT_TRUE(handlers::LoadRequest(call, again));
    ASSERT_TRUE(call.document);
    EXPECT_NE(call.document, first);
    EXPECT_STREQ(again.element().child("record").child("item").attribute("oid").value(), "a");
}
