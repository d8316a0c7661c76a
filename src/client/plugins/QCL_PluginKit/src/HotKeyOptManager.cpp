// The hot-key option manager base (see HotKeyOptManager.h).
#include <QCL_PluginKit/HotKeyOptManager.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <chrono>
#include <system_error>

namespace pluginkit {

namespace {
// Reads the live set from a "PluginSupportHotKey" element.
void ReadSet(wire::xmlprotocol_node &set, PLUGIN_HOTKEYS &live)
{
    set.read_attr_string(L"strModifier", live.text); // missing: empty
    // A missing nModifier leaves the modifier already in the live set, whereas a missing
    // strModifier empties its text.
    if (set.has_attr(L"nModifier"))
        set.read_attr_uint(L"nModifier", live.modifier);
    wire::xmlprotocol_node list = set.child(L"HotKeyList");
    // In each key text1 is the key's own text, text2 the bound resource's id and text3 its name.
    // SaveHotKeyXml writes the same attributes, so both must change together.
    list.read_item_list(live.keys, [](wire::xmlprotocol_node &item, HOTKEY_DATA &key) {
        item.read_attr_string(L"strKey", key.text1);
        item.read_attr_string(L"ResourceID", key.text2);
        item.read_attr_string(L"ResourceName", key.text3);
        if (item.has_attr(L"nKey"))
            item.read_attr_uint(L"nKey", key.key);
    });
}

// Converts to UTF-16 units, splitting code points above 0xFFFF into surrogate pairs. For 0x1F600
// the remainder is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00.
// Where wchar_t has 16 bits, existing pairs pass through unchanged.
std::u16string ToU16(const std::wstring &s)
{
    std::u16string out;
    for (wchar_t c : s) {
        const auto v = static_cast<std::uint32_t>(c);
        if (v >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v));
        }
    }
    return out;
}
} // namespace

CBaseHotKeyOptManager::CBaseHotKeyOptManager()
{
    m_groupTitle = getLangDesc(L"QCL_PluginKit", L"IDS_STR_HOTKEY");
}

CBaseHotKeyOptManager::~CBaseHotKeyOptManager() = default;

// One modifier serves the whole set and must match exactly; a combination with an additional
// modifier finds nothing. The first key with the code wins, and `out` is left untouched when 0 is
// returned.
int CBaseHotKeyOptManager::GetHotKeyResourceID(std::uint32_t modifier, std::uint32_t key, std::wstring &out) const
{
    if (modifier != m_live.modifier)
        return 0;
    for (const auto &k : m_live.keys)
        if (k.key == key) {
            // The id may be empty, as SetHotKeyResource leaves it for an unbound key, and the
            // result is still 1. Callers have to test the id as well.
            out = k.text2;
            return 1;
        }
    return 0;
}

void CBaseHotKeyOptManager::RegisterCommonHotKey(std::uint32_t modifier, std::uint32_t key, HOTKEY_CALLBACK callback)
{
    COMMON_HOTKEY h;
    h.modifier = modifier;
    h.key = key;
    h.callback = callback;
    RegisterSupportHotKey_Common(&h);
}

void CBaseHotKeyOptManager::RegisterPluginHotKeys(const GUID *plugin, HOTKEY_CALLBACK callback)
{
    // A null plug-in id keeps the one already in the live set.
    if (plugin)
        m_live.plugin = *plugin;
    m_live.callback = callback;
    RegisterPluginSupportHotKey(&m_live);
}

// Fills the live set from the settings file or, failing that, from the default text, and returns 0
// when neither can be used. It also sets m_folder, which SaveHotKeyXml builds its path from, so it
// belongs before the first save.
int CBaseHotKeyOptManager::LoadHotKeyConfig()
{
    std::filesystem::path module = m_moduleFolder;
    if (module.empty()) {
        // Without a folder set beforehand, the settings go beside the module that contains
        // getLangDesc, found through that function's address.
        const std::wstring dir = shared::win32::GetModuleDirectory(shared::win32::GetModuleHandleFromAddress(
            reinterpret_cast<const void *>(&getLangDesc)));
        if (dir.empty())
            return 0;
        module = dir;
    }
    m_folder = module / ".SetHotKey";
    std::error_code ec;
    // An error here is not reported: if the folder cannot be made, the file does not load and the
    // defaults below apply.
    std::filesystem::create_directories(m_folder, ec);
    if (!m_fileName.empty()) {
        const std::filesystem::path file = m_folder / m_fileName;
        wire::xmlprotocol_node doc;
        if (doc.load_file(file)) {
            wire::xmlprotocol_node set = doc.child(L"PluginSupportHotKey");
            ReadSet(set, m_live);
            return 1;
        }
        // Tells a file that exists but does not load from one that was never written. The former
        // is renamed by appending ".bad." and the time in seconds, so "keys.xml" keeps its
        // contents under another name when the next save writes a new "keys.xml".
        if (std::filesystem::exists(file, ec)) {
            const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            std::filesystem::path aside = file;
            aside += L".bad." + std::to_wstring(stamp);
            std::filesystem::rename(file, aside, ec);
            LogHelper::GetInstance()->Warn(L"CBaseHotKeyOptManager::LoadHotKeyConfig", __LINE__,
                                           L"{} does not parse; set aside, defaults used", file.wstring());
        }
    }
    if (m_defaultText.empty())
        return 0;
    // The default text is UTF-8 and is parsed as UTF-16. The load call takes a size in bytes,
    // hence the multiplication: 100 units are passed as 200.
    const std::u16string text = ToU16(shared::UTF8ToUTF16(m_defaultText));
    wire::xmlprotocol_node doc;
    doc.load(text.data(), text.size() * sizeof(char16_t));
    if (!doc)
        return 0;
    wire::xmlprotocol_node set = doc.child(L"PluginSupportHotKey");
    ReadSet(set, m_live);
    return 1;
}

