// The resource exports against the fake master: request documents compared
// with documents written by hand, time-outs, refused types, and what each
// export reads back from the replies.
#include "FakeMaster.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>

#include <QSV_CommonHelper/EnumTables.h>

#include "TransportAccess_p.h"

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace plexa::protocol;

namespace {

constexpr std::uint64_t kProtocolOk = MakeResult(kModuleProtocol, 0);

template <class T = TVK_RESOURCE> std::shared_ptr<T> Res(int type, const std::wstring &oid, const std::wstring &name)
{
    auto r = std::make_shared<T>();
    r->type = type;
    r->oid = oid;
    r->name = name;
    return r;
}

class ResourceRequests : public fake::AnsweringSession {};

TEST_F(ResourceRequests, DocumentsAsWrittenByHand)
{
    std::wstring end;
    const TVK_RES_TYPE signal = RT_SIGNAL, user = RT_USER, group = RT_GROUP;
    auto cam = Res(RT_SIGNAL, L"S1", L"cam");
    auto grp = Res(RT_GROUP, L"G1", L"g");
    TVK_RESOURCE plainCam(L"S2", RT_SIGNAL, L"cam2", 0);
    TVK_RESOURCE_LIST outList;
    TVK_RESOURCE_PTR out;
    QUERY_PARENT_GROUP parent;
    std::list<QUERY_PARENT_GROUP> parents;
    std::list<DEVICE_OPTION_VALUE> options;
    std::list<SUPPORTED_MODEL> models;
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> online;
    std::wstring xml, groupId = L"G1", data = L"d";
    const std::wstring id1 = L"S1", id2 = L"";
    SEARCH_RESOURCE_CONDITION cond;
    cond.type = RT_SIGNAL;
    cond.like = true;
    cond.texts = {L"ca", L"m"};
    TYPED_RESOURCE_LIST_WITH_GROUP given;
    given.type = RT_SIGNAL;
    given.detail = false;
    given.groupid = L"G9";
    given.entries = {cam};
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> givenLists{given};
    BASE_SPLITSCREEN_INFOR split;
    split.wallid = L"W";
    split.splitScreenID = L"P";
    split.topHeightDisable = 1;
    split.areas = {TVK_RECT{-100, 2, 3, 4}};
    DEVICE_MONITOR_ENTRY mon{L"M1", {cam}};
    std::list<DEVICE_ONLINE_ENTRY> onlineStates{{L"S1", RT_SIGNAL, true}};

    const std::wstring camHeader =
        L"<item type=\"RT_SIGNAL\" oid=\"S1\" name=\"cam\" Section=\"\" order=\"-1\" kvmID=\"0\"/>";
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint32_t code;
        std::wstring record; // the document's content after the root
    };
    const std::vector<Case> cases = {
        {"detail by id", [&] { return GetResourceDetailByIDSTL(&signal, L"S1", out, 0, end); }, 0x2005,
         L"<record><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record>"},
        {"detail by names skips empties",
         [&] {
             return GetMultiResourceDetailByNameSTL(&user, {&id1, nullptr, &id2}, outList, 0, end);
         },
         0x2005,
         L"<record><item type=\"RT_USER\" oid=\"\" name=\"S1\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record>"},
        {"parent group", [&] { return QueryResourceParentGroup(&signal, L"S1", parent, 0, end); }, 0x2018,
         L"<record><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record>"},
        {"copy query keeps only the type",
         [&] {
             return GetResourceCopy(&signal, L"G1", {cam, grp}, options, end, 0);
         },
         0x2015,
         L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G1\"><list>" + camHeader +
             L"</list><group/></item></record>"},
        {"search", [&] { return SearchResourceSTLEx(cond, outList, 0, nullptr); }, 0x2011,
         L"<record><item type=\"RT_SIGNAL\" like=\"true\" detail=\"false\"><list><item>ca</item><item>m</item></list>"
         L"</item></record>"},
        {"enum by type", [&] { return EnumResourceByTypeSTL(&signal, outList, true, 0, end); }, 0x2004,
         L"<record><item type=\"RT_SIGNAL\" detail=\"true\" isPad=\"false\"/></record>"},
        {"enum by batch", [&] { return EnumResourceByBatchSTL(&signal, &id1, true, 50, outList, false, 0, end); },
         0x2010,
         L"<record><item type=\"RT_SIGNAL\" detail=\"false\" isPad=\"false\" begin=\"S1\" count=\"50\" lower=\"true\" "
         L"InterSignal=\"true\"/></record>"},
        {"enum by group", [&] { return EnumResourceByGroupSTL(&signal, groupId, outList, true, 0, end); }, 0x2003,
         L"<record><item type=\"RT_SIGNAL\" detail=\"true\" isPad=\"false\" groupid=\"G1\"/></record>"},
        {"xml ui", [&] { return EnumResourceXmlUISTL(&signal, L"VGA", xml, 0, end); }, 0x2002,
         L"<record><item type=\"RT_SIGNAL\" model=\"VGA\"/></record>"},
        {"models", [&] { return EnumTVKModelSTL(&signal, models, 0, end); }, 0x2001,
         L"<record><item type=\"RT_SIGNAL\"/></record>"},
        {"online users", [&] { return EnumOnlineUserSTL(online, 0, end); }, 0x1004, L""},
        {"property", [&] { return ZORQ_ResPropity(L"S1", data, 0); }, 0xA0A0, L"<record oid=\"S1\" data=\"d\"/>"},
        {"add",
         [&] {
             return AddResourceSTL_s(&signal, L"G1", {cam, grp}, end, 0);
         },
         0x2006,
         L"<record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"G1\"><list><item type=\"RT_SIGNAL\" oid=\"S1\" "
         L"name=\"cam\" Section=\"\" order=\"-1\" kvmID=\"0\"/></list><group><item type=\"RT_GROUP\" oid=\"G1\" "
         L"name=\"g\" Section=\"\" order=\"-1\" kvmID=\"0\"/></group></item></record>"},
        {"update plain", [&] { return UpdateResourceSTL(&signal, L"", {&plainCam}, end, 0); }, 0x2017,
         L"<record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list><item type=\"RT_SIGNAL\" oid=\"S2\" "
         L"name=\"cam2\" Section=\"\" order=\"-1\" kvmID=\"0\"/></list><group/></item></record>"},
        {"add lists as given", [&] { return AddResourceSTLEx_s(&givenLists, end, 0); }, 0x2006,
         L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G9\"><list>" + camHeader +
             L"</list><group/></item></record>"},
        {"modify", [&] { return ModifyResourceSTLEx(&group, {grp}, end, 0); }, 0x2007,
         L"<record><item type=\"RT_GROUP\" detail=\"true\"><list/><group><item type=\"RT_GROUP\" oid=\"G1\" name=\"g\" "
         L"Section=\"\" order=\"-1\" kvmID=\"0\"/></group></item></record>"},
        {"modify several lists", [&] { return ModifyResourceListsSTL({{RT_GROUP, {grp}}, {RT_SIGNAL, {cam}}}, end, 0); },
         0x2007,
         L"<record><item type=\"RT_GROUP\" detail=\"true\"><list/><group><item type=\"RT_GROUP\" oid=\"G1\" name=\"g\" "
         L"Section=\"\" order=\"-1\" kvmID=\"0\"/></group></item><item type=\"RT_SIGNAL\" detail=\"true\"><list><item "
         L"type=\"RT_SIGNAL\" oid=\"S1\" name=\"cam\" Section=\"\" order=\"-1\" kvmID=\"0\"/></list><group/></item></record>"},
        {"move by ids", [&] { return MoveResourceSTL(&signal, L"G2", {L"S1"}, 0); }, 0x2009,
         L"<record><item groupid=\"G2\"><oid_list><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"\" Section=\"\" "
         L"order=\"-1\" kvmID=\"0\"/></oid_list></item></record>"},
        {"copy to groups",
         [&] {
             return CopyResourceToGroup(&signal, {L"G1", L"G2"}, {cam}, end, 0);
         },
         0x2013,
         L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G1\"><list>" + camHeader +
             L"</list><group/></item><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G2\"><list>" + camHeader +
             L"</list><group/></item></record>"},
        {"copy to no group", [&] { return CopyResourceToGroup(&signal, {}, {cam}, end, 0); }, 0x2013, L"<record/>"},
        {"remove by set of ids",
         [&] {
             return RemoveResourceByIDSTL_2(signal, {L"b", L"a"}, end, 0);
         },
         0x2008,
         L"<record><item type=\"RT_SIGNAL\" oid=\"a\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"/><item "
         L"type=\"RT_SIGNAL\" oid=\"b\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record>"},
        {"remove by name", [&] { return RemoveResourceByNameSTL(&signal, {L"cam"}, end, 0); }, 0x2008,
         L"<record><item type=\"RT_SIGNAL\" oid=\"\" name=\"cam\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record>"},
        {"remove from group", [&] { return RemoveResourceByIDAndGroupSTL(&signal, {L"S1"}, L"G1", end, 0); }, 0x2014,
         L"<record><item><resource><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"\" Section=\"\" order=\"-1\" "
         L"kvmID=\"0\"/>"
         L"</resource><groupid>G1</groupid></item></record>"},
        {"remove processor",
         [&] {
             return RemoveProcessorByIDAndSysID({{L"P1", L"7"}}, end, 0);
         },
         0x2016,
         L"<record><item><first type=\"RT_PROCESSOR\" oid=\"P1\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"/>"
         L"<second>7</second></item></record>"},
        {"refresh group", [&] { return RefreshGroupResourceSTL(&signal, L"G1", 0, end); }, 0x2012,
         L"<record><item type=\"RT_SIGNAL\" groupid=\"G1\"/></record>"},
        {"split screen", [&] { return ApplySplitScreenResourceSTL(&split, end, 0); }, 0x9009,
         L"<record><wallid>W</wallid><splitScreenID>P</splitScreenID><topHeightDisable>1</topHeightDisable>"
         L"<leftWidthDisable>0</leftWidthDisable><rightWidthDisable>0</rightWidthDisable><list><item><splitScreenArea>"
         L"<left>-100</left><top>2</top><width>3</width><height>4</height></splitScreenArea></item></list></record>"},
        {"monitoring list", [&] { return SetDeviceMonitoringList1(mon, end, 0); }, 0x5010,
         L"<record><item><oid>M1</oid><device>" + camHeader + L"</device></item></record>"},
        {"online states", [&] { return SetDeviceOnlineStatus(&onlineStates, end, 0); }, 0x5009,
         L"<record><item oid=\"S1\" type=\"RT_SIGNAL\"><status>true</status></item></record>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Sent();
        EXPECT_EQ(ResultStatus(c.call()), 0u);
        ASSERT_TRUE(master->WaitRequests(before + 1));
        const auto r = Last();
        EXPECT_EQ(r.header.code, c.code);
        EXPECT_EQ(r.header.marker, 0x8877u);
        EXPECT_EQ(fake::Canonical(r.body), fake::Canonical(fake::kRequestHead + c.record + L"</request>"));
    }
    EXPECT_TRUE(data.empty()); // moved into the request
}

TEST_F(ResourceRequests, WrongTypeIsRefusedAndSendsNothing)
{
    std::wstring end = L"keep";
    const TVK_RES_TYPE user = RT_USER, signal = RT_SIGNAL;
    const std::size_t before = Sent();
    const std::uint64_t wrong = MakeResult(kModuleProtocol, 0x1007);
    TVK_RESOURCE cam(L"S1", RT_SIGNAL, L"cam", 0);
    EXPECT_EQ(AddResourceSTL_s(&user, L"", {Res(RT_SIGNAL, L"S1", L"c")}, end, 1000), wrong);
    EXPECT_EQ(UpdateResourceSTL(&user, L"", {&cam}, end, 1000), wrong);
    EXPECT_EQ(ModifyResourceSTLEx(&user, {Res(RT_USER, L"U", L"u"), Res(RT_SIGNAL, L"S1", L"c")}, end, 1000), wrong);
    EXPECT_EQ(ModifyResourceListsSTL({{RT_USER, {Res(RT_USER, L"U", L"u")}}, {RT_USER, {Res(RT_SIGNAL, L"S1", L"c")}}},
                                     end, 1000),
              wrong);
    // Nothing to ask: success without a request.
    TVK_RESOURCE_LIST out;
    const std::wstring empty;
    EXPECT_EQ(GetMultiResourceDetailByIDSTL(&signal, {&empty, nullptr}, out, 1000, end), kProtocolOk);
    std::list<DEVICE_OPTION_VALUE> options;
    EXPECT_EQ(GetResourceCopy(&signal, L"G", {Res(RT_USER, L"U", L"u")}, options, end, 1000), kProtocolOk);
    std::list<QUERY_PARENT_GROUP> parents;
    EXPECT_EQ(QueryMultiResourceParentGroup({}, parents, 1000, end), kProtocolOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(end, L"keep");
}

TEST_F(ResourceRequests, NotInitialisedTouchesNothing)
{
    fake::DropGlobals();
    std::wstring end = L"keep";
    const TVK_RES_TYPE signal = RT_SIGNAL;
    TVK_RESOURCE_LIST out{Res(RT_SIGNAL, L"x", L"x")};
    const std::uint64_t notInit = MakeResult(kModuleNotInit, kStatusNotInitialised);
    EXPECT_EQ(EnumResourceByTypeSTL(&signal, out, false, 1000, end), notInit);
    EXPECT_EQ(EnumResourceByTypeExSTL(&signal, out, false, 1000, end), notInit);
    std::list<QUERY_PARENT_GROUP> parents;
    EXPECT_EQ(QueryMultiResourceParentGroup({}, parents, 1000, end), notInit);
    EXPECT_EQ(RemoveResourceByIDSTL(signal, {L"a"}, end, 1000), notInit);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(end, L"keep");
}

TEST_F(ResourceRequests, StatusOneStillReadsAndMissingEndKeepsTheCallersText)
{
    const TVK_RES_TYPE signal = RT_SIGNAL;
    Answer(
        L"<response><status>1</status><record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"
        L"<item type=\"RT_SIGNAL\" oid=\"S1\" name=\"one\"/></list><group><item type=\"RT_GROUP\" oid=\"G1\"/></group>"
        L"</item><item type=\"RT_SIGNAL\" detail=\"false\"><list><item type=\"RT_SIGNAL\" oid=\"S2\" name=\"two\"/>"
        L"</list></item></record></response>");
    std::wstring end = L"caller's";
    const std::wstring a = L"S1", b = L"S2";
    TVK_RESOURCE_LIST out{Res(RT_SIGNAL, L"old", L"old")};
    EXPECT_EQ(GetMultiResourceDetailByIDSTL(&signal, {&a, &b}, out, 0xFFFFFFFF, end), 1u);
    std::vector<std::wstring> oids;
    for (const auto &r : out)
        oids.push_back(r->oid);
    EXPECT_EQ(oids, (std::vector<std::wstring>{L"old", L"S1", L"G1", L"S2"})); // appended: entries, then groups
    EXPECT_EQ(end, L"caller's");

    // Status 2: status and end only.
    Answer(fake::Reply(2, L"<record><item type=\"RT_SIGNAL\"><list><item oid=\"S9\"/></list></item></record>", L"E.2"));
    TVK_RESOURCE_PTR one;
    EXPECT_EQ(GetResourceDetailByIDSTL(&signal, L"S9", one, 1000, end), 2u);
    EXPECT_FALSE(one);
    EXPECT_EQ(end, L"E.2");
}

TEST_F(ResourceRequests, SingleDetailPicksByExactIdAndUserNamesIgnoreCase)
{
    Answer(fake::Reply(
        0, L"<record><item type=\"RT_USER\" detail=\"true\"><list>"
           L"<item type=\"RT_USER\" oid=\"U1x\" name=\"Bob\"/><item type=\"RT_USER\" oid=\"U1\" name=\"BOB\"/>"
           L"</list></item></record>"));
    const TVK_RES_TYPE user = RT_USER, signal = RT_SIGNAL;
    std::wstring end;
    TVK_RESOURCE_PTR found;
    EXPECT_EQ(GetResourceDetailByIDSTL(&user, L"U1", found, 1000, end), 0u);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->oid, L"U1");
    found.reset();
    EXPECT_EQ(GetResourceDetailByNameSTL(&user, L"bob", found, 1000, end), 0u);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->oid, L"U1x");

    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"
                          L"<item type=\"RT_SIGNAL\" oid=\"S1\" name=\"Cam\"/></list></item></record>"));
    found.reset();
    EXPECT_EQ(GetResourceDetailByNameSTL(&signal, L"cam", found, 1000, end), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(GetResourceDetailByNameSTL(&signal, L"Cam", found, 1000, end), 0u);
    ASSERT_TRUE(found);
}

