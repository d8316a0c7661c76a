// File and path tools over std::filesystem and stdio. Paths arrive as wide
// strings, are normalised ('\' to '/') and handed to the system as UTF-8.
#include <QCL_CommonHelper/FileUtil.h>

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <plexa_os/SysCalls.h>

namespace fs = std::filesystem;

namespace shared {
namespace {

std::string native(const std::wstring &path) { return UTF16ToUTF8(NormalizePathSeparators(path)); }

bool statPath(const std::wstring &path, plexa::os::PathStatus &info)
{
    if (path.empty())
        return false;
    info = plexa::os::StatPath(native(path));
    return info.exists;
}

std::wstring withSlash(std::wstring dir)
{
    if (dir.empty() || !IsFilePathSeparator(dir.back()))
        dir.push_back(L'/');
    return dir;
}

} // namespace

// ============================================================================
// Path strings
// ============================================================================

bool IsFilePathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsFilePathSeparator(const std::wstring &text) { return !text.empty() && IsFilePathSeparator(text.front()); }
bool IsDirectoryComponent(const std::wstring &text) { return !text.empty() && IsFilePathSeparator(text.back()); }

std::wstring NormalizePathSeparators(const std::wstring &path)
{
    std::wstring out(path);
    for (auto &c : out)
        if (c == L'\\')
            c = L'/';
    return out;
}

bool FilePathApartDirectory(const std::wstring &path, std::wstring &directory)
{
    if (path.size() < 2)
        return false;
    // The first character counts too, so "/x" splits into "/" and "x".
    for (size_t i = path.size(); i-- > 0;) {
        if (IsFilePathSeparator(path[i])) {
            directory = path.substr(0, i + 1);
            return true;
        }
    }
    return false;
}

bool FilePathApartFileName(const std::wstring &path, std::wstring &name)
{
    if (path.empty())
        return false;
    const size_t pos = path.find_last_of(L"\\/");
    if (pos == std::wstring::npos) {
        name = path;
        return true;
    }
    if (pos + 1 == path.size())
        return false;
    name = path.substr(pos + 1);
    return true;
}

bool FilePathExtension(const std::wstring &path, std::wstring &extension)
{
    std::wstring name;
    if (path.empty() || !FilePathApartFileName(path, name) || name.empty())
        return false;
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    extension = name.substr(dot);
    return true;
}

bool FilePathCompose(const std::wstring &path, const std::wstring &name, std::wstring &out)
{
    std::wstring directory;
    if (!FilePathApartDirectory(path, directory))
        return false;
    out = directory + name;
    return true;
}

bool ParsePathComponents(const wchar_t *path, std::list<std::wstring> &components)
{
    components.clear();
    if (!path)
        return false;
    const std::wstring p(path);
    size_t i = 0;
    if (!p.empty() && IsFilePathSeparator(p[0])) {
        components.push_back(L"/");
        while (i < p.size() && IsFilePathSeparator(p[i]))
            ++i;
    }
    while (i < p.size()) {
        size_t end = i;
        while (end < p.size() && !IsFilePathSeparator(p[end]))
            ++end;
        std::wstring component = p.substr(i, end - i);
        if (end < p.size())
            component.push_back(L'/');
        components.push_back(std::move(component));
        i = end;
        while (i < p.size() && IsFilePathSeparator(p[i]))
            ++i;
    }
    return true;
}

// ============================================================================
// Files and directories
// ============================================================================

bool FilePathIsExist(const std::wstring &path, bool is_directory)
{
    plexa::os::PathStatus info;
    if (!statPath(path, info))
        return false;
    return !is_directory || info.directory;
}

bool FilePathIsExist(const wchar_t *path, bool is_directory)
{
    return path && FilePathIsExist(std::wstring(path), is_directory);
}

bool CreateDirectoryW(const std::wstring &path)
{
    if (path.empty())
        return false;
    if (FilePathIsExist(path, true))
        return true;
    std::list<std::wstring> components;
    if (!ParsePathComponents(path.c_str(), components) || components.empty())
        return false;
    std::wstring prefix;
    for (const auto &component : components) {
        prefix += component;
        plexa::os::PathStatus info;
        if (statPath(prefix, info)) {
            if (!info.directory)
                return false; // a file stands where a directory is wanted
            continue;
        }
        const std::string p = native(prefix);
        if (const auto made = plexa::os::MakeDirectory(p); made != plexa::os::MakeDirResult::Made) {
            // Another process may have made it meanwhile; only a directory will do.
            if (made != plexa::os::MakeDirResult::AlreadyThere || !FilePathIsExist(prefix, true))
                return false;
        }
    }
    return FilePathIsExist(path, true);
}

bool CreateDirectoryW(const wchar_t *path) { return path && CreateDirectoryW(std::wstring(path)); }

bool FilePathCurrentDirectory(std::wstring &out)
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return false;
    const std::wstring dir = UTF8ToUTF16(cwd.string());
    if (dir.empty())
        return false;
    out = withSlash(dir);
    return true;
}

