// The echo servers in process: the signal preview record and its frame, the
// echo server base (viewers, lists, window-open messages), the echo card's
// stream parser and client, the matrix link and the channel lookup, with the
// server's lists filled by the test and the simulators on 127.0.0.1.
#include "Orv600EchoServer.h"
#include "EchoTiming.h"
#include "echo_card_sim.h"
#include "loopback_peer.h"
#include "matrix_sim.h"
#include "test_support.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

using namespace echo;
using qsvtest::WaitUntil;

// ---- Helpers -------------------------------------------------------------------------

// A viewer connection whose other end the test reads.
struct LoopbackViewer : pvtest::LoopbackPeer {
    LoopbackViewer() : pvtest::LoopbackPeer(new CVSocketIO()) {}
};

std::uint32_t WordAt(const std::string &s, std::size_t at)
{
    // Copied because the offset need not be aligned, and read in the host's byte order. There is
    // no range check: callers must have read at least at + 4 bytes first.
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model,
                                              std::vector<std::tuple<int, std::wstring, int>> inputs)
{
    // Each input is its number, the id of the device feeding it and that device's output port: {7,
    // matrix, 2} means that output 2 of the matrix feeds input 7. An empty feed leaves an input
    // with no source.
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->model = model;
    for (auto &[number, feed, port] : inputs) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = static_cast<std::uint32_t>(number);
        if (!feed.empty())
            in.headwater.push_back({feed, 0, port});
        p->inport.push_back(in);
    }
    return p;
}

std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::wstring &id, const std::wstring &ctrl,
                                        std::vector<std::wstring> feeds)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = id;
    m->type = RT_MATRIX;
    m->ctrlstring = ctrl;
    // Inputs are numbered from 1 by their position in the list, and an empty name still uses up a
    // number: two empty entries before a signal put it on input 3.
    std::uint32_t n = 0;
    for (const auto &f : feeds) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = ++n;
        if (!f.empty())
            in.headwater.push_back({f, 3, -1});
        m->inport.push_back(in);
    }
    return m;
}

TVK_RESOURCE_PTR Signal(const std::wstring &id)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    // The name is derived from the id, so a test can tell the default name from a renamed record.
    s->name = L"name of " + id;
    return s;
}

// A 600-series server whose master is the test: enumerations answer from
// lists the test sets and are counted.
class TestServer : public COrv600EchoServer {
public:
    // Answers are keyed by resource type. A type the test did not set is answered with an empty
    // list and counted all the same, since operator[] creates the entry.
    std::map<int, TVK_RESOURCE_LIST> answers;
    std::map<int, int> asked;
    std::mutex lock;
    std::uint64_t EnumResources(int type, TVK_RESOURCE_LIST &out, bool) override
    {
        std::lock_guard g(lock);
        // Counted for every enumeration, so tests can check how often the lists are asked for and
        // not only what they hold.
        ++asked[type];
        out = answers[type];
        return 0;
    }
    int Asked(int type)
    {
        std::lock_guard g(lock);
        return asked[type];
    }
};

struct ShortTimings {
    // The timings are shared by the whole process. Declare this object before the server or client
    // under test: it is then destroyed last, and the short values stay in force until the other
    // has stopped.
    ShortTimings()
    {
        Timings().assignDelayMs = 300;
        Timings().refreshMs = 5000;
    }
    // Puts back more than the constructor changes, because tests set the idle, settle and refresh
    // values themselves after creating the object. A timing newly changed by a test has to be
    // added here, or it leaks into later tests.
    ~ShortTimings()
    {
        Timings().assignDelayMs = 2000;
        Timings().refreshMs = 5000;
        Timings().idleLimitCycles = 21000;
        Timings().idleLogEvery = 1000;
        Timings().watchdogMs = 5000;
        Timings().resourceSettleMs = 200;
    }
};

// ---- Signal preview record -------------------------------------------------------------

TEST(SignalVideo, SevenPushesLeaveTheLastSix)
{
    // The number of rows serves as the image's name: pushes 1 to 7 are 1 to 7 rows high. With a
    // queue of six the first is dropped, so the image sent next must decode to 2 rows.
    SignalVideo record(L"RT_SIGNAL.A", L"A", -1);
    for (int i = 1; i <= 7; ++i)
        record.PushImage(cv::Mat(i, 8, CV_8UC3, cv::Scalar(0, 0, 0)));
    EXPECT_EQ(record.QueuedImages(), 6u);
    LoopbackViewer viewer;
    record.AddViewer(viewer.socket);
    ASSERT_TRUE(record.SendFrame());
    // The frame is read in steps because each length is known only after the part before it: 12
    // bytes reach past N at offset 4, 12 + N reach past M at 8 + N, and the JPEG follows. For this
    // id N is 22, M lies at offset 30 and the JPEG starts at 34.
    ASSERT_TRUE(viewer.Read(12));
    const std::uint32_t n = WordAt(viewer.received, 4);
    ASSERT_TRUE(viewer.Read(12 + n));
    const std::uint32_t m = WordAt(viewer.received, 8 + n);
    ASSERT_TRUE(viewer.Read(12 + n + m));
    const std::vector<std::uint8_t> jpeg(viewer.received.begin() + 12 + n, viewer.received.begin() + 12 + n + m);
    EXPECT_EQ(cv::imdecode(jpeg, cv::IMREAD_COLOR).rows, 2) << "the first image is gone";
    // The viewer was declared after the record and is destroyed before it, so it is taken out
    // while both still exist.
    record.RemoveViewer(viewer.socket);
}

TEST(SignalVideo, SendWithoutViewersKeepsTheQueue)
{
    SignalVideo record(L"RT_SIGNAL.A", L"A", -1);
    record.PushImage(cv::Mat(4, 4, CV_8UC3));
    // With nobody to send to, the frame is refused before an image is taken, so the next viewer
    // still finds it in the queue.
    EXPECT_FALSE(record.SendFrame());
    EXPECT_EQ(record.QueuedImages(), 1u);
    auto *viewer = new CVSocketIO();
    record.AddViewer(viewer);
    // The opposite case: a viewer but no image. The same connection is in both records at once,
    // since each record keeps its own viewers.
    SignalVideo empty(L"RT_SIGNAL.B", L"B", -1);
    empty.AddViewer(viewer);
    EXPECT_FALSE(empty.SendFrame()) << "an empty queue sends nothing";
    record.RemoveViewer(viewer);
    empty.RemoveViewer(viewer);
    // The test's own reference is given back last, after both records have let go of the viewer.
    viewer->Release();
}

TEST(SignalVideo, FrameLayout)
{
    // 11 code units starting "RT": N = 22, the id as UTF-16LE, M at offset 30.
    const auto frame = BuildPreviewFrame(L"RT_SIGNAL.1", std::vector<std::uint8_t>(5, 0xAB));
    ASSERT_EQ(frame.size(), 12u + 22 + 5);
    // The four marker bytes are 0x44556677 stored low byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 4), (std::vector<std::uint8_t>{0x77, 0x66, 0x55, 0x44}));
    EXPECT_EQ(frame[4], 22);
    // The letters R and T as two-byte units. Where wchar_t has four bytes, as on Linux, copying
    // the wide string's memory would put a zero at offset 10, so this also shows that the id is
    // converted.
    EXPECT_EQ(frame[8], 0x52);
    EXPECT_EQ(frame[9], 0x00);
    EXPECT_EQ(frame[10], 0x54);
    EXPECT_EQ(frame[11], 0x00);
    EXPECT_EQ(frame[30], 5);
    // Three letters make N = 6, and 12 + 6 + 1000 = 1018.
    EXPECT_EQ(BuildPreviewFrame(L"abc", std::vector<std::uint8_t>(1000)).size(), 1018u);
    const auto empty = BuildPreviewFrame(L"RT_SIGNAL.1", {});
    EXPECT_EQ(empty.size(), 34u) << "M = 0 and nothing after it";
}