TEST_F(ResourceRequests, TimeOutsAreRaisedPerResourceAndZeroSendsWithoutWaiting)
{
    // The master answers after 1.2 s.
    Handle([](const fake::Received &) -> std::optional<std::wstring> {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return fake::Reply(0);
    });
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::wstring end;
    const std::uint64_t timedOut = MakeResult(kModuleProtocol, kStatusTimedOut);
    // Raised to 3000 ms for one resource.
    EXPECT_EQ(ResultStatus(AddResourceSTL_s(&signal, L"", {Res(RT_SIGNAL, L"S", L"s")}, end, 100)), 0u);
    EXPECT_EQ(ResultStatus(RemoveResourceByIDSTL(signal, {L"S"}, end, 100)), 0u);
    TVK_RESOURCE_LIST out;
    SEARCH_RESOURCE_CONDITION cond;
    cond.type = RT_SIGNAL;
    EXPECT_EQ(ResultStatus(SearchResourceSTLEx(cond, out, 500, nullptr)), 0u);
    // Passed as given.
    EXPECT_EQ(RefreshGroupResourceSTL(&signal, L"G", 100, end), timedOut);
    EXPECT_EQ(EnumResourceByTypeSTL(&signal, out, false, 100, end), timedOut);
    // 0: sent, not awaited.
    const auto started = std::chrono::steady_clock::now();
    const std::size_t before = Sent();
    EXPECT_EQ(RefreshGroupResourceSTL(&signal, L"G", 0, end), kProtocolOk);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_TRUE(master->WaitRequests(before + 1));
}

