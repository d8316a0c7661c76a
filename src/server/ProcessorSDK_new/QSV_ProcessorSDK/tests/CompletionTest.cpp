// Status fields and the completion routines of driver requests.
#include "PS_Completion.h"
#include "PS_Fields.h"
#include "PS_ProcessLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using namespace psdk::test;

namespace {

OUT_STATUS Answer(std::uint32_t status, std::vector<ResultItem> pairs)
{
    OUT_STATUS out;
    out.status.SetCode(status, kModuleDevice);
    out.status.name = L"device";
    out.results = std::move(pairs);
    return out;
}

ResultItem Item(const wchar_t *name, const wchar_t *value = L"") { return ResultItem{name, value, {}, {}, {}, {}}; }

} // namespace

TEST(StatusFields, StatusSetsTheStatusIdAndListsItOnlyWhenAsked)
{
    struct Case {
        const char *xml;
        const char *bytes;
        int result, statusId;
        std::size_t pairs;
        long long left;
    } cases[] = {
        {R"(<status type="uint16">S</status>)", "00 07", 1, 7, 0, 0},
        {R"(<status type="uint16" add_param_list="yes">S</status>)", "00 07", 1, 7, 1, 0},
        {R"(<status type="uint16" add_param_list="no">S</status>)", "00 07", 1, 7, 0, 0},
        {R"(<status type="uint16">S</status>)", "00", 0, -5, 0, 1},
        {R"(<statusConst value="0x10">S</statusConst>)", "01", 1, 16, 0, 1},
        {R"(<statusConst>S</statusConst>)", "", 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        Element el(c.xml);
        const Packet bytes = Bytes(c.bytes);
        const std::uint8_t *cursor = bytes.data();
        long long remaining = static_cast<long long>(bytes.size());
        OUT_STATUS out;
        out.statusId = -5;
        EXPECT_EQ(FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out), c.result) << c.xml;
        EXPECT_EQ(out.statusId, c.statusId) << c.xml;
        EXPECT_EQ(out.results.size(), c.pairs) << c.xml;
        EXPECT_EQ(remaining, c.left) << c.xml;
        Packet packet;
        EXPECT_EQ(FindParamKind(el.Node())->Encode(el.Node(), {{L"S", L"1"}}, packet), -1);
    }
}

TEST(Completions, OpenWindowReportsTheDevicesWindowId)
{
    struct Case {
        std::uint32_t status;
        std::vector<ResultItem> pairs;
        bool ok;
        int deviceId;
        std::uint64_t callerCode;
    } cases[] = {
        {0, {}, true, 12, MakeCode(0, kModuleDevice)},
        {0, {Item(L"WinID", L"0x20")}, true, 32, MakeCode(0, kModuleDevice)},
        {0, {Item(L"WinID", L"0")}, true, 0, MakeCode(kStatusWindowWithoutId, kModuleSdk)},
        {4098, {Item(L"WinID", L"5")}, false, -1, MakeCode(4098, kModuleDevice)},
    };
    for (const auto &c : cases) {
        OUT_STATUS request = Answer(c.status, c.pairs);
        StatusNode caller;
        caller.name = L"OPENWINDOW";
        bool told = false, ok = false;
        int requested = 0, device = 0;
        CompleteOpenWindow(caller, 12, request, [&](bool s, int r, int d) {
            told = true;
            ok = s;
            requested = r;
            device = d;
        });
        EXPECT_TRUE(told);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(requested, 12);
        EXPECT_EQ(device, c.deviceId);
        EXPECT_EQ(caller.code, c.callerCode);
        EXPECT_EQ(caller.name, L"OPENWINDOW");
    }
}

TEST(Completions, AChannelCommandThatFailedReportsTheFailure)
{
    OUT_STATUS request = Answer(kStatusLinkDown, {});
    request.status.SetCode(kStatusLinkDown, kModuleSdk);
    StatusNode caller;
    CompleteChannelCommand(caller, request);
    EXPECT_EQ(CodeStatus(caller.code), kStatusLinkDown);
    EXPECT_EQ(CodeStatus(request.status.code), kStatusLinkDown);
}

