// A simulated Q Series processor: an HTTP server on 127.0.0.1 speaking the
// processor's POST/JSON API (replies {"status", "msg", "data"}), with a
// login whose token must come back in the "token" header, screens with
// their output interfaces and layers (camera layers too: "sourceType" 3 with
// "streamId", "inputId", "decodeId"), inputs, outputs, IP-camera slots and
// sources with channels and streams, brightness, layer freeze and source
// writes, the start-up state, language mode, device detail and video server.
// A GET to any path needs no token and answers {"status":0,"data":{"query"}}
// with the raw query text. Faults can be switched on per path (or for every
// path): 404, 500, a body that is not JSON, an empty 200, a wrong or missing
// content type, a slow reply, an oversized body, a "data" of the wrong JSON
// type; the token can be expired and the port closed so connections are
// refused. A request that accepts gzip gets its reply compressed. Every
// request is recorded with its method, path, query, headers and body.
//
// Used by the driver tests and, through q_series_simulator, by the demo.
#pragma once

#include <cpprest/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qsim {

struct Interface {
    int32_t x = 0, y = 0, width = 1920, height = 1080;
};

struct Screen {
    int32_t screenId = 0;
    std::string name;
    int32_t brightness = 100;
    int32_t row = 1, column = 1;
    int32_t width = 1920, height = 1080;
    std::vector<Interface> interfaces;
    std::vector<web::json::value> layers; // as the processor reports them
};

struct Input {
    int32_t inputId = 0;
    int32_t interfaceType = 0;
};

struct Source {
    int32_t sourceId = 0;
    std::vector<std::vector<int32_t>> channels; // stream ids per channel
};

// HugeBody: a valid reply padded to 9 MiB. ManyElements: a reply of 3 MiB
// whose data is a million empty objects (small text, huge once parsed).
// NoContentType: the reply has no Content-Type header. WrongDataType: an
// array "data" becomes an object and any other "data" an array.
// EmptyObject: the body is "{}". Unauthorized: HTTP 401 whatever the token.
enum class Fault {
    None,
    NotFound,
    ServerError,
    NotJson,
    EmptyBody,
    WrongContentType,
    Slow,
    HugeBody,
    ManyElements,
    NoContentType,
    WrongDataType,
    EmptyObject,
    Unauthorized
};

struct Request {
    std::string method;
    std::string path;  // without the query
    std::string query; // the raw text after '?', empty when none
    web::json::value body;
    std::string token; // the "token" header, empty when absent
    std::map<std::string, std::string> headers; // names in lower case
    bool compressedReply = false;               // the reply went gzip-compressed
};

// A layer that shows an IP-camera stream, as the processor reports it.
web::json::value CameraLayer(int32_t layerId, int32_t inputId, int32_t decodeId, int32_t streamId);

class Simulator {
public:
    Simulator();
    ~Simulator();

    // Binds 127.0.0.1:port (0: any free port).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }

    // ---- state ----
    void SetUser(const std::string &user, const std::string &password);
    void AddScreen(const Screen &screen);
    void AddInput(const Input &input);
    void AddSource(const Source &source);
    Screen GetScreen(int32_t screenId);

    // ---- faults ----
    // `path` empty: every path.
    void SetFault(Fault fault, const std::string &path = "");
    void SetSlowMs(int ms) { m_slowMs = ms; }
    // Replies of `path` carry this "status" (0 clears).
    void SetReplyStatus(const std::string &path, int32_t status);
    // Replies of `path` carry this "data" in place of the simulated one
    // (null clears).
    void SetReplyData(const std::string &path, const web::json::value &data);
    // The tokens given so far are no longer accepted (HTTP 401).
    void ExpireTokens();
    // Closes the listening socket: new connections are refused.
    void Refuse();

    std::vector<Request> Requests();
    std::vector<Request> Requests(const std::string &path);
    void ClearRequests();
    // The requests received since the last call, the list emptied at once.
    std::vector<Request> TakeRequests();

private:
    struct Reply {
        unsigned status = 200;
        std::string contentType = "application/json";
        std::string body;
        int delayMs = 0;
    };
    void AcceptLoop();
    void Serve(int connection);
    Reply Handle(Request request, const std::string &text);
    web::json::value Answer(const std::string &path, const std::string &token, const web::json::value &request,
                            int32_t &status);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_slowMs{3000};

    std::mutex m_lock;
    std::string m_user = "admin", m_password = "admin";
    std::set<std::string> m_tokens;
    int m_nextToken = 1;
    int32_t m_nextLayer = 1;
    std::map<int32_t, Screen> m_screens;
    std::vector<Input> m_inputs;
    std::vector<Source> m_sources;
    std::map<std::string, Fault> m_faults;
    std::map<std::string, int32_t> m_replyStatus;
    std::map<std::string, web::json::value> m_replyData;
    std::vector<Request> m_requests;
};

} // namespace qsim
