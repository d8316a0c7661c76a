// Operation-result makers: trees of failed elements (a window done stands as
// the path to a failed step under it), their text rendering and the detail
// text of one logged operation.
#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_LogBrowser/LogTexts.h>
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
#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <utility>
#include <vector>

namespace logbrowser {
namespace {

constexpr int kWallType = 7; // RT_WALL

bool Fails(std::uint64_t code) { return (code & 0xFFFFFFFFu) != 0; }

// A step failed, or one below it did: the result window keeps a done step
// as the path to a failure under it, and so does the log's text.
bool FailsBelow(const std::list<OPERATION_ERROR_INFO> &steps)
{
    return std::any_of(steps.begin(), steps.end(), [](const OPERATION_ERROR_INFO &step) {
        return Fails(step.status) || FailsBelow(step.subroutine);
    });
}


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
    if (IsResourceChange(code))
        return ResultKind::Resource;
    return ResultKind::Device;
}

bool IsResourceChange(int code)
{
    // The queries and changes whose detail is one result per record: the
    // master logs the deletions from a group (0x2014) and with their group
    // (0x2016), the copies (0x2013) and updates (0x2017) as it logs 0x2008.
    return (code >= 0x2005 && code <= 0x2009) || code == 0x2013 || code == 0x2014 || code == 0x2016 ||
           code == 0x2017;
}

bool IsResourceDeletion(int code) { return code == 0x2008 || code == 0x2014 || code == 0x2016; }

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
    m_hiddenSignal = getLangDesc(m_module, L"IDS_STR_HIDDENSIGNAL");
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
        if (!Fails(entry.status) && !FailsBelow(entry.subroutine))
            continue;
        std::wstring names;
        AppendResourceNames(entry.type, {entry.oid}, names);
        const std::wstring status = GetStatusText(entry.status);
        std::wstring line;
        if (names.empty()) {
            // A step naming no device (type 0) has no device part; one naming
            // no operation either is its status alone, as in the result
            // window, never an operation part with nothing in it.
            const std::wstring typeText = entry.type == 0 ? std::wstring() : DeviceType2LocalStr(entry.type);
            if (!typeText.empty())
                line = Fill(m_deviceOperStatus, {typeText, entry.action, status});
            else if (entry.action.find_first_not_of(L" \t") != std::wstring::npos)
                line = Fill(m_operStatus, {entry.action, status});
            else
                line = Fill(m_signalStatus, {status});
        } else {
            line = Fill(m_deviceOperStatus, {names, entry.action, status});
        }
        pugi::xml_node step = AddLine(parent, line);
        // The refusing device's or service's own words, under its step.
        if (!entry.reason.empty() && Fails(entry.status))
            AddLine(step, entry.reason);
        AddDeviceLines(step, entry.subroutine);
    }
}

