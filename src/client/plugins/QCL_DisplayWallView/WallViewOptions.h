// The wall view's operator options (CWallViewOptManager): confirmations, the
// default window type, the auxiliary window keys and the colours of units,
// borders, uncontrolled areas and windows by type. Held as an option
// description, stored in "optconfig.xml" in the plug-in's folder, with the
// built-in defaults (UTF-8 with byte-order mark) compiled into the plug-in.
//
// Any thread: one reader/writer lock guards everything; no call reaches other
// wall-view components while holding it.
#pragma once

#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <filesystem>
#include <list>
#include <map>
#include <shared_mutex>
#include <string>

namespace wallview {

inline constexpr wchar_t kInvalidOption[] = L"##INVALID!";

struct WND_SUPPORT_KEY {
    virtual ~WND_SUPPORT_KEY() = default;
    std::int32_t value = 0;
    std::wstring key;
};

struct WND_HOTKEY_INFO {
    virtual ~WND_HOTKEY_INFO() = default;
    std::wstring keys;     // "VK_CONTROL+VK_SHIFT"
    std::wstring wndType;  // "WT_LSP", "WT_DSP", "MULTI_SELECT"
};

class CWallViewOptManager {
public:
    virtual ~CWallViewOptManager() = default;

    // The folder of "optconfig.xml" (created when missing). Tests point it
    // anywhere; the plug-in gives its own ".displaywallview/".
    void SetFolder(const std::filesystem::path &folder);
    std::filesystem::path Folder() const;

    // From the file; a file that does not parse is set aside (renamed with
    // ".bad" and a time stamp) before the defaults are used. False when even
    // the defaults cannot be had.
    bool LoadConfig();
    // Written atomically (temporary file, rename). False when it could not be.
    bool SaveConfig();
    // Snapshot for the page's reset, and the description as one line of XML
    // with root "result" ("param", "group", "radiogroup").
    std::wstring &GetXmlUI(std::wstring &out);
    std::wstring &GetValue(std::wstring &out, const std::wstring &id) const;
    std::wstring GetValue(const std::wstring &id) const
    {
        std::wstring v;
        return GetValue(v, id);
    }
    void SetValue(const std::wstring &id, const std::wstring &value);
    bool GetBool(const std::wstring &id) const;
    std::int32_t GetInt(const std::wstring &id) const;
    std::int32_t GetWndType(const std::wstring &id) const;
    // The window-type name of the auxiliary keys held now, else `def`.
    std::wstring &GetWndTypeByKeys(std::wstring &out, const std::wstring &def) const;
    void RestoreSnapshot();
    void ApplyValues(std::map<std::wstring, std::wstring> values);
    // Whether the option exists.
    bool Has(const std::wstring &id) const;
    // The built-in defaults as shipped (UTF-8 with byte-order mark).
    static std::string DefaultText();

    // Split at '+', empty parts dropped, sorted.
    static std::list<std::wstring> SortedKeys(const std::wstring &combination);
    std::list<WND_HOTKEY_INFO> HotKeyTable() const;
    std::list<WND_SUPPORT_KEY> SupportedKeys() const;

private:
    bool ReadText(const std::string &utf8);
    void RebuildWndHotKeyInfo();
    std::wstring ValueLocked(const std::wstring &id) const;

    mutable std::shared_mutex m_lock;
    XMLUI_DESCRIPTION m_snapshot;
    std::list<WND_HOTKEY_INFO> m_hotKeys;
    std::list<WND_SUPPORT_KEY> m_supportKeys;
    std::filesystem::path m_folder;
    XMLUI_DESCRIPTION m_current;
};

} // namespace wallview