TEST(Completions, OptionQueriesFillTheNamedOptions)
{
    struct Case {
        std::vector<ResultItem> wanted;
        std::vector<ResultItem> answer;
        std::vector<ResultItem> declared;
        const char *filled;
    } cases[] = {
        {{Item(L"A"), Item(L"B")}, {Item(L"A", L"1")}, {}, "A=1"},
        {{}, {Item(L"X", L"1"), Item(L"M.GetAllOption", L"1"), Item(L"Y", L"2")}, {}, "X=1 Y=2"},
        {{}, {Item(L"X", L"1"), Item(L"Y", L"2")}, {Item(L"Y")}, "Y=2"},
        {{Item(L"A"), Item(L"DesktopMode"), Item(L"C")},
         {Item(L"DesktopMode", L"2"), Item(L"A", L"1"), Item(L"Z", L"9")},
         {},
         "A=1 DesktopMode=2 C= Z=9"},
    };
    for (const auto &c : cases) {
        OUT_STATUS request = Answer(0, c.answer);
        StatusNode caller;
        std::vector<ResultItem> options = c.wanted;
        CompleteOptionQuery(caller, options, request, [&](std::vector<ResultItem> &list) { list = c.declared; });
        std::string text;
        for (const auto &o : options)
            text += (text.empty() ? "" : " ") + std::string(o.name.begin(), o.name.end()) + "=" +
                    std::string(o.value.begin(), o.value.end());
        EXPECT_EQ(text, c.filled);
    }
    OUT_STATUS failed = Answer(4098, {Item(L"A", L"1")});
    StatusNode caller;
    std::vector<ResultItem> options{Item(L"A", L"old")};
    CompleteOptionQuery(caller, options, failed);
    EXPECT_EQ(options[0].value, L"old");
    std::vector<ResultItem> list;
    OUT_STATUS all = Answer(1, {Item(L"P", L"1")});
    CompleteOptionList(caller, list, all);
    ASSERT_EQ(list.size(), 1u);
    std::wstring xml = L"unchanged";
    OUT_STATUS withXml = Answer(0, {});
    withXml.resultXml = L"<r/>";
    CompleteXmlQuery(caller, xml, withXml);
    EXPECT_EQ(xml, L"<r/>");
}

TEST(Completions, EncoderUrlsAndEchoUrl)
{
    std::map<int, std::wstring> urls;
    CompleteEncoderUrlMap(urls, Answer(0, {Item(L"DYRK_EncoderUrl", L"u1"), Item(L"DYRK_EncoderProtol", L"2"),
                                           Item(L"DYRK_EncoderProtol", L"0x103")}));
    EXPECT_EQ(urls, (std::map<int, std::wstring>{{2, L"u1"}, {3, L""}}));
    StatusNode caller;
    std::wstring text = L"?t";
    OUT_STATUS echo = Answer(0, {Item(L"a", L"1"), Item(L"Echo-URL", L"x"), Item(L"b", L"2"), Item(L"echo-url", L"y")});
    CompleteEchoUrl(caller, text, echo);
    EXPECT_EQ(text, L"x?t&a=1&b=2");
}

// ---------------------------------------------------------------------------
// The request completion registry
// ---------------------------------------------------------------------------

namespace {

struct FakeHost : IRequestHost {
    void OnOpenWindowDone(bool ok, int requested, const RequestContext &context, int device) override
    {
        log.push_back("open " + std::to_string(ok) + " " + std::to_string(requested) + " " + std::to_string(device) +
                      (context.window == &window ? " ctx" : ""));
    }
    void OnWindowsClosed(bool ok, const RequestContext *context, const int *windowId) override
    {
        log.push_back("closed " + std::to_string(ok) + (context && context->window == &window ? " ctx" : "") +
                      (windowId ? " " + std::to_string(*windowId) : ""));
    }
    void ReadDeviceAbility(const std::vector<ResultItem> &results, void *first, void *, const std::wstring &text,
                           const RequestContext &) override
    {
        log.push_back("ability " + std::to_string(results.size()) + (first == &window ? " place" : "") +
                      (text == L"t" ? " t" : ""));
    }
    void ListDeclaredOptions(const StatusNode &node, const ValuesMap &, std::vector<ResultItem> &options,
                             const RequestContext &) override
    {
        log.push_back("declared " + std::string(node.name.begin(), node.name.end()));
        options.push_back(Item(L"A"));
        options.push_back(Item(L"B"));
    }
    std::vector<std::string> log;
    int window = 0;
};

} // namespace

