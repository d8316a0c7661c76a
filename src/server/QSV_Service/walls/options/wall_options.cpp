// The wall registry's system options, server-configuration numbers and
// lists (see multi_wall.h). Options are created once per registry and kept
// for the process; each start registers them again with the option manager,
// whose registrations the stop routine empties.
#include "multi_wall.h"

#include "master_xml.h"
#include "option_store.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProParamMaxRepeatCount.h>

#include <algorithm>

namespace qsv {

// Creates the wall's options, makes them findable by key and hands them to the option manager.
// InitSysOpts drives this through Keep and a few local helpers, and also loads configuration
// numbers and lists into members. The getters at the end look options up again by key and use a
// fallback when one is absent, so they can be called before InitSysOpts, though they then answer
// with fallbacks. On a repeated InitSysOpts the existing option objects are reused, and a default
// passed again has no effect on them.
CKVMOpt::CKVMOpt(const std::wstring &defaultValue) : CComboxOption(L"KVM-COMM")
{
    AddChoice(L"TCP");
    AddChoice(L"UDP");
    LoadValue(defaultValue);
}

TVKRESULT CKVMOpt::ApplyValue(const std::wstring &text)
{
    // Any text other than UDP, in whatever case, selects TCP and is still reported as success.
    m_udp = EqualsNoCase(text, L"UDP");
    return MakeMasterResult(kStatusOk);
}

// Files the option under its own id, replacing an entry already there. With `registered` false it
// can be found by key but is not passed to the manager here. The typed pointer is returned for
// callers that need the concrete class.
template <class T> std::shared_ptr<T> CMultiWall::Keep(std::shared_ptr<T> option, bool registered)
{
    m_options[option->GetOid()] = option;
    if (registered)
        CSysOptMgr::GetInstance().AddSysOpt(option);
    return option;
}

// Null means either that the key is unknown or that the option is of another class, so callers
// must test the result.
template <class T> std::shared_ptr<T> CMultiWall::Typed(const wchar_t *key) const
{
    auto it = m_options.find(key);
    return it == m_options.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
}

std::shared_ptr<CLocalSysOpt> CMultiWall::Option(const std::wstring &key) const
{
    auto it = m_options.find(key);
    return it == m_options.end() ? nullptr : it->second;
}

namespace {

// Parses the XML of a server-configuration item into root; false when the
// item is missing or does not parse.
bool LoadConfigItem(const wchar_t *key, wire::xmlprotocol_node &root)
{
    const std::wstring text = GetServerConfigItemXml(key);
    if (text.empty())
        return false;
    LoadWide(root, text);
    return bool(root);
}

// "Signal-Param-Adjust" and "Wnd-Param-Adjust": one entry per child of
// "device", each with a model map and a set of signal outputs.
std::shared_ptr<const ParamAdjustList> ReadParamAdjust(const wchar_t *key)
{
    // A missing or unparsable item still returns a list, only an empty one. InitSysOpts tests its
    // members for null, so it does not read the item again on later calls.
    auto list = std::make_shared<ParamAdjustList>();
    wire::xmlprotocol_node root;
    if (!LoadConfigItem(key, root))
        return list;
    pugi::xml_node device = root.element().child("device");
    size_t n = 0;
    // Only elements count; comments and text between them get no entry.
    for (pugi::xml_node c = device.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element ? 1 : 0;
    list->resize(n);
    size_t i = 0;
    // The walk begins at the first "item" but then takes element siblings of any name, as the
    // count does. The index test keeps it inside the sized list.
    for (pugi::xml_node c = device.child("item"); c && i < n; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        wire::xmlprotocol_node entry(c, root.version());
        read_string_map(entry, L"model", (*list)[i].models);
        for (pugi::xml_node item = c.child("output").child("item"); item; item = item.next_sibling("item")) {
            wire::xmlprotocol_node out(item, root.version());
            (*list)[i].outputs.insert(read_output(out));
        }
        ++i;
    }
    return list;
}

} // namespace

void CMultiWall::InitSysOpts()
{
    // These helpers share one pattern: a key already in m_options is registered again as it
    // stands, and only an unknown key gets a new object with the default.
    auto b = [&](const wchar_t *key, const wchar_t *def, bool registered = true) {
        if (auto existing = Option(key)) {
            if (registered)
                CSysOptMgr::GetInstance().AddSysOpt(existing);
            return;
        }
        Keep(std::make_shared<CBoolOption>(key, def), registered);
    };
    auto n = [&](const wchar_t *key, const std::wstring &def) {
        if (auto existing = Option(key)) {
            CSysOptMgr::GetInstance().AddSysOpt(existing);
            return;
        }
        Keep(std::make_shared<CIntOption>(key, def));
    };
    // Takes a finished option, which is dropped if its id is already known; its value matters only
    // the first time.
    auto t = [&](const std::shared_ptr<CLocalSysOpt> &option) {
        if (auto existing = Option(option->GetOid()))
            CSysOptMgr::GetInstance().AddSysOpt(existing);
        else
            Keep(option);
    };
    auto choice = [](const wchar_t *key, const wchar_t *def, std::initializer_list<const wchar_t *> choices) {
        auto c = std::make_shared<CComboxOption>(key, def);
        for (auto ch : choices)
            c->AddChoice(ch);
        return c;
    };
    auto &mgr = CSysOptMgr::GetInstance();

    // Kept for lookup by key but not registered with the manager.
    b(L"PREEMPTIVE", L"false", false);
    b(L"ShowAllWndWhenApplyMode", L"true");
    b(L"ShowAllWndWhenOpenMultiWnd", L"true");
    b(L"AllowBreloUseManyProc", L"false");
    // Held in the member alone: it enters neither m_options nor the manager here.
    if (!m_paramMax)
        m_paramMax = std::make_shared<CProParamMaxRepeatCount>();
    // Created without registration because the line after registers both a new and an existing
    // option, so this happens once per call.
    if (!Option(L"WEBCONFIG"))
        Keep(std::make_shared<CLocalSysOpt>(L"WEBCONFIG", L"127.0.0.1:80"), false);
    mgr.AddSysOpt(Option(L"WEBCONFIG"));
    if (!m_interconnection)
        m_interconnection = std::make_shared<CEnableInterconnection>();
    mgr.AddSysOpt(m_interconnection);
    b(L"DVS_REPLACED", L"true");
    if (!Option(L"EnableMergeEcho"))
        t(choice(L"EnableMergeEcho", L"false", {L"false", L"2K", L"4K"}));
    else
        mgr.AddSysOpt(Option(L"EnableMergeEcho"));
    b(L"MATRIX_REPLACED", L"false");
    b(L"Open-Close-Dual-link", L"false");
    b(L"Proc-Open-Close", L"false");
    b(L"IpVideo-Prior-Replace", L"false");
    b(L"Replaced-Open-Close", L"true");
    b(L"AllowOperSameLevelWnd", L"true");
    if (!m_spAsBilx)
        m_spAsBilx = CNoxaSPAsBilx::Create();
    mgr.AddSysOpt(m_spAsBilx);
    if (!m_oddEven)
        m_oddEven = CEnableOddEven::Create();
    // The explicit entry makes the option reachable through Option() as well. The other options
    // held in members, such as m_spAsBilx, are registered without one.
    m_options[L"EnableOddEven"] = m_oddEven;
    mgr.AddSysOpt(m_oddEven);
    b(L"EnableReAllocWndChannel", L"true");
    if (!m_dovaShare)
        m_dovaShare = std::make_shared<CDOVAShareProtocol>();
    mgr.AddSysOpt(m_dovaShare);
    if (!m_zad)
        m_zad = std::make_shared<CZadMSMode>();
    mgr.AddSysOpt(m_zad);
    b(L"EnableReuseIpVideo", L"false");
    b(L"EnableReuseChannel", L"false");
    b(L"EnableOfflineOpenWnd", L"false");
    n(L"CloseWndDelay", L"100");
    n(L"AppCloseWndDelay", L"15");
    n(L"IPVideoOpenWndDelay", L"0");
    n(L"ShowWndDelay", L"1000");
    b(L"EnableWallMirror", L"false");
    GetServerConfigString(L"DefaultModeName", m_defaultModeName);
    GetServerConfigString(L"DefaultModeDelay", m_defaultModeDelay);
    // The configuration is read on every call, but the option takes the name only when first
    // created.
    t(std::make_shared<CLocalSysOpt>(L"DefaultModeName", m_defaultModeName));
    // The configured protocol is read only while the option does not exist; an empty setting
    // selects UDP.
    if (!m_kvmComm) {
        std::wstring kvm;
        GetServerConfigString(L"KVM-COMM", kvm);
        m_kvmComm = std::make_shared<CKVMOpt>(kvm.empty() ? L"UDP" : kvm);
        m_options[L"KVM-COMM"] = m_kvmComm;
    }
    mgr.AddSysOpt(m_kvmComm);
    n(L"DefaultModeDelay", m_defaultModeDelay);
    b(L"isAutoUpdateMode", L"false");
    b(L"isAutoUpdateSplitScreenMode", L"false");

    // These timeouts are plain members without an option and are read afresh on every call.
    m_ipvideoDefTimeout = GetServerConfigInt(L"IPVIDEO_DEF_TIMEOUT", 0);
    m_appDefTimeout = GetServerConfigInt(L"APP_DEF_TIMEOUT", 3000);
    m_breloDefTimeout = GetServerConfigInt(L"BRELO_DEF_TIMEOUT", 0);

    if (!m_signalAdjust)
        m_signalAdjust = ReadParamAdjust(L"Signal-Param-Adjust");
    if (!m_wndAdjust)
        m_wndAdjust = ReadParamAdjust(L"Wnd-Param-Adjust");
    // The emptiness test comes first, so a filled list is not parsed again, while one that stayed
    // empty is tried again on the next call. The same holds for the audio models below.
    if (wire::xmlprotocol_node root; m_modePreview.empty() && LoadConfigItem(L"EnableProcessorModePreview", root))
        read_string_list(root, L"device", m_modePreview);
    if (wire::xmlprotocol_node root; m_supportAudio.empty() && LoadConfigItem(L"SupportAudio", root)) {
        std::map<std::wstring, std::wstring> models;
        read_string_map(root, L"device", models);
        // Only the map's keys, the models, are kept; the values are ignored.
        for (const auto &[model, value] : models)
            m_supportAudio.insert(model);
    }

    b(L"JobResumed", L"true");
    b(L"IgnoreResponse", L"false");
    b(L"BILX-JobResumed", L"true");
    b(L"EnableWholeWallCloseExtraWnd", L"false");
    b(L"EnableOpenCubeBatchWindow", L"false");
    b(L"EnableReuseWnd", L"false");
    n(L"WALLECHOORV600TIMGCOMPRESS", L"0.5");
}

namespace {
int NumberOr(const std::shared_ptr<CIntOption> &option, int fallback)
{
    return option ? option->GetNumber() : fallback;
}
} // namespace

// The fallbacks of this getter and the next two equal the defaults given in InitSysOpts, so a
// missing option behaves like an untouched one.
int CMultiWall::GetCloseWndDelay() const { return NumberOr(Typed<CIntOption>(L"CloseWndDelay"), 100); }
int CMultiWall::GetAppCloseWndDelay() const { return NumberOr(Typed<CIntOption>(L"AppCloseWndDelay"), 15); }
int CMultiWall::GetIPVideoOpenWndDelay() const { return NumberOr(Typed<CIntOption>(L"IPVideoOpenWndDelay"), 0); }

// The result is at least 100: a setting of 40 gives 100, and 1000 stays 1000. A missing option
// gives 100 rather than the registered default of 1000.
int CMultiWall::GetShowWndDelay() const { return std::max(100, NumberOr(Typed<CIntOption>(L"ShowWndDelay"), 100)); }

// A missing option reads as disabled, as in the two getters that follow.
bool CMultiWall::IsWholeWallCloseExtraWnd() const
{
    auto o = Typed<CBoolOption>(L"EnableWholeWallCloseExtraWnd");
    return o && o->IsEnabled();
}

bool CMultiWall::IsOfflineOpenWnd() const
{
    auto o = Typed<CBoolOption>(L"EnableOfflineOpenWnd");
    return o && o->IsEnabled();
}

bool CMultiWall::IsAllowBreloUseManyProc() const
{
    auto o = Typed<CBoolOption>(L"AllowBreloUseManyProc");
    return o && o->IsEnabled();
}

void CMultiWall::AddIgnoreResponseParam(std::list<::DEVICE_OPTION_VALUE> &list) const
{
    ::DEVICE_OPTION_VALUE v;
    auto o = Option(L"IgnoreResponse");
    v.oid = L"IgnoreResponse";
    // Without the option "true" is sent, although the option itself is created with "false". The
    // result therefore depends on whether InitSysOpts has run. SetIgnoreResponseParam follows the
    // same rule.
    v.value = o ? o->GetValue() : L"true";
    list.push_back(std::move(v));
}

void CMultiWall::SetIgnoreResponseParam(std::map<std::wstring, std::wstring> &map) const
{
    auto o = Option(L"IgnoreResponse");
    // Overwrites a value the map already holds for this key, whereas the list variant appends an
    // entry without looking for an earlier one.
    map[L"IgnoreResponse"] = o ? o->GetValue() : L"true";
}

} // namespace qsv