TEST_F(ResourceRequests, SearchHandsTheRequestIdOverBeforeWaiting)
{
    Handle([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    SEARCH_RESOURCE_CONDITION cond;
    cond.type = RT_SIGNAL;
    int id = 0;
    std::list<std::shared_ptr<SEARCH_RESOURCE>> out;
    auto waiting = std::async(std::launch::async, [&] { return SearchResourceSTLEx_2(cond, out, 20000, &id); });
    ASSERT_TRUE(master->WaitRequests(1));
    EXPECT_EQ(std::uint32_t(id), Last().header.requestId);
    client->CancelRequest(Last().header.requestId);
    EXPECT_EQ(waiting.get(), MakeResult(kModuleProtocol, kStatusCancelled));
}

TEST_F(ResourceRequests, SearchResultsAreAppendedAndGroupsIgnored)
{
    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list><item type=\"RT_SIGNAL\" oid=\"S1\" group=\"G\"/>"
                          L"</list><group><item type=\"RT_GROUP\" oid=\"G\"/></group></item></record>"));
    SEARCH_RESOURCE_CONDITION cond;
    cond.type = RT_SIGNAL;
    std::list<std::shared_ptr<SEARCH_RESOURCE>> found(1);
    EXPECT_EQ(ResultStatus(SearchResourceSTLEx_2(cond, found, 1000, nullptr)), 0u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.back()->resource->oid, L"S1");
    EXPECT_EQ(found.back()->group, L"G");
    TVK_RESOURCE_LIST plain;
    EXPECT_EQ(ResultStatus(SearchResourceSTLEx(cond, plain, 1000, nullptr)), 0u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain.front()->oid, L"S1");
}

