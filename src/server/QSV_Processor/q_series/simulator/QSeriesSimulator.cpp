// The simulated Q Series processor (see QSeriesSimulator.h): Boost.Beast
// over blocking Asio sockets, one thread per connection, the state behind
// one mutex. Stop closes the acceptor and every open socket, then joins.
#include "QSeriesSimulator.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

namespace qsim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using web::json::value;

// Connection bookkeeping, with a mutex of its own: lock guards nextConnection, sockets and
// threads, while m_lock guards the simulated state. No method holds both at once, so there is no
// lock order to keep.
struct Simulator::Impl {
    // Declared first and so destroyed last: the acceptor and the sockets refer to this context. It
    // is never run, because accept, read and write are all blocking calls.
    asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread acceptThread;
    std::mutex lock;
    int nextConnection = 1;
    // Open connections by id. Serve holds a second reference, so erasing an entry doesn't pull the
    // socket from under its thread.
    std::map<int, std::shared_ptr<tcp::socket>> sockets;
    // A finished thread stays here until Stop joins it.
    std::vector<std::thread> threads;
};

namespace {

// Reads a number without throwing: a body that is no object, a missing key or a value that is not
// a number gives the fallback. Callers pass -1 for ids because 0 is a valid screenId.
int32_t Int(const value &o, const char *key, int32_t fallback = 0)
{
    return o.is_object() && o.has_number_field(key) ? o.at(key).as_number().to_int32() : fallback;
}

// Null data leaves the "data" key out instead of sending "data":null, so a successful logout
// answers with "status" and "msg" alone.
value Envelope(int32_t status, const value &data)
{
    value reply = value::object();
    reply["status"] = value::number(status);
    reply["msg"] = value::string(status == 0 ? "success" : "refused");
    if (!data.is_null())
        reply["data"] = data;
    return reply;
}

// Builds the reply from the current Screen on each call, so brightness and layer changes show up
// in the next read. The caller must hold m_lock when the screen is one of m_screens.
value ScreenJson(const Screen &s)
{
    value screen = value::object();
    screen["deviceId"] = value::number(0);
    screen["screenId"] = value::number(s.screenId);
    value general = value::object();
    general["name"] = value::string(s.name);
    general["createTime"] = value::string("2026-01-01 00:00:00");
    screen["general"] = general;
    screen["screenBrightness"] = value::number(s.brightness);
    value mosaic = value::object();
    mosaic["row"] = value::number(s.row);
    mosaic["column"] = value::number(s.column);
    value size = value::object();
    size["width"] = value::number(s.width);
    size["height"] = value::number(s.height);
    size["x"] = value::number(0);
    size["y"] = value::number(0);
    value interfaces = value::array(s.interfaces.size());
    for (size_t i = 0; i < s.interfaces.size(); ++i) {
        value itf = value::object();
        // Interfaces are numbered from 1 by position; the output list uses the same numbering.
        itf["interfaceId"] = value::number(static_cast<int32_t>(i + 1));
        itf["x"] = value::number(s.interfaces[i].x);
        itf["y"] = value::number(s.interfaces[i].y);
        itf["width"] = value::number(s.interfaces[i].width);
        itf["height"] = value::number(s.interfaces[i].height);
        interfaces[i] = itf;
    }
    value output = value::object();
    output["mosaic"] = mosaic;
    output["size"] = size;
    output["screenInterfaces"] = interfaces;
    screen["outputMode"] = output;
    value layers = value::array(s.layers.size());
    for (size_t i = 0; i < s.layers.size(); ++i)
        layers[i] = s.layers[i];
    screen["screenLayers"] = layers;
    return screen;
}

// The layer as the processor reports it: the create request's members with
// the processor's own spelling of the flip type.
value LayerJson(const value &request, int32_t layerId)
{
    value layer = request;
    // Overwrites any layerId the client sent. FindLayer matches on this top-level copy; the one in
    // "general" is only reported.
    layer["layerId"] = value::number(layerId);
    // A missing "general", or one that is no object, is replaced by an empty object, so the
    // layerId can be added either way.
    value general = request.has_object_field("general") ? request.at("general") : value::object();
    general["layerId"] = value::number(layerId);
    if (general.has_field("flipType")) {
        general["filpType"] = general.at("flipType");
        general.erase("flipType");
    }
    layer["general"] = general;
    return layer;
}

// Compresses the whole text in one deflate call, which works because the output buffer is sized
// for the worst case beforehand.
std::string Gzip(const std::string &text)
{
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own, matching the "gzip" content encoding that Serve announces.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return text;
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the worst-case buffer down to the bytes really written; otherwise zero bytes would
    // follow the gzip data.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Returns a pointer into screen.layers, or null when no layer matches. It is valid only until a
// layer is added or erased, so use it under the same m_lock hold.
value *FindLayer(Screen &screen, int32_t layerId)
{
    for (auto &layer : screen.layers)
        if (Int(layer, "layerId", -1) == layerId)
            return &layer;
    return nullptr;
}

} // namespace

// Builds a layer for Screen::layers without going through the create call. The ids are stored as
// given, and the name comes from the stream: streamId 7 gives "camera 7".
value CameraLayer(int32_t layerId, int32_t inputId, int32_t decodeId, int32_t streamId)
{
    value layer = value::object();
    layer["layerId"] = value::number(layerId);
    value general = value::object();
    general["layerId"] = value::number(layerId);
    general["name"] = value::string("camera " + std::to_string(streamId));
    layer["general"] = general;
    value source = value::object();
    source["sourceType"] = value::number(3);
    source["inputId"] = value::number(inputId);
    source["decodeId"] = value::number(decodeId);
    source["streamId"] = value::number(streamId);
    layer["source"] = source;
    return layer;
}

Simulator::Simulator() : m_impl(std::make_unique<Impl>()) {}

// The accept and connection threads use this object, so they must be joined before its members go
// away.
Simulator::~Simulator() { Stop(); }

// Returns false when the port can't be opened, with no thread started. Call it again only after
// Refuse or Stop has joined the accept thread: assigning to a joinable std::thread terminates the
// program.
bool Simulator::Start(uint16_t port)
{
    try {
        m_impl->acceptor = std::make_unique<tcp::acceptor>(m_impl->io);
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        m_impl->acceptor->open(endpoint.protocol());
        // Must come before bind to have an effect; it lets a restart take a port whose old
        // connections still linger in the system.
        m_impl->acceptor->set_option(asio::socket_base::reuse_address(true));
        m_impl->acceptor->bind(endpoint);
        m_impl->acceptor->listen();
        // With port 0 the system picks the port, so the real number is read back here. Port()
        // reports it and Refuse connects to it.
        m_port = m_impl->acceptor->local_endpoint().port();
    } catch (const std::exception &) {
        return false;
    }
    // Both flags are cleared before the thread starts; a leftover m_closing would make AcceptLoop
    // quit at its first connection.
    m_stop = false;
    m_closing = false;
    m_impl->acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void Simulator::Refuse()
{
    // A blocking accept is not woken by closing its socket: set the flag,
    // connect once to wake it, and let the accept thread close the socket.
    m_closing = true;
    // Makes a second call harmless, as when Stop follows Refuse: the thread is already joined and
    // nothing is left to wake. The same holds if Start was never called.
    if (m_impl->acceptThread.joinable()) {
        boost::system::error_code ec;
        tcp::socket wake(m_impl->io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ec);
        // Once this returns the acceptor is closed. Connections accepted earlier are still served;
        // only Stop ends those.
        m_impl->acceptThread.join();
    }
}

void Simulator::Stop()
{
    // Set first so that a Serve thread waiting out a slow reply gives up at its next 20 ms step
    // and the join below stays short.
    m_stop = true;
    // Must finish before the sweep below: with the accept thread gone, no new socket or thread can
    // be added behind it.
    Refuse();
    std::vector<std::thread> threads;
    {
        std::lock_guard l(m_impl->lock);
        for (auto &[id, socket] : m_impl->sockets) {
            boost::system::error_code ec;
            // Shutdown wakes a Serve thread blocked in a read, which then ends its loop and erases
            // its own map entry.
            socket->shutdown(tcp::socket::shutdown_both, ec);
        }
        // The threads are moved out and joined after the lock is released, because each Serve
        // takes that lock on its way out. Joining under it would deadlock.
        threads.swap(m_impl->threads);
    }
    for (auto &t : threads)
        t.join();
}

// Runs on acceptThread until Refuse wakes it. It is the only place that closes the acceptor, so no
// other thread touches it during a blocking accept.
void Simulator::AcceptLoop()
{
    for (;;) {
        auto socket = std::make_shared<tcp::socket>(m_impl->io);
        boost::system::error_code ec;
        m_impl->acceptor->accept(*socket, ec);
        // While closing, an accepted connection is dropped unserved: it is normally the wake-up
        // connect from Refuse.
        if (ec || m_closing) {
            boost::system::error_code ignored;
            m_impl->acceptor->close(ignored);
            return;
        }
        // Held over the whole registration, so the socket is in the map before its thread looks it
        // up and Stop never sees one without the other.
        std::lock_guard l(m_impl->lock);
        const int id = m_impl->nextConnection++;
        m_impl->sockets[id] = socket;
        m_impl->threads.emplace_back([this, id] { Serve(id); });
    }
}

// Thread body of one connection: reads requests in turn, hands each to Handle, and writes the
// reply until the client closes, an error occurs or keep-alive is off.
void Simulator::Serve(int connection)
{
    std::shared_ptr<tcp::socket> socket;
    {
        std::lock_guard l(m_impl->lock);
        socket = m_impl->sockets[connection];
    }
    // Lives outside the loop because a read may take in bytes of the next request; they must be
    // kept for the next pass.
    beast::flat_buffer buffer;
    for (;;) {
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(*socket, buffer, request, ec);
        if (ec)
            break;
        Request logged;
        logged.method = std::string(request.method_string());
        const std::string target(request.target());
        // Splits at the first '?' only: "/api/a?x=1?y" gives path "/api/a" and query "x=1?y".
        // Without a '?', substr(0, npos) keeps the whole target.
        const size_t mark = target.find('?');
        logged.path = target.substr(0, mark);
        if (mark != std::string::npos)
            logged.query = target.substr(mark + 1);
        logged.token = std::string(request["token"]);
        for (const auto &field : request)
            logged.headers[Lower(std::string(field.name_string()))] = std::string(field.value());
        const bool gzip = Lower(std::string(request[http::field::accept_encoding])).find("gzip") != std::string::npos;
        // Called without the connection lock, so a slow request doesn't hold up other connections
        // or Stop.
        Reply reply = Handle(logged, request.body());
        // Sleeps in 20 ms steps to notice m_stop. The delay rounds up to a full step: 50 ms takes
        // three steps, 60 ms in all.
        for (int waited = 0; waited < reply.delayMs && !m_stop; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
        response.set(http::field::server, "q-series-simulator");
        if (!reply.contentType.empty())
            response.set(http::field::content_type, reply.contentType);
        response.keep_alive(request.keep_alive());
        if (gzip && !reply.body.empty()) {
            response.set(http::field::content_encoding, "gzip");
            response.body() = Gzip(reply.body);
        } else {
            response.body() = reply.body;
        }
        // Sets Content-Length from the body, so it must follow the choice between compressed and
        // plain text.
        response.prepare_payload();
        http::write(*socket, response, ec);
        if (ec || !request.keep_alive())
            break;
    }
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_both, ec);
    std::lock_guard l(m_impl->lock);
    // Drops the map's reference; the socket itself closes when the local shared_ptr goes at the
    // end of this method.
    m_impl->sockets.erase(connection);
}

// Turns one request into a reply in a fixed order: record it, check the token, apply the fault,
// then answer a GET or pass the POST to Answer. Requests refused with 401 or hit by a fault are
// therefore recorded too.
Simulator::Reply Simulator::Handle(Request logged, const std::string &text)
{
    value body;
    try {
        // No body counts as an empty object, so calls without parameters work. Text that doesn't
        // parse becomes null and gets a 400 further down, as does valid JSON that is no object,
        // such as [1].
        body = text.empty() ? value::object() : value::parse(text);
    } catch (const std::exception &) {
        body = value::null();
    }
    logged.body = text.empty() ? value::null() : body;
    logged.compressedReply = Lower(logged.headers["accept-encoding"]).find("gzip") != std::string::npos;
    // These copies are needed because logged is moved into m_requests below.
    const std::string path = logged.path, token = logged.token;
    const bool get = logged.method == "GET";
    const std::string query = logged.query;
    Fault fault = Fault::None;
    {
        std::lock_guard l(m_lock);
        m_requests.push_back(std::move(logged));
        // A fault on the exact path wins over the one for every path: with NotFound on "" and Slow
        // on one path, that path is slow and the others answer 404.
        if (auto it = m_faults.find(path); it != m_faults.end())
            fault = it->second;
        else if (auto all = m_faults.find(""); all != m_faults.end())
            fault = all->second;
        // Login is exempt because it hands out the tokens. The check comes before the fault
        // switch, so a POST without a valid token gets 401 even where another fault is set.
        if (!get && path != "/api/user/login" && !m_tokens.count(token))
            return Reply{401, "application/json", R"({"status":401,"msg":"token invalid"})", 0};
    }
    Reply reply;
    switch (fault) {
    case Fault::NotFound:
        return Reply{404, "text/plain", "not found", 0};
    case Fault::ServerError:
        return Reply{500, "text/plain", "internal error", 0};
    case Fault::NotJson:
        return Reply{200, "application/json", "<html>not json</html>", 0};
    case Fault::EmptyBody:
        return Reply{200, "application/json", "", 0};
    case Fault::Unauthorized:
        return Reply{401, "application/json", R"({"status":401,"msg":"token invalid"})", 0};
    case Fault::EmptyObject:
        return Reply{200, "application/json", "{}", 0};
    case Fault::WrongContentType:
        // This fault, like Slow and NoContentType, only alters the reply's wrapping; the request
        // is still carried out below.
        reply.contentType = "application/octet-stream";
        break;
    case Fault::Slow:
        reply.delayMs = m_slowMs;
        break;
    case Fault::ManyElements: {
        std::string many = R"({"status":0,"data":[)";
        // Room for the whole text at once: 20 characters before the list, 2,999,999 for the
        // elements and commas, and 2 after it, below the 3,145,728 reserved.
        many.reserve(3u << 20);
        for (int i = 0; i < 1000000; ++i)
            many += i ? ",{}" : "{}";
        many += "]}";
        return Reply{200, "application/json", std::move(many), 0};
    }
    case Fault::NoContentType:
        reply.contentType.clear();
        break;
    case Fault::None:
    case Fault::HugeBody:
    case Fault::WrongDataType:
        break;
    }
    // A GET ends here, so SetReplyStatus, SetReplyData and WrongDataType affect POST calls only.
    if (get) {
        value data = value::object();
        data["query"] = value::string(query);
        reply.body = Envelope(0, data).serialize();
        // Trailing spaces are legal JSON whitespace, so the body grows by 9,437,184 bytes and
        // still parses.
        if (fault == Fault::HugeBody)
            reply.body.append(9u << 20, ' ');
        return reply;
    }
    if (!body.is_object())
        return Reply{400, "text/plain", "bad request", 0};
    // A refused request changes nothing.
    int32_t status = 0;
    {
        // The lock is released before Answer, which takes m_lock itself; std::mutex must not be
        // locked twice by one thread.
        std::lock_guard l(m_lock);
        if (auto it = m_replyStatus.find(path); it != m_replyStatus.end())
            status = it->second;
    }
    // A status set by SetReplyStatus skips Answer altogether, so a refused login gives no token
    // and a refused create adds no layer. Otherwise Answer may set status itself.
    value data = status == 0 ? Answer(path, token, body, status) : value::null();
    {
        std::lock_guard l(m_lock);
        // Replaces only the reported data: Answer has already run, so its changes to the state
        // stay.
        if (auto it = m_replyData.find(path); it != m_replyData.end() && status == 0)
            data = it->second;
    }
    if (fault == Fault::WrongDataType)
        data = data.is_array() ? value::object() : value::array(2);
    reply.body = Envelope(status, status == 0 ? data : value::null()).serialize();
    if (fault == Fault::HugeBody)
        reply.body.append(9u << 20, ' ');
    return reply;
}

// Carries out one POST call under m_lock, so each call is atomic. Entered with status 0; a refusal
// sets status and returns null. The order of the checks matters: paths that need no screen come
// first, then those that need a screen, then those that need a layer.
value Simulator::Answer(const std::string &path, const std::string &token, const value &request, int32_t &status)
{
    std::lock_guard l(m_lock);
    if (path == "/api/user/login") {
        const bool ok = request.has_string_field("username") && request.has_string_field("password") &&
                        request.at("username").as_string() == m_user &&
                        request.at("password").as_string() == m_password;
        if (!ok) {
            status = 1;
            return value::null();
        }
        // The counter only grows and ExpireTokens doesn't reset it, so an expired token is never
        // issued again. Several logins can be valid side by side.
        const std::string token = "tok-" + std::to_string(m_nextToken++);
        m_tokens.insert(token);
        value data = value::object();
        data["token"] = value::string(token);
        data["userId"] = value::number(1);
        data["userName"] = value::string(m_user);
        data["deviceId"] = value::number(0);
        data["isAdmin"] = value::boolean(true);
        return data;
    }
    if (path == "/api/user/logout") {
        // Ends only the session that sent this token.
        m_tokens.erase(token);
        return value::null();
    }
    if (path == "/api/screen/readAllList") {
        value list = value::array(m_screens.size());
        size_t i = 0;
        for (const auto &[id, screen] : m_screens)
            list[i++] = ScreenJson(screen);
        return list;
    }
    if (path == "/api/main/initStatus") {
        value detail = value::object();
        detail["deviceId"] = value::number(0);
        detail["process"] = value::number(100);
        detail["rate"] = value::number(1);
        value data = value::object();
        data["initDetail"] = detail;
        data["initStatus"] = value::number(1);
        data["languageMode"] = value::number(1);
        data["mainModelId"] = value::number(5);
        data["softwareVersion"] = value::string("1.2.3");
        return data;
    }
    if (path == "/api/main/readLanguageMode") {
        value data = value::object();
        data["deviceId"] = value::number(0);
        data["languageMode"] = value::number(1);
        return data;
    }
    if (path == "/api/device/readDetail") {
        value network = value::object();
        value ip = value::object();
        const int32_t parts[] = {127, 0, 0, 1};
        for (int i = 0; i < 4; ++i)
            ip["ip" + std::to_string(i)] = value::number(parts[i]);
        network["ip"] = ip;
        network["dhcp"] = value::number(0);
        value data = value::object();
        data["deviceId"] = value::number(0);
        data["name"] = value::number(5);
        data["MAC"] = value::string("00:11:22:33:44:55");
        data["protoVersion"] = value::string("2.0");
        data["status"] = value::number(1);
        data["network"] = network;
        return data;
    }
    if (path == "/api/main/readVideoServerInfo") {
        value data = value::object();
        data["echoUrl"] = value::string("rtsp://127.0.0.1/echovideo");
        data["mvrUrl"] = value::string("");
        data["videoStatus"] = value::number(1);
        return data;
    }
    if (path == "/api/output/readAllList") {
        value list = value::array();
        // Outputs are numbered across all screens while interfaceId restarts for each: screens
        // with two and one interfaces give outputs 1, 2, 3 with interfaces 1, 2, 1.
        size_t n = 0;
        for (const auto &[id, s] : m_screens)
            for (size_t i = 0; i < s.interfaces.size(); ++i) {
                value output = value::object();
                output["outputId"] = value::number(static_cast<int32_t>(n + 1));
                output["interfaceId"] = value::number(static_cast<int32_t>(i + 1));
                value resolution = value::object();
                resolution["width"] = value::number(s.interfaces[i].width);
                resolution["height"] = value::number(s.interfaces[i].height);
                resolution["refresh"] = value::number(60);
                output["resolution"] = resolution;
                list[n++] = output;
            }
        return list;
    }
    if (path == "/api/ipc/IPCSlotList") {
        value slot = value::object();
        slot["slotId"] = value::number(1);
        slot["sourceCount"] = value::number(static_cast<int32_t>(m_sources.size()));
        slot["videoMode"] = value::number(2);
        value list = value::array(1);
        list[0] = slot;
        value data = value::object();
        data["deviceId"] = value::number(0);
        data["ipcSlotList"] = list;
        return data;
    }
    const int32_t screenId = Int(request, "screenId", -1);
    // May be end(); that is tested further down, since the input and IP-camera calls between don't
    // need a screen.
    auto screen = m_screens.find(screenId);
    if (path == "/api/input/readList") {
        value list = value::array(m_inputs.size());
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            value input = value::object();
            input["inputId"] = value::number(m_inputs[i].inputId);
            input["interfaceType"] = value::number(m_inputs[i].interfaceType);
            input["online"] = value::number(1);
            list[i] = input;
        }
        return list;
    }
    if (path == "/api/ipc/IPCSourceList") {
        const int32_t page = Int(request, "seqPageIndex", 1), size = Int(request, "seqPageSize", 50);
        value list = value::array();
        size_t n = 0;
        // Page 2 of size 50 starts at index 50, so 120 sources give 50, 50 and 20 entries and page
        // 4 is empty. A page below 1 reads as page 1, and a size of 0 or less lists nothing.
        for (size_t i = static_cast<size_t>(std::max(page - 1, 0)) * static_cast<size_t>(std::max(size, 0));
             i < m_sources.size() && n < static_cast<size_t>(std::max(size, 0)); ++i, ++n) {
            value source = value::object();
            source["sourceId"] = value::number(m_sources[i].sourceId);
            source["channelCount"] = value::number(static_cast<int32_t>(m_sources[i].channels.size()));
            list[n] = source;
        }
        value data = value::object();
        // The total over all pages, from which a client can tell how many pages to ask for.
        data["nums"] = value::number(static_cast<int32_t>(m_sources.size()));
        data["seqPageIndex"] = value::number(page);
        data["seqPageSize"] = value::number(size);
        data["sourceList"] = list;
        return data;
    }
    if (path == "/api/ipc/IPCChannelList") {
        const int32_t sourceId = Int(request, "sourceId", -1);
        for (const auto &source : m_sources) {
            if (source.sourceId != sourceId)
                continue;
            value channels = value::array(source.channels.size());
            for (size_t c = 0; c < source.channels.size(); ++c) {
                value channel = value::object();
                // Channels are numbered from 1 by position, whereas stream ids are reported as
                // stored in the Source.
                channel["channelId"] = value::number(static_cast<int32_t>(c + 1));
                channel["sourceId"] = value::number(sourceId);
                value streams = value::array(source.channels[c].size());
                for (size_t s = 0; s < source.channels[c].size(); ++s) {
                    value stream = value::object();
                    stream["streamId"] = value::number(source.channels[c][s]);
                    value rtsp = value::object();
                    rtsp["rtspUsrName"] = value::string("cam");
                    rtsp["rtspPassWord"] = value::string("cam-secret");
                    value protocol = value::object();
                    protocol["type"] = value::number(3);
                    protocol["rtsp"] = rtsp;
                    stream["protocol"] = protocol;
                    streams[s] = stream;
                }
                channel["streamList"] = streams;
                channels[c] = channel;
            }
            value data = value::object();
            data["sourceId"] = value::number(sourceId);
            data["channelList"] = channels;
            return data;
        }
        status = 2;
        return value::null();
    }
    // Everything below needs an existing screen, so an unknown path without a valid screenId ends
    // here with status 2, not 404.
    if (screen == m_screens.end()) {
        status = 2; // no such screen
        return value::null();
    }
    Screen &s = screen->second;
    if (path == "/api/screen/readDetail")
        return ScreenJson(s);
    if (path == "/api/screen/writeBrightness") {
        // A missing or non-numeric "brightness" keeps the current value.
        s.brightness = Int(request, "brightness", s.brightness);
        return value::null();
    }
    if (path == "/api/layer/create") {
        // One counter serves all screens, so ids from create are never repeated, even after a
        // delete.
        const int32_t id = m_nextLayer++;
        s.layers.push_back(LayerJson(request, id));
        value data = value::object();
        data["id"] = value::number(id);
        value layers = value::array(s.layers.size());
        for (size_t i = 0; i < s.layers.size(); ++i)
            layers[i] = s.layers[i];
        data["layers"] = layers;
        return data;
    }
    if (path == "/api/layer/deleteBatch") {
        // Removes every layer of the screen, whatever else the request carries.
        s.layers.clear();
        return value::null();
    }
    const int32_t layerId = Int(request, "layerId", -1);
    value *layer = FindLayer(s, layerId);
    if (!layer) {
        status = 3; // no such layer
        return value::null();
    }
    if (path == "/api/layer/delete") {
        for (auto it = s.layers.begin(); it != s.layers.end(); ++it)
            if (Int(*it, "layerId", -1) == layerId) {
                s.layers.erase(it);
                // Leaves at once because the erase invalidates the iterator; the layer pointer
                // found above must not be used after it either.
                break;
            }
        return value::null();
    }
    if (path == "/api/layer/writeWindow") {
        // The window is replaced as a whole: a key missing from the request becomes 0 and does not
        // keep its old value.
        value window = value::object();
        for (const char *key : {"width", "height", "x", "y"})
            window[key] = value::number(Int(request, key));
        (*layer)["window"] = window;
        return value::null();
    }
    if (path == "/api/layer/freeze") {
        // Copied, changed and written back, so the name and the other general members survive.
        value general = layer->has_object_field("general") ? layer->at("general") : value::object();
        general["isFreeze"] = value::boolean(Int(request, "enable") != 0);
        (*layer)["general"] = general;
        return value::null();
    }
    if (path == "/api/layer/writeSource") {
        // A flip write carries "flipType"; a source write the source's keys.
        if (request.has_field("flipType")) {
            // Tested before the source keys, so a request that carries both changes only the flip.
            value general = layer->has_object_field("general") ? layer->at("general") : value::object();
            general["filpType"] = value::number(Int(request, "flipType"));
            (*layer)["general"] = general;
            return value::null();
        }
        value source = layer->has_object_field("source") ? layer->at("source") : value::object();
        // Merges instead of replacing: sending only inputId 5 for a camera layer keeps its
        // sourceType, streamId and decodeId. Keys that are not listed here are ignored.
        for (const char *key : {"sourceType", "inputId", "cropId", "streamId", "interfaceType", "connectCapacity"})
            if (request.has_number_field(key))
                source[key] = request.at(key);
        if (request.has_string_field("name"))
            source["name"] = request.at("name");
        (*layer)["source"] = source;
        return value::null();
    }
    if (path == "/api/layer/writeLock") {
        value lock = value::object();
        lock["lock"] = value::number(Int(request, "lock"));
        (*layer)["lock"] = lock;
        return value::null();
    }
    if (path == "/api/layer/writeZIndex") {
        // Action 3 brings the layer to the top; the order is reported back.
        if (Int(request, "layersZOrderAct") == 3) {
            // Copied by value because the erase below invalidates the layer pointer.
            value moved = *layer;
            for (auto it = s.layers.begin(); it != s.layers.end(); ++it)
                if (Int(*it, "layerId", -1) == layerId) {
                    s.layers.erase(it);
                    break;
                }
            s.layers.push_back(moved);
        }
        value order = value::array(s.layers.size());
        for (size_t i = 0; i < s.layers.size(); ++i) {
            value z = value::object();
            z["layerId"] = value::number(Int(s.layers[i], "layerId"));
            // The list position is the z order, with the last layer on top: bringing 1 up in 1, 2,
            // 3 gives 2, 3, 1 with zOrder 0, 1, 2. Other actions report the order unchanged.
            z["zOrder"] = value::number(static_cast<int32_t>(i));
            order[i] = z;
        }
        value data = value::object();
        data["deviceId"] = value::number(0);
        data["screenId"] = value::number(s.screenId);
        data["layersZOrder"] = order;
        return data;
    }
    // Reached when the screen and layer exist but the path is unknown. The 404 goes into the JSON
    // "status"; the HTTP status stays 200.
    status = 404;
    return value::null();
}

// Applies to later logins; tokens already given out stay valid.
void Simulator::SetUser(const std::string &user, const std::string &password)
{
    std::lock_guard l(m_lock);
    m_user = user;
    m_password = password;
}

void Simulator::AddScreen(const Screen &screen)
{
    std::lock_guard l(m_lock);
    // A screen with the same id is replaced, layers included.
    m_screens[screen.screenId] = screen;
}

void Simulator::AddInput(const Input &input)
{
    std::lock_guard l(m_lock);
    m_inputs.push_back(input);
}

void Simulator::AddSource(const Source &source)
{
    std::lock_guard l(m_lock);
    m_sources.push_back(source);
}

Screen Simulator::GetScreen(int32_t screenId)
{
    std::lock_guard l(m_lock);
    auto it = m_screens.find(screenId);
    // Returns a copy, so later requests don't change it. An unknown id gives a default Screen,
    // whose screenId is 0.
    return it == m_screens.end() ? Screen{} : it->second;
}

void Simulator::SetFault(Fault fault, const std::string &path)
{
    std::lock_guard l(m_lock);
    // Removing the entry, rather than storing None, lets a fault set for every path apply to this
    // path again.
    if (fault == Fault::None)
        m_faults.erase(path);
    else
        m_faults[path] = fault;
}

void Simulator::SetReplyStatus(const std::string &path, int32_t status)
{
    std::lock_guard l(m_lock);
    // A stored 0 reads the same as no entry, which is how 0 clears an earlier refusal.
    m_replyStatus[path] = status;
}

void Simulator::SetReplyData(const std::string &path, const value &data)
{
    std::lock_guard l(m_lock);
    if (data.is_null())
        m_replyData.erase(path);
    else
        m_replyData[path] = data;
}

void Simulator::ExpireTokens()
{
    std::lock_guard l(m_lock);
    m_tokens.clear();
}

std::vector<Request> Simulator::Requests()
{
    std::lock_guard l(m_lock);
    return m_requests;
}

std::vector<Request> Simulator::Requests(const std::string &path)
{
    std::lock_guard l(m_lock);
    std::vector<Request> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out.push_back(r);
    return out;
}

std::vector<Request> Simulator::TakeRequests()
{
    std::lock_guard l(m_lock);
    // Copy and reset happen under one lock, so a request that arrives meanwhile lands in the next
    // batch. Calling Requests and then ClearRequests could lose it.
    return std::exchange(m_requests, {});
}

void Simulator::ClearRequests()
{
    std::lock_guard l(m_lock);
    m_requests.clear();
}

} // namespace qsim
