// End-to-end tests of the request API against the real master service, the
// library used as a program would use it: the exported request functions,
// and for the resource requests (whose exported functions are not part of
// this library yet) the library's exported resource codec and change
// builders over the raw request export. Each step checks the master's
// answer and what the library read from it.
#include "MasterFixture.h"

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <sstream>

using namespace e2e;

namespace {

constexpr std::uint64_t kOk = MakeResult(kModuleProtocol, 0);

// The changes this test makes are written to the user-operation log.
const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_ADD_RESOURCE</item>"
                             "<item>COMMAND_MODIFY_RESOURCE</item><item>COMMAND_DELETE_RESOURCE</item>"
                             "<item>COMMAND_MOVE_RESOURCE</item></action></item>";

// A request document: "request" with version 1; `fill` writes on the root.
template <class Fill> std::wstring RequestDoc(Fill fill)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("request");
    root.append_attribute("version") = "1";
    fill(root);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return pugi::as_wide(out.str());
}

// The reply of one raw request, parsed; status is the reply's.
struct Answer {
    std::uint64_t call = 0; // the export's own result
    std::uint64_t status = ~0ull;
    std::wstring text;
    pugi::xml_document doc;
    pugi::xml_node Record() const { return doc.child("response").child("record"); }
};

void Send(unsigned code, const std::wstring &body, Answer &a)
{
    a.call = Request(int(code), body, int(kWaitMs), &a.text);
    if (a.call != kOk || !a.doc.load_string(Narrow(a.text).c_str()))
        return;
    const char *s = a.doc.child("response").child("status").text().get();
    if (*s)
        a.status = std::strtoull(s, nullptr, 10);
}

class RequestApiE2E : public LongKeepAlive {
protected:
    std::string ExtraServerItems() const override { return kLoggedActions; }

    // Every resource of the types, full form, through COMMAND_ENUM_ALL_BASE_RESOURCE.
    std::list<TYPED_RESOURCE_LIST> EnumAll(std::initializer_list<int> types, std::wstring *text = nullptr)
    {
        Answer a;
        Send(0x2004, RequestDoc([&](pugi::xml_node root) {
                 pugi::xml_node rec = root.append_child("record");
                 for (int t : types) {
                     ENUM_RESOURCE_BY_TYPE e;
                     e.type = t;
                     e.detail = true;
                     client_codec::xml_write_enum_by_type(rec.append_child("item"), e);
                 }
             }),
             a);
        EXPECT_EQ(a.call, kOk);
        EXPECT_EQ(a.status, Master(0)) << Narrow(a.text);
        if (text)
            *text = a.text;
        std::list<TYPED_RESOURCE_LIST> lists;
        client_codec::read_resource_lists(a.Record(), lists);
        return lists;
    }
    TVK_RESOURCE_LIST AllOf(int type)
    {
        for (auto &l : EnumAll({type}))
            if (l.type == type)
                return l.entries;
        ADD_FAILURE() << "no list of type " << type;
        return {};
    }
    // One group's members through COMMAND_ENUM_BASE_RESOURCE_BY_GROUP.
    TYPED_RESOURCE_LIST_WITH_GROUP EnumGroup(int type, const std::wstring &group)
    {
        ENUM_RESOURCE_BY_GROUP e;
        e.type = type;
        e.detail = true;
        e.groupid = group;
        std::list<ENUM_RESOURCE_BY_GROUP *> items{&e};
        Answer a;
        Send(0x2003,
             RequestDoc([&](pugi::xml_node root) { client_codec::write_enum_by_group_items(root, "record", &items); }),
             a);
        EXPECT_EQ(a.status, Master(0)) << Narrow(a.text);
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
        client_codec::read_resource_lists_with_group(a.Record(), lists);
        EXPECT_EQ(lists.size(), 1u) << Narrow(a.text);
        return lists.empty() ? TYPED_RESOURCE_LIST_WITH_GROUP{} : lists.front();
    }
    std::uint64_t Add(int type, bool detail, TVK_RESOURCE_LIST entries, TVK_RESOURCE_LIST groups = {},
                      std::wstring *endOut = nullptr)
    {
        TYPED_RESOURCE_LIST_WITH_GROUP l;
        l.type = type;
        l.detail = detail;
        l.entries = std::move(entries);
        l.groups = std::move(groups);
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> lists{&l};
        std::wstring end;
        const std::uint64_t r = SendResourceListsWithGroup(0x2006, &lists, end, kWaitMs, nullptr);
        if (endOut)
            *endOut = end;
        return r;
    }
    std::uint64_t Modify(int type, TVK_RESOURCE_LIST entries)
    {
        TYPED_RESOURCE_LIST l;
        l.type = type;
        l.detail = true;
        l.entries = std::move(entries);
        std::list<TYPED_RESOURCE_LIST *> lists{&l};
        std::wstring end;
        return ModifyResourceLists(&lists, end, kWaitMs);
    }
    std::uint64_t Move(const std::wstring &group, TVK_RESOURCE_LIST headers)
    {
        MOVE_RESOURCE_ITEM m;
        m.groupid = group;
        m.resources = std::move(headers);
        std::list<MOVE_RESOURCE_ITEM *> items{&m};
        Answer a;
        Send(0x2009, RequestDoc([&](pugi::xml_node root) { client_codec::write_move_items(root, "record", &items); }),
             a);
        return a.call == kOk ? a.status : a.call;
    }
    std::uint64_t Delete(TVK_RESOURCE_LIST headers)
    {
        Answer a;
        Send(0x2008,
             RequestDoc([&](pugi::xml_node root) { client_codec::write_resource_list(root, "record", &headers); }), a);
        return a.call == kOk ? a.status : a.call;
    }
    // Another user on a new connection. Not a log-out and log-in on the same
    // one: the master closes the message connection of a session that is not
    // logged in at its next keep-alive check (see LongKeepAlive), and a
    // log-in is not complete before its password check ends.
    // The library is started afresh in between: a new connection of the
    // same start logs its message connection in with the last account's
    // credentials until the new log-in moves them, and a change to that
    // account (its deletion below) meanwhile makes the master close that
    // message connection, which takes the request connection with it.
    std::uint64_t SwitchUser(const wchar_t *user, const wchar_t *password, MASTER_SYSTEM_INFO &info)
    {
        DisConnect();
        DllUninit();
        if (plexa::protocol::ResultStatus(DllInit()) != 0 ||
            SetConnectEventReceiver(&OnConnectEvent) != MakeResult(kModuleProtocol, 0) ||
            SetTVKMsgReceiver(&OnMessage) != MakeResult(kModuleProtocol, 0))
            return ~0ull;
        const std::uint64_t connected = ConnectToTVK("127.0.0.1", master.port, 5000);
        if (connected != kOk)
            return connected;
        return QSV_Login(user, password, L"e2e", info);
    }
};

} // namespace

