// The client's copy of the master's system options: one request for every
// key, a handler per key, and the getters.
//
// Written once on the main-window thread (InitTVKSysOption) and read there
// afterwards, so the values carry no lock.
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include "Text_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/Library.h>

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

// Asks the master for the options named in one handler table, turns each answer into typed values
// and hands those out through small getters. InitTVKSysOption drives it: the table supplies the
// request's keys, FindHandler matches each returned value to its row, and RunHandler passes on
// either the plain text or one section of the parsed XML. Results land in g_options, apart from
// the section names, which go to the two maps here, and the virtual address, which is passed
// straight on. A getter called before initialisation, or for an option that was not answered, sees
// the defaults in Options.
std::map<int, std::list<std::wstring>> g_mapSection;
// Oid to display text, read from the XML configuration and not from the master's answer.
std::map<std::wstring, std::wstring> g_mapSignalSection;

namespace {

// An exclusion entry: the models (optionally only at some signal outputs)
// whose parameters cannot be adjusted.
struct ExclusionEntry {
    // Texts looked for inside a model name, so one entry can cover a whole family of models.
    std::set<std::wstring> models;
    // Empty means the entry holds at every signal output.
    std::set<int> outputs;
};

// The initial values are the effective defaults: a handler runs only for a key the master
// returned, so whatever it leaves out keeps the value given here.
struct Options {
    std::uint32_t modeWaitMs = 30000;
    std::list<std::wstring> zoomRates;
    std::list<std::wstring> powerCtrlTypes;
    std::list<WallRestrictedAreaPtr> restrictedAreas;
    std::map<std::wstring, std::list<std::wstring>> regex;
    std::set<std::wstring> echoModels;
    std::set<std::wstring> multiSysModels;
    std::wstring webAddr;
    int maxNamePixel = 210;
    // Zero stands for "not configured"; GetMaxNamePixel then falls back to maxNamePixel.
    int configuredNamePixel = 0;
    std::list<ExclusionEntry> signalParamExclusions;
    std::list<ExclusionEntry> wndParamExclusions;
    std::set<std::wstring> audioModels;
    bool wallMirror = false;
    std::list<DEVICE_OPTION_VALUE> modePreview;
    bool wndSignalStatus = false;
    bool closeDesktopWndWhenSaveMode = false;
    bool exitEventTracking = false;
    std::wstring serverRole;
    bool cubeMultiSelected = true;
};
Options g_options;

using core_text::Wide;
std::wstring Attr(const pugi::xml_node &n, const char *name) { return Wide(n.attribute(name).value()); }

// --- Value readers ------------------------------------------------------------------------
// The section element of an XML option value; null when the value does not
// parse or lacks the section.
pugi::xml_node Section(pugi::xml_document &doc, const std::wstring &value, const char *section)
{
    // The parser copies the buffer, so these bytes need not outlive the call, but the returned
    // node is only a handle into doc, which the caller must keep alive while using it.
    const std::string bytes = shared::UTF16ToUTF8(value);
    if (!doc.load_buffer(bytes.data(), bytes.size()))
        return {};
    return doc.document_element().child(section);
}

// The children from the first "item" on, whatever their names.
template <class Fn> void ForItems(const pugi::xml_node &section, Fn &&fn)
{
    for (pugi::xml_node n = section.child("item"); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            fn(n);
}

// Counts element children of any name, leaving out text and comments. ForItems visits a subset of
// these, so a list resized to this count has room for each of its calls.
std::size_t ChildCount(const pugi::xml_node &section)
{
    std::size_t n = 0;
    for (pugi::xml_node c : section.children())
        n += c.type() == pugi::node_element;
    return n;
}

// Adds to what the set already holds; entries from an earlier read are not removed.
void ReadSetA(const pugi::xml_node &section, std::set<std::wstring> &out)
{
    ForItems(section, [&](const pugi::xml_node &n) { out.insert(Attr(n, "value")); });
}

// The list is sized to the section's children, then overwritten in order.
void ReadListB(const pugi::xml_node &section, std::list<std::wstring> &out)
{
    // A section with no children at all leaves the list as it was instead of emptying it.
    if (!section.first_child())
        return;
    out.resize(ChildCount(section));
    auto it = out.begin();
    ForItems(section, [&](const pugi::xml_node &n) {
        if (it != out.end())
            *it++ = Attr(n, "value");
    });
}

void ReadExclusions(const pugi::xml_node &section, std::list<ExclusionEntry> &out)
{
    out.resize(ChildCount(section));
    auto it = out.begin();
    ForItems(section, [&](const pugi::xml_node &n) {
        if (it == out.end())
            return;
        ReadSetA(n.child("model"), it->models);
        // Only children named "item" count here, unlike ForItems, which takes whatever elements
        // follow the first one.
        for (pugi::xml_node o : n.child("output").children("item"))
            it->outputs.insert(Str2SignalOutput(Attr(o, "output").c_str()));
        ++it;
    });
}

// The search runs from the stored text to the model: a stored "AB" matches the model "AB-200",
// while a stored "AB-200" does not match the model "AB". A null model matches nothing.
bool MatchesModel(const std::set<std::wstring> &models, const wchar_t *model)
{
    if (!model)
        return false;
    for (const std::wstring &text : models)
        if (__StrIStrW(model, text.c_str()))
            return true;
    return false;
}

// The lists name exceptions, so the answer is true unless an entry fits both output and model.
// With models {"AB"} and outputs {2}, the model "AB-200" is refused at output 2 and allowed at
// output 3; with no outputs it is refused at both. A null model counts as adjustable.
bool Adjustable(const std::list<ExclusionEntry> &entries, const wchar_t *model, int output)
{
    if (!model)
        return true;
    for (const ExclusionEntry &e : entries)
        if (e.outputs.empty() || e.outputs.count(output))
            if (MatchesModel(e.models, model))
                return false;
    return true;
}

void SetFlag(const std::wstring &value, bool &flag)
{
    // An empty value keeps the current flag, which matters for cubeMultiSelected, as it starts out
    // true. Any other text than "true", "1" included, switches the flag off.
    if (!value.empty())
        flag = core_text::SameNoCase(value, L"true");
}

// Both callers take an empty result as "no text for this key" and keep the key itself.
const std::wstring &DuluiText(const std::wstring &key)
{
    static const std::wstring module = L"DULUI";
    return getLangDesc(module, key);
}

// --- Handlers -------------------------------------------------------------------------------
// The web address: an empty value or a loop-back one names the master this
// client is connected to.
void SetWebAddr(const std::wstring &value)
{
    LOGIN_INFO login;
    GetLoginInfo(&login);
    if (value.empty()) {
        g_options.webAddr = login.host + L":80";
        return;
    }
    if (!__StrIStrW(value.c_str(), L"127.")) {
        g_options.webAddr = value;
        return;
    }
    int port = 0;
    if (const auto colon = value.rfind(L':'); colon != std::wstring::npos)
        port = int(std::wcstol(value.c_str() + colon + 1, nullptr, 10));
    g_options.webAddr = login.host + L":" + std::to_wstring(port > 0 ? port : 80);
}

void SetMaxNamePixel(const std::wstring &value)
{
    if (!value.empty())
        g_options.maxNamePixel = int(std::wcstol(value.c_str(), nullptr, 10));
    // The configured width is read even when the master's value is empty, but only from this
    // handler, so it is not picked up when the master returns no MaxNamePixel at all.
    std::wstring configured;
    GetOidValueFromXML(L"MaxNamePixel", configured, L"Signal");
    if (!configured.empty())
        g_options.configuredNamePixel = int(std::wcstol(configured.c_str(), nullptr, 10));
}

using XmlHandler = std::function<void(const pugi::xml_node &section)>;

// One row of the table. `section` decides which function RunHandler calls, so a row with a null
// section must fill `text` and a row with a section must fill `xml`; the other stays empty and is
// never called.
struct KeyHandler {
    const wchar_t *key;
    const char *section; // null: the value is plain text
    std::function<void(const std::wstring &)> text;
    XmlHandler xml;
};

// Adding a row is enough to have an option both requested and handled. The table is built on the
// first call and never changes, so the pointers FindHandler returns stay valid.
const std::vector<KeyHandler> &Handlers()
{
    static const std::vector<KeyHandler> handlers = {
        {L"ModeWaitTime",
         nullptr,
         [](const std::wstring &v) {
             // The value comes in seconds. It is widened to 64 bits so that the clamp happens
             // before the narrowing: "45" gives 45000, "15" is raised to 20000, and "5000000" is
             // cut to UINT32_MAX instead of wrapping round. Empty or non-numeric text reads as 0
             // and so gives 20000, not the 30000 default.
             const long long ms = std::wcstoll(v.c_str(), nullptr, 10) * 1000;
             g_options.modeWaitMs = std::uint32_t(std::clamp<long long>(ms, 20000, UINT32_MAX));
         },
         {}},
        {L"BakWallZoomRate", "ZoomRate", {}, [](const pugi::xml_node &s) { ReadListB(s, g_options.zoomRates); }},
        {L"SupportPowerCtrl", "device", {}, [](const pugi::xml_node &s) { ReadListB(s, g_options.powerCtrlTypes); }},
        {L"RestrictedArea",
         "wall",
         {},
         [](const pugi::xml_node &s) {
             auto &areas = g_options.restrictedAreas;
             areas.resize(ChildCount(s));
             auto it = areas.begin();
             ForItems(s, [&](const pugi::xml_node &n) {
                 if (it == areas.end())
                     return;
                 // A new object for each area, never a refill of the old one, so a holder of an
                 // earlier pointer keeps its area unchanged.
                 auto area = std::make_shared<WallRestrictedArea>();
                 ReadWallRestrictedArea(n, *area);
                 *it++ = std::move(area);
             });
         }},
        {L"regex",
         "list",
         {},
         [](const pugi::xml_node &s) {
             ForItems(s, [&](const pugi::xml_node &n) {
                 std::list<std::wstring> texts;
                 ReadListB(n.child("regex"), texts);
                 // A type that occurs twice ends up with the later list, and one without patterns
                 // gets an empty list, which GetTVKRegex tells apart from an unknown type.
                 g_options.regex[Attr(n, "type")] = std::move(texts);
             });
         }},
        {L"Echo", "device", {}, [](const pugi::xml_node &s) { ReadSetA(s, g_options.echoModels); }},
        {L"MultiSys", "device", {}, [](const pugi::xml_node &s) { ReadSetA(s, g_options.multiSysModels); }},
        {L"WEBCONFIG", nullptr, SetWebAddr, {}},
        {L"MaxNamePixel", nullptr, SetMaxNamePixel, {}},
        {L"Signal-Param-Adjust",
         "device",
         {},
         [](const pugi::xml_node &s) { ReadExclusions(s, g_options.signalParamExclusions); }},
        {L"Wnd-Param-Adjust",
         "device",
         {},
         [](const pugi::xml_node &s) { ReadExclusions(s, g_options.wndParamExclusions); }},
        {L"SupportAudio", "device", {}, [](const pugi::xml_node &s) { ReadSetA(s, g_options.audioModels); }},
        {L"EnableWallMirror", nullptr, [](const std::wstring &v) { SetFlag(v, g_options.wallMirror); }, {}},
        {L"EnableProcessorModePreview",
         "device",
         {},
         [](const pugi::xml_node &s) {
             auto &list = g_options.modePreview;
             list.resize(ChildCount(s));
             auto it = list.begin();
             ForItems(s, [&](const pugi::xml_node &n) {
                 if (it == list.end())
                     return;
                 it->oid = Attr(n, "oid");
                 it->value = Attr(n, "value");
                 // This oid carries three colour values; for any other oid the port link is read
                 // instead. The comparison is exact, including letter case.
                 if (it->oid == L"Brightnesspct") {
                     it->color_r = Attr(n, "color_r");
                     it->color_g = Attr(n, "color_g");
                     it->color_b = Attr(n, "color_b");
                 } else {
                     it->portlink = Attr(n, "portlink");
                 }
                 ++it;
             });
         }},
        {L"Wnd-Signal-Status", nullptr, [](const std::wstring &v) { SetFlag(v, g_options.wndSignalStatus); }, {}},
        {L"CloseDesktopWndWhenSaveMode",
         nullptr,
         [](const std::wstring &v) { SetFlag(v, g_options.closeDesktopWndWhenSaveMode); },
         {}},
        {L"ExitEventTracking", nullptr, [](const std::wstring &v) { SetFlag(v, g_options.exitEventTracking); }, {}},
        {L"REKUVirtualIp",
         nullptr,
         [](const std::wstring &v) {
             // The function is looked up in the running program, so this code needs no link-time
             // dependency on it. When the lookup gives null the address is dropped, as it is not
             // stored here.
             if (auto lock = reinterpret_cast<LockREKUVirtualIpFn>(plexa::os::FindHostSymbol("LockREKUVirtualIp")))
                 lock(v.c_str());
         },
         {}},
        {L"REKUServerRole", nullptr, [](const std::wstring &v) { g_options.serverRole = v; }, {}},
        {L"EnableCubeMultiSelected",
         nullptr,
         [](const std::wstring &v) { SetFlag(v, g_options.cubeMultiSelected); },
         {}},
        {L"Section",
         "device",
         {},
         [](const pugi::xml_node &s) {
             ForItems(s, [&](const pugi::xml_node &n) {
                 const int type = Str2ResourceType(Attr(n.child("first"), "type").c_str());
                 std::list<std::wstring> names;
                 ReadListB(n.child("second"), names);
                 // The first list for a type wins: a second entry of the same type, or a later
                 // initialisation, does not replace it until the map is cleared.
                 g_mapSection.try_emplace(type, std::move(names));
             });
             // Names are overwritten by their translation, so the key is gone afterwards and a
             // later change of language does not reach them. A name without a text stays as sent.
             for (auto &[type, names] : g_mapSection)
                 for (std::wstring &name : names)
                     if (const std::wstring &text = DuluiText(name); !text.empty())
                         name = text;
         }},
    };
    return handlers;
}

// Letter case of the returned key is ignored. Null means the table has no such key, and the caller
// then skips the value.
const KeyHandler *FindHandler(const std::wstring &key)
{
    for (const KeyHandler &h : Handlers())
        if (core_text::SameNoCase(h.key, key))
            return &h;
    return nullptr;
}

void RunHandler(const KeyHandler &h, const std::wstring &value)
{
    if (!h.section) {
        h.text(value);
        return;
    }
    // An exception from one XML option is logged here, so the options after it are still read.
    // When the value does not parse or lacks its section, the handler is not called and the option
    // keeps its value.
    try {
        pugi::xml_document doc;
        if (pugi::xml_node section = Section(doc, value, h.section))
            h.xml(section);
    } catch (const std::exception &e) {
        LogHelper::GetInstance()->Debug(L"InitTVKSysOption", __LINE__, std::wstring(h.key) + L": " + Wide(e.what()));
    }
}

} // namespace

// Fills an existing area in place. The items are counted first and then walked with the same name
// filter, so the iterator cannot run past the resized container. A missing coordinate attribute
// reads as 0.
void ReadWallRestrictedArea(const pugi::xml_node &element, WallRestrictedArea &area)
{
    area.name = Attr(element, "name");
    area.desktop = Str2Bool(Attr(element, "desktop").c_str());
    const pugi::xml_node list = element.child("area");
    std::size_t n = 0;
    for (pugi::xml_node item : list.children("item"))
        n += bool(item);
    area.area.resize(n);
    auto it = area.area.begin();
    for (pugi::xml_node item : list.children("item")) {
        it->begin_x = item.attribute("begin_x").as_uint();
        it->begin_y = item.attribute("begin_y").as_uint();
        it->end_x = item.attribute("end_x").as_uint();
        it->end_y = item.attribute("end_y").as_uint();
        ++it;
    }
}

void InitTVKSysOption()
{
    std::list<std::wstring> keys;
    for (const KeyHandler &h : Handlers())
        keys.push_back(h.key);
    std::list<DEVICE_OPTION_VALUE> values;
    std::wstring end;
    // A master that does not answer in time leaves every option as it was.
    GetSysOption(keys, values, end, kSysOptionTimeoutMs);
    for (const DEVICE_OPTION_VALUE &v : values)
        if (const KeyHandler *h = FindHandler(v.oid))
            RunHandler(*h, v.value);
    // Runs whether or not the master answered, since its data comes from the XML configuration.
    InitSignalSection();
}

void InitSignalSection()
{
    GetOidFromXML(g_mapSignalSection, L"SignalSection");
    // Only the texts are translated, in place; the oids stay as keys. A text without a translation
    // is kept.
    for (auto &[oid, text] : g_mapSignalSection)
        if (const std::wstring &local = DuluiText(text); !local.empty())
            text = local;
}

// Appends, so entries already in the caller's list stay in front. GetSupportPowerCtrlProcType does
// the same.
void GetBakWallZoomRate(std::list<std::wstring> &out)
{
    out.insert(out.end(), g_options.zoomRates.begin(), g_options.zoomRates.end());
}

void GetSupportPowerCtrlProcType(std::list<std::wstring> &out)
{
    out.insert(out.end(), g_options.powerCtrlTypes.begin(), g_options.powerCtrlTypes.end());
}

// The name must match in letter case. The pointer leads into the stored map: it survives
// ReplaceTVKRegex, which then changes the list behind it, but not ResetSysOptionsForTest.
const std::list<std::wstring> *GetTVKRegex(const std::wstring &name)
{
    const auto it = g_options.regex.find(name);
    return it == g_options.regex.end() ? nullptr : &it->second;
}

// Adds the type when it is new. The replacement lasts until the master's regex option next names
// the same type.
void ReplaceTVKRegex(const std::wstring &name, const std::list<std::wstring> &patterns)
{
    g_options.regex[name] = patterns;
}

std::wstring &GetWebAddr(std::wstring &out)
{
    out = g_options.webAddr;
    return out;
}

// A configured width other than 0 beats the master's. The sign is kept for callers that ask for
// it: with -150 configured and 210 from the master, the result is 150 when `absolute` is set and
// -150 otherwise; with 0 configured it is 210 either way.
int GetMaxNamePixel(bool absolute)
{
    const int width = g_options.configuredNamePixel ? g_options.configuredNamePixel : g_options.maxNamePixel;
    return absolute ? std::abs(width) : width;
}

bool IsEnableWallMirror() { return g_options.wallMirror; }
bool IsEnableWndSignalStatus() { return g_options.wndSignalStatus; }
bool IsCloseDesktopWndWhenSaveMode() { return g_options.closeDesktopWndWhenSaveMode; }
bool IsExitEventTracking() { return g_options.exitEventTracking; }
bool IsEnableCubeMultiSelected() { return g_options.cubeMultiSelected; }
bool IsSupportWallEcho(const wchar_t *model) { return MatchesModel(g_options.echoModels, model); }
bool IsSupportMultiSys(const wchar_t *model) { return MatchesModel(g_options.multiSysModels, model); }
bool IsSupportAudioAdjust(const wchar_t *model) { return MatchesModel(g_options.audioModels, model); }

bool IsSupportWndParamAdjust(const wchar_t *model, int signalOutput)
{
    return Adjustable(g_options.wndParamExclusions, model, signalOutput);
}

bool IsSupportSignalParamAdjust(const wchar_t *model, int signalOutput)
{
    return Adjustable(g_options.signalParamExclusions, model, signalOutput);
}

// Returns 0 for primary and 1 for standby, ignoring letter case; -1 covers an unset role as well
// as an unknown one.
int GetREKUServerRole()
{
    if (core_text::SameNoCase(g_options.serverRole, L"REKU_PRIMARY"))
        return 0;
    if (core_text::SameNoCase(g_options.serverRole, L"REKU_STANDBY"))
        return 1;
    return -1;
}

const wchar_t *GetREKUServerRoleLocalStr()
{
    if (g_options.serverRole.empty())
        return L"";
    // A role without a text in the program's own module is shown as the master sent it. That
    // fallback points into g_options, so it holds only until the role is next set.
    const std::wstring &text = getLangDesc(ProgramModuleName(), g_options.serverRole);
    return text.empty() ? g_options.serverRole.c_str() : text.c_str();
}

// A reference to the live list, which ClearSysOptionLists empties; copy the shared pointers to
// keep areas beyond that.
const std::list<WallRestrictedAreaPtr> &GetWallRestrictedAreas() { return g_options.restrictedAreas; }
std::uint32_t GetModeWaitTime() { return g_options.modeWaitMs; }
const std::list<DEVICE_OPTION_VALUE> &GetModePreviewModels() { return g_options.modePreview; }

// Clears only these lists and sets; flags, patterns, exclusions, preview models and both section
// maps stay. Until the next initialisation the echo, multi-system and audio checks answer false.
// As ReadSetA only adds, a model the master has since dropped would stay in those sets without
// this call before a new read.
void ClearSysOptionLists()
{
    g_options.zoomRates.clear();
    g_options.powerCtrlTypes.clear();
    g_options.restrictedAreas.clear();
    g_options.echoModels.clear();
    g_options.multiSysModels.clear();
    g_options.audioModels.clear();
}

// The section maps live outside g_options and need clearing of their own; otherwise try_emplace in
// the Section handler would keep the lists of the previous run.
void ResetSysOptionsForTest()
{
    g_options = Options();
    g_mapSection.clear();
    g_mapSignalSection.clear();
}