TEST(SignalVideo, ImageWithoutRowsGoesOutEmpty)
{
    SignalVideo record(L"RT_SIGNAL.E", L"E", -1);
    LoopbackViewer viewer;
    record.AddViewer(viewer.socket);
    record.PushImage(cv::Mat());
    // An image without rows is still sent and not skipped: the viewer gets the id with M = 0,
    // which is 12 + 22 = 34 bytes.
    ASSERT_TRUE(record.SendFrame());
    ASSERT_TRUE(viewer.Read(12 + 22));
    EXPECT_EQ(WordAt(viewer.received, 30), 0u);
    record.RemoveViewer(viewer.socket);
}

TEST(SignalVideo, TwoViewersGetIdenticalFramesFromOneEncoding)
{
    SignalVideo record(L"RT_SIGNAL.T", L"T", -1);
    LoopbackViewer a, b;
    record.AddViewer(a.socket);
    record.AddViewer(b.socket);
    // The second add is refused without a second entry, so this viewer gets each frame once and
    // one removal is enough.
    EXPECT_FALSE(record.AddViewer(a.socket)) << "a viewer joins once";
    record.PushImage(pvtest::MakeMosaic(64, 32));
    ASSERT_TRUE(record.SendFrame());
    ASSERT_TRUE(a.Read(12 + 22 + 100));
    ASSERT_TRUE(WaitUntil([&] {
        b.Read(a.received.size(), 10);
        return b.received.size() >= a.received.size();
    }));
    EXPECT_EQ(a.received, b.received);
    record.RemoveViewer(a.socket);
    record.RemoveViewer(b.socket);

    // Fifty viewers (not connected: only the encoding is counted) cost one encoding.
    std::vector<CVSocketIO *> viewers;
    for (int i = 0; i < 50; ++i) {
        viewers.push_back(new CVSocketIO());
        record.AddViewer(viewers.back());
    }
    record.PushImage(pvtest::MakeMosaic(64, 32));
    // The counter is static and runs on over all records and tests, so only the difference around
    // one SendFrame means anything.
    const auto before = SignalVideo::EncodeCount();
    record.SendFrame();
    EXPECT_EQ(SignalVideo::EncodeCount() - before, 1u);
    for (auto *v : viewers) {
        record.RemoveViewer(v);
        v->Release();
    }
}

// ---- Echo server base --------------------------------------------------------------------

TEST(EchoServerBase, StartAndStopViewers)
{
    TestServer server;
    // Two signals are needed to tell a stop for one signal from a stop for all.
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S"), Signal(L"RT_SIGNAL.T")};
    server.RefreshSignalList();
    ASSERT_EQ(server.Signals().size(), 2u);
    auto *viewer = new CVSocketIO();
    server.StartSignalEcho(viewer, {L"OTHER.S", L"start"});
    for (auto &s : server.Signals())
        EXPECT_EQ(s->ViewerCount(), 0u) << "an id without RT_SIGNAL changes nothing";
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.S", L"start"});
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.S", L"start"});
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.T", L"start"});
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 1u) << "two starts make one viewer";
    // With the last argument false only the signal named in the message loses the viewer, and T
    // keeps it.
    server.StopSignalEcho(viewer, {L"RT_SIGNAL.S", L"stop"}, false);
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 0u);
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.T")->ViewerCount(), 1u);
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.S", L"start"});
    // With the last argument true the message is not needed and may be empty. The viewer is on S
    // and T at this point, so both have to be cleared.
    server.StopSignalEcho(viewer, {}, true);
    for (auto &s : server.Signals())
        EXPECT_FALSE(s->HasViewer(viewer)) << "a stop with all signals leaves no viewer anywhere";
    viewer->Release();
}

// A signal renamed on the master is known by its new name once a resource
// message made the lists stale, and keeps its viewers.
TEST(EchoServerBase, ARenamedSignalTakesItsNewName)
{
    TestServer server;
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S")};
    server.RefreshSignalList();
    ASSERT_TRUE(server.FindSignal(L"RT_SIGNAL.S"));
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->Name(), L"name of RT_SIGNAL.S");
    auto *viewer = new CVSocketIO();
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.S", L"start"});
    // A full copy of the record under the same id, so the name set on the next line is the only
    // difference the server can see.
    auto renamed = std::make_shared<SIGNAL_RESOURCE>(*std::static_pointer_cast<SIGNAL_RESOURCE>(Signal(L"RT_SIGNAL.S")));
    renamed->name = L"Camera at the gate";
    server.answers[RT_SIGNAL] = {renamed};
    server.MarkResourcesStale();
    server.RefreshSignalList();
    ASSERT_EQ(server.Signals().size(), 1u);
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->Name(), L"Camera at the gate");
    // Records are matched by id, so a viewer that started before the renaming does not have to
    // start again.
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 1u);
    server.StopSignalEcho(viewer, {}, true);
    viewer->Release();
}

TEST(EchoServerBase, UnknownSignalIsLookedUpOnceMore)
{
    TestServer server;
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S")};
    server.RefreshSignalList();
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S"), Signal(L"RT_SIGNAL.NEW")};
    server.MarkResourcesStale(); // a resource message told of the new signal
    auto *viewer = new CVSocketIO();
    // No refresh is called here: the start itself has to ask the master again when it does not
    // find the id, or the first viewer of a new signal would be turned away.
    server.StartSignalEcho(viewer, {L"RT_SIGNAL.NEW", L"start"});
    ASSERT_TRUE(server.FindSignal(L"RT_SIGNAL.NEW"));
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.NEW")->ViewerCount(), 1u);
    server.MarkResourcesStale();
    server.RefreshSignalList();
    // The refresh meets a signal that the lookup has already added. It has to find that record
    // again and not append another, so the count stays 2.
    EXPECT_EQ(server.Signals().size(), 2u) << "a new signal gets exactly one record";
    server.StopSignalEcho(viewer, {}, true);
    viewer->Release();
}