TEST_F(RequestApiE2E, ResourcesAreEnumeratedAddedModifiedMovedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());

    // The seeded administrator is listed, without any password.
    std::wstring usersText;
    TVK_RESOURCE_LIST users;
    for (auto &l : EnumAll({RT_USER}, &usersText))
        if (l.type == RT_USER)
            users = l.entries;
    const auto *admin = dynamic_cast<const USER_RESOURCE *>(Find(users, L"RT_USER.admin"));
    ASSERT_NE(admin, nullptr) << Narrow(usersText);
    EXPECT_TRUE(admin->password.empty());
    EXPECT_EQ(usersText.find(L"pbkdf2"), std::wstring::npos);
    EXPECT_EQ(usersText.find(kAdminPwd), std::wstring::npos);

    // Add a group of signals, a signal at the root and a user.
    auto group = Make<GROUP_RESOURCE>(RT_GROUP, L"RT_GROUP.e2e", L"e2e group");
    ASSERT_EQ(Add(RT_SIGNAL, false, {}, {group}), Master(0));
    auto signal = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.e2ecam", L"camera one");
    signal->model = L"VGA";
    signal->extra[L"note"] = L"a <b> & c";
    ASSERT_EQ(Add(RT_SIGNAL, true, {signal}), Master(0));
    auto user = Make<USER_RESOURCE>(RT_USER, L"RT_USER.e2euser", L"e2euser");
    user->password = L"pw-e2e";
    user->priority = 3;
    ASSERT_EQ(Add(RT_USER, true, {user}), Master(0));

    // Adding the same signal again is the database's refusal, not a success;
    // its details name the signal with that result.
    std::wstring stamp;
    const std::uint64_t refused = Add(RT_SIGNAL, true, {signal}, {}, &stamp);
    EXPECT_NE(plexa::protocol::ResultStatus(refused), 0u);
    EXPECT_FALSE(stamp.empty());
    std::list<RESOURCE_ERROR_INFO> details;
    std::wstring detailText;
    EXPECT_EQ(GetResourceErrorInfoSTL(stamp, details, kWaitMs, &detailText), Master(0));
    ASSERT_EQ(details.size(), 1u) << Narrow(detailText);
    EXPECT_EQ(details.front().resource.oid, L"RT_SIGNAL.e2ecam");
    EXPECT_EQ(details.front().resource.type, RT_SIGNAL);
    EXPECT_EQ(details.front().status, refused);

    {
        const TVK_RESOURCE_LIST signals = AllOf(RT_SIGNAL);
        const auto *read = dynamic_cast<const SIGNAL_RESOURCE *>(Find(signals, L"RT_SIGNAL.e2ecam"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->name, L"camera one");
        EXPECT_EQ(read->model, L"VGA");
        ASSERT_EQ(read->extra.count(L"note"), 1u);
        EXPECT_EQ(read->extra.at(L"note"), L"a <b> & c");
        const TVK_RESOURCE_LIST all = AllOf(RT_USER);
        const auto *u = dynamic_cast<const USER_RESOURCE *>(Find(all, L"RT_USER.e2euser"));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->priority, 3u);
        EXPECT_TRUE(u->password.empty());
    }
    // The signal root lists the new group and the new signal.
    {
        const auto root = EnumGroup(RT_SIGNAL, L"");
        EXPECT_EQ(root.groupid, L"RT_SIGNAL.ROOT.ID");
        EXPECT_NE(Find(root.groups, L"RT_GROUP.e2e"), nullptr);
        EXPECT_NE(Find(root.entries, L"RT_SIGNAL.e2ecam"), nullptr);
    }

    // Modify the signal and the user (a user record sent without a password keeps its own).
    auto renamed = std::make_shared<SIGNAL_RESOURCE>(*signal);
    renamed->name = L"camera renamed";
    ASSERT_EQ(Modify(RT_SIGNAL, {renamed}), Master(0));
    auto changedUser = std::make_shared<USER_RESOURCE>(*user);
    changedUser->password.clear();
    changedUser->priority = 5;
    ASSERT_EQ(Modify(RT_USER, {changedUser}), Master(0));

    // The new user logs in with the password it was added with.
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(SwitchUser(L"e2euser", L"pw-e2e", info), Master(0));
    EXPECT_EQ(info.oid, L"RT_USER.e2euser");
    ASSERT_EQ(SwitchUser(kAdmin, kAdminPwd, info), Master(0));
    {
        const TVK_RESOURCE_LIST all = AllOf(RT_USER);
        const auto *u = dynamic_cast<const USER_RESOURCE *>(Find(all, L"RT_USER.e2euser"));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->priority, 5u);
    }

    // Move the signal into the group: the group lists it, the root no more.
    auto header = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.e2ecam", RT_SIGNAL, L"", 0);
    ASSERT_EQ(Move(L"RT_GROUP.e2e", {header}), Master(0));
    {
        const auto inGroup = EnumGroup(RT_SIGNAL, L"RT_GROUP.e2e");
        EXPECT_EQ(inGroup.groupid, L"RT_GROUP.e2e");
        const TVK_RESOURCE *moved = Find(inGroup.entries, L"RT_SIGNAL.e2ecam");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->name, L"camera renamed");
        EXPECT_EQ(Find(EnumGroup(RT_SIGNAL, L"").entries, L"RT_SIGNAL.e2ecam"), nullptr);
    }
    // Its parent group, through COMMAND_QUERY_RESOURCE_PARENT_GROUP.
    {
        TVK_RESOURCE_LIST asked{header};
        Answer a;
        Send(0x2018,
             RequestDoc([&](pugi::xml_node root) { client_codec::write_resource_list(root, "record", &asked); }), a);
        EXPECT_EQ(a.status, Master(0)) << Narrow(a.text);
        std::list<QUERY_PARENT_GROUP> parents;
        client_codec::read_parent_groups(a.Record(), parents);
        ASSERT_EQ(parents.size(), 1u) << Narrow(a.text);
        ASSERT_TRUE(parents.front().leaf);
        EXPECT_EQ(parents.front().leaf->oid, L"RT_SIGNAL.e2ecam");
        const TVK_RESOURCE *parent = Find(parents.front().groups, L"RT_GROUP.e2e");
        ASSERT_NE(parent, nullptr) << Narrow(a.text);
        EXPECT_EQ(parent->name, L"e2e group");
    }

    // Delete the signal, the group and the user; the deleted user cannot log in.
    EXPECT_EQ(Delete({header}), Master(0));
    EXPECT_EQ(Delete({std::make_shared<TVK_RESOURCE>(L"RT_GROUP.e2e", RT_GROUP, L"", 0)}), Master(0));
    // The administrator's message connection never held e2euser's login
    // (see SwitchUser): deleting that account closes nothing of this client.
    EXPECT_EQ(Delete({std::make_shared<TVK_RESOURCE>(L"RT_USER.e2euser", RT_USER, L"", 0)}), Master(0));
    EXPECT_EQ(Find(AllOf(RT_SIGNAL), L"RT_SIGNAL.e2ecam"), nullptr);
    EXPECT_EQ(Find(AllOf(RT_USER), L"RT_USER.e2euser"), nullptr);
    EXPECT_EQ(Find(EnumGroup(RT_SIGNAL, L"").groups, L"RT_GROUP.e2e"), nullptr);
    EXPECT_EQ(SwitchUser(L"e2euser", L"pw-e2e", info), Master(0x2000));

    // Every change left its row in the user-operation log, with its result;
    // the refused log-in of the deleted user its own.
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    QUERY_USERLOG_PARAM q;
    q.maxcount = 100;
    QUERYUSERLOGRESULT log;
    std::wstring end;
    ASSERT_EQ(QueryUserlogSTL(q, &log, kWaitMs, &end), Master(0));
    std::map<std::wstring, int> actions;
    int failedAdds = 0;
    for (const auto &row : log.log) {
        ASSERT_TRUE(row);
        ++actions[row->action];
        EXPECT_FALSE(row->starttime.empty());
        EXPECT_EQ(row->where.rfind(L"127.0.0.1:", 0), 0u) << Narrow(row->where);
        if (row->action == L"COMMAND_USER_LOGIN") {
            EXPECT_EQ(row->user, L"e2euser");
            EXPECT_EQ(row->status, Master(0x2000));
            continue;
        }
        EXPECT_EQ(row->user, L"RT_USER.admin") << Narrow(row->action);
        if (row->status != Master(0))
            ++failedAdds;
    }
    EXPECT_EQ(failedAdds, 1); // the signal added twice
    EXPECT_EQ(actions[L"COMMAND_USER_LOGIN"], 1);
    EXPECT_EQ(actions[L"COMMAND_ADD_RESOURCE"], 4);
    EXPECT_EQ(actions[L"COMMAND_MODIFY_RESOURCE"], 2);
    EXPECT_EQ(actions[L"COMMAND_MOVE_RESOURCE"], 1);
    EXPECT_EQ(actions[L"COMMAND_DELETE_RESOURCE"], 3);
    EXPECT_EQ(log.totalcount, log.log.size());
    EXPECT_EQ(log.maxcount, 100u);
}

