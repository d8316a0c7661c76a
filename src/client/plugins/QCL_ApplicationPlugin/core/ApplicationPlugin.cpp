// The application plug-in (see ApplicationPlugin.h).
#include "core/ApplicationPlugin.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PluginKit/PaneRequests.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/AtomicFile.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QCoreApplication>
#include <QImage>

#include <pugixml.hpp>

#include <sstream>
#include <system_error>

namespace appplugin {

namespace {

// Turns the site's program list into tool-bar buttons and starts a pressed button's program with a
// description of the current wall. CApplicationModule is the singleton that ties the free
// functions together: Start reads the list and registers MainEvent, which calls AddButtons, and
// AddButtons fills the maps that Launch looks up. Launch then asks for the current wall id, passes
// it through DescribeWall and WriteWall2AppFiles, and builds the command line from the path of the
// file written. An empty path ends the launch, so no program starts without its description. Stop
// removes the handlers and empties the list and both maps.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kApplicationPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC",
                                         L"Application", L"Application plugin for TVK6.0");
    return texts;
}

// A missing attribute, or a null node, gives an empty string, because pugixml returns empty
// handles instead of failing.
std::wstring Attr(const pugi::xml_node &n, const char *name)
{
    return pugi::as_wide(n.attribute(name).value());
}

// A command-line argument that stays one argument (quotes group, \" is a quote).
std::wstring Quoted(const std::wstring &text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        // Both characters need the escape, since the backslash is itself the escape sign inside
        // the quotes: say "hi" becomes "say \"hi\"", and a\b becomes "a\\b".
        if (c == L'"' || c == L'\\')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// The context is unused because Start registers with nullptr; the module is reached through
// Instance instead.
void MainEvent(MONITOR_EVENT *event, void *)
{
    if (!event || !event->event)
        return;
    if (IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_DOWN)) {
        // Only a result of 1, this plug-in's own button, leads to AddButtons. Presses meant for
        // others end at the return below.
        if (pluginkit::OwnToolbarButtonEvent(event, kApplicationPluginGuid) == 1)
            CApplicationModule::Instance().AddButtons();
        return;
    }
    CApplicationModule::Instance().AddButtons();
}

std::int32_t OnButton(std::int32_t commandId, std::int32_t *, std::int32_t)
{
    CApplicationModule::Instance().Launch(commandId);
    return 0;
}

} // namespace

// ---- Texts ----------------------------------------------------------------------------------------

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }
void EnsureTexts() { Texts().Ensure(); }
PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }
std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

// ---- The configured programs ------------------------------------------------------------------------

std::vector<APPLICATION_ITEM> ParseApplicationList(const std::wstring &itemXml)
{
    std::vector<APPLICATION_ITEM> out;
    pugi::xml_document doc;
    // Empty text and text that is not well-formed XML both end here with an empty list, so a
    // broken setting gives no configured programs, not an error.
    if (itemXml.empty() || !doc.load_string(pugi::as_utf8(itemXml).c_str()))
        return out;
    // The root element may have any name; only its AppList child matters. If either is absent the
    // handle is null and the loop runs zero times.
    const pugi::xml_node list = doc.first_child().child("AppList");
    // Only children named "item" are taken. The braces follow the member order of APPLICATION_ITEM
    // (name, path, icon, valid, extra), so a reordering there must be repeated here. Invalid items
    // are kept too and are dropped later in AddButtons.
    for (pugi::xml_node n = list.child("item"); n; n = n.next_sibling("item"))
        out.push_back({Attr(n, "value"), Attr(n, "DirPath"), Attr(n, "IconPath"), Attr(n, "bValid"),
                       Attr(n, "ExtraData")});
    return out;
}

bool IsValidApplication(const APPLICATION_ITEM &item) { return pluginkit::SameTextNoCase(item.valid, L"true"); }

// ---- The wall description ------------------------------------------------------------------------------

WALL2APP_INFO DescribeWall(const std::wstring &wallId)
{
    WALL2APP_INFO info;
    std::shared_ptr<TVK_RESOURCE> found;
    // An empty id, which Launch passes on when nobody answers its query, skips the lookup and
    // yields the record with its zero defaults.
    if (wallId.empty() || !FindLocalResourceDetailByID(RT_WALL, wallId, found))
        return info;
    // The store hands back the base type, so the cast confirms that the record really is a wall
    // before its fields are read.
    const auto *wall = dynamic_cast<const WALL_RESOURCE *>(found.get());
    if (!wall)
        return info;
    info.name = wall->name;
    info.rows = wall->row;
    info.columns = wall->column;
    info.unitWidth = wall->unitwidth;
    info.unitHeight = wall->unitheight;
    info.wallWidth = wall->wallwidth;
    info.wallHeight = wall->wallheight;
    for (const WALL_PROCESSOR &p : wall->pro) {
        // The position comes from the wall itself, so a processor that the store does not know
        // still gets an entry, with model and ip left empty.
        WALL2APP_PROCESSOR entry{p.beginindex.x, p.beginindex.y, p.endindex.x, p.endindex.y, {}, {}};
        std::shared_ptr<TVK_RESOURCE> proc;
        if (FindLocalResourceByID(RT_PROCESSOR, p.oid, proc))
            if (const auto *device = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(proc.get())) {
                entry.model = device->model;
                CCtrlString(device->ctrlstring).GetHostName(entry.ip);
            }
        info.processors.push_back(entry);
    }
    return info;
}

