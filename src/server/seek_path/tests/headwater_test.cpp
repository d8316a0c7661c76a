// Headwater generators walk a road upstream headwater by headwater; a
// signal's headwater answers its proxy address for a video-platform model.
#include "graph_fixture.h"

using namespace seektest;

class Headwaters : public FinderTest {};

TEST_F(Headwaters, GeneratorWalksFromTheTargetToTheSource)
{
    std::list<WND_SPATH_NODE> roads{
        Road(L"S", 1, {Hop(L"M", RT_MATRIX, 3, 2, 1, 1), Hop(L"X", RT_MATRIX, 1, 4, 1, 1)}, L"P", RT_PROCESSOR, 1, 1)};
    CGenSPathHeadwater1 gen(&roads, nullptr);
    const std::wstring p = L"P";
    CInportHeadwater *h = gen.GetHeadwater(&p, 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h->GetId(), L"X");
    EXPECT_EQ(h->GetInport(), 1);
    EXPECT_EQ(h->GetOutport(), 4);
    ISPathHeadwater *up = h->GetPrevHeadwater();
    ASSERT_TRUE(up);
    EXPECT_EQ(*up->GetId(), L"M");
    EXPECT_EQ(up->GetInport(), 3);
    up = up->GetPrevHeadwater();
    ASSERT_TRUE(up);
    EXPECT_EQ(*up->GetId(), L"S");
    EXPECT_EQ(up->GetInport(), -1);
    EXPECT_EQ(up->GetType(), RT_SIGNAL);
    EXPECT_FALSE(up->GetPrevHeadwater()); // a signal has nothing upstream

    const std::wstring lower = L"p";
    EXPECT_FALSE(gen.GetHeadwater(&lower, 1)); // ids compare with case
}

TEST_F(Headwaters, TargetWithoutHopsAnswersTheSourceAndTheFirstRoadWins)
{
    std::list<WND_SPATH_NODE> roads{Road(L"S1", 1, {}, L"P", RT_PROCESSOR, 1),
                                    Road(L"S2", 1, {}, L"P", RT_PROCESSOR, 1)};
    const std::wstring p = L"P";
    CGenSPathHeadwater1 one(&roads, nullptr);
    EXPECT_EQ(*one.GetHeadwater(&p, 1)->GetId(), L"S1");

    std::list<WND_SPATH_NODE_REF> refs{RefOf(roads.front())};
    refs.front().src = nullptr; // no source: nothing to answer, next road
    refs.push_back(RefOf(roads.back()));
    CGenSPathHeadwater2 two(&refs);
    EXPECT_EQ(*two.GetHeadwater(&p, 1)->GetId(), L"S2");

    std::list<WND_SPATH_NODE *> pointers{&roads.back()};
    CGenSPathHeadwater3 three(&pointers);
    EXPECT_EQ(*three.GetHeadwater(&p, 1)->GetId(), L"S2");
}

TEST_F(Headwaters, VideoPlatformSignalAnswersItsProxyAddress)
{
    struct Case {
        const wchar_t *model;
        const wchar_t *proxy; // null: no option
        const wchar_t *address;
    } cases[] = {
        {L"zorq-cloud", L"10.1.2.3", L"10.1.2.3"},  {L"ZORQ_edge", L"10.1.2.4", L"10.1.2.4"},
        {L"zorq-cloud", L"0.0.0.0", L"zorq-cloud"}, {L"zorq-cloud", nullptr, L"zorq-cloud"},
        {L"camera", L"10.1.2.5", L"camera"},
    };
    for (const Case &c : cases) {
        auto s = HostSignal(L"sig", SO_IPVIDEO, c.model);
        if (c.proxy)
            s->extra[L"proxyserver"] = c.proxy;
        std::list<WND_SPATH_NODE> roads{Road(L"sig", 0, {}, L"P", RT_PROCESSOR, 1)};
        CGenSPathHeadwater1 gen(&roads, nullptr);
        const std::wstring p = L"P";
        CInportHeadwater *h = gen.GetHeadwater(&p, 1);
        ASSERT_TRUE(h);
        EXPECT_EQ(*h->GetModel(), c.model);
        EXPECT_EQ(*h->GetAddressModel(), c.address) << c.model;
        EXPECT_EQ(h->GetOutputSignalOutput(), SO_IPVIDEO);

        std::wstring address;
        bool found = CSPathVistor::Instance().AddressOf(L"sig", address);
        if (std::wstring(c.model).starts_with(L"camera") || (c.proxy && std::wstring(c.proxy) != L"0.0.0.0")) {
            EXPECT_TRUE(found);
            EXPECT_EQ(address, c.address);
        } else {
            EXPECT_FALSE(found) << c.model; // a video platform without a usable proxy has no address
        }
    }
}

TEST_F(Headwaters, IpVideoMatrixIsSeenThroughToItsRealSource)
{
    std::list<WND_SPATH_NODE> roads{
        Road(L"cam", SO_IPVIDEO, {Hop(L"IPM", RT_MATRIX, 1, 2, SO_IPVIDEO, SO_IPVIDEO)}, L"P", RT_PROCESSOR, 1)};
    roads.front().routing.front().model = L"ipm-model";
    CGenSPathHeadwater1 gen(&roads, nullptr);
    const std::wstring p = L"P";
    // The node wraps a headwater of its own (the generator's answers live
    // only until its next answer).
    CInportHeadwater inner = *gen.GetHeadwater(&p, 1);
    CIpVideoMatrixInportHeadwater wrapped(&inner);
    EXPECT_EQ(*wrapped.GetId(), L"cam");
    EXPECT_EQ(wrapped.GetType(), RT_MATRIX);
    EXPECT_EQ(wrapped.GetInport(), -1);
}
