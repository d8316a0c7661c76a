// Resource requests, server records, rights, log pages, parent groups,
// operation results and search hits.
#include "CodecTestUtil.h"

#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

namespace svc {
namespace {
using namespace svctest;

TEST(ResourceRequests, ListsDecodedFromHandWrittenRequests)
{
    {
        Node root = LoadRequest(L"<request version=\"1\"><record><item type=\"RT_SIGNAL\"/><item type=\"RT_WALL\"/>"
                                L"<item type=\"rt_signal\"/></record></request>");
        Node r = Record(root);
        std::set<int32_t> types;
        xml_read_type_set(r, types);
        EXPECT_EQ(types, (std::set<int32_t>{RT_SIGNAL, RT_WALL}));
    }
    {
        Node root = LoadRequest(
            L"<request><record><item type=\"RT_PROCESSOR\" model=\"M1\"/><item model=\"M2\"/></record></request>");
        Node r = Record(root);
        std::list<TYPE_MODEL_ENTRY> list;
        xml_read_type_model_list(r, list);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.front().type, RT_PROCESSOR);
        EXPECT_EQ(list.front().model, L"M1");
        EXPECT_EQ(list.back().type, 0);
    }
    {
        Node root = LoadRequest(
            L"<request><record><item type=\"RT_MODE\" detail=\"True\" isPad=\"1\" groupid=\"G1\"/></record></request>");
        Node r = Record(root);
        std::list<ENUM_RESOURCE_BY_GROUP> list;
        xml_read_enum_by_group_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().type, RT_MODE);
        EXPECT_TRUE(list.front().detail);
        EXPECT_FALSE(list.front().isPad); // "1" is not "true"
        EXPECT_EQ(list.front().groupid, L"G1");
    }
}

TEST(ResourceRequests, BatchEnumerationValueRules)
{
    struct Case {
        const wchar_t *attrs;
        uint32_t count;
        bool lower;
        bool inter;
        const wchar_t *begin;
    };
    const Case cases[] = {
        {L"type=\"RT_SIGNAL\"", 0, false, false, L""},
        {L"count=\"-5\" lower=\"true\"", 0, true, false, L""},
        {L"count=\"0x10\" InterSignal=\"TRUE\" begin=\"S.9\"", 16, false, true, L"S.9"},
        // An absurd count is only a number: nothing is allocated from it.
        {L"count=\"4294967295\"", 4294967295u, false, false, L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count);
        Node root = LoadRequest(std::wstring(L"<request><record><item ") + c.attrs + L"/></record></request>");
        Node r = Record(root);
        std::list<ENUM_RESOURCE_BY_BATCH> list;
        xml_read_enum_by_batch_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().count, c.count);
        EXPECT_EQ(list.front().lower, c.lower);
        EXPECT_EQ(list.front().InterSignal, c.inter);
        EXPECT_EQ(list.front().begin, c.begin);
    }
}

