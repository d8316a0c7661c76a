// Device address checks (see device_address.h).
#include "device_address.h"

namespace qsv {

bool IsBareHost(const std::wstring &host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (wchar_t c : host)
        if (c <= L' ' || c == 0x7F || c == L':' || c == L'/' || c == L'?' || c == L'#' || c == L'@' || c == L'\\' ||
            c == L'%')
            return false;
    return true;
}

bool IsPortText(const std::wstring &port)
{
    if (port.empty() || port.size() > 5)
        return false;
    long value = 0;
    for (wchar_t c : port) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return value >= 1 && value <= 65535;
}

bool SplitHostPort(const std::wstring &address, std::wstring &host, int &port)
{
    const size_t colon = address.rfind(L':');
    if (colon == std::wstring::npos)
        return false;
    const std::wstring h = address.substr(0, colon), p = address.substr(colon + 1);
    if (!IsBareHost(h) || !IsPortText(p))
        return false;
    host = h;
    port = std::stoi(p);
    return true;
}

} // namespace qsv
