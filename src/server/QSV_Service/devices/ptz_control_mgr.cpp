// The PTZ plug-in host (see ptz_control_mgr.h).
#include "ptz_control_mgr.h"

#include "service_files.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Log.h>

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace qsv {

namespace {

constexpr std::uint32_t kNoPtzPlugin = 0x1016;

// A name from ptzList.xml: a bare file name inside PTZControl/ (no folder,
// no "..", no NUL); a ".dll" name means the ".so".
bool PluginName(const std::string &text, fs::path &out, const fs::path &folder)
{
    if (text.empty() || text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
        text.find('\0') != std::string::npos || text == "." || text == "..")
        return false;
    fs::path name(text);
    if (name.extension() == ".dll")
        name.replace_extension(".so");
    out = folder / name;
    return true;
}

} // namespace

void CPTZControlMgr::PTZSDKAPI::Uninit()
{
    std::call_once(uninitOnce, [this] {
        if (DllUnInitPTZ) {
            try {
                DllUnInitPTZ();
            } catch (...) {}
        }
    });
}

CPTZControlMgr::PTZSDKAPI::~PTZSDKAPI() = default;

CPTZControlMgr &CPTZControlMgr::GetInstance()
{
    static CPTZControlMgr instance({});
    return instance;
}

CPTZControlMgr::CPTZControlMgr(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.lookup)
        m_hooks.lookup = [](int type, const std::wstring &id) {
            return CTVKResourceMgr::GetInstance().GetResource(type, id);
        };
}

CPTZControlMgr::~CPTZControlMgr() { Stop(); }

TVKRESULT CPTZControlMgr::Start()
{
    if (TVKRESULT r = InjectedStartResult(18); ResultFailed(r))
        return r;
    const fs::path dir = m_hooks.serviceDir.empty() ? fs::path(ToUtf8(ServiceDir())) : m_hooks.serviceDir;
    const fs::path folder = dir / "PTZControl";
    std::vector<fs::path> candidates;
    pugi::xml_document doc;
    if (doc.load_file((dir / "ptzList.xml").c_str())) {
        for (auto item : doc.document_element().child("ptzConfig").children("item")) {
            fs::path file;
            if (PluginName(item.text().as_string(), file, folder))
                candidates.push_back(file);
            else
                plexa::os::Log(plexa::os::LogLevel::Warning,
                               std::string("ptzList.xml: plug-in name refused: ") + item.text().as_string());
        }
    }
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".so")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    candidates.insert(candidates.end(), found.begin(), found.end());
    for (const auto &file : candidates)
        Load(file);
    return 0;
}

void CPTZControlMgr::Load(const fs::path &file)
{
    auto loaded = plexa::os::LoadCheckedLibrary(
        file, {"DllInitPTZ", "DllUnInitPTZ", "DllGetCameraModel", "DllPTZControl", "DLLUpdateSubPaltform"});
    if (!loaded.library)
        return;
    auto plugin = std::make_shared<PTZSDKAPI>();
    plugin->library = std::move(loaded.library);
    const auto &lib = *plugin->library;
    auto init = lib.Function<devctl::DllInitPTZFn>("DllInitPTZ");
    auto models = lib.Function<devctl::DllGetCameraModelFn>("DllGetCameraModel");
    plugin->DllUnInitPTZ = lib.Function<devctl::DllUnInitPTZFn>("DllUnInitPTZ");
    plugin->DllPTZControl = lib.Function<devctl::DllPTZControlFn>("DllPTZControl");
    plugin->DLLUpdateSubPaltform = lib.Function<devctl::DLLUpdateSubPaltformFn>("DLLUpdateSubPaltform");
    plugin->DllPTZControl_NoChannel = lib.Function<devctl::DllPTZControlNoChannelFn>("DllPTZControl_NoChannel");
    std::list<std::wstring> served;
    try {
        if (init(0) != 0) {
            plexa::os::Log(plexa::os::LogLevel::Warning,
                           "PTZ plug-in " + file.string() + " refused: DllInitPTZ failed");
            plugin->DllUnInitPTZ = nullptr; // never initialised
            return;
        }
        models(&served);
    } catch (...) {
        return;
    }
    for (const auto &m : served)
        if (!m.empty())
            m_models[m] = plugin; // a later plug-in takes the model over
}

void CPTZControlMgr::Stop()
{
    for (auto &[model, plugin] : m_models)
        plugin->Uninit();
    m_models.clear();
}

bool CPTZControlMgr::FindPlugin(const TVK_RESOURCE_PTR &resource, PluginPtr &out) const
{
    auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(resource.get());
    if (!signal)
        return false;
    std::wstring key = signal->model;
    if (!key.empty() && key.front() == L'$')
        key.erase(0, 1);
    if (EqualsNoCase(key, ZORQ_PREVIEW_MODEL)) {
        auto param = [&](const wchar_t *name) {
            auto it = signal->extra.find(name);
            return it == signal->extra.end() ? std::wstring() : it->second;
        };
        key = param(L"CCU0.sig.type") + L"@" + param(L"CCU0.strModel") + L"@" + ZORQ_PREVIEW_MODEL;
    }
    auto it = m_models.find(key);
    if (it == m_models.end())
        return false;
    out = it->second;
    return true;
}

TVKRESULT CPTZControlMgr::PTZControl(const devctl::PtzCommand &command, const std::list<devctl::PtzTarget> &targets)
{
    for (const auto &target : targets) {
        if (target.signalId.empty())
            continue;
        PluginPtr plugin;
        TVK_RESOURCE_PTR resource = m_hooks.lookup(target.type, target.signalId);
        int channel = -1;
        if (!FindPlugin(resource, plugin)) {
            for (const auto &sub : target.subEntries) {
                TVK_RESOURCE_PTR r = m_hooks.lookup(sub.type, sub.signalId);
                if (FindPlugin(r, plugin)) {
                    resource = r;
                    channel = sub.channel;
                    break;
                }
            }
        }
        if (!plugin)
            continue;
        try {
            return plugin->DllPTZControl(command, resource, channel, targets);
        } catch (...) {
            return MakeMasterResult(kNoPtzPlugin);
        }
    }
    // Nothing was commanded: a success here would tell the operator that the
    // camera moved.
    return MakeMasterResult(kNoPtzPlugin);
}

TVKRESULT CPTZControlMgr::PTZControlNoChannel(const devctl::PtzRequest &request)
{
    TVK_RESOURCE_PTR resource = request.signalId.empty() ? nullptr : m_hooks.lookup(RT_SIGNAL, request.signalId);
    PluginPtr plugin;
    if (!FindPlugin(resource, plugin))
        return MakeMasterResult(kNoPtzPlugin);
    if (!plugin->DllPTZControl_NoChannel)
        return 0;
    try {
        return plugin->DllPTZControl_NoChannel(request, resource);
    } catch (...) {
        return MakeMasterResult(kNoPtzPlugin);
    }
}

std::list<std::wstring> CPTZControlMgr::Models() const
{
    std::list<std::wstring> out;
    for (const auto &[m, p] : m_models)
        out.push_back(m);
    return out;
}

} // namespace qsv
