// How the services beside the master (preview, GB28181 platform, network
// service) admit a connection to their command ports: its first request
// presents a credential, and nothing else is served before a good one.
//
// A credential is one of
//  - the session ticket the master issued for a login of the connecting
//    client or service (32 lower-case hex digits), which the service checks
//    with the master over its own master session, or
//  - the secret the site's services share: 64 lower-case hex digits kept in
//    the shared settings file "ServiceMgrConfig.xml" under kServiceSecretItem,
//    encrypted under the machine key beside it ("enc1:"), generated at the
//    first start of a service that finds none. Only the system's own
//    services, which read the settings folder, know it.
// The presentation body is "<request version="1"><ticket>..</ticket></request>"
// or the same with <secret>; each service carries it in its own framing.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace serviceauth {

// The request code of a presentation on the framed command ports (the
// master's ticket check uses the same code).
inline constexpr std::uint32_t kPresentCredentialCode = 0xA0C1;
// A presentation body longer than this is refused unread.
inline constexpr std::uint64_t kMaxCredentialBodyBytes = 4096;
inline constexpr const wchar_t *kServiceSecretItem = L"SERVICES_SHARED_SECRET";
inline constexpr const wchar_t *kSettingsFile = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *kKeyFile = L"ServiceMgrConfig.key";

enum class CredentialKind { None, Ticket, Secret };
struct Credential {
    CredentialKind kind = CredentialKind::None;
    std::string text; // the ticket or secret, lower-case hex
};

// The credential of a presentation body (UTF-8 XML); kind None when the body
// holds neither in its form.
PLEXA_API Credential ReadCredential(std::string_view utf8Body);
// The presentation body of a credential (UTF-8 XML).
PLEXA_API std::string CredentialBody(const Credential &credential);
// True when a presented secret equals the stored one; compared in constant
// time. An empty stored secret matches nothing.
PLEXA_API bool SecretMatches(std::string_view presented, std::string_view stored);

// ---- tickets ------------------------------------------------------------------------

// The master's answer about a ticket: who holds it (valid false when nobody
// does) and, for each id asked about, whether the master holds it and the
// holder may see it.
struct TicketAnswer {
    bool valid = false;
    std::wstring name;
    std::wstring oid;
    std::map<std::wstring, bool> visible;
};
// One request of the service's own master session: the client library's
// `Request` (result code, reply body).
using MasterRequest = std::function<std::uint64_t(int code, const std::wstring &body, int timeoutMs,
                                                  std::wstring *reply)>;
// Asks the master about a ticket and ids (walls are the ids holding
// "RT_WALL"; the rest signals). Any failure of the request or the answer
// reads as an unknown ticket.
PLEXA_API TicketAnswer AskMasterAboutTicket(const MasterRequest &request, const std::wstring &ticket,
                                            const std::vector<std::wstring> &ids);

// ---- the services' shared secret ----------------------------------------------------

enum class SecretSource {
    Unavailable, // none could be read or made (error says why)
    Stored,      // read in encrypted form
    Clear,       // read in clear text (a file written by hand): used, worth a warning
    Generated,   // none was stored: made now and stored encrypted
};
// The secret of the settings folder (with a trailing '/'): read, or made and
// stored when the file holds none. Two services starting at once end with
// the same secret (the write keeps one already there).
PLEXA_API SecretSource LoadServiceSecret(const std::wstring &folder, std::string &secret, std::string *error = nullptr);
// Reads only (the services' clients): empty when none is stored or it does
// not decrypt.
PLEXA_API std::string ReadServiceSecret(const std::wstring &folder);

// The folder in which the services' clients of this process (the master's
// plug-ins) read the secret: `programFolder` unless a test named its own
// with SetClientSettingsFolderForTest (empty: the program's again). One
// value for the process, shared with the plug-ins it loads.
PLEXA_API std::wstring ClientSettingsFolder(const std::wstring &programFolder);
PLEXA_API void SetClientSettingsFolderForTest(const std::wstring &folder);

} // namespace serviceauth
