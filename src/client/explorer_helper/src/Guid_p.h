// The text of a GUID (lower-case 8-4-4-4-12, no braces), through plexa_os.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <plexa_os/Uuid.h>

#include <algorithm>
#include <string>

namespace core_guid {

inline std::wstring Text(const GUID &g)
{
    plexa::os::Guid guid;
    guid.Data1 = g.Data1;
    guid.Data2 = g.Data2;
    guid.Data3 = g.Data3;
    std::copy(std::begin(g.Data4), std::end(g.Data4), guid.Data4);
    return plexa::os::GuidToWString(guid);
}

} // namespace core_guid