void CErrorXMLMaker::AddWindowLines(pugi::xml_node parent, const std::list<WndOpResultTree> &list)
{
    for (const WndOpResultTree &entry : list) {
        // A window done keeps its line when a device step under it failed
        // (a matrix without a release command left its output showing the
        // signal): the result window shows it as the path to that step,
        // and the log says what the operator was told.
        if (!Fails(entry.status) && !FailsBelow(entry.statustree))
            continue;
        std::wstring line;
        if (entry.window && !entry.window->spathroad.empty()) {
            // A hop naming its signal by the device input it enters by: the
            // signal found there (none found: one the user may not see).
            std::list<WND_SPATH_NODE> road = entry.window->spathroad;
            bool unfound = false;
            for (WND_SPATH_NODE &hop : road)
                if (const auto at = RoadSignalEntry(hop)) {
                    FindLocalSignalAtEntry(*at, hop.src.oid);
                    unfound = unfound || hop.src.oid.empty();
                }
            const auto groups = RoadResourcesByType(road);
            std::wstring names;
            for (const auto &[type, ids] : groups) {
                AppendResourceNames(type, ids, names);
                // A signal the user may not see is not in his store: said
                // so, neither left out silently nor named.
                if (type == RT_SIGNAL && (unfound || std::any_of(ids.begin(), ids.end(), [this](const std::wstring &id) {
                                              const auto it = m_cache.find(id);
                                              return !id.empty() && (it == m_cache.end() || !it->second);
                                          }))) {
                    if (!names.empty())
                        names += L"/";
                    names += m_hiddenSignal;
                }
            }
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

CResErrorXMLMaker::CResErrorXMLMaker(const std::list<RESOURCE_ERROR_INFO> *list, bool deletion) : m_list(list)
{
    m_line = getLangDesc(m_module, L"IDS_ERROR_RESOURCESTATUS");
    m_title = getLangDesc(m_module, deletion ? L"IDS_STR_RESOURCEDELETE" : L"IDS_STR_RESOURCEOPER");
}

void CResErrorXMLMaker::Build(std::wostream &out, bool text)
{
    m_tree.reset();
    pugi::xml_node root = AddLine(m_tree, m_title);
    if (m_list)
        for (const RESOURCE_ERROR_INFO &entry : *m_list)
            if (Fails(entry.status))
                // A record the master named by id only is shown by its id.
                AddLine(root, Fill(m_line, {entry.resource.name.empty() ? entry.resource.oid : entry.resource.name,
                                            GetStatusText(entry.status)}));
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
    return L"<not found>";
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

template <class List, class Maker, class Parse, class... Args>
std::wstring Render(const std::wstring &detail, Parse parse, Args... args)
{
    List list;
    parse(detail, list);
    Maker maker(&list, args...);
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

namespace {

// A text of module "DULUI", or the English text when the module lacks it.
std::wstring DulText(const wchar_t *key, const wchar_t *english)
{
    std::wstring text = getLangDesc(L"DULUI", key);
    return text.empty() || text == key ? std::wstring(english) : text;
}

std::wstring LocalOf(const std::wstring &utc)
{
    std::wstring in = utc, out;
    UTCStringToLocalString(in, out);
    return out.empty() ? utc : out;
}

std::wstring Attr(pugi::xml_node n, const char *name) { return pugi::as_wide(n.attribute(name).value()); }
std::wstring Child(pugi::xml_node n, const char *name) { return pugi::as_wide(n.child_value(name)); }

// The type's text in the program's module (the client's own texts when
// another program, a test, loads this library); empty when neither has one.
std::wstring TypeText(int type)
{
    if (type == 0)
        return {};
    for (const std::wstring &module : {ProgramTextModule(), std::wstring(L"PlexaExplorer")}) {
        const std::wstring text = GetResourceTypeText(type, module);
        if (!text.empty() && text != GetResourceTypeText(0, module))
            return text;
    }
    return {};
}

// A type the resource-type texts leave out (room equipment, KVM boxes,
// sending boxes…) by its code's name ("RT_CREATOR"), which the program's
// texts name; empty when none does.
std::wstring TypeTextByCodeName(const std::wstring &codeName)
{
    for (const std::wstring &module : {ProgramTextModule(), std::wstring(L"PlexaExplorer")})
        if (const std::wstring &text = getLangDesc(module, codeName); !text.empty())
            return text;
    return {};
}

// The text of XML character data: the five entities and numeric references.
std::wstring UnescapeXml(const std::wstring &text)
{
    pugi::xml_document doc;
    if (!doc.load_string(("<x>" + Utf8(text) + "</x>").c_str()))
        return text;
    return pugi::as_wide(doc.child("x").child_value());
}

// An action's text ("COMMAND_USER_LOGIN" -> "User login"), the code's name
// when the texts have none.
std::wstring ActionText(const std::wstring &code)
{
    const std::wstring text = GetActionText(code);
    return text.empty() ? code : text;
}

// The lines of a tree whose root reads `title` and whose children read `lines`.
std::wstring TreeText(const std::wstring &title, const std::vector<std::wstring> &lines)
{
    pugi::xml_document tree;
    pugi::xml_node root = tree.append_child("item");
    root.append_attribute("desc").set_value(Utf8(title).c_str());
    for (const std::wstring &line : lines)
        root.append_child("item").append_attribute("desc").set_value(Utf8(line).c_str());
    return RenderTreeText(root);
}

// A row that stands for many requests of one user: its successes of one
// command ("done": log-ins, log-outs), or its failed or refused requests
// ("refused"), each action with its count. A row of an earlier version
// (no kind) counted failures.
std::wstring CollapsedText(pugi::xml_node c)
{
    const std::wstring kind = Attr(c, "kind");
    const std::wstring count = Attr(c, "count"), first = LocalOf(Attr(c, "first")), last = LocalOf(Attr(c, "last"));
    if (kind == L"done")
        return Fill(DulText(L"IDS_STR_LOG_COLLAPSED_DONE",
                            L"%s successful requests \"%s\" of this user from %s to %s are counted in this row."),
                    {count, ActionText(Attr(c, "lastaction")), first, last});
    if (kind == L"refused") {
        std::vector<std::wstring> lines;
        for (pugi::xml_node a : c.children("action")) {
            const std::wstring name = Attr(a, "name");
            lines.push_back(Fill(DulText(L"IDS_STR_LOG_COLLAPSED_ACTION", L"%s: %s"),
                                 {name.empty() ? DulText(L"IDS_STR_LOG_COLLAPSED_OTHERS", L"Other requests")
                                               : ActionText(name),
                                  Attr(a, "count")}));
        }
        return TreeText(Fill(DulText(L"IDS_STR_LOG_COLLAPSED_REFUSED",
                                     L"%s failed or refused requests of this user from %s to %s are counted in this "
                                     L"row:"),
                             {count, first, last}),
                        lines);
    }
    return Fill(DulText(L"IDS_STR_LOG_COLLAPSED",
                        L"%s failed or refused requests of this user from %s to %s are counted in this row (the "
                        L"last: %s)."),
                {count, first, last, ActionText(Attr(c, "lastaction"))});
}

// The line that says a stored detail was cut (the master marks it with a
// last <cut kept="K" of="N"/>); empty for a whole one.
std::wstring CutLine(pugi::xml_node root)
{
    const pugi::xml_node cut = root.child("cut");
    if (!cut)
        return {};
    if (Attr(cut, "of").empty())
        return Fill(DulText(L"IDS_STR_LOG_CUT_OLD",
                            L"This detail was stored cut at %s characters; what they hold is shown above."),
                    {Attr(cut, "kept")});
    return Fill(DulText(L"IDS_STR_LOG_CUT",
                        L"This detail was cut: %s of its %s characters are kept; what they hold is shown above."),
                {Attr(cut, "kept"), Attr(cut, "of")});
}

// The records a change that succeeded names, one line each: the type and
// the name (the id when the answer carried no name); an option and its
// new value.
void AddChangedLines(pugi::xml_node parent, pugi::xml_node record, std::vector<std::wstring> &lines)
{
    for (pugi::xml_node item = record.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::wstring type = Attr(item, "type");
        const std::wstring oid = Attr(item, "oid").empty() ? Child(item, "oid") : Attr(item, "oid");
        if (!type.empty() && type != L"RT_NOTSUPPORTED") {
            std::wstring typeText = TypeText(Str2ResourceType(type.c_str()));
            if (typeText.empty())
                typeText = TypeTextByCodeName(type);
            if (typeText.empty())
                typeText = type;
            const std::wstring name = Attr(item, "name").empty() ? oid : Attr(item, "name");
            lines.push_back(Fill(DulText(L"IDS_STR_LOG_RECORD", L"%s: %s"), {typeText, name}));
        } else if (!oid.empty() && !Child(item, "action").empty()) {
            lines.push_back(Fill(DulText(L"IDS_STR_LOG_OPTION", L"Option %s: %s"), {oid, Child(item, "action")}));
        }
        AddChangedLines(parent, item, lines);
    }
}

// The text of one stored detail, parsed into doc when xml (RenderLogDetail
// without the line of a cut).
std::wstring RenderLogDocument(const std::wstring &command, const std::wstring &detail, bool xml,
                               const pugi::xml_document &doc)
{
    if (!xml) {
        // A log-in's detail is the client program it named; any other text
        // is shown as it stands.
        if (Str2TVKCmd(command.c_str()) == 0x1002) // COMMAND_USER_LOGIN
            return Fill(DulText(L"IDS_STR_LOG_CLIENT", L"Client program: %s"), {detail});
        return detail + L"\r\n";
    }
    if (pugi::xml_node collapsed = doc.child("collapsed"))
        return CollapsedText(collapsed);
    pugi::xml_node response = doc.child("response");
    const std::uint64_t status = response ? std::strtoull(response.child_value("status"), nullptr, 10) : 0;
    if (response && response.child("status") && !Fails(status)) {
        // A change that succeeded: what it changed.
        std::vector<std::wstring> lines;
        AddChangedLines(response, response.child("record"), lines);
        return lines.empty() ? std::wstring() : TreeText(DulText(L"IDS_STR_LOG_CHANGED", L"Changed"), lines);
    }
    const int code = Str2TVKCmd(command.c_str());
    std::wstring text;
    switch (ResultKindOf(code)) {
    case ResultKind::Mode:
        text = Render<std::list<MODE_ERROR_INFO>, CModeErrorXMLMaker>(detail, toModeErrorInfoSTL);
        break;
    case ResultKind::Window:
        text = Render<std::list<WND_ERROR_INFO>, CWndErrorXMLMaker>(detail, toWndErrorInfoSTL);
        break;
    case ResultKind::Resource:
        text = Render<std::list<RESOURCE_ERROR_INFO>, CResErrorXMLMaker>(detail, toResourceErrorInfoSTL,
                                                                         IsResourceDeletion(code));
        break;
    case ResultKind::Device:
        text = Render<std::list<OPERATION_ERROR_INFO>, CDevErrorXMLMaker>(detail, toErrorInfoSTL);
        break;
    }
    // A failure the master explained in words rather than per element: the
    // words are its reason.
    std::wstring words = pugi::as_wide(doc.select_node("//errorinfo").node().child_value());
    if (words.empty()) {
        // Stored as the text of the record: "<errorinfo>...</errorinfo>".
        const std::wstring inner = pugi::as_wide(response.child("record").child_value());
        const std::wstring open = L"<errorinfo>", close = L"</errorinfo>";
        const auto at = inner.find(open), end = inner.rfind(close);
        if (at != std::wstring::npos && end != std::wstring::npos && end > at)
            words = UnescapeXml(inner.substr(at + open.size(), end - at - open.size()));
    }
    const auto firstBreak = text.find(L"\r\n");
    const bool onlyTitle = firstBreak == std::wstring::npos || firstBreak + 2 == text.size();
    if (onlyTitle && !words.empty())
        text += L"┗━" + words + L"\r\n";
    else if (onlyTitle)
        // The result column may say "the lines below say why": a failure
        // whose detail named no element and no reason says that much.
        text += L"┗━" + DulText(L"IDS_STR_LOG_NOREASON", L"The master gave no reason for this failure.") + L"\r\n";
    return text;
}

} // namespace

std::wstring RenderLogDetail(const std::wstring &command, const std::wstring &detail)
{
    if (detail.empty())
        return {};
    pugi::xml_document doc;
    const bool xml = detail.front() == L'<' && doc.load_string(Utf8(detail).c_str());
    std::wstring text = RenderLogDocument(command, detail, xml, doc);
    // What the master kept of a detail it had to cut says so.
    if (xml)
        if (const std::wstring cut = CutLine(doc.document_element()); !cut.empty())
            text += cut + L"\r\n";
    return text;
}

std::wstring LogDetailText(const std::wstring &command, const std::wstring &key, unsigned timeoutMs)
{
    std::wstring detail;
    if (!FetchLogDetail(key, timeoutMs, detail))
        return {};
    return RenderLogDetail(command, detail);
}

} // namespace logbrowser