// Builds the document in memory and returns its bytes, so that both files written by
// WriteWall2AppFiles hold the same text. info.extra must already be set, because DescribeWall
// leaves it empty and Launch fills it in.
std::string Wall2AppXml(const WALL2APP_INFO &info)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    pugi::xml_node result = doc.append_child("result");
    result.append_attribute("version") = "1";
    pugi::xml_node w = result.append_child("Wall2AppData").append_child("wall2appinfo");
    // pugixml escapes markup characters when saving, so a name such as A&B is stored as A&amp;B
    // and needs no preparation here.
    auto text = [&w](const char *name, const std::wstring &value) {
        w.append_child(name).text().set(pugi::as_utf8(value).c_str());
    };
    auto number = [&w](const char *name, std::uint32_t value) { w.append_child(name).text().set(value); };
    text("name", info.name);
    number("row", info.rows);
    number("column", info.columns);
    number("unitwidth", info.unitWidth);
    number("unitheight", info.unitHeight);
    number("wallwidth", info.wallWidth);
    number("wallheight", info.wallHeight);
    text("extraData", info.extra);
    // The list element is written even when there are no processors, so its presence does not
    // depend on the wall.
    pugi::xml_node list = w.append_child("list");
    for (const WALL2APP_PROCESSOR &p : info.processors) {
        pugi::xml_node item = list.append_child("item");
        pugi::xml_node begin = item.append_child("beginindex");
        begin.append_attribute("x") = p.beginX;
        begin.append_attribute("y") = p.beginY;
        pugi::xml_node end = item.append_child("endindex");
        end.append_attribute("x") = p.endX;
        end.append_attribute("y") = p.endY;
        item.append_child("model").text().set(pugi::as_utf8(p.model).c_str());
        item.append_child("ip").text().set(pugi::as_utf8(p.ip).c_str());
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::filesystem::path WriteWall2AppFiles(const WALL2APP_INFO &info, const std::filesystem::path &runtimeDir,
                                         const std::filesystem::path &programDir, std::string *error)
{
    const std::string folder = (runtimeDir / "tvk_Wall2App").string();
    // Another user's folder, or a link planted in its place, is refused.
    if (!plexa::os::EnsurePrivateDirectory(folder, error))
        return {};
    std::string path;
    // The helper creates the file and returns it already open, with its name in path. Writing goes
    // through this descriptor, so the file is not opened a second time by name.
    const int fd = plexa::os::CreatePrivateTempFile(folder, "wall2app_", "", &path);
    if (fd < 0) {
        if (error)
            *error = "cannot make a file in " + folder;
        return {};
    }
    const std::string xml = Wall2AppXml(info);
    const bool written = plexa::os::WriteDescriptor(fd, xml.data(), xml.size());
    // The descriptor is closed before the result is tested, so neither outcome leaks it.
    plexa::os::CloseDescriptor(fd);
    if (!written) {
        // A partly written file is removed, and the empty path returned below tells Launch to
        // stop.
        plexa::os::UnlinkFile(path);
        if (error)
            *error = "cannot write " + path;
        return {};
    }
    // The copy beside the program is a convenience: one that cannot be
    // written is skipped.
    plexa::os::WriteFileAtomic(programDir / "Application.xml", xml);
    return path;
}

// The program and the path argument are quoted so that blanks do not split them, while the extra
// text is appended as it stands so that it can supply several arguments. Program /opt/my app/view,
// file /run/w1 and extra -f "a b" give: "/opt/my app/view" "-path=/run/w1" -f "a b".
std::wstring LaunchCommandLine(const std::wstring &program, const std::filesystem::path &file,
                               const std::wstring &extra)
{
    std::wstring line = Quoted(program) + L" " + Quoted(L"-path=" + file.wstring());
    if (!extra.empty())
        line += L" " + extra;
    return line;
}

// ---- The module ----------------------------------------------------------------------------------------

CApplicationModule::CApplicationModule()
{
    // The folders are functions called at each use, not values fixed here. Qt can name the
    // application folder only once its application object exists, which need not be so when the
    // singleton is built.
    programDir = [] { return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()); };
    runtimeDir = [] { return plexa::os::RuntimeDir(); };
    tell = [](const std::wstring &text) { CSUIMsgBox(nullptr, text.c_str(), L"", 0); };
}

