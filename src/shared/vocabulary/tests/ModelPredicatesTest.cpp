// Model families, LED types and identifier helpers.
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <gtest/gtest.h>

#include <string>

namespace {
std::wstring upperAscii(std::wstring s)
{
    for (auto &c : s)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - 32);
    return s;
}
} // namespace

TEST(ModelPredicates, ProcessorFamilies)
{
    using Pred = bool (*)(const wchar_t *);
    const Pred families[] = {IsNoxa5000, IsOrv600, IsOrv300, IsOrv300N, IsOrv620T, IsQ5};
    for (const std::wstring *stelk : {&MORAVIK_NOXA3000PLUS_MODEL, &MORAVIK_STELK5000_MODEL}) {
        EXPECT_TRUE(IsStelkProcessor(stelk->c_str()));
        for (Pred p : families)
            EXPECT_TRUE(p(stelk->c_str()));
    }
    EXPECT_TRUE(IsNoxa5000(upperAscii(MORAVIK_NOXA5400_MODEL).c_str()));
    EXPECT_FALSE(IsNoxa5000((MORAVIK_NOXA5400_MODEL + L" ").c_str()));
    EXPECT_TRUE(IsOrv600(L"orv 600t"));
    EXPECT_FALSE(IsOrv600(MORAVIK_ORV300_MODEL.c_str()));
    EXPECT_TRUE(IsDYRK3000(L"Moravik DYRK3000"));
    EXPECT_TRUE(IsGROB01(L"moravik rask-41"));
    EXPECT_TRUE(IsDOVAOrZylo(MORAVIK_ZYLOVIRTUAL_MODEL.c_str()));
    EXPECT_TRUE(IsDOVAOrZylo(L"xx moravik dova yy"));
    EXPECT_FALSE(IsDOVAOrZylo(L"Moravik"));
    EXPECT_FALSE(IsNoxa3000(nullptr));
}

TEST(ModelPredicates, LedTypes)
{
    const wchar_t *combined = L"LED-W5@LED-Y4@LED-Y6";
    EXPECT_TRUE(IsLedZadW5strModel(combined));
    EXPECT_TRUE(IsLedUsbType(combined));
    EXPECT_TRUE(IsLedY6Type(combined));
    EXPECT_TRUE(IsLedCtrlType(combined));
    EXPECT_FALSE(IsLedUsbstrModel(combined));
    EXPECT_TRUE(IsLedUsbstrModel(L"led-y4"));
    EXPECT_FALSE(IsLedNova660Type(L"LED-NOVA1600"));
}

TEST(ModelPredicates, ChannelCountsAndFiberTexts)
{
    EXPECT_EQ(GetBILXChannels(MORAVIK_NOXA300I_MODEL), 0);
    EXPECT_EQ(GetBILXChannels(MORAVIK_NOXA3000MP_MODEL), 8);
    EXPECT_EQ(GetBILXChannels(MORAVIK_BILX1000F_MODEL), 4);
    EXPECT_EQ(GetBILXChannels(MORAVIK_NOXA5000_MODEL), 8);
    EXPECT_EQ(GetBILXChannels(L""), 0);

    const struct {
        const wchar_t *text;
        int first, second;
        bool ok;
    } cases[] = {
        {L"Fiber,2,5", 2, 5, true},    {L"Fiber", 0, -1, false},
        {L"Fiber,2,0,7", 2, 0, true}, // second 0: the scan goes on, nothing changes
        {L"Fiber,0,3,4", 3, 4, true}, // a first number below 1 is replaced
        {L"Fiber,2,-1,6", 2, 6, true}, {L"Fiber,x,99999999999,3", 3, -1, false},
        {L",,", 0, -1, false},
    };
    for (const auto &c : cases) {
        int f = 77, s = 77;
        EXPECT_EQ(DecodeFiberBILX(c.text, &f, &s), c.ok);
        EXPECT_EQ(f, c.first);
        EXPECT_EQ(s, c.second);
    }
    EXPECT_TRUE(IsFiberBILX(L"xfiberx"));
    EXPECT_TRUE(IsSingleBILXStl(L"SINGLE"));
}

TEST(ModelPredicates, Identifiers)
{
    const std::wstring id = L"a|b|dev1";
    EXPECT_STREQ(GetTavekDevID(id), L"dev1");
    const std::wstring noBar = L"dev";
    EXPECT_EQ(GetTavekDevID(noBar), noBar.c_str());
    const std::wstring trailing = L"a|";
    EXPECT_STREQ(GetTavekDevID(trailing), L"");

    std::wstring kvm;
    makeKvmDevId(L"box", L"12", kvm);
    EXPECT_EQ(kvm, L"box@12");
    EXPECT_EQ(parseKvmDevId(kvm), 12);
    EXPECT_EQ(parseKvmDevId(L"box@70000"), 4464);
    EXPECT_EQ(parseKvmDevId(L"42"), 42);

    EXPECT_TRUE(IsSoip(L"SOIP: 1"));
    EXPECT_FALSE(IsSoip(L"SOIP:1"));
    EXPECT_TRUE(IsTVKDefault(L"TVK_DEFAULT.x"));
    EXPECT_STREQ(GetIpVidelModel(L"$$ABC"), L"ABC");
    const wchar_t *plain = L"ABC";
    EXPECT_EQ(GetIpVidelModel(plain), plain);
    EXPECT_EQ(GetIpVidelModel(nullptr), nullptr);

    std::wstring key = L"C:\\Dir\\My File?.\"x\"";
    StrToProKey(key);
    EXPECT_EQ(key, L"c..dir.my.file..\"x\"");
}

TEST(ModelPredicates, SquareGrids)
{
    const struct {
        int n, side, rows, cols;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {5, 3, 1, 5}, {6, 3, 2, 3},
                 {7, 3, 1, 7}, {8, 3, 2, 4}, {9, 3, 3, 3}, {-4, 0, 1, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(GetSquareNum(c.n), c.side) << c.n;
        int r = 0, col = 0;
        GetSquareRowCol(c.n, &r, &col);
        EXPECT_EQ(r, c.rows) << c.n;
        EXPECT_EQ(col, c.cols) << c.n;
    }
}