TEST(ResourceRequests, PairsSearchesGroupAndRightQueries)
{
    Node root = LoadRequest(
        L"<request><record>"
        L"<item><first type=\"RT_SIGNAL\" oid=\"S.1\" name=\"\u4fe1\u53f7\" kvmID=\"7\"/><second>G.2</second></item>"
        L"</record></request>");
    Node r = Record(root);
    std::list<RESOURCE_TEXT_PAIR> pairs;
    xml_read_resource_pair_list(r, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    ASSERT_TRUE(pairs.front().first);
    EXPECT_EQ(pairs.front().first->type, RT_SIGNAL);
    EXPECT_EQ(pairs.front().first->oid, L"S.1");
    EXPECT_EQ(pairs.front().first->name, L"\u4fe1\u53f7");
    EXPECT_EQ(pairs.front().first->kvmID, 7u);
    EXPECT_EQ(pairs.front().second, L"G.2");

    Node s =
        LoadRequest(L"<request><record><item type=\"RT_SIGNAL\" like=\"True\" detail=\"false\"><list><item>cam</item>"
                    L"<item>door</item></list></item></record></request>");
    Node sr = Record(s);
    std::list<SEARCH_CONDITION> conditions;
    xml_read_search_list(sr, conditions);
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_TRUE(conditions.front().like);
    EXPECT_FALSE(conditions.front().detail);
    EXPECT_EQ(conditions.front().list, (std::list<std::wstring>{L"cam", L"door"}));

    Node q = LoadRequest(L"<request><record><item type=\"RT_WALL\"><user>RT_USER.op</user><groupid>G</groupid></item>"
                         L"<item/></record></request>");
    Node qr = Record(q);
    std::list<RIGHT_QUERY> rights;
    xml_read_right_query_list(qr, rights);
    ASSERT_EQ(rights.size(), 2u);
    EXPECT_EQ(rights.front().user, L"RT_USER.op");
    EXPECT_EQ(rights.front().type, RT_WALL);
    EXPECT_EQ(rights.back().user, L"");

    std::list<GROUP_QUERY> groups;
    Node g = LoadRequest(L"<request><record><item type=\"RT_MODE\" groupid=\"M.G\"/></record></request>");
    Node gr = Record(g);
    xml_read_group_query_list(gr, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().groupid, L"M.G");
}

TEST(ServerRecords, RelatedInfoWritesEveryFieldInOrder)
{
    PLEXA_RELATED_INFO info;
    info.version = L"2.0.0";
    info.ecn = L"RevA";
    info.softversion = L"2.0";
    info.MasterMsgPort = -1;
    info.StartupTime = 1700000000;
    info.RunningTime = 90000;
    info.oid = L"RT_USER.admin";
    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_related_info(record, info);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    EXPECT_EQ(ChildNames(r),
              "version,ecn,softversion,name,MasterMsgPort,StartupTime,RunningTime,LastRunStatus,oid,ProductName,"
              "ProductVersion");
    EXPECT_EQ(Text(r, "MasterMsgPort"), L"-1");
    EXPECT_EQ(Text(r, "RunningTime"), L"90000");
    EXPECT_EQ(Text(r, "oid"), L"RT_USER.admin");
}

TEST(ServerRecords, OnlineUsersAndIntegerList)
{
    auto user = std::make_shared<ONLINE_USER_RESOURCE>();
    user->oid = L"RT_USER.\u5f20\u4e09";
    user->name = L"\u5f20\u4e09";
    user->client = L"10.0.0.1:5000";
    user->UserAgent = L"client";
    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_online_user_list(record, {user});
    xml_write_int_list(record, {-3, 4});
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node item = r.child("item");
    EXPECT_EQ(AttrNames(item), "type,oid,name,Section,order,kvmID");
    EXPECT_EQ(Attr(item, "type"), L"RT_USER");
    EXPECT_EQ(Attr(item, "name"), L"\u5f20\u4e09");
    EXPECT_EQ(ChildNames(item), "client,time,User-Agent");
    EXPECT_EQ(CountChildren(r, "item"), 3u);
    EXPECT_STREQ(item.next_sibling("item").text().get(), "-3");

    Node empty = NewResponse();
    Node er = empty.child(L"record");
    xml_write_online_user_list(er, {});
    pugi::xml_document doc2;
    pugi::xml_node e = Reparse(empty, doc2);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e.first_child());
}

TEST(ServerRecords, UserRightsPerType)
{
    auto wall = std::make_shared<WALL_RIGHT>();
    wall->areas.push_back(WALL_AREA{L"W.1", 1, 2, 3, 4});
    auto res = std::make_shared<RESOURCE_RIGHT>();
    res->oids = {L"S.1", L"S.2"};
    std::list<GET_USER_RIGHT_RSP> list{{RT_WALL, wall}, {RT_SIGNAL, res}, {RT_NOTSUPPORTED, nullptr}};
    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_user_right_rsp_list(record, list);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node w = r.child("item");
    EXPECT_EQ(Attr(w, "type"), L"RT_WALL");
    pugi::xml_node area = w.child("list").child("item");
    EXPECT_EQ(Attr(area, "wallid"), L"W.1");
    EXPECT_EQ(ChildNames(area), "startrow,startcol,endrow,endcol");
    EXPECT_EQ(Text(area, "startrow"), L"2");
    EXPECT_EQ(Text(area, "startcol"), L"1");
    pugi::xml_node s = w.next_sibling("item");
    EXPECT_EQ(CountChildren(s.child("list"), "item"), 2u);
    EXPECT_STREQ(s.child("list").child("item").text().get(), "S.1");
    pugi::xml_node none = s.next_sibling("item");
    EXPECT_EQ(AttrNames(none), "type");
    EXPECT_FALSE(none.first_child());
}