TEST_F(RequestApiE2E, SystemOptionIsReadSetAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const std::list<std::wstring> keys{L"Wnd-Signal-Status"};
    std::list<DEVICE_OPTION_VALUE> values{DEVICE_OPTION_VALUE{}}; // cleared by a reply with records
    std::wstring end;
    ASSERT_EQ(GetSysOption(keys, values, end, kWaitMs), Master(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().oid, L"Wnd-Signal-Status");
    EXPECT_EQ(values.front().value, L"false");

    DEVICE_OPTION_VALUE v;
    v.oid = L"Wnd-Signal-Status";
    v.value = L"true";
    ASSERT_EQ(SetSysOption({v}, end, kWaitMs), Master(0));
    values.clear();
    ASSERT_EQ(GetSysOption(keys, values, end, kWaitMs), Master(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().value, L"true");

    // The description of the options is a document of its own.
    std::wstring ui;
    ASSERT_EQ(GetSysOptionXmlUI(ui, kWaitMs), Master(0));
    EXPECT_NE(ui.find(L"Wnd-Signal-Status"), std::wstring::npos) << Narrow(ui);
}

TEST_F(RequestApiE2E, WarningsEventsAndTheirDocumentForms)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    QUERY_EVENT_PARAM q;
    q.maxcount = 10;
    std::wstring end;
    // Fresh stores: the answers carry no rows and the counts the master paged with.
    QUERYWARNRESULT warnings;
    warnings.warnings.push_back(std::make_unique<STU_WARN_INFO>());
    ASSERT_EQ(QueryWarnRec(q, &warnings, kWaitMs, &end), Master(0));
    EXPECT_TRUE(warnings.warnings.empty());
    EXPECT_EQ(warnings.totalcount, 0u);
    EXPECT_EQ(warnings.maxcount, 10u);
    QUERYEVENTRESULT events;
    ASSERT_EQ(QueryEventRec(q, &events, kWaitMs, &end), Master(0));
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(events.maxcount, 10u);

    // The document forms hand the master's answer over; the call itself succeeded.
    struct Case {
        const char *what;
        std::function<std::uint64_t(std::wstring *)> call;
    } cases[] = {
        {"warnings", [&](std::wstring *r) { return QueryWarnRecXml(q, r, kWaitMs); }},
        {"events", [&](std::wstring *r) { return QueryEventRecXml(q, r, kWaitMs); }},
        {"user log", [&](std::wstring *r) { return QueryUserlogXmlSTL(QUERY_USERLOG_PARAM{}, r, kWaitMs); }},
        {"delete warnings", [&](std::wstring *r) { return DeleteWarnRecXml(q, r, kWaitMs); }},
        {"delete events", [&](std::wstring *r) { return DeleteEventRecXml(q, r, kWaitMs); }},
    };
    for (const auto &k : cases) {
        std::wstring reply;
        EXPECT_EQ(k.call(&reply), kOk) << k.what;
        EXPECT_NE(reply.find(L"<status>" + std::to_wstring(Master(0)) + L"</status>"), std::wstring::npos)
            << k.what << ": " << Narrow(reply);
    }
    EXPECT_EQ(DeleteWarnRec(q, kWaitMs, &end), Master(0));
    EXPECT_EQ(DeleteEventRec(q, kWaitMs, &end), Master(0));
}

TEST_F(RequestApiE2E, UserDataIsSavedLoadedAndRemoved)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const std::list<USER_CUSTOM_DATA> items{{L"k1", L"<layout><pane id=\"1\"/></layout>"}, {L"k2", L"plain & text"}};
    std::wstring end;
    ASSERT_EQ(SaveCustomData(L"notes", items, kWaitMs, &end), Master(0));

    std::list<USER_CUSTOM_DATA> loaded;
    ASSERT_EQ(LoadCustomData(L"notes", {L"k1", L"k2"}, &loaded, true, kWaitMs, &end), Master(0));
    std::map<std::wstring, std::wstring> byKey;
    for (const auto &d : loaded)
        byKey[d.oid] = d.data;
    ASSERT_EQ(byKey.size(), 2u);
    EXPECT_NE(byKey[L"k1"].find(L"<pane id=\"1\""), std::wstring::npos) << Narrow(byKey[L"k1"]);
    EXPECT_EQ(byKey[L"k2"], L"plain & text");

    ASSERT_EQ(RemoveCustomData(L"notes", {L"k1"}), Master(0));
    loaded.clear();
    LoadCustomData(L"notes", {L"k1", L"k2"}, &loaded, true, kWaitMs, &end);
    byKey.clear();
    for (const auto &d : loaded)
        byKey[d.oid] = d.data;
    EXPECT_TRUE(byKey[L"k1"].empty());
    EXPECT_EQ(byKey[L"k2"], L"plain & text");
}

