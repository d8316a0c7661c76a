// Message accessors, the datagram reader and the digest pieces of plexa_sip.
//
// The datagram reader is the one place where bytes from the network become a
// SIP message: it bounds the size, requires a complete header block and a
// Content-Length that the datagram can hold, and only then runs libosip2's
// parser. Everything here works on a message without any context.
#include "SipInternal_p.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace psip {

Event::Event() = default;

Event::~Event()
{
    if (request)
        osip_message_free(request);
    if (response)
        osip_message_free(response);
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

std::string MessageMethod(const osip_message_t *msg)
{
    if (!msg || !msg->cseq || !msg->cseq->method)
        return {};
    return msg->cseq->method;
}

int MessageStatus(const osip_message_t *msg) { return msg ? msg->status_code : 0; }

std::string MessageCallId(const osip_message_t *msg)
{
    if (!msg || !msg->call_id)
        return {};
    std::string id = detail::Str(msg->call_id->number);
    if (msg->call_id->host)
        id += std::string("@") + msg->call_id->host;
    return id;
}

namespace {
std::string UriUser(const osip_from_t *h) { return h && h->url ? detail::Str(h->url->username) : std::string(); }
std::string UriHost(const osip_from_t *h) { return h && h->url ? detail::Str(h->url->host) : std::string(); }
} // namespace

std::string MessageFromUser(const osip_message_t *msg) { return msg ? UriUser(msg->from) : std::string(); }
std::string MessageFromHost(const osip_message_t *msg) { return msg ? UriHost(msg->from) : std::string(); }
std::string MessageToUser(const osip_message_t *msg) { return msg ? UriUser(msg->to) : std::string(); }
std::string MessageToHost(const osip_message_t *msg) { return msg ? UriHost(msg->to) : std::string(); }

namespace {
std::string UriText(const osip_uri_t *uri)
{
    char *text = nullptr;
    if (!uri || osip_uri_to_str(uri, &text) != 0 || !text)
        return {};
    std::string out(text);
    osip_free(text);
    return out;
}
} // namespace

std::string MessageRequestUri(const osip_message_t *msg) { return msg ? UriText(msg->req_uri) : std::string(); }

std::string MessageContentType(const osip_message_t *msg)
{
    if (!msg || !msg->content_type)
        return {};
    std::string out = detail::Str(msg->content_type->type);
    if (msg->content_type->subtype)
        out += std::string("/") + msg->content_type->subtype;
    return out;
}

std::string MessageContactUri(const osip_message_t *msg)
{
    osip_contact_t *contact = nullptr;
    if (!msg || osip_message_get_contact(msg, 0, &contact) < 0 || !contact)
        return {};
    return UriText(contact->url);
}

std::string MessageBody(const osip_message_t *msg)
{
    osip_body_t *body = nullptr;
    if (!msg || osip_message_get_body(msg, 0, &body) < 0 || !body || !body->body)
        return {};
    return std::string(body->body, body->length);
}

std::string MessageHeader(const osip_message_t *msg, const char *name)
{
    osip_header_t *h = nullptr;
    if (!msg || !name || osip_message_header_get_byname(msg, name, 0, &h) < 0 || !h)
        return {};
    return detail::Str(h->hvalue);
}

int MessageSetBody(osip_message_t *msg, const char *bytes, std::size_t length)
{
    if (!msg || !bytes)
        return kErrBadParameter;
    return osip_message_set_body(msg, bytes, length) == 0 ? kOk : kErrSyntax;
}

int MessageSetContentType(osip_message_t *msg, const char *type)
{
    if (!msg || !type)
        return kErrBadParameter;
    return osip_message_set_content_type(msg, type) == 0 ? kOk : kErrSyntax;
}

int MessageAddHeader(osip_message_t *msg, const char *name, const char *value)
{
    if (!msg || !name || !value)
        return kErrBadParameter;
    return osip_message_set_header(msg, name, value) == 0 ? kOk : kErrSyntax;
}

void MessageFree(osip_message_t *msg)
{
    if (msg)
        osip_message_free(msg);
}

// ---------------------------------------------------------------------------
// Datagram reader
// ---------------------------------------------------------------------------

namespace detail {

std::string Str(const char *text) { return text ? std::string(text) : std::string(); }

std::string Unquote(const char *text)
{
    std::string s = Str(text);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One header line: its name in lower case with the blanks around it
// dropped, and its value with its leading blanks dropped. False for a line
// without a colon.
bool SplitHeader(std::string_view line, std::string &name, std::string_view &value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    name = Lower(TrimBlanks(line.substr(0, colon)));
    value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    return true;
}

} // namespace

// libosip2 ends a header line at CR, LF or CRLF, and a line that starts with
// a blank continues the header before it. The checks made before the parser
// read lines the same way, or a datagram with a stray CR or LF would show
// the parser a header the checks never saw.
namespace {

// The header line at `pos`, without its end (CRLF, CR or LF); `pos` moves
// past that end.
std::string_view NextHeaderLine(std::string_view headers, std::size_t &pos)
{
    std::size_t end = headers.find_first_of("\r\n", pos);
    if (end == std::string_view::npos)
        end = headers.size();
    const std::string_view line = headers.substr(pos, end - pos);
    pos = end;
    if (pos < headers.size())
        pos += headers[pos] == '\r' && pos + 1 < headers.size() && headers[pos + 1] == '\n' ? 2 : 1;
    return line;
}

} // namespace

std::vector<std::string> HeaderLines(std::string_view headers)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        const std::string_view line = NextHeaderLine(headers, pos);
        if (line.empty())
            continue;
        if ((line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back().append(" ").append(TrimBlanks(line));
        else
            lines.emplace_back(line);
    }
    return lines;
}

namespace {

// The value of the first header of the block named `name` or `compact`;
// none when the block has no such header.
std::optional<std::string> FirstHeaderValue(std::string_view headers, std::string_view name, std::string_view compact)
{
    for (const std::string &line : HeaderLines(headers)) {
        std::string found;
        std::string_view value;
        if (SplitHeader(line, found, value) && (found == name || found == compact))
            return std::string(value);
    }
    return std::nullopt;
}

bool IsMultipartHeader(std::string_view line)
{
    std::string name;
    std::string_view value;
    return SplitHeader(line, name, value) && (name == "content-type" || name == "c") &&
           Lower(value.substr(0, 9)) == "multipart";
}

} // namespace

// Content-Length as the header block declares it: -1 when absent, -2 when
// its value is not a number.
long DeclaredContentLength(std::string_view headers)
{
    const std::optional<std::string> value = FirstHeaderValue(headers, "content-length", "l");
    if (!value)
        return -1;
    long n = 0;
    std::size_t digits = 0;
    for (char c : *value) {
        if (c < '0' || c > '9')
            break;
        if (n > 100000000)
            return -2;
        n = n * 10 + (c - '0');
        ++digits;
    }
    return digits ? n : -2;
}

// Every Content-Type is looked at, each both as its own line and with its
// continuation lines: libosip2 skips an empty one and takes the next, and
// reading a blank-led line either way keeps the check on the safe side.
bool DeclaresMultipart(std::string_view headers)
{
    for (const std::string &line : HeaderLines(headers))
        if (IsMultipartHeader(line))
            return true;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        std::size_t end = headers.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = headers.size();
        if (IsMultipartHeader(TrimBlanks(headers.substr(pos, end - pos))))
            return true;
        pos = end + 1;
    }
    return false;
}

namespace {

bool EqualsLower(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

} // namespace

// One pass over the block's lines as views, without a copy: a block without
// continuation lines (nearly every datagram) has one header per line, so
// each line is read the way the two checks read it. A line that starts with
// a blank makes the header it continues differ from its lines: such a block
// is read by the two checks themselves.
HeaderFacts ReadHeaderFacts(std::string_view headers)
{
    HeaderFacts facts;
    bool lengthSeen = false;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        const std::string_view line = NextHeaderLine(headers, pos);
        if (line.empty())
            continue;
        if (line.front() == ' ' || line.front() == '\t')
            return {DeclaredContentLength(headers), DeclaresMultipart(headers)};
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = TrimBlanks(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        if (!lengthSeen && (EqualsLower(name, "content-length") || EqualsLower(name, "l"))) {
            lengthSeen = true;
            long n = 0;
            std::size_t digits = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    break;
                if (n > 100000000) {
                    n = -2;
                    digits = 1;
                    break;
                }
                n = n * 10 + (c - '0');
                ++digits;
            }
            facts.contentLength = digits ? n : -2;
        } else if ((EqualsLower(name, "content-type") || EqualsLower(name, "c")) &&
                   EqualsLower(value.substr(0, 9), "multipart")) {
            facts.multipart = true;
        }
    }
    return facts;
}

} // namespace detail