TEST(ServerRecords, LogQueryPages)
{
    QUERYUSERLOGRESULT logs;
    logs.totalcount = 5;
    logs.beginrecord = 1;
    logs.maxcount = 2;
    logs.log.push_back({L"RT_USER.admin", L"COMMAND_USER_LOGIN", 0x0001000100001005ull, L"s", L"e", L"127.0.0.1"});
    QUERYEVENTRESULT events;
    EVENT_ENTRY ev;
    ev.deviceType = RT_PROCESSOR;
    ev.device = L"P1";
    ev.slot = 3;
    events.event.push_back(ev);
    QUERYWARNRESULT warns;

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_query_result(record, logs);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    EXPECT_EQ(ChildNames(r), "totalcount,beginrecord,maxcount,log");
    pugi::xml_node item = r.child("log").child("item");
    EXPECT_EQ(Attr(item, "user"), L"RT_USER.admin");
    EXPECT_EQ(ChildNames(item), "action,status,starttime,endtime,where");
    EXPECT_EQ(Text(item, "status"), L"281479271682053");

    Node r2 = NewResponse();
    Node rec2 = r2.child(L"record");
    xml_write_query_result(rec2, events);
    pugi::xml_document doc2;
    pugi::xml_node e = Reparse(r2, doc2).child("event").child("item");
    EXPECT_EQ(AttrNames(e), "type,device");
    EXPECT_EQ(Attr(e, "type"), L"RT_PROCESSOR");
    EXPECT_EQ(ChildNames(e), "devid,slot,time,id,code,desc,data");

    Node r3 = NewResponse();
    Node rec3 = r3.child(L"record");
    xml_write_query_result(rec3, warns);
    pugi::xml_document doc3;
    pugi::xml_node w = Reparse(r3, doc3);
    EXPECT_EQ(ChildNames(w), "totalcount,beginrecord,maxcount,warn");
    EXPECT_FALSE(w.child("warn").first_child());
}

TEST(ServerRecords, ParentGroupsTypedListsAndOperationResults)
{
    auto group = std::make_shared<GROUP_RESOURCE>();
    group->oid = L"G.1";
    group->leaf = RT_SIGNAL;
    auto leaf = std::make_shared<TVK_RESOURCE>(L"S.1", RT_SIGNAL, L"cam", 0);
    std::list<QUERY_PARENT_GROUP> parents{{{group}, leaf}, {{}, nullptr}};

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_parent_group_list(record, parents);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node first = r.child("item");
    EXPECT_EQ(Attr(first.child("list").child("item"), "oid"), L"G.1");
    EXPECT_EQ(Attr(first.child("list").child("item").child("leaf"), "type"), L"RT_SIGNAL");
    EXPECT_EQ(Attr(first.child("leaf"), "oid"), L"S.1");
    EXPECT_FALSE(first.next_sibling("item").child("leaf"));

    std::list<std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT>> ops;
    ops.push_back(
        std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>(RESOURCE_SHARED_PTR_OPRESULT{0x0004000100001002ull, leaf}));
    std::list<std::unique_ptr<TYPED_RESOURCE_LIST_WITH_GROUP>> lists;
    auto l = std::make_unique<TYPED_RESOURCE_LIST_WITH_GROUP>();
    l->type = RT_SIGNAL;
    l->groupid = L"G.1";
    l->entries.push_back(leaf);
    lists.push_back(std::move(l));

    Node r2 = NewResponse();
    Node rec2 = r2.child(L"record");
    xml_write_resource_opresult_list(rec2, ops);
    xml_write_tresource_list_with_group_list(rec2, lists);
    pugi::xml_document doc2;
    pugi::xml_node o = Reparse(r2, doc2).child("item");
    EXPECT_EQ(AttrNames(o), "type,oid,name,Section,order,kvmID,status");
    EXPECT_EQ(Attr(o, "status"), L"1125904201814018");
    pugi::xml_node t = o.next_sibling("item");
    EXPECT_EQ(Attr(t, "type"), L"RT_SIGNAL");
    EXPECT_EQ(Attr(t, "groupid"), L"G.1");
    EXPECT_EQ(CountChildren(t.child("list"), "item"), 1u);
}

