// The test host's link and the scripted joined master.
#include "LinkFixture.h"

#include "TestHost.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <dlfcn.h>

#include <sstream>
#include <thread>

namespace linktest {

namespace {

// pugixml works on UTF-8 here while the fake master takes and gives wide strings, so texts pass
// through this pair on their way into and out of a document.
std::wstring Utf8ToWide(const std::string &s) { return shared::UTF8ToUTF16(s); }
std::string WideToUtf8(const std::wstring &s) { return shared::UTF16ToUTF8(s); }

// Maps the type name found in a request to its number. A name that is not in the table gives 0, so
// the answer is then built from whatever is stored under 0.
int TypeOfName(const std::string &name)
{
    static const std::map<std::string, int> types{{"RT_SIGNAL", RT_SIGNAL},
                                                  {"RT_WALL", RT_WALL},
                                                  {"RT_MDEVICE", RT_MDEVICE},
                                                  {"RT_PROCESSOR", RT_PROCESSOR},
                                                  {"RT_MDEVICE_LAYOUT", RT_MDEVICE_LAYOUT}};
    auto it = types.find(name);
    return it == types.end() ? 0 : it->second;
}

} // namespace

// Prints the node without indentation or line breaks, so the text holds no white space that the
// tree did not have.
std::wstring Text(const pugi::xml_node &node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return Utf8ToWide(out.str());
}

// Builds a reply in the order status, end, record. The status is written in decimal, so 0x10005
// goes out as 65541. An empty function leaves the record element out altogether, which is not the
// same as an empty record.
std::wstring ReplyWith(std::uint64_t status, const std::function<void(pugi::xml_node record)> &write)
{
    pugi::xml_document d;
    auto root = d.append_child("response");
    root.append_attribute("version") = "1";
    root.append_child("status").text() = std::to_string(status).c_str();
    root.append_child("end").text() = "E.1";
    if (write)
        write(root.append_child("record"));
    return Text(root);
}

// Reads one value from a request by an XPath: that of an attribute when the path ends in one,
// otherwise the element's text. With several matches the first in the document counts, and a path
// that matches nothing gives an empty string.
std::wstring RequestValue(const std::wstring &doc, const char *path)
{
    pugi::xml_document d;
    d.load_string(WideToUtf8(doc).c_str());
    const auto x = d.select_node(path);
    if (x.attribute())
        return Utf8ToWide(x.attribute().value());
    return Utf8ToWide(x.node().text().get());
}

// A bare record of the common type. Without a name it takes its id, so Header(L"s1", RT_SIGNAL) is
// also named s1.
TVK_RESOURCE_PTR Header(const std::wstring &id, int type, const std::wstring &name)
{
    auto r = std::make_shared<TVK_RESOURCE>();
    r->oid = id;
    r->type = type;
    r->name = name.empty() ? id : name;
    return r;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, int output)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    s->output = output;
    return s;
}

// The signal is set as the source of a single hop, so the window's path is exactly one step long.
TVK_WINDOW Window(std::uint32_t handle, int type, const std::wstring &signal)
{
    TVK_WINDOW w;
    w.handle = handle;
    w.type = type;
    WND_SPATH_NODE hop;
    hop.src.oid = signal;
    hop.src.type = RT_SIGNAL;
    w.spathroad.push_back(hop);
    return w;
}

qsv::INTER_REPLACE_REQUEST ReplaceRequest(const std::wstring &wall, std::int32_t handle, TVK_RESOURCE_LIST signals)
{
    qsv::INTER_REPLACE_REQUEST replace;
    replace.wallId = wall;
    replace.windows.emplace_back();
    replace.windows.back().handle = handle;
    replace.resources = std::move(signals);
    return replace;
}

// The wall is used twice, as the key of the map and inside the mode, and the two have to agree.
qsv::INTER_MODE_MAP ModeFor(const std::wstring &wall)
{
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"m1";
    mode->type = RT_MODE;
    mode->wallid = wall;
    qsv::INTER_MODE_MAP modes;
    modes[wall].mode = mode;
    return modes;
}

// The handler keeps a pointer to this object, so the object must stay at its address for as long
// as the master runs.
JoinedMaster::JoinedMaster()
{
    master = std::make_unique<fake::FakeMaster>([this](const fake::Received &r) { return Answer(r); }, true);
}

// The master ends before any member is destroyed; a request answered later would reach a lock,
// data and hooks that are already gone.
JoinedMaster::~JoinedMaster() { master.reset(); }