// The master sends a message for each record it stored, several for one
// publication (six at every start of the demo, from the GB28181 service's
// cameras): the burst is one update, which asks the master for each list
// once and places the signals again only when what their places depend on
// changed; a matrix's message places them again in any case.
TEST(EchoServerBase, ABurstOfResourceMessagesIsOneUpdateThatMovesSignalsOnlyOnAChange)
{
    ShortTimings timings;
    // Messages that arrive within this time of each other are gathered into one update. The tests
    // send theirs in a tight loop, far inside 100 ms.
    Timings().resourceSettleMs = 100;
    TestServer server;
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S"), Signal(L"RT_SIGNAL.T")};
    server.answers[RT_PROCESSOR] = {Processor(L"p", L"ORV 600T", {{1, L"RT_SIGNAL.S", -1}})};
    server.RememberPlacedResources(); // the start's lists
    server.RefreshSignalList();
    // The counts are taken after the first lists are loaded, because that loading asks the master
    // too; later checks use only the growth.
    const int signalsAsked = server.Asked(RT_SIGNAL);
    const int processorsAsked = server.Asked(RT_PROCESSOR);
    const int matricesAsked = server.Asked(RT_MATRIX);

    // Six messages of a publication that changed nothing.
    for (int i = 0; i < 6; ++i)
        server.NoteResourceChange();
    ASSERT_TRUE(WaitUntil([&] { return server.ResourceUpdates() == 1; }, 5000));
    // Plus one and not plus six: the six messages cost a single enumeration of each list.
    EXPECT_EQ(server.Asked(RT_SIGNAL), signalsAsked + 1);
    EXPECT_EQ(server.Asked(RT_PROCESSOR), processorsAsked + 1);
    EXPECT_EQ(server.Asked(RT_MATRIX), matricesAsked + 1);
    // ResourceUpdates counts gathered bursts, ChannelUpdates only those that placed the signals
    // again. The two drift apart here, at 1 and 0, and stay one apart through the rest of the
    // test.
    EXPECT_EQ(server.ChannelUpdates(), 0) << "nothing changed: no signal is placed again";

    // A signal moved to another input, in six messages: one placing.
    server.answers[RT_PROCESSOR] = {Processor(L"p", L"ORV 600T", {{2, L"RT_SIGNAL.S", -1}})};
    for (int i = 0; i < 6; ++i)
        server.NoteResourceChange();
    ASSERT_TRUE(WaitUntil([&] { return server.ResourceUpdates() == 2; }, 5000));
    EXPECT_EQ(server.ChannelUpdates(), 1);
    // The processor's new list has the signal on input 2 where it was on 1, and the record has
    // followed it without any call from the test.
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.S")->Location().channel, 2);

    // A renamed signal is a change too.
    auto renamed = std::make_shared<SIGNAL_RESOURCE>(*std::static_pointer_cast<SIGNAL_RESOURCE>(Signal(L"RT_SIGNAL.T")));
    renamed->name = L"Camera at the gate";
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S"), renamed};
    server.NoteResourceChange();
    ASSERT_TRUE(WaitUntil([&] { return server.ResourceUpdates() == 3; }, 5000));
    // The processor list is unchanged this time; a new name alone is enough to count as a change.
    EXPECT_EQ(server.ChannelUpdates(), 2);
    EXPECT_EQ(server.FindSignal(L"RT_SIGNAL.T")->Name(), L"Camera at the gate");

    // A matrix's message, lists alike: placed again.
    server.NoteResourceChange(true);
    // The flag passed above makes the placing unconditional. Which outputs show an input is asked
    // of the matrix itself and is not part of the lists, so equal lists do not prove an unchanged
    // routing.
    ASSERT_TRUE(WaitUntil([&] { return server.ResourceUpdates() == 4; }, 5000));
    EXPECT_EQ(server.ChannelUpdates(), 3);

}

