// Keyed texts of the resource database (xml_ui descriptions, matrix scripts,
// custom data), user rights, the pre-change checks of application signals,
// and the outside-resource-server delegates (see ResourceMgr.h).
#include "Common_p.h"

#include "config_items.h"
#include "service_files.h"
#include "service_log.h"
#include "option_store.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/PortText.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <pugixml.hpp>

#include <QCL_CommonHelper/Process.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <sstream>

namespace qsv {

using namespace res;

namespace {

// The type an "XML_UI." key names: IPVIDEO and IPVIDEO-4K mean RT_DVS.
int XmlUiType(const std::wstring &key)
{
    // Both callers have classified the key as XML_UI first, so the seven prefix characters are
    // there, in any case. "XML_UI.IPVIDEO" leaves "IPVIDEO".
    const std::wstring name = key.substr(std::wstring_view(L"XML_UI.").size());
    const int output = Str2SignalOutput(name.c_str());
    // The name is tried as a signal output before it is tried as a resource type. The callers take
    // a result of 0 as a type they do not know and answer kResInvalidRequest.
    if (output == 3 || output == 129)
        return RT_DVS;
    return Str2ResourceType(name.c_str());
}

bool IsScriptKey(const std::wstring &key)
{
    return CTVKResourceMgr::ClassifyDataKey(key) == CTVKResourceMgr::DataTable::MatrixScript;
}
bool IsXmlUiKey(const std::wstring &key)
{
    return CTVKResourceMgr::ClassifyDataKey(key) == CTVKResourceMgr::DataTable::XmlUi;
}

// The set folds servers that share a port into one entry. CheckResourceBeforeChange uses it when
// m_commandPorts is not set.
std::set<int> CommandPorts()
{
    std::set<int> ports;
    for (const auto &[host, port] : ReadServerIpList(ITEM_SERVERIP, true))
        ports.insert(port);
    return ports;
}

// Resolves this computer's own host name to its IPv4 addresses, as text. A failed lookup or an
// exception is not reported; it only shortens the list.
std::vector<std::string> HostAddresses()
{
    std::vector<std::string> out;
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::system::error_code ec;
        auto results = resolver.resolve(boost::asio::ip::tcp::v4(), ToUtf8(shared::win32::GetHostName()), "", ec);
        if (!ec)
            for (const auto &e : results)
                out.push_back(e.endpoint().address().to_string());
    } catch (...) {}
    // Added outside the try block, so a link to the loopback address is recognised even when the
    // name does not resolve.
    out.emplace_back("127.0.0.1");
    return out;
}

} // namespace

// ---- keyed data ------------------------------------------------------------------------

CTVKResourceMgr::DataTable CTVKResourceMgr::ClassifyDataKey(std::wstring_view key)
{
    // The script test comes first and matches anywhere in the key, so "XML_UI.script_matrix" is a
    // matrix script and not an XML_UI key. The XML_UI prefix counts only at the very start.
    const std::wstring lower = ToLowerAscii(key);
    if (lower.find(L"script_matrix") != std::wstring::npos)
        return DataTable::MatrixScript;
    if (lower.rfind(L"xml_ui.", 0) == 0)
        return DataTable::XmlUi;
    return DataTable::Custom;
}

// Compares in lower case but cuts the names out of the key as given, so an id keeps its spelling
// for the later lookup. The order of the tests matters where one pattern contains another.
CTVKResourceMgr::DataSettingKey CTVKResourceMgr::ClassifyDataSetting(std::wstring_view key)
{
    const std::wstring lower = ToLowerAscii(key);
    auto after = [&](std::wstring_view prefix) { return std::wstring(key.substr(prefix.size())); };
    auto starts = [&](std::wstring_view prefix) { return lower.rfind(prefix, 0) == 0; };
    // Must stand before the "led-cfg-" prefix test, which would otherwise take this key for the
    // LED configuration of a wall named "zad-senderlist-info".
    if (lower == L"led-cfg-zad-senderlist-info")
        return {DataSetting::SenderList, {}};
    if (starts(L"led-cfg-"))
        return {DataSetting::LedConfig, after(L"led-cfg-")};
    if (starts(L"led-usb-cfg-"))
        return {DataSetting::LedUsbConfig, after(L"led-usb-cfg-")};
    if (starts(L"split-screen-"))
        return {DataSetting::SplitScreen, after(L"split-screen-")};
    if (starts(L"led-part-")) {
        // "LED-PART-" + the account id's length + ":" + account id + wall id.
        const std::wstring rest = after(L"led-part-");
        // The length is needed because nothing separates account and wall. "LED-PART-5:adminW1"
        // leaves "5:adminW1": the colon is at 1, the length is 5, and 1 + 1 + 5 = 7 fits the 9
        // characters, so the account is "admin".
        const auto colon = rest.find(L':');
        std::size_t length = 0;
        // One to six characters may stand before the colon and all must be digits. That keeps the
        // length at 999999 or less, so neither the sum in the loop nor the range check below can
        // overflow.
        bool number = colon != std::wstring::npos && colon > 0 && colon <= 6;
        for (std::size_t i = 0; number && i < colon; ++i)
            number = rest[i] >= L'0' && rest[i] <= L'9' && ((length = length * 10 + (rest[i] - L'0')), true);
        if (number && colon + 1 + length <= rest.size())
            return {DataSetting::LedPartition, rest.substr(colon + 1, length)};
        return {DataSetting::LedPartition, {}}; // names no account: the administrator's
    }
    // The wall loader reads every key holding "#OSD" (it matches with LIKE)
    // and a changed key holding it reloads the walls it names.
    if (const auto osd = lower.find(L"#osd"); osd != std::wstring::npos) {
        // Only a key that ends at its first "#OSD" and has text before it names a wall: "W1#OSD"
        // has it at 2, and 2 + 4 is the size 6, giving "W1". "#OSD" alone or "W1#OSD2" counts as
        // global.
        if (osd > 0 && osd + 4 == lower.size())
            return {DataSetting::WallOsd, std::wstring(key.substr(0, osd))};
        return {DataSetting::GlobalOsd, {}};
    }
    return {};
}

