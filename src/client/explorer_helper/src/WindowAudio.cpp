// Window audio parameters and the sibling client.
#include <QCL_PlexaExplorerHelper/WindowAudio.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include "Text_p.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Paths.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kAudioTimeoutMs = 3000;
constexpr int kOutputApp = 18;
constexpr int kOutputPlatform = 17;

// Guards g_folderOverride, where an empty text means the folder of the running program.
std::mutex g_folderLock;
std::wstring g_folderOverride;

// Text without leading digits reads as 0, and reading stops at the first character that is no
// digit, so "12ab" is 12.
int ToInt(const std::wstring &v) { return int(std::wcstol(v.c_str(), nullptr, 10)); }

// host[:port]: letters, digits, '.', '-' and '_' in the host; a port from 1
// to 65535. Nothing that a program could read as an option or a second
// argument.
bool IsHostAndPort(const std::wstring &address)
{
    // Without a colon the position is npos, and substr then takes the whole address as the host.
    const std::size_t colon = address.find(L':');
    const std::wstring host = address.substr(0, colon);
    if (host.empty() || host.front() == L'-' || host.size() > 253)
        return false;
    for (wchar_t c : host)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
              c == L'-' || c == L'_'))
            return false;
    if (colon == std::wstring::npos)
        return true;
    const std::wstring port = address.substr(colon + 1);
    // The length test keeps the number at 99999 or less before ToInt converts it. The digit test
    // also refuses a sign, a space or a second colon, and a bare trailing colon fails as an empty
    // port.
    if (port.empty() || port.size() > 5 || port.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    const int n = ToInt(port);
    return n >= 1 && n <= 65535;
}

} // namespace

bool setAudioParam(const std::wstring &wallId, const unsigned handle, const DEVICE_OPTION_VALUE &param)
{
    std::wstring end;
    // Only the low 32 bits of the result are compared, with 0 as success; the end stamp is
    // dropped.
    return std::uint32_t(SetWndAudioParam(wallId, handle, param, end, kAudioTimeoutMs)) == 0;
}

bool getAudioParam(const std::wstring &wallId, const unsigned handle, bool &hasAudio, bool &playKnown, bool &muteKnown,
                   bool &play, int &mute, AudioValue_t &volume)
{
    // Reset before the request, so a failed call still leaves these defined. volume is not reset:
    // its fields keep the caller's values unless an entry below replaces them.
    hasAudio = playKnown = muteKnown = play = false;
    // Stays 3 when no AudioOutSilence entry comes back; muteKnown tells that case from a value
    // that was read.
    mute = 3;
    std::list<DEVICE_OPTION_VALUE> params;
    for (const wchar_t *name : {L"hadAudio", L"AudioPlay", L"AudioOutSilence", L"AudioOutVolume"})
        params.emplace_back().oid = name;
    std::wstring end;
    if (std::uint32_t(GetWndAudioParam(wallId, handle, params, end, kAudioTimeoutMs)) != 0)
        return false;
    // Entries are matched by name, not by position. The Max, Min and Def volumes are not among the
    // names asked for above and are taken only if the list comes back with them.
    for (const DEVICE_OPTION_VALUE &p : params) {
        const int value = ToInt(p.value);
        if (core_text::SameNoCase(p.oid, L"hadAudio")) {
            hasAudio = value != 0;
        } else if (core_text::SameNoCase(p.oid, L"AudioPlay")) {
            play = value != 0;
            playKnown = true;
        } else if (core_text::SameNoCase(p.oid, L"AudioOutSilence")) {
            mute = value;
            muteKnown = true;
        } else if (core_text::SameNoCase(p.oid, L"AudioOutVolume")) {
            volume.volume = value;
        } else if (core_text::SameNoCase(p.oid, L"AudioOutVolumeMax")) {
            volume.maxVolume = value;
        } else if (core_text::SameNoCase(p.oid, L"AudioOutVolumeMin")) {
            volume.minVolume = value;
        } else if (core_text::SameNoCase(p.oid, L"AudioOutVolumeDef")) {
            volume.defaultVolume = value;
        }
    }
    return true;
}

// Takes effect at the next GetKorbClientFile call; an empty folder restores the default.
void SetSiblingClientFolderForTest(const std::wstring &folder)
{
    std::lock_guard<std::mutex> g(g_folderLock);
    g_folderOverride = folder;
}

std::wstring GetKorbClientFile()
{
    fs::path folder;
    {
        // The lock covers only the choice of folder; the file test below runs without it.
        std::lock_guard<std::mutex> g(g_folderLock);
        folder = g_folderOverride.empty() ? plexa::os::ExecutableDir() : fs::path(g_folderOverride);
    }
    const fs::path file = folder / "KorbClient";
    std::error_code ec;
    // With the error code a missing or unreadable path counts as no file instead of throwing, and
    // callers see an empty text.
    if (!fs::is_regular_file(file, ec))
        return {};
    return shared::UTF8ToUTF16(file.string());
}

bool GetSignalIpAddr(std::shared_ptr<TVK_RESOURCE> signal, std::wstring *out)
{
    auto base = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(signal);
    // A null signal or one of another resource type fails the cast and is answered with false.
    if (!base || base->output == kOutputApp)
        return false;
    auto detail = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(signal);
    // The signal may be a record without the extra values; the full one is then looked up by its
    // oid among the local resources.
    if (!detail) {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_SIGNAL, base->oid, found);
        detail = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(found);
        if (!detail)
            return false;
    }
    // The output kind decides which extra value holds the address.
    const std::wstring key = base->output == kOutputPlatform ? KEY_COMMAND : L"M.IPAddr";
    const auto it = detail->extra.find(key);
    if (it == detail->extra.end())
        return false;
    // out may be null when the caller only asks whether there is an address; on false it is left
    // untouched.
    if (out)
        *out = it->second;
    return true;
}

bool StartKorbClient(const std::shared_ptr<TVK_RESOURCE> &signal)
{
    if (!signal)
        return false;
    const std::wstring program = GetKorbClientFile();
    if (program.empty())
        return false;
    std::wstring address;
    // The address goes unquoted into the command line below. IsHostAndPort lets no space or quote
    // through, so it stays a single argument.
    if (!GetSignalIpAddr(signal, &address) || !IsHostAndPort(address))
        return false;
    const std::wstring commandLine = L"KorbClient " + address;
    return shared::win32::RunAppWithCommand(program.c_str(), commandLine.c_str(), nullptr);
}
