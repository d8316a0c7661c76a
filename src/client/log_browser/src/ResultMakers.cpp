// Operation-result makers: trees of failed elements, their text rendering
// and the detail text of one logged operation.
#include <QCL_LogBrowser/ResultMakers.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Format.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <cwctype>
#include <sstream>
#include <utility>
#include <vector>

namespace logbrowser {
namespace {

constexpr int kWallType = 7; // RT_WALL

bool Fails(std::uint64_t code) { return (code & 0xFFFFFFFFu) != 0; }


std::wstring Fill(const std::wstring &format, std::vector<ui::FormatArg> args)
{
    return ui::FormatLangText(format, args);
}

std::string Utf8(const std::wstring &text) { return pugi::as_utf8(text); }

// Writes the pugixml document (UTF-8) into a wide stream.
struct WideWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), size); }
};

void RenderNode(pugi::xml_node node, std::wstring &prefix, std::wstring &out)
{
    for (; node; node = node.next_sibling("item")) {
        out += prefix;
        out += pugi::as_wide(node.attribute("desc").value());
        out += L"\r\n";
        pugi::xml_node first = node.child("item");
        if (!first)
            continue;
        if (prefix.empty())
            prefix = L"┗━";
        else if (node.next_sibling("item"))
            prefix.insert(prefix.size() - 2, L"┃ ");
        else
            prefix.insert(0, L"  ");
        RenderNode(first, prefix, out);
        if (prefix.size() >= 4) {
            prefix[prefix.size() - 4] = prefix[prefix.size() - 2];
            prefix[prefix.size() - 3] = prefix[prefix.size() - 1];
            prefix.resize(prefix.size() - 2);
        }
    }
}

} // namespace

ResultKind ResultKindOf(int code)
{
    if (code == 0x3009 || code == 0x3013 || code == 0x3022)
        return ResultKind::Mode;
    if (code >= 0x3001 && code <= 0x3013)
        return ResultKind::Window;
    if (code >= 0x2005 && code <= 0x2009)
        return ResultKind::Resource;
    return ResultKind::Device;
}

std::wstring RenderTreeText(pugi::xml_node root)
{
    std::wstring out, prefix;
    if (root)
        RenderNode(root, prefix, out);
    return out;
}

// ---- Base --------------------------------------------------------------------------------------

CErrorXMLMaker::CErrorXMLMaker()
{
    m_signalName = getLangDesc(m_module, L"IDS_STR_SIGNALNAME");
    m_operStatus = getLangDesc(m_module, L"IDS_STR_OPERSTATUS");
    m_deviceOperStatus = getLangDesc(m_module, L"IDS_STR_DEVICEOPERSTATUS");
    m_signalStatus = getLangDesc(m_module, L"IDS_STR_SIGNALSTATUS");
}

CErrorXMLMaker::~CErrorXMLMaker() = default;

void CErrorXMLMaker::Build(std::wostream &, bool) {}

std::wstring CErrorXMLMaker::GetStatusText(std::uint64_t code)
{
    std::wstring text;
    TVKStatus2Str(text, static_cast<unsigned>(code & 0xFFFFFFFFu), static_cast<unsigned>(code >> 32));
    return text;
}

pugi::xml_node CErrorXMLMaker::AddLine(pugi::xml_node parent, const std::wstring &line)
{
    pugi::xml_node item = parent.append_child("item");
    item.append_attribute("desc").set_value(Utf8(line).c_str());
    return item;
}

void CErrorXMLMaker::AppendResourceNames(int type, const std::list<std::wstring> &ids, std::wstring &text)
{
    auto append = [&text](const std::wstring &name) {
        if (name.empty())
            return;
        if (!text.empty())
            text += L"/";
        text += name;
    };
    std::list<const std::wstring *> missing;
    for (const std::wstring &id : ids) {
        if (id.empty())
            continue;
        auto it = m_cache.find(id);
        if (it != m_cache.end()) {
            if (it->second)
                append(it->second->name);
        } else if (std::none_of(missing.begin(), missing.end(), [&id](const std::wstring *m) { return *m == id; })) {
            missing.push_back(&id);
        }
    }
    if (missing.empty())
        return;
    std::list<std::shared_ptr<TVK_RESOURCE>> found;
    FindLocalMultiResourceByID(type, missing, found);
    for (const auto &r : found) {
        if (!r)
            continue;
        m_cache[r->oid] = r;
        append(r->name);
    }
    // An id the store does not know is not asked for again by this maker.
    for (const std::wstring *id : missing)
        m_cache.emplace(*id, nullptr);
}