// Decides whether a custom key belongs to the system or to an account. UpdateOwnedData and the
// checked delete both ask here, so a change shifts what the account bounds and the owner check
// cover.
bool CTVKResourceMgr::IsSystemSetting(const DataSettingKey &setting)
{
    switch (setting.kind) {
    case DataSetting::None:
        return false;
    case DataSetting::LedConfig:
    case DataSetting::LedUsbConfig:
    case DataSetting::SplitScreen:
    case DataSetting::WallOsd:
        // A key that names a wall is a setting only while that wall exists. With an unknown or
        // empty name it is ordinary account data, so a setting's prefix alone does not get a value
        // past the account's bounds.
        return !setting.names.empty() && FindResource(RT_WALL, setting.names) != nullptr;
    default:
        return true;
    }
}

// Joins two sources in one answer: the main database fills in what it knows, then each requested
// outside server type gets the text of the further database with that id. A failure of the main
// database is remembered, and the further ones are still asked.
TVKRESULT CTVKResourceMgr::GetResourceXmlUI(const XMLUI_REQUEST_LIST &requests, XMLUI_ANSWER &answer)
{
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    TVKRESULT result = kOk;
    try {
        // Only the low 32 bits tell success from failure, because a plug-in may set the bits above
        // them on success too. Comparing the whole value with kOk would turn such a success into
        // an error.
        if (auto fn = m_main->Fn<PFN_DllGetXmlUI>(kDllGetXmlUI))
            if (const TVKRESULT r = fn(nullptr, &requests, &answer); (r & 0xFFFFFFFFu) != 0)
                result = r; // the database's own failure; its success is the manager's
        // Indexing creates the entry when it is missing; the erase after the loop takes it out
        // again if no server supplied a text, so callers do not meet an empty group.
        auto &servers = answer[RT_3RDRESOURCESERVER];
        for (const auto &[type, model] : requests) {
            if (type != RT_3RDRESOURCESERVER)
                continue;
            // The requested model is matched with a database id without regard to case. An unknown
            // id, a plug-in without the function, a null pointer and an empty text all end the
            // same way: no entry and no error.
            std::wstring text;
            auto it = std::find_if(m_further.begin(), m_further.end(),
                                   [&model = model](const CResDBPtr &db) { return EqualNoCase(db->Id(), model); });
            if (it != m_further.end())
                if (auto fn = (*it)->Fn<PFN_DllGetResDBXmlUI>(kDllGetResDBXmlUI))
                    if (const wchar_t *t = fn())
                        text = t;
            if (!text.empty())
                servers.emplace_back(model, text);
        }
        if (servers.empty())
            answer.erase(RT_3RDRESOURCESERVER);
    } catch (...) {
        return ResCode(kResPreset); // an answer cut short is no answer
    }
    return result;
}

