// End-to-end tests of the resource exports against the real master: a
// group, signals and a user added, read back by id, name, page, group and
// parent, changed, moved and removed, each step through the exported
// functions only.
#include "MasterFixture.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace e2e;
using plexa::protocol::ResultStatus;

namespace {

int ApiSignals(const TVK_RESOURCE_LIST &list)
{
    int n = 0;
    for (const auto &r : list)
        n += r && r->oid.rfind(L"RT_SIGNAL.api", 0) == 0;
    return n;
}

class ResourceApiE2E : public LongKeepAlive {};

TEST_F(ResourceApiE2E, ResourcesGoThroughTheExportedFunctions)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const TVK_RES_TYPE signalType = RT_SIGNAL, userType = RT_USER, groupType = RT_GROUP;
    std::wstring end;

    // A group and three signals in it; a signal of another type is refused first.
    auto group = Make<GROUP_RESOURCE>(RT_GROUP, L"RT_GROUP.api", L"api group");
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {group}, end, kWaitMs), Master(0));
    TVK_RESOURCE_LIST signals;
    for (int i = 1; i <= 3; ++i) {
        auto s =
            Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.api" + std::to_wstring(i), L"api cam " + std::to_wstring(i));
        s->model = L"VGA";
        signals.push_back(s);
    }
    auto user = Make<USER_RESOURCE>(RT_USER, L"RT_USER.apiuser", L"ApiUser");
    user->password = L"pw-api";
    TVK_RESOURCE_LIST mixed = signals;
    mixed.push_back(user);
    EXPECT_EQ(AddResourceSTL_s(&signalType, L"RT_GROUP.api", mixed, end, kWaitMs), MakeResult(kModuleProtocol, 0x1007));
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"RT_GROUP.api", signals, end, kWaitMs), Master(0));
    ASSERT_EQ(AddResourceSTL_s(&userType, L"", {user}, end, kWaitMs), Master(0));

    // Read back by id, by name (a user's name in any case), in pages and by group.
    TVK_RESOURCE_PTR found;
    ASSERT_EQ(GetResourceDetailByIDSTL(&signalType, L"RT_SIGNAL.api2", found, kWaitMs, end), Master(0));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, L"api cam 2");
    ASSERT_NE(dynamic_cast<SIGNAL_RESOURCE *>(found.get()), nullptr);
    EXPECT_EQ(dynamic_cast<SIGNAL_RESOURCE *>(found.get())->model, L"VGA");
    found.reset();
    ASSERT_EQ(GetResourceDetailByNameSTL(&userType, L"apiuser", found, kWaitMs, end), Master(0));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->oid, L"RT_USER.apiuser");
    EXPECT_TRUE(dynamic_cast<USER_RESOURCE *>(found.get())->password.empty());

    TVK_RESOURCE_LIST page;
    ASSERT_EQ(ResultStatus(EnumResourceByBatchSTL(&signalType, nullptr, false, 2, page, false, kWaitMs, end)), 0u);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page.front()->name, L"api cam 1");
    const std::wstring after = page.back()->name;
    ASSERT_EQ(ResultStatus(EnumResourceByBatchSTL(&signalType, &after, false, 2, page, false, kWaitMs, end)), 0u);
    // The master's built-in signals sort after these names.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front()->name, L"api cam 3");
    TVK_RESOURCE_LIST all;
    EXPECT_EQ(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(ApiSignals(all), 3);
    all.clear();
    ASSERT_EQ(ResultStatus(EnumResourceByTypeSTL(&userType, all, true, kWaitMs, end)), 0u);
    EXPECT_NE(Find(all, L"RT_USER.apiuser"), nullptr);

    std::wstring groupId;
    TVK_RESOURCE_LIST root;
    ASSERT_EQ(ResultStatus(EnumResourceByGroupSTL(&signalType, groupId, root, false, kWaitMs, end)), 0u);
    EXPECT_EQ(groupId, L"RT_SIGNAL.ROOT.ID");
    EXPECT_NE(Find(root, L"RT_GROUP.api"), nullptr);
    groupId = L"RT_GROUP.api";
    TVK_RESOURCE_LIST members;
    ASSERT_EQ(ResultStatus(EnumResourceByGroupSTL(&signalType, groupId, members, false, kWaitMs, end)), 0u);
    EXPECT_EQ(members.size(), 3u);

    QUERY_PARENT_GROUP parent;
    ASSERT_EQ(QueryResourceParentGroup(&signalType, L"RT_SIGNAL.api1", parent, kWaitMs, end), Master(0));
    ASSERT_TRUE(parent.leaf);
    EXPECT_NE(Find(parent.groups, L"RT_GROUP.api"), nullptr);

    // Modify, move to the root, remove.
    auto renamed = std::make_shared<SIGNAL_RESOURCE>(*std::dynamic_pointer_cast<SIGNAL_RESOURCE>(signals.front()));
    renamed->name = L"api cam renamed";
    ASSERT_EQ(ModifyResourceSTLEx(&signalType, {renamed}, end, kWaitMs), Master(0));
    found.reset();
    ASSERT_EQ(GetResourceDetailByIDSTL(&signalType, L"RT_SIGNAL.api1", found, kWaitMs, end), Master(0));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, L"api cam renamed");

    ASSERT_EQ(MoveResourceSTL(&signalType, L"RT_SIGNAL.ROOT.ID", {L"RT_SIGNAL.api1"}, kWaitMs), Master(0));
    groupId = L"RT_GROUP.api";
    ASSERT_EQ(ResultStatus(EnumResourceByGroupSTL(&signalType, groupId, members, false, kWaitMs, end)), 0u);
    EXPECT_EQ(members.size(), 2u);

    ASSERT_EQ(
        RemoveResourceByIDSTL(signalType, {L"RT_SIGNAL.api1", L"RT_SIGNAL.api2", L"RT_SIGNAL.api3"}, end, kWaitMs),
        Master(0));
    ASSERT_EQ(RemoveResourceByNameSTL(&userType, {L"ApiUser"}, end, kWaitMs), Master(0));
    ASSERT_EQ(RemoveResourceByIDSTL_2(groupType, {L"RT_GROUP.api"}, end, kWaitMs), Master(0));
    all.clear();
    EXPECT_EQ(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end), MakeResult(kModuleProtocol, 0));
    EXPECT_FALSE(all.empty()); // the built-in signals stay
    EXPECT_EQ(ApiSignals(all), 0);
    found.reset();
    GetResourceDetailByIDSTL(&userType, L"RT_USER.apiuser", found, kWaitMs, end);
    EXPECT_FALSE(found);

    // The logged-in administrator is listed among the online users.
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> online;
    ASSERT_EQ(ResultStatus(EnumOnlineUserSTL(online, kWaitMs, end)), 0u);
    bool admin = false;
    for (const auto &u : online)
        admin = admin || (u && u->name == kAdmin);
    EXPECT_TRUE(admin);

    // The document form hands the reply over as it came.
    std::wstring xml;
    EXPECT_EQ(EnumResourceByTypeAsXML(&userType, xml, false, kWaitMs), MakeResult(kModuleProtocol, 0));
    EXPECT_NE(xml.find(L"RT_USER.admin"), std::wstring::npos) << Narrow(xml);
}

} // namespace

