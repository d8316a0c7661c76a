// Binding of the resource-database plug-ins by name and the wrappers on top
// of their function table (see QSV_ResourceMgr/ResDB.h).
#include <QSV_ResourceMgr/LookupMemo.h>
#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/Library.h>

namespace qsv {

namespace {

constexpr const char *kNames[kResDBFnCount] = {
    "DllInitResDB",
    "DllUnInitResDB",
    "DllGetResDBID",
    "DllGetResDBXmlUI",
    "DllAddResDBServer",
    "DllModifyResDBServer",
    "DllDelResDBServer",
    "DllResBeginBatch",
    "DllResDBEndBatch",
    "DllEnumResource",
    "DllEnumDetailResource",
    "DllEnumResourceByBatch",
    "DllEnumResourceByGroup",
    "DllQueryResourceByName",
    "DllQueryResourceParentGroup",
    "DllQueryResourceByID",
    "DllQueryResource",
    "DllSearchResource",
    "DllSearchResourceByName",
    "DllSearchResourceByNameEx",
    "DllGetLeafResType",
    "DllAddResource",
    "DllUpdateResource",
    "DllModifyResource",
    "DllModifyValue",
    "DllMoveResource",
    "DllDelResource",
    "DllDelSignalOfGroup",
    "DllCopyResource",
    "DllGetCopyResource",
    "DllSetResEvent",
    "DllEnumTVKModel",
    "DllGetXmlUI",
    "DllUpdateXmlUI",
    "DllDeleteXmlUI",
    "DllGetMatrixScript",
    "DllUpdateMatrixScript",
    "DllDeleteMatrixScript",
    "DllUpdateCustomData",
    "DllGetCustomData",
    "DllDeleteCustomData",
    "DllUpdateSignalParam",
    "DllLoadSignalParam",
    "DllDeleteParamFile",
    "DllEnumParamFile",
    "DllGetUserRight",
    "DllSetUserRight",
    "DllQueryResourceByIDForInterTVK",
    "DllResProperty",
    "DllRefreshGroupResource",
    "DllCreateMultiWndSTL",
    "DllMoveMultiWndSTL",
    "DllReplacedMultiWndSTL",
    "DllCloseMultiWndSTLEx",
    "DllEnumAllWindow",
    "DllIsBelongTo",
    "DllStartEcho",
    "DllApplyMode",
    "DllSetWndOption",
    "DllAddRes2Scene",
    "DllRemoveResFromScene",
    "DllEnumOutputLinkInfo",
    "DllGetKVMCodeFromDB",
    "DllSetKVMCodeToDB",
    "DllEnumDetailResourceByOid",
    "DllResBeginBatchEx",
    "DllResDBEndBatchEx",
    "DllResBeginBatchNoSync",
    "DllResDBCancelBatchEx",
    "DllEnumResourceByGroupInPages",
    "DllEnumResourceInPages",
    "DllUpdateCustomDataOf",
    "DllGetCustomDataUsage",
};

constexpr TVKRESULT kCallOk = ResCode(kResOk);

} // namespace

const char *ResDBFnName(ResDBFn fn) { return fn >= 0 && fn < kResDBFnCount ? kNames[fn] : ""; }

CResDB::CResDB(std::wstring id, std::unique_ptr<plexa::os::SharedLibrary> library,
               std::array<void *, kResDBFnCount> table)
    : m_id(std::move(id)), m_library(std::move(library)), m_table(table)
{}

CResDB::~CResDB() = default; // the library's destructor frees it

std::string CResDB::Path() const { return m_library ? m_library->Path().string() : std::string(); }

void CResDB::Unload()
{
    if (!m_library)
        return;
    if (auto fn = Fn<PFN_DllUnInitResDB>(kDllUnInitResDB)) {
        try {
            fn();
        } catch (...) {}
    }
    m_library.reset();
    m_table.fill(nullptr);
}

ResDBHandle CResDB::BeginBatch(TVKRESULT *result, bool sync) const
{
    if (result)
        *result = kCallOk;
    auto noSync = sync ? nullptr : Fn<PFN_DllResBeginBatchNoSync>(kDllResBeginBatchNoSync);
    if (auto ex = noSync ? noSync : Fn<PFN_DllResBeginBatchEx>(kDllResBeginBatchEx)) {
        ResDBHandle batch = nullptr;
        const TVKRESULT r = ex(&batch);
        if ((r & 0xFFFFFFFFu) != 0) {
            if (result)
                *result = r;
            return nullptr;
        }
        return batch;
    }
    auto fn = Fn<PFN_DllResBeginBatch>(kDllResBeginBatch);
    return fn ? fn() : nullptr;
}

TVKRESULT CResDB::EndBatch(ResDBHandle batch, bool changesLookups) const
{
    struct Forget {
        bool on;
        ~Forget()
        {
            if (on)
                ResourceLookupMemo::ForgetShared();
        }
    } forget{changesLookups};
    if (auto ex = Fn<PFN_DllResDBEndBatchEx>(kDllResDBEndBatchEx)) {
        if (!batch)
            return kCallOk; // nothing was begun: each call stood alone
        const TVKRESULT r = ex(batch);
        return (r & 0xFFFFFFFFu) == 0 ? kCallOk : r; // the plug-in's own module on success too
    }
    if (auto fn = Fn<PFN_DllResDBEndBatch>(kDllResDBEndBatch))
        fn(batch);
    return kCallOk;
}

bool CResDB::CancelBatch(ResDBHandle batch) const
{
    auto fn = Fn<PFN_DllResDBCancelBatchEx>(kDllResDBCancelBatchEx);
    if (!fn || !batch)
        return false;
    fn(batch); // the token is given back whatever it answers
    ResourceLookupMemo::ForgetShared();
    return true;
}

TVKRESULT CResDB::QueryResourceByID(int type, bool detail, int a4, int a5, ResDBList &templates, ResDBList &out,
                                    const ResDBUser *user, bool partial) const
{
    if (auto inter = Fn<PFN_DllQueryResourceByIDForInterTVK>(kDllQueryResourceByIDForInterTVK))
        return inter(nullptr, type, detail, a4, a5, &templates, &out);
    if (partial) {
        if (auto q = Fn<PFN_DllQueryResource>(kDllQueryResource))
            return q(nullptr, user, type, detail, &templates, &out);
    }
    if (auto q = Fn<PFN_DllQueryResource>(kDllQueryResourceByID))
        return q(nullptr, user, type, detail, &templates, &out);
    return ResCode(kResNotFound);
}

TVKRESULT CResDB::QueryOneResource(const std::wstring &id, int type, bool detail, int a4, int a5, bool partial,
                                   TVK_RESOURCE_PTR &out) const
{
    ResDBList templates{std::make_shared<TVK_RESOURCE>(id, type, L"", 0)};
    ResDBList found;
    TVKRESULT r = QueryResourceByID(type, detail, a4, a5, templates, found, nullptr, partial);
    out = found.empty() ? nullptr : found.front();
    return r;
}

TVK_RESOURCE_PTR CResDB::QueryOneResource(const std::wstring &id, int type, bool detail, int a4, int a5,
                                          bool partial) const
{
    TVK_RESOURCE_PTR out;
    QueryOneResource(id, type, detail, a4, a5, partial, out);
    return out;
}

TVKRESULT CResDB::SearchResourceByName(const ResDBUser *user, int a, int type, int mode, bool flag,
                                       const std::list<std::wstring> &names, SEARCH_RESOURCE_LIST &hits) const
{
    if (auto ex = Fn<PFN_DllSearchResourceByNameEx>(kDllSearchResourceByNameEx)) {
        std::list<SEARCH_RESOURCE> found;
        ex(nullptr, user, a, type, mode, flag, &names, &found);
        for (auto &f : found)
            hits.push_back(std::make_shared<SEARCH_RESOURCE>(std::move(f)));
    } else if (auto plain = Fn<PFN_DllSearchResourceByName>(kDllSearchResourceByName)) {
        ResDBList records;
        plain(nullptr, user, a, type, mode, flag, &names, &records);
        for (auto &r : records) {
            auto hit = std::make_shared<SEARCH_RESOURCE>();
            hit->detail = flag;
            hit->resource = r;
            hits.push_back(std::move(hit));
        }
    }
    return kCallOk;
}

CResDBPtr LoadResDB(const std::filesystem::path &file, const char *databasePath)
{
    // Only DllInitResDB is required; every other name may be missing and each
    // call site then takes its "missing" answer.
    auto loaded = plexa::os::LoadCheckedLibrary(file, {kNames[kDllInitResDB]});
    if (!loaded.library)
        return nullptr;
    std::array<void *, kResDBFnCount> table{};
    for (int i = 0; i < kResDBFnCount; ++i)
        table[i] = loaded.library->Symbol(kNames[i]);
    auto init = reinterpret_cast<PFN_DllInitResDB>(table[kDllInitResDB]);
    ResDBResult r = 0;
    try {
        r = init(databasePath);
    } catch (...) {
        r = ResCode(kResPreset);
    }
    if ((r & 0xFFFFFFFFu) != 0)
        return nullptr; // DllUnInitResDB is not called for a failed start
    std::wstring id;
    if (auto getId = reinterpret_cast<PFN_DllGetResDBID>(table[kDllGetResDBID])) {
        if (const wchar_t *text = getId())
            id = text;
    }
    return std::make_shared<CResDB>(std::move(id), std::move(loaded.library), table);
}

// ---- lookup cache of device switching ------------------------------------------

CResCacheImpl::CResCacheImpl(std::shared_ptr<Map> map, CTVKResourceMgr *manager)
    : m_map(std::move(map)), m_manager(manager)
{}

CTVKResourceMgr &CResCacheImpl::Manager() const { return m_manager ? *m_manager : CTVKResourceMgr::GetInstance(); }

bool CResCacheImpl::GetResource(const std::wstring &id, int type, TVK_RESOURCE_PTR &out)
{
    if (!m_map)
        m_map = std::make_shared<Map>();
    if (auto it = m_map->find(id); it != m_map->end())
        out = it->second;
    if (out)
        return true;
    out = Manager().GetResource(type, id, 1, true, false, false, false);
    if (out)
        m_map->emplace(out->oid, out);
    return out != nullptr;
}

void CResCacheImpl::GetResources(const std::list<std::wstring> &ids, int type,
                                 std::map<std::wstring, TVK_RESOURCE_PTR> &out)
{
    if (!m_map)
        m_map = std::make_shared<Map>();
    TVK_RESOURCE_LIST templates;
    for (const auto &id : ids) {
        if (auto it = m_map->find(id); it != m_map->end() && it->second)
            out[it->second->oid] = it->second;
        else
            templates.push_back(std::make_shared<TVK_RESOURCE>(id, type, L"", 0));
    }
    if (templates.empty())
        return;
    OPRESULT_LIST results;
    TVK_RESOURCE_LIST found;
    Manager().QueryResources(nullptr, type, templates, results, found, 1);
    for (auto &r : found)
        out[r->oid] = r;
}

int MatchModeFromText(const std::wstring &text)
{
    auto eq = [&](const wchar_t *choice) {
        std::wstring a = text, b = choice;
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (towlower(a[i]) != towlower(b[i]))
                return false;
        return true;
    };
    if (eq(L"begin-match"))
        return 2;
    if (eq(L"within-match"))
        return 3;
    if (eq(L"end-match"))
        return 4;
    return 1;
}

} // namespace qsv