int ParseDatagram(const char *bytes, std::size_t length, std::size_t maxDatagram, osip_message_t **out)
{
    if (!out)
        return kErrBadParameter;
    *out = nullptr;
    if (!bytes || length == 0)
        return kErrSyntax;
    if (length > maxDatagram)
        return kErrTooBig;
    std::string_view text(bytes, length);
    // Keep-alive pings of some peers (CRLF only) are not messages.
    const std::size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return kErrSyntax;
    const std::size_t bodyBytes = length - (headerEnd + 4);
    const detail::HeaderFacts facts = detail::ReadHeaderFacts(text.substr(0, headerEnd + 2));
    const long declared = facts.contentLength;
    if (declared == -2)
        return kErrSyntax;
    if (declared >= 0 && static_cast<std::size_t>(declared) > bodyBytes)
        return kErrTooBig;
    // libosip2 splits a multipart body into parts and loses the first
    // content type of a part that repeats the header, so such datagrams
    // would leak on every arrival. No peer of these services sends multipart
    // bodies: they are refused before the parser sees them.
    if (facts.multipart)
        return kErrSyntax;
    detail::EnsureParserReady();
    osip_message_t *msg = nullptr;
    if (osip_message_init(&msg) != 0)
        return kErrNoMemory;
    // The parser reads the declared body only; a datagram without the header
    // takes the rest of the datagram as its body.
    const std::size_t take = headerEnd + 4 + (declared >= 0 ? static_cast<std::size_t>(declared) : bodyBytes);
    if (osip_message_parse(msg, bytes, take) != 0 || !msg->cseq || !msg->cseq->method || !msg->call_id ||
        !msg->from || !msg->to || osip_list_size(&msg->vias) == 0 ||
        (MSG_IS_REQUEST(msg) && (!msg->sip_method || !msg->req_uri))) {
        osip_message_free(msg);
        return kErrSyntax;
    }
    *out = msg;
    return kOk;
}