// A lost master, while calls of every form wait: each gets the library's
// lost-connection result at once (the document forms with the library's own
// document), calls after it are refused without waiting, and after a restart
// on the same ports the API works again.
TEST_F(RequestApiE2E, KilledAndRestartedMasterGivesTheDocumentedResults)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(master.Stop());
    struct Waiting {
        const char *what;
        std::future<std::uint64_t> result;
        std::shared_ptr<std::wstring> reply;
    };
    std::vector<Waiting> calls;
    auto start = [&](const char *what, std::function<std::uint64_t(std::wstring *)> fn) {
        auto reply = std::make_shared<std::wstring>();
        calls.push_back({what, std::async(std::launch::async, [fn, reply] { return fn(reply.get()); }), reply});
    };
    start("option", [](std::wstring *) {
        std::list<DEVICE_OPTION_VALUE> v;
        std::wstring end;
        return GetSysOption({L"Wnd-Signal-Status"}, v, end, 60000);
    });
    start("warnings document", [](std::wstring *r) { return QueryWarnRecXml(QUERY_EVENT_PARAM{}, r, 60000); });
    start("user log document", [](std::wstring *r) { return QueryUserlogXmlSTL(QUERY_USERLOG_PARAM{}, r, 60000); });
    start("user data", [](std::wstring *) {
        std::list<USER_CUSTOM_DATA> items;
        return LoadCustomData(L"notes", {L"k1"}, &items, true, 60000, nullptr);
    });
    // Give the calls time to be sent; a call sent after the loss would get
    // the not-connected answer instead and the check below would say so.
    std::this_thread::sleep_for(300ms);
    master.Kill();
    for (auto &c : calls) {
        ASSERT_EQ(c.result.wait_for(20s), std::future_status::ready) << c.what;
        EXPECT_EQ(c.result.get(), kLost) << c.what;
    }
    for (auto &c : calls) {
        if (std::string(c.what).find("document") == std::string::npos)
            continue;
        EXPECT_NE(c.reply->find(L"<status>" + std::to_wstring(kLost) + L"</status>"), std::wstring::npos)
            << c.what << ": " << Narrow(*c.reply);
    }

    // After the loss nothing waits.
    ASSERT_TRUE(WaitConnectFailure(5s));
    const auto before = std::chrono::steady_clock::now();
    std::wstring end;
    std::list<DEVICE_OPTION_VALUE> values;
    EXPECT_EQ(GetSysOption({L"Wnd-Signal-Status"}, values, end, 60000),
              MakeResult(kModuleProtocol, plexa::protocol::kStatusNotConnected));
    std::wstring reply;
    EXPECT_EQ(QueryWarnRecXml(QUERY_EVENT_PARAM{}, &reply, 60000),
              MakeResult(kModuleProtocol, plexa::protocol::kStatusNotConnected));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    // The restarted master kept what was stored; the API works again after a new login.
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    values.clear();
    ASSERT_EQ(GetSysOption({L"Wnd-Signal-Status"}, values, end, kWaitMs), Master(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().oid, L"Wnd-Signal-Status");
    QUERYWARNRESULT warnings;
    EXPECT_EQ(QueryWarnRec(QUERY_EVENT_PARAM{}, &warnings, kWaitMs, &end), Master(0));
}

