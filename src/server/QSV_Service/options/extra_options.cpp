// Special system options (see extra_options.h).
#include "extra_options.h"

#include "master_xml.h"
#include "option_store.h"
#include "service_files.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace qsv {

// ---- interconnection --------------------------------------------------------

CEnableInterconnection::CEnableInterconnection() : CBoolOption(L"EnableInterconnection", L"true") { LoadDevices(); }

// Leaves the list empty when neither the settings file nor its fall-backs hold the item;
// IsDeviceEnabled then answers true for every id.
void CEnableInterconnection::LoadDevices()
{
    std::wostringstream os;
    WriteServerConfigItemXml(GetOid(), os);
    const std::wstring xml = os.str();
    if (xml.empty())
        return;
    wire::xmlprotocol_node root;
    LoadWide(root, xml);
    if (!root)
        return;
    wire::xmlprotocol_node device = root.child(L"device");
    load_value_list(device, m_list);
    // IsDeviceEnabled folds its argument with the same function, so both sides must keep using it:
    // "Cam-A1" is stored as "cam-a1" and found as "CAM-a1".
    for (const auto &id : m_list)
        m_lowerSet.insert(ToLowerAscii(id));
}

// The list names exceptions: with the switch off, listed devices are disabled and all others stay
// enabled.
bool CEnableInterconnection::IsDeviceEnabled(const std::wstring &deviceId) const
{
    if (m_flag.load())
        return true;
    return m_lowerSet.count(ToLowerAscii(deviceId)) == 0;
}

// ---- device lock --------------------------------------------------------------

void ParseDeviceLockList(const std::wstring &text, DeviceLockList &list)
{
    wire::xmlprotocol_node root;
    LoadWide(root, text);
    if (!root)
        return;
    // May add an empty "device" to the parsed copy, which is local and is thrown away. A text
    // without entries leaves the caller's list as it was.
    pugi::xml_node device = root.find_or_append(L"device");
    if (!device.first_child())
        return;
    size_t n = 0;
    for (pugi::xml_node c = device.first_child(); c; c = c.next_sibling())
        ++n;
    // Entries are created first and then filled in place. Callers hand in an empty list, so
    // nothing from an earlier parse mixes in.
    list.resize(n);
    auto it = list.begin();
    for (pugi::xml_node c = device.child("item"); c && it != list.end(); c = c.next_sibling(), ++it) {
        wire::xmlprotocol_node entry(c, root.version());
        xml_read_resource_type(entry, it->type);
        read_value_set(entry, L"name", it->ids);
    }
}

void BuildDeviceLockXml(const DeviceLockList &list, std::wstring &text)
{
    wire::xmlprotocol_node root;
    root.create_root(L"VResource");
    // The store copies the children of the root into the option's item, so it is this "device"
    // element that replaces the stored one.
    pugi::xml_node device = root.element().append_child("device");
    for (const auto &e : list) {
        wire::xmlprotocol_node item(device.append_child("item"), root.version());
        xml_write_resource_type(item, e.type);
        pugi::xml_node name = item.element().append_child("name");
        // Ids become attributes of nested items: the set {a, b} gives a "name" element holding two
        // "item" elements with the values "a" and "b".
        for (const auto &id : e.ids)
            name.append_child("item").append_attribute("value").set_value(ToUtf8(id).c_str());
    }
    text = SaveCompact(root);
}

CDeviceLockOpt::CDeviceLockOpt(UpdateFn onUpdate)
    : CLocalSysOpt(SERVERCONFIG_DEVICE_LOCK), m_onUpdate(std::move(onUpdate))
{}

// Merges by type: an incoming entry replaces the whole id set of its type, and types that are not
// sent stay. Stored 1:{a}, 2:{b} with incoming 1:{c} gives 1:{c}, 2:{b}. A type sent without ids
// keeps an entry with an empty set.
TVKRESULT CDeviceLockOpt::SetValue(const std::wstring &text)
{
    // One merge at a time: two merges interleaved would lose one of them.
    std::lock_guard lock(m_lock);
    DeviceLockList current;
    // The stored list is read from the file each time, because this option keeps no copy and its
    // GetValue answers empty.
    ParseDeviceLockList(GetServerConfigItemXml(GetOid()), current);
    DeviceLockList incoming;
    ParseDeviceLockList(text, incoming);
    for (const auto &in : incoming) {
        auto it =
            std::find_if(current.begin(), current.end(), [&](const DeviceLockEntry &e) { return e.type == in.type; });
        if (it != current.end())
            it->ids = in.ids;
        else
            current.push_back(in);
    }
    // Empty only when neither side has an entry; nothing is written then, but the callback still
    // receives the empty list.
    if (!current.empty()) {
        std::wstring xml;
        BuildDeviceLockXml(current, xml);
        if (!SetServerConfigItemXml(GetOid(), xml))
            return MakeMasterResult(kStatusNotStored); // the running locks stay as the file has them
    }
    // Called after the save and still under the lock, so updates arrive in the order in which they
    // were merged.
    if (m_onUpdate)
        m_onUpdate(current);
    return MakeMasterResult(kStatusOk);
}

