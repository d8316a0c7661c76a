// The wall-view options (see WallViewOptions.h).
#include "WallViewOptions.h"
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/AtomicFile.h>

#include <QFile>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace wallview {

namespace {
// Keeps the options in memory and moves them between the XML file, the options page and the code
// that asks for single values. LoadConfig fills parameters and supported keys through ReadText,
// then RebuildWndHotKeyInfo derives the combination table that GetWndTypeByKeys compares with the
// keys held down. The typed getters convert the text that GetValue copies under a shared lock.
// SetValue changes memory only, while ApplyValues also updates the table and saves. GetXmlUI takes
// the snapshot that RestoreSnapshot goes back to, so it has to run first.
constexpr wchar_t kFileName[] = L"optconfig.xml";
// The options between which SetValue swaps combinations; other ids are stored without that check.
const wchar_t *const kWndKeyIds[] = {L"WndKey_WT_LSP", L"WndKey_WT_DSP", L"WndKey_MULTI_SELECT"};


// The leading decimal number (sign allowed), low 32 bits.
std::int32_t LeadingNumber(const std::wstring &text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    // Unsigned, so a number with too many digits wraps instead of being undefined. Text without
    // leading digits leaves 0.
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        v = v * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    // Two's-complement negation: for "-12" v becomes 2^64 - 12, whose low 32 bits read as -12.
    if (negative)
        v = ~v + 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
}
} // namespace

// An empty result means the embedded resource could not be opened; LoadConfig then reports
// failure.
std::string CWallViewOptManager::DefaultText()
{
    QFile f(QStringLiteral(":/displaywallview/5035.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void CWallViewOptManager::SetFolder(const std::filesystem::path &folder)
{
    std::unique_lock<std::shared_mutex> g(m_lock);
    // Only the path changes: options already loaded stay as they are until LoadConfig runs.
    m_folder = folder;
}

std::filesystem::path CWallViewOptManager::Folder() const
{
    std::shared_lock<std::shared_mutex> g(m_lock);
    return m_folder;
}

// Sorting makes the order of the keys irrelevant: "VK_SHIFT+VK_CONTROL" and "VK_CONTROL+VK_SHIFT"
// both give {VK_CONTROL, VK_SHIFT}. Repeated names are kept, and an empty text gives an empty
// list.
std::list<std::wstring> CWallViewOptManager::SortedKeys(const std::wstring &combination)
{
    std::list<std::wstring> keys;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = combination.find(L'+', start);
        std::wstring part = combination.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start);
        if (!part.empty())
            keys.push_back(std::move(part));
        if (plus == std::wstring::npos)
            break;
        start = plus + 1;
    }
    keys.sort();
    return keys;
}

// Fills the lists from a document (file or defaults); false when it does not
// parse. The caller holds the lock exclusively.
bool CWallViewOptManager::ReadText(const std::string &utf8)
{
    pugi::xml_document doc;
    // Both tests come before anything is stored, so a failed parse leaves the members untouched.
    if (!doc.load_buffer(utf8.data(), utf8.size()) || !doc.document_element())
        return false;
    const std::wstring wide = pugi::as_wide(utf8.c_str());
    ReadXmlUI(wide, m_current);
    for (pugi::xml_node e = doc.document_element().child("WndSupportHotKey").child("item"); e;
         e = e.next_sibling()) {
        // next_sibling also returns comments and text nodes, which carry no attributes and would
        // add empty keys.
        if (e.type() != pugi::node_element)
            continue;
        WND_SUPPORT_KEY k;
        k.key = pugi::as_wide(e.attribute("key").value());
        k.value = static_cast<std::int32_t>(e.attribute("value").as_uint(0));
        // This appends, so the caller has to empty m_supportKeys first, as LoadConfig does.
        m_supportKeys.push_back(std::move(k));
    }
    return true;
}

bool CWallViewOptManager::LoadConfig()
{
    std::unique_lock<std::shared_mutex> g(m_lock);
    m_current = {};
    m_supportKeys.clear();
    m_hotKeys.clear();
    if (!m_folder.empty()) {
        std::error_code ec;
        // The error code keeps this from throwing. If the folder cannot be made, the file below
        // does not open and the defaults are used.
        std::filesystem::create_directories(m_folder, ec);
        const std::filesystem::path file = m_folder / kFileName;
        std::ifstream in(file, std::ios::binary);
        // A file that does not open is no error: it is neither renamed nor logged, and the
        // defaults follow.
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // Closed before the rename further down, which Windows can refuse while the file is
            // open.
            in.close();
            if (ReadText(bytes.str())) {
                RebuildWndHotKeyInfo();
                return true;
            }
            // Keep the operator's file for a look instead of overwriting it
            // with the defaults at the next save.
            m_current = {};
            m_supportKeys.clear();
            const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            std::filesystem::path aside = file;
            aside += L".bad." + std::to_wstring(stamp);
            std::filesystem::rename(file, aside, ec);
            LogHelper::GetInstance()->Warn(L"CWallViewOptManager::LoadConfig", __LINE__,
                                           L"{} does not parse; set aside as {}, defaults used", file.wstring(),
                                           aside.wstring());
        }
    }
    // Reached without a folder, without a file that opens, or after a file was set aside. The
    // defaults stay in memory; nothing is written here.
    const std::string defaults = DefaultText();
    if (defaults.empty() || !ReadText(defaults)) {
        m_current = {};
        m_supportKeys.clear();
        return false;
    }
    RebuildWndHotKeyInfo();
    return true;
}

