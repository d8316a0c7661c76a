// WebSocketClient: a small wrapper of cpprestsdk's callback WebSocket client
// for a processor's event channel. It keeps one target URI, connects and
// waits for the connection, keeps a connected flag (cleared when the peer
// or the network ends the connection), sends empty pong frames, closes, and
// hands each incoming message to the text or the binary handler, whichever
// was set last while connected (a handler set before Connect delivers only
// once it is set again afterwards).
//
// Threads: messages arrive on the library's threads; a delivery copies the
// handler under the object's lock and calls it outside. An exception thrown
// by a handler is caught and logged. Library callbacks hold the shared state
// they need, never the object, so the object may go at any time.
#pragma once

#include <cpprest/streams.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class WebSocketClient {
public:
    using TextHandler = std::function<void(const std::string &utf8)>;
    using BinaryHandler = std::function<void(concurrency::streams::istream body, size_t length)>;

    WebSocketClient();
    explicit WebSocketClient(const std::wstring &uri);
    virtual ~WebSocketClient();
    WebSocketClient(const WebSocketClient &) = delete;
    WebSocketClient &operator=(const WebSocketClient &) = delete;

    void SetUri(const std::wstring &uri);
    std::wstring GetUri() const;

    // Tears down an earlier connection, connects to the URI and waits.
    // Every failure (a URI that is not ws/wss, has no host or carries a
    // fragment, a refused connection, a failed handshake) is logged as
    // "WebSocket connection exception, error msg:{0},uri:{1}". Returns
    // whether the client is connected.
    bool Connect();
    bool IsConnected() const;
    // One pong frame with an empty payload while connected; not waited for.
    void SendPong();
    // Detaches the handlers, closes without waiting; not connected after.
    void Close();
    void SetTextHandler(TextHandler handler);
    void SetBinaryHandler(BinaryHandler handler);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