// A publication of lists of more records than one change request may name
// (a lower platform's catalogue of thousands of cameras, sent as one update)
// goes in parts the master takes, in its order: every record is stored.
TEST_F(ResourceApiE2E, AnUpdateOfListsOfMoreRecordsThanOneRequestTakesGoesInParts)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    constexpr int kRows = 2000;
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
    for (int part = 0; part < 2; ++part) {
        auto &cameras = lists.emplace_back();
        cameras.type = RT_SIGNAL;
        cameras.detail = true;
        for (int i = part * kRows / 2; i < (part + 1) * kRows / 2; ++i) {
            auto s =
                Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.api" + std::to_wstring(i), L"api many " + std::to_wstring(i));
            s->model = L"VGA";
            cameras.entries.push_back(s);
        }
    }
    for (const auto &l : lists)
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", l.entries, end, kWaitMs), Master(0));
    for (auto &l : lists)
        for (auto &r : l.entries)
            r->name += L" renamed";
    ASSERT_EQ(UpdateResourceSTLEx_s(&lists, end, kWaitMs), Master(0));
    TVK_RESOURCE_LIST all;
    ASSERT_EQ(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end), MakeResult(kModuleProtocol, 0));
    int renamed = 0;
    for (const auto &r : all)
        renamed += r && r->oid.rfind(L"RT_SIGNAL.api", 0) == 0 && r->name.size() > 8 &&
                   r->name.compare(r->name.size() - 8, 8, L" renamed") == 0;
    EXPECT_EQ(renamed, kRows);
}