bool CWallViewOptManager::SaveConfig()
{
    // Shared is enough, since members are only read: getters go on during the disk write, while
    // setters wait for it.
    std::shared_lock<std::shared_mutex> g(m_lock);
    if (m_folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("result");
    root.append_attribute("version") = "1";
    WriteXmlUISections(m_current, root.internal_object(), kXmlUIAllSections);
    pugi::xml_node keys = root.append_child("WndSupportHotKey");
    for (const auto &k : m_supportKeys) {
        pugi::xml_node i = keys.append_child("item");
        // pugixml copies the text, so the temporary string may die at the end of the statement.
        i.append_attribute("key") = pugi::as_utf8(k.key).c_str();
        i.append_attribute("value") = k.value;
    }
    // The whole text is built in memory first, so the file is replaced in one step.
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    std::string error;
    if (!plexa::os::WriteFileAtomic(m_folder / kFileName, text.str(), &error)) {
        LogHelper::GetInstance()->Error(L"CWallViewOptManager::SaveConfig", __LINE__, L"Cannot write {}: {}",
                                        (m_folder / kFileName).wstring(), error);
        return false;
    }
    return true;
}

std::wstring &CWallViewOptManager::GetXmlUI(std::wstring &out)
{
    {
        // Storing the snapshot needs the exclusive lock, writing the XML only the shared one.
        // std::shared_mutex cannot be downgraded, so this block has to end before the next lock is
        // taken.
        std::unique_lock<std::shared_mutex> g(m_lock);
        m_snapshot = m_current;
    }
    std::shared_lock<std::shared_mutex> g(m_lock);
    WriteXmlUIElement(m_current, L"result", kXmlUIAllSections, out);
    return out;
}

// The caller holds the lock; std::shared_mutex is not recursive, so it must not be taken again
// here. The first parameter with the id wins. An unknown id gives kInvalidOption, which keeps it
// apart from an option whose value is empty.
std::wstring CWallViewOptManager::ValueLocked(const std::wstring &id) const
{
    for (const auto &p : m_current.params)
        if (p.oid == id)
            return p.value;
    return kInvalidOption;
}

std::wstring &CWallViewOptManager::GetValue(std::wstring &out, const std::wstring &id) const
{
    std::shared_lock<std::shared_mutex> g(m_lock);
    out = ValueLocked(id);
    return out;
}

bool CWallViewOptManager::Has(const std::wstring &id) const { return GetValue(id) != kInvalidOption; }

void CWallViewOptManager::SetValue(const std::wstring &id, const std::wstring &value)
{
    std::unique_lock<std::shared_mutex> g(m_lock);
    auto it = std::find_if(m_current.params.begin(), m_current.params.end(),
                           [&](const PROPERTY_ITEM &p) { return p.oid == id; });
    // An unknown id is ignored: no option is ever created here.
    if (it == m_current.params.end())
        return;
    // Kept before the overwrite, because the swap below hands it to the other key.
    const std::wstring old = it->value;
    // "-1" resets; it names no combination, so it never swaps either.
    it->value = value == L"-1" ? it->defaultValue : value;
    bool isKey = false;
    for (const wchar_t *k : kWndKeyIds)
        isKey = isKey || id == k;
    if (!isKey)
        return;
    // The auxiliary keys never share a combination: taking another key's
    // combination swaps the two.
    for (const wchar_t *k : kWndKeyIds) {
        if (id == k)
            continue;
        // With WT_LSP on "VK_CONTROL" and WT_DSP on "VK_SHIFT", setting WT_LSP to "VK_SHIFT"
        // leaves WT_DSP on "VK_CONTROL".
        for (auto &p : m_current.params) {
            if (p.oid == k && p.value == value) {
                p.value = old;
                return;
            }
        }
    }
}

bool CWallViewOptManager::GetBool(const std::wstring &id) const
{
    const std::wstring v = GetValue(id);
    if (v == kInvalidOption)
        return false;
    if (IsSameTextNoCase(v, L"true"))
        return true;
    if (IsSameTextNoCase(v, L"false"))
        return false;
    // Other text counts as a number: "2" is true, "0" and text without leading digits are false.
    return LeadingNumber(v) != 0;
}

std::int32_t CWallViewOptManager::GetInt(const std::wstring &id) const
{
    const std::wstring v = GetValue(id);
    // A missing option and a stored 0 look the same here; Has tells them apart.
    return v == kInvalidOption ? 0 : LeadingNumber(v);
}

std::int32_t CWallViewOptManager::GetWndType(const std::wstring &id) const
{
    const std::wstring v = GetValue(id);
    return v == kInvalidOption ? 0 : Str2WindowType(v.c_str());
}

std::wstring &CWallViewOptManager::GetWndTypeByKeys(std::wstring &out, const std::wstring &def) const
{
    std::shared_lock<std::shared_mutex> g(m_lock);
    std::list<std::wstring> held;
    for (const auto &k : m_supportKeys)
        if (IsKeyDown(k.value))
            held.push_back(k.key);
    if (held.empty()) {
        out = def;
        return out;
    }
    // SortedKeys returns sorted lists, so the held keys need the same order for the comparison.
    held.sort();
    // When keys are held but no combination matches, the result is empty, not `def`. The match is
    // exact: one extra supported key held down prevents it.
    out.clear();
    for (const auto &e : m_hotKeys)
        if (SortedKeys(e.keys) == held) {
            out = e.wndType;
            break;
        }
    return out;
}

void CWallViewOptManager::RestoreSnapshot()
{
    std::unique_lock<std::shared_mutex> g(m_lock);
    m_current.params = m_snapshot.params;
    m_current.groups = m_snapshot.groups;
    m_current.radiogroups = m_snapshot.radiogroups;
    RebuildWndHotKeyInfo();
}

void CWallViewOptManager::ApplyValues(std::map<std::wstring, std::wstring> values)
{
    {
        std::unique_lock<std::shared_mutex> g(m_lock);
        // Resets are resolved first, in this function's own copy of the map, so the pass below
        // only has to assign. Unlike SetValue, it swaps nothing.
        for (auto &[id, value] : values)
            if (value == L"-1")
                for (const auto &p : m_current.params)
                    if (p.oid == id) {
                        value = p.defaultValue;
                        break;
                    }
        for (auto &p : m_current.params)
            if (auto it = values.find(p.oid); it != values.end())
                p.value = it->second;
        RebuildWndHotKeyInfo();
    }
    // SaveConfig takes the lock itself, so the block above must have released it or this thread
    // would deadlock.
    SaveConfig();
}

// The caller holds the lock exclusively.
void CWallViewOptManager::RebuildWndHotKeyInfo()
{
    const PROPERTY_GROUP *group = nullptr;
    for (const auto &gr : m_current.groups)
        if (gr.oid == L"WndHotkeySettings") {
            group = &gr;
            break;
        }
    if (!group)
        return;
    for (const auto &p : m_current.params) {
        const bool member = std::any_of(group->members.begin(), group->members.end(),
                                        [&](const PROPERTY_GROUP_MEMBER &m) { return m.oid == p.oid; });
        if (!member)
            continue;
        const std::size_t at = p.oid.rfind(L"WndKey_");
        // 7 is the length of "WndKey_": "WndKey_WT_LSP" becomes "WT_LSP". An id without the prefix
        // is used whole.
        const std::wstring type = at == std::wstring::npos ? p.oid : p.oid.substr(at + 7);
        const std::list<std::wstring> keys = SortedKeys(p.value);
        auto it = std::find_if(m_hotKeys.begin(), m_hotKeys.end(),
                               [&](const WND_HOTKEY_INFO &e) { return SortedKeys(e.keys) == keys; });
        // When two parameters name the same keys in whatever order, the later one takes over the
        // entry, so a combination stands in the table once.
        if (it != m_hotKeys.end()) {
            it->wndType = type;
        } else {
            WND_HOTKEY_INFO e;
            e.keys = p.value;
            e.wndType = type;
            m_hotKeys.push_back(std::move(e));
        }
    }
}

std::list<WND_HOTKEY_INFO> CWallViewOptManager::HotKeyTable() const
{
    // The list is returned as a copy, so callers can walk it without the lock.
    std::shared_lock<std::shared_mutex> g(m_lock);
    return m_hotKeys;
}

std::list<WND_SUPPORT_KEY> CWallViewOptManager::SupportedKeys() const
{
    std::shared_lock<std::shared_mutex> g(m_lock);
    return m_supportKeys;
}

} // namespace wallview
