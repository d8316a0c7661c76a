// Request documents of the option, parameter, journal and user-data exports,
// compared with documents written by hand, and what each export reads back.
#include "FakeMaster.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>

#include "TransportAccess_p.h"

#include <functional>
#include <future>

using namespace plexa::protocol;

namespace {

DEVICE_OPTION_VALUE Opt(const std::wstring &k, const std::wstring &v)
{
    DEVICE_OPTION_VALUE o;
    o.oid = k;
    o.value = v;
    return o;
}

class Requests : public fake::Session {
protected:
    void SetUp() override
    {
        fake::Session::SetUp();
        Start([this](const fake::Received &) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(m_);
            return reply_;
        });
    }
    void Answer(std::wstring r)
    {
        std::lock_guard<std::mutex> g(m_);
        reply_ = std::move(r);
    }
    // The last request's document and header.
    fake::Received Last() { return master->Requests().back(); }

private:
    std::mutex m_;
    std::wstring reply_ = fake::Reply(0);
};

TEST_F(Requests, DocumentsAsWrittenByHand)
{
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint32_t code;
        const wchar_t *expected;
    };
    std::wstring end, xml;
    std::list<DEVICE_OPTION_ITEM> items;
    std::set<std::wstring> names;
    std::list<DEVICE_OPTION_VALUE> params;
    QUERY_USERLOG_PARAM ul;
    ul.user = L"admin";
    ul.starttime = L"2024-01-01 00:00:00";
    ul.endtime = L"2024-01-02 00:00:00";
    ul.beginrecord = -1;
    ul.maxcount = 50;
    QUERY_EVENT_PARAM ev;
    ev.starttime = L"a";
    ev.endtime = L"b";
    ev.warnlevel = L"2";
    const std::vector<Case> cases = {
        {"set device option",
         [&] {
             return SetDeviceOption(L"W1", L"C1", 0x1007, L"1.2.3.4",
                                    {Opt(L"Brightnesspct", L"5"), Opt(L"brightnesspct", L"6")}, end, 0, nullptr);
         },
         0x4011,
         L"<request version=\"1\"><record><wallid>W1</wallid><device oid=\"C1\" type=\"RT_CUBE\" ip=\"1.2.3.4\"/>"
         L"<option><item oid=\"Brightnesspct\" value=\"5\" color_r=\"\" color_g=\"\" color_b=\"\"/>"
         L"<item oid=\"brightnesspct\" value=\"6\" portlink=\"\"/></option></record></request>"},
        {"enum device option",
         [&] { return EnumDeviceOption(L"W", L"D", 0x1006, L"", L"Audio", names, 1000, end, nullptr); }, 0x4009,
         L"<request version=\"1\"><record><wallid>W</wallid><device oid=\"D\" type=\"RT_PROCESSOR\" ip=\"\" "
         L"flag=\"Audio\"/></record></request>"},
        {"multi set",
         [&] { return Multi_SetDeviceOption(L"W", 0x1007, {Opt(L"C1", L"")}, {Opt(L"k", L"v")}, end, 0, nullptr); },
         0x4015,
         L"<request version=\"1\"><record type=\"RT_CUBE\"><wallid>W</wallid><devid><item oid=\"C1\" value=\"\" "
         L"portlink=\"\"/></devid><option><item oid=\"k\" value=\"v\" portlink=\"\"/></option></record></request>"},
        {"kvm set", [&] { return SetKvmDeviceOption(0x1010, L"K", L"", {}, end, 0); }, 0x8003,
         L"<request version=\"1\"><record><wallid></wallid><device oid=\"K\" type=\"RT_KVMBOX\" ip=\"\"/><option/>"
         L"</record></request>"},
        {"echo", [&] { return SetWallEcho(L"W", false, end, 1000); }, 0x4016,
         L"<request version=\"1\"><record><item wallid=\"W\" Hd=\"false\"/></record></request>"},
        {"window option ex",
         [&] {
             return SetWindowOptionSTLEx(L"W", {3, 5}, Opt(L"style", L"1"), end, 0);
         },
         0x3011,
         L"<request version=\"1\"><record wallid=\"W\" handle=\"4294967295\"><list><item>3</item><item>5</item></list>"
         L"<option oid=\"style\" value=\"1\" portlink=\"\"/></record></request>"},
        {"window param", [&] { return GetWndParam(L"W", L"D", 7, {L"AUDIO"}, params, 0); }, 0x3012,
         L"<request version=\"1\"><record wallid=\"W\" handle=\"7\" device=\"D\"><param><item>AUDIO</item></param>"
         L"</record></request>"},
        {"channel param", [&] { return SetDevChannelParam(L"M", 0x1001, -1, -1, {Opt(L"a", L"b")}, end, 0); }, 0x4002,
         L"<request version=\"1\"><record oid=\"M\" type=\"RT_MATRIX\" channel=\"4294967295\" handle=\"4294967295\">"
         L"<option><item oid=\"a\" value=\"b\" portlink=\"\"/></option></record></request>"},
        {"optical switch", [&] { return SwitchWallOpticalModeName(L"W", 0, end, 1000); }, 0x4011,
         L"<request version=\"1\"><record><wallid>W</wallid><device oid=\"\" type=\"RT_CUBE\" ip=\"\"/><option>"
         L"<item oid=\"OpticsModeSwitch\" value=\"OpticsMode.Default\" portlink=\"\"/></option></record></request>"},
        {"user log query", [&] { return QueryUserlogSTL(ul, nullptr, 1000, &end); }, 0x5004,
         L"<request version=\"1\"><record><user>admin</user><starttime>2024-01-01 00:00:00</starttime>"
         L"<endtime>2024-01-02 00:00:00</endtime><beginrecord>4294967295</beginrecord><maxcount>50</maxcount>"
         L"<totalcount>0</totalcount></record></request>"},
        {"event delete", [&] { return DeleteEventRec(ev, 1000, &end); }, 0x5007,
         L"<request version=\"1\"><record><endtime>b</endtime><starttime>a</starttime></record></request>"},
        {"save data",
         [&] {
             return SaveCustomData(L"CUSTOM_DATA", {{L"X", L"<a b=\"1\"/>"}, {L"Y", L"plain words"}}, 0, &end);
         },
         0x9003,
         L"<request version=\"1\"><table name=\"CUSTOM_DATA\" match=\"true\"><record><item oid=\"X\"><data><a b=\"1\"/>"
         L"</data></item><item oid=\"Y\"><data>plain words</data></item></record></table></request>"},
        {"remove data", [&] { return RemoveCustomData(L"T", {L"a"}); }, 0x9005,
         L"<request version=\"1\"><table name=\"T\"><record><item>a</item></record></table></request>"},
        {"system options", [&] { return GetSysOption({L"SupportAudio"}, params, end, 1000); }, 0x9001,
         L"<request version=\"1\"><record><item>SupportAudio</item></record></request>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResultStatus(c.call()), 0u);
        const auto r = Last();
        EXPECT_EQ(r.header.code, c.code);
        EXPECT_EQ(r.header.marker, 0x8877u);
        EXPECT_EQ(fake::Canonical(r.body), fake::Canonical(c.expected));
    }
}

