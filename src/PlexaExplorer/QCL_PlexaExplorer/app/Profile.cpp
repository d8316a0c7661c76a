// The per-user profile over QSettings (INI) and the secret box. Changes go
// to the profile's writer, a thread of its own that rewrites the file; reads
// see the changes still waiting for it.
#include "app/Profile.h"

#include "app/RestartSnapshot.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace explorer {

namespace {

QString Key(const QString &section, const QString &name) { return section + QLatin1Char('/') + name; }

// Written values reach the file before the next reader opens it; the file
// stays the user's own.
void SyncPrivate(QSettings &settings)
{
    settings.sync();
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The file and its folders are the user's own: made 0600 in folders of 0700
// before the first value is written (rewrites keep the file's mode).
void EnsurePrivateFile(const QString &path)
{
    const QFileInfo info(path);
    const QString configDir = info.absolutePath();
    QDir().mkpath(configDir);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(configDir, ownerOnly);
    QFile::setPermissions(QFileInfo(configDir).absolutePath(), ownerOnly); // TAVEK
    if (!info.exists()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Qt's lock file beside the profile, when a writer that died left it empty
// (killed between making it and writing its owner into it), which Qt's
// settings take as held until it is 30 s old. A lock file that names its
// owner is Qt's to judge (it checks that the owner lives), and so is one a
// live writer of this process or another has only just made: the profile
// is also written by plug-ins through settings of their own, outside this
// writer's lock, so an empty file is taken for a dead writer's only once it
// stayed empty for a second.
void RemoveLockFileOfADeadWriter(const QString &lockPath)
{
    for (int look = 0; look < 2; ++look) {
        const QFileInfo lock(lockPath);
        if (!lock.exists() || lock.size() != 0)
            return;
        const qint64 ageMs = lock.lastModified().msecsTo(QDateTime::currentDateTime());
        if (ageMs >= 1000) {
            QFile::remove(lockPath);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 - std::max<qint64>(ageMs, 0)));
    }
}

void WipeBytes(std::string &s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// One change of the profile, for the file it was made in (tests move
// XDG_CONFIG_HOME between cases).
struct Change {
    QString path;
    QString section, name; // name empty: the whole section goes
    QVariant value;
};

// Changes made and not yet in the file, and the writer's thread while it
// runs: read by the fault handler, which takes no lock.
std::atomic<int> g_unwritten{0};
std::atomic<pid_t> g_writerThread{0};

// The profile as it stands, and its writer. A rewrite of the file takes its
// lock file, writes a new copy, syncs it to the disk and renames it: on a
// disk busy with other writes that waits for the disk, so the UI thread
// hands its changes to a thread of its own and goes on. The writer writes
// what is waiting at once, all of it in one rewrite per file, in the order
// it was changed (the latest change wins), and ends once nothing waits.
// Reads never wait for it: each file is read once into memory (and again
// at a Flush, once this process has written it and other programs may
// have), and every change goes into that copy as it is made (Qt's settings
// of one file share one lock in a process, which a write holds while it
// waits for the disk, so a read of the file itself could still wait).
// Flush waits until the file holds every change made before it and the
// writer's thread has ended: a restart's new instance reads the file, so
// the restart flushes first, and so does the program's end, so that no
// thread of the profile is left when the process ends. The store is never
// destroyed: nothing of it runs while the process's statics go.
class ProfileStore {
public:
    static ProfileStore &Instance()
    {
        static ProfileStore *store = new ProfileStore;
        return *store;
    }

    // The value as the profile stands: nothing when the key has none.
    std::optional<QVariant> Value(const QString &path, const QString &key)
    {
        std::lock_guard lock(m_lock);
        const Values &values = Loaded(path);
        const auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }

    void Post(std::vector<Change> changes)
    {
        std::lock_guard lock(m_lock);
        for (Change &c : changes) {
            // Loaded before the writer may hold the file (see above).
            Apply(Loaded(c.path), c);
            m_waiting.push_back(std::move(c));
        }
        g_unwritten += int(changes.size());
        if (m_running)
            return; // the writer takes them once it has written what it holds
        // A writer that ended has left its loop: the join returns at once.
        if (m_thread.joinable())
            m_thread.join();
        m_running = true;
        // A request to end the process is handled on another thread, which
        // waits for this one (AwaitWriterFromSignal): the writer starts with
        // those signals blocked.
        sigset_t ends, before;
        sigemptyset(&ends);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&ends, sig);
        pthread_sigmask(SIG_BLOCK, &ends, &before);
        m_thread = std::thread([this] { Run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // Read again at once, while nothing of this process writes the file.
    void Flush(const QString &path)
    {
        std::unique_lock lock(m_lock);
        m_ended.wait(lock, [this] { return !m_running; });
        if (m_thread.joinable()) {
            std::thread ended = std::move(m_thread);
            lock.unlock();
            ended.join();
            lock.lock();
        }
        m_files.clear();
        Loaded(path);
    }

private:
    using Values = std::map<QString, QVariant>;

    ProfileStore() = default;

    static void Apply(Values &values, const Change &c)
    {
        if (!c.name.isEmpty()) {
            values[Key(c.section, c.name)] = c.value;
            return;
        }
        const QString prefix = c.section + QLatin1Char('/');
        for (auto it = values.begin(); it != values.end();)
            it = it->first == c.section || it->first.startsWith(prefix) ? values.erase(it) : std::next(it);
    }

    // The file's values with the changes not yet in it (m_lock held).
    Values &Loaded(const QString &path)
    {
        auto it = m_files.find(path);
        if (it != m_files.end())
            return it->second;
        Values values;
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            values[key] = settings.value(key);
        for (const std::vector<Change> *changes : {&m_writing, &m_waiting})
            for (const Change &c : *changes)
                if (c.path == path)
                    Apply(values, c);
        return m_files.emplace(path, std::move(values)).first->second;
    }

    void Run()
    {
        g_writerThread = ::gettid();
        std::unique_lock lock(m_lock);
        while (!m_waiting.empty()) {
            m_writing.swap(m_waiting);
            lock.unlock();
            Write(m_writing);
            lock.lock();
            g_unwritten -= int(m_writing.size());
            m_writing.clear();
        }
        g_writerThread = 0;
        m_running = false;
        m_ended.notify_all();
    }

    // Every file's changes in one rewrite, in order.
    static void Write(const std::vector<Change> &changes)
    {
        std::vector<QString> paths;
        for (const Change &c : changes)
            if (std::find(paths.begin(), paths.end(), c.path) == paths.end())
                paths.push_back(c.path);
        for (const QString &path : paths) {
            const bool sets = std::any_of(changes.begin(), changes.end(),
                                          [&](const Change &c) { return c.path == path && !c.name.isEmpty(); });
            if (sets)
                EnsurePrivateFile(path);
            else if (!QFileInfo::exists(path))
                continue; // only removals, and no file to remove them from
            // One writer of the file at a time, of any process: the lock is
            // the kernel's, so it goes with its holder however that ends.
            // Qt's own lock file beside the file is made by the settings'
            // write and removed after it; one a dead writer left empty is
            // removed (RemoveLockFileOfADeadWriter).
            plexa::os::FileLock writer;
            std::string error;
            if (!writer.Lock((path + QStringLiteral(".writer")).toStdString(), true, &error))
                LogHelper::GetInstance()->Warn(L"CExplorerProfile", __LINE__,
                                               L"the profile {0} is written without its writer's lock: {1}",
                                               path.toStdWString(), shared::UTF8ToUTF16(error));
            else
                RemoveLockFileOfADeadWriter(path + QStringLiteral(".lock"));
            QSettings settings(path, QSettings::IniFormat);
            for (const Change &c : changes) {
                if (c.path != path)
                    continue;
                if (c.name.isEmpty())
                    settings.remove(c.section);
                else
                    settings.setValue(Key(c.section, c.name), c.value);
            }
            SyncPrivate(settings);
            if (settings.status() != QSettings::NoError)
                LogHelper::GetInstance()->Warn(L"CExplorerProfile", __LINE__,
                                               L"the profile {0} could not be written (settings status {1})",
                                               path.toStdWString(), std::to_wstring(int(settings.status())));
        }
    }

    std::mutex m_lock;
    std::condition_variable m_ended;
    std::map<QString, Values> m_files; // path -> the profile as it stands
    std::vector<Change> m_waiting;     // not yet taken by the writer
    std::vector<Change> m_writing;     // being written
    bool m_running = false;            // the writer's loop runs
    std::thread m_thread;
};

} // namespace

QString CExplorerProfile::FilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/TAVEK/TVK/PlexaExplorer.ini");
}

std::filesystem::path CExplorerProfile::KeyFile() { return ProfileKeyFile(); }

QString CExplorerProfile::GetString(const QString &section, const QString &name, const QString &fallback)
{
    const QVariant value = GetValue(section, name);
    return value.isValid() ? value.toString() : fallback;
}

int CExplorerProfile::GetInt(const QString &section, const QString &name, int fallback)
{
    const QVariant stored = GetValue(section, name);
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok ? value : fallback;
}

void CExplorerProfile::SetString(const QString &section, const QString &name, const QString &value)
{
    SetValues({{section, name, value}});
}

void CExplorerProfile::SetInt(const QString &section, const QString &name, int value)
{
    SetValues({{section, name, value}});
}

QVariant CExplorerProfile::GetValue(const QString &section, const QString &name)
{
    return ProfileStore::Instance().Value(FilePath(), Key(section, name)).value_or(QVariant());
}

void CExplorerProfile::SetValue(const QString &section, const QString &name, const QVariant &value)
{
    SetValues({{section, name, value}});
}

void CExplorerProfile::SetValues(const std::vector<Entry> &entries)
{
    if (entries.empty())
        return;
    const QString path = FilePath();
    std::vector<Change> changes;
    changes.reserve(entries.size());
    for (const Entry &entry : entries)
        changes.push_back({path, entry.section, entry.name, entry.value});
    ProfileStore::Instance().Post(std::move(changes));
}

bool CExplorerProfile::Contains(const QString &section, const QString &name)
{
    return ProfileStore::Instance().Value(FilePath(), Key(section, name)).has_value();
}

void CExplorerProfile::RemoveSection(const QString &section)
{
    ProfileStore::Instance().Post({{FilePath(), section, QString(), QVariant()}});
}

void CExplorerProfile::Flush() { ProfileStore::Instance().Flush(FilePath()); }

bool CExplorerProfile::AwaitWriterFromSignal(int maxMs)
{
    // The writer's own fault: it writes nothing more.
    if (g_writerThread.load() == ::gettid())
        return g_unwritten.load() == 0;
    for (int waited = 0; g_unwritten.load() > 0 && waited < maxMs; waited += 10) {
        timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return g_unwritten.load() == 0;
}

std::wstring CExplorerProfile::GetPassword(const QString &section, const QString &name)
{
    const QString stored = GetString(section, name);
    if (stored.isEmpty())
        return {};
    std::string error;
    const auto box = plexa::os::SecretBox::Open(KeyFile(), &error);
    if (!box) {
        LogHelper::GetInstance()->Warn(L"CExplorerProfile::GetPassword", __LINE__,
                                       L"the key file cannot be opened: {0}", shared::UTF8ToUTF16(error));
        return {};
    }
    std::optional<std::string> plain = box->Unprotect(stored.toStdString());
    if (!plain)
        return {};
    std::wstring out = shared::UTF8ToUTF16(*plain);
    WipeBytes(*plain);
    return out;
}

bool CExplorerProfile::SetPassword(const QString &section, const QString &name, const std::wstring &password)
{
    const std::optional<QString> sealed = SealPassword(password);
    if (!sealed)
        return false;
    SetString(section, name, *sealed);
    return true;
}

std::optional<QString> CExplorerProfile::SealPassword(const std::wstring &password)
{
    if (password.empty())
        return QString();
    std::string error;
    const auto box = plexa::os::SecretBox::Open(KeyFile(), &error);
    if (!box) {
        LogHelper::GetInstance()->Warn(L"CExplorerProfile::SealPassword", __LINE__,
                                       L"the key file cannot be opened: {0}", shared::UTF8ToUTF16(error));
        return std::nullopt;
    }
    std::string plain = shared::UTF16ToUTF8(password);
    const std::string sealed = box->Protect(plain);
    WipeBytes(plain);
    return QString::fromStdString(sealed);
}

} // namespace explorer