// A wrong password is the master's refusal; the library keeps nothing of it
// and the session stays usable for the version query and a right login.
TEST_F(RequestApiE2E, WrongPasswordRefusesTheRequestApiUntilARightLogin)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    MASTER_SYSTEM_INFO info;
    EXPECT_EQ(QSV_Login(kAdmin, L"not-the-password", L"e2e", info), Master(0x2002));
    EXPECT_TRUE(info.oid.empty());
    std::list<DEVICE_OPTION_VALUE> values;
    std::wstring end;
    EXPECT_EQ(GetSysOption({L"Wnd-Signal-Status"}, values, end, kWaitMs), Master(0x1011));
    EXPECT_TRUE(values.empty());
    std::list<USER_CUSTOM_DATA> items;
    EXPECT_EQ(SaveCustomData(L"notes", {{L"k", L"v"}}, kWaitMs, &end), Master(0x1011));
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    EXPECT_EQ(GetSysOption({L"Wnd-Signal-Status"}, values, end, kWaitMs), Master(0));
}

// Rights are stored by the administrator and read back as the records the
// library hands out: a wall right with its area, a resource right with its ids.
TEST_F(RequestApiE2E, UserRightsAreSetAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto user = Make<USER_RESOURCE>(RT_USER, L"RT_USER.e2eop", L"e2eop");
    user->password = L"pw-op";
    ASSERT_EQ(Add(RT_USER, true, {user}), Master(0));
    const std::wstring id = L"RT_USER.e2eop";
    // Resource rights are answered for resources that exist.
    ASSERT_EQ(Add(RT_SIGNAL, true,
                  {Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.a", L"a"),
                   Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.b", L"b")}),
              Master(0));

    auto wall = std::make_shared<WALL_RIGHT>();
    wall->type = RT_WALL;
    wall->areas.push_back(WALL_AREA{L"RT_WALL.w1", 1, 0, 2, 0});
    std::list<USER_RIGHT_PTR> add{wall}, none;
    ASSERT_EQ(SetUserRight(&id, RT_WALL, &add, &none, kWaitMs), Master(0));
    auto signals = std::make_shared<RESOURCE_RIGHT>();
    signals->type = RT_SIGNAL;
    signals->oids = {L"RT_SIGNAL.a", L"RT_SIGNAL.b"};
    add = {signals};
    ASSERT_EQ(SetUserRight(&id, RT_SIGNAL, &add, &none, kWaitMs), Master(0));

    USER_RIGHT_PTR read;
    ASSERT_EQ(GetUserRight(id, RT_WALL, L"", &read, kWaitMs), Master(0));
    auto readWall = std::dynamic_pointer_cast<WALL_RIGHT>(read);
    ASSERT_NE(readWall, nullptr);
    ASSERT_EQ(readWall->areas.size(), 1u);
    EXPECT_EQ(readWall->areas.front(), wall->areas.front());

    read.reset();
    ASSERT_EQ(GetUserRight(id, RT_SIGNAL, L"", &read, kWaitMs), Master(0));
    auto readSignals = std::dynamic_pointer_cast<RESOURCE_RIGHT>(read);
    ASSERT_NE(readSignals, nullptr);
    EXPECT_EQ(readSignals->oids, signals->oids);

    // A right taken away is gone; a user the master does not know is refused.
    std::list<USER_RIGHT_PTR> del{signals};
    ASSERT_EQ(SetUserRight(&id, RT_SIGNAL, &none, &del, kWaitMs), Master(0));
    read.reset();
    ASSERT_EQ(GetUserRight(id, RT_SIGNAL, L"", &read, kWaitMs), Master(0));
    readSignals = std::dynamic_pointer_cast<RESOURCE_RIGHT>(read);
    ASSERT_NE(readSignals, nullptr);
    EXPECT_TRUE(readSignals->oids.empty());
    const std::wstring nobody = L"RT_USER.nobody";
    EXPECT_EQ(SetUserRight(&nobody, RT_SIGNAL, &add, &none, kWaitMs), Master(0x2000));
}

namespace {

// A site of 70,000 signals beside an operator account.
class LargeRightsE2E : public RequestApiE2E {
protected:
    static constexpr int kSignals = 70000;
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("bulkop", "pw-bulkop", true) +
               "\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kSignals) +
               ") INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, GROUPID) SELECT printf('RT_SIGNAL.bulk%06d', i), "
               "printf('bulk%06d', i), 'VGA', 'RT_SIGNAL.ROOT.ID' FROM n;";
    }
};

} // namespace

// The largest request the library writes in normal use, a grant of every
// signal of a large site to one account, is longer than the master takes in
// one request (4 MiB): the library sends it in parts under the bound, each
// taken, and every right is stored; taking them all away goes the same way.
TEST_F(LargeRightsE2E, AGrantOfEverySignalOfALargeSiteIsSentInPartsTheMasterTakes)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto signals = std::make_shared<RESOURCE_RIGHT>();
    signals->type = RT_SIGNAL;
    std::size_t bytes = 0;
    wchar_t id[32];
    for (int i = 1; i <= kSignals; ++i) {
        std::swprintf(id, 32, L"RT_SIGNAL.bulk%06d", i);
        signals->oids.insert(id);
        bytes += 2 * (std::wcslen(id) + 13); // "<item>" id "</item>", UTF-16
    }
    ASSERT_GT(bytes, std::size_t(4) << 20) << "one request of them would be refused";
    const std::wstring user = L"RT_USER.bulkop";
    std::list<USER_RIGHT_PTR> add{signals}, none;
    ASSERT_EQ(SetUserRight(&user, RT_SIGNAL, &add, &none, 120000), Master(0));
    USER_RIGHT_PTR read;
    ASSERT_EQ(GetUserRight(user, RT_SIGNAL, L"", &read, 120000), Master(0));
    auto readSignals = std::dynamic_pointer_cast<RESOURCE_RIGHT>(read);
    ASSERT_NE(readSignals, nullptr);
    EXPECT_EQ(readSignals->oids.size(), std::size_t(kSignals));
    EXPECT_TRUE(readSignals->oids == signals->oids);

    std::list<USER_RIGHT_PTR> del{signals};
    ASSERT_EQ(SetUserRight(&user, RT_SIGNAL, &none, &del, 120000), Master(0));
    read.reset();
    ASSERT_EQ(GetUserRight(user, RT_SIGNAL, L"", &read, 120000), Master(0));
    readSignals = std::dynamic_pointer_cast<RESOURCE_RIGHT>(read);
    ASSERT_NE(readSignals, nullptr);
    EXPECT_TRUE(readSignals->oids.empty());
}