TEST(EchoServerBase, RefreshThrottleCountsFromTheLastRefresh)
{
    ShortTimings timings;
    Timings().refreshMs = 400;
    TestServer server;
    server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S")};
    // The first call has an empty list and asks at once; from then on the period of 400 ms
    // applies.
    EXPECT_TRUE(server.UpdateSigRes());
    EXPECT_FALSE(server.UpdateSigRes()) << "a young, non-empty list is not asked again";
    EXPECT_EQ(server.Asked(RT_SIGNAL), 1);
    // Callers that keep asking more often than the period still get a refresh.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    // Calls every 100 ms never leave a gap of 400 ms. If the period were counted from the last
    // call and not from the last refresh, the list would grow old for as long as somebody keeps
    // asking.
    while (std::chrono::steady_clock::now() < until) {
        server.UpdateSigRes();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Refreshes near 0, 400 and 800 ms make about three. The bounds 2 and 4 leave room for a slow
    // machine, yet still fail if each call asked the master.
    EXPECT_GE(server.Asked(RT_SIGNAL), 2);
    EXPECT_LE(server.Asked(RT_SIGNAL), 4);
}

TEST(EchoServerBase, WindowOpenedMovesTheChannel)
{
    ShortTimings timings;
    TestServer server;
    // Both signals are put on the same processor, the holder on channel 3 and the named one on 5.
    // The message below then claims channel 3 for the named signal.
    auto holder = server.AddSignal(L"RT_SIGNAL.A", L"A", -1);
    auto named = server.AddSignal(L"RT_SIGNAL.S", L"S", -1);
    holder->SetChannel(3, L"RT_PROCESSOR.P");
    named->SetChannel(5, L"RT_PROCESSOR.P");
    holder->PushImage(cv::Mat(2, 2, CV_8UC3));
    named->PushImage(cv::Mat(2, 2, CV_8UC3));
    MSG_OPEN_WND message;
    message.window = std::make_shared<TVK_WINDOW>();
    // A path node says which signal (src) now goes to which device and input (dest). This is the
    // part of the window that the server acts on here.
    WND_SPATH_NODE node;
    node.src.oid = L"RT_SIGNAL.S";
    node.dest.oid = L"RT_PROCESSOR.P";
    node.dest.channel = 3;
    message.window->spathroad.push_back(node);
    // Taken before the call, so the time measured later cannot come out shorter than the server's
    // own delay.
    const auto sent = std::chrono::steady_clock::now();
    server.OnWindowOpened(message);
    // The two halves of the move are apart on purpose: the old holder is cleared within the call,
    // the new one placed after the delay, so the port never belongs to two signals.
    EXPECT_EQ(holder->Location().channel, -1) << "the other signal loses the port at once";
    EXPECT_EQ(holder->Location().deviceId, L"");
    EXPECT_EQ(holder->QueuedImages(), 0u);
    EXPECT_EQ(named->QueuedImages(), 0u) << "the named signal's images are dropped at once";
    EXPECT_EQ(named->Location().channel, 5) << "the named signal takes the port later";
    ASSERT_TRUE(WaitUntil([&] { return named->Location().channel == 3; }));
    // The lower bound is assignDelayMs as ShortTimings sets it. Changing the value there means
    // changing it here too.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    EXPECT_EQ(named->Location().deviceId, L"RT_PROCESSOR.P");
    EXPECT_EQ(server.PendingAssignments(), 0u);
    // Already there: nothing happens to it.
    named->PushImage(cv::Mat(2, 2, CV_8UC3));
    // The same message again, with the signal now on channel 3. Its queued image must survive and
    // no assignment may be planned, or each repeated message would interrupt the preview.
    server.OnWindowOpened(message);
    EXPECT_EQ(named->QueuedImages(), 1u);
    EXPECT_EQ(server.PendingAssignments(), 0u);
}

// ---- Echo card stream ----------------------------------------------------------------------

std::string Bytes(std::size_t n, char c = 'f') { return std::string(n, c); }

ParseOutcome Feed(OrvStreamParser &p, const std::string &bytes, EchoImageFrame &f)
{
    // One append and one parse, so a call returns one frame at most even when the buffer holds
    // several. Further frames need further calls.
    p.Append(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return p.Parse(f);
}

TEST(OrvStream, ReadsTheHeader)
{
    // A header needs seven comma-separated fields: the marker, the number, four quarter channels
    // and the length. Number and length are decimal, the quarters hexadecimal, so a, b, 1f and 20
    // give 10, 11, 31 and 32. Text after a number is ignored, a field without one reads as 0, and
    // fields after the seventh do no harm.
    struct Case {
        std::string header;
        bool ok;
        int number;
        std::array<int, 4> quarters;
        int length;
    } cases[] = {
        {"<image,7,a,b,1f,20,5000", true, 7, {10, 11, 31, 32}, 5000},
        {"<image,,7,a,b,1f,20,5000", true, 7, {10, 11, 31, 32}, 5000}, // two commas make no empty field
        {"<image, 3x ,0x1,2,3,4, 12 ,extra", true, 3, {1, 2, 3, 4}, 12},
        {"<image,7,a,b,1f,20", false, 0, {}, 0},
        {"<image,q,z,b,1f,20,-4", true, 0, {0, 11, 31, 32}, -4},
    };
    for (const Case &c : cases) {
        EchoImageFrame f;
        // A negative length still passes here and is returned as it stands; Parse is the one that
        // rejects it.
        EXPECT_EQ(OrvStreamParser::ReadHeader(c.header, f), c.ok) << c.header;
        if (!c.ok)
            continue;
        EXPECT_EQ(f.number, c.number) << c.header;
        EXPECT_EQ((std::array<int, 4>{f.quarterChannels[0], f.quarterChannels[1], f.quarterChannels[2],
                                      f.quarterChannels[3]}),
                  c.quarters)
            << c.header;
        EXPECT_EQ(f.dataLength, c.length) << c.header;
    }
}

TEST(OrvStream, CutsFrames)
{
    // A small picture padded to a large frame keeps the test quick while the byte counts reach the
    // parser's starting level.
    const auto jpeg = pvtest::EncodeJpeg(pvtest::MakeMosaic(64, 32));
    const std::string one = pvtest::MakeCardFrame(1, {0, 1, 2, 3}, jpeg, 70000);
    const std::string two = pvtest::MakeCardFrame(2, {0, 1, 2, 3}, jpeg, 70000);
    EchoImageFrame f;
    {
        OrvStreamParser p; // nothing before 130,000 bytes
        EXPECT_EQ(Feed(p, pvtest::MakeCardFrame(1, {0, 1, 2, 3}, jpeg, 60000), f), ParseOutcome::NeedMore);
        // 60,000 and 69,999 bytes make 129,999, one short of the level at which parsing starts.
        // The single byte on the next line reaches it, and the frame that was complete all along
        // comes out.
        EXPECT_EQ(Feed(p, Bytes(69999), f), ParseOutcome::NeedMore);
        EXPECT_EQ(Feed(p, Bytes(1), f), ParseOutcome::Frame);
        EXPECT_EQ(f.number, 1);
        EXPECT_EQ(f.image.cols, 64);
    }
    {
        OrvStreamParser p; // two frames in one chunk: the second after the next chunk
        EXPECT_EQ(Feed(p, one + two, f), ParseOutcome::Frame);
        EXPECT_EQ(f.number, 1);
        // The second frame is already in the buffer; the extra byte only leads to another Parse.
        EXPECT_EQ(Feed(p, Bytes(1), f), ParseOutcome::Frame);
        EXPECT_EQ(f.number, 2);
    }
    {
        OrvStreamParser p; // ends exactly with the JPEG: waits for one more byte
        const std::string frame = pvtest::MakeCardFrame(3, {0, 1, 2, 3}, jpeg, 0);
        // The filler in front brings the total to exactly 130,000, so the starting level is met
        // and the only thing left to wait for is a byte behind the JPEG. A frame is cut only when
        // its end lies before the end of the buffer.
        const std::string exact = Bytes(130000 - frame.size(), 'x') + frame;
        EXPECT_EQ(Feed(p, exact, f), ParseOutcome::NeedMore);
        EXPECT_EQ(Feed(p, Bytes(1), f), ParseOutcome::Frame);
        EXPECT_EQ(f.number, 3);
    }
    {
        OrvStreamParser p; // split at every 997th byte
        int frames = 0;
        const std::string stream = one + two + Bytes(10);
        // 997 is no divisor of the frame size, so the chunk edges fall at different places in each
        // frame, and neither frame starts on one except the first. The last substr is shorter,
        // which is harmless.
        for (std::size_t off = 0; off < stream.size(); off += 997)
            if (Feed(p, stream.substr(off, 997), f) == ParseOutcome::Frame)
                ++frames;
        EXPECT_EQ(frames, 2);
    }
}

TEST(OrvStream, BadHeadersAndLengths)
{
    EchoImageFrame f;
    {
        OrvStreamParser p; // six fields: header error, buffer emptied
        // The brace ends the header. With only six fields the length is missing, so there is
        // nothing to tell where the next frame begins, and the whole buffer goes.
        EXPECT_EQ(Feed(p, "<image,1,0,1,2,3{" + Bytes(140000), f), ParseOutcome::HeaderError);
        EXPECT_EQ(p.Size(), 0u);
    }
    {
        OrvStreamParser p; // length 0 empties the buffer
        // The header itself is readable here, so the outcome is Emptied and not HeaderError,
        // though the buffer ends up empty in the same way.
        EXPECT_EQ(Feed(p, "<image,1,0,1,2,3,0{" + Bytes(140000), f), ParseOutcome::Emptied);
        EXPECT_EQ(p.Size(), 0u);
    }
    {
        OrvStreamParser p; // a negative length is a header error, resynchronised past its marker
        const auto jpeg = pvtest::EncodeJpeg(pvtest::MakeMosaic(64, 32));
        // Unlike the six-field header, this one costs only its own marker: the filler and the good
        // frame behind it stay in the buffer, and the next call finds frame 9.
        EXPECT_EQ(Feed(p, "<image,1,0,1,2,3,-50{" + Bytes(100) + pvtest::MakeCardFrame(9, {0, 1, 2, 3}, jpeg, 140000), f),
                  ParseOutcome::HeaderError);
        EXPECT_EQ(Feed(p, Bytes(1), f), ParseOutcome::Frame);
        EXPECT_EQ(f.number, 9);
    }
    {
        OrvStreamParser p; // a huge length waits; the buffer stays bounded
        // The length is valid as a number, so the parser goes on waiting for data and reports
        // neither an error nor an emptied buffer.
        EXPECT_EQ(Feed(p, "<image,1,0,1,2,3,2000000000{" + Bytes(140000), f), ParseOutcome::NeedMore);
        EXPECT_EQ(Feed(p, Bytes(1000000), f), ParseOutcome::NeedMore);
        EXPECT_LE(p.Size(), 1200000u);
    }
    {
        OrvStreamParser p; // no marker at all: emptied above the bound
        EXPECT_EQ(Feed(p, Bytes(500000), f), ParseOutcome::NeedMore);
        // 500,000 bytes without a marker are still kept, 1,100,000 are not. Without this limit a
        // stream that never carries a marker would grow the buffer for as long as it lasts.
        EXPECT_EQ(Feed(p, Bytes(600000), f), ParseOutcome::Emptied);
        EXPECT_EQ(p.Size(), 0u);
    }
}

TEST(OrvClient, QueueKeepsTenAndResetsTheEvent)
{
    auto client = std::make_shared<COrvClient>();
    for (int i = 1; i <= 11; ++i) {
        EchoImageFrame f;
        f.number = i;
        client->PushImage(f);
    }
    EXPECT_EQ(client->QueuedFrames(), 10u);
    EchoImageFrame f;
    int count = 0;
    ASSERT_TRUE(client->GetImage(f, &count));
    // The count is the queue's length before the frame was taken out: ten, although nine are left
    // afterwards.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(f.number, 2) << "the eleventh pushed out the oldest";
    while (client->GetImage(f))
        ;
    // The loop above ends with a take that finds the queue empty, and that take is what clears the
    // event. If it stayed set, a waiting reader would wake at once again and again without a
    // frame.
    EXPECT_FALSE(client->WaitFrames(10)) << "an empty take resets the event";
}

TEST(OrvClient, ReceivesFramesFromTheCard)
{
    pvtest::EchoCardSimulator card;
    // The third quarter gets a channel other than its position, so the check on index 2 cannot
    // pass by the default order 0, 1, 2, 3.
    card.SetQuarters({0, 1, 6, 3});
    auto client = std::make_shared<COrvClient>();
    ASSERT_TRUE(client->Connect("127.0.0.1", card.Port()));
    ASSERT_TRUE(WaitUntil([&] { return client->QueuedFrames() > 0; }, 10000));
    EchoImageFrame f;
    ASSERT_TRUE(client->GetImage(f));
    EXPECT_EQ(f.image.cols, 1920);
    EXPECT_EQ(f.image.rows, 1080);
    EXPECT_EQ(f.quarterChannels[2], 6);
    // Paused: queued frames stay takeable, nothing new is parsed.
    client->SetPause(true);
    // A parse under way when the pause came may still queue its frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Empties the queue after the short sleep, so a frame finished just as the pause began is not
    // mistaken for one parsed during it.
    while (client->GetImage(f))
        ;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    while (client->GetImage(f))
        ;
    // PushImage works during a pause as well. This hand-made entry must be the only one after half
    // a second, which shows both that queued frames are kept and that the card's stream adds none.
    client->PushImage(f);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(client->QueuedFrames(), 1u);
    client->SetPause(false);
    // More than the one frame pushed by hand: the reader has taken up the stream again without a
    // new connection.
    ASSERT_TRUE(WaitUntil([&] { return client->QueuedFrames() > 1; }, 10000));
    // The card drops the connection: state 0.
    card.DropConnection();
    ASSERT_TRUE(WaitUntil([&] { return client->State() == 0; }, 10000));
    client->Shutdown();
    // A restarted card is connected again by the same client.
    const int restarts = card.Restarts();
    card.Restart();
    // Waits for the restart to be counted before connecting, so that the connection goes to the
    // card as it is after the restart.
    ASSERT_TRUE(WaitUntil([&] { return card.Restarts() > restarts; }));
    const int accepted = card.Accepted();
    // Tried repeatedly, since a first attempt may come before the restarted card accepts
    // connections.
    ASSERT_TRUE(WaitUntil([&] { return client->Connect("127.0.0.1", card.Port()); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return card.Accepted() > accepted; }, 10000)) << card.Accepted();
    // Frames from before the restart may still be queued. They are removed first, so the wait
    // below is met only by a frame of the new connection.
    while (client->GetImage(f))
        ;
    ASSERT_TRUE(WaitUntil([&] { return client->QueuedFrames() > 0; }, 10000));
    client->Shutdown();
}

TEST(OrvClient, SilenceGivesUp)
{
    ShortTimings timings;
    // The limit counts idle cycles of the reader, not milliseconds. It is lowered from 21000 so
    // that the test does not have to sit out the full silence.
    Timings().idleLimitCycles = 200;
    Timings().idleLogEvery = 50;
    pvtest::EchoCardSimulator card;
    // A silent card still accepts the connection but sends nothing, so Connect succeeds and giving
    // up is decided later, by the idle count alone.
    card.SetSilent(true);
    auto client = std::make_shared<COrvClient>();
    ASSERT_TRUE(client->Connect("127.0.0.1", card.Port()));
    ASSERT_TRUE(WaitUntil([&] { return client->State() == kOrvGivenUp; }, 10000));
    client->Shutdown();

    // One chunk before the limit resets the count.
    Timings().idleLimitCycles = 3000;
    // Kept well below the new limit of 3000, in the same way as the pair of values in the first
    // half.
    Timings().idleLogEvery = 100;
    auto second = std::make_shared<COrvClient>();
    card.SetSilent(false);
    card.SetFramesPerSecond(5);
    ASSERT_TRUE(second->Connect("127.0.0.1", card.Port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // At five frames a second there are gaps of about 200 ms, yet the client is still in state 2
    // after 1.5 s. The other outcomes seen in these tests are 0 after a dropped connection and
    // kOrvGivenUp after silence.
    EXPECT_EQ(second->State(), 2);
    second->Shutdown();
}

// ---- Matrix link and channel lookup ----------------------------------------------------------

TEST(MatrixLink, ParsesReplies)
{
    // The first eight fields say which input outputs 1 to 8 show, and the map is keyed by output
    // from 1. Parentheses are required and eight fields alone are too few. Blanks before and
    // letters after a number are accepted; a field that starts with a letter or does not fit an
    // int rejects the whole reply.
    struct Case {
        std::string text;
        bool ok;
        int output1;
    } cases[] = {
        {"(3,3,5,1,2,2,7,8,1,D,O)", true, 3},
        {"(3,3,5,1,2,2,7,8)", false, 0},
        {"3,3,5,1,2,2,7,8,1,D,O", false, 0},
        {"(x,3,5,1,2,2,7,8,1,D,O)", false, 0},
        {"( 7,7x,5,1,2,2,7,8,1,D,O)", true, 7},
        {"(3,3,5,1,2,2,7,99999999999,1,D,O)", false, 0},
    };
    for (const Case &c : cases) {
        const auto map = ParseMatrixReply(c.text);
        EXPECT_EQ(map.has_value(), c.ok) << c.text;
        if (map) {
            EXPECT_EQ(map->at(1), c.output1) << c.text;
            EXPECT_EQ(map->size(), 8u);
        }
    }
    // The second field is 7x: its number counts and the letter is dropped.
    EXPECT_EQ(ParseMatrixReply("( 7,7x,5,1,2,2,7,8,1,D,O)")->at(2), 7);
}

// A server wired to one matrix simulator: the matrix resource points at it.
struct MatrixSite {
    // Declared before the server, so the simulator already has its port when the matrix record is
    // built, and it is still there while the server is being destroyed.
    pvtest::MatrixSimulator matrix;
    TestServer server;
    explicit MatrixSite(std::vector<std::wstring> feeds = {L"", L"", L"RT_SIGNAL.S2"})
    {
        // The server learns the matrix's address only from this control string, as it would from a
        // real record. The default feeds put S2 on matrix input 3.
        server.answers[RT_MATRIX] = {
            Matrix(L"RT_MATRIX.M", L"udp://127.0.0.1:" + std::to_wstring(matrix.Port()), std::move(feeds))};
        server.answers[RT_SIGNAL] = {Signal(L"RT_SIGNAL.S1"), Signal(L"RT_SIGNAL.S2"), Signal(L"RT_SIGNAL.S3")};
        // Input 1 fed by S1 (its port 5), input 7 by the matrix's output 2.
        server.answers[RT_PROCESSOR] = {Processor(L"RT_PROCESSOR.P", L"ORV 600T",
                                                  {{1, L"RT_SIGNAL.S1", 5}, {7, L"RT_MATRIX.M", 2}})};
    }
};

TEST(MatrixLink, QueriesTheMatrix)
{
    MatrixSite site;
    ASSERT_TRUE(site.server.ConnectMatrix());
    // The processor's inputs have to be loaded before the queries, because an output of the matrix
    // counts only if one of those inputs is fed by it.
    site.server.UpdateProRes();
    // In the plain reply input 3 is shown on outputs 1 and 2. Only output 2 is named as a feed, by
    // processor input 7, so the answer is 2. Replies with a zero byte are built with an explicit
    // length, 23 + 1 + 7 = 31 and 23 + 1 = 24, since a string made from the literal alone would
    // stop at the zero.
    struct Case {
        const char *name;
        std::string reply;
        int input;
        int expected;
    } cases[] = {
        {"input 3 on outputs 1 and 2; only 2 feeds the processor", "(3,3,5,1,2,2,7,8,1,D,O)", 3, 2},
        {"input 4 nowhere", "(3,3,5,1,2,2,7,8,1,D,O)", 4, -1},
        {"eight fields", "(3,3,5,1,2,2,7,8)", 3, -1},
        {"no parentheses", "3,3,5,1,2,2,7,8,1,D,O", 3, -1},
        {"a letter first", "(a,3,5,1,2,2,7,8,1,D,O)", 3, -1},
        {"blank and letter around numbers", "(3, 3x,5,1,2,2,7,8,1,D,O)", 3, 2},
        {"a zero byte ends the reply", std::string("(3,3,5,1,2,2,7,8,1,D,O)\0garbage", 31), 3, 2},
        {"zero byte cuts the fields", std::string("(3,3,5\0,1,2,2,7,8,1,D,O)", 24), 3, -1},
    };
    for (const Case &c : cases) {
        // The reply is set before each query; the connection and the lists are shared by all
        // cases, so a rejected reply must not spoil the query after it.
        site.matrix.SetReply(c.reply);
        EXPECT_EQ(site.server.QueryMatrixOutput(c.input, L"RT_MATRIX.M"), c.expected) << c.name;
    }
}

// Only processor inputs fed by the asked matrix make an output count: the
// same port number of another device (a decoder, a signal) is not that
// matrix's output, and FindProcessorInput would find no input behind it.
TEST(MatrixLink, OnlyOutputsFeedingFromThatMatrixCount)
{
    MatrixSite site;
    // Input 7 fed by the matrix's output 2; input 2 by port 1 of a decoder,
    // input 1 by S1 from its port 5.
    site.server.answers[RT_PROCESSOR] = {Processor(
        L"RT_PROCESSOR.P", L"ORV 600T", {{1, L"RT_SIGNAL.S1", 5}, {7, L"RT_MATRIX.M", 2}, {2, L"RT_MATRIX.D", 1}})};
    ASSERT_TRUE(site.server.ConnectMatrix());
    site.server.UpdateProRes();
    // Comparing port numbers alone would let output 1 count in the first two cases, through the
    // decoder's port 1, and output 5 in the third, through S1's port 5. The device id has to match
    // as well.
    struct Case {
        const char *name;
        std::string reply;
        const wchar_t *matrix;
        int expected;
    } cases[] = {
        {"outputs 1 and 2 show input 3; port 1 is the decoder's", "(3,3,5,1,2,2,7,8,1,D,O)", L"RT_MATRIX.M", 2},
        {"only output 1 shows input 3; it feeds nothing", "(3,4,5,1,2,2,7,8,1,D,O)", L"RT_MATRIX.M", -1},
        {"output 5 shows input 3; port 5 is S1's", "(1,2,4,4,3,6,7,8,1,D,O)", L"RT_MATRIX.M", -1},
        {"another matrix feeds no processor input", "(3,3,5,1,2,2,7,8,1,D,O)", L"RT_MATRIX.OTHER", -1},
    };
    for (const Case &c : cases) {
        site.matrix.SetReply(c.reply);
        EXPECT_EQ(site.server.QueryMatrixOutput(3, c.matrix), c.expected) << c.name;
    }
}

TEST(MatrixLink, SilentMatrixCostsTwoQueries)
{
    MatrixSite site;
    ASSERT_TRUE(site.server.ConnectMatrix());
    site.matrix.SetSilent(true);
    // Only queries from here on count, whatever connecting has sent before.
    const std::size_t before = site.matrix.Queries();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(site.server.QueryMatrixOutput(3, L"RT_MATRIX.M"), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the server really waits for an answer before it gives up, the
    // upper one that a dead matrix cannot hold up a lookup for long.
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    // The simulator counts what it receives on its own side, so the second query may be counted
    // slightly after the call has returned.
    ASSERT_TRUE(WaitUntil([&] { return site.matrix.Queries() - before == 2; }));
}

TEST(MatrixLink, AnswersFromElsewhereAreIgnored)
{
    pvtest::MatrixSimulator matrix;
    auto link = std::make_shared<orvUdpClient>();
    // The link is told which host and port may answer. The first exchange below comes from there
    // and is taken.
    link->SetExpectedSender("127.0.0.1", matrix.Port());
    link->Open("127.0.0.1", matrix.Port());
    std::string reply;
    ASSERT_TRUE(link->SendQuery());
    ASSERT_TRUE(link->WaitReply(reply, 2000));
    EXPECT_EQ(reply, "(3,3,5,1,2,2,7,8,1,D,O)");
    // From now on the simulator answers from another port of its host.
    ASSERT_TRUE(WaitUntil([&] { return link->LocalPort() != 0; }));
    // The simulator needs the link's own port to send to, which is why the test waits until that
    // port is known.
    matrix.AnswerFromOtherPort(link->LocalPort(), 0);
    matrix.SetReply("(4,4,4,4,4,4,4,4,1,D,O)");
    ASSERT_TRUE(link->SendQuery());
    EXPECT_FALSE(link->WaitReply(reply, 500)) << "a datagram from another port is no reply";
    // A failed wait leaves the caller's string as it was. The new reply has a different text, so a
    // datagram taken by mistake would show here.
    EXPECT_EQ(reply, "(3,3,5,1,2,2,7,8,1,D,O)");
    link->Close();
}

TEST(ChannelLookup, DirectAndThroughTheMatrix)
{
    MatrixSite site;
    ASSERT_TRUE(site.server.ConnectMatrix());
    SignalVideo s1(L"RT_SIGNAL.S1", L"S1", -1);
    // Taken after ConnectMatrix, so the comparison below sees only what the lookup itself sends.
    const std::size_t queries = site.matrix.Queries();
    site.server.GetSignalChannel(L"RT_SIGNAL.S1", s1);
    EXPECT_EQ(s1.Location().channel, 1);
    EXPECT_EQ(s1.Location().deviceId, L"RT_PROCESSOR.P");
    EXPECT_EQ(site.matrix.Queries(), queries) << "a direct input needs no matrix query";

    // S2 is not fed to the processor directly. The lookup goes through the matrix: S2 is on matrix
    // input 3, the reply shows input 3 on outputs 1 and 2, output 2 feeds processor input 7, and 7
    // becomes the channel.
    SignalVideo s2(L"RT_SIGNAL.S2", L"S2", -1);
    site.server.GetSignalChannel(L"RT_SIGNAL.S2", s2);
    const SignalLocation at = s2.Location();
    EXPECT_EQ(at.channel, 7);
    EXPECT_EQ(at.deviceId, L"RT_PROCESSOR.P");
    EXPECT_EQ(at.matrixInput, 3);
    EXPECT_EQ(at.matrixOutput, 2);

    // The record starts with channel 4 and ends with -1: a lookup that finds nothing clears the
    // old place, so a signal that is no longer connected does not go on receiving another input's
    // picture.
    SignalVideo unknown(L"RT_SIGNAL.X", L"X", 4);
    site.server.GetSignalChannel(L"RT_SIGNAL.X", unknown);
    EXPECT_EQ(unknown.Location().channel, -1);
}

// The demo's wiring: the matrix shows the signal's input on outputs 1 and 2,
// output 2 feeds processor input 7, and port 1 of a decoder feeds input 2.
TEST(ChannelLookup, ThroughTheMatrixBesideADecoder)
{
    MatrixSite site;
    site.server.answers[RT_PROCESSOR] = {
        Processor(L"RT_PROCESSOR.P", L"ORV 600T", {{2, L"RT_MATRIX.D", 1}, {7, L"RT_MATRIX.M", 2}})};
    ASSERT_TRUE(site.server.ConnectMatrix());
    // Output 1 also shows the signal, and the processor has an input fed from a port 1, but of the
    // decoder. Following it would give channel 2 and the wrong picture.
    SignalVideo s2(L"RT_SIGNAL.S2", L"S2", -1);
    site.server.GetSignalChannel(L"RT_SIGNAL.S2", s2);
    const SignalLocation at = s2.Location();
    EXPECT_EQ(at.matrixInput, 3);
    EXPECT_EQ(at.matrixOutput, 2);
    EXPECT_EQ(at.channel, 7);
    EXPECT_EQ(at.deviceId, L"RT_PROCESSOR.P");
}

TEST(ChannelLookup, ProcessorOfAnotherSeriesIsPassedOver)
{
    // The signal is on matrix input 3 here, and also directly on input 4 of a processor of another
    // model. Taking the direct path regardless of the model would give channel 4.
    MatrixSite site({L"", L"", L"RT_SIGNAL.S1"});
    site.server.answers[RT_PROCESSOR] = {
        Processor(L"RT_PROCESSOR.Q", L"Q5", {{4, L"RT_SIGNAL.S1", 3}}),
        Processor(L"RT_PROCESSOR.P", L"ORV 600T", {{7, L"RT_MATRIX.M", 2}})};
    ASSERT_TRUE(site.server.ConnectMatrix());
    SignalVideo s1(L"RT_SIGNAL.S1", L"S1", -1);
    site.server.GetSignalChannel(L"RT_SIGNAL.S1", s1);
    EXPECT_EQ(s1.Location().channel, 7) << "the matrix path is tried";
    EXPECT_EQ(s1.Location().deviceId, L"RT_PROCESSOR.P");
}

// Two processors of the family: the card is the one at its address, a processor
// added later (listed first, even at the same address) does not take it, and
// a signal on the other processor gets no channel of the card.
TEST(ChannelLookup, TheEchoCardStaysWithItsProcessorWhenAnotherOfTheFamilyIsAdded)
{
    // The control string carries the processor's own address, and its host part is what gets
    // compared with the card's address.
    auto at = [](std::shared_ptr<PROCESSOR_RESOURCE> p, const wchar_t *address) {
        p->ctrlstring = std::wstring(L"ORV 600T://") + address + L"/SysId=1";
        return p;
    };
    // Each call builds a new record. All three processors use input 2 for their signal, so a
    // channel number alone never tells them apart and the device id has to.
    auto demo = [&] { return at(Processor(L"RT_PROCESSOR.demo", L"ORV 600T", {{2, L"RT_SIGNAL.S1", 1}}), L"127.0.0.1:15600"); };
    auto elsewhere = [&] {
        return at(Processor(L"RT_PROCESSOR.a-site", L"ORV 600T", {{2, L"RT_SIGNAL.S2", 1}}), L"127.0.0.3:15701");
    };
    auto sameHost = [&] {
        return at(Processor(L"RT_PROCESSOR.a-twin", L"ORV 600T", {{2, L"RT_SIGNAL.S3", 1}}), L"127.0.0.1:15701");
    };
    const TVK_RESOURCE_LIST signals = {Signal(L"RT_SIGNAL.S1"), Signal(L"RT_SIGNAL.S2"), Signal(L"RT_SIGNAL.S3")};
    auto echoId = [](TestServer &server) {
        const auto p = server.EchoProcessor();
        return p ? p->oid : std::wstring(L"(none)");
    };
    auto channelOf = [](TestServer &server, const wchar_t *signal) {
        // A new record for every question, so a channel from an earlier lookup cannot be taken for
        // the result of this one.
        SignalVideo record(signal, signal, -1);
        server.GetSignalChannel(signal, record);
        return std::make_pair(record.Location().channel, record.Location().deviceId);
    };

    // Listed before the card's processor, at another address: the address decides.
    TestServer server;
    server.SetCardAddress(L"127.0.0.1");
    server.answers[RT_SIGNAL] = signals;
    server.answers[RT_PROCESSOR] = {elsewhere(), demo()};
    // The other processor comes first in the list but has another host, so taking the first of the
    // family would be wrong here.
    ASSERT_TRUE(server.UpdateProRes());
    EXPECT_EQ(echoId(server), L"RT_PROCESSOR.demo");
    EXPECT_EQ(channelOf(server, L"RT_SIGNAL.S1"), std::make_pair(2, std::wstring(L"RT_PROCESSOR.demo")));
    EXPECT_EQ(channelOf(server, L"RT_SIGNAL.S2").first, -1) << "input 2 of another processor is not on the card";

    // Added later at the card's own address and listed first: the card stays.
    server.answers[RT_PROCESSOR] = {sameHost(), elsewhere(), demo()};
    // Marked stale so that the changed list is asked for at once; otherwise the refresh period
    // could keep the old one in use.
    server.MarkResourcesStale();
    ASSERT_TRUE(server.UpdateProRes());
    EXPECT_EQ(echoId(server), L"RT_PROCESSOR.demo");
    EXPECT_EQ(channelOf(server, L"RT_SIGNAL.S3").first, -1);
    EXPECT_EQ(channelOf(server, L"RT_SIGNAL.S1").first, 2);

    // The card's processor gone: the other one at its address takes the card.
    server.answers[RT_PROCESSOR] = {sameHost(), elsewhere()};
    server.MarkResourcesStale();
    ASSERT_TRUE(server.UpdateProRes());
    // Keeping the card with its processor holds only while that processor is listed. Afterwards
    // the choice goes by address again, which passes over the one on the other host although it is
    // still there.
    EXPECT_EQ(echoId(server), L"RT_PROCESSOR.a-twin");
    EXPECT_EQ(channelOf(server, L"RT_SIGNAL.S3"), std::make_pair(2, std::wstring(L"RT_PROCESSOR.a-twin")));

    // Frames reach only the records on the card's processor.
    TestServer shown;
    shown.SetCardAddress(L"127.0.0.1");
    shown.answers[RT_PROCESSOR] = {elsewhere(), demo()};
    ASSERT_TRUE(shown.UpdateProRes());
    auto mine = shown.AddSignal(L"RT_SIGNAL.S1", L"S1", -1);
    auto theirs = shown.AddSignal(L"RT_SIGNAL.S2", L"S2", -1);
    // Both records have channel 2 and differ only in the processor, so the frame's quarter would
    // suit either of them by number.
    mine->SetChannel(2, L"RT_PROCESSOR.demo");
    theirs->SetChannel(2, L"RT_PROCESSOR.a-site");
    EchoImageFrame frame;
    frame.image = pvtest::MakeMosaic();
    frame.quarterChannels = {0, 1, 2, 3};
    shown.DistributeFrame(frame);
    EXPECT_EQ(mine->QueuedImages(), 1u);
    EXPECT_EQ(theirs->QueuedImages(), 0u);
}

// Which processor of the family the card shows, from a fresh service (as
// after a restart) given the master's list, then the next refreshes of the
// same run. A record that names the card ("Echo-Ip", and "Echo-Port" where
// set) wins wherever the list puts it; without one the card's host decides,
// and within a run the processor that has the card keeps it.
TEST(ChannelLookup, TheProcessorWhoseRecordNamesTheCardHasItAlsoAfterARestart)
{
    // The address is the processor's own, while the two echo fields name the card it is shown on.
    // For those fields nullptr leaves the key out, and an empty string sets the key with no value.
    struct Entry {
        const wchar_t *id;
        const wchar_t *address;
        const wchar_t *echoIp; // nullptr: not set
        const wchar_t *echoPort;
    };
    struct Case {
        const char *what;
        std::vector<Entry> listed; // in the master's (name) order
        const wchar_t *chosen;
    };
    // The rules in order: a record whose card host matches, and whose port matches or is empty,
    // wins even from another host. A wrong port (16602 for 15602) or a wrong host makes the record
    // count as naming nothing, and then the first listed processor at the card's host is chosen.
    const std::vector<Case> cases = {
        {"a processor added later sorts first; the demo's record names the card",
         {{L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr},
          {L"RT_PROCESSOR.demo", L"127.0.0.1:15600", L"127.0.0.1", L"15602"}},
         L"RT_PROCESSOR.demo"},
        {"the same two in the other order",
         {{L"RT_PROCESSOR.demo", L"127.0.0.1:15600", L"127.0.0.1", L"15602"},
          {L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr}},
         L"RT_PROCESSOR.demo"},
        {"the card's host without its port names it",
         {{L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr},
          {L"RT_PROCESSOR.demo", L"127.0.0.1:15600", L"127.0.0.1", L""}},
         L"RT_PROCESSOR.demo"},
        {"a record naming the card wins over the processors at the card's host",
         {{L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr},
          {L"RT_PROCESSOR.far", L"127.0.0.3:15600", L"127.0.0.1", L"15602"}},
         L"RT_PROCESSOR.far"},
        {"a record naming another port of the card's host does not name it",
         {{L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr},
          {L"RT_PROCESSOR.demo", L"127.0.0.1:15600", L"127.0.0.1", L"16602"}},
         L"RT_PROCESSOR.a-twin"},
        {"a record naming another card does not name this one",
         {{L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr},
          {L"RT_PROCESSOR.demo", L"127.0.0.1:15600", L"127.0.0.9", L"15602"}},
         L"RT_PROCESSOR.a-twin"},
        {"no record names the card: the first at its host",
         {{L"RT_PROCESSOR.far", L"127.0.0.3:15600", nullptr, nullptr},
          {L"RT_PROCESSOR.demo", L"127.0.0.1:15600", nullptr, nullptr},
          {L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr}},
         L"RT_PROCESSOR.demo"},
    };
    auto record = [](const Entry &e) {
        auto p = Processor(e.id, L"ORV 600T", {{2, L"RT_SIGNAL.S1", 1}});
        p->ctrlstring = std::wstring(L"ORV 600T://") + e.address + L"/SysId=1";
        if (e.echoIp)
            p->extra[KEY_ECHO_IP] = e.echoIp;
        if (e.echoPort)
            p->extra[KEY_ECHO_PORT] = e.echoPort;
        return p;
    };
    for (const Case &c : cases) {
        // A new server for every case, so no earlier choice is kept and the list alone decides, as
        // it does after a restart.
        TestServer server;
        server.SetCardAddress(L"127.0.0.1");
        server.SetCardPort(15602);
        for (const Entry &e : c.listed)
            server.answers[RT_PROCESSOR].push_back(record(e));
        ASSERT_TRUE(server.UpdateProRes()) << c.what;
        const auto chosen = server.EchoProcessor();
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->oid, c.chosen) << c.what;
    }

    // Within a run: the processor that has the card keeps it when another at
    // the card's host is added and listed first; a record naming the card
    // takes it at the next refresh.
    TestServer server;
    server.SetCardAddress(L"127.0.0.1");
    // The port has to be set as well as the address, since a record that gives a port is compared
    // with it.
    server.SetCardPort(15602);
    server.answers[RT_PROCESSOR] = {record({L"RT_PROCESSOR.demo", L"127.0.0.1:15600", nullptr, nullptr})};
    ASSERT_TRUE(server.UpdateProRes());
    // Put in front, where a choice by list order alone would pick it. Neither record names the
    // card, so only the earlier choice speaks for the first processor.
    server.answers[RT_PROCESSOR].push_front(record({L"RT_PROCESSOR.a-twin", L"127.0.0.1:15700", nullptr, nullptr}));
    server.MarkResourcesStale();
    ASSERT_TRUE(server.UpdateProRes());
    ASSERT_TRUE(server.EchoProcessor());
    EXPECT_EQ(server.EchoProcessor()->oid, L"RT_PROCESSOR.demo") << "sticky within the run";
    // This one is in front too, but it wins through its echo fields: a record naming the card
    // outranks the processor that has had it so far.
    server.answers[RT_PROCESSOR].push_front(
        record({L"RT_PROCESSOR.a-named", L"127.0.0.1:15800", L"127.0.0.1", L"15602"}));
    server.MarkResourcesStale();
    ASSERT_TRUE(server.UpdateProRes());
    ASSERT_TRUE(server.EchoProcessor());
    EXPECT_EQ(server.EchoProcessor()->oid, L"RT_PROCESSOR.a-named") << "the record naming the card";
}

TEST(ChannelLookup, MatrixInputs)
{
    TestServer server;
    // The control string is empty because no query is sent in this test; the input number comes
    // from the record alone.
    server.answers[RT_MATRIX] = {Matrix(L"RT_MATRIX.M", L"", {L"", L"RT_SIGNAL.S", L"RT_SIGNAL.T"})};
    EXPECT_EQ(server.FindMatrixInput(L"RT_SIGNAL.S"), 2);
    EXPECT_EQ(server.FindMatrixInput(L"RT_SIGNAL.T"), 3);
    EXPECT_EQ(server.Asked(RT_MATRIX), 1) << "two lookups within the period send one enumeration";
    server.answers[RT_MATRIX].push_back(Matrix(L"RT_MATRIX.N", L"", {L"", L"", L"", L"", L"RT_SIGNAL.S"}));
    server.MarkResourcesStale();
    // The cached list is emptied as well as marked stale, so the next lookup has to fetch both
    // matrices.
    server.SetMatrixList({});
    // The signal is on input 2 of the first matrix and input 5 of the second; the search goes on
    // after the first hit and keeps the last.
    EXPECT_EQ(server.FindMatrixInput(L"RT_SIGNAL.S"), 5) << "a later matrix carrying the signal wins";
}

TEST(ChannelLookup, PortOfAnotherDeviceDoesNotMatch)
{
    TestServer server;
    // Input 3 is fed from port 2 of a camera, input 7 from port 2 of the matrix.
    server.answers[RT_PROCESSOR] = {Processor(L"RT_PROCESSOR.P", L"ORV 600T",
                                              {{7, L"RT_MATRIX.M", 2}, {3, L"RT_CAMERA.C", 2}})};
    SignalVideo record(L"RT_SIGNAL.S", L"S", -1);
    // Port and device have to match together. Port 2 appears twice among the inputs, and by number
    // alone input 3, fed by the camera, would fit as well as input 7.
    server.FindProcessorInput(2, L"RT_MATRIX.M", record);
    EXPECT_EQ(record.Location().channel, 7);
    // The same port asked for a device that feeds nothing: the record stays without a channel.
    SignalVideo none(L"RT_SIGNAL.S", L"S", -1);
    server.FindProcessorInput(2, L"RT_MATRIX.OTHER", none);
    EXPECT_EQ(none.Location().channel, -1);
}

// ---- Distribution -----------------------------------------------------------------------------

TEST(Distribution, QuartersReachTheirRecords)
{
    TestServer server;
    // The processor needs no inputs here. Its id is what matters, because frames go only to
    // records placed on the processor that has the card.
    server.answers[RT_PROCESSOR] = {Processor(L"RT_PROCESSOR.P", L"ORV 600T", {})};
    server.UpdateProRes();
    ASSERT_TRUE(server.EchoProcessor());
    auto bottomLeft = server.AddSignal(L"RT_SIGNAL.BL", L"BL", -1);
    auto other = server.AddSignal(L"RT_SIGNAL.O", L"O", -1);
    // This record starts on channel 0 and is never given a device. Although one quarter of the
    // frame carries the number 0, it must not receive it.
    auto fresh = server.AddSignal(L"RT_SIGNAL.F", L"F", 0);
    bottomLeft->SetChannel(3, L"RT_PROCESSOR.P");
    // The same channel as the first record but on another processor, so only the device id keeps
    // the picture from it.
    other->SetChannel(3, L"RT_PROCESSOR.OTHER");
    EchoImageFrame frame;
    frame.image = pvtest::MakeMosaic();
    frame.quarterChannels = {0, 1, 2, 3};
    // The frame is sent once at half size and once at full size; the queue grows from 1 to 2, so
    // both settings deliver.
    server.scaleFactor = 0.5;
    server.DistributeFrame(frame);
    ASSERT_EQ(bottomLeft->QueuedImages(), 1u);
    EXPECT_EQ(other->QueuedImages(), 0u) << "another processor's channel gets nothing";
    EXPECT_EQ(fresh->QueuedImages(), 0u);
    server.scaleFactor = 1.0;
    frame.image = pvtest::MakeMosaic(1921, 1081);
    server.DistributeFrame(frame);
    EXPECT_EQ(bottomLeft->QueuedImages(), 2u);
    auto quarters = SplitQuadrants(frame.image, {0, 1, 2, 3});
    // 1921 x 1081 has no whole half. The quarters are rounded down to 960 x 540, so the spare
    // column and row belong to none of them and all quarters have the same size.
    EXPECT_EQ(quarters[2].cols, 960);
    EXPECT_EQ(quarters[2].rows, 540);
    EXPECT_TRUE(pvtest::SameColour(pvtest::MeanColour(quarters[2]), pvtest::kQuarterColours[2]));
    // The result is keyed by channel number, not by position. The first and third quarters both
    // carry 0 here, so the third overwrites the first and the entry shows the bottom left colour.
    auto half = SplitQuadrants(pvtest::MakeMosaic(), {0, 1, 0, 3});
    EXPECT_TRUE(pvtest::SameColour(pvtest::MeanColour(half[0]), pvtest::kQuarterColours[2]))
        << "a later equal input wins";
}

} // namespace
