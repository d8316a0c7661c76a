// A status code and a helper that several of the processor side's files use
// (one definition, so the files can share a unity batch).
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <string>

namespace qsv {

// The processor's driver is not loaded.
inline constexpr uint32_t kNotLoaded = 0x1001;

// One option of a property or device-option list.
inline ::DEVICE_OPTION_VALUE Item(const std::wstring &key, const std::wstring &value)
{
    ::DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = value;
    return v;
}

} // namespace qsv