void CErrorXMLMaker::AddDeviceLines(pugi::xml_node parent, const std::list<OPERATION_ERROR_INFO> &list)
{
    for (const OPERATION_ERROR_INFO &entry : list) {
        if (!Fails(entry.status))
            continue;
        std::wstring names;
        AppendResourceNames(entry.type, {entry.oid}, names);
        const std::wstring status = GetStatusText(entry.status);
        std::wstring line;
        if (names.empty()) {
            const std::wstring typeText = DeviceType2LocalStr(entry.type);
            line = typeText.empty() ? Fill(m_operStatus, {entry.action, status})
                                    : Fill(m_deviceOperStatus, {typeText, entry.action, status});
        } else {
            line = Fill(m_deviceOperStatus, {names, entry.action, status});
        }
        AddDeviceLines(AddLine(parent, line), entry.subroutine);
    }
}

void CErrorXMLMaker::AddWindowLines(pugi::xml_node parent, const std::list<WndOpResultTree> &list)
{
    for (const WndOpResultTree &entry : list) {
        if (!Fails(entry.status))
            continue;
        std::wstring line;
        if (entry.window && !entry.window->spathroad.empty()) {
            const auto groups = RoadResourcesByType(entry.window->spathroad);
            std::wstring names;
            for (const auto &[type, ids] : groups)
                AppendResourceNames(type, ids, names);
            if (!groups.empty())
                line = names + L"  ";
        }
        line += Fill(m_signalStatus, {GetStatusText(entry.status)});
        AddDeviceLines(AddLine(parent, line), entry.statustree);
    }
}

void CErrorXMLMaker::Write(std::wostream &out, bool text) const
{
    if (text) {
        out << RenderTreeText(m_tree.first_child());
        return;
    }
    WideWriter writer;
    m_tree.save(writer, PUGIXML_TEXT(""), pugi::format_raw, pugi::encoding_utf8);
    out << pugi::as_wide(writer.bytes);
}

// ---- Devices -----------------------------------------------------------------------------------

CDevErrorXMLMaker::CDevErrorXMLMaker(const std::list<OPERATION_ERROR_INFO> *list) : m_list(list)
{
    m_title = getLangDesc(m_module, L"IDS_STR_DEVICEOPERATION");
}

void CDevErrorXMLMaker::Build(std::wostream &out, bool text)
{
    m_tree.reset();
    pugi::xml_node root = AddLine(m_tree, m_title);
    if (m_list)
        AddDeviceLines(root, *m_list);
    Write(out, text);
}

// ---- Resources ---------------------------------------------------------------------------------

CResErrorXMLMaker::CResErrorXMLMaker(const std::list<RESOURCE_ERROR_INFO> *list) : m_list(list)
{
    m_line = getLangDesc(m_module, L"IDS_ERROR_RESOURCESTATUS");
    m_title = getLangDesc(m_module, L"IDS_STR_RESOURCEOPER");
}

void CResErrorXMLMaker::Build(std::wostream &out, bool text)
{
    m_tree.reset();
    pugi::xml_node root = AddLine(m_tree, m_title);
    if (m_list)
        for (const RESOURCE_ERROR_INFO &entry : *m_list)
            if (Fails(entry.status))
                AddLine(root, Fill(m_line, {entry.resource.name, GetStatusText(entry.status)}));
    Write(out, text);
}

// ---- Window results ----------------------------------------------------------------------------

CWndErrorXMLMaker::CWndErrorXMLMaker(const std::list<WND_ERROR_INFO> *list) : m_list(list)
{
    m_wall = getLangDesc(m_module, L"IDS_STR_WALLNAMESTATUS");
    m_preview = getLangDesc(m_module, L"IDS_ERROR_PREVIEWSTATUS");
    m_noWall = getLangDesc(m_module, L"IDS_ERROR_MDEVICESTATUS");
    m_title = getLangDesc(m_module, L"IDS_STR_WNDOPER");
}

std::wstring CWndErrorXMLMaker::GetWallName(const std::wstring &wallId, std::shared_ptr<TVK_RESOURCE> &slot)
{
    if (FindLocalResourceByID(kWallType, wallId, slot) && slot)
        return slot->name;
    slot.reset();
    return L"<无法查询>";
}