// 4500 signals in pages of 2000: three full or partial pages and an empty one,
// each page after the last name received.
TEST_F(ResourceRequests, EnumerationByTypePagesAfterTheLastName)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < 4500; ++i) {
        wchar_t buf[16];
        std::swprintf(buf, 16, L"S%04d", i);
        names.push_back(buf);
    }
    std::mutex m;
    std::vector<std::wstring> begins;
    Handle([&](const fake::Received &r) -> std::optional<std::wstring> {
        pugi::xml_document doc;
        doc.load_string(pugi::as_utf8(r.body).c_str());
        pugi::xml_node item = doc.child("request").child("record").child("item");
        const std::wstring begin = pugi::as_wide(item.attribute("begin").value());
        const unsigned count = item.attribute("count").as_uint();
        {
            std::lock_guard<std::mutex> g(m);
            begins.push_back(begin);
        }
        auto it = begin.empty() ? names.begin() : std::upper_bound(names.begin(), names.end(), begin);
        std::wstring list;
        for (unsigned n = 0; it != names.end() && n < count; ++it, ++n)
            list += L"<item type=\"RT_SIGNAL\" oid=\"O" + *it + L"\" name=\"" + *it + L"\"/>";
        return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>" + list +
                                  L"</list></item></record>");
    });
    const TVK_RES_TYPE signal = RT_SIGNAL;
    TVK_RESOURCE_LIST out{Res(RT_SIGNAL, L"stale", L"stale")};
    std::wstring end;
    EXPECT_EQ(EnumResourceByTypeExSTL(&signal, out, false, 10000, end), kProtocolOk);
    ASSERT_EQ(out.size(), 4500u);
    EXPECT_EQ(out.front()->name, L"S0000");
    EXPECT_EQ(out.back()->name, L"S4499");
    EXPECT_EQ(begins, (std::vector<std::wstring>{L"", L"S1999", L"S3999", L"S4499"}));

    // A failed first page is the list's failure, its status passed up.
    Answer(fake::Reply(MakeResult(0x30001, 5)));
    EXPECT_EQ(EnumResourceByTypeExSTL(&signal, out, false, 1000, end), MakeResult(0x30001, 5));
    EXPECT_TRUE(out.empty());
}

