// Processes, modules and system information on Linux. Module look-ups read
// /proc/self/maps; programs start through plexa_os (posix_spawn) with an argument list.
#include <QCL_CommonHelper/Process.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <sstream>
#include <thread>
#include <vector>

extern char **environ;

namespace shared {
namespace win32 {

// ============================================================================
// Modules
// ============================================================================
namespace {

struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    uint64_t offset = 0;
    std::string path;
};

std::vector<Mapping> readMaps()
{
    std::vector<Mapping> maps;
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        // start-end perms offset dev inode path
        Mapping m;
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode;
        if (!(fields >> range >> perms >> offset >> dev >> inode))
            continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        m.start = static_cast<uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
        m.end = static_cast<uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        m.offset = std::stoull(offset, nullptr, 16);
        std::getline(fields >> std::ws, m.path);
        maps.push_back(std::move(m));
    }
    return maps;
}

bool isFileMapping(const Mapping &m) { return !m.path.empty() && m.path[0] == '/'; }

// Base address of the module whose file holds address: the lowest mapping of
// that file at offset 0.
uintptr_t moduleBase(const std::vector<Mapping> &maps, uintptr_t address)
{
    for (const auto &m : maps) {
        if (address < m.start || address >= m.end)
            continue;
        if (!isFileMapping(m))
            return 0;
        uintptr_t base = 0;
        for (const auto &other : maps)
            if (other.path == m.path && other.offset == 0 && (base == 0 || other.start < base))
                base = other.start;
        return base;
    }
    return 0;
}

std::wstring wide(const std::string &utf8) { return UTF8ToUTF16(utf8); }

std::wstring directoryOf(const std::wstring &path)
{
    const auto pos = path.find_last_of(L'/');
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos + 1);
}

std::wstring nameOf(const std::wstring &path)
{
    const auto pos = path.find_last_of(L'/');
    return pos == std::wstring::npos || pos + 1 == path.size() ? std::wstring() : path.substr(pos + 1);
}

} // namespace

ModuleHandle GetModuleHandleFromAddress(const void *address)
{
    // The loader's own record of the object (dladdr) covers every byte of it,
    // zero-filled data past its last file-backed page included, where
    // /proc/self/maps shows an anonymous mapping.
    return const_cast<ModuleHandle>(plexa::os::ModuleBase(address));
}

ModuleHandle GetCurrentModuleHandle()
{
    return GetModuleHandleFromAddress(reinterpret_cast<const void *>(&GetCurrentModuleHandle));
}

bool IsAddressInCurrentModule(const void *address)
{
    const ModuleHandle mine = GetCurrentModuleHandle();
    return mine && GetModuleHandleFromAddress(address) == mine;
}

bool IsModuleHandleValid(ModuleHandle module)
{
    if (!module)
        return true;
    const auto maps = readMaps();
    const auto address = reinterpret_cast<uintptr_t>(module);
    return moduleBase(maps, address) == address;
}

std::wstring GetModulePathName(ModuleHandle module)
{
    if (!module) {
        const std::string path = plexa::os::SelfExecutablePath();
        if (path.empty())
            return {};
        return wide(path);
    }
    const auto address = reinterpret_cast<uintptr_t>(module);
    for (const auto &m : readMaps())
        if (m.start == address && m.offset == 0 && isFileMapping(m))
            return wide(m.path);
    return {};
}

std::wstring GetModuleDirectory(ModuleHandle module) { return directoryOf(GetModulePathName(module)); }
std::wstring GetModuleName(ModuleHandle module) { return nameOf(GetModulePathName(module)); }
std::wstring GetCurrentModulePathName() { return GetModulePathName(GetCurrentModuleHandle()); }
std::wstring GetCurrentModuleDirectory() { return directoryOf(GetCurrentModulePathName()); }
std::wstring GetCurrentModuleName() { return nameOf(GetCurrentModulePathName()); }

