// Constructors and destructors of the record classes that need one (the
// classes that set their own type code and the central-control items with
// their per-kind defaults), the copy of a record of any class, and the
// rules of device credentials.
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ConnectValues.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/PortText.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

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

// ---- copies ------------------------------------------------------------------------

namespace {

using CopyFn = TVK_RESOURCE_PTR (*)(const TVK_RESOURCE &);

template <class T> TVK_RESOURCE_PTR CopyAs(const TVK_RESOURCE &r)
{
    return std::make_shared<T>(static_cast<const T &>(r));
}

template <class... T> std::unordered_map<std::type_index, CopyFn> CopyTable()
{
    return {{std::type_index(typeid(T)), &CopyAs<T>}...};
}

// Every record class of this library that a resource database or a codec
// makes. A class missing here is not copied (CopyOfResource answers null),
// which costs a caller its copy, never a shared record.
const std::unordered_map<std::type_index, CopyFn> &Copies()
{
    static const auto table = CopyTable<
        TVK_RESOURCE, GROUP_RESOURCE, BASE_USER_RESOURCE, USER_RESOURCE, BASE_SIGNAL_RESOURCE, SIGNAL_RESOURCE,
        SIGNALPOLL_RESOURCE, BASE_MODE_RESOURCE, MODE_RESOURCE, SPLIT_SCREEN_RESOURCE, BASE_PLAN_RESOURCE,
        PLAN_RESOURCE, BASE_WALL_RESOURCE, WALL_RESOURCE, BASE_WALL_MIRROR_RESOURCE, WALL_MIRROR_RESOURCE,
        BASE_SCENE_RESOURCE, SCENE_RESOURCE, BASE_TEXT_STYLE_RESOURCE, TEXT_STYLE_RESOURCE, BASE_3RD_RESOURCE_SERVER,
        V3RD_RESOURCE_SERVER, BASE_DEVICE_RESOURCE, TVK_DEVICE_RESOURCE, MDEVICE_RESOURCE, MATRIX_RESOURCE,
        DISTRIBUTOR_RESOURCE, MARK_BOX_RESOURCE, DVS_RESOURCE, NDECOLLATOR_RESOURCE, BASE_PROCESSOR_RESOURCE,
        PROCESSOR_RESOURCE, BASE_CUBE_RESOURCE, CUBE_RESOURCE, MDEVICE_LAYOUT_RESOURCE, KVMBOX_DEVICE,
        BASE_KVMBOX_EXTERNAL_DEVICE, KVMBOX_EXTERNAL_DEVICE, CENTRAL_RESOURCE, BASE_NERK_RESOURCE, NERK_RESOURCE,
        LED_COLORTEMPERATUE_PLAN>();
    return table;
}

} // namespace

TVK_RESOURCE_PTR CopyOfResource(const TVK_RESOURCE &record)
{
    const auto &table = Copies();
    auto it = table.find(std::type_index(typeid(record)));
    if (it == table.end())
        return nullptr;
    TVK_RESOURCE_PTR copy = it->second(record);
    // The only records that hold records: a scene's members.
    if (auto *scene = dynamic_cast<SCENE_RESOURCE *>(copy.get())) {
        for (auto &member : scene->resources) {
            if (!member)
                continue;
            TVK_RESOURCE_PTR inner = CopyOfResource(*member);
            if (!inner)
                return nullptr;
            member = std::move(inner);
        }
    }
    return copy;
}

// ---- device credentials -----------------------------------------------------------

int ParsePortText(const std::wstring &text)
{
    if (text.empty() || text.size() > 5)
        return 0;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + int(c - L'0');
    }
    return value <= 65535 ? value : 0;
}

bool IsDeviceSecretKey(const std::wstring &key) { return connectvalues::IsSecret(key); }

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
    if (auto *p = dynamic_cast<const KVMBOX_DEVICE *>(&r))
        return &p->extradata;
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

// One credential found in a text: where its value stands and what names it
// ("@" for a URL's user information, else the setting's key in lower case).
struct SecretSpan {
    size_t pos = 0;
    size_t len = 0;
    std::wstring key;
};