// Plays the joined master: runs the hook for the command, if one is set, then builds the reply
// from the data the test filled in. Each branch gives a reply, so no request is left waiting.
std::optional<std::wstring> JoinedMaster::Answer(const fake::Received &r)
{
    // Both hooks run before the lock is taken. A hook may therefore wait, or take the lock to
    // change the data, without blocking itself; the reply is built afterwards and shows the
    // change.
    if (r.header.code == 0xA003 && beforeOpenAnswer)
        beforeOpenAnswer();
    if ((r.header.code == 0xA004 || r.header.code == 0xA005 || r.header.code == 0x3002 || r.header.code == 0x3003 ||
         r.header.code == 0x3011) &&
        beforeChangeAnswer)
        beforeChangeAnswer(r.header.code);
    // Keeps a test from changing the data while a reply is being built from it.
    std::lock_guard<std::mutex> g(lock);
    switch (r.header.code) {
    case 0x1002: return fake::Reply(data.loginStatus);
    case 0x2010: {
        const int type = TypeOfName(WideToUtf8(RequestValue(r.body, "/request/record/item/@type")));
        TYPED_RESOURCE_LIST list;
        list.type = type;
        list.entries = data.byType[type];
        return ReplyWith(0, [&](pugi::xml_node rec) {
            xml_write_tresource_list(rr::Out(rec.append_child("item")), list);
        });
    }
    case 0x2003: {
        // The group asked for is both the key of the data and the id written back. A group that
        // was never filled in is answered with an empty list and status 0.
        const std::wstring group = RequestValue(r.body, "/request/record/item/@groupid");
        TYPED_RESOURCE_LIST_WITH_GROUP list;
        list.type = RT_SIGNAL;
        list.detail = true;
        list.groupid = group;
        list.entries = data.groupItems[group];
        list.groups = data.groupGroups[group];
        return ReplyWith(0, [&](pugi::xml_node rec) {
            xml_write_tresource_list_with_group(rr::Out(rec.append_child("item")), list);
        });
    }
    case 0x3005: {
        const std::wstring wall = RequestValue(r.body, "/request/record/item/@oid");
        // As a master filters: the windows of the desktop mode asked, all for 2.
        const std::wstring desktop = RequestValue(r.body, "/request/record/item/@WallDesktopmode");
        return ReplyWith(0, [&](pugi::xml_node rec) {
            for (const auto &[id, windows] : data.windows) {
                // A request without a wall id gets all the walls.
                if (!wall.empty() && id != wall)
                    continue;
                // Added before the windows are filtered, so a wall without a matching window still
                // appears, with an empty list.
                auto item = rec.append_child("item");
                item.append_attribute("oid") = WideToUtf8(id).c_str();
                auto list = item.append_child("window");
                for (const auto &w : windows)
                    if (desktop == L"2" || desktop == std::to_wstring(w.WallDesktopmode))
                        xml_write_window(rr::Out(list.append_child("item")), w);
            }
        });
    }
    case 0xA005: {
        // One result per mode: the mode, its wall and the window status.
        pugi::xml_document d;
        // The request is parsed here because two values are taken from the same item, the mode's
        // oid and its wallid; both go back unchanged in the result.
        d.load_string(WideToUtf8(r.body).c_str());
        auto item = d.child("request").child("record").child("item");
        const std::uint64_t status = data.windowStatus;
        return ReplyWith(status, [&](pugi::xml_node rec) {
            auto res = rec.append_child("item");
            res.append_attribute("oid") = item.attribute("oid").value();
            res.append_attribute("status") = std::to_string(status).c_str();
            res.append_attribute("wallid") = item.child("wallid").text().get();
        });
    }
    case 0x1013: {
        const std::wstring wall = RequestValue(r.body, "/request/record/item/@oid");
        // A fixed answer for whichever wall is asked: a grid of 2 rows and 3 columns with one cell
        // described.
        return ReplyWith(0, [&](pugi::xml_node rec) {
            auto item = rec.append_child("item");
            item.append_child("wallid").text() = WideToUtf8(wall).c_str();
            item.append_child("row").text() = 2;
            item.append_child("column").text() = 3;
            item.append_child("echoserver").text() = "echo.host";
            auto cut = item.append_child("list").append_child("item");
            cut.append_child("beginindex").append_attribute("x") = 1;
            cut.append_child("rtsp-url").text() = "rtsp://echo/1";
        });
    }
    case 0x3011: return fake::Reply(data.windowStatus);
    case 0xA003:
    case 0xA004:
    case 0x3003:
    case 0x3002: {
        // One wall result whose open list names window 77 (create) or the
        // handles named in the request (close, move).
        const std::wstring wall = RequestValue(r.body, "/request/record/item/@oid");
        const std::uint64_t status = data.windowStatus;
        std::list<std::uint32_t> handles;
        // A create gets the fixed handle 77 whatever the request holds, so tests can expect that
        // number.
        if (r.header.code == 0xA003) {
            handles.push_back(77);
        } else {
            pugi::xml_document d;
            d.load_string(WideToUtf8(r.body).c_str());
            // The handle can stand in an attribute or be the element's text: an item with
            // handle="5" and an item containing 5 both give 5.
            for (auto x : d.select_nodes("//window/item"))
                handles.push_back(x.node().attribute("handle") ? x.node().attribute("handle").as_uint()
                                                               : x.node().text().as_uint());
        }
        // The same status goes out three times: for the whole reply, for the wall and for each
        // window. A failing status therefore fails all three levels together.
        return ReplyWith(status, [&](pugi::xml_node rec) {
            auto item = rec.append_child("item");
            item.append_attribute("oid") = WideToUtf8(wall).c_str();
            item.append_attribute("status") = std::to_string(status).c_str();
            auto open = item.append_child("window");
            for (auto h : handles) {
                auto w = open.append_child("item");
                w.append_attribute("handle") = h;
                w.append_attribute("status") = std::to_string(status).c_str();
            }
        });
    }
    // Commands without a script of their own succeed with no record.
    default: return fake::Reply(0);
    }
}

