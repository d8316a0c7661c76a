// plexa::http::Get over cpprestsdk's http_client (see HttpGet.h).
#include <plexa_http/HttpGet.h>

#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>

#include <chrono>

namespace plexa::http {

// Blocks until the answer is read or has failed. A standard exception from the request or the body
// becomes status -1 with its text in error, so callers check status instead of catching.
HttpReply Get(const std::string &host, std::uint16_t port, const std::string &path, int timeoutMs, std::size_t maxBytes)
{
    HttpReply reply;
    try {
        web::http::client::http_client_config config;
        // Zero or a negative time-out becomes 1 ms.
        config.set_timeout(std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1));
        web::http::client::http_client client("http://" + host + ":" + std::to_string(port), config);
        // The request path needs a leading slash: "" becomes "/", "api/x" becomes "/api/x". get()
        // rethrows a failed request into the catch below.
        web::http::http_response response =
            client.request(web::http::methods::GET, path.empty() || path[0] != '/' ? "/" + path : path).get();
        // Read in pieces, so a body over the limit is refused before it is held.
        concurrency::streams::container_buffer<std::string> buffer;
        auto stream = response.body();
        std::size_t total = 0;
        for (;;) {
            const std::size_t n = stream.read(buffer, 64 * 1024).get();
            if (n == 0)
                break;
            total += n;
            // Exactly maxBytes passes; one byte more returns before body and status are assigned.
            if (total > maxBytes) {
                reply.error = "reply body over " + std::to_string(maxBytes) + " bytes";
                return reply;
            }
        }
        reply.body = std::move(buffer.collection());
        // Cut to the bytes counted, so spare room in the buffer's string cannot pass as body.
        reply.body.resize(std::min(reply.body.size(), total));
        reply.status = response.status_code();
    } catch (const std::exception &e) {
        reply.status = -1;
        reply.body.clear();
        reply.error = e.what();
    }
    return reply;
}

} // namespace plexa::http
