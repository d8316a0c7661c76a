// Closing the demo's windows through the master reports what the devices on
// their roads did with the release: with the GB28181 service gone, a
// GB28181 camera's window fails to close cleanly, its result naming the
// decoder matrix's failed stop; the window of "Demo matrix input 3" closes,
// its entry for the matrix saying that the matrix has no release command
// (its protocol has none: the output keeps its input until the next
// switch). Both close in one request, whose failure keeps every window's
// result with its entries as the operation's detail, which the client reads.
#include "demo_fixture.h"
#include "e2e_wall_fixture.h"

#include <devtest/TestPorts.h>
#include <devtest/simulators.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_DeviceControl/DeviceController.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace demo_release {

using demotest::kGbDecoderLinkPort;

// One entry of a window's result as the master's close answer has it.
struct Entry {
    std::string type, action, oid;
    std::uint64_t status = 0;
};
// A window's result in the master's close answer.
struct Closed {
    std::uint64_t status = 0;
    std::vector<Entry> entries;
};

// The window results of a close answer (0x3003) or of its stored detail,
// by handle; the detail's results carry their entries.
std::map<std::uint32_t, Closed> ReadClosed(const std::wstring &xml)
{
    std::map<std::uint32_t, Closed> out;
    pugi::xml_document doc;
    if (!doc.load_string(pugi::as_utf8(xml).c_str()))
        return out;
    for (pugi::xpath_node n : doc.select_nodes("//item[@handle]")) {
        const pugi::xml_node item = n.node();
        Closed &c = out[item.attribute("handle").as_uint()];
        c.status = item.attribute("status").as_ullong();
        for (pugi::xml_node e : item.child("statustree").children("item"))
            c.entries.push_back({e.attribute("type").value(), e.child_value("action"), e.child_value("oid"),
                                 std::stoull(std::string("0") + e.child_value("status"))});
    }
    return out;
}

