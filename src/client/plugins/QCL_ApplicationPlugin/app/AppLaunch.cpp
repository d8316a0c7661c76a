// The application plug-in's work without the tool bar (see AppLaunch.h).
#include "app/AppLaunch.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/AtomicFile.h>

#include <QString>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appplugin {

namespace {

// The texts object is a function-local static, built on the first call and shared from then on, so
// the four forwarding functions below work on one state.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kAppPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC",
                                         L"Application", L"Application plugin for TVK6.0");
    return texts;
}

// Wide strings cross to UTF-8 here for pugixml, file names and access(), and Wide brings such text
// back.
std::string Utf8(const std::wstring &s) { return QString::fromStdWString(s).toStdString(); }
std::wstring Wide(const char *s) { return QString::fromUtf8(s).toStdWString(); }

// Blanks separate, double quotes group (the quotes themselves dropped).
std::vector<std::wstring> SplitArguments(const std::wstring &text)
{
    // No escape character exists, and quotes may open or close in the middle of a word. For
    // example, -a "b c" x"y z" gives three arguments: -a, then b c, then xy z. A quote left open
    // takes the rest of the text, blanks included, into the last argument.
    std::vector<std::wstring> out;
    std::wstring current;
    // The flag any records that an argument has begun, even if it holds no characters yet. Without
    // it a quoted empty argument ("") would be lost, while a run of several blanks still yields
    // nothing.
    bool quoted = false, any = false;
    for (wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && std::iswspace(c)) {
            if (any)
                out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out.push_back(current);
    return out;
}

} // namespace

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }
// dllGetPluginData calls this before Descriptor, in that order.
void EnsureTexts() { Texts().Ensure(); }
PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }
std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

// Only the word true counts, in any letter case. An empty text, as from a missing bValid
// attribute, or a 1 is not valid.
bool APPLICATION_ITEM::Valid() const
{
    return QString::fromStdWString(valid).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// The outermost element may have any name, since only its AppList child is looked up. Text that
// does not parse, empty text included, or a missing AppList gives an empty list and no error.
std::vector<APPLICATION_ITEM> ParseApplicationList(const std::wstring &itemXml)
{
    std::vector<APPLICATION_ITEM> out;
    pugi::xml_document doc;
    if (!doc.load_string(Utf8(itemXml).c_str()))
        return out;
    const pugi::xml_node list = doc.first_child().child("AppList");
    for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        // pugixml returns an empty string for a missing attribute, so an incomplete entry is still
        // listed, with empty fields.
        APPLICATION_ITEM a;
        a.name = Wide(item.attribute("value").value());
        a.path = Wide(item.attribute("DirPath").value());
        a.icon = Wide(item.attribute("IconPath").value());
        a.valid = Wide(item.attribute("bValid").value());
        a.extra = Wide(item.attribute("ExtraData").value());
        out.push_back(a);
    }
    return out;
}

// The configured applications come first, in the order of the XML, and the locally installed
// program follows them if both its executable and its icon exist.
std::vector<APPLICATION_ITEM> ReadApplicationList(const std::filesystem::path &localAppData)
{
    std::wstring item;
    GetOidAllValueFromXML(L"AppList", item, L"App");
    std::vector<APPLICATION_ITEM> out = ParseApplicationList(item);
    const std::filesystem::path base = localAppData / "Rivu Veze" / "VaziROV";
    std::error_code ec;
    // An empty base folder would turn the paths into relative ones, looked up in the current
    // directory, hence the first test. The error_code overloads make an unreadable folder count as
    // absent instead of throwing.
    if (!localAppData.empty() && std::filesystem::exists(base / "Bin" / "VaziROV", ec) &&
        std::filesystem::exists(base / "Source" / "DeskTop.ico", ec)) {
        APPLICATION_ITEM v;
        v.name = Text(L"IDS_NW_SOFTNAME", L"VaziROV");
        v.path = (base / "Bin" / "VaziROV").wstring();
        v.icon = (base / "Source" / "DeskTop.ico").wstring();
        v.valid = L"true";
        out.push_back(v);
    }
    return out;
}

// The result carries extra in every case. With no current wall, or an id that does not lead to a
// wall resource, the other fields keep their defaults.
WALL2APP_INFO CurrentWallInfo(const std::wstring &extra)
{
    WALL2APP_INFO info;
    info.extra = extra;
    std::wstring wallId;
    InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wallId);
    std::shared_ptr<TVK_RESOURCE> found;
    if (wallId.empty() || !FindLocalResourceByID(RT_WALL, wallId, found))
        return info;
    // The cast gives null both for an empty pointer and for a resource of another type, so one
    // test covers the two.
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
        WALL2APP_PROCESSOR e;
        e.beginX = p.beginindex.x;
        e.beginY = p.beginindex.y;
        e.endX = p.endindex.x;
        e.endY = p.endindex.y;
        // A processor that cannot be resolved still gets its entry: the begin and end indexes come
        // from the wall itself, and only model and ip stay empty.
        std::shared_ptr<TVK_RESOURCE> proc;
        if (FindLocalResourceByID(RT_PROCESSOR, p.oid, proc))
            if (const auto *device = dynamic_cast<const PROCESSOR_RESOURCE *>(proc.get())) {
                e.model = device->model;
                CCtrlString(device->ctrlstring).GetHostName(e.ip);
            }
        info.processors.push_back(e);
    }
    return info;
}

