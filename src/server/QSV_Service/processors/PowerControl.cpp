// The power-control plug-ins of "ProPowerCtr/" and the option "PPARAM.MAX".
// Every plug-in of the folder is loaded in file-name order; the later of
// two plug-ins naming one model serves it. A refused or failed plug-in is
// logged and skipped.
#include <QSV_Processors/ProParamMaxRepeatCount.h>
#include <QSV_Processors/ProcessorMgr.h>

#include "result_codes.h"
#include "service_files.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Library.h>

namespace qsv {

PROC_CTRL_SDKAPI::~PROC_CTRL_SDKAPI() = default;

TVKRESULT CProcessorMgr::LoadPowerControlPlugins()
{
    std::list<std::wstring> files;
    GetFileList(ServiceDir() + L"ProPowerCtr/", L"*.so", files);
    const std::vector<std::string> exports(std::begin(kPowerControlExports), std::end(kPowerControlExports));
    for (const std::wstring &file : files) {
        try {
            // Refusals (file checks, a missing export) are logged by the loader.
            plexa::os::LoadResult loaded = plexa::os::LoadCheckedLibrary(shared::UTF16ToUTF8(file), exports);
            if (!loaded.library)
                continue;
            const auto init = loaded.library->Function<DllInitProcCtrlFn>("DllInitProcCtrl");
            if (const int32_t r = init(0); r != 0) {
                ServiceLog(LogLevel::Error, __func__,
                           "power-control plug-in " + shared::UTF16ToUTF8(file) +
                               " refused: DllInitProcCtrl answered " + std::to_string(r));
                continue;
            }
            auto plugin = std::make_shared<PROC_CTRL_SDKAPI>();
            const auto getModels = loaded.library->Function<DllGetProcModelFn>("DllGetProcModel");
            const auto uninit = loaded.library->Function<DllUnInitProcCtrlFn>("DllUnInitProcCtrl");
            plugin->module = std::move(loaded.library);
            std::list<std::wstring> models;
            getModels(&models);
            if (models.empty()) {
                uninit();
                continue; // the record, and with it the library, goes here
            }
            plugin->uninit = uninit;
            plugin->getPowerState = plugin->module->Function<DllGetProcPowerStateFn>("DllGetProcPowerState");
            plugin->controlPower = plugin->module->Function<DllControlProcPowerFn>("DllControlProcPower");
            for (const std::wstring &model : models)
                m_powerControl[model] = plugin;
        } catch (...) {
            ServiceLog(LogLevel::Error, __func__, "power-control plug-in " + shared::UTF16ToUTF8(file) + " failed");
        }
    }
    return MakeMasterResult(kStatusOk);
}

std::shared_ptr<PROC_CTRL_SDKAPI> CProcessorMgr::FindPowerControl(const std::wstring &model) const
{
    auto it = m_powerControl.find(model);
    return it == m_powerControl.end() ? nullptr : it->second;
}

// ---- "PPARAM.MAX" -----------------------------------------------------------------

CProParamMaxRepeatCount::CProParamMaxRepeatCount(std::wstring oid) : CLocalSysOpt(std::move(oid)) { LoadValue(L"1"); }

void CProParamMaxRepeatCount::WriteXmlUI(std::wostream &os)
{
    const std::wstring value = GetValue();
    os << L"<item oid=\"" << XmlEscape(GetOid()) << L"\" type=\"int\" value=\"" << XmlEscape(value)
       << L"\" ui=\"edit\"><default>1</default><min>1</min><max>10000</max></item>";
}

TVKRESULT CProParamMaxRepeatCount::ApplyValue(const std::wstring &text)
{
    const int n = LeadingInt(text);
    m_number = n <= 0 ? 1 : n;
    return MakeMasterResult(kStatusOk);
}

} // namespace qsv