// Whether something accepts a connection on 127.0.0.1:port.
bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The child of `parent` running `program` (its name as the kernel keeps it,
// at most 15 characters), 0 when there is none.
pid_t ChildRunning(pid_t parent, const std::string &program)
{
    const std::string comm = program.substr(0, 15);
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z' && line.substr(open + 1, close - open - 1) == comm)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// The demo program against the real master, its GB28181 service on the
// decoder's fixed command port.
class DemoRelease : public demotest::DemoFixture {
protected:
    void StartDemo()
    {
        demotest::DemoPorts ports = demotest::DemoPorts::Free();
        ports.gb = kGbDecoderLinkPort;
        DemoFixture::StartDemo(ports);
    }

    static std::shared_ptr<TVK_RESOURCE> Named(TVK_RES_TYPE type, const std::wstring &name)
    {
        std::shared_ptr<TVK_RESOURCE> found;
        for (const auto &r : All(type))
            if (r && r->name == name) {
                if (found)
                    return nullptr;
                found = r;
            }
        return found;
    }

    // One window of the signal on the wall; its handle.
    static std::uint32_t OpenOn(const std::wstring &wallOid, const std::wstring &signalOid, TVK_RECT rect)
    {
        CREATE_WALL_WND_PARAM p;
        p.oid = wallOid;
        p.window = {E2eWindow(rect, 2, signalOid)};
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        std::wstring end;
        const std::uint64_t r = CreateMultiWndSTL({p}, out, end, kWaitMs);
        EXPECT_EQ(r, Master(0)) << Hex(r);
        if (out.size() != 1 || out.front().open.size() != 1)
            return 0;
        EXPECT_EQ(out.front().open.front().status, Master(0)) << Hex(out.front().open.front().status);
        return out.front().open.front().handle;
    }

    // Closes the windows in one close request of the master; its answer's
    // status. A close that failed keeps its detail, every window's result
    // with its entries, under the answer's "end": read into `closed`.
    static std::uint64_t Close(const std::wstring &wallOid, const std::vector<std::uint32_t> &handles,
                               std::map<std::uint32_t, Closed> &closed, std::string &text)
    {
        std::wstring items;
        for (std::uint32_t h : handles)
            items += L"<item>" + std::to_wstring(h) + L"</item>";
        const std::wstring body = L"<request version=\"1\"><record><item oid=\"" + wallOid + L"\"><window>" + items +
                                  L"</window></item></record></request>";
        std::wstring reply;
        EXPECT_EQ(Request(0x3003, body, static_cast<int>(kWaitMs), &reply), MakeResult(kModuleProtocol, 0));
        const auto open = reply.find(L"<end>"), close = reply.find(L"</end>");
        std::wstring detail;
        if (open != std::wstring::npos && close != std::wstring::npos) {
            EXPECT_EQ(GetErrorXmlStringSTL(reply.substr(open + 5, close - open - 5), detail, kWaitMs), Master(0));
        }
        closed = ReadClosed(detail);
        text = pugi::as_utf8(reply + L"\n" + detail);
        return ReplyStatus(reply);
    }
};

} // namespace demo_release

using namespace demo_release;

TEST_F(DemoRelease, AClosesResultSaysWhatTheDevicesOnItsRoadDidWithTheRelease)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
    auto wall = Named(RT_WALL, L"Demo wall");
    auto matrixInput = Named(RT_SIGNAL, L"Demo matrix input 3");
    auto matrix = Named(RT_MATRIX, L"Demo matrix");
    auto decoder = Named(RT_MATRIX, L"GB28181 decoder");
    ASSERT_TRUE(wall && matrixInput && matrix && decoder);
    std::shared_ptr<TVK_RESOURCE> camera;
    ASSERT_TRUE(WaitUntil([&] { return (camera = Named(RT_SIGNAL, L"GB28181 camera 1")) != nullptr; }, 60000))
        << demo->Output();

    // A window through the matrix, which switches for it, and a camera's
    // through the decoder matrix, which has the service play the camera.
    const std::uint32_t viaMatrix = OpenOn(wall->oid, matrixInput->oid, {0, 0, 1920, 1080});
    ASSERT_NE(viaMatrix, 0u);
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: matrix got <SWCH,3,2>", 30000)) << demo->Output();
    const std::uint32_t viaDecoder = OpenOn(wall->oid, camera->oid, {0, 0, 1920, 1080});
    ASSERT_NE(viaDecoder, 0u);
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: GB28181 decoder got INVITE ", 30000)) << demo->Output();

    // The GB28181 service goes.
    const pid_t service = ChildRunning(demo->Pid(), "QSV_GB28181PlatformSrv");
    ASSERT_GT(service, 0) << "the demo's GB28181 service";
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return ChildRunning(demo->Pid(), "QSV_GB28181PlatformSrv") == 0; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !Accepts(kGbDecoderLinkPort); }, 10000));

    std::map<std::uint32_t, Closed> closed;
    std::string text;
    EXPECT_EQ(Close(wall->oid, {viaMatrix, viaDecoder}, closed, text), Master(1)) << text;
    ASSERT_EQ(closed.size(), 2u) << text;
    // The decoder still plays the camera: its failed stop fails the
    // camera's window.
    const Closed &cameraWnd = closed[viaDecoder];
    EXPECT_NE(cameraWnd.status, Master(0)) << text;
    std::vector<Entry> stops;
    for (const auto &e : cameraWnd.entries)
        if (e.oid == pugi::as_utf8(decoder->oid) && e.action == "ReleaseDevice")
            stops.push_back(e);
    ASSERT_EQ(stops.size(), 1u) << text;
    EXPECT_EQ(stops.front().type, "RT_MATRIX");
    EXPECT_NE(stops.front().status & 0xFFFFFFFFu, 0u) << Hex(stops.front().status);
    // The matrix's window closed; its entry says the matrix has no release
    // command (the output keeps its input until its next switch).
    const Closed &matrixWnd = closed[viaMatrix];
    EXPECT_EQ(matrixWnd.status, Master(0)) << text;
    std::vector<std::string> releases;
    for (const auto &e : matrixWnd.entries)
        if (e.oid == pugi::as_utf8(matrix->oid) && e.action == "ReleaseDevice")
            releases.push_back(e.type + " " + Hex(e.status));
    EXPECT_EQ(releases, std::vector<std::string>{"RT_MATRIX " + Hex(devctl::kNoReleaseCommand)}) << text;
}