// A page that fails after full pages fails the list: the pages read before
// it are not handed over as the whole type, and its status is answered.
TEST_F(ResourceRequests, EnumerationByTypeFailsWithAPageThatFails)
{
    std::atomic<int> pages{0};
    Handle([&](const fake::Received &) -> std::optional<std::wstring> {
        if (pages.fetch_add(1) == 1)
            return fake::Reply(MakeResult(0x10001, 0x1001));
        std::wstring list;
        for (int n = 0; n < 2000; ++n)
            list += L"<item type=\"RT_MATRIX\" oid=\"M" + std::to_wstring(pages.load() * 10000 + n) + L"\" name=\"M" +
                    std::to_wstring(pages.load() * 10000 + n) + L"\"/>";
        return fake::Reply(0, L"<record><item type=\"RT_MATRIX\" detail=\"false\"><list>" + list +
                                  L"</list></item></record>");
    });
    const TVK_RES_TYPE matrix = RT_MATRIX;
    TVK_RESOURCE_LIST out;
    std::wstring end;
    EXPECT_EQ(EnumResourceByTypeExSTL(&matrix, out, false, 10000, end), MakeResult(0x10001, 0x1001));
    EXPECT_TRUE(out.empty()) << out.size() << " records of the first page handed over";
    EXPECT_EQ(pages.load(), 2) << "no page asked after the failed one";
}

TEST_F(ResourceRequests, GroupEnumerationTakesTheFirstGroupOfTheType)
{
    Answer(fake::Reply(
        0, L"<record><item type=\"RT_USER\" groupid=\"U.ROOT\"><list><item type=\"RT_USER\" oid=\"U\"/>"
           L"</list></item><item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\" detail=\"false\"><list>"
           L"<item type=\"RT_SIGNAL\" oid=\"S1\"/></list><group><item type=\"RT_GROUP\" oid=\"G1\"/></group>"
           L"</item></record>"));
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::wstring group, end;
    TVK_RESOURCE_LIST out;
    EXPECT_EQ(ResultStatus(EnumResourceByGroupSTL(&signal, group, out, false, 1000, end)), 0u);
    EXPECT_EQ(group, L"RT_SIGNAL.ROOT.ID");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front()->oid, L"S1");
    EXPECT_EQ(out.back()->oid, L"G1");
    // Another group id matches nothing: the output stays.
    group = L"G7";
    EXPECT_EQ(ResultStatus(EnumResourceByGroupSTL(&signal, group, out, false, 1000, end)), 0u);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(group, L"G7");
}

TEST_F(ResourceRequests, XmlUiFallsBackToCommonAndElseKeepsTheText)
{
    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list><item model=\"COMMON\"><xml><a/></xml></item>"
                          L"<item model=\"vga\"><xml/></item><item model=\"common\"><xml><b/></xml></item>"
                          L"<item model=\"DVI\"><xml><c/></xml></item></list></item></record>"));
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::wstring xml = L"old", end;
    EXPECT_EQ(ResultStatus(EnumResourceXmlUISTL(&signal, L"dvi", xml, 1000, end)), 0u);
    EXPECT_NE(xml.find(L"<c"), std::wstring::npos);
    // VGA has an empty text: the last "common" wins.
    EXPECT_EQ(ResultStatus(EnumResourceXmlUISTL(&signal, L"VGA", xml, 1000, end)), 0u);
    EXPECT_NE(xml.find(L"<b"), std::wstring::npos);
    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list><item model=\"x\"><xml><d/></xml></item></list>"
                          L"</item></record>"));
    xml = L"old";
    EXPECT_EQ(ResultStatus(EnumResourceXmlUISTL(&signal, L"VGA", xml, 1000, end)), 0u);
    EXPECT_EQ(xml, L"old");
}

