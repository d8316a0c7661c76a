// Shared pieces of the library: its log category, identifiers, settings and
// the binding of the host functions.
#include "HttpClientSDK_p.h"

#include <QSV_Logger/TvkLoggerMgr.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Library.h>
#include <plexa_http/PercentEncode.h>

#include <cstdlib>
#include <cwctype>

namespace httpsdk {

log4cplus::Logger Log() { return tvk_logger::CTvkLoggerMgr::GetLog("HTTPCLIENTSDK"); }

// Looks for the marker anywhere in the id, not just at the front. An id that has it comes back
// unchanged, so normalising twice adds no second prefix.
std::wstring NormaliseGroupId(const std::wstring &id)
{
    return id.find(L"VORLA") == std::wstring::npos ? kGroupPrefix + id : id;
}

std::string PercentEncode(const std::wstring &text)
{
    // Converted to UTF-8 first, so a character outside ASCII is escaped byte by byte: "é" is the
    // two bytes C3 and A9.
    return plexa::http::PercentEncode(UTF16ToUTF8(text));
}

// Gives the first run of characters without white space: for "  12 Main" b stops at 2 and e at 4,
// so the result is "12". Blank text gives an empty string.
std::wstring ScreenToken(const std::wstring &screenId)
{
    std::size_t b = 0;
    while (b < screenId.size() && std::iswspace(screenId[b]))
        ++b;
    std::size_t e = b;
    while (e < screenId.size() && !std::iswspace(screenId[e]))
        ++e;
    return screenId.substr(b, e - b);
}

std::string Settings::Read(const char *key) const { return plexa::os::IniReadString(configFile, "VORLAROOT", key); }

int Settings::ReadInt(const char *key, int fallback) const
{
    const std::string v = Read(key);
    // The fallback covers a missing or empty value only. Text that is not a number goes through
    // atoi and gives 0.
    if (v.empty())
        return fallback;
    return std::atoi(v.c_str());
}

namespace {
// The fallbacks of host functions the executable does not export.
void NoBroadcast(const SharedMsgList &) {}
Result NoUpdate(const std::wstring &, int, const TVK_RESOURCE_LIST &, SharedMsgList *)
{
    return MakeResult(kStatusNoHostFunction);
}
Result NoDelete(const TVK_RESOURCE_LIST &, SharedMsgList *) { return MakeResult(kStatusNoHostFunction); }
Result NoGet(int, const std::wstring &, std::shared_ptr<TVK_RESOURCE> &out)
{
    // Cleared so that the caller does not go on with a record left from before the call.
    out.reset();
    return MakeResult(kStatusNoHostFunction);
}
Result NoModify(int, const TVK_RESOURCE_LIST &, SharedMsgList &) { return MakeResult(kStatusNoHostFunction); }

// Fn is deduced from both slot and fallback, so a fallback of another signature does not compile.
// The function found by name gets no such check: the cast trusts that its signature matches the
// slot.
template <class Fn> void BindOne(void *(*find)(const char *), Fn &slot, const char *name, Fn fallback)
{
    slot = reinterpret_cast<Fn>(find(name));
    if (!slot)
        slot = fallback;
}
} // namespace

void HostFunctions::Bind(void *(*find)(const char *))
{
    // A caller may supply its own lookup; null selects the search among the executable's symbols.
    if (!find)
        find = &plexa::os::FindHostSymbol;
    // Once these calls are done every slot holds a function, the host's or a fallback, so it can
    // be called without a null check.
    BindOne(find, BroadcastTVKMsg, "BroadcastTVKMsg", &NoBroadcast);
    BindOne(find, UpdateResourceEx, "UpdateResourceEx", &NoUpdate);
    BindOne(find, DeleteResourceEx, "DeleteResourceEx", &NoDelete);
    BindOne(find, DeleteSignalOfGroup, "DeleteSignalOfGroup", &NoDelete);
    BindOne(find, AddResourceEx, "AddResourceEx", &NoUpdate);
    BindOne(find, GetTVKResouce, "GetTVKResouce", &NoGet);
    BindOne(find, ModifyResource, "ModifyResource", &NoModify);
}

} // namespace httpsdk
