// Control strings: the one-line text that names an endpoint with its settings,
// "scheme://host:port/key=value&key=value" (e.g.
// "Kandor://127.0.0.1:5800/MsgPort=5801"). Each accessor scans the held text
// with its own simple rule; there is no validation and no error result: a
// missing part gives the caller's default or leaves the caller's output as it
// was, malformed numbers read as 0.
//
// Setting lookup matches the key ignoring case and as a prefix ("Msg" finds
// "MsgPort"), and only where the key follows "&", "/" or "?". A port is the
// number after the first ":" behind the host start wherever it stands, so an
// "HH:MM" setting in a text without a port reads its minutes as the port.
//
// The object holds exactly one pointer (other deliverables construct it in
// their own storage). Const accessors may run concurrently; SetHostName and
// assignment need exclusive use.
#pragma once

#include <platform/export.h>

#include <string>

class PLEXA_API CCtrlString {
public:
    explicit CCtrlString(const std::wstring &ctrlString);
    CCtrlString(const CCtrlString &other);
    ~CCtrlString();
    CCtrlString &operator=(const CCtrlString &other);

    // Text before the first "://"; output unchanged when there is none.
    void GetProtocol(std::wstring &out) const;
    // From behind "://" (or position 0) up to the first ":" or else "/".
    void GetHostName(std::wstring &out) const;
    void SetHostName(const std::wstring &host);
    unsigned int GetPort(unsigned int defaultPort) const;
    // Setting value; output unchanged when the setting is missing.
    void Get(const wchar_t *key, std::wstring &out) const;
    int Get(const wchar_t *key, int defaultValue) const;
    double Get(const wchar_t *key, double defaultValue) const;
    const std::wstring &GetUrl() const;

private:
    std::wstring *m_text;
};
static_assert(sizeof(CCtrlString) == sizeof(void *));

// Puts serverAddress in place of a local host (see IsLocalHostIp) in url;
// nothing changes when serverAddress is empty or itself local.
PLEXA_API void CheckUrl(const std::wstring &serverAddress, std::wstring &url);
// "127.*", "localhost" (any case) or "0.0.0.0".
PLEXA_API bool IsLocalHostIp(const wchar_t *address);