// Commands this master registers without carrying them out answer "not
// carried out" (the outputs keep what they held); commands it does not serve
// yet give its "not implemented" (or "not bound") status, also without
// touching the outputs.
TEST_F(RequestApiE2E, EmptyAndNotImplementedAnswersLeaveTheOutputs)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end = L"kept";
    std::vector<ONLINE_SYSTEM> systems(1);
    systems.front().sysid = 7;
    std::wstring cubeType = L"kept";
    std::wstring configuration = L"kept";
    std::list<DEVICE_OPTION_ITEM> devices(1);
    unsigned port = 0;
    std::list<LED_DEVICE_INFO> leds(1);
    WALLLOOP loop;
    loop.oid = L"RT_WALL.none";
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint64_t expected;
    } cases[] = {
        {"online systems", [&] { return EnumKXLOnlineSystem(L"127.0.0.1:1", systems, kWaitMs, end); },
         Master(0x1004)},
        {"cube type", [&] { return AutoGetKXLCubeType(L"127.0.0.1:1", 1, &cubeType, kWaitMs, &end); },
         Master(0x1004)},
        {"set SDK configuration", [&] { return SetSDKConfiguration(L"lbomisc", L"p", kWaitMs); }, Master(0x1004)},
        {"get SDK configuration", [&] { return GetSDKConfiguration(L"lbomisc", configuration, kWaitMs); },
         Master(0x1004)},
        // Without a wall no device is asked: success and no entries.
        {"device option",
         [&] { return GetDeviceOption(L"", L"RT_CUBE.c1", RT_CUBE, L"", {L"k"}, devices, end, kWaitMs, nullptr); },
         Master(0)},
        // No LED sending-box library is bound.
        {"LED search", [&] { return LedSearchDevice(port, leds, kWaitMs); }, Master(0x1018)},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.call(), k.expected) << k.what;
    // The cube-loop request answers with the reply document itself; the
    // master's status is inside it.
    std::wstring loopReply;
    SetLoopXmlSTL(loop, &loopReply, kWaitMs);
    EXPECT_NE(loopReply.find(L"<status>" + std::to_wstring(Master(0x1004)) + L"</status>"), std::wstring::npos)
        << std::string(loopReply.begin(), loopReply.end());
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems.front().sysid, 7u);
    EXPECT_EQ(cubeType, L"kept");
    EXPECT_EQ(configuration, L"kept");
    EXPECT_TRUE(devices.empty()); // an answer without entries
    EXPECT_EQ(leds.size(), 1u);
}

