// Model lists, header vocabulary, load-time tables and file-name texts.
#include "header_vocab.h"
#include "load_tables.h"
#include "model_lists.h"
#include "service_files.h"
#include "service_log.h"

#include <gtest/gtest.h>

using namespace qsv;

TEST(ModelLists, FamiliesAreSubstringMatches)
{
    EXPECT_EQ(KXL_MODEL_LIST().size(), 13u);
    EXPECT_EQ(PARVO_MODEL_LIST().size(), 23u);
    struct Case {
        const wchar_t *model;
        bool kxl;
        bool parvo;
    } cases[] = {
        {L"", false, false},
        {L"L-ZR4603", false, false},
        {L"L-ZR4603(KXL2)", true, false},
        {L"vendor L-ZR4603(KXL2) x", true, false},
        {L"kxl-x2", false, false},
        {L"KXL-X2DL+II(21)", true, false},
        {L"L-ZR4703", false, true},
        {L"Brand L-MT5528(L)", false, true},
        {L"PARVO345-Protocol", false, true},
        {L"PARVO740-Protocol", false, true},
        {L"KXL-U3J-A", false, false},
        {L"KXL-P3L5-L", false, false},
        {L"HALVO-P3L5-L", false, false},
        {L"Custom(T-DLP)", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsKXLModel(c.model), c.kxl) << c.model;
        EXPECT_EQ(IsParvoModel(c.model), c.parvo) << c.model;
    }
}

TEST(HeaderVocabulary, PrefixAndPreviewConnection)
{
    EXPECT_TRUE(IsInterSystemId(L"intertvk.abc"));
    EXPECT_FALSE(IsInterSystemId(L"XINTERTVK.abc"));
    EXPECT_FALSE(IsInterSystemId(L"INTERTVK"));
    EXPECT_TRUE(IsRaskModel(L"Moravik RASK-41"));
    EXPECT_FALSE(IsRaskModel(L"moravik rask"));

    PreviewConnection c;
    EXPECT_TRUE(
        ReadPreviewConnection({{L"M.IPAddr", L"10.0.0.1"}, {L"M.NetPort", L"9000"}, {L"M.CtrlMode", L"m.udpctrl"}}, c));
    EXPECT_FALSE(c.notUdp);
    EXPECT_EQ(c.port, 9000);
    EXPECT_TRUE(ReadPreviewConnection({{L"M.IPAddr", L"10.0.0.1"}}, c));
    EXPECT_TRUE(c.notUdp);
    EXPECT_FALSE(ReadPreviewConnection({{L"M.IPAddr", L"127.0.0.1"}}, c));
    EXPECT_FALSE(ReadPreviewConnection({{L"M.IPAddr", L""}}, c));
    EXPECT_FALSE(ReadPreviewConnection({{L"M.IPAddr", L"10.0.0.1"}, {L"M.NetPort", L"70000"}}, c));
}

TEST(LoadTables, WindowStylesAndPathTypes)
{
    EXPECT_EQ(WindowStyleCommands().size(), 9u);
    std::uint32_t bits = 0xFFFF;
    EXPECT_TRUE(ApplyWindowStyle(L"WinUnock", bits));
    EXPECT_EQ(bits, 0xFFFFu & ~64u);
    EXPECT_FALSE(ApplyWindowStyle(L"WinUnlock", bits));
    EXPECT_TRUE(ApplyWindowStyle(L"Transparent", bits));
    EXPECT_EQ(bits & 4096u, 4096u);
    EXPECT_EQ(PathElementTypes().count(2), 0u); // RT_USER builds nothing
    EXPECT_EQ(PathElementTypes().count(0x1006), 1u);
}

TEST(ServiceFiles, DirectoryAndFixedTexts)
{
    SetServiceDirFromExePath(L"/opt/plexa/bin/QSV_Service");
    EXPECT_EQ(ServiceDir(), L"/opt/plexa/bin/");
    EXPECT_EQ(ServerConfigFile(), L"/opt/plexa/bin/SERVERCONFIG.xml");
    SetServiceDirFromExePath(L"QSV_Service");
    EXPECT_EQ(ServiceDir(), L"./");
    EXPECT_TRUE(IsProxyServerType(L"PROXYSERVER"));
    EXPECT_FALSE(IsProxyServerType(L"proxy server"));
    EXPECT_EQ(NormalizeOsdText(L"ENABLE"), L"enable default osd");
    EXPECT_EQ(NormalizeOsdText(L"enabled"), L"enabled");
    ServiceTexts t;
    EXPECT_EQ(t.version + t.ecn + t.softVersion + t.productName + t.productVersion + t.lastRunStatus,
              PLEXA_TEST_PROJECT_VERSION_W L"RevA2.0PLEXA2.0")
        << "the version is the project's";
}

// A line repeated within the window is held back and counted; after the
// window it is written again with the count; other lines are independent;
// the memory of lines stays bounded.
TEST(RepeatedLines, ARepeatWithinTheWindowIsHeldBackAndCountedAtTheNextWrite)
{
    using namespace std::chrono;
    qsv::CRepeatedLineFilter filter(seconds(60), 4);
    const steady_clock::time_point t0{};
    unsigned held = 99;
    EXPECT_TRUE(filter.Admit("connect failed (a)", t0, &held));
    EXPECT_EQ(held, 0u);
    EXPECT_FALSE(filter.Admit("connect failed (a)", t0 + seconds(5), &held));
    EXPECT_FALSE(filter.Admit("connect failed (a)", t0 + seconds(59), &held));
    EXPECT_TRUE(filter.Admit("connect failed (b)", t0 + seconds(59), &held));
    EXPECT_EQ(held, 0u);
    EXPECT_TRUE(filter.Admit("connect failed (a)", t0 + seconds(61), &held));
    EXPECT_EQ(held, 2u);
    EXPECT_FALSE(filter.Admit("connect failed (a)", t0 + seconds(62), &held));
    // Beyond four distinct lines the oldest are forgotten: their next copy
    // is written at once.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(filter.Admit("line " + std::to_string(i), t0 + seconds(70 + i), &held));
    EXPECT_TRUE(filter.Admit("connect failed (b)", t0 + seconds(80), &held));
}
