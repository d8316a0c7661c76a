// Online-user records: one per logged-in client session. The public part is
// what clients see in enumerations and login/logout messages; the inner part
// adds the session's identity and the user's permissions and options copied
// at login. The user's password is never copied here: the login handler
// checks it against the stored hash and keeps nothing of it.
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <pugixml.hpp>

class PLEXA_API ONLINE_USER_RESOURCE : public TVK_RESOURCE {
public:
    ~ONLINE_USER_RESOURCE() override;
    std::wstring client; // "address:port"
    std::wstring time;   // login time, UTC "YYYY-MM-DD HH:MM:SS"
    std::wstring UserAgent;
};

class PLEXA_API INNER_ONLINE_USER_RESOURCE : public ONLINE_USER_RESOURCE {
public:
    explicit INNER_ONLINE_USER_RESOURCE(uint64_t session);
    ~INNER_ONLINE_USER_RESOURCE() override;

    std::wstring serverAddress;
    bool kvmServer = false;
    bool kvmMessages = false;
    int32_t priority = -1;
    std::set<std::wstring> permissions;
    uint64_t session = 0;
    int32_t walloption = 0;
    // Wall areas the user may operate (loaded at login when walloption is
    // 1): wall id -> allowed rectangles in wall pixels.
    std::map<std::wstring, std::list<TVK_RECT>> wallAreas;
    int32_t signaloption = 0;
    int32_t modeoption = 0;
    int32_t planoption = 0;
    int32_t mdeviceoption = 0;
    // Multi-device resources the user may operate (loaded at login when
    // mdeviceoption is 1).
    std::set<std::wstring> mdeviceRights;
    std::set<std::wstring> idSet2;

    // Sets kvmServer ("KVMServer" or "Stelk") and kvmMessages ("kvm-msg")
    // from a User-Agent text, ignoring letter case.
    void SetUserAgent(const std::wstring &userAgent);
};

// Header attributes, then "client", "time", "User-Agent".
PLEXA_API void xml_write_online_user(rr::Out element, const ONLINE_USER_RESOURCE &user);
