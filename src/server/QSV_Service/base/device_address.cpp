// Device address checks (see device_address.h).
#include "device_address.h"

#include <QSV_ResourceRecords/PortText.h>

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

bool IsPortText(const std::wstring &port) { return ParsePortText(port) != 0; }

bool SplitHostPort(const std::wstring &address, std::wstring &host, int &port)
{
    const size_t colon = address.rfind(L':');
    if (colon == std::wstring::npos)
        return false;
    const std::wstring h = address.substr(0, colon), p = address.substr(colon + 1);
    const int number = ParsePortText(p);
    if (!IsBareHost(h) || number == 0)
        return false;
    host = h;
    port = number;
    return true;
}

} // namespace qsv