// Pages of one type, the add-or-replace request and removal from a group,
// through the exported codec and change builders.
TEST_F(RequestApiE2E, PagesUpdatesAndRemovalByGroup)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    TVK_RESOURCE_LIST signals;
    for (const wchar_t *id : {L"RT_SIGNAL.p1", L"RT_SIGNAL.p2", L"RT_SIGNAL.p3"})
        signals.push_back(Make<SIGNAL_RESOURCE>(RT_SIGNAL, id, id));
    ASSERT_EQ(Add(RT_SIGNAL, true, signals), Master(0));

    // Two pages of two, in name order: the second starts after the last name
    // of the first (names equal ids here).
    auto page = [&](const std::wstring &begin) {
        ENUM_RESOURCE_BY_BATCH b;
        b.type = RT_SIGNAL;
        b.detail = false;
        b.begin = begin;
        b.count = 2;
        std::list<ENUM_RESOURCE_BY_BATCH *> items{&b};
        Answer a;
        // This writer appends its items to the element it is given: the request's "record".
        Send(0x2010, RequestDoc([&](pugi::xml_node root) {
                 client_codec::write_enum_by_batch_items(root.append_child("record"), &items);
             }),
             a);
        EXPECT_EQ(a.status, Master(0)) << Narrow(a.text);
        std::vector<std::wstring> ids;
        std::list<TYPED_RESOURCE_LIST> lists;
        client_codec::read_resource_lists(a.Record(), lists);
        for (const auto &l : lists)
            for (const auto &r : l.entries)
                if (r && r->oid.rfind(L"RT_SIGNAL.p", 0) == 0)
                    ids.push_back(r->oid);
        return ids;
    };
    const auto first = page(L"RT_SIGNAL.p0");
    EXPECT_EQ(first, (std::vector<std::wstring>{L"RT_SIGNAL.p1", L"RT_SIGNAL.p2"}));
    EXPECT_EQ(page(first.back()), (std::vector<std::wstring>{L"RT_SIGNAL.p3"}));

    // Add-or-replace: an existing signal takes the new name, a new one is added.
    auto renamed = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.p1", L"renamed");
    auto fresh = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.p4", L"p4");
    TYPED_RESOURCE_LIST_WITH_GROUP update;
    update.type = RT_SIGNAL;
    update.detail = true;
    update.entries = {renamed, fresh};
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> lists{&update};
    std::wstring end;
    ASSERT_EQ(SendResourceListsWithGroup(0x2017, &lists, end, kWaitMs, nullptr), Master(0));
    TVK_RESOURCE_LIST all = AllOf(RT_SIGNAL);
    ASSERT_NE(Find(all, L"RT_SIGNAL.p1"), nullptr);
    EXPECT_EQ(Find(all, L"RT_SIGNAL.p1")->name, L"renamed");
    EXPECT_NE(Find(all, L"RT_SIGNAL.p4"), nullptr);

    // Removed from the signal root by group: gone.
    REMOVE_BY_GROUP_ITEM remove;
    remove.groupid = L"RT_SIGNAL.ROOT.ID";
    remove.resources = {std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.p2", RT_SIGNAL, L"", 0)};
    std::list<REMOVE_BY_GROUP_ITEM> removals{remove};
    Answer a;
    Send(0x2014,
         RequestDoc([&](pugi::xml_node root) { client_codec::write_remove_by_group_items(root, "record", &removals); }),
         a);
    EXPECT_EQ(a.status, Master(0)) << Narrow(a.text);
    all = AllOf(RT_SIGNAL);
    EXPECT_EQ(Find(all, L"RT_SIGNAL.p2"), nullptr);
    EXPECT_NE(Find(all, L"RT_SIGNAL.p3"), nullptr);
}

