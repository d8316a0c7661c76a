// Status fields and the completion routines of driver requests.
#include "PS_Completion.h"
#include "PS_Fields.h"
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