// ============================================================================
// Starting programs
// ============================================================================
namespace {

std::vector<std::string> splitCommandLine(const std::string &line)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool hasArg = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current.push_back('"');
            hasArg = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            hasArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (hasArg)
                args.push_back(current);
            current.clear();
            hasArg = false;
        } else {
            current.push_back(c);
            hasArg = true;
        }
    }
    if (hasArg)
        args.push_back(current);
    return args;
}

std::string narrow(const wchar_t *text)
{
    return text ? UTF16ToUTF8(text, std::char_traits<wchar_t>::length(text)) : std::string();
}

bool launch(const wchar_t *application, const wchar_t *command_line, NativeHandle input, NativeHandle output,
            NativeHandle error, ProcessId *process)
{
    const std::string program = narrow(application);
    std::vector<std::string> args = splitCommandLine(narrow(command_line));
    if (program.empty() && args.empty())
        return false;
    if (args.empty())
        args.push_back(program);

    const int stdio[3] = {input, output, error};
    const long pid = plexa::os::SpawnProcess(program, program.empty(), args, stdio);
    if (pid < 0)
        return false;
    if (process) {
        *process = static_cast<ProcessId>(pid);
    } else {
        // Nobody will wait for it: reap it so it does not linger as a zombie.
        plexa::os::ReapProcessLater(pid);
    }
    return true;
}

} // namespace

bool RunApp(const wchar_t *application, ProcessId *process)
{
    if (!application)
        return false;
    return launch(application, nullptr, kInvalidHandleValue, kInvalidHandleValue, kInvalidHandleValue, process);
}

bool RunAppWithCommand(const wchar_t *application, const wchar_t *command_line, ProcessId *process)
{
    return launch(application, command_line, kInvalidHandleValue, kInvalidHandleValue, kInvalidHandleValue, process);
}

bool RunAppWithRedirection(const wchar_t *application, const wchar_t *command_line, NativeHandle input,
                           NativeHandle output, NativeHandle error, ProcessId *process)
{
    return launch(application, command_line, input, output, error, process);
}

bool WaitForProcess(ProcessId process, int *exit_code)
{
    if (process <= 0)
        return false;
    return plexa::os::WaitProcess(process, exit_code);
}

// ============================================================================
// System and security
// ============================================================================

bool MinimizeProcessWorkingSize()
{
    plexa::os::TrimHeap();
    return true;
}

bool OpenResource(const wchar_t *, const wchar_t *, void *&data, unsigned long &size, ModuleHandle)
{
    data = nullptr;
    size = 0;
    return false;
}

std::wstring GetHostName()
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0)
        return {};
    return wide(buffer);
}

bool IsRunningOnVistaOrHigher() { return true; }
bool IsUserAdmin() { return geteuid() == 0; }
bool IsUserNonElevatedAdmin() { return false; }

long GetProcessIntegrityLevel(unsigned long process_id, int *level)
{
    const std::string path =
        process_id == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(process_id) + "/status";
    std::ifstream in(path);
    if (!in)
        return kResultFail;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long real = -1, effective = -1;
            fields >> real >> effective;
            if (effective < 0)
                return kResultFail;
            if (level)
                *level = effective == 0 ? kLevelHigh : kLevelMedium;
            return kResultOk;
        }
    }
    return kResultFail;
}

} // namespace win32

namespace assist_tools {

int GetOSVersion()
{
    static std::atomic<int> cached{-1};
    if (cached.load() >= 0)
        return cached.load();
    std::string name, release;
    if (!plexa::os::KernelNameAndRelease(name, release))
        return -1;
    int major = 0, minor = 0;
    if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) != 2)
        return -1;
    cached.store(major * 100 + minor);
    return major * 100 + minor;
}

std::wstring GetOSVersionString()
{
    std::string name, release;
    if (!plexa::os::KernelNameAndRelease(name, release))
        return StringPrintf(L"[%d]", -1);
    return UTF8ToUTF16(name + " " + release);
}

bool IsWow64() { return false; }

} // namespace assist_tools
} // namespace shared