// The pairs carry the question in and the answer out. For XML_UI keys the first half of each pair
// is read as a model; scripts and custom data hand the list to the plug-in as it is.
TVKRESULT CTVKResourceMgr::GetDataFromResDB(const std::wstring &key, TEXT_PAIR_LIST &pairs, bool flag)
{
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    try {
        if (IsScriptKey(key)) {
            // A plug-in without this function answers success and leaves the pairs as they came,
            // unlike the update path, which answers kResNotSupported.
            auto fn = m_main->Fn<PFN_DllGetMatrixScript>(kDllGetMatrixScript);
            return fn ? fn(nullptr, &pairs) : kOk;
        }
        if (IsXmlUiKey(key)) {
            const int type = XmlUiType(key);
            if (type == 0)
                return ResCode(kResInvalidRequest);
            XMLUI_REQUEST_LIST requests;
            for (auto &p : pairs)
                requests.emplace_back(type, p.first);
            XMLUI_ANSWER answer;
            TVKRESULT r = kOk;
            if (auto fn = m_main->Fn<PFN_DllGetXmlUI>(kDllGetXmlUI))
                r = fn(nullptr, &requests, &answer);
            pairs.clear();
            // All requests were made with the one type of the key, so the first group of the
            // answer is the one wanted. When the database returns nothing the caller gets an empty
            // list, not its own question back.
            if (!answer.empty())
                pairs = answer.begin()->second;
            return r;
        }
        auto fn = m_main->Fn<PFN_DllGetCustomData>(kDllGetCustomData);
        return fn ? fn(nullptr, &pairs, flag) : kOk;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// The answer combines every pair's status: one failing pair is not hidden
// by a later success.
TVKRESULT CTVKResourceMgr::UpdateDataInResDB(const std::wstring &key, const TEXT_PAIR_LIST &pairs)
{
    // While the writer's account is empty, custom values take the branch that has no owner check
    // and no account bounds.
    return UpdateDataInResDB(key, pairs, DataWriter{});
}

TVKRESULT CTVKResourceMgr::UpdateDataInResDB(const std::wstring &key, const TEXT_PAIR_LIST &pairs,
                                             const DataWriter &writer)
{
    const std::wstring &owner = writer.account;
    // Lives until the function returns, and so covers the commit and the sinks that run after it
    // as well as the writes.
    ChangeForgetsLookups forget;
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    if (pairs.empty())
        return ResCode(kResInvalidRequest);
    try {
        // Stays 0 for scripts and custom data, and is never 0 past this check for an XML_UI key.
        // The branches below rely on that to tell the tables apart.
        int type = 0;
        if (IsXmlUiKey(key) && (type = XmlUiType(key)) == 0)
            return ResCode(kResInvalidRequest);
        // Holds one status per pair in the order of the pairs, which lets the loops after the
        // commit walk both lists in step. The list never moves its elements, so references and
        // pointers to them stay valid as it grows.
        std::list<RESOURCE_SHARED_PTR_OPRESULT> statuses;
        TVKRESULT begun = kOk;
        ResDBHandle batch = m_main->BeginBatch(&begun);
        if (begun != kOk)
            return begun;
        for (const auto &[name, text] : pairs) {
            auto &s = statuses.emplace_back();
            ResDBResult r = s.Code();
            if (IsScriptKey(key)) {
                if (auto fn = m_main->Fn<PFN_DllUpdateText>(kDllUpdateMatrixScript))
                    fn(batch, name.c_str(), text.c_str(), &r);
                else
                    r = ResCode(kResNotSupported);
            } else if (type != 0) {
                if (auto fn = m_main->Fn<PFN_DllUpdateXmlUI>(kDllUpdateXmlUI))
                    fn(batch, type, name.c_str(), text.c_str(), &r);
                else
                    r = ResCode(kResNotSupported);
            } else if (!owner.empty()) {
                r = UpdateOwnedData(batch, writer, name, text);
            } else {
                if (auto fn = m_main->Fn<PFN_DllUpdateText>(kDllUpdateCustomData))
                    fn(batch, name.c_str(), text.c_str(), &r);
                else
                    r = ResCode(kResNotSupported);
            }
            s.SetCode(r);
        }
        // Ending the batch can still fail. Then each pair that had succeeded takes on that
        // failure, while a pair that was refused earlier keeps its own more exact reason.
        if (const TVKRESULT ended = m_main->EndBatch(batch); ended != kOk)
            for (auto &s : statuses)
                if (s.status == 0)
                    s.SetCode(ended); // rolled back with the batch
        // After the commit, and only what was stored: a controller never runs
        // a script, nor a wall a setting, that the database refused. A script
        // that a running controller did not take is stored but not in use:
        // that pair answers the controller's refusal.
        if (IsScriptKey(key)) {
            if (m_matrixScriptSink) {
                // Advanced for every pair, refused ones included; skipping one would match the
                // following scripts with the wrong status.
                auto st = statuses.begin();
                for (const auto &[name, text] : pairs) {
                    auto &s = *st++;
                    if (s.status == 0)
                        if (const TVKRESULT taken = m_matrixScriptSink(name, text); (taken & 0xFFFFFFFFu) != 0)
                            s.SetCode(taken);
                }
            }
        } else if (type == 0 && m_wallParamSink) {
            // Type 0 rules out XML_UI texts, so only custom data reaches the walls. What the sink
            // does has no influence on the answer, unlike a controller's refusal of a script.
            auto st = statuses.begin();
            for (const auto &[name, text] : pairs)
                if ((st++)->status == 0)
                    m_wallParamSink(name, text);
        }
        std::list<const RESOURCE_SHARED_PTR_OPRESULT *> all;
        for (auto &s : statuses)
            all.push_back(&s);
        return CombinedResult(all);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// An account's custom value: within the account's bound, read inside the
// batch (so the pairs before it in the same request count), and only while
// the drive keeps its reserve; a key holding another account's value is
// refused but to the administrator. A setting (ClassifyDataSetting) is
// stored as the system's: the handler has checked its road's right. A
// database without the owner's functions cannot count: the value is refused
// rather than stored unbounded.
TVKRESULT CTVKResourceMgr::UpdateOwnedData(ResDBHandle batch, const DataWriter &writer, const std::wstring &name,
                                           const std::wstring &text)
{
    const std::wstring &owner = writer.account;
    auto usage = m_main->Fn<PFN_DllGetCustomDataUsage>(kDllGetCustomDataUsage);
    auto update = m_main->Fn<PFN_DllUpdateCustomDataOf>(kDllUpdateCustomDataOf);
    if (!usage || !update)
        return ResCode(kResNotSupported);
    // Sizes are counted in UTF-8 bytes, not in wide characters: a key of three "ä" counts as 6. A
    // key that is too long is refused before the database is asked.
    const std::uint64_t keyBytes = ToUtf8(name).size();
    if (keyBytes > kUserDataKeyBytes)
        return ResCode(kResUserDataBound);
    // Filled by the plug-in: the account's key count and total bytes, the size of the row it
    // already holds under this name, the free bytes of the drive, and who owns the name now.
    std::uint64_t keys = 0, bytes = 0, held = 0, freeBytes = 0;
    std::wstring keyOwner;
    bool keyStored = false;
    if (const ResDBResult r =
            usage(batch, owner.c_str(), name.c_str(), &keys, &bytes, &held, &freeBytes, &keyOwner, &keyStored);
        (r & 0xFFFFFFFFu) != 0)
        return r;
    // Key and text count together, since both take room. This limit on a single value and the disk
    // reserve below come before the branch for settings, so they bind system settings too.
    const std::uint64_t adding = keyBytes + ToUtf8(text).size();
    if (adding > kUserDataAnswerBytes)
        return ResCode(kResUserDataBound);
    if (freeBytes < kUserDataDiskReserve + adding) {
        ServiceLog(LogLevel::Warn, "CTVKResourceMgr",
                   "user data of " + ToUtf8(owner) + " not stored: the database's drive is nearly full (" +
                       std::to_string(freeBytes >> 20) + " MiB free)");
        return ResCode(kResDiskNearlyFull);
    }
    // Starts as a failure, so an update function that returns without reporting anything is not
    // taken for a stored value.
    ResDBResult r = ResCode(kResPreset);
    // A setting is written with an empty owner and leaves here, ahead of the owner check and the
    // account's totals. It therefore does not use up the quota of the account that saved it.
    if (IsSystemSetting(ClassifyDataSetting(name))) {
        update(batch, L"", name.c_str(), text.c_str(), &r);
        return r;
    }
    if (keyStored && keyOwner != owner && !writer.administrator)
        return ResCode(kResDataOwnedElsewhere);
    // A key the owner holds is replaced: its old row no longer counts.
    const bool rewrite = held != ~std::uint64_t{0};
    // With 10 keys, 1000 bytes and 250 to add, replacing a row of 200 gives 10 keys and 1000 - 200
    // + 250 = 1050 bytes, while a new name gives 11 keys and 1250 bytes.
    const std::uint64_t keysAfter = keys + (rewrite ? 0 : 1);
    // Taking the smaller of held and bytes keeps the unsigned subtraction from wrapping to a huge
    // number if the two figures disagree.
    const std::uint64_t bytesAfter = bytes - (rewrite ? std::min(held, bytes) : 0) + adding;
    if (keysAfter > kUserDataKeys || bytesAfter > kUserDataBytes)
        return ResCode(kResUserDataBound);
    update(batch, owner.c_str(), name.c_str(), text.c_str(), &r);
    return r;
}

// Adds the owner check for an ordinary account deleting custom data; other tables, administrators
// and writers without an account go to the plain overload. Both overloads empty the list of names
// on every way out, so a caller that needs them afterwards must keep a copy.
TVKRESULT CTVKResourceMgr::DeleteDataInResDB(const std::wstring &key, std::list<std::wstring> &names,
                                             const DataWriter &writer)
{
    if (ClassifyDataKey(key) != DataTable::Custom || writer.administrator || writer.account.empty())
        return DeleteDataInResDB(key, names);
    auto usage = m_main ? m_main->Fn<PFN_DllGetCustomDataUsage>(kDllGetCustomDataUsage) : nullptr;
    // Without this function the owner of a key cannot be learned, so the delete is refused rather
    // than done unchecked.
    if (!usage) {
        names.clear();
        return m_main ? ResCode(kResNotSupported) : ResCode(kResNoMainDatabase);
    }
    // The owners are read with the write token held, so that no save of
    // another account can come between the check and the delete.
    ChangeForgetsLookups forget;
    TVKRESULT answer = kOk;
    try {
        TVKRESULT begun = kOk;
        ResDBHandle batch = m_main->BeginBatch(&begun);
        if (begun != kOk) {
            names.clear();
            return begun;
        }
        // May be null. The loop still runs then, and each name that passes the owner check answers
        // kResNotSupported.
        auto remove = m_main->Fn<PFN_DllDeleteText>(kDllDeleteCustomData);
        for (const auto &name : names) {
            std::uint64_t keys = 0, bytes = 0, held = 0, freeBytes = 0;
            std::wstring keyOwner;
            bool keyStored = false;
            // Called here for the owner and the stored flag; the counts are required by its
            // signature and are not used.
            ResDBResult r = usage(batch, writer.account.c_str(), name.c_str(), &keys, &bytes, &held, &freeBytes,
                                  &keyOwner, &keyStored);
            // Another account's value is refused unless the key is a system setting. A name that
            // is not stored at all has no owner to protect and goes on to the delete function,
            // which decides its result.
            if ((r & 0xFFFFFFFFu) == 0 && keyStored && keyOwner != writer.account &&
                !IsSystemSetting(ClassifyDataSetting(name)))
                r = ResCode(kResDataOwnedElsewhere);
            else if ((r & 0xFFFFFFFFu) == 0 && remove)
                remove(batch, name.c_str(), &r);
            else if ((r & 0xFFFFFFFFu) == 0)
                r = ResCode(kResNotSupported);
            // Keeps the first failure while the remaining names are still tried. One refused name
            // does not undo the others: the batch is ended normally below.
            if ((answer & 0xFFFFFFFFu) == 0 && (r & 0xFFFFFFFFu) != 0)
                answer = r;
        }
        // A failed commit replaces any failure of a single name, since it concerns the whole
        // batch.
        if (const TVKRESULT ended = m_main->EndBatch(batch); ended != kOk)
            answer = ended;
    } catch (...) {
        answer = ResCode(kResPreset);
    }
    names.clear();
    return answer;
}

// Deletes without looking at owners, so the caller must have settled the right to do so. The names
// go through one batch, and the table is chosen by the key just as in the update.
TVKRESULT CTVKResourceMgr::DeleteDataInResDB(const std::wstring &key, std::list<std::wstring> &names)
{
    ChangeForgetsLookups forget;
    TVKRESULT answer = kOk;
    try {
        int type = 0;
        if (IsXmlUiKey(key) && (type = XmlUiType(key)) == 0) {
            names.clear();
            return ResCode(kResInvalidRequest);
        }
        if (!m_main) {
            names.clear();
            return ResCode(kResNoMainDatabase);
        }
        TVKRESULT begun = kOk;
        ResDBHandle batch = m_main->BeginBatch(&begun);
        if (begun != kOk) {
            names.clear();
            return begun;
        }
        // Every item is tried; the answer is the first failure among them,
        // and an item whose function the plug-in lacks is "not supported".
        for (const auto &name : names) {
            // Preset to a failure: a plug-in function that does not set its result counts as a
            // name not deleted.
            ResDBResult r = ResCode(kResPreset);
            if (IsScriptKey(key)) {
                if (auto fn = m_main->Fn<PFN_DllDeleteText>(kDllDeleteMatrixScript))
                    fn(batch, name.c_str(), &r);
                else
                    r = ResCode(kResNotSupported);
            } else if (type != 0) {
                if (auto fn = m_main->Fn<PFN_DllDeleteXmlUI>(kDllDeleteXmlUI))
                    fn(batch, type, name.c_str(), &r);
                else
                    r = ResCode(kResNotSupported);
            } else if (auto fn = m_main->Fn<PFN_DllDeleteText>(kDllDeleteCustomData)) {
                fn(batch, name.c_str(), &r);
            } else {
                r = ResCode(kResNotSupported);
            }
            if ((answer & 0xFFFFFFFFu) == 0 && (r & 0xFFFFFFFFu) != 0)
                answer = r;
        }
        if (const TVKRESULT ended = m_main->EndBatch(batch); ended != kOk)
            answer = ended; // nothing of the batch is stored
    } catch (...) {
        answer = ResCode(kResPreset);
    }
    names.clear();
    return answer;
}

// ---- models and parameter files ------------------------------------------------------

std::vector<std::wstring> CTVKResourceMgr::ResDBIds() const
{
    // Lists the further databases only; the main database is not among them.
    std::vector<std::wstring> out;
    for (const auto &db : m_further)
        out.push_back(db->Id());
    return out;
}

// A missing main database, or one without this function, is answered as success with the map left
// as it came. Callers cannot tell that from a database that has no models.
TVKRESULT CTVKResourceMgr::EnumTVKModel(const std::set<int> &types, TVK_MODEL_MAP &models)
{
    auto fn = m_main ? m_main->Fn<PFN_DllEnumTVKModel>(kDllEnumTVKModel) : nullptr;
    if (!fn)
        return kOk;
    try {
        // The plug-in takes a pointer to a set it may change, so it gets a copy and the caller's
        // set stays as it is.
        std::set<int> copy = types;
        return fn(nullptr, &copy, &models);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::DeleteParamFile(const std::wstring &name, int output)
{
    ChangeForgetsLookups forget;
    auto fn = m_main ? m_main->Fn<PFN_DllDeleteParamFile>(kDllDeleteParamFile) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported); // nothing was deleted
    try {
        ResDBResult r = kOk;
        fn(nullptr, name.c_str(), output, &r);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::EnumParamFile(std::list<std::wstring> &names)
{
    auto fn = m_main ? m_main->Fn<PFN_DllEnumParamFile>(kDllEnumParamFile) : nullptr;
    if (!fn)
        return kOk;
    try {
        return fn(nullptr, &names);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// ---- parameter files of window channels --------------------------------------------

TVKRESULT CTVKResourceMgr::UpdateSignalParam(ResDBHandle batch, const std::wstring &file, const std::wstring &signalId,
                                             const DEVICE_CHANNEL_KEY &key, const PARAM_CONTENT_LIST &params)
{
    // The batch belongs to the caller, who begins and ends it; this function only writes within
    // it. A success here is therefore not yet a commit.
    ChangeForgetsLookups forget;
    auto fn = m_main ? m_main->Fn<PFN_DllUpdateSignalParam>(kDllUpdateSignalParam) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported);
    try {
        ResDBResult r = ResCode(kResPreset);
        fn(batch, file.c_str(), signalId.c_str(), &key, &params, &r);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

namespace {

// The channel parameters window operations read, shared as their record
// lookups are (LookupMemo.h): by question, with the count of changes the
// answer was read under.
struct SignalParamQuestion {
    // The address of the manager that asked, so that two managers with different databases do not
    // receive each other's answers.
    std::uintptr_t manager = 0;
    std::wstring signalId, file, deviceId, model;
    int32_t type = 0, channel = 0, output = 0, handle = 0;
    bool fallback = false;
    // Compares every member, which makes each of them part of the lookup key. A new input that
    // influences the database's answer has to become a member here, or different questions would
    // share one answer.
    auto operator<=>(const SignalParamQuestion &) const = default;
};
struct SignalParamAnswer {
    // The database's own result is kept beside the data, so a repeated question gets the same code
    // again, failures included.
    TVKRESULT result = 0;
    std::wstring file;
    PARAM_CONTENT_LIST params;
};
SharedAnswers<SignalParamQuestion, SignalParamAnswer> &SharedSignalParams()
{
    // One store for the process, created at the first call; the language makes that first creation
    // safe between threads.
    static SharedAnswers<SignalParamQuestion, SignalParamAnswer> shared;
    return shared;
}

} // namespace

TVKRESULT CTVKResourceMgr::LoadSignalParam(const std::wstring &signalId, const DEVICE_CHANNEL_KEY &key,
                                           std::wstring &file, PARAM_CONTENT_LIST &params)
{
    auto fn = m_main ? m_main->Fn<PFN_DllLoadSignalParam>(kDllLoadSignalParam) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported);
    // Shared only inside a window operation, for a question that starts
    // from no parameters (the database appends to them).
    const bool shareable = ResourceLookupMemo::Active() && params.empty();
    SignalParamQuestion question;
    // Read before the database is asked. If something changes during the read, the answer is filed
    // under the older count and does not pass for one read after the change.
    const std::uint64_t changes = SharedLookupChanges();
    if (shareable) {
        // The file name is both input and output, so it is copied into the question now; after the
        // call it may hold the name the database chose.
        question = {reinterpret_cast<std::uintptr_t>(this), signalId, file, key.deviceid, key.model,
                    key.type, key.channel, key.output, key.handle, key.fallback};
        if (auto answer = SharedSignalParams().Find(question, changes)) {
            file = std::move(answer->file);
            params = std::move(answer->params);
            return answer->result;
        }
    }
    TVKRESULT result = 0;
    try {
        result = fn(nullptr, signalId.c_str(), &key, &file, &params);
    } catch (...) {
        return ResCode(kResPreset);
    }
    // Reached only when the plug-in returned normally, so an answer cut short by an exception is
    // never shared.
    if (shareable)
        SharedSignalParams().Keep(question, changes, SignalParamAnswer{result, file, params});
    return result;
}

// ---- rights ----------------------------------------------------------------------------

TVKRESULT CTVKResourceMgr::GetUserRight(const std::wstring &userId, int kind, const std::wstring &resourceId,
                                        std::shared_ptr<USER_RIGHT> &out)
{
    auto fn = m_main ? m_main->Fn<PFN_DllGetUserRight>(kDllGetUserRight) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported); // never a success a caller could take as "allowed"
    try {
        return fn(nullptr, &userId, kind, &resourceId, &out);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// Removes from the list, starting at index from, the walls this user may not see; entries before
// that index are left alone. The list is already filtered when a failure is returned, so the
// result has to be checked to tell "no walls" from "right not readable".
TVKRESULT CTVKResourceMgr::DropWallsOutsideRight(const INNER_ONLINE_USER_RESOURCE *user, TVK_RESOURCE_LIST &list,
                                                 size_t from)
{
    // Option 0 means no wall limit, and the built-in administrator is exempt. The test on from
    // also guards the advance below, which must not run past the end.
    if (!user || user->walloption == 0 || EqualsNoCase(user->oid, L"RT_USER.admin") || from >= list.size())
        return kOk;
    auto first = list.begin();
    std::advance(first, from);
    // Spares the database read of the right when the new part of the list holds no wall.
    const bool anyWall =
        std::any_of(first, list.end(), [](const TVK_RESOURCE_PTR &r) { return r && r->type == RT_WALL; });
    if (!anyWall)
        return kOk;
    std::set<std::wstring> named;
    TVKRESULT unread = kOk;
    // Option 2 reads no right at all: the set of names stays empty and every wall from this index
    // on is dropped, with success as the answer. Any other option that gets here is limited to the
    // areas of its wall right.
    if (user->walloption != 2) {
        std::shared_ptr<USER_RIGHT> right;
        const TVKRESULT r = GetUserRight(user->oid, RT_WALL, L"", right);
        // A right that cannot be read limits the user to no wall, and the
        // caller fails the list: never every wall to a wall-limited user.
        if (auto *walls = dynamic_cast<const WALL_RIGHT *>(right.get()); walls && !ResultFailed(r)) {
            for (const WALL_AREA &area : walls->areas)
                named.insert(area.wallid);
        } else {
            // The read may report success and still deliver no right or one of another kind. That
            // case is given a failure code of its own so that it does not look like an empty
            // right.
            unread = ResultFailed(r) ? r : ResCode(kResPreset);
            ServiceLog(LogLevel::Error, __func__,
                       "the wall right of " + ToUtf8(user->oid) + " could not be read: no wall is listed");
        }
    }
    // Null entries and other resource types stay. Erasing already yields the next position, so the
    // iterator moves on only when an entry is kept. Wall ids must match exactly, including case.
    for (auto it = first; it != list.end();) {
        if (*it && (*it)->type == RT_WALL && !named.count((*it)->oid))
            it = list.erase(it);
        else
            ++it;
    }
    return unread;
}

TVKRESULT CTVKResourceMgr::SetUserRight(const std::wstring &userId, const std::list<std::shared_ptr<USER_RIGHT>> &first,
                                        const std::list<std::shared_ptr<USER_RIGHT>> &second)
{
    ChangeForgetsLookups forget;
    auto fn = m_main ? m_main->Fn<PFN_DllSetUserRight>(kDllSetUserRight) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported);
    try {
        return fn(nullptr, &userId, &first, &second);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::QueryResourceParentGroup(ResDBList &records, std::list<RES_PARENT_GROUP> &entries)
{
    // The first failure is answered; the other databases are still asked
    // for the records left.
    TVKRESULT first = kOk;
    // Records and entries are shared by all the calls: each database works on the same list of
    // open records and adds to the same result. An exception becomes a failure of that one
    // database.
    auto ask = [&](const CResDBPtr &db) {
        auto fn = db ? db->Fn<PFN_DllQueryResourceParentGroup>(kDllQueryResourceParentGroup) : nullptr;
        if (!fn)
            return;
        TVKRESULT r = kOk;
        try {
            r = fn(nullptr, &records, &entries);
        } catch (...) {
            r = ResCode(kResPreset);
        }
        if (first == kOk && (r & 0xFFFFFFFFu) != 0) // the plug-in's own module on success too
            first = r;
    };
    // The main database goes first; the further ones are asked only if it leaves records open.
    ask(m_main);
    if (!records.empty())
        for (const auto &db : m_further)
            ask(db);
    return first;
}

void CTVKResourceMgr::GetCopyResource(const std::wstring &userId, const std::wstring &groupId, int type,
                                      const ResDBList &records, std::list<RES_COPY_ENTRY> &copies)
{
    // Nothing is reported to the caller: without the function, or after an exception, the copies
    // are whatever had been added by then.
    auto fn = m_main ? m_main->Fn<PFN_DllGetCopyResource>(kDllGetCopyResource) : nullptr;
    if (!fn)
        return;
    try {
        fn(nullptr, &userId, &groupId, &type, &records, &copies);
    } catch (...) {}
}

void CTVKResourceMgr::RefreshGroupResource(int type, const std::wstring &groupId)
{
    ChangeForgetsLookups forget;
    // Only the further databases are told. Each call has its own try block, so a plug-in that
    // throws does not keep the next one from refreshing.
    for (const auto &db : m_further) {
        auto fn = db ? db->Fn<PFN_DllRefreshGroupResource>(kDllRefreshGroupResource) : nullptr;
        if (!fn)
            continue;
        try {
            fn(type, &groupId);
        } catch (...) {}
    }
}

TVKRESULT CTVKResourceMgr::ResProperty(const std::wstring &oid, std::wstring &data)
{
    ChangeForgetsLookups forget;
    // The id decides which database answers. If none is found or it lacks the function, the data
    // stays as the caller passed it and the answer is success.
    CResDBPtr db = GetResDBForID(oid);
    auto fn = db ? db->Fn<PFN_DllResProperty>(kDllResProperty) : nullptr;
    if (!fn)
        return kOk;
    try {
        return fn(nullptr, &oid, &data);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// ---- application lists and pre-change checks ------------------------------------------

void CTVKResourceMgr::LoadIncompatibleApps()
{
    std::pair<const wchar_t *, std::list<std::wstring> *> items[] = {
        {L"IncompatibleApplications", &m_incompatibleList},
        {L"IgnoreAppWnd", &m_ignoreList},
        {L"ReplaceAppWnd", &m_replaceList},
    };
    try {
        // Each configuration item is a piece of XML with an "app" element at any depth, whose
        // "item" children hold one name each, as in <app><item>tool.exe</item></app>. An item that
        // is empty or does not parse is skipped and the next one is read.
        for (auto &[oid, list] : items) {
            const std::string xml = ToUtf8(GetServerConfigItemXml(oid));
            pugi::xml_document doc;
            if (xml.empty() || !doc.load_string(xml.c_str()))
                continue;
            // Without an "app" element this is pugixml's null node, whose range of children is
            // empty, so the loop below simply does not run.
            pugi::xml_node app = doc.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "app"; });
            for (auto item : app.children("item"))
                list->push_back(FromUtf8(item.text().as_string()));
        }
    } catch (...) {}
    // Done after the try block, so names read before an exception still count.
    m_incompatibleSet.insert(m_incompatibleList.begin(), m_incompatibleList.end());
    m_ignoreSet.insert(m_ignoreList.begin(), m_ignoreList.end());
    m_replaceSet.insert(m_replaceList.begin(), m_replaceList.end());
}

// Takes a command line down to the bare file name of its program and looks that up. The set's own
// comparison function decides whether case matters.
bool CompareProgramFileName(const std::wstring &program,
                            const std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> &set)
{
    if (program.empty())
        return false;
    std::wstring p = program;
    const auto first = p.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return false;
    p = p.substr(first, p.find_last_not_of(L" \t") - first + 1);
    // A quoted program ends at the closing quote, so it may hold blanks: "C:\Tools\My App.exe" /x
    // gives My App.exe. Without quotes the first space ends it.
    if (p.front() == L'"') {
        // The search starts at 1 to pass the opening quote, and close - 1 is the number of
        // characters between the quotes. If the closing quote is missing, the rest of the line is
        // taken.
        const auto close = p.find(L'"', 1);
        p = p.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else if (const auto space = p.find(L' '); space != std::wstring::npos) {
        p = p.substr(0, space);
    }
    // Runs after the arguments are cut off, because a slash in an argument such as /x would
    // otherwise be taken for the last path separator.
    if (const auto sep = p.find_last_of(L"\\/"); sep != std::wstring::npos)
        p = p.substr(sep + 1);
    return set.count(p) != 0;
}

TVKRESULT CTVKResourceMgr::CheckResourceBeforeChange(const TVK_RESOURCE &record,
                                                     std::map<std::wstring, std::wstring> &descriptions)
{
    if (record.type == RT_SIGNAL) {
        // Outputs 17 and 18 both need a command, but only 18 is checked against the list of
        // incompatible programs. Types and outputs without a rule pass with kOk.
        if (auto *sig = dynamic_cast<const SIGNAL_RESOURCE *>(&record);
            sig && (sig->output == 18 || sig->output == 17)) {
            auto it = sig->extra.find(L"command");
            if (it == sig->extra.end() || it->second.empty())
                return ResCode(kResAppWithoutCommand);
            if (sig->output == 18 && CompareProgramFileName(it->second, m_incompatibleSet))
                return ResCode(kResIncompatibleApp);
        }
        return kOk;
    }
    if (record.type == RT_3RDRESOURCESERVER) {
        auto *server = dynamic_cast<const V3RD_RESOURCE_SERVER *>(&record);
        if (!server || !ContainsNoCase(record.oid, INTER_SYSTEM_PREFIX))
            return kOk;
        auto it = server->extra.find(L"HostIp");
        if (it == server->extra.end())
            return kOk;
        // The address is compared as text with this computer's own; anything that does not match
        // one of them is accepted as another system.
        const std::string host = ToUtf8(it->second);
        // A function set on the manager takes the place of the real lookup, here and for the
        // command ports below.
        const auto addresses = m_localAddresses ? m_localAddresses() : HostAddresses();
        if (std::find(addresses.begin(), addresses.end(), host) == addresses.end())
            return kOk;
        // One of this computer's addresses: a link to this very master only
        // on a port it serves commands on (or on none: such a link never
        // reaches another master). Another master on this computer has a
        // port of its own and is a system of its own.
        auto port = server->extra.find(L"Port");
        if (port == server->extra.end())
            return ResCode(kResLinkToSelf);
        const std::set<int> own = m_commandPorts ? m_commandPorts() : CommandPorts();
        return own.count(ParsePortText(port->second)) ? ResCode(kResLinkToSelf) : kOk;
    }
    if (record.type == RT_PROCESSOR) {
        auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(&record);
        if (!proc || !IsTirVo(proc->model.c_str()))
            return kOk;
        // This branch never refuses the record. It only collects descriptions, and a missing or
        // unparsable signalxml means that there are none.
        auto it = proc->extra.find(L"signalxml");
        if (it == proc->extra.end())
            return kOk;
        pugi::xml_document doc;
        if (!doc.load_string(ToUtf8(it->second).c_str()))
            return kOk;
        // The applications sit two levels below the root element. If a level is missing, pugixml
        // returns null nodes and the loop ends at once.
        pugi::xml_node level = doc.document_element().first_child().first_child();
        for (pugi::xml_node app = level.first_child(); app; app = app.next_sibling()) {
            // Skips text and comments, and elements without an attribute, since the first
            // attribute supplies the key.
            if (app.type() != pugi::node_element || !app.first_attribute())
                continue;
            pugi::xml_attribute a = app.first_attribute();
            // The key has to be built before the attribute is overwritten. <app name="Mail"/>
            // yields the key "@APPWEB@Mail" and the text <xml_ui version="1"/>. Only the parsed
            // copy changes; the record keeps its XML.
            const std::wstring key = L"@APPWEB@" + FromUtf8(a.value());
            a.set_name("version");
            a.set_value(1);
            app.set_name("xml_ui");
            std::ostringstream os;
            app.print(os, "\t", pugi::format_indent);
            // An existing key is not replaced, so of two applications with the same first
            // attribute the earlier one stays.
            descriptions.emplace(key, FromUtf8(os.str()));
        }
        return kOk;
    }
    return kOk;
}

// The out parameters are optional and are not all written on every path: an unknown signal leaves
// them untouched, and isMultiApp is set only for an application signal. Callers should initialise
// them.
bool CTVKResourceMgr::IsAppSignal(const std::wstring &signalId, bool *isMultiApp, bool *isAppWeb, bool *fullScreen)
{
    auto rec = FindResource(RT_SIGNAL, signalId, 1, false, true, false, false);
    auto *sig = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(rec.get());
    if (!sig)
        return false;
    if (fullScreen)
        *fullScreen = sig->fullScreen;
    // Output 36 is reported here only; the function itself still returns false for such a signal.
    if (isAppWeb)
        *isAppWeb = sig->output == 36;
    const bool app = sig->output == 18;
    if (app && isMultiApp)
        *isMultiApp = EqualNoCase(sig->model, L"@APP@M-APP");
    return app;
}

// ---- outside resource servers ----------------------------------------------------------

void CTVKResourceMgr::OnResServerAdded(const TVK_RESOURCE_LIST &records)
{
    // A record reaches the plug-in whose database id equals the server's model. Null records,
    // other types and models without a database are passed over silently.
    for (const auto &r : records) {
        auto *server = dynamic_cast<const BASE_3RD_RESOURCE_SERVER *>(r.get());
        CResDBPtr db;
        if (server && FindResDBByID(server->model, db))
            if (auto fn = db->Fn<PFN_DllAddResDBServer>(kDllAddResDBServer))
                fn(&r);
    }
}

void CTVKResourceMgr::OnResServerModified(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records) {
        auto *server = dynamic_cast<const BASE_3RD_RESOURCE_SERVER *>(r.get());
        CResDBPtr db;
        if (server && FindResDBByID(server->model, db)) {
            if (auto fn = db->Fn<PFN_DllModifyResDBServer>(kDllModifyResDBServer)) {
                // The plug-in's signature demands this byte; its value after the call is not used.
                std::uint8_t flag = 0;
                fn(&r, &flag);
            }
        }
    }
}

void CTVKResourceMgr::OnResServerDeleted(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records) {
        if (!r)
            continue;
        // Here the database comes from the id and not from the model, so no cast to a server
        // record is needed. The part up to and including the first dot is the database id:
        // "ABC.12" gives "ABC.". An id without a dot is skipped.
        const auto dot = r->oid.find(L'.');
        if (dot == std::wstring::npos)
            continue;
        CResDBPtr db;
        if (FindResDBByID(r->oid.substr(0, dot + 1), db))
            if (auto fn = db->Fn<PFN_DllDelResDBServer>(kDllDelResDBServer))
                fn(&r);
    }
}

} // namespace qsv