TEST_F(ResourceRequests, EnumerationAsXmlUsesMarkerZeroAndHandsTheReplyOver)
{
    const std::wstring refused = fake::Reply(MakeResult(0x30001, 0x44));
    Answer(refused);
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::wstring reply;
    EXPECT_EQ(EnumResourceByTypeAsXML(&signal, reply, true, 1000), kProtocolOk);
    EXPECT_EQ(reply, refused);
    EXPECT_EQ(Last().header.marker, 0u);
    EXPECT_EQ(Last().header.code, 0x2004u);

    Handle([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const std::size_t before = Sent();
    auto waiting = std::async(std::launch::async, [&] { return EnumResourceByTypeAsXML(&signal, reply, true, 20000); });
    ASSERT_TRUE(master->WaitRequests(before + 1));
    master->DropClient();
    EXPECT_EQ(waiting.get(), MakeResult(kModuleProtocol, kStatusConnectionLost));
    EXPECT_NE(reply.find(L"<status>" + std::to_wstring(MakeResult(kModuleProtocol, kStatusConnectionLost))),
              std::wstring::npos);
}

TEST_F(ResourceRequests, ParentGroupAndPropertyReplies)
{
    Answer(fake::Reply(1, L"<record><item><list><item type=\"RT_GROUP\" oid=\"G1\" name=\"g\"/></list>"
                          L"<leaf type=\"RT_SIGNAL\" oid=\"S1\"/></item></record>"));
    const TVK_RES_TYPE signal = RT_SIGNAL;
    std::wstring end;
    QUERY_PARENT_GROUP parent;
    // Status 1 leaves the single form's record unchanged; the multi form reads it.
    EXPECT_EQ(QueryResourceParentGroup(&signal, L"S1", parent, 1000, end), 1u);
    EXPECT_FALSE(parent.leaf);
    std::list<QUERY_PARENT_GROUP> parents;
    EXPECT_EQ(QueryMultiResourceParentGroup({Res(RT_SIGNAL, L"S1", L"")}, parents, 1000, end), 1u);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents.front().leaf->oid, L"S1");
    Answer(fake::Reply(0, L"<record><item><list><item type=\"RT_GROUP\" oid=\"G1\" name=\"g\"/></list>"
                          L"<leaf type=\"RT_SIGNAL\" oid=\"S1\"/></item></record>"));
    EXPECT_EQ(QueryResourceParentGroup(&signal, L"S1", parent, 1000, end), 0u);
    ASSERT_TRUE(parent.leaf);
    ASSERT_EQ(parent.groups.size(), 1u);
    EXPECT_EQ(parent.groups.front()->name, L"g");

    Answer(fake::Reply(0, L"<record>answer text</record>"));
    std::wstring data = L"question";
    EXPECT_EQ(ResultStatus(ZORQ_ResPropity(L"S1", data, 1000)), 0u);
    EXPECT_EQ(data, L"answer text");
}

} // namespace

namespace {

TEST_F(ResourceRequests, DeviceChannelParameters)
{
    NERK_CHANNEL_PARAM ch;
    ch.channelDevID = L"D1";
    ch.channel = L"-1";
    ch.channelType = L"audio";
    ch.isInput = true;
    DEVICE_OPTION_VALUE v;
    v.oid = L"volume";
    v.value = L"5";
    ch.value = {v};
    std::wstring end;
    EXPECT_EQ(ResultStatus(SetDeviceChannelParamSTL(L"N1", RT_NERK, {ch}, end, 1000)), 0u);
    EXPECT_EQ(Last().header.code, 0x5011u);
    EXPECT_EQ(fake::Canonical(Last().body),
              fake::Canonical(L"<request version=\"1\"><record><item deviceid=\"N1\" type=\"RT_NERK\"><params><item "
                              L"channelDevID=\"D1\" channel=\"-1\" channelType=\"audio\" isInput=\"true\"><value><item "
                              L"oid=\"volume\" value=\"5\" portlink=\"\"/></value></item></params></item></record>"
                              L"</request>"));
    EXPECT_EQ(ResultStatus(SetMultiDeviceChannelParamSTL({}, end, 1000)), 0u);
    EXPECT_EQ(fake::Canonical(Last().body), fake::Canonical(L"<request version=\"1\"><record/></request>"));

    // Two device answers: the single form keeps the first one's channels.
    Answer(fake::Reply(0, L"<record><item deviceid=\"N1\" type=\"RT_NERK\"><params><item channelDevID=\"A\" "
                          L"channel=\"1\" isInput=\"false\"/></params></item><item deviceid=\"N2\" type=\"RT_NERK\">"
                          L"<params><item channelDevID=\"B\"/></params></item></record>"));
    std::list<NERK_CHANNEL_PARAM> out(3);
    EXPECT_EQ(ResultStatus(GetDeviceChannelParamSTL(L"N1", RT_NERK, {ch}, out, end, 1000)), 0u);
    EXPECT_EQ(Last().header.code, 0x5012u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().channelDevID, L"A");
    std::list<NERK_DEVICE_CHANNEL_PARAM> all;
    EXPECT_EQ(ResultStatus(GetMultiDeviceChannelParamSTL({}, all, end, 1000)), 0u);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.back().deviceid, L"N2");
    EXPECT_EQ(all.back().type, RT_NERK);
    // No answers: the caller's list stays.
    Answer(fake::Reply(0, L"<record/>"));
    EXPECT_EQ(ResultStatus(GetDeviceChannelParamSTL(L"N1", RT_NERK, {}, out, end, 1000)), 0u);
    EXPECT_EQ(out.size(), 1u);
}

// What one part of a change names, read from the document the fake master
// received: the lists under "record", each counted as one, and their records.
struct PartRead {
    std::size_t counted = 0, entries = 0, groups = 0;
    std::vector<std::string> types, groupIds;
};

PartRead ReadPart(const std::wstring &body)
{
    pugi::xml_document d;
    d.load_buffer(body.data(), body.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar);
    PartRead out;
    for (pugi::xml_node l : d.document_element().child("record").children("item")) {
        ++out.counted;
        out.types.push_back(l.attribute("type").value());
        out.groupIds.push_back(l.attribute("groupid").value());
        for (pugi::xml_node r : l.child("list").children("item"))
            out.entries += r ? 1 : 0;
        for (pugi::xml_node r : l.child("group").children("item"))
            out.groups += r ? 1 : 0;
    }
    out.counted += out.entries + out.groups;
    return out;
}