std::wstring LowerKey(std::wstring_view key)
{
    std::wstring lower;
    for (wchar_t c : key)
        lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

bool IsSecretSettingKey(std::wstring_view key)
{
    const std::wstring lower = LowerKey(key);
    return lower == L"username" || lower == L"user" || lower == L"password" || lower == L"passwd" ||
           lower == L"pwd";
}

std::vector<SecretSpan> FindSecretSpans(std::wstring_view t)
{
    std::vector<SecretSpan> spans;
    // A credential is a URL's user information (before an '@') or a
    // setting's value (after an '='): a text with neither holds none, as
    // most extra values (hosts, ports, numbers) do.
    if (std::none_of(t.begin(), t.end(), [](wchar_t c) { return c == L'=' || c == L'@'; }))
        return spans;
    size_t scanFrom = 0;
    const size_t scheme = t.find(L"://");
    if (scheme != std::wstring_view::npos) {
        const size_t authStart = scheme + 3;
        size_t authEnd = t.find_first_of(L"/?#", authStart);
        if (authEnd == std::wstring_view::npos)
            authEnd = t.size();
        // A control string may give its settings right after the port
        // ("MODEL://host:port&Username=...&Password=..."): the user
        // information, if any, ends before the first credential setting.
        // Any other '&' of the authority may be a password's.
        size_t userEnd = authEnd;
        for (size_t amp = t.find(L'&', authStart); amp < authEnd; amp = t.find(L'&', amp + 1)) {
            const size_t eq = t.find_first_of(L"=&@", amp + 1);
            if (eq < authEnd && t[eq] == L'=' && IsSecretSettingKey(t.substr(amp + 1, eq - amp - 1))) {
                userEnd = amp;
                break;
            }
        }
        const size_t at = t.substr(authStart, userEnd - authStart).rfind(L'@');
        if (at != std::wstring_view::npos)
            spans.push_back({authStart, at, L"@"});
        // The user information holds no settings: a password may hold '&'.
        scanFrom = at == std::wstring_view::npos ? authStart : authStart + at + 1;
    }
    for (size_t p = scanFrom; p < t.size(); ++p) {
        const bool start = p == 0 && scheme == std::wstring_view::npos;
        if (!start && t[p] != L'/' && t[p] != L'&' && t[p] != L'?')
            continue;
        const size_t keyStart = start ? p : p + 1;
        const size_t end = t.find_first_of(L"/&?", keyStart);
        const size_t pieceEnd = end == std::wstring_view::npos ? t.size() : end;
        const size_t eq = t.substr(keyStart, pieceEnd - keyStart).find(L'=');
        if (eq == std::wstring_view::npos)
            continue;
        const std::wstring_view key = t.substr(keyStart, eq);
        if (!IsSecretSettingKey(key))
            continue;
        const size_t valueStart = keyStart + eq + 1;
        spans.push_back({valueStart, pieceEnd - valueStart, LowerKey(key)});
    }
    return spans;
}

// Replaces each span (in text order) by what `replace` gives for it.
template <class F> std::wstring ReplaceSpans(const std::wstring &text, std::vector<SecretSpan> spans, F &&replace)
{
    std::sort(spans.begin(), spans.end(), [](const auto &a, const auto &b) { return a.pos < b.pos; });
    std::wstring out;
    size_t at = 0;
    for (const auto &s : spans) {
        out.append(text, at, s.pos - at);
        out += replace(s, std::wstring_view(text).substr(s.pos, s.len));
        at = s.pos + s.len;
    }
    out.append(text, at, std::wstring::npos);
    return out;
}

thread_local int t_secretMaskDepth = 0;
thread_local int t_secretRevealDepth = 0;

} // namespace

std::wstring MaskTextSecrets(const std::wstring &text)
{
    auto spans = FindSecretSpans(text);
    if (spans.empty())
        return text;
    return ReplaceSpans(text, std::move(spans), [](const SecretSpan &, std::wstring_view value) {
        return value.empty() ? std::wstring() : SecretMask();
    });
}

bool TextHoldsSecret(const std::wstring &text)
{
    for (const auto &s : FindSecretSpans(text))
        if (s.len != 0 && !IsSecretMask(text.substr(s.pos, s.len)))
            return true;
    return false;
}

bool TextHoldsMaskedSecret(const std::wstring &text)
{
    for (const auto &s : FindSecretSpans(text))
        if (IsSecretMask(text.substr(s.pos, s.len)))
            return true;
    return false;
}