TEST_F(Requests, RefusedArgumentsSendNothing)
{
    std::wstring end;
    std::list<std::wstring> names;
    const auto before = master->Requests().size();
    EXPECT_EQ(SwitchWallOpticalModeName(L"W", 11, end, 0), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(SetWallOpticalModeName(L"W", 0, L"n", end, 0), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(GetWallOpticalModeName(L"W", L"", 1, names, end, 0), MakeResult(0x10001, 0x1012));
    std::list<DEVICE_OPTION_VALUE> none;
    EXPECT_EQ(SetSysOption(none, end, 1000), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(master->Requests().size(), before);
}

// The window-parameter write with its end: the same document as without,
// and the reply's end (the key of the per-processor rows) handed back.
TEST_F(Requests, TheWindowParameterWriteHandsBackItsEnd)
{
    Answer(fake::Reply(1, L"", L"E.7"));
    std::wstring end = L"old";
    EXPECT_EQ(ResultStatus(SetWndParamEx(L"W", L"", 7, {Opt(L"a", L"b")}, end, 0)), 1u);
    EXPECT_EQ(end, L"E.7");
    const std::wstring withEnd = Last().body;
    EXPECT_EQ(Last().header.code, 0x3008u);
    SetWndParam(L"W", L"", 7, {Opt(L"a", L"b")}, 0);
    EXPECT_EQ(fake::Canonical(Last().body), fake::Canonical(withEnd));
}

TEST_F(Requests, RepliesAreReadIntoClearedOutputs)
{
    std::wstring end;
    Answer(fake::Reply(1, L"<record><item oid=\"C1\" type=\"RT_CUBE\"><option><item oid=\"k\" value=\"v\"/></option>"
                          L"</item><item oid=\"C2\"/></record>"));
    std::list<DEVICE_OPTION_ITEM> items(5);
    EXPECT_EQ(GetDeviceOption(L"W", L"C1", 0x1007, L"", {L"k"}, items, end, 0, nullptr), 1u);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.front().oid, L"C1");
    EXPECT_EQ(items.front().type, 0x1007);
    EXPECT_EQ(items.front().options.front().value, L"v");
    EXPECT_TRUE(items.back().options.empty());

    // A refused status leaves the output as it was, but GetWndParam always empties it.
    Answer(fake::Reply(MakeResult(0x30001, 0x20)));
    EXPECT_EQ(GetDeviceOption(L"W", L"C1", 0x1007, L"", {L"k"}, items, end, 0, nullptr), MakeResult(0x30001, 0x20));
    EXPECT_EQ(items.size(), 2u);
    std::list<DEVICE_OPTION_VALUE> params{Opt(L"x", L"y")};
    GetWndParam(L"W", L"", 1, {L"k"}, params, 0);
    EXPECT_TRUE(params.empty());

    // The audio-capable models come from the first "SupportAudio" option.
    Answer(fake::Reply(
        0, L"<record><item oid=\"supportaudio\" value=\"&lt;r&gt;&lt;device&gt;&lt;item value=&quot;M1&quot;/&gt;"
           L"&lt;item value=&quot;M2&quot;/&gt;&lt;/device&gt;&lt;/r&gt;\"/><item oid=\"SupportAudio\" value=\"\"/>"
           L"</record>"));
    std::list<DEVICE_OPTION_VALUE> options;
    EXPECT_EQ(GetSysOption({L"SupportAudio"}, options, end, 1000), 0u);
    EXPECT_EQ(GetAudioDeviceModels(), (std::set<std::wstring>{L"M1", L"M2"}));

    // Journal page.
    Answer(fake::Reply(0,
                       L"<record><totalcount>9</totalcount><beginrecord>2</beginrecord><maxcount>5</maxcount>"
                       L"<log><item user=\"u1\"><action>login</action><status>7</status><where>w</where></item></log>"
                       L"</record>"));
    QUERYUSERLOGRESULT page;
    EXPECT_EQ(QueryUserlogSTL(QUERY_USERLOG_PARAM{}, &page, 1000, &end), 0u);
    EXPECT_EQ(page.totalcount, 9u);
    ASSERT_EQ(page.log.size(), 1u);
    EXPECT_EQ(page.log.front()->user, L"u1");
    EXPECT_EQ(page.log.front()->status, 7u);
    EXPECT_EQ(page.log.front()->starttime, L"");

    // Stored data comes back as text or as printed XML.
    Answer(fake::Reply(0, L"<record><item oid=\"SPLIT-SCREEN-w1\"><data><response><wallSplitStatus><wallid>w1</wallid>"
                          L"<topHeightDisable>3</topHeightDisable><list><item><splitScreenArea><left>-2</left>"
                          L"<width>4</width></splitScreenArea></item></list></wallSplitStatus></response></data></item>"
                          L"</record>"));
    BASE_SPLITSCREEN_INFOR split;
    EXPECT_EQ(LoadSplitScreenWallCustomData(L"W1", &split, true, 0, &end), 0u);
    EXPECT_EQ(split.wallid, L"w1");
    EXPECT_EQ(split.topHeightDisable, 3u);
    ASSERT_EQ(split.areas.size(), 1u);
    EXPECT_EQ(split.areas.front().left, -2);
    EXPECT_EQ(split.areas.front().width, 4u);
}

TEST_F(Requests, DocumentFormsUseMarkerZeroAndHandTheReplyOver)
{
    Answer(fake::Reply(MakeResult(0x30001, 0x44)));
    std::wstring reply;
    QUERY_EVENT_PARAM ev;
    // The master's refusal is in the document; the call itself succeeded.
    EXPECT_EQ(QueryWarnRecXml(ev, &reply, 1000), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(reply, fake::Reply(MakeResult(0x30001, 0x44)));
    EXPECT_EQ(Last().header.marker, 0u);
    EXPECT_EQ(Last().header.code, 0x5001u);

    // A connection lost while waiting: the library's own document is handed
    // over, and the call says what happened.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const auto before = master->Requests().size();
    std::wstring lostReply;
    auto waiting = std::async(std::launch::async, [&] { return DeleteWarnRecXml(ev, &lostReply, 20000); });
    ASSERT_TRUE(master->WaitRequests(before + 1));
    master->DropClient();
    EXPECT_EQ(waiting.get(), MakeResult(kModuleProtocol, kStatusConnectionLost));
    EXPECT_NE(lostReply.find(L"<status>1407379178524680</status>"), std::wstring::npos);
}

// Every document-form export, when the library itself answers the waiting
// call: cancelled gives (0x50001, 0xFFFFFFFF), a lost connection (0x50001,
// 0x1008), and either way the library's own document is handed over.
TEST_F(Requests, DocumentFormsReportTheLibrarysOwnAnswers)
{
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const QUERY_USERLOG_PARAM ul;
    const QUERY_EVENT_PARAM ev;
    const WALLLOOP loop{L"W1", {}};
    struct Case {
        const char *what;
        std::function<std::uint64_t(std::wstring *)> call;
    } cases[] = {
        {"query user log", [&](std::wstring *r) { return QueryUserlogXmlSTL(ul, r, 20000); }},
        {"delete user log", [&](std::wstring *r) { return DeleteUserlogXmlSTL(ul, r, 20000); }},
        {"query events", [&](std::wstring *r) { return QueryEventRecXml(ev, r, 20000); }},
        {"query warnings", [&](std::wstring *r) { return QueryWarnRecXml(ev, r, 20000); }},
        {"delete events", [&](std::wstring *r) { return DeleteEventRecXml(ev, r, 20000); }},
        {"delete warnings", [&](std::wstring *r) { return DeleteWarnRecXml(ev, r, 20000); }},
        {"cube loop", [&](std::wstring *r) { return SetLoopXmlSTL(loop, r, 20000); }},
    };
    const std::uint64_t cancelled = MakeResult(kModuleProtocol, kStatusCancelled);
    const std::uint64_t lost = MakeResult(kModuleProtocol, kStatusConnectionLost);
    auto statusOf = [](std::uint64_t s) { return L"<status>" + std::to_wstring(s) + L"</status>"; };
    for (const auto &k : cases) {
        // Counted before the call starts: a request that arrives before the
        // count is read would otherwise be waited for twice.
        std::wstring reply = L"stale";
        auto before = master->Requests().size();
        auto waiting = std::async(std::launch::async, [&] { return k.call(&reply); });
        ASSERT_TRUE(master->WaitRequests(before + 1)) << k.what;
        client->CancelRequest(Last().header.requestId);
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << k.what;
        EXPECT_EQ(waiting.get(), cancelled) << k.what;
        EXPECT_NE(reply.find(statusOf(cancelled)), std::wstring::npos) << k.what;

        reply = L"stale";
        before = master->Requests().size();
        waiting = std::async(std::launch::async, [&] { return k.call(&reply); });
        ASSERT_TRUE(master->WaitRequests(before + 1)) << k.what;
        master->DropClient();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << k.what;
        EXPECT_EQ(waiting.get(), lost) << k.what;
        EXPECT_NE(reply.find(statusOf(lost)), std::wstring::npos) << k.what;
        // Connected again for the next export.
        ASSERT_EQ(ResultStatus(client->Connect("127.0.0.1", master->Port(), 5000)), 0u) << k.what;
    }
}

} // namespace
