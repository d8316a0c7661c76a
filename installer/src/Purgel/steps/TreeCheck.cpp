#include "steps/TreeCheck.h"

#include "Text.h"
#include "Trace.h"

#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace purgel {

namespace fs = std::filesystem;

namespace {

fs::path Resolved(const fs::path &path)
{
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : resolved;
}

fs::path Location(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? fs::path() : fs::path(path.toStdString());
}

// An absolute path whose components are neither empty (a doubled
// separator), "." nor ".."; one trailing separator is allowed. The path
// without that separator goes to *clean.
bool PlainAbsolute(const std::wstring &entry, fs::path *clean)
{
    if (entry.empty() || entry.front() != L'/' || entry.find(L'\0') != std::wstring::npos)
        return false;
    std::wstring text = entry;
    if (text.size() > 1 && text.back() == L'/')
        text.pop_back();
    if (text == L"/")
        return false;
    std::size_t start = 1;
    while (start <= text.size()) {
        std::size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view part(text.data() + start, end - start);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        start = end + 1;
    }
    *clean = PathFromWide(text);
    return true;
}

// A file or folder entry: its folder resolves inside the install folder, and
// when the entry is a link, the link's target too (the link itself is what
// gets removed, but a record never names a link that leads out).
// Records list many files per folder, one folder after the other: each
// folder is resolved once, and the last one is held open (reached without
// following any link) and listed once, so that an entry costs no look of
// its own.
class ParentCache {
public:
    ParentCache() = default;
    ParentCache(const ParentCache &) = delete;
    ParentCache &operator=(const ParentCache &) = delete;
    ~ParentCache() { Close(); }

    // The resolved folder of `recorded`, empty when it does not resolve.
    const fs::path &Resolve(const fs::path &recorded)
    {
        auto [slot, fresh] = m_resolved.try_emplace(recorded);
        if (fresh)
            slot->second = Resolved(slot->first);
        return slot->second;
    }
    // Opens the folder `resolved` when it is not the open one: false with
    // errno's value in *error when it cannot be (ENOENT or ENOTDIR: the
    // folder is not there). The first time a folder is opened, it is listed
    // once; a folder the record comes back to later is looked into entry by
    // entry, so that no order of the record lists a folder many times.
    bool Open(const fs::path &resolved, int *error)
    {
        if (resolved != m_openPath) {
            Close();
            m_fd = plexa::os::OpenFolderNoFollow(resolved.string());
            m_error = m_fd < 0 ? errno : 0;
            m_openPath = resolved;
            if (m_fd >= 0 && m_listed.insert(resolved).second) {
                std::vector<std::pair<std::string, plexa::os::EntryType>> entries;
                m_haveListing = plexa::os::ListFolder(m_fd, &entries);
                m_listing.clear();
                for (auto &[name, type] : entries)
                    m_listing.emplace(std::move(name), type);
            }
        }
        *error = m_error;
        return m_fd >= 0;
    }
    // What `name` in the open folder is.
    plexa::os::EntryType Look(const std::string &name) const
    {
        if (!m_haveListing)
            return plexa::os::LookAt(m_fd, name);
        const auto found = m_listing.find(name);
        return found == m_listing.end() ? plexa::os::EntryType::Missing : found->second;
    }

private:
    void Close()
    {
        if (m_fd >= 0)
            plexa::os::CloseDescriptor(m_fd);
        m_fd = -1;
        m_openPath.clear();
        m_haveListing = false;
    }
    std::map<fs::path, fs::path> m_resolved;
    std::set<fs::path> m_listed;
    std::unordered_map<std::string, plexa::os::EntryType> m_listing;
    bool m_haveListing = false;
    fs::path m_openPath;
    int m_fd = -1;
    int m_error = 0;
};

bool FileEntryInside(const std::wstring &entry, const fs::path &installDir, ParentCache &cache)
{
    fs::path path;
    if (!PlainAbsolute(entry, &path))
        return false;
    const fs::path &parent = cache.Resolve(path.parent_path());
    if (parent.empty() || !IsWithin(parent, installDir))
        return false;
    int error = 0;
    if (!cache.Open(parent, &error))
        return error == ENOENT || error == ENOTDIR; // nothing there to remove
    switch (cache.Look(path.filename().string())) {
    case plexa::os::EntryType::Unknown: return false;
    case plexa::os::EntryType::Link: {
        const fs::path target = Resolved(path);
        return !target.empty() && IsWithin(target, installDir);
    }
    default: return true;
    }
}

// A desktop entry in one of `places`: a regular file (never a link) whose
// programs lie inside the install folder, or no file at all.
bool DesktopEntryInside(const std::wstring &entry, const fs::path &installDir, const std::vector<fs::path> &places)
{
    fs::path path;
    if (!PlainAbsolute(entry, &path) || path.extension() != ".desktop")
        return false;
    const fs::path parent = Resolved(path.parent_path());
    bool placed = false;
    for (const fs::path &place : places)
        if (!place.empty() && !parent.empty() && parent == Resolved(place))
            placed = true;
    if (!placed)
        return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return true;
    if (ec || status.type() != fs::file_type::regular)
        return false;
    return DesktopEntryRunsFrom(path, installDir);
}

std::wstring Quoted(const fs::path &path) { return WideFromPath(path); }

} // namespace