// The master's change messages reach the message receiver decoded into the
// records library's classes, one per change, in order.
TEST_F(RequestApiE2E, ChangeMessagesReachTheReceiverDecoded)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto seen = [](std::int32_t code, const std::wstring &oid) {
        return WaitSeen(
            [&] {
                for (const auto &p : g_seen.pushed)
                    if (p.code == code && p.resource == oid)
                        return true;
                return false;
            },
            3s);
    };
    // The message connection logs in right after the command login: the
    // first change may come before that finished, so a few probes are allowed.
    bool ready = false;
    for (int i = 0; i < 5 && !ready; ++i) {
        const std::wstring probe = L"RT_GROUP.probe" + std::to_wstring(i);
        ASSERT_EQ(Add(RT_SIGNAL, false, {}, {Make<GROUP_RESOURCE>(RT_GROUP, probe, probe)}), Master(0));
        ready = seen(MESSAGE_ADD_RESOURCE, probe);
    }
    ASSERT_TRUE(ready) << [] {
        std::lock_guard<std::mutex> g(g_seen.lock);
        return Describe();
    }();

    auto signal = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.m1", L"m1");
    ASSERT_EQ(Add(RT_SIGNAL, true, {signal}), Master(0));
    ASSERT_TRUE(seen(MESSAGE_ADD_RESOURCE, L"RT_SIGNAL.m1"));
    auto renamed = Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"RT_SIGNAL.m1", L"m1 renamed");
    ASSERT_EQ(Modify(RT_SIGNAL, {renamed}), Master(0));
    ASSERT_TRUE(seen(MESSAGE_MODIFY_RESOURCE, L"RT_SIGNAL.m1"));
    auto header = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.m1", RT_SIGNAL, L"", 0);
    ASSERT_EQ(Move(L"RT_GROUP.probe0", {header}), Master(0));
    ASSERT_TRUE(seen(MESSAGE_MOVE_RESOURCE, L"RT_SIGNAL.m1"));
    ASSERT_EQ(Delete({header}), Master(0));
    ASSERT_TRUE(seen(MESSAGE_DELETE_RESOURCE, L"RT_SIGNAL.m1"));

    std::lock_guard<std::mutex> g(g_seen.lock);
    std::vector<Pushed> forSignal;
    for (const auto &p : g_seen.pushed)
        if (p.resource == L"RT_SIGNAL.m1")
            forSignal.push_back(p);
    ASSERT_EQ(forSignal.size(), 4u) << Describe();
    EXPECT_EQ(forSignal[0].code, MESSAGE_ADD_RESOURCE);
    EXPECT_EQ(forSignal[0].name, L"m1");
    EXPECT_EQ(forSignal[0].group, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(forSignal[1].code, MESSAGE_MODIFY_RESOURCE);
    EXPECT_EQ(forSignal[1].name, L"m1 renamed");
    EXPECT_EQ(forSignal[2].code, MESSAGE_MOVE_RESOURCE);
    EXPECT_EQ(forSignal[2].newGroup, L"RT_GROUP.probe0");
    EXPECT_EQ(forSignal[3].code, MESSAGE_DELETE_RESOURCE);
}

// ---- Device credentials ----------------------------------------------------------------------

namespace {

// An operator without "device-secrets" beside the administrator, and "svc"
// holding it as the accounts the services log in with do.
class RevealE2E : public MasterSession {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("op", "pw-op", true) + "\n" +
               qsvtest::SeedUserSql("svc", "pw-svc", true, {"device-secrets"});
    }
};

} // namespace

// A "Reveal" through the library: the camera's password in the clear for an
// account holding "device-secrets", a refusal (no right) for an operator and
// for the administrator, and nothing of the password in their answers.
TEST_F(RevealE2E, TheLibrarysRevealAnswersThePasswordOnlyToADeviceSecretHolder)
{
    qsvtest::MasterClient admin;
    ASSERT_TRUE(admin.Connect(master.port));
    ASSERT_EQ(*admin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    qsvtest::Reply add = admin.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\" name=\"cam\"><extra><item><first>passwd</first>"
                "<second>lib-Secret-3</second></item></extra></item></list></item></record></request>");
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;

    ASSERT_NO_FATAL_FAILURE(Connect());
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(L"op", L"pw-op", L"e2e", info), Master(0));
    std::wstring value = L"left over";
    EXPECT_EQ(RevealDeviceSecretSTL(RT_SIGNAL, L"RT_SIGNAL.cam", L"passwd", value, 5000), Master(0x1020));
    EXPECT_TRUE(value.empty());
    QSV_Logout(L"e2e");

    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    value = L"left over";
    EXPECT_EQ(RevealDeviceSecretSTL(RT_SIGNAL, L"RT_SIGNAL.cam", L"passwd", value, 5000), Master(0x1020));
    EXPECT_TRUE(value.empty());
    QSV_Logout(L"e2e");

    ASSERT_EQ(QSV_Login(L"svc", L"pw-svc", L"e2e", info), Master(0));
    EXPECT_EQ(RevealDeviceSecretSTL(RT_SIGNAL, L"RT_SIGNAL.cam", L"passwd", value, 5000), Master(0));
    EXPECT_EQ(value, L"lib-Secret-3");
}