// An add of one list of more records than one change request may name (a
// group of thousands of cameras), its update and its modify go in parts the
// master takes, each into the list's group: every record is stored, in its
// group, and read back as changed.
TEST_F(ResourceApiE2E, AnAddUpdateAndModifyOfOneListOfMoreRecordsThanOneRequestTakesGoInParts)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    constexpr int kRows = 2000;
    const std::wstring groupId = L"RT_GROUP.apiparts";
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {Make<GROUP_RESOURCE>(RT_GROUP, groupId, L"api parts")}, end, kWaitMs),
              Master(0));
    const auto rows = [&](const std::wstring &suffix) {
        TVK_RESOURCE_LIST out{Make<GROUP_RESOURCE>(RT_GROUP, L"RT_GROUP.apipartsub", L"api parts sub" + suffix)};
        for (int i = 0; i < kRows; ++i) {
            auto s = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.api" + std::to_wstring(i),
                                           L"api part " + std::to_wstring(i) + suffix);
            s->model = L"VGA";
            out.push_back(s);
        }
        return out;
    };
    // Every signal of the group, and the sub-group, named with the suffix.
    const auto named = [&](const std::wstring &suffix, bool inGroup) {
        TVK_RESOURCE_LIST read;
        std::wstring group = groupId;
        const std::uint64_t r = inGroup ? EnumResourceByGroupSTL(&signalType, group, read, false, kWaitMs, end)
                                        : EnumResourceByTypeExSTL(&signalType, read, false, kWaitMs, end);
        EXPECT_EQ(ResultStatus(r), 0u);
        int n = 0;
        for (const auto &x : read)
            n += x && (x->oid.rfind(L"RT_SIGNAL.api", 0) == 0 || x->oid == L"RT_GROUP.apipartsub") &&
                 x->name.size() >= suffix.size() &&
                 x->name.compare(x->name.size() - suffix.size(), suffix.size(), suffix) == 0;
        return n;
    };

    ASSERT_EQ(AddResourceSTL_s(&signalType, groupId, rows(L""), end, kWaitMs), Master(0));
    EXPECT_EQ(named(L"", true), kRows + 1);

    ASSERT_EQ(UpdateResourceSTL_s(&signalType, groupId, rows(L" updated"), end, kWaitMs), Master(0));
    EXPECT_EQ(named(L" updated", true), kRows + 1);

    ASSERT_EQ(ModifyResourceSTLEx(&signalType, rows(L" modified"), end, kWaitMs), Master(0));
    EXPECT_EQ(named(L" modified", false), kRows);
    EXPECT_EQ(named(L" modified", true), kRows + 1);

    // As many records as the master takes, and their list, which it counts
    // too: two parts.
    TVK_RESOURCE_LIST edge;
    for (std::size_t i = 0; i < 1024; ++i) {
        auto s = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.edge" + std::to_wstring(i), L"edge " + std::to_wstring(i));
        s->model = L"VGA";
        edge.push_back(s);
    }
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", edge, end, kWaitMs), Master(0));
    TVK_RESOURCE_LIST all;
    ASSERT_EQ(ResultStatus(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end)), 0u);
    int edges = 0;
    for (const auto &x : all)
        edges += x && x->oid.rfind(L"RT_SIGNAL.edge", 0) == 0;
    EXPECT_EQ(edges, 1024);
}