UserFolders UserFolders::Current()
{
    UserFolders f;
    const QString home = QDir::homePath();
    f.home = home.toStdString();
    f.desktop = Location(QStandardPaths::DesktopLocation);
    f.applications = plexa::os::LocalAppDataDir() / "applications";
    f.systemApplications = "/usr/share/applications";
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    f.settingsFile = fs::path(config.toStdString()) / "TAVEK" / "TVK" / "PlexaExplorer.ini";
    for (auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const fs::path p = Location(location);
        if (!p.empty())
            f.protectedFolders.push_back(p);
    }
    f.protectedFolders.push_back(plexa::os::LocalAppDataDir());
    f.protectedFolders.push_back(f.applications);
    f.protectedFolders.push_back(config.toStdString());
    f.protectedFolders.push_back(f.home / ".local" / "bin");
    for (const char *system : {"/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib64", "/usr/libexec", "/usr/share",
                               "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/local/share", "/var/lib",
                               "/var/cache", "/var/log", "/var/tmp", "/usr/share/applications"})
        f.protectedFolders.push_back(system);
    return f;
}

bool IsWithin(const fs::path &inner, const fs::path &outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break; // a trailing separator of outer
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

bool IsProtectedInstallFolder(const fs::path &folder, const UserFolders &folders)
{
    const fs::path dir = Resolved(folder);
    if (dir.empty() || !dir.is_absolute())
        return true;
    // The root and every top folder of the system ("/usr", "/etc", "/home").
    if (std::distance(dir.begin(), dir.end()) <= 2)
        return true;
    std::vector<fs::path> guarded = folders.protectedFolders;
    guarded.push_back(folders.home);
    for (const fs::path &p : guarded) {
        if (p.empty())
            continue;
        const fs::path resolved = Resolved(p);
        if (!resolved.empty() && IsWithin(resolved, dir))
            return true;
    }
    return false;
}

bool DesktopEntryRunsFrom(const fs::path &entry, const fs::path &installDir)
{
    // Desktop entries are small; a larger file is no entry of ours.
    std::string text;
    if (!plexa::os::ReadFileNoFollow(entry.string(), 1u << 20, &text))
        return false;
    int programs = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        std::string_view value;
        if (line.substr(0, 5) == "Exec=")
            value = line.substr(5);
        else if (line.substr(0, 8) == "TryExec=")
            value = line.substr(8);
        else
            continue;
        std::string program;
        if (!value.empty() && value.front() == '"') {
            const auto close = value.find('"', 1);
            if (close == std::string_view::npos)
                return false;
            program = value.substr(1, close - 1);
        } else {
            program = value.substr(0, value.find_first_of(" \t\r"));
        }
        const fs::path resolved = Resolved(program);
        if (program.empty() || program.front() != '/' || resolved.empty() || !IsWithin(resolved, installDir))
            return false;
        ++programs;
    }
    return programs > 0;
}

TreeVerdict CheckInstalledTree(const fs::path &installDir, const InstallRecord &record, const UserFolders &folders)
{
    TreeVerdict verdict;
    auto refuse = [&](TreeVerdict::Kind kind, std::wstring path) {
        verdict.kind = kind;
        verdict.path = std::move(path);
        return verdict;
    };
    switch (record.state) {
    case InstallRecord::State::Missing:
        DebugTrace("no install_record.dat: nothing removed\n");
        return refuse(TreeVerdict::Kind::NoRecord, {});
    case InstallRecord::State::Unreadable:
    case InstallRecord::State::ParseFailed:
        DebugTrace("install_record.dat unusable: nothing removed\n");
        return refuse(TreeVerdict::Kind::BrokenRecord, {});
    case InstallRecord::State::Read: break;
    }
    const fs::path dir = Resolved(installDir);
    if (dir.empty() || IsProtectedInstallFolder(dir, folders)) {
        DebugTrace(L"install folder may not be removed: %s\n", Quoted(installDir));
        return refuse(TreeVerdict::Kind::ProtectedFolder, Quoted(installDir));
    }
    auto outside = [&](const std::wstring &entry) {
        DebugTrace(L"install_record.dat names a path outside the install folder: %s\n", entry);
        return refuse(TreeVerdict::Kind::OutsidePath, entry);
    };
    ParentCache parents;
    for (const std::wstring &entry : record.files)
        if (!FileEntryInside(entry, dir, parents))
            return outside(entry);
    const std::vector<fs::path> shortcutPlaces{folders.desktop, folders.applications, folders.systemApplications};
    for (const std::wstring &entry : record.shortcuts)
        if (!DesktopEntryInside(entry, dir, shortcutPlaces))
            return outside(entry);
    if (!record.uninstallName.empty()) {
        const std::wstring file = record.uninstallName + L".desktop";
        const std::wstring entry = WideFromPath(folders.applications / PathFromWide(file));
        if (!plexa::os::IsPlainFileName(Utf8FromWide(file)) || !DesktopEntryInside(entry, dir, {folders.applications}))
            return outside(entry);
    }
    return verdict;
}

} // namespace purgel
