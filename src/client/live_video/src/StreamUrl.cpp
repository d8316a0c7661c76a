// The stream address of an IP-video signal (see LiveVideo.h).
#include <QCL_LiveVideo/LiveVideo.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_media/RtspOpen.h>

#include <cstdio>

namespace livevideo {

namespace {

// A key that is absent and a key stored with an empty value look the same to the caller, so the
// later empty() tests cover both.
std::wstring Extra(const SIGNAL_RESOURCE &s, const wchar_t *key)
{
    const auto it = s.extra.find(key);
    return it == s.extra.end() ? std::wstring() : it->second;
}

// RFC 3986 user information: unreserved characters stay, everything else
// (":", "@", "/", "%" ...) is percent-encoded from its UTF-8 bytes.
std::wstring PercentEncode(const std::wstring &text)
{
    std::wstring out;
    // The bytes are taken as unsigned so that those from 0x80 up stay positive for the range tests
    // and for %02X: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
    for (unsigned char c : shared::UTF16ToUTF8(text)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            wchar_t hex[4];
            std::swprintf(hex, 4, L"%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::wstring BuildStreamUrl(const SIGNAL_RESOURCE &signal, const std::wstring *givenPassword)
{
    if (signal.output != 3)
        return L"";
    const std::wstring company = Extra(signal, L"company");
    const std::wstring user = Extra(signal, L"username");
    // A given password wins even when it is empty: the record's two keys are read only when the
    // pointer is null.
    std::wstring password = givenPassword ? *givenPassword : Extra(signal, L"passwd");
    if (!givenPassword && password.empty())
        password = Extra(signal, L"password");
    const std::wstring port = Extra(signal, L"Port");
    const std::wstring host = Extra(signal, L"HostIp");
    std::wstring url;
    const wchar_t *path = nullptr;
    if (company == L"20001")
        path = L"/h264/ch1/sub/av_stream";
    else if (company == L"20002")
        path = L"/cam/realmonitor?channel=1&subtype=1";
    else if (company == L"20003")
        path = L"/media/video2";
    if (path) {
        // This test runs before the mask is looked at, so a record with a masked password still
        // needs a user name.
        if (user.empty() || password.empty() || host.empty() || port.empty()) {
            LogHelper::GetInstance()->Info(L"CTVKWnd::BuildStreamUrl", __LINE__, L"no stream address: the camera's user name, password, address or port is missing");
            return L"";
        }
        // A masked password is not the camera's: the address goes without
        // credentials (a camera that insists refuses it).
        const std::wstring credentials =
            IsSecretMask(password) ? std::wstring() : PercentEncode(user) + L":" + PercentEncode(password) + L"@";
        url = L"rtsp://" + credentials + host + L":" + port + path;
    } else {
        // An address from the record is used as it is: givenPassword plays no part in it.
        url = Extra(signal, L"url");
    }
    if (!media::IsRtspAddress(shared::UTF16ToUTF8(url)))
        return L"";
    return url;
}

} // namespace livevideo