// An add, update or modify of one list goes as one request while the list
// and its records are at most the 1,024 records the master takes a change
// (the list counting one, as the master counts); a longer one in parts of
// at most that many, in order, each with the list's type and group, the
// first part that fails ending it.
TEST_F(ResourceRequests, AChangeOfOneListGoesInPartsOnlyWhenItNamesMoreThanTheMasterTakes)
{
    const TVK_RES_TYPE signal = RT_SIGNAL;
    const auto signals = [](std::size_t n) {
        TVK_RESOURCE_LIST out{Res(RT_GROUP, L"G.sub", L"sub")};
        for (std::size_t i = 1; i < n; ++i)
            out.push_back(Res(RT_SIGNAL, L"S" + std::to_wstring(i), L"s" + std::to_wstring(i)));
        return out;
    };
    struct Case {
        const char *what;
        std::uint32_t code;
        std::function<std::uint64_t(const TVK_RESOURCE_LIST &, std::wstring &)> call;
        std::string groupId; // each part's, as sent
    };
    const std::vector<Case> cases = {
        {"add", 0x2006,
         [&](const TVK_RESOURCE_LIST &l, std::wstring &end) { return AddResourceSTL_s(&signal, L"G", l, end, 1000); },
         "G"},
        {"update", 0x2017,
         [&](const TVK_RESOURCE_LIST &l, std::wstring &end) { return UpdateResourceSTL_s(&signal, L"G", l, end, 1000); },
         "G"},
        {"modify", 0x2007,
         [&](const TVK_RESOURCE_LIST &l, std::wstring &end) { return ModifyResourceSTLEx(&signal, l, end, 1000); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring end;
        // 1,023 records and their list: one request, as before the bound.
        Answer(fake::Reply(0));
        std::size_t before = Sent();
        EXPECT_EQ(ResultStatus(c.call(signals(1023), end)), 0u);
        ASSERT_EQ(Sent(), before + 1);
        PartRead one = ReadPart(Last().body);
        EXPECT_EQ(Last().header.code, c.code);
        EXPECT_EQ(one.counted, 1024u);
        EXPECT_EQ(one.groups, 1u);
        // 1,024 records: with their list one more than the master takes.
        before = Sent();
        EXPECT_EQ(ResultStatus(c.call(signals(1024), end)), 0u);
        EXPECT_EQ(Sent(), before + 2);

        // 2,500 records: three parts of at most 1,024, every record once,
        // the group record first.
        before = Sent();
        EXPECT_EQ(ResultStatus(c.call(signals(2500), end)), 0u);
        const auto requests = master->Requests();
        ASSERT_EQ(requests.size(), before + 3);
        std::size_t entries = 0, groups = 0;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header.code, c.code);
            const PartRead part = ReadPart(requests[i].body);
            EXPECT_LE(part.counted, 1024u);
            EXPECT_EQ(part.types, std::vector<std::string>{"RT_SIGNAL"});
            EXPECT_EQ(part.groupIds, std::vector<std::string>{c.groupId});
            EXPECT_EQ(part.groups, i == before ? 1u : 0u);
            entries += part.entries;
            groups += part.groups;
        }
        EXPECT_EQ(entries, 2499u);
        EXPECT_EQ(groups, 1u);

        // A refused part ends it with its status and end stamp: no part after it.
        Answer(fake::Reply(0x1012, L"", L"E.refused"));
        before = Sent();
        EXPECT_EQ(ResultStatus(c.call(signals(2500), end)), 0x1012u);
        EXPECT_EQ(end, L"E.refused");
        // The call waits for each part's answer, which the fake master gives
        // after it has counted the part: a part after the refused one would
        // be counted before the call returned.
        EXPECT_EQ(Sent(), before + 1);
    }
}

// The body of a change as the master measures it (its header's length).
constexpr std::uint32_t kChangeBodyBound = 4u << 20;

// A camera record of large text, as a lower platform with long names gives
// them: its name and a description of `text` characters.
std::shared_ptr<SIGNAL_RESOURCE> LargeCamera(std::size_t n, std::size_t text)
{
    auto s = Res<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.cam" + std::to_wstring(n),
                                  std::wstring(300, L'n') + std::to_wstring(n));
    s->model = L"GB28181";
    s->extra[L"description"] = std::wstring(text, L'd');
    return s;
}

// A publication of lists of records of large text (1,100 cameras, each over
// 4 KiB of text) goes in parts within both of the master's bounds, by its
// records and by its body's bytes: every part passes, every record goes
// once, in order, and a part ends only where the next record would pass
// the byte bound.
TEST_F(ResourceRequests, AChangeOfRecordsOfLargeTextGoesInPartsWithinTheMastersByteBound)
{
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists(2);
    std::size_t n = 0;
    for (auto &l : lists) {
        l.type = RT_SIGNAL;
        l.detail = true;
        l.groupid = L"G" + std::to_wstring(n);
        for (int i = 0; i < 550; ++i)
            l.entries.push_back(LargeCamera(n++, 2000));
    }
    std::wstring end;
    const std::size_t before = Sent();
    EXPECT_EQ(ResultStatus(UpdateResourceSTLEx_s(&lists, end, 1000)), 0u);
    const auto requests = master->Requests();
    ASSERT_GT(requests.size(), before + 1);
    std::vector<std::wstring> sent;
    for (std::size_t i = before; i < requests.size(); ++i) {
        SCOPED_TRACE(i - before);
        EXPECT_EQ(requests[i].header.code, 0x2017u);
        EXPECT_LE(requests[i].header.bodyLength, kChangeBodyBound);
        if (i + 1 < requests.size()) { // full: one camera more (some 5 KiB) would pass
            EXPECT_GT(requests[i].header.bodyLength, kChangeBodyBound - 8 * 1024);
        }
        EXPECT_LE(ReadPart(requests[i].body).counted, 1024u);
        pugi::xml_document d;
        d.load_buffer(requests[i].body.data(), requests[i].body.size() * sizeof(wchar_t), pugi::parse_default,
                      pugi::encoding_wchar);
        for (pugi::xml_node l : d.document_element().child("record").children("item"))
            for (pugi::xml_node r : l.child("list").children("item"))
                sent.push_back(pugi::as_wide(r.attribute("oid").value()));
    }
    ASSERT_EQ(sent.size(), 1100u);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], L"RT_SIGNAL.cam" + std::to_wstring(i));
}

