// What every part of the sending-box library takes from its frame: the host
// program folder, the SDK log and debug lines.
//
// The frame (SdkFrame.cpp) implements them; they are free functions so the
// protocol layer needs no knowledge of the frame's state.
#pragma once

#include <QSV_LedInterface/SendingBoxApi.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>

namespace ledsdk {

// The folder of the host program ("TAMSISDK.ini", "TAMSISDK.log",
// "LEDSDK_XML/" and "LEDPortOccupy.txt" live there): the executable's
// folder, unless the host exports `const char *PlexaHostProgramDir()` (test
// hosts that run from a temporary runtime folder), or a test of the static
// library set another one.
std::filesystem::path HostProgramFolder();
void SetHostProgramFolderForTests(const std::filesystem::path &folder);
// The folder of what the library writes or shares with the host's settings
// ("TAMSISDK.ini", "TAMSISDK.log", "LEDPortOccupy.txt", "SERVERCONFIG.xml",
// "LEDSDK_XML/ColorTemperatureMode.xml"): the state folder of the host
// program folder (plexa::os::StateDirOf: its "var" in an installation, where
// the services' account may write, else the program folder itself).
std::filesystem::path HostStateFolder();

// One line in "TAMSISDK.log" while "logoption" is above 0; nothing otherwise.
void SdkLog(const std::wstring &text);
// The same with ", status from tvk: " and the result in decimal.
void SdkLog(const std::wstring &text, TVKRESULT result);
// A debug-level line of the library's logger.
void DebugLine(const std::wstring &text);

// Addresses, identifiers and names compared without regard to letter case.
inline bool TextEqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

} // namespace ledsdk
