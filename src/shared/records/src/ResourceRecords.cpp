// Constructors and destructors of the record classes that need one: the
// classes that set their own type code and the central-control items with
// their per-kind defaults.
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cwctype>
#include <string_view>

#include <QSV_CommonHelper/EnumTables.h>

SPATH_BASE_CHANNEL::~SPATH_BASE_CHANNEL() = default;

GROUP_RESOURCE::GROUP_RESOURCE() { type = RT_GROUP; }

BASE_MODE_RESOURCE::BASE_MODE_RESOURCE() { type = RT_MODE; }

SPLIT_SCREEN_RESOURCE::SPLIT_SCREEN_RESOURCE() { type = RT_SPLIT_SCREEN; }

WALL_RESOURCE::WALL_RESOURCE() { syncStartIndex = {255, 255}; }

BASE_SCENE_RESOURCE::BASE_SCENE_RESOURCE() { type = RT_SCENE; }

BASE_TEXT_STYLE_RESOURCE::BASE_TEXT_STYLE_RESOURCE() { type = RT_TEXT_STYLE; }

CENTRAL_BASE_INFO::CENTRAL_BASE_INFO(int32_t kind_, int32_t type_) : type(type_), kind(kind_) {}
CENTRAL_BASE_INFO::~CENTRAL_BASE_INFO() = default;

CENTRAL_CURTAIN_INFO::CENTRAL_CURTAIN_INFO() : CENTRAL_BASE_INFO(CENTRAL_KIND_CURTAIN, 0) {}

CENTRAL_BASE_VALUE_INFO::CENTRAL_BASE_VALUE_INFO() : CENTRAL_BASE_VALUE_INFO(CENTRAL_KIND_VALUE, 0, 0, 0) {}

CENTRAL_BASE_VALUE_INFO::CENTRAL_BASE_VALUE_INFO(int32_t kind_, int32_t min_, int32_t max_, int32_t value_)
    : CENTRAL_BASE_INFO(kind_, 2), min(min_), max(max_), value(value_)
{}

CENTRAL_SCREEN_INFO::CENTRAL_SCREEN_INFO() : CENTRAL_BASE_VALUE_INFO(CENTRAL_KIND_SCREEN, 0, 100, 0) {}
CENTRAL_LIGHIT_INFO::CENTRAL_LIGHIT_INFO() : CENTRAL_BASE_VALUE_INFO(CENTRAL_KIND_LIGHT, 0, 0, 0) {}
CENTRAL_VOLUME_INFO::CENTRAL_VOLUME_INFO() : CENTRAL_BASE_VALUE_INFO(CENTRAL_KIND_VOLUME, 0, 100, 0) {}
CENTRAL_AC_INFO::CENTRAL_AC_INFO() : CENTRAL_BASE_VALUE_INFO(CENTRAL_KIND_AC, 16, 26, 16) {}

USER_RIGHT::~USER_RIGHT() = default;

bool WallAreaContains(const WALL_AREA &area, uint32_t column, uint32_t row)
{
    return column >= area.startcol && column <= area.endcol && row >= area.startrow && row <= area.endrow;
}

// ---- device credentials -----------------------------------------------------------

bool IsDeviceSecretKey(const std::wstring &key)
{
    auto same = [&](const wchar_t *name) {
        const std::wstring_view n(name);
        if (key.size() != n.size())
            return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (std::towlower(static_cast<wint_t>(key[i])) != static_cast<wint_t>(n[i]))
                return false;
        return true;
    };
    return same(L"password") || same(L"passwd");
}

const std::wstring &SecretMask()
{
    static const std::wstring mask = L"******";
    return mask;
}

bool IsSecretMask(const std::wstring &value)
{
    return !value.empty() && value.find_first_not_of(L'*') == std::wstring::npos;
}

const StringMap *ExtraValuesOf(const TVK_RESOURCE &r)
{
    if (auto *p = dynamic_cast<const SIGNAL_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const TVK_DEVICE_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const BASE_CUBE_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const CENTRAL_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const KVMBOX_EXTERNAL_DEVICE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const V3RD_RESOURCE_SERVER *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const TEXT_STYLE_RESOURCE *>(&r))
        return &p->extra;
    if (auto *p = dynamic_cast<const BASE_USER_RESOURCE *>(&r))
        return &p->extra;
    return nullptr;
}

StringMap *ExtraValuesOf(TVK_RESOURCE &r)
{
    return const_cast<StringMap *>(ExtraValuesOf(static_cast<const TVK_RESOURCE &>(r)));
}

namespace {
thread_local int t_secretMaskDepth = 0;
}

ScopedSecretMask::ScopedSecretMask() { ++t_secretMaskDepth; }
ScopedSecretMask::~ScopedSecretMask() { --t_secretMaskDepth; }
bool ScopedSecretMask::Active() { return t_secretMaskDepth > 0; }