namespace {

// The text with the value of each credential taken out: where the text
// sends its credentials (scheme, host, port, path, the other settings).
std::wstring WithoutSecrets(const std::wstring &text)
{
    return ReplaceSpans(text, FindSecretSpans(text),
                        [](const SecretSpan &, std::wstring_view) { return std::wstring(); });
}

// The value of the n-th credential named `key` (counted from 0) among the
// spans of `text`; empty when there is none.
std::wstring NthSecret(const std::wstring &text, const std::vector<SecretSpan> &spans, const std::wstring &key,
                       size_t n)
{
    for (const auto &s : spans)
        if (s.key == key && n-- == 0)
            return text.substr(s.pos, s.len);
    return {};
}

// True when a masked credential of `sent` would take a value from `stored`.
bool TakesStoredSecret(const std::wstring &sent, const std::wstring &stored)
{
    const auto kept = FindSecretSpans(stored);
    if (kept.empty())
        return false;
    std::map<std::wstring, size_t> seen;
    for (const auto &s : FindSecretSpans(sent)) {
        const size_t n = seen[s.key]++;
        if (IsSecretMask(sent.substr(s.pos, s.len)) && !NthSecret(stored, kept, s.key, n).empty())
            return true;
    }
    return false;
}

} // namespace

bool MaskedSecretsStayPut(const std::wstring &sent, const std::wstring &stored)
{
    return !TakesStoredSecret(sent, stored) || WithoutSecrets(sent) == WithoutSecrets(stored);
}

std::wstring KeepStoredTextSecrets(const std::wstring &sent, const std::wstring &stored)
{
    auto spans = FindSecretSpans(sent);
    if (spans.empty())
        return sent;
    // A stored credential goes back only to where it was stored for: with
    // anything but the credentials changed, a masked one becomes empty.
    const bool samePlace = WithoutSecrets(sent) == WithoutSecrets(stored);
    const auto kept = FindSecretSpans(stored);
    std::map<std::wstring, size_t> seen;
    return ReplaceSpans(sent, std::move(spans), [&](const SecretSpan &s, std::wstring_view value) {
        const size_t n = seen[s.key]++;
        if (!IsSecretMask(std::wstring(value)))
            return std::wstring(value);
        return samePlace ? NthSecret(stored, kept, s.key, n) : std::wstring();
    });
}

namespace {

// Where a map of extra values of a record of the type sends a device
// password: its address values of the table (ConnectValues.h: host and
// port, a processor's second address, a stream address, a KVM box's parent
// address, a signal's GB28181 service), each without credentials. Keys are
// matched with letter case ignored; a map holding a key in two spellings
// gives both values.
std::wstring MapDestination(int type, const StringMap *extra)
{
    std::wstring where;
    if (extra)
        connectvalues::ForEachKey(type, connectvalues::Carries::Address, [&](const wchar_t *key) {
            for (const auto &[k, value] : *extra)
                if (connectvalues::SameKey(k, key))
                    where += WithoutSecrets(value) + L'\t';
            where += L'\n';
        });
    return where;
}

// Whether `sent` names a user name (a login value of the table: a camera's,
// an outside server's) that the stored map does not hold as it stands: a
// kept password goes only with the user name it was stored with. A login
// value left out or empty names none: the password is then used by no one.
bool NamesAnotherLogin(int type, const StringMap &sent, const StringMap &stored)
{
    bool other = false;
    connectvalues::ForEachKey(type, connectvalues::Carries::Login, [&](const wchar_t *key) {
        for (const auto &[k, value] : sent) {
            if (value.empty() || !connectvalues::SameKey(k, key))
                continue;
            bool kept = false;
            for (const auto &[sk, storedValue] : stored)
                kept = kept || (connectvalues::SameKey(sk, key) && storedValue == value);
            other = other || !kept;
        }
    });
    return other;
}

// Where a record sends a device password of its extra values: those of its
// extra values and its control string.
std::wstring PasswordDestination(const TVK_RESOURCE &r)
{
    std::wstring where = MapDestination(r.type, ExtraValuesOf(r));
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&r))
        where += WithoutSecrets(device->ctrlstring);
    return where;
}

// The key of the first masked credential of `sent` that would go elsewhere
// than its stored one (`before`): a text's to another address, a password
// value's with another destination beside it or another user name
// (`otherLogin`); empty when none would.
std::wstring MovedInMap(const StringMap &sent, const StringMap &before, const std::wstring &sentWhere,
                        const std::wstring &storedWhere, bool otherLogin = false)
{
    for (const auto &[key, value] : sent) {
        auto was = before.find(key);
        const std::wstring storedValue = was == before.end() ? std::wstring() : was->second;
        if (!IsDeviceSecretKey(key)) {
            if (!MaskedSecretsStayPut(value, storedValue))
                return key;
        } else if (IsSecretMask(value) && !storedValue.empty() && (sentWhere != storedWhere || otherLogin)) {
            return key;
        }
    }
    return {};
}

} // namespace

