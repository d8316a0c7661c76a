// Texts of a log row.
#include "RowTexts.h"
#include "CommandTexts.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <cstdio>

namespace warnlog {

// Builds each cell text on demand from the client helpers' conversions and keeps no state of its
// own; where a lookup finds nothing, the caller gets an empty text or, for actions, the raw name.
std::wstring LocalTime(const std::wstring &utc)
{
    std::wstring in = utc, out;
    UTCStringToLocalString(in, out);
    return out;
}

std::wstring UtcTime(const std::wstring &local)
{
    std::wstring out;
    LocalTimeToUTCTmString(local, out);
    return out;
}

std::wstring UserNameOf(const std::list<std::shared_ptr<TVK_RESOURCE>> &users, const std::wstring &id)
{
    for (const auto &user : users)
        if (user && user->oid == id)
            return user->name;
    return {};
}

std::wstring ActionText(const std::wstring &action)
{
    std::wstring text = LookupCommandText(action);
    return text.empty() ? action : text;
}

std::wstring StatusText(std::uint64_t status)
{
    std::wstring text;
    // The low half goes first, the high half second: 0x0000000500000002 passes 2, then 5.
    TVKStatus2Str(text, static_cast<unsigned>(status & 0xFFFFFFFFu), static_cast<unsigned>(status >> 32));
    const size_t last = text.find_last_of(L'>');
    // In "a>b>c" the last ">" is at index 3, which leaves "c"; a text ending in ">" gives an empty
    // one.
    return last == std::wstring::npos ? text : text.substr(last + 1);
}

std::wstring DeviceKindText(int type) { return DeviceType2LocalStr(type); }

std::wstring WarnText(int type, std::uint32_t code)
{
    const wchar_t *text = TVKWarnCodeToStr(type, code);
    return text ? std::wstring(text) : std::wstring();
}

std::wstring WarnCodeHex(std::uint32_t code)
{
    // A 32-bit code needs at most eight digits and the terminator.
    wchar_t out[16] = {};
    std::swprintf(out, 16, L"%04x", code);
    return out;
}

} // namespace warnlog
