// Colour-temperature mode files and attribute item lists (see LedModes.h).
#include "LedModes.h"

#include "LedXml.h"
#include "SdkEnv.h"
#include "ZadCommon.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <sstream>

namespace ledsdk {

namespace {

// The attributes of a mode value item, in the order they are written: one
// table serves the writer and the reader.
const std::pair<const wchar_t *, std::wstring LED_MODE_VALUE::*> kModeValueAttrs[] = {
    {L"strModeType", &LED_MODE_VALUE::strModeType},
    {L"curValue", &LED_MODE_VALUE::curValue},
    {L"min", &LED_MODE_VALUE::min},
    {L"max", &LED_MODE_VALUE::max},
};

std::string ModeUtf8(const std::wstring &text)
{
    std::string out;
    if (!text.empty())
        w2utf8(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}

// The items under the root's `container` child, each read by `one`.
template <class List, class ReadOne> void ReadAttrList(const std::wstring &text, const wchar_t *container, List &list, ReadOne one)
{
    Node root;
    LoadText(root, text);
    if (!root)
        return;
    Node data = root.child(container);
    data.read_node_list(list, one);
}

} // namespace

std::filesystem::path ColorTempModeFilePath() { return HostStateFolder() / kColorTempModeFile; }

std::filesystem::path ColorTempModeReadPath()
{
    std::filesystem::path stored = ColorTempModeFilePath();
    std::error_code ec;
    if (std::filesystem::exists(stored, ec))
        return stored;
    // A copy put beside the programs (before the modes were ever stored).
    return HostProgramFolder() / kColorTempModeFile;
}

bool SaveModeValueFile(const std::filesystem::path &path, const std::list<LED_MODE_VALUE> &list, std::string *error)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = 1;
    pugi::xml_node data = root.append_child("VData");
    for (const auto &entry : list) {
        pugi::xml_node item = data.append_child("item");
        for (const auto &[name, field] : kModeValueAttrs)
            item.append_attribute(ModeUtf8(name).c_str()) = ModeUtf8(entry.*field).c_str();
    }
    std::ostringstream out;
    // pugixml's declaration carries the version and no encoding.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    // The state folder holds no "LEDSDK_XML" until the first mode is stored.
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        if (!std::filesystem::create_directory(folder, ec) && !std::filesystem::is_directory(folder)) {
            if (error)
                *error = "cannot make " + folder.string() + ": " + ec.message();
            return false;
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    return plexa::os::WriteFileAtomic(path, out.str(), error);
}

bool SaveCustomMode(std::list<LED_MODE_VALUE> &modes, const std::wstring &value)
{
    for (auto &m : modes)
        if (TextEqualsNoCase(m.strModeType, kCustomLightMode))
            m.curValue = value;
    std::string error;
    if (SaveModeValueFile(ColorTempModeFilePath(), modes, &error))
        return true;
    ZadLog("the colour-temperature mode file cannot be written: " + error);
    return false;
}

void ParseModeValueList(const std::wstring &text, std::list<LED_MODE_VALUE> &list)
{
    ReadAttrList(text, L"VData", list, [](Node &item, LED_MODE_VALUE &v) {
        for (const auto &[name, field] : kModeValueAttrs)
            item.read_attr_string(name, v.*field);
    });
}

void ParseModeRgbList(const std::wstring &text, std::list<LED_MODE_RGB> &list)
{
    ReadAttrList(text, L"VData", list, [](Node &item, LED_MODE_RGB &v) {
        item.read_attr_string(L"strModeType", v.strModeType);
        item.read_attr_uint(L"R", v.R);
        item.read_attr_uint(L"G", v.G);
        item.read_attr_uint(L"B", v.B);
    });
}

void ParseSenderModeList(const std::wstring &text, std::list<LED_SENDER_MODE> &list)
{
    ReadAttrList(text, L"data", list, [](Node &item, LED_SENDER_MODE &v) {
        item.read_attr_string(L"senderIP", v.senderIP);
        item.read_attr_int(L"nMSMode", v.nMSMode);
        item.read_attr_string(L"WallID", v.WallID);
    });
}

} // namespace ledsdk