// Changes of headers (a delete of ids, a scene's new members) are split by
// the bytes of their bodies too: a delete within 4 MiB a request, a
// scene's members within the 1 MiB of a plain request.
TEST_F(ResourceRequests, AChangeOfLongHeadersGoesInPartsWithinTheMastersByteBound)
{
    struct Case {
        const char *what;
        std::uint32_t code;
        std::uint32_t bound;
        std::function<std::uint64_t(std::wstring &)> call;
    };
    std::list<std::wstring> longIds;
    for (int i = 0; i < 1000; ++i)
        longIds.push_back(L"RT_SIGNAL." + std::wstring(2100, L'i') + std::to_wstring(i));
    TVK_RESOURCE_LIST members;
    for (int i = 0; i < 1000; ++i)
        members.push_back(Res(RT_SIGNAL, L"RT_SIGNAL.m" + std::to_wstring(i), std::wstring(600, L'n')));
    const TVK_RES_TYPE signal = RT_SIGNAL;
    const Case cases[] = {
        {"a delete of long ids", 0x2008, kChangeBodyBound,
         [&](std::wstring &end) { return RemoveResourceByIDSTL(signal, longIds, end, 1000); }},
        {"a scene's members", 0x2019, 1u << 20,
         [&](std::wstring &end) { return AddResource2SceneSTL(L"RT_SCENE.s", members, end, 1000); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring end;
        const std::size_t before = Sent();
        EXPECT_EQ(ResultStatus(c.call(end)), 0u);
        const auto requests = master->Requests();
        ASSERT_GT(requests.size(), before + 1);
        std::size_t headers = 0;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header.code, c.code);
            EXPECT_LE(requests[i].header.bodyLength, c.bound);
            std::size_t at = 0;
            while ((at = requests[i].body.find(L"oid=\"RT_SIGNAL.", at)) != std::wstring::npos) {
                ++headers;
                ++at;
            }
        }
        EXPECT_EQ(headers, 1000u);
    }
}

// A record whose text alone passes the byte bound would be refused in any
// request that holds it: the change is refused before anything is sent.
TEST_F(ResourceRequests, ARecordOverTheByteBoundAloneIsRefusedAndNothingIsSent)
{
    const TVK_RES_TYPE signal = RT_SIGNAL;
    TVK_RESOURCE_LIST cameras{LargeCamera(1, 10), LargeCamera(2, std::size_t(kChangeBodyBound) / 2),
                              LargeCamera(3, 10)};
    std::wstring end = L"kept";
    const std::size_t before = Sent();
    EXPECT_EQ(UpdateResourceSTL_s(&signal, L"G", cameras, end, 1000), MakeResult(kModuleNotInit, 0x1012));
    const std::list<std::wstring> names{L"a", std::wstring(kChangeBodyBound / 2, L'n')};
    EXPECT_EQ(RemoveResourceByNameSTL(&signal, names, end, 1000), MakeResult(kModuleNotInit, 0x1012));
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(end, L"kept");
}

// Where two lists meet at a part's last places: a list counts one beside its
// records, so a list that begins at a part's 1,024th place goes to the next
// part, and one that begins at its 1,023rd fills the part to 1,024.
TEST_F(ResourceRequests, TwoListsMeetingAtAPartsLastPlacesAreCountedAsTheMasterCounts)
{
    struct Case {
        std::size_t firstList;
        std::vector<std::size_t> counted; // each part's, as the master counts
    };
    const Case cases[] = {
        {1022, {1023, 6}}, // the first list ends at the 1,023rd place
        {1021, {1024, 5}}, // the second begins at the 1,023rd
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstList);
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists(2);
        std::size_t n = 0;
        for (auto &l : lists) {
            l.type = RT_SIGNAL;
            l.groupid = L"G" + std::to_wstring(n);
            const std::size_t count = &l == &lists.front() ? c.firstList : 5;
            for (std::size_t i = 0; i < count; ++i, ++n)
                l.entries.push_back(Res(RT_SIGNAL, L"S" + std::to_wstring(n), L"s" + std::to_wstring(n)));
        }
        std::wstring end;
        const std::size_t before = Sent();
        EXPECT_EQ(ResultStatus(UpdateResourceSTLEx_s(&lists, end, 1000)), 0u);
        const auto requests = master->Requests();
        std::vector<std::size_t> counted;
        for (std::size_t i = before; i < requests.size(); ++i)
            counted.push_back(ReadPart(requests[i].body).counted);
        EXPECT_EQ(counted, c.counted);
    }
}

} // namespace