// A copy of only the header block with its Content-Length set to 0, so that a
// request whose body does not fit can still be answered (400).
int ParseHeadersOnly(const char *bytes, std::size_t length, osip_message_t **out)
{
    *out = nullptr;
    std::string_view text(bytes, length);
    const std::size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return kErrSyntax;
    std::string copy;
    for (const std::string &line : detail::HeaderLines(text.substr(0, headerEnd + 2))) {
        std::string lower = line.substr(0, std::min<std::size_t>(line.size(), 16));
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.rfind("content-length", 0) == 0 || lower.rfind("l:", 0) == 0 || lower.rfind("l ", 0) == 0)
            continue;
        copy.append(line).append("\r\n");
    }
    copy += "Content-Length: 0\r\n\r\n";
    return ParseDatagram(copy.data(), copy.size(), copy.size(), out);
}

// ---------------------------------------------------------------------------
// Digest pieces
// ---------------------------------------------------------------------------

bool ParseAuthorization(const osip_message_t *msg, DigestCredentials &out)
{
    out = DigestCredentials{};
    osip_authorization_t *auth = nullptr;
    if (!msg || osip_message_get_authorization(msg, 0, &auth) < 0 || !auth)
        return false;
    out.scheme = detail::Str(osip_authorization_get_auth_type(auth));
    out.username = detail::Unquote(osip_authorization_get_username(auth));
    out.realm = detail::Unquote(osip_authorization_get_realm(auth));
    out.nonce = detail::Unquote(osip_authorization_get_nonce(auth));
    out.uri = detail::Unquote(osip_authorization_get_uri(auth));
    out.response = detail::Unquote(osip_authorization_get_response(auth));
    out.algorithm = detail::Unquote(osip_authorization_get_algorithm(auth));
    out.qop = detail::Unquote(osip_authorization_get_message_qop(auth));
    out.nc = detail::Unquote(osip_authorization_get_nonce_count(auth));
    out.cnonce = detail::Unquote(osip_authorization_get_cnonce(auth));
    out.opaque = detail::Unquote(osip_authorization_get_opaque(auth));
    return !out.scheme.empty();
}

std::string BuildWwwAuthenticate(const std::string &realm, const std::string &nonce, bool stale)
{
    std::string value = "Digest realm=\"" + realm + "\",nonce=\"" + nonce + "\",algorithm=MD5";
    if (stale)
        value += ",stale=true";
    return value;
}

} // namespace psip