std::string Wall2AppDocument(const WALL2APP_INFO &info)
{
    pugi::xml_document doc;
    // The declaration must be the first node. As the document holds its own, pugixml's save does
    // not add another.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node result = doc.append_child("result");
    result.append_attribute("version") = "1";
    pugi::xml_node w = result.append_child("Wall2AppData").append_child("wall2appinfo");
    auto text = [&w](const char *name, const std::string &value) { w.append_child(name).text() = value.c_str(); };
    text("name", Utf8(info.name));
    text("row", std::to_string(info.rows));
    text("column", std::to_string(info.columns));
    text("unitwidth", std::to_string(info.unitWidth));
    text("unitheight", std::to_string(info.unitHeight));
    text("wallwidth", std::to_string(info.wallWidth));
    text("wallheight", std::to_string(info.wallHeight));
    text("extraData", Utf8(info.extra));
    pugi::xml_node list = w.append_child("list");
    for (const WALL2APP_PROCESSOR &p : info.processors) {
        pugi::xml_node item = list.append_child("item");
        pugi::xml_node begin = item.append_child("beginindex");
        begin.append_attribute("x") = p.beginX;
        begin.append_attribute("y") = p.beginY;
        pugi::xml_node end = item.append_child("endindex");
        end.append_attribute("x") = p.endX;
        end.append_attribute("y") = p.endY;
        item.append_child("model").text() = Utf8(p.model).c_str();
        item.append_child("ip").text() = Utf8(p.ip).c_str();
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// On success written names the new file and error is untouched; on failure it is the other way
// round. The caller owns the file, which is not deleted here.
bool WriteWall2AppFiles(const WALL2APP_INFO &info, const std::filesystem::path &runtimeDir,
                        const std::filesystem::path &programDir, std::filesystem::path &written,
                        std::string &error)
{
    const std::filesystem::path folder = runtimeDir / "tvk_Wall2App";
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) {
        // Only a missing folder is created; any other lstat failure ends here. The short circuit
        // leaves errno with the call that failed, so the message fits either case.
        if (errno != ENOENT || mkdir(folder.c_str(), 0700) != 0) {
            error = "cannot make " + folder.string() + ": " + std::system_category().message(errno);
            return false;
        }
        // The first lstat failed and left st unfilled, so the new folder is read again for the
        // checks below.
        if (lstat(folder.c_str(), &st) != 0) {
            error = folder.string() + ": " + std::system_category().message(errno);
            return false;
        }
    }
    // Another user's folder or a link to elsewhere would hand the file (and
    // the wall's layout) to someone else.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        error = folder.string() + " is not a folder of this user";
        return false;
    }
    // A folder from an earlier run may have wider permissions, and the umask can narrow those of a
    // new one.
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
        error = folder.string() + ": " + std::system_category().message(errno);
        return false;
    }
    // mkstemp replaces the six X in place, so from then on pattern holds the real file name.
    std::string pattern = (folder / "wall2app_XXXXXX").string();
    const int fd = mkstemp(pattern.data()); // mode 0600
    if (fd < 0) {
        error = "cannot make a file in " + folder.string() + ": " + std::system_category().message(errno);
        return false;
    }
    const std::string document = Wall2AppDocument(info);
    std::size_t done = 0;
    // A write may take only part of the data: if 600 of 1000 bytes go out, the next round starts
    // at byte 600 with 400 left. An interrupted call is repeated.
    while (done < document.size()) {
        const ssize_t n = ::write(fd, document.data() + done, document.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is built before close and unlink, as both may change errno.
            error = pattern + ": " + std::system_category().message(errno);
            ::close(fd);
            ::unlink(pattern.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    written = pattern;
    // The copy beside the program is a convenience: a failure is skipped.
    plexa::os::WriteFileAtomic(programDir / "Application.xml", document);
    return true;
}

std::vector<std::wstring> LaunchArguments(const std::filesystem::path &file, const std::wstring &extra)
{
    std::vector<std::wstring> out{L"-path=" + file.wstring()};
    for (std::wstring &a : SplitArguments(extra))
        out.push_back(std::move(a));
    return out;
}

// An empty result means the program was started; otherwise the text is the reason for the failure.
std::wstring StartProgram(const std::wstring &path, const std::vector<std::wstring> &arguments)
{
    const std::string program = Utf8(path);
    // The starter reports a failed start without its reason: the reason of a
    // program that cannot be run is read here first.
    if (access(program.c_str(), X_OK) != 0)
        return Wide(std::system_category().message(errno).c_str());
    // The program's own path is the first word of the command line, ahead of the arguments.
    std::wstring commandLine = pluginkit::QuotedArgument(path);
    for (const std::wstring &a : arguments)
        commandLine += L" " + pluginkit::QuotedArgument(a);
    // Clearing errno keeps a value left by an earlier call from being reported as the reason. If
    // the starter fails and sets none, ENOEXEC stands in, so the failure text never describes
    // error 0, a success.
    errno = 0;
    if (shared::win32::RunAppWithCommand(path.c_str(), commandLine.c_str(), nullptr))
        return {};
    return Wide(std::system_category().message(errno ? errno : ENOEXEC).c_str());
}

} // namespace appplugin