// A move (a drop of the rows a user selected on a group), a copy into
// groups and a removal from a group of more records than one change request
// may name go in parts the master takes: every record reaches every group,
// and leaves the one it was taken out of.
TEST_F(ResourceApiE2E, AMoveCopyAndRemovalOfMoreRecordsThanOneRequestTakesGoInParts)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    constexpr int kRows = 1500;
    const std::list<std::wstring> groups{L"RT_GROUP.apimove", L"RT_GROUP.apicopy1", L"RT_GROUP.apicopy2"};
    for (const auto &g : groups)
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {Make<GROUP_RESOURCE>(RT_GROUP, g, g)}, end, kWaitMs), Master(0));
    TVK_RESOURCE_LIST signals;
    for (int i = 0; i < kRows; ++i) {
        auto s = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.api" + std::to_wstring(i), L"api " + std::to_wstring(i));
        s->model = L"VGA";
        signals.push_back(s);
    }
    // In the root group, a request a thousand.
    for (auto from = signals.begin(); from != signals.end();) {
        const auto to = std::next(from, std::min<std::ptrdiff_t>(1000, std::distance(from, signals.end())));
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", TVK_RESOURCE_LIST(from, to), end, kWaitMs), Master(0));
        from = to;
    }
    const auto inGroup = [&](const std::wstring &g) {
        TVK_RESOURCE_LIST read;
        std::wstring group = g;
        EXPECT_EQ(ResultStatus(EnumResourceByGroupSTL(&signalType, group, read, false, kWaitMs, end)), 0u);
        return ApiSignals(read);
    };
    ASSERT_EQ(inGroup(L"RT_SIGNAL.ROOT.ID"), kRows);
    ASSERT_EQ(MoveResourceSTLEx(L"RT_GROUP.apimove", signals, end, kWaitMs), Master(0));
    EXPECT_EQ(inGroup(L"RT_GROUP.apimove"), kRows);
    EXPECT_EQ(inGroup(L"RT_SIGNAL.ROOT.ID"), 0);
    ASSERT_EQ(CopyResourceToGroup(&signalType, {L"RT_GROUP.apicopy1", L"RT_GROUP.apicopy2"}, signals, end, kWaitMs),
              Master(0));
    EXPECT_EQ(inGroup(L"RT_GROUP.apicopy1"), kRows);
    EXPECT_EQ(inGroup(L"RT_GROUP.apicopy2"), kRows);
    EXPECT_EQ(inGroup(L"RT_GROUP.apimove"), kRows);

    // Taken out of one group.
    std::list<std::wstring> ids;
    for (const auto &s : signals)
        ids.push_back(s->oid);
    ASSERT_EQ(RemoveResourceByIDAndGroupSTL(&signalType, ids, L"RT_GROUP.apicopy1", end, kWaitMs), Master(0));
    EXPECT_EQ(inGroup(L"RT_GROUP.apicopy1"), 0);
    EXPECT_EQ(inGroup(L"RT_GROUP.apicopy2"), kRows);
}

// A delete of more rows than one change request may name (the master takes
// 1,024 records a request) goes in requests of that many: every row goes.
TEST_F(ResourceApiE2E, ADeleteOfMoreRowsThanOneRequestTakesGoesInParts)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    constexpr int kRows = 1500;
    std::list<std::wstring> ids;
    for (int part = 0; part < 2; ++part) {
        TVK_RESOURCE_LIST signals;
        for (int i = part * kRows / 2; i < (part + 1) * kRows / 2; ++i) {
            auto s = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.api" + std::to_wstring(i),
                                           L"api many " + std::to_wstring(i));
            s->model = L"VGA";
            signals.push_back(s);
            ids.push_back(s->oid);
        }
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", signals, end, kWaitMs), Master(0));
    }
    TVK_RESOURCE_LIST all;
    ASSERT_EQ(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end), MakeResult(kModuleProtocol, 0));
    ASSERT_EQ(ApiSignals(all), kRows);
    ASSERT_EQ(RemoveResourceByIDSTL(signalType, ids, end, kWaitMs), Master(0));
    all.clear();
    ASSERT_EQ(EnumResourceByTypeExSTL(&signalType, all, false, kWaitMs, end), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(ApiSignals(all), 0);
}
