// The central-control items (see CentralItems.h).
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <vector>

namespace centralctl {

namespace {

// Calls f with the host's list of a kind; false for no kind.
template <class Host, class F> bool WithList(Host &host, int kind, F f)
{
    switch (kind) {
    case CENTRAL_KIND_SCREEN: f(host.screen); return true;
    case CENTRAL_KIND_LIGHT: f(host.light); return true;
    case CENTRAL_KIND_VOLUME: f(host.volume); return true;
    case CENTRAL_KIND_AC: f(host.AC); return true;
    case CENTRAL_KIND_CURTAIN: f(host.curtain); return true;
    default: return false;
    }
}

template <class Item> void Number(std::vector<Item> &items, int kind)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].channel = CentralChannel(kind, static_cast<int>(i));
}

} // namespace

std::shared_ptr<CENTRAL_BASE_INFO> NewCentralItem(int kind)
{
    // The records' constructors hold the values a new item gets.
    switch (kind) {
    case CENTRAL_KIND_SCREEN: return std::make_shared<CENTRAL_SCREEN_INFO>();
    case CENTRAL_KIND_LIGHT: return std::make_shared<CENTRAL_LIGHIT_INFO>();
    case CENTRAL_KIND_VOLUME: return std::make_shared<CENTRAL_VOLUME_INFO>();
    case CENTRAL_KIND_AC: return std::make_shared<CENTRAL_AC_INFO>();
    case CENTRAL_KIND_CURTAIN: return std::make_shared<CENTRAL_CURTAIN_INFO>();
    default: return nullptr;
    }
}

std::wstring MakeCentralItemID(int type)
{
    const wchar_t *name = ResourceType2Str(type);
    return std::wstring(name ? name : L"") + L"." + pluginkit::NewUuidText();
}

std::wstring CentralItemKindText(int kind)
{
    static const struct {
        const wchar_t *key, *fallback;
    } kKinds[kCentralKindCount] = {
        {L"ID_BTN_CCOD_WALL", L"Screen"},
        {L"ID_BTN_CCOD_LIGHT", L"Light"},
        {L"ID_BTN_CCOD_VOLUME", L"Volume"},
        {L"ID_BTN_CCOD_AIR_CONDITIONER", L"Air conditioner"},
        {L"ID_BTN_CCOD_CURTAIN", L"Curtain"},
    };
    if (kind < 0 || kind >= kCentralKindCount)
        return {};
    return Text(kKinds[kind].key, kKinds[kind].fallback);
}

int CentralChannel(int kind, int position) { return kind * kCentralChannelStride + ((position + 1) & 0xFFFF); }

int NumberCentralChannels(CENTRAL_RESOURCE &host)
{
    for (int kind = 0; kind < kCentralKindCount; ++kind)
        NumberKindChannels(host, kind);
    return static_cast<int>(host.curtain.size());
}

void NumberKindChannels(CENTRAL_RESOURCE &host, int kind)
{
    WithList(host, kind, [kind](auto &items) { Number(items, kind); });
}

std::vector<const CENTRAL_BASE_INFO *> CentralKindItems(const CENTRAL_RESOURCE &host, int kind)
{
    std::vector<const CENTRAL_BASE_INFO *> out;
    WithList(host, kind, [&out](const auto &list) {
        for (const auto &item : list)
            out.push_back(&item);
    });
    return out;
}

int CentralItemCount(const CENTRAL_RESOURCE &host, int kind)
{
    int n = 0;
    WithList(host, kind, [&n](const auto &items) { n = static_cast<int>(items.size()); });
    return n;
}

CENTRAL_BASE_INFO *CentralItemAt(CENTRAL_RESOURCE &host, int kind, int position)
{
    CENTRAL_BASE_INFO *out = nullptr;
    WithList(host, kind, [&](auto &items) {
        if (position >= 0 && position < static_cast<int>(items.size()))
            out = &items[static_cast<std::size_t>(position)];
    });
    return out;
}

bool AppendCentralItem(CENTRAL_RESOURCE &host, const CENTRAL_BASE_INFO &item)
{
    bool done = false;
    WithList(host, item.kind, [&](auto &items) {
        using Item = typename std::decay_t<decltype(items)>::value_type;
        const auto *typed = dynamic_cast<const Item *>(&item);
        if (!typed)
            return;
        items.push_back(*typed);
        items.back().channel = CentralChannel(item.kind, static_cast<int>(items.size()) - 1);
        done = true;
    });
    return done;
}

bool RemoveCentralItem(CENTRAL_RESOURCE &host, int kind, int position)
{
    bool done = false;
    WithList(host, kind, [&](auto &items) {
        if (position < 0 || position >= static_cast<int>(items.size()))
            return;
        items.erase(items.begin() + position);
        Number(items, kind);
        done = true;
    });
    return done;
}

void ApplyCentralItemEdit(const CENTRAL_BASE_INFO &edited, CENTRAL_BASE_INFO &target)
{
    if (target.oid != edited.oid)
        return;
    target.name = edited.name;
    target.desc = edited.desc;
    auto *to = dynamic_cast<CENTRAL_AC_INFO *>(&target);
    const auto *from = dynamic_cast<const CENTRAL_AC_INFO *>(&edited);
    if (!to || !from || target.kind != CENTRAL_KIND_AC)
        return;
    const int value = from->value;
    ApplyAcTemperatures(*to, from->min, from->minHeat, from->heatEnable);
    to->value = value;
}

std::shared_ptr<CENTRAL_BASE_INFO> CopyCentralItem(const CENTRAL_BASE_INFO &item)
{
    auto copy = [&item](auto *typed) -> std::shared_ptr<CENTRAL_BASE_INFO> {
        using Item = std::remove_pointer_t<decltype(typed)>;
        const auto *src = dynamic_cast<const Item *>(&item);
        return src ? std::make_shared<Item>(*src) : nullptr;
    };
    switch (item.kind) {
    case CENTRAL_KIND_SCREEN: return copy(static_cast<CENTRAL_SCREEN_INFO *>(nullptr));
    case CENTRAL_KIND_LIGHT: return copy(static_cast<CENTRAL_LIGHIT_INFO *>(nullptr));
    case CENTRAL_KIND_VOLUME: return copy(static_cast<CENTRAL_VOLUME_INFO *>(nullptr));
    case CENTRAL_KIND_AC: return copy(static_cast<CENTRAL_AC_INFO *>(nullptr));
    case CENTRAL_KIND_CURTAIN: return copy(static_cast<CENTRAL_CURTAIN_INFO *>(nullptr));
    default: return nullptr;
    }
}

void ApplyAcTemperatures(CENTRAL_AC_INFO &ac, int coolingMin, int heatingMin, bool heatEnable)
{
    ac.heatEnable = heatEnable;
    ac.min = coolingMin;
    ac.max = coolingMin + kAcCoolingSpan;
    ac.minHeat = heatingMin;
    ac.maxHeat = heatingMin + kAcHeatingSpan;
    ac.value = (ac.min + ac.max) / 2;
}

int ParseAcMinimum(const std::wstring &text)
{
    if (text.size() > 4)
        return -1;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value <= kAcMaxMinimum ? value : -1;
}

} // namespace centralctl
