// CProcessorMgr: the driver list from "processor.xml", the sub-model
// configuration and merging, the start-up, the processor map and the
// batches (and the batch scope of ProcessorBatch.h). The processor operations are in ProcessorOps.cpp, the power
// plug-ins in PowerControl.cpp.
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_Processors/ProcessorBatch.h>

#include "option_store.h"
#include "processor_shared_p.h"
#include "result_codes.h"
#include "service_files.h"
#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <plexa_os/Library.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <mutex>

namespace qsv {

namespace {


bool EndsWithNoCase(const std::wstring &s, const std::wstring &suffix)
{
    if (s.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// A driver named in the configuration is the shared object of the same base
// name, inside the service folder: no absolute path, no "..", no NUL.
bool DriverFileOf(const std::wstring &item, std::wstring &file)
{
    std::wstring name = item;
    std::replace(name.begin(), name.end(), L'\\', L'/');
    if (name.empty() || name.front() == L'/' || name.find(L'\0') != std::wstring::npos)
        return false;
    for (const auto &part : std::filesystem::path(name))
        if (part == L"..")
            return false;
    for (const wchar_t *ext : {L".dll", L".so"})
        if (EndsWithNoCase(name, ext)) {
            name.resize(name.size() - std::wcslen(ext));
            break;
        }
    if (name.empty() || name.back() == L'/')
        return false;
    file = shared::UTF8ToUTF16(plexa::os::LibraryFileName(shared::UTF16ToUTF8(name)));
    return true;
}

} // namespace

std::list<std::wstring> ReadProcessorConfig(const std::wstring &dir)
{
    std::list<std::wstring> names;
    pugi::xml_document doc;
    if (!doc.load_file(shared::UTF16ToUTF8(dir + L"processor.xml").c_str()))
        return names;
    for (pugi::xml_node item : doc.child("processorConfig").children("item")) {
        const std::wstring text = shared::UTF8ToUTF16(item.text().get());
        std::wstring file;
        if (DriverFileOf(text, file))
            names.push_back(file);
        else
            ServiceLog(LogLevel::Error, __func__,
                       "processor.xml: driver item \"" + shared::UTF16ToUTF8(text) +
                           "\" refused (not a file in the service folder)");
    }
    return names;
}

// ---- construction -------------------------------------------------------------------

CProcessorMgr &CProcessorMgr::GetInstance()
{
    static CProcessorMgr instance;
    return instance;
}

CProcessorMgr::CProcessorMgr() { LoadProcessorDrivers(); }

CProcessorMgr::~CProcessorMgr() = default;

void CProcessorMgr::LoadProcessorDrivers()
{
    const std::wstring dir = ServiceDir();
    for (const std::wstring &name : ReadProcessorConfig(dir))
        m_drivers.push_back(std::make_unique<CProcessor>(dir + name));
}

// ---- sub-models ---------------------------------------------------------------------

void CProcessorMgr::LoadProcessorModelConfig()
{
    std::list<std::wstring> texts;
    try {
        pugi::xml_document doc;
        const std::string xml = shared::UTF16ToUTF8(GetServerConfigItemXml(L"ProcessorModel"));
        if (doc.load_string(xml.c_str())) {
            for (pugi::xml_node m = doc.first_child().child("model"); m; m = m.next_sibling("model"))
                texts.push_back(shared::UTF8ToUTF16(m.text().get()));
        }
    } catch (...) {}
    SetProcessorModelConfig(texts);
}

void CProcessorMgr::SetProcessorModelConfig(const std::list<std::wstring> &modelTexts)
{
    for (const std::wstring &t : modelTexts) {
        const size_t at = t.find(L'@');
        if (at == std::wstring::npos)
            continue;
        const std::wstring base = t.substr(0, at);
        auto &subs = m_subModels[base];
        std::wstring sub;
        if (t.back() == L'#' || t.back() == L'$') {
            m_hiddenNames.insert(base);
            sub = t.substr(at + 1, t.size() - at - 2);
        } else {
            sub = t.substr(at + 1);
        }
        subs.insert(sub);
        m_hiddenNames.insert(sub);
    }
}

void CProcessorMgr::MergeProcessorModels(ProcessorModelPairs &models) const
{
    std::map<std::wstring, std::set<std::wstring>> reported;
    for (auto it = models.begin(); it != models.end();) {
        reported[it->first].insert(it->second);
        if (it->second.empty() && m_hiddenNames.count(it->first))
            it = models.erase(it);
        else
            ++it;
    }
    for (const auto &[model, subs] : reported) {
        auto cfg = m_subModels.find(model);
        if (cfg == m_subModels.end())
            continue;
        std::vector<std::wstring> missing;
        std::set_difference(cfg->second.begin(), cfg->second.end(), subs.begin(), subs.end(),
                            std::back_inserter(missing));
        for (const std::wstring &sub : missing)
            models.emplace_back(model, sub);
    }
}

TVKRESULT CProcessorMgr::EnumProcessorModel(ProcessorModelPairs &models)
{
    uint32_t status = kStatusOk;
    for (auto &driver : m_drivers)
        if (ResultFailed(driver->EnumProcessorModel(models)))
            status = kStatusAnyFailed;
    MergeProcessorModels(models);
    // A driver may name a model on its own and again as the base of its
    // sub-models ("X" and "X@Y" both give "X"): each pair is listed once,
    // where it first came.
    std::set<std::pair<std::wstring, std::wstring>> seen;
    models.remove_if([&](const auto &pair) { return !seen.insert(pair).second; });
    return MakeMasterResult(status);
}

TVKRESULT CProcessorMgr::Startup()
{
    if (m_drivers.empty())
        LoadProcessorDrivers(); // after a reset of a test program
    LoadProcessorModelConfig();
    for (auto &driver : m_drivers) {
        if (ResultFailed(driver->Init()))
            continue;
        ProcessorModelPairs models;
        driver->EnumProcessorModel(models);
        MergeProcessorModels(models);
        for (const auto &pair : models) {
            RegisterModel(pair.first, driver.get());
            // The driver of these models serves their aliases as well.
            if (EqualsNoCase(pair.first, MORAVIK_NOXA3000_MODEL)) {
                RegisterModel(MORAVIK_NOXA3300BILX_MODEL, driver.get());
                RegisterModel(MORAVIK_NOXA_WIRT3000_MODEL, driver.get());
            } else if (EqualsNoCase(pair.first, MORAVIK_ZYLO_MODEL)) {
                RegisterModel(MORAVIK_ZYLOVIRTUAL_MODEL, driver.get());
            }
        }
    }
    return LoadPowerControlPlugins();
}

void CProcessorMgr::RegisterModel(const std::wstring &model, CProcessor *driver) { m_modelMap[model] = driver; }

CProcessor *CProcessorMgr::FindDriverOfModel(const std::wstring &model) const
{
    auto it = m_modelMap.find(model);
    return it == m_modelMap.end() ? nullptr : it->second;
}

void CProcessorMgr::UninitDrivers()
{
    for (auto &driver : m_drivers)
        if (driver->IsLoaded())
            driver->Api().DllProcessorSDKUninit();
    for (auto &[model, plugin] : m_powerControl)
        if (plugin && plugin->uninit) {
            plugin->uninit();
            plugin->uninit = nullptr;
        }
}

void CProcessorMgr::FinalRelease()
{
    for (auto &driver : m_drivers)
        driver->Unload();
    m_powerControl.clear();
}

void CProcessorMgr::ResetForTest()
{
    FinalRelease();
    std::unique_lock lock(m_lock);
    m_processors.clear();
    m_modelMap.clear();
    m_drivers.clear();
    m_subModels.clear();
    m_hiddenNames.clear();
}

// ---- processors ------------------------------------------------------------------------

TVKRESULT CProcessorMgr::AddProcessor(const std::wstring &processorId, const std::wstring &model,
                                      const std::wstring &connection)
{
    CProcessor *driver = FindDriverOfModel(model);
    if (!driver)
        return MakeMasterResult(kNotLoaded);
    {
        std::unique_lock lock(m_lock);
        m_processors[processorId] = {driver, model};
    }
    if (!driver->IsLoaded())
        return MakeMasterResult(kNotLoaded);
    return driver->Api().DllConnectDevice(&processorId, &connection);
}

TVKRESULT CProcessorMgr::DeleteProcessor(const std::wstring &processorId)
{
    CProcessor *driver = nullptr;
    {
        std::unique_lock lock(m_lock);
        auto it = m_processors.find(processorId);
        if (it == m_processors.end())
            return MakeMasterResult(kNotLoaded);
        driver = it->second.first;
        m_processors.erase(it);
    }
    // After the lock: the driver may wait for a report whose handler looks
    // processors up.
    if (driver->IsLoaded())
        return driver->Api().DllDisconnectDevice(&processorId);
    return MakeMasterResult(kStatusOk);
}

CProcessor *CProcessorMgr::FindProcessor(const std::wstring &processorId) const
{
    std::shared_lock lock(m_lock);
    auto it = m_processors.find(processorId);
    return it == m_processors.end() ? nullptr : it->second.first;
}

CProcessor *CProcessorMgr::FindLoaded(const std::wstring &id) const
{
    CProcessor *p = FindProcessor(id);
    return p && p->IsLoaded() ? p : nullptr;
}

TVKRESULT CProcessorMgr::BeginBatch()
{
    uint32_t status = kStatusOk;
    for (auto &driver : m_drivers) {
        if (!driver->IsLoaded() || ResultStatus(driver->Api().BeginBatch()) != 0)
            status = kStatusAnyFailed;
    }
    return MakeMasterResult(status);
}

TVKRESULT CProcessorMgr::EndBatch(int32_t first, int32_t second)
{
    std::vector<std::pair<const CProcessor *, TVKRESULT>> refused;
    return EndBatch(first, second, refused);
}

TVKRESULT CProcessorMgr::EndBatch(int32_t first, int32_t second,
                                  std::vector<std::pair<const CProcessor *, TVKRESULT>> &refused)
{
    uint32_t status = kStatusOk;
    for (auto &driver : m_drivers) {
        if (!driver->IsLoaded()) {
            status = kStatusAnyFailed;
            continue;
        }
        const TVKRESULT r = driver->Api().EndBatch(first, second);
        if (ResultStatus(r) != 0)
            status = kStatusAnyFailed;
        // "Partly done" is a driver's note on a batch it sent, not a loss.
        if (ResultStatus(r) > kStatusAnyFailed)
            refused.emplace_back(driver.get(), r);
    }
    return MakeMasterResult(status);
}

// ---- CProcessorBatch ----------------------------------------------------------------

// A driver that did not begin a batch sends each command at once and answers
// it on its own, and one that is not loaded fails the end as well: the
// begin's answer tells nothing the calls and the end do not.
CProcessorBatch::CProcessorBatch(CProcessorMgr &mgr) : m_mgr(mgr) { static_cast<void>(mgr.BeginBatch()); }

CProcessorBatch::~CProcessorBatch()
{
    if (m_ended)
        return;
    ServiceLog(LogLevel::Error, __func__, "a processor batch was left without its end: ended now, its answer lost");
    std::vector<std::pair<const CProcessor *, TVKRESULT>> refused;
    // The caller left before reading any answer (an exception, an early
    // return); the batch must not stay open on this thread.
    static_cast<void>(m_mgr.EndBatch(0, 1, refused));
}

CProcessorBatchEnd CProcessorBatch::End(int32_t waitMs, int32_t flush)
{
    if (m_ended)
        return CProcessorBatchEnd(&m_mgr, MakeMasterResult(kStatusAnyFailed), {});
    m_ended = true;
    std::vector<std::pair<const CProcessor *, TVKRESULT>> refused;
    const TVKRESULT status = m_mgr.EndBatch(waitMs, flush, refused);
    return CProcessorBatchEnd(&m_mgr, status, std::move(refused));
}

TVKRESULT CProcessorBatchEnd::ResultOf(const std::wstring &processor) const
{
    if (m_refused.empty() || !m_mgr)
        return MakeMasterResult(kStatusOk);
    const CProcessor *driver = m_mgr->FindProcessor(processor);
    for (const auto &[d, r] : m_refused)
        if (d == driver)
            return r;
    return MakeMasterResult(kStatusOk);
}

size_t CProcessorBatchEnd::RecordRefused(const std::wstring &processor, std::list<OpStatTree> &records) const
{
    const TVKRESULT r = ResultOf(processor);
    if (!ResultFailed(r))
        return 0;
    OpStatTree &end = records.emplace_back();
    end.action = L"EndBatch";
    end.oid = processor;
    end.type = RT_PROCESSOR;
    end.status = r;
    return 1;
}

size_t CProcessorBatchEnd::FoldInto(std::list<OpStatTree> &records) const
{
    if (m_refused.empty())
        return 0;
    size_t failed = 0;
    for (auto &record : records) {
        failed += FoldInto(record.subroutine);
        // A matrix whose hops a processor driver switches is registered with
        // that driver as a processor is: its switch was in the batch too.
        if ((record.type != RT_PROCESSOR && record.type != RT_MATRIX) || ResultFailed(record.status))
            continue;
        const TVKRESULT r = ResultOf(record.oid);
        if (!ResultFailed(r))
            continue;
        record.status = r;
        OpStatTree &end = record.subroutine.emplace_back();
        end.action = L"EndBatch";
        end.oid = record.oid;
        end.status = r;
        ++failed;
    }
    return failed;
}

} // namespace qsv