FILE *OpenFile(const std::wstring &path, const wchar_t *mode)
{
    if (path.empty() || !mode)
        return nullptr;
    std::wstring m(mode);
    const size_t comma = m.find(L',');
    if (comma != std::wstring::npos)
        m.resize(comma);
    StringTrim(m);
    const std::string p = native(path);
    const std::string narrowMode = UTF16ToUTF8(m);
    if (p.empty() || narrowMode.empty())
        return nullptr;
    return std::fopen(p.c_str(), narrowMode.c_str());
}

FILE *OpenFile(const wchar_t *path, const wchar_t *mode) { return path ? OpenFile(std::wstring(path), mode) : nullptr; }

bool CloseFile(FILE *file) { return !file || std::fclose(file) == 0; }

int ReadFile(const std::wstring &path, void *buffer, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX) || (!buffer && size))
        return -1;
    FILE *f = OpenFile(path, L"rb");
    if (!f)
        return -1;
    const size_t n = std::fread(buffer, 1, size, f);
    std::fclose(f);
    return n == size ? static_cast<int>(size) : -1;
}

int ReadFile(const wchar_t *path, void *buffer, size_t size)
{
    return path ? ReadFile(std::wstring(path), buffer, size) : -1;
}

int WriteFile(const std::wstring &path, const void *data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX) || (!data && size))
        return -1;
    FILE *f = OpenFile(path, L"wb");
    if (!f)
        return -1;
    const size_t n = size ? std::fwrite(data, 1, size, f) : 0;
    const bool closed = std::fclose(f) == 0;
    return n == size && closed ? static_cast<int>(size) : -1;
}

int WriteFile(const wchar_t *path, const void *data, size_t size)
{
    return path ? WriteFile(std::wstring(path), data, size) : -1;
}

int WriteFile(const std::wstring &path, const std::string &data) { return WriteFile(path, data.data(), data.size()); }

bool ReadFileToString(const std::wstring &path, std::string &out)
{
    FILE *f = OpenFile(path, L"rb");
    if (!f)
        return false;
    // Read to the end rather than trusting a size taken beforehand: the file
    // may change meanwhile, and some files report no size at all.
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok)
        out.swap(data);
    return ok;
}

int64_t GetFileSize(const std::wstring &path)
{
    plexa::os::PathStatus info;
    if (!statPath(path, info))
        return -1;
    return info.directory ? 0 : info.size;
}

bool CopyFileW(const std::wstring &from, const std::wstring &to)
{
    if (from.size() >= PATH_MAX || to.size() >= PATH_MAX)
        return false;
    std::error_code ec;
    fs::copy_file(fs::path(native(from)), fs::path(native(to)), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool DeleteFileW(const std::wstring &path)
{
    plexa::os::PathStatus info;
    if (!statPath(path, info) || info.directory)
        return false;
    return plexa::os::UnlinkFile(native(path));
}

namespace win32 {

bool CreateDirectoryRecursively(const wchar_t *path) { return CreateDirectoryW(path); }

bool DeleteDirectoryRecursively(const wchar_t *path)
{
    if (!path)
        return false;
    plexa::os::PathStatus info;
    if (!statPath(path, info))
        return true;
    if (!info.directory)
        return false;
    std::error_code ec;
    fs::remove_all(fs::path(native(path)), ec);
    return !ec;
}

std::wstring GetLocalAppDataDir()
{
    std::string dir;
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char *home = std::getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty()) {
            h = plexa::os::AccountHomeDir();
        }
        if (h.empty())
            return {};
        dir = h + "/.local/share";
    }
    const std::wstring wide = UTF8ToUTF16(dir);
    if (wide.empty() || !CreateDirectoryW(wide))
        return {};
    return withSlash(wide);
}

std::wstring GetTempDir()
{
    const char *tmp = std::getenv("TMPDIR");
    const std::wstring dir = UTF8ToUTF16(tmp && tmp[0] == '/' ? tmp : "/tmp");
    return withSlash(dir.empty() ? L"/tmp" : dir);
}

} // namespace win32
} // namespace shared

// ============================================================================
// QPath
// ============================================================================

std::wstring QPath::GetAppPath() { return shared::win32::GetCurrentModuleDirectory(); }

std::wstring QPath::GetAppDataDir(const std::wstring &sub)
{
    const std::wstring base = shared::win32::GetLocalAppDataDir();
    if (base.empty())
        return {};
    std::wstring dir = base + L"TVK_Plexa/" + shared::NormalizePathSeparators(sub);
    if (!shared::IsFilePathSeparator(dir.back()))
        dir.push_back(L'/');
    return dir;
}

void QPath::AddNewEnvironment(const std::wstring &directory)
{
    const std::string dir = shared::UTF16ToUTF8(shared::NormalizePathSeparators(directory));
    if (dir.empty())
        return;
    const char *old = std::getenv("PATH");
    const std::string value = old && *old ? dir + ":" + old : dir;
    ::setenv("PATH", value.c_str(), 1);
}
