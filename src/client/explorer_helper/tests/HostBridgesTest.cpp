// Forwarders to the client program's exports: the test program exports two
// of them (GetExplorerName, SetWndAudioValue) and lacks the others.
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<std::int32_t> g_audio;
} // namespace

PLEXA_EXTERN_C void GetExplorerName(std::wstring &out) { out = L"Host Program"; }

PLEXA_EXTERN_C void SetWndAudioValue(const std::wstring &, std::uint32_t, const std::wstring &, bool,
                                     std::int32_t volume, std::int32_t minVolume, std::int32_t maxVolume,
                                     std::int32_t defaultVolume, std::int32_t, bool)
{
    g_audio = {volume, minVolume, maxVolume, defaultVolume};
}

namespace {

TEST(HostBridges, ForwardWhatTheHostExports)
{
    std::wstring name;
    GetTVKExplorerName(name);
    EXPECT_EQ(name, L"Host Program");

    AudioValue_t v;
    v.defaultVolume = 1;
    v.minVolume = 2;
    v.maxVolume = 3;
    v.volume = 4;
    ::SetWndAudioValue(L"w", 7, L"t", true, v, 0, false);
    EXPECT_EQ(g_audio, (std::vector<std::int32_t>{4, 2, 3, 1}));

    bool prop = true;
    GetAudioProp(prop); // no host export: unchanged
    EXPECT_TRUE(prop);
    TVKWebBrowser2Dlg(L"http://x", L"t", QRect(), false);

    std::int64_t t1 = 0, t2 = 0;
    GetPlayBackTime(L"ZORQ.1", L"", &t1, &t2);
    EXPECT_EQ(t1 - t2, 86400);
    EXPECT_GT(t1, 1600000000);
}

} // namespace