std::wstring StoredControlStringFor(const std::wstring &sent, const TVK_RESOURCE *stored, const std::wstring &same)
{
    if (!stored || !TextHoldsMaskedSecret(sent))
        return same;
    const std::wstring where = WithoutSecrets(sent);
    if (WithoutSecrets(same) == where)
        return same;
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(stored))
        if (!device->ctrlstring.empty() && WithoutSecrets(device->ctrlstring) == where)
            return device->ctrlstring;
    if (const auto *processor = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(stored))
        for (const auto &system : processor->lstdisplaydev)
            if (!system.ctrlstring.empty() && WithoutSecrets(system.ctrlstring) == where)
                return system.ctrlstring;
    return same;
}

std::wstring StoredSystemControlString(const TVK_RESOURCE *stored, const std::wstring &systemId)
{
    if (const auto *processor = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(stored))
        for (const auto &s : processor->lstdisplaydev)
            if (s.strsysid == systemId)
                return s.ctrlstring;
    return {};
}

std::wstring MovedMaskedSecret(const TVK_RESOURCE &sent, const TVK_RESOURCE *stored)
{
    if (!stored)
        return {};
    const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&sent);
    const auto *storedDevice = dynamic_cast<const BASE_DEVICE_RESOURCE *>(stored);
    if (device && !MaskedSecretsStayPut(device->ctrlstring,
                                        StoredControlStringFor(device->ctrlstring, stored,
                                                               storedDevice ? storedDevice->ctrlstring : std::wstring())))
        return L"ctrlstring";
    if (const auto *processor = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(&sent)) {
        for (const auto &d : processor->lstdisplaydev) {
            const std::wstring was =
                StoredControlStringFor(d.ctrlstring, stored, StoredSystemControlString(stored, d.strsysid));
            if (!MaskedSecretsStayPut(d.ctrlstring, was))
                return L"ctrlstring of sub-system " + d.strsysid;
        }
    }
    const StringMap *extra = ExtraValuesOf(sent);
    const StringMap *before = ExtraValuesOf(*stored);
    if (extra && before) {
        std::wstring moved = MovedInMap(*extra, *before, PasswordDestination(sent), PasswordDestination(*stored),
                                        NamesAnotherLogin(sent.type, *extra, *before));
        if (!moved.empty())
            return moved;
    }
    // A KVM box's interfaces keep extra values of their own: a password
    // there goes where the interface's values and the box's send it.
    if (const auto *box = dynamic_cast<const KVMBOX_DEVICE *>(&sent)) {
        const auto *storedBox = dynamic_cast<const KVMBOX_DEVICE *>(stored);
        for (const auto &i : box->interfaces) {
            const KVMBOX_INTERFACE *was = storedBox ? StoredInterface(*storedBox, i) : nullptr;
            if (!was)
                continue;
            std::wstring moved =
                MovedInMap(i.extradata, was->extradata, MapDestination(0, &i.extradata) + PasswordDestination(sent),
                           MapDestination(0, &was->extradata) + PasswordDestination(*stored));
            if (!moved.empty())
                return moved + L" of interface " + std::to_wstring(i.interfaceType) + L"/" +
                       std::to_wstring(unsigned(i.interfaceIndex));
        }
    }
    return {};
}

const KVMBOX_INTERFACE *StoredInterface(const KVMBOX_DEVICE &stored, const KVMBOX_INTERFACE &sent)
{
    for (const auto &s : stored.interfaces)
        if (s.interfaceType == sent.interfaceType && s.interfaceIndex == sent.interfaceIndex)
            return &s;
    return nullptr;
}

std::wstring MaskedExtraValue(const std::wstring &key, const std::wstring &value)
{
    std::wstring masked;
    return MaskedExtraValue(key, value, masked);
}

const std::wstring &MaskedExtraValue(const std::wstring &key, const std::wstring &value, std::wstring &masked)
{
    if (value.empty())
        return value;
    if (IsDeviceSecretKey(key))
        return SecretMask();
    auto spans = FindSecretSpans(value);
    if (spans.empty())
        return value;
    masked = ReplaceSpans(value, std::move(spans), [](const SecretSpan &, std::wstring_view v) {
        return v.empty() ? std::wstring() : SecretMask();
    });
    return masked;
}

ScopedSecretMask::ScopedSecretMask() { ++t_secretMaskDepth; }
ScopedSecretMask::~ScopedSecretMask() { --t_secretMaskDepth; }
bool ScopedSecretMask::Active() { return t_secretMaskDepth > 0 && t_secretRevealDepth == 0; }

ScopedSecretReveal::ScopedSecretReveal() { ++t_secretRevealDepth; }
ScopedSecretReveal::~ScopedSecretReveal() { --t_secretRevealDepth; }
