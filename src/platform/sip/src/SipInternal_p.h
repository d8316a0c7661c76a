// Private declarations shared by the sources of plexa_sip.
#pragma once

#include <plexa_sip/SipAgent.h>

#include <osip2/osip.h>
#include <osip2/osip_dialog.h>
#include <osip2/osip_time.h>
#include <osipparser2/osip_parser.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace psip {

// Parses only the header block of a datagram (its body ignored), so that a
// request whose body does not fit can still be answered.
int ParseHeadersOnly(const char *bytes, std::size_t length, osip_message_t **out);

namespace detail {
// How many final answers the context keeps for retransmissions at most (the
// oldest goes first).
constexpr std::size_t kMaxCompletedAnswers = 100000;
std::string Str(const char *text);
std::string Unquote(const char *text);
void EnsureParserReady();
// The header block's lines as the parser reads them (ended by CR, LF or
// CRLF, continuation lines joined to their header).
std::vector<std::string> HeaderLines(std::string_view headers);
long DeclaredContentLength(std::string_view headers);
// Whether any Content-Type of the header block (or its compact "c") is of
// type multipart.
bool DeclaresMultipart(std::string_view headers);
// Both answers of a header block at once: what DeclaredContentLength and
// DeclaresMultipart give, read without copying the block's lines.
struct HeaderFacts {
    long contentLength = -1;
    bool multipart = false;
};
HeaderFacts ReadHeaderFacts(std::string_view headers);
} // namespace detail

} // namespace psip
