// The application plug-in: one tool-bar button per program the site lists
// in "PlexaExplorer.xml" (section "App", item "AppList"); a press writes a
// description of the wall the wall view shows and starts the program with
// it. No pane, no dialog.
//
// Launch: the program gets an argument list (never a shell) and no
// descriptor of the client: its path, "-path=<file>" as one argument, then
// its extra text split as a command line is (blanks separate, double quotes
// group). The file is new, made with mode 0600 in the private folder
// "tvk_Wall2App" (0700) of the user's runtime folder; a folder that is a
// link or another user's is refused and nothing starts. The same text goes
// to "Application.xml" beside the client program (written whole or not at
// all). A program that cannot start shows "IDS_STR_WARN_INFO" and the
// system's reason. GUI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace appplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_ApplicationPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_ApplicationPlugin.so";
// {B3FB8668-9A39-4B1C-A0BC-F6ED0A46C0D1}
inline constexpr GUID kApplicationPluginGuid = {
    0xB3FB8668, 0x9A39, 0x4B1C, {0xA0, 0xBC, 0xF6, 0xED, 0x0A, 0x46, 0xC0, 0xD1}};
inline constexpr std::int32_t kFirstCommandId = 5024;

// ---- Texts ----------------------------------------------------------------------------------------
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

// ---- The configured programs ------------------------------------------------------------------------
struct APPLICATION_ITEM {
    std::wstring name;  // "value": the button's caption
    std::wstring path;  // "DirPath": the program
    std::wstring icon;  // "IconPath": the button's picture
    std::wstring valid; // "bValid": "true" in any case gives a button
    std::wstring extra; // "ExtraData": more arguments, and written into the file
};
// The programs of the "AppList" item's XML text (as the settings file gives
// it), in order; a text that does not parse gives none.
std::vector<APPLICATION_ITEM> ParseApplicationList(const std::wstring &itemXml);
bool IsValidApplication(const APPLICATION_ITEM &item);

// ---- The wall description ------------------------------------------------------------------------------
struct WALL2APP_PROCESSOR {
    std::uint32_t beginX = 0, beginY = 0, endX = 0, endY = 0;
    std::wstring model, ip;
};
struct WALL2APP_INFO {
    std::wstring name;
    std::uint32_t rows = 0, columns = 0, unitWidth = 0, unitHeight = 0, wallWidth = 0, wallHeight = 0;
    std::wstring extra;
    std::vector<WALL2APP_PROCESSOR> processors;
};
// The wall of that id in the local store (empty record when there is none).
WALL2APP_INFO DescribeWall(const std::wstring &wallId);
// The description as the file holds it (UTF-8, declaration, tab indent).
std::string Wall2AppXml(const WALL2APP_INFO &info);
// Writes the description into a new private file of the private folder
// under `runtimeDir` and into `programDir`/Application.xml; the new file's
// path, empty (with the reason in *error) when the folder or file could not
// be made safely.
std::filesystem::path WriteWall2AppFiles(const WALL2APP_INFO &info, const std::filesystem::path &runtimeDir,
                                         const std::filesystem::path &programDir, std::string *error = nullptr);
// The command line of a launch: the program (argv[0]), "-path=<file>", the extra text.
std::wstring LaunchCommandLine(const std::wstring &program, const std::filesystem::path &file,
                               const std::wstring &extra);

// ---- The module ----------------------------------------------------------------------------------------
class CApplicationModule {
public:
    static CApplicationModule &Instance();

    std::int32_t Start();
    void Stop();
    // The buttons of the valid programs, command ids from 5024 (again on
    // every main-window event and on this plug-in's own button-down).
    void AddButtons();
    // A button's press: describes the current wall and starts its program.
    void Launch(std::int32_t commandId);

    const std::vector<APPLICATION_ITEM> &Applications() const { return m_apps; }
    const std::map<std::int32_t, std::wstring> &Commands() const { return m_commands; }

    // ---- Replaceable for tests -------------------------------------------------------------------
    std::function<std::filesystem::path()> programDir; // the client program's folder
    std::function<std::filesystem::path()> runtimeDir; // the user's runtime folder
    std::function<void(const std::wstring &)> tell;    // shows a failure's text

private:
    CApplicationModule();
    void ReadApplications();

    std::vector<APPLICATION_ITEM> m_apps;
    std::map<std::int32_t, std::wstring> m_commands;
    std::map<std::wstring, APPLICATION_ITEM> m_programs;
    bool m_listening = false;
};

} // namespace appplugin
