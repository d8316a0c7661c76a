// The WebSocket client (see WebSocketClient.h). Each connection has a
// generation number: a close reported by a library client that has since
// been replaced does not clear the flag of its successor.
#include <QSV_QSeries/WebSocketClient.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <cpprest/ws_client.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

using namespace web::websockets::client;

struct WebSocketClient::Shared {
    mutable std::mutex lock; // uri, handlers, client
    std::wstring uri;
    TextHandler text;
    BinaryHandler binary;
    std::shared_ptr<websocket_callback_client> client;
    std::atomic<bool> connected{false};
    std::atomic<unsigned> generation{0};
};

namespace {

// Ends a library client: no handler of ours runs any more, the close is
// asked for and its outcome dropped.
void Retire(const std::shared_ptr<websocket_callback_client> &client)
{
    if (!client)
        return;
    client->set_close_handler([](websocket_close_status, const std::string &, const std::error_code &) {});
    client->set_message_handler([](const websocket_incoming_message &) {});
    try {
        client->close().then([](pplx::task<void> done) {
            try {
                done.get();
            } catch (const std::exception &) {
            }
        });
    } catch (const std::exception &) {
    }
}

void Deliver(WebSocketClient::Shared &state, const websocket_incoming_message &message, bool asText)
{
    try {
        if (asText) {
            WebSocketClient::TextHandler handler;
            {
                std::lock_guard l(state.lock);
                handler = state.text;
            }
            if (handler) {
                if (message.message_type() == websocket_message_type::text_message) {
                    // The library's text extraction hands over its buffer;
                    // its body stream views that text buffer as bytes, a
                    // cast the undefined-behaviour sanitizer reports.
                    handler(message.extract_string().get());
                } else {
                    // The text extraction refuses binary messages: their
                    // body is read as it stands, so every message reaches
                    // the text handler. A buffer of bytes, as the body
                    // stream is (see ReadBody).
                    concurrency::streams::container_buffer<std::vector<std::uint8_t>> bytes;
                    const std::size_t n = message.body().read_to_end(bytes).get();
                    const auto &b = bytes.collection();
                    handler(std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size()))));
                }
            }
        } else {
            WebSocketClient::BinaryHandler handler;
            {
                std::lock_guard l(state.lock);
                handler = state.binary;
            }
            if (handler)
                handler(message.body(), message.length());
        }
    } catch (const std::exception &e) {
        DRVFW_LOG_ERROR(L"WebSocket message handler error, e:{0}", shared::UTF8ToUTF16(e.what()));
    }
}

// Installs the delivery of one kind on the live client (under the lock).
void InstallDelivery(const std::shared_ptr<WebSocketClient::Shared> &shared, bool asText)
{
    if (!shared->client || !shared->connected)
        return;
    std::weak_ptr<WebSocketClient::Shared> weak = shared;
    shared->client->set_message_handler([weak, asText](const websocket_incoming_message &message) {
        if (auto s = weak.lock())
            Deliver(*s, message, asText);
    });
}

} // namespace

WebSocketClient::WebSocketClient() : m_shared(std::make_shared<Shared>()) {}

WebSocketClient::WebSocketClient(const std::wstring &uri) : WebSocketClient() { m_shared->uri = uri; }

WebSocketClient::~WebSocketClient() { Close(); }

void WebSocketClient::SetUri(const std::wstring &uri)
{
    std::lock_guard l(m_shared->lock);
    m_shared->uri = uri;
}

std::wstring WebSocketClient::GetUri() const
{
    std::lock_guard l(m_shared->lock);
    return m_shared->uri;
}

bool WebSocketClient::IsConnected() const { return m_shared->connected; }

bool WebSocketClient::Connect()
{
    std::shared_ptr<websocket_callback_client> old, client;
    std::wstring uri;
    unsigned generation = 0;
    {
        std::lock_guard l(m_shared->lock);
        old = std::move(m_shared->client);
        m_shared->connected = false;
        generation = ++m_shared->generation;
        client = std::make_shared<websocket_callback_client>();
        m_shared->client = client;
        uri = m_shared->uri;
    }
    Retire(old);
    std::weak_ptr<Shared> weak = m_shared;
    client->set_close_handler([weak, generation](websocket_close_status, const std::string &, const std::error_code &) {
        if (auto s = weak.lock(); s && s->generation == generation)
            s->connected = false;
    });
    try {
        const web::uri target(shared::UTF16ToUTF8(uri));
        client->connect(target)
            .then([weak, generation] {
                if (auto s = weak.lock(); s && s->generation == generation)
                    s->connected = true;
            })
            .wait();
    } catch (const std::exception &e) {
        DRVFW_LOG_ERROR(L"WebSocket connection exception, error msg:{0},uri:{1}", shared::UTF8ToUTF16(e.what()), uri);
        m_shared->connected = false;
    }
    return m_shared->connected;
}

void WebSocketClient::SendPong()
{
    std::shared_ptr<websocket_callback_client> client;
    {
        std::lock_guard l(m_shared->lock);
        if (!m_shared->connected)
            return;
        client = m_shared->client;
    }
    if (!client)
        return;
    websocket_outgoing_message pong;
    pong.set_pong_message();
    try {
        client->send(pong).then([](pplx::task<void> done) {
            try {
                done.get();
            } catch (const std::exception &) {
            }
        });
    } catch (const std::exception &) {
    }
}

void WebSocketClient::Close()
{
    std::shared_ptr<websocket_callback_client> client;
    {
        std::lock_guard l(m_shared->lock);
        client = std::move(m_shared->client);
        m_shared->connected = false;
        ++m_shared->generation;
    }
    Retire(client);
}

void WebSocketClient::SetTextHandler(TextHandler handler)
{
    std::lock_guard l(m_shared->lock);
    m_shared->text = std::move(handler);
    if (m_shared->text)
        InstallDelivery(m_shared, true);
}

void WebSocketClient::SetBinaryHandler(BinaryHandler handler)
{
    std::lock_guard l(m_shared->lock);
    m_shared->binary = std::move(handler);
    if (m_shared->binary)
        InstallDelivery(m_shared, false);
}