// ---- ZAD mode -------------------------------------------------------------------

CZadMSMode::CZadMSMode() : CComboxOption(L"Zad_M_S_Mode", L"Zad_M_Mode")
{
    AddChoice(L"Zad_M_Mode");
    AddChoice(L"Zad_S_Mode");
    AddChoice(L"Zad_A_Mode");
    LoadValue(L"Zad_M_Mode");
}

// ---- SDK path -------------------------------------------------------------------

C3RdSdkPath::C3RdSdkPath() : CLocalSysOpt(L"3RD_SDK_PATH", L"")
{
    // The base loaded the stored value; apply it with this class's rules.
    SetDefaultAndApply(GetValue(), L"");
}

namespace {
// A folder is accepted only inside the service directory.
bool InsideServiceDir(const fs::path &folder)
{
    std::error_code ec;
    fs::path base = fs::weakly_canonical(ToUtf8(ServiceDir()), ec);
    fs::path p = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // Compares whole path components, not characters, so a sibling "qsv2" does not pass as lying
    // inside "qsv".
    auto b = base.begin();
    auto q = p.begin();
    for (; b != base.end(); ++b, ++q) {
        // A path that ends in a separator iterates to a last, empty component, which has no
        // counterpart in the folder's path.
        if (b->empty())
            continue;
        if (q == p.end() || *q != *b)
            return false;
    }
    return true;
}
} // namespace

// Folders that do not exist or lie outside the service directory are dropped without an error, so
// the result is kStatusOk for any text. The set keeps a folder given twice in the same spelling
// only once.
TVKRESULT C3RdSdkPath::ApplyValue(const std::wstring &text)
{
    std::set<std::wstring> candidates;
    std::wstring piece;
    std::wistringstream is(text);
    while (std::getline(is, piece, L';'))
        if (!piece.empty())
            candidates.insert(piece);
    const std::wstring ext = ServiceDir() + L"ext_sdk";
    candidates.insert(ext);
    std::error_code ec;
    // With an error code the iterator of a missing "ext_sdk" equals the end, so the loop is
    // skipped instead of throwing.
    for (const auto &entry : fs::directory_iterator(ToUtf8(ext), ec))
        if (entry.is_directory(ec))
            candidates.insert(ext + L"/" + FromUtf8(entry.path().filename().string()));
    std::vector<std::wstring> folders;
    for (const auto &c : candidates) {
        fs::path p = ToUtf8(c);
        // Relative entries count from the service directory, not from the process's working
        // directory: "libs/a" means "libs/a" below ServiceDir().
        if (p.is_relative())
            p = fs::path(ToUtf8(ServiceDir())) / p;
        if (fs::is_directory(p, ec) && InsideServiceDir(p))
            folders.push_back(FromUtf8(p.lexically_normal().string()));
    }
    // Locked only for the exchange, after all disk work, so readers do not wait for the folder
    // scan.
    std::lock_guard lock(m_foldersLock);
    m_folders = std::move(folders);
    return MakeMasterResult(kStatusOk);
}

// Returns a copy, so the caller can walk the folders without the lock while ApplyValue replaces
// the list.
std::vector<std::wstring> C3RdSdkPath::SearchFolders()
{
    std::lock_guard lock(m_foldersLock);
    return m_folders;
}

std::wstring C3RdSdkPath::FindLibrary(const std::wstring &fileName)
{
    // A slash is refused because joining could then leave the folder; an absolute name would even
    // replace the folder altogether.
    if (fileName.empty() || fileName.find(L'/') != std::wstring::npos || fileName == L"." || fileName == L"..")
        return {};
    std::error_code ec;
    for (const auto &folder : SearchFolders()) {
        fs::path p = fs::path(ToUtf8(folder)) / ToUtf8(fileName);
        // A directory of that name, or a folder that has vanished since the scan, just moves the
        // search to the next folder.
        if (fs::is_regular_file(p, ec))
            return FromUtf8(p.string());
    }
    return {};
}

// Hands out a reference to the shared pointer itself, so the option is installed by assigning
// through it. Callers must check for null.
std::shared_ptr<C3RdSdkPath> &SdkPathOption()
{
    static std::shared_ptr<C3RdSdkPath> option;
    return option;
}

} // namespace qsv