void CWndErrorXMLMaker::Build(std::wostream &out, bool text)
{
    m_tree.reset();
    pugi::xml_node root = AddLine(m_tree, m_title);
    if (m_list) {
        for (const WND_ERROR_INFO &entry : *m_list) {
            if (!Fails(entry.status))
                continue;
            const std::wstring status = GetStatusText(entry.status);
            std::wstring line;
            if (entry.oid.empty()) {
                line = Fill(m_noWall, {status});
            } else if (IsSameTextNoCase(entry.oid, PREVIEW_ID)) {
                line = Fill(m_preview, {status});
            } else {
                std::shared_ptr<TVK_RESOURCE> wall;
                line = Fill(m_wall, {GetWallName(entry.oid, wall), status});
            }
            AddWindowLines(AddLine(root, line), entry.window);
        }
    }
    Write(out, text);
}

// ---- Mode results ------------------------------------------------------------------------------

CModeErrorXMLMaker::CModeErrorXMLMaker(const std::list<MODE_ERROR_INFO> *list) : m_list(list)
{
    m_appLine = getLangDesc(m_module, L"IDS_ERROR_APPLICATIONNAMERESULT");
    m_localApp = getLangDesc(m_module, L"IDS_STR_LOCALAPPLICATION");
    m_wall = getLangDesc(m_module, L"IDS_STR_WALLNAMESTATUS");
    m_missingWall = getLangDesc(m_module, L"IDS_ERROR_DISPLAYWALLNOTEXIST");
    m_windowGroup = getLangDesc(m_module, L"IDS_STR_WNDOPER");
    m_title = getLangDesc(m_module, L"IDS_STR_MODEEXECUTERESULT");
}

void CModeErrorXMLMaker::Build(std::wostream &out, bool text)
{
    m_tree.reset();
    pugi::xml_node root = AddLine(m_tree, m_title);
    pugi::xml_node group = AddLine(root, m_windowGroup);
    if (m_list) {
        for (const MODE_ERROR_INFO &entry : *m_list) {
            if (!Fails(entry.status))
                continue;
            std::shared_ptr<TVK_RESOURCE> wall;
            if (!FindLocalResourceByID(kWallType, entry.wallid, wall) || !wall) {
                // One wall the client does not know must not hide the others.
                AddLine(group, m_missingWall);
                continue;
            }
            pugi::xml_node line = AddLine(group, Fill(m_wall, {wall->name, GetStatusText(entry.status)}));
            AddWindowLines(line, entry.open);
            AddWindowLines(line, entry.close);
        }
    }
    Write(out, text);
}

// ---- Detail text of one logged operation -----------------------------------------------------

namespace {

template <class List, class Maker, class Parse> std::wstring Render(const std::wstring &detail, Parse parse)
{
    List list;
    parse(detail, list);
    Maker maker(&list);
    std::wostringstream out;
    maker.Build(out, true);
    return out.str();
}

} // namespace

bool FetchLogDetail(const std::wstring &key, unsigned timeoutMs, std::wstring &detail)
{
    detail.clear();
    if (Fails(GetErrorXmlStringSTL(key, detail, timeoutMs))) {
        detail.clear();
        return false;
    }
    return true;
}

std::wstring RenderLogDetail(const std::wstring &command, const std::wstring &detail)
{
    const int code = Str2TVKCmd(command.c_str());
    switch (ResultKindOf(code)) {
    case ResultKind::Mode:
        return Render<std::list<MODE_ERROR_INFO>, CModeErrorXMLMaker>(detail, toModeErrorInfoSTL);
    case ResultKind::Window:
        return Render<std::list<WND_ERROR_INFO>, CWndErrorXMLMaker>(detail, toWndErrorInfoSTL);
    case ResultKind::Resource:
        return Render<std::list<RESOURCE_ERROR_INFO>, CResErrorXMLMaker>(detail, toResourceErrorInfoSTL);
    case ResultKind::Device:
        break;
    }
    return Render<std::list<OPERATION_ERROR_INFO>, CDevErrorXMLMaker>(detail, toErrorInfoSTL);
}

std::wstring LogDetailText(const std::wstring &command, const std::wstring &key, unsigned timeoutMs)
{
    std::wstring detail;
    if (!FetchLogDetail(key, timeoutMs, detail))
        return {};
    return RenderLogDetail(command, detail);
}

} // namespace logbrowser