TEST(RequestRegistry, EachKindReachesItsPlacesAndTheControlGoes)
{
    FakeHost host;
    RequestCompletion registry(&host);
    const RequestContext context{nullptr, &host.window};
    StatusNode node;
    node.name = L"caller";
    auto run = [&](RequestKind kind, RequestPlaces places, OUT_STATUS status) {
        CRWControl *control = registry.CreateRequestControl(context, kind, places);
        // A request waits 5000 ms unless the description says otherwise.
        EXPECT_EQ(control->waitTime, std::chrono::milliseconds(5000));
        EXPECT_TRUE(registry.CompleteRequest(control, status));
    };
    RequestPlaces window;
    window.node = &node;
    window.hasWindowId = true;
    window.windowId = 7;
    run(RequestKind::OpenWindow, window, Answer(0, {}));
    run(RequestKind::OpenWindow, window, Answer(4098, {}));
    run(RequestKind::CloseWindow, window, Answer(0, {}));
    run(RequestKind::CloseAllWindows, {}, Answer(0, {}));
    // A kind given fewer places than it needs does nothing.
    RequestPlaces nodeOnly;
    nodeOnly.node = &node;
    run(RequestKind::OpenWindow, nodeOnly, Answer(0, {}));
    RequestPlaces ability;
    ability.abilityFirst = &host.window;
    ability.abilityText = L"t";
    run(RequestKind::DeviceAbility, ability, Answer(0, {Item(L"x", L"1")}));
    run(RequestKind::DeviceAbility, ability, Answer(5, {Item(L"x", L"1")}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"open 1 7 7 ctx", "open 0 7 -1 ctx", "closed 1 7", "closed 1 ctx",
                                                  "ability 1 place t"}));
    EXPECT_EQ(registry.OpenCount(), 0u);
    // A failed channel command stays a failure through the registry too.
    run(RequestKind::SwitchChannel, nodeOnly, Answer(kStatusLinkDown, {}));
    EXPECT_EQ(CodeStatus(node.code), kStatusLinkDown);

    CRWControl stranger;
    OUT_STATUS status;
    EXPECT_FALSE(registry.CompleteRequest(&stranger, status));
}

TEST(RequestRegistry, AnOptionQueryWithoutNamesTakesTheDeclaredOptions)
{
    FakeHost host;
    RequestCompletion registry(&host);
    StatusNode node;
    node.name = L"GETSIGNALPROPERTY";
    std::vector<ResultItem> options;
    RequestPlaces places;
    places.node = &node;
    places.options = &options;
    CRWControl *control = registry.CreateRequestControl({}, RequestKind::SignalOptions, places);
    OUT_STATUS answer = Answer(0, {Item(L"A", L"1"), Item(L"C", L"3")});
    registry.CompleteRequest(control, answer);
    EXPECT_EQ(host.log, std::vector<std::string>{"declared GETSIGNALPROPERTY"});
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].name, L"A");
    EXPECT_EQ(options[0].value, L"1");
}

TEST(RequestRegistry, LedOutputsAndEncoderUrlsOfAProcessor)
{
    RequestCompletion registry(nullptr);
    ProcessorRecord processor;
    processor.systemId = L"own";
    processor.signals[L"s1"].encoderId = L"ENC";
    const RequestContext context{&processor, nullptr};
    OUT_STATUS led = Answer(0, {Item(L"bSupportLEDOut", L"1"), Item(L"systemId", L"S2"), Item(L"BSUPPORTLEDOUT", L"2"),
                                Item(L"systemId", L"S3"), Item(L"bSupportLEDOut", L"0x1")});
    registry.CompleteRequest(registry.CreateRequestControl(context, RequestKind::LedOutQuery, {}), led);
    EXPECT_EQ(processor.ledOutputs, (std::map<std::wstring, bool>{{L"own", true}, {L"S2", true}, {L"S3", false}}));
    OUT_STATUS failed = Answer(4101, {Item(L"systemId", L"S4"), Item(L"bSupportLEDOut", L"1")});
    registry.CompleteRequest(registry.CreateRequestControl(context, RequestKind::LedOutQuery, {}), failed);
    EXPECT_EQ(processor.ledOutputs.count(L"S4"), 0u);

    RequestPlaces encoder;
    encoder.hasEncoderId = true;
    encoder.encoderId = L"enc";
    OUT_STATUS urls = Answer(0, {Item(L"DYRK_EncoderUrl", L"rtsp://a"), Item(L"DYRK_EncoderProtol", L"2")});
    registry.CompleteRequest(registry.CreateRequestControl(context, RequestKind::EncoderInfo, encoder), urls);
    EXPECT_EQ(processor.signals[L"s1"].urlByProtocol[2], L"rtsp://a");
}