// Writes the live set, including changes made by SetHotKeyResource since the load. Returns 0
// without a file name or when the file cannot be written.
int CBaseHotKeyOptManager::SaveHotKeyXml()
{
    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::create_directories(m_folder, ec);
    if (m_fileName.empty())
        return 0;
    wire::xmlprotocol_node doc;
    doc.create_root(L"result");
    wire::xmlprotocol_node set = doc.child(L"PluginSupportHotKey");
    set.write_attr_string(L"strModifier", m_live.text);
    set.write_attr_int64(L"nModifier", m_live.modifier);
    wire::xmlprotocol_node list = set.child(L"HotKeyList");
    for (const auto &k : m_live.keys) {
        wire::xmlprotocol_node item(list.element().append_child("item"), 1);
        item.write_attr_string(L"strKey", k.text1);
        item.write_attr_int64(L"nKey", k.key);
        item.write_attr_string(L"ResourceID", k.text2);
        item.write_attr_string(L"ResourceName", k.text3);
    }
    if (!doc.save_file(m_folder / m_fileName)) {
        LogHelper::GetInstance()->Error(L"CBaseHotKeyOptManager::SaveHotKeyXml", __LINE__, L"{} could not be written",
                                        (m_folder / m_fileName).wstring());
        return 0;
    }
    return 1;
}

// The pointer leads into the page description's parameters and is invalid once GetXmlUI clears and
// rebuilds them.
PROPERTY_ITEM *CBaseHotKeyOptManager::FindHotKeyItem(const std::wstring &keyText)
{
    for (PROPERTY_ITEM &item : m_description.params)
        if (item.oid == keyText)
            return &item;
    return nullptr;
}

// Binds a key on the page and in the live set together, in memory only; SaveHotKeyXml makes it
// lasting. GetXmlUI must have run first, because a key without a page item is ignored. An empty
// name removes the binding.
void CBaseHotKeyOptManager::SetHotKeyResource(const std::wstring &keyText, const std::wstring &resourceName)
{
    PROPERTY_ITEM *item = FindHotKeyItem(keyText);
    if (!item)
        return;
    item->value = resourceName;
    for (HOTKEY_DATA &k : m_live.keys) {
        if (k.text1 != keyText)
            continue;
        k.text3 = resourceName;
        std::shared_ptr<TVK_RESOURCE> found;
        // Cleared before the look-up, so that an empty or unknown name does not leave the previous
        // resource's id behind. An unknown name is still kept in text3.
        k.text2.clear();
        if (!resourceName.empty() && FindLocalResourceByName(m_bindableType, resourceName, found) && found)
            k.text2 = found->oid;
        break;
    }
}

std::wstring &CBaseHotKeyOptManager::GetXmlUI(std::wstring &out)
{
    // Keeps the live set as it was when the page was built, before SetHotKeyResource changes it.
    m_snapshot = m_live;
    m_description.params.clear();
    if (m_description.groups.empty()) {
        // Derived managers make their group in Initialize; one is made here
        // when they have not, so the members have a home.
        PROPERTY_GROUP g;
        g.oid = L"HotKeySettings";
        g.name = m_groupTitle;
        m_description.groups.push_back(g);
    }
    // The group itself survives between calls, so its members are emptied here; otherwise each
    // rebuild would list every key again.
    m_description.groups.front().members.clear();
    out.clear();
    m_bindable.clear();
    // Resources that could not be read are no "every binding is gone": each
    // key keeps its binding as its choice, so that the page's save keeps it.
    const std::uint64_t read = EnumLocalResourceByType(m_bindableType, m_bindable);
    const bool unread = (read & 0xFFFFFFFFu) != 0;
    if (unread && LogHelper::GetInstance())
        LogHelper::GetInstance()->Error(L"CBaseHotKeyOptManager::GetXmlUI", __LINE__,
                                        L"the bindable resources could not be read: {}", ReadFailureText(L"%s", read));
    for (const auto &k : m_live.keys) {
        PROPERTY_ITEM item;
        item.oid = k.text1;
        item.name = k.text1;
        item.type = L"string";
        item.ui = L"combox";
        // The empty choice comes first and lets the user leave a key unbound.
        item.options.emplace_back(L"", L"");
        if (unread && !k.text3.empty()) {
            item.options.emplace_back(k.text3, k.text3);
            item.value = k.text3;
        }
        for (const auto &r : m_bindable) {
            if (!r || !IsChoiceEnabled(r))
                continue;
            item.options.emplace_back(r->name, r->name);
            // The binding is matched by name, not by id, and the value is set once. If the
            // resource is gone or not enabled as a choice, the page shows the key as unbound while
            // the live set keeps the binding.
            if (item.value.empty() && r->name == k.text3)
                item.value = r->name;
        }
        m_description.params.push_back(std::move(item));
        // The member refers to its parameter by the key text, the same string as the item's oid,
        // which FindHotKeyItem also searches for.
        m_description.groups.front().members.emplace_back(k.text1, false);
    }
    WriteXmlUIElement(m_description, L"result", kXmlUIParams | kXmlUIGroups, out);
    return out;
}

} // namespace pluginkit