// Search hits: one row per type family, both forms.
TEST(SearchEntries, FormChosenByTypeDetailAndRecordClass)
{
    struct Case {
        int type;
        bool detail;
        std::shared_ptr<TVK_RESOURCE> record;
        const char *mustHave;    // a child element the form carries (null: none)
        const char *mustNotHave; // a child element it never carries
    };
    auto user = std::make_shared<USER_RESOURCE>();
    user->password = L"secret";
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    auto plainSignal = std::make_shared<TVK_RESOURCE>();
    auto mode = std::make_shared<MODE_RESOURCE>();
    auto split = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    auto cube = std::make_shared<CUBE_RESOURCE>();
    const Case cases[] = {
        {RT_USER, false, user, nullptr, "priority"},        {RT_USER, true, user, "priority", "password"},
        {RT_SIGNAL, false, plainSignal, nullptr, "model"},  {RT_SIGNAL, true, signal, "extra", nullptr},
        {RT_SPLIT_SCREEN, false, split, "window", nullptr}, {RT_MODE, false, mode, "wallid", "window"},
        {RT_LEDCELL, true, cube, nullptr, "engine"},        {RT_DVR, true, cube, nullptr, "engine"},
        {RT_CUBELOOP, true, cube, nullptr, "engine"},       {RT_CUBE, false, cube, "engine", "inport"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " detail " << c.detail);
        c.record->type = c.type;
        c.record->oid = L"X.1";
        auto entry = std::make_shared<SEARCH_RESOURCE>();
        entry->detail = c.detail;
        entry->group = L"G.9";
        entry->resource = c.record;
        Node response = NewResponse();
        Node record = response.child(L"record");
        Node item = AppendItem(record);
        xml_write_search_entry_list(item, L"list", {entry});
        pugi::xml_document doc;
        pugi::xml_node e = Reparse(response, doc).child("item").child("list").child("item");
        ASSERT_TRUE(e);
        EXPECT_EQ(Attr(e, "oid"), L"X.1");
        EXPECT_EQ(Attr(e, "group"), L"G.9");
        EXPECT_EQ(std::string(e.last_attribute().name()), "group"); // after the resource's own attributes
        if (c.mustHave) {
            EXPECT_TRUE(e.child(c.mustHave)) << ChildNames(e);
        } else {
            EXPECT_FALSE(e.first_child()) << ChildNames(e);
        }
        if (c.mustNotHave) {
            EXPECT_FALSE(e.child(c.mustNotHave));
        }
    }
}

TEST(SearchEntries, ResultListLevel)
{
    std::list<std::unique_ptr<SEARCH_RESULT_LIST>> lists;
    auto l = std::make_unique<SEARCH_RESULT_LIST>();
    l->type = RT_SIGNAL;
    l->detail = true;
    lists.push_back(std::move(l));
    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_search_result_list(record, lists);
    pugi::xml_document doc;
    pugi::xml_node item = Reparse(response, doc).child("item");
    EXPECT_EQ(AttrNames(item), "type,detail");
    EXPECT_EQ(Attr(item, "detail"), L"true");
    EXPECT_EQ(ChildNames(item), "list,group");
}

} // namespace
} // namespace svc
