// Online-user records (see OnlineUser.h).
#include <QSV_ResourceRecords/OnlineUser.h>

#include <QSV_ResourceRecords/ResourceXml.h>

#include "Fields_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <cwctype>

ONLINE_USER_RESOURCE::~ONLINE_USER_RESOURCE() = default;

INNER_ONLINE_USER_RESOURCE::INNER_ONLINE_USER_RESOURCE(uint64_t session_) : session(session_) {}
INNER_ONLINE_USER_RESOURCE::~INNER_ONLINE_USER_RESOURCE() = default;

void INNER_ONLINE_USER_RESOURCE::SetUserAgent(const std::wstring &userAgent)
{
    UserAgent = userAgent;
    std::wstring lower(userAgent);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    kvmServer = lower.find(L"kvmserver") != std::wstring::npos || lower.find(L"stelk") != std::wstring::npos;
    kvmMessages = lower.find(L"kvm-msg") != std::wstring::npos;
}

void xml_write_online_user(rr::Out element, const ONLINE_USER_RESOURCE &user)
{
    rr::FieldWriter w(element);
    rr::OnlineUserFields(w, user);
}
