// The hot-key option manager base that the wall view, the layout and the
// plan plug-ins share: a plug-in's hot keys (one modifier, keys bound to
// resources such as modes or plans), kept in a file in ".SetHotKey/" beside
// the plug-in, with built-in defaults, registered with the client core, and
// offered to the system options as an option description (one drop-down per
// key listing the resources it may be bound to).
//
// The file: root "result" (version 1), one "PluginSupportHotKey" with
// "strModifier" and "nModifier", its "HotKeyList" one "item" per key
// ("strKey", "nKey", "ResourceID", "ResourceName"). Written atomically; a
// file that does not parse is set aside (renamed ".bad.<time>") before the
// defaults are used, so the operator's bindings are never silently lost.
//
// GUI thread only; no lock of its own.
#pragma once

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>

namespace pluginkit {

class CBaseHotKeyOptManager {
public:
    CBaseHotKeyOptManager();
    virtual ~CBaseHotKeyOptManager();

    virtual void UpdateHotKeyView() {}
    virtual void SetHotKeyView(void *view) { m_view = view; }
    // 1 with the first bound key's resource id in out; 0 for another modifier
    // or a key not in the set (out untouched).
    virtual int GetHotKeyResourceID(std::uint32_t modifier, std::uint32_t key, std::wstring &out) const;
    virtual void RegisterCommonHotKey(std::uint32_t modifier, std::uint32_t key, HOTKEY_CALLBACK callback);
    virtual void RegisterPluginHotKeys(const GUID *plugin, HOTKEY_CALLBACK callback);
    virtual void OnHotKey(std::uint32_t modifier, std::uint32_t key) = 0;
    // The option description ("result" with "param" and "group"); takes the
    // snapshot a page's reset returns to.
    virtual std::wstring &GetXmlUI(std::wstring &out);
    virtual void Initialize() = 0;
    // 0 with an empty file name (the folder is made all the same) or when
    // the file could not be written (the old file stays whole).
    virtual int SaveHotKeyXml();
    // 1 when the file or the defaults were read.
    virtual int LoadHotKeyConfig();

    // The page's choice for a key: the page item of that key takes the name
    // as its value (no such item: nothing changes), and the first key of
    // that text is bound to the cached resource of the bindable type with
    // that name (its id; no such resource: the key is left unbound, id empty).
    void SetHotKeyResource(const std::wstring &keyText, const std::wstring &resourceName);
    // The page item of a key text, or null (items exist after GetXmlUI).
    PROPERTY_ITEM *FindHotKeyItem(const std::wstring &keyText);

    // ---- For derived managers and tests -------------------------------------------------------
    // The plug-in's folder (default: the folder of the module this code is in).
    void SetModuleFolder(const std::filesystem::path &folder) { m_moduleFolder = folder; }
    std::filesystem::path Folder() const { return m_folder; }
    void SetFileName(const std::wstring &name) { m_fileName = name; }
    void SetDefaultText(std::string utf8) { m_defaultText = std::move(utf8); }
    void SetBindableType(std::int32_t type) { m_bindableType = type; }
    // Whether a resource is offered as a binding: the plan plug-in leaves its
    // disabled plans out; the base offers every one.
    virtual bool IsChoiceEnabled(const std::shared_ptr<TVK_RESOURCE> &) const { return true; }
    PLUGIN_HOTKEYS &LiveSet() { return m_live; }
    const PLUGIN_HOTKEYS &Snapshot() const { return m_snapshot; }
    XMLUI_DESCRIPTION &Description() { return m_description; }
    const std::wstring &GroupTitle() const { return m_groupTitle; }

protected:
    XMLUI_DESCRIPTION m_description;
    std::filesystem::path m_folder;
    std::wstring m_fileName;
    std::wstring m_groupTitle;
    std::int32_t m_bindableType = 0;
    std::string m_defaultText;
    PLUGIN_HOTKEYS m_snapshot;
    PLUGIN_HOTKEYS m_live;
    void *m_view = nullptr;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_bindable;

private:
    std::filesystem::path m_moduleFolder;
};

} // namespace pluginkit