// Gives copies in the order the requests came in, so a test can count and read those of one
// command whatever else the link sent.
std::vector<fake::Received> JoinedMaster::RequestsOf(std::uint32_t code)
{
    std::vector<fake::Received> out;
    for (auto &r : master->Requests())
        if (r.header.code == code)
            out.push_back(r);
    return out;
}

// The message's code goes into the call beside the text. The UTF-16 text is passed on with its
// length, not by a terminator.
bool JoinedMaster::Push(const TVKMSG &message)
{
    const std::u16string body = WriteMessageText(message);
    return master->Push(std::uint32_t(message.code), shared::U16StringToWide(body.data(), body.size()));
}

// An entry that points the link at the fake master on loopback. Without withPassword the key is
// missing altogether, which differs from an empty password.
TVK_RESOURCE_PTR Entry(const std::wstring &id, int port, bool withPassword, const std::wstring &password)
{
    auto e = std::make_shared<V3RD_RESOURCE_SERVER>();
    e->oid = id;
    e->type = RT_3RDRESOURCESERVER;
    e->name = L"joined";
    e->extra[L"HostIp"] = L"127.0.0.1";
    e->extra[L"Port"] = std::to_wstring(port);
    e->extra[L"Username"] = L"link";
    if (withPassword)
        e->extra[L"Password"] = password;
    return e;
}

// Asks the condition first and looks at the clock only when it fails, so it is tried at least once
// even with a time of 0. Between tries it sleeps 5 ms, and it runs on the calling thread.
bool WaitFor(const std::function<bool()> &pred, std::chrono::milliseconds t)
{
    const auto until = std::chrono::steady_clock::now() + t;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SetLinkTiming(int heartMs, int aliveMs)
{
    // RTLD_NOLOAD gives a handle only if the library is loaded already, so this works only between
    // loading and unloading the link. It also makes sure the timing is set in the copy the test
    // uses.
    void *lib = dlopen(INTERPLEXA_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto fn = reinterpret_cast<void (*)(int, int)>(dlsym(lib, "InterPlexaSetTiming"));
    ASSERT_NE(fn, nullptr);
    fn(heartMs, aliveMs);
    // Gives back only the reference taken above; the library stays loaded for the test's own
    // handle.
    dlclose(lib);
}

void LinkTest::SetUp()
{
    hosttest::ResetHost();
    db = qsv::LoadResDB(INTERPLEXA_PATH);
    ASSERT_TRUE(db);
}

// The timing is reset before the unload, because the function that sets it lives in the library.
// Both steps are skipped when SetUp could not load it.
void LinkTest::TearDown()
{
    // A test that set faster timing and stopped at a failed assertion leaves
    // the defaults to the next one.
    if (db)
        SetLinkTiming(0, 0);
    if (db)
        db->Unload();
    db.reset();
}

void LinkTest::Add(const TVK_RESOURCE_PTR &entry)
{
    Fn<qsv::PFN_DllAddResDBServer>(qsv::kDllAddResDBServer)(&entry);
}

void LinkTest::Del(const TVK_RESOURCE_PTR &entry) { Fn<qsv::PFN_DllDelResDBServer>(qsv::kDllDelResDBServer)(&entry); }

// Adds the entry and waits until the link is fully joined, so the test that follows does not race
// with the login. The steps are awaited in turn: a first request, the last batch, then the login
// of the message channel. A failed wait returns from Join only, not from the calling test.
void LinkTest::Join(JoinedMaster &joined, const std::wstring &id)
{
    Add(Entry(id, joined.Port()));
    ASSERT_TRUE(joined.master->WaitRequests(1));
    // The last step of a login: the processors' batch, answered.
    ASSERT_TRUE(WaitFor([&] {
        // Other batches use the same command, so the type's name in the body has to tell this one
        // apart.
        for (auto &r : joined.master->Requests())
            if (r.header.code == 0x2010 && r.body.find(L"RT_PROCESSOR") != std::wstring::npos)
                return true;
        return false;
    }));
    // The message channel logs in on its own: pushed messages reach the link
    // only after that.
    ASSERT_TRUE(joined.master->WaitMessageLogins(1, std::chrono::seconds(15)));
}

} // namespace linktest
