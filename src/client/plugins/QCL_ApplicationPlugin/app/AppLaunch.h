// The application plug-in's work without the tool bar: the programs the
// site configures ("PlexaExplorer.xml" beside the client, the "AppList"
// item of section "App", and the VaziROV program when it is installed in
// the local application-data folder), the description of the current wall
// handed to a started program, the two files it is written to, and the
// start of the program with an argument list (no shell, no inherited
// descriptors). GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace appplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_ApplicationPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_ApplicationPlugin.so";
// {B3FB8668-9A39-4B1C-A0BC-F6ED0A46C0D1}: descriptor, sender and listener.
inline constexpr GUID kAppPluginGuid = {
    0xB3FB8668, 0x9A39, 0x4B1C, {0xA0, 0xBC, 0xF6, 0xED, 0x0A, 0x46, 0xC0, 0xD1}};
inline constexpr std::int32_t kFirstCommand = 5024;

void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

struct APPLICATION_ITEM {
    std::wstring name, path, icon, valid, extra;
    bool Valid() const; // "true" in any letter case
};

// The "item" element of the list holder as XML text: its "AppList"
// children in document order (every child element, attributes missing ones
// left empty).
std::vector<APPLICATION_ITEM> ParseApplicationList(const std::wstring &itemXml);
// The configured programs, then the VaziROV program when both its program
// and its icon exist below `localAppData`.
std::vector<APPLICATION_ITEM> ReadApplicationList(const std::filesystem::path &localAppData);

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
// The wall the wall view shows (EVENT_GET_CURRENT_WALL) from the local
// store; no wall view or an unknown wall: an empty description.
WALL2APP_INFO CurrentWallInfo(const std::wstring &extra);
// The description as the file holds it (UTF-8, declaration, tab indent).
std::string Wall2AppDocument(const WALL2APP_INFO &info);

// Writes the description into a new file "wall2app_XXXXXX" (mode 0600) of
// the folder "tvk_Wall2App" (0700) in `runtimeDir`, then to
// "Application.xml" in `programDir`. A folder that is a symbolic link, not a
// folder or not the user's own is refused: false with the reason, nothing
// written. A failed "Application.xml" is skipped.
bool WriteWall2AppFiles(const WALL2APP_INFO &info, const std::filesystem::path &runtimeDir,
                        const std::filesystem::path &programDir, std::filesystem::path &written,
                        std::string &error);

// The program's arguments after its path: "-path=<file>", then the extra
// text split as a command line (blanks separate, double quotes group).
std::vector<std::wstring> LaunchArguments(const std::filesystem::path &file, const std::wstring &extra);
// Starts the program (reaped in the background); an empty text on success,
// else the system's text of the error.
std::wstring StartProgram(const std::wstring &path, const std::vector<std::wstring> &arguments);

} // namespace appplugin