CApplicationModule &CApplicationModule::Instance()
{
    static CApplicationModule module;
    return module;
}

void CApplicationModule::ReadApplications()
{
    m_apps.clear();
    std::wstring text;
    GetOidAllValueFromXML(L"AppList", text, L"App");
    m_apps = ParseApplicationList(text);
    // The site's own desktop program, when it is installed for this user.
    const std::filesystem::path home = plexa::os::LocalAppDataDir() / "Rivu Veze" / "VaziROV";
    // The error_code overload of exists does not throw: a folder that cannot be examined counts as
    // not installed. Both the icon and the program must be there.
    std::error_code ec;
    if (std::filesystem::exists(home / "Source" / "DeskTop.ico", ec) &&
        std::filesystem::exists(home / "Bin" / "VaziROV", ec))
        m_apps.push_back({Text(L"IDS_NW_SOFTNAME", L"VaziROV"), (home / "Bin" / "VaziROV").wstring(),
                          (home / "Source" / "DeskTop.ico").wstring(), L"true", L""});
}

std::int32_t CApplicationModule::Start()
{
    // The texts come first, because ReadApplications looks up the VaziROV caption through Text.
    EnsureTexts();
    ReadApplications();
    // Without this flag a second Start would register MainEvent again; Stop resets it so that a
    // later Start can register anew.
    if (!m_listening) {
        RegisterMonitorEvent(&EVENT_MAIN_WND_CREATED, &kApplicationPluginGuid, &MainEvent, nullptr);
        RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &kApplicationPluginGuid, &MainEvent, nullptr);
        m_listening = true;
    }
    return 1;
}

void CApplicationModule::Stop()
{
    // No event may reach the library once it is unloaded.
    if (m_listening) {
        RemoveMonitorEvent(&EVENT_MAIN_WND_CREATED, &MainEvent);
        RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &MainEvent);
        m_listening = false;
    }
    m_apps.clear();
    m_programs.clear();
    m_commands.clear();
}

void CApplicationModule::AddButtons()
{
    // Ids are given to valid programs only and without gaps: with three programs of which the
    // second is invalid, the first gets 5024 and the third 5025.
    std::int32_t command = kFirstCommandId;
    for (const APPLICATION_ITEM &app : m_apps) {
        if (!IsValidApplication(app))
            continue;
        TOOLBAR_BUTTON_DESC desc;
        desc.commandId = command;
        // The descriptor points into the item's own string, so m_apps must not change while the
        // button is being added.
        desc.text = app.name.c_str();
        desc.click = &OnButton;
        desc.module = kPluginFile;
        std::wstring picture = app.icon;
        // Loading the picture is the test of whether it is usable: a path that is empty, absent or
        // not a readable image falls back to the common one.
        if (picture.empty() || QImage(QString::fromStdWString(picture)).isNull())
            picture = (programDir() / "Skin" / "toolbar" / "Application.png").wstring();
        pluginkit::AddPluginToolbarButton(kApplicationPluginGuid, desc, 0, picture);
        // Later calls find these keys present and emplace keeps the old entries, so repeated
        // events leave the maps as they were. Stop has to clear them before a changed list can
        // take the same ids.
        m_commands.emplace(command, app.path);
        m_programs.emplace(app.path, app);
        ++command;
    }
}

void CApplicationModule::Launch(std::int32_t commandId)
{
    const auto command = m_commands.find(commandId);
    // An id that AddButtons did not record is ignored without a message.
    if (command == m_commands.end())
        return;
    const std::wstring program = command->second;
    std::wstring wallId;
    // The answer comes back through the pointer to wallId. If it stays empty the launch still goes
    // on, with an empty wall description.
    InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wallId);
    WALL2APP_INFO info = DescribeWall(wallId);
    for (const auto &[path, app] : m_programs)
        if (pluginkit::SameTextNoCase(path, program)) {
            // The extra text serves twice: it is written into the file as extraData and appended
            // to the command line, so it must be set before both steps.
            info.extra = app.extra;
            break;
        }
    const std::wstring warn = Text(L"IDS_STR_WARN_INFO", L"The program could not be started.");
    std::string reason;
    const std::filesystem::path file = WriteWall2AppFiles(info, runtimeDir(), programDir(), &reason);
    if (file.empty()) {
        tell(warn + L"\r\n" + pugi::as_wide(reason));
        return;
    }
    if (shared::win32::RunAppWithCommand(program.c_str(), LaunchCommandLine(program, file, info.extra).c_str(), nullptr))
        return;
    std::error_code ec;
    // The reason shown is derived from whether the path exists, not taken from the failed call: a
    // program that is present is reported with the system's text for EACCES, an absent one with
    // that for ENOENT.
    const int error = std::filesystem::exists(std::filesystem::path(program), ec) ? EACCES : ENOENT;
    tell(warn + L"\r\n" + pugi::as_wide(std::system_category().message(error)));
}

} // namespace appplugin
