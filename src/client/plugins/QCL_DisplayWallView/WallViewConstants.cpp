// Constant tables and the configuration item reader of the wall view.
#include "WallViewConstants.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <pugixml.hpp>

#include <filesystem>

namespace wallview {

// Packs events for the event bus, names the window style bits and looks up single configuration
// items in an XML file. The functions share no state: the style table is built once at first use,
// while each configuration lookup parses its file anew and leaves the caller's value alone when it
// finds nothing.
void RaiseWallViewEvent(const GUID &event, void *in, std::int32_t inSize, void *out, std::int32_t outSize)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &kWallViewPluginGuid;
    e.in = in;
    e.inSize = inSize;
    e.out = out;
    e.outSize = outSize;
    InvokeTVKEvent(&e);
}

const std::map<std::uint32_t, std::wstring> &WindowStyleNames()
{
    static const std::map<std::uint32_t, std::wstring> names{{1, L"SHOW"},       {2, L"CAPTION"}, {4, L"FRAME"},
                                                             {8, L"TOPMOST"},    {16, L"BOTTOMMOST"},
                                                             {32, L"PLAY"},      {64, L"LOCKED"}};
    return names;
}

void ReadConfigItem(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                    std::wstring &value)
{
    if (key.empty())
        return;
    std::wstring folder;
    GetModuleFilePath(nullptr, folder);
    const std::filesystem::path file = std::filesystem::path(folder) / fileName;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return;
    // The document holds UTF-8 text, so key and attribute name are converted once, before the
    // loop.
    const std::string k = pugi::as_utf8(key);
    const std::string a = attribute.empty() ? std::string("value") : pugi::as_utf8(attribute);
    for (pugi::xml_node item : doc.child("result").child("config").children("item")) {
        if (k != item.attribute("oid").value())
            continue;
        if (pugi::xml_attribute at = item.attribute(a.c_str()))
            value = pugi::as_wide(at.value());
        // The first item with this oid ends the search even when it lacks the attribute, so a
        // later duplicate is never consulted.
        return;
    }
}

} // namespace wallview
