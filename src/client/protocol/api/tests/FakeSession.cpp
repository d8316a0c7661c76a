// The session fixture of the request API's tests: it stands in for DllInit
// by making the request client and the message receiver that
// RequestClient()/MessageReceiver() hand out.
#include "FakeMaster.h"

#include "TransportAccess_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

namespace {
// Guards both pointers below, which tests replace while calls on other threads may be fetching
// them.
std::mutex g_lock;
std::shared_ptr<plexa::protocol::CTVKClient> g_client;
std::shared_ptr<plexa::protocol::CTVKMsgReceiver> g_receiver;
} // namespace

namespace plexa::protocol {
// Returns a shared pointer copied under the lock, so a caller that has it keeps the client alive
// even if DropGlobals runs during its call.
std::shared_ptr<CTVKClient> RequestClient()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_client;
}
std::shared_ptr<CTVKMsgReceiver> MessageReceiver()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_receiver;
}
} // namespace plexa::protocol

namespace fake {

void AnsweringSession::SetUp()
{
    // Must come first: it makes the client that Start connects.
    Session::SetUp();
    Start([](const Received &) -> std::optional<std::wstring> { return Reply(0); });
}

void AnsweringSession::Answer(std::wstring reply)
{
    // The handler owns the text and hands out a copy for each request, so one call to Answer
    // serves any number of them.
    Handle([reply = std::move(reply)](const Received &) -> std::optional<std::wstring> { return reply; });
}

void Session::SetUp()
{
    using namespace plexa::protocol;
    ASSERT_EQ(ResultStatus(DllInitVAsync()), 0u);
    client = std::make_shared<CTVKClient>();
    receiver = std::make_shared<CTVKMsgReceiver>(
        [](std::uint32_t code, const std::u16string &) {
            auto m = std::make_shared<TVKMSG>();
            m->code = code;
            return m;
        },
        [](const TVKMSG &) { return false; }, [](TVKMSG &, TVKMSG &) { return false; }, false);
    // The two objects are told of each other here, and TearDown undoes both links.
    client->SetMessageConnection(receiver);
    receiver->SetRequestConnection(client);
    std::lock_guard<std::mutex> g(g_lock);
    g_client = client;
    g_receiver = receiver;
}

void Session::Start(FakeMaster::Handler handler)
{
    // The fake must be listening before the connect, which needs the port it was given.
    master = std::make_unique<FakeMaster>(std::move(handler));
    ASSERT_EQ(plexa::protocol::ResultStatus(client->Connect("127.0.0.1", master->Port(), 5000)), 0u);
}

void DropGlobals()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_client.reset();
    g_receiver.reset();
}

void Session::TearDown()
{
    // The globals go first, so no new call can fetch a client that is being disconnected. The fake
    // goes only after both sides are disconnected, and the asynchronous layer is shut down last,
    // as it was started first.
    DropGlobals();
    if (receiver) {
        receiver->Disconnect();
        receiver->SetRequestConnection({});
    }
    // A test may have moved the client out, which leaves this pointer null.
    if (client) {
        client->Disconnect();
        client->SetMessageConnection({});
    }
    master.reset();
    client.reset();
    receiver.reset();
    DllUninitVAsync();
}

} // namespace fake
