// Control strings: a table of texts, each with its scheme, host, port and
// settings as the accessors' scanning rules give them, including the texts
// that do not follow the usual shape.
#include <QSV_CommonHelper/CtrlString.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::wstring kKeep = L"<unchanged>";

struct Setting {
    const wchar_t *key;
    std::optional<std::wstring> value; // nullopt: missing
};

struct Case {
    const wchar_t *text;
    std::wstring scheme; // kKeep when the output stays as it was
    std::wstring host;
    unsigned port; // with default 77
    std::vector<Setting> settings;
};

std::string narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

} // namespace

TEST(CtrlString, ParsesTheTableOfTexts)
{
    const std::vector<Case> cases = {
        {L"Kandor://127.0.0.1:5800/MsgPort=5801",
         L"Kandor",
         L"127.0.0.1",
         5800,
         {{L"MsgPort", L"5801"},
          {L"msgport", L"5801"},
          {L"Msg", L"5801"},
          {L"Port", std::nullopt},
          {L"COM", std::nullopt}}},
        {L"HAlvo://127.0.0.1:5962", L"HAlvo", L"127.0.0.1", 5962, {{L"COM", std::nullopt}}},
        // Missing port; settings joined by two ampersands.
        {L"Kandor://10.0.0.5/SysID=abc&&MsgPort=7001",
         L"Kandor",
         L"10.0.0.5",
         77,
         {{L"SysID", L"abc"}, {L"sysid", L"abc"}, {L"MsgPort", L"7001"}}},
        // No scheme: host and port from position 0; a key at position 0 never counts.
        {L"host:99/setting=1", kKeep, L"host", 99, {{L"setting", L"1"}, {L"host", std::nullopt}}},
        // Empty port text reads 0, not the default; empty setting value.
        {L"x://h:/key=", L"x", L"h", 0, {{L"key", L""}}},
        // Key without "=": the "=" is searched from the key on, so the later setting's value comes back.
        {L"x://h:1/flag&other=5", L"x", L"h", 1, {{L"flag", L"5"}, {L"other", L"5"}}},
        // Repeated key: the first counting match wins.
        {L"x://h:2/k=1&k=2", L"x", L"h", 2, {{L"k", L"1"}}},
        // Empty keys: an empty key is missing; a setting with an empty key is reachable by nobody.
        {L"x://h:3/=9&a=1", L"x", L"h", 3, {{L"", std::nullopt}, {L"a", L"1"}}},
        // "?" as the separator.
        {L"x://h:4?a=1&b=2", L"x", L"h", 4, {{L"a", L"1"}, {L"b", L"2"}}},
        // "?" directly behind the host without ":" or "/": the settings become part of the host.
        {L"x://h?a=1", L"x", L"h?a=1", 77, {{L"a", L"1"}}},
        // A time setting in a text without a port: its minutes read as the port, and the host runs to that ":".
        {L"x://h/start=12:30", L"x", L"h/start=12", 30, {{L"start", L"12:30"}}},
        // IPv6-like host: the host ends at the first ":".
        {L"x://[::1]:80/a=1", L"x", L"[", 0, {{L"a", L"1"}}},
        {L"x://fe80::1/a=2", L"x", L"fe80", 0, {{L"a", L"2"}}},
        // The "/" of "://" is a separator too: a key equal to the host's start matches there.
        {L"x://abc=1:5", L"x", L"abc=1", 5, {{L"abc", L"1:5"}}},
        // Garbage and edge texts.
        {L"", kKeep, L"", 77, {{L"a", std::nullopt}}},
        {L"://", L"", L"", 77, {}},
        {L"garbage", kKeep, L"garbage", 77, {{L"garbage", std::nullopt}}},
        {L"x://h:abc/n=zz", L"x", L"h", 0, {{L"n", L"zz"}}},
        {L"x://h:-1", L"x", L"h", 4294967295u, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(narrow(c.text));
        CCtrlString cs(c.text);
        std::wstring scheme = kKeep;
        cs.GetProtocol(scheme);
        EXPECT_EQ(scheme, c.scheme);
        std::wstring host = L"old";
        cs.GetHostName(host);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(cs.GetPort(77), c.port);
        for (const auto &s : c.settings) {
            SCOPED_TRACE(narrow(s.key));
            std::wstring value = kKeep;
            cs.Get(s.key, value);
            EXPECT_EQ(value, s.value.value_or(kKeep));
            if (!s.value) {
                EXPECT_EQ(cs.Get(s.key, -1), -1);
                EXPECT_EQ(cs.Get(s.key, 2.5), 2.5);
            }
        }
        EXPECT_EQ(cs.GetUrl(), c.text);
    }
}

TEST(CtrlString, TypedSettings)
{
    CCtrlString cs(L"x://h:1/n=5801&e=&d=2.5&w=abc");
    EXPECT_EQ(cs.Get(L"n", -1), 5801);
    EXPECT_EQ(cs.Get(L"e", -1), 0); // present without digits: 0, not the default
    EXPECT_EQ(cs.Get(L"w", -1), 0);
    EXPECT_DOUBLE_EQ(cs.Get(L"d", 0.0), 2.5);
    EXPECT_DOUBLE_EQ(cs.Get(L"w", 7.0), 0.0);
    EXPECT_EQ(cs.Get(static_cast<const wchar_t *>(nullptr), 9), 9);
}

TEST(CtrlString, SetHostName)
{
    const struct {
        const wchar_t *text;
        const wchar_t *host;
        const wchar_t *result;
    } cases[] = {
        {L"Kandor://127.0.0.1:5800/MsgPort=5801", L"10.1.2.3", L"Kandor://10.1.2.3:5800/MsgPort=5801"},
        {L"x://old", L"new", L"x://new"},
        {L"old:1/a=b", L"new", L"new:1/a=b"},
        {L"x://old/path", L"new", L"x://new/path"},
    };
    for (const auto &c : cases) {
        CCtrlString cs(c.text);
        cs.SetHostName(c.host);
        EXPECT_EQ(cs.GetUrl(), c.result);
    }
}

TEST(CtrlString, CopiesAreIndependent)
{
    auto *a = new CCtrlString(L"x://a:1");
    auto *b = new CCtrlString(L"y://b:2");
    *b = *a;
    a->SetHostName(L"changed");
    EXPECT_EQ(b->GetUrl(), L"x://a:1");
    CCtrlString c(*b);
    delete a;
    delete b;
    EXPECT_EQ(c.GetUrl(), L"x://a:1");
}

TEST(CtrlString, LocalHostsAndCheckUrl)
{
    for (const wchar_t *local : {L"127.0.0.1", L"127.9.9.9", L"localhost", L"LocalHost", L"0.0.0.0"})
        EXPECT_TRUE(IsLocalHostIp(local));
    for (const wchar_t *remote : {L"0.0.0.", L"0.0.0.1", L"10.0.0.1", L"", L"128.0.0.1", L"localhost2"})
        EXPECT_FALSE(IsLocalHostIp(remote));

    std::wstring url = L"rtsp://127.0.0.1:554/live/1";
    CheckUrl(L"10.0.0.9", url);
    EXPECT_EQ(url, L"rtsp://10.0.0.9:554/live/1");
    url = L"rtsp://192.168.1.5:554/live/1";
    CheckUrl(L"10.0.0.9", url);
    EXPECT_EQ(url, L"rtsp://192.168.1.5:554/live/1");
    url = L"rtsp://127.0.0.1:554/live/1";
    CheckUrl(L"localhost", url);
    EXPECT_EQ(url, L"rtsp://127.0.0.1:554/live/1");
    CheckUrl(L"", url);
    EXPECT_EQ(url, L"rtsp://127.0.0.1:554/live/1");
}
