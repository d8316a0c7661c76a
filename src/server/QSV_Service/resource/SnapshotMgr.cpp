// Mode snapshots (see QSV_ResourceMgr/SnapshotMgr.h).
#include <QSV_ResourceMgr/SnapshotMgr.h>

#include "Common_p.h"
#include "option_store.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Log.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace qsv {

using namespace res;

namespace {

std::filesystem::path PathOf(const std::wstring &w) { return std::filesystem::path(ToUtf8(w)); }

// Every warning of the snapshot code goes through here, so the log lines share one prefix.
void Warn(const std::string &text) { plexa::os::Log(plexa::os::LogLevel::Warning, "CTVKSnapshotMgr: " + text); }

// The "record" element of a saved file, or null (missing or torn file).
bool LoadRecord(const std::wstring &path, pugi::xml_document &doc, pugi::xml_node &record, std::string *why)
{
    // On failure `why` gets a phrase that fits after "is" in LoadSnapshot's warning. It may be
    // null when the caller doesn't report the reason.
    auto text = plexa::os::ReadWholeFile(PathOf(path));
    if (!text) {
        if (why)
            *why = "missing";
        return false;
    }
    std::string error;
    if (!ParseResourceDocument(doc, text->data(), text->size(), &error)) {
        if (why)
            *why = "unreadable: " + error;
        return false;
    }
    // The node is only a handle into `doc`, so the caller must keep `doc` alive for as long as it
    // uses `record`.
    record = doc.document_element().child("record");
    if (!record) {
        if (why)
            *why = "without a record";
        return false;
    }
    return true;
}

// Overwrites whatever id, type and name the record was saved with, so a mode read from the
// snapshot file always appears under the one fixed last-mode id.
void GiveLastIdentity(TVK_RESOURCE &mode)
{
    mode.oid = CTVKSnapshotMgr::LastModeId();
    mode.type = RT_MODE;
    mode.name = LAST_ID + L"Mode";
}

} // namespace

std::wstring CTVKSnapshotMgr::LastModeId()
{
    return L"RT_MODE.5EDAEE97-6875-476C-B51E-47238E57D0DD." + LAST_ID + FORCE_ID;
}

CTVKSnapshotMgr &CTVKSnapshotMgr::GetInstance()
{
    static CTVKSnapshotMgr instance;
    return instance;
}

// m_mode is never null from here on; RestoreLocked dereferences it without a check even if nothing
// was loaded.
CTVKSnapshotMgr::CTVKSnapshotMgr() : m_mode(std::make_unique<MODE_RESOURCE>()) { m_mode->type = RT_MODE; }

// The timer thread uses this object's members, and destroying a joinable std::thread ends the
// process, so it is stopped first.
CTVKSnapshotMgr::~CTVKSnapshotMgr() { StopTimer(); }

void CTVKSnapshotMgr::SetHooks(Hooks hooks)
{
    std::lock_guard lock(m_lock);
    m_hooks = std::move(hooks);
}

void CTVKSnapshotMgr::SetFilePath(const std::wstring &path)
{
    std::lock_guard lock(m_lock);
    m_path = path;
}

// Case is ignored, and a text that matches none of the four words leaves the current setting as it
// was.
void CTVKSnapshotMgr::SetModeText(const std::wstring &text)
{
    std::lock_guard lock(m_lock);
    if (EqualNoCase(text, L"auto"))
        m_setting = Auto;
    else if (EqualNoCase(text, L"enable"))
        m_setting = Enable;
    else if (EqualNoCase(text, L"disable"))
        m_setting = Disable;
    else if (EqualNoCase(text, L"manual"))
        m_setting = Manual;
}

int CTVKSnapshotMgr::GetMode() const
{
    std::lock_guard lock(m_lock);
    return m_setting;
}

// Both values must be zero or more to take effect; if either is negative, Start takes both from
// the server configuration instead.
void CTVKSnapshotMgr::SetWaitsMs(int cubeWaitMs, int maxWaitMs)
{
    std::lock_guard lock(m_lock);
    m_cubeWaitMs = cubeWaitMs;
    m_maxWaitMs = maxWaitMs;
}

int CTVKSnapshotMgr::PendingCount() const
{
    std::lock_guard lock(m_lock);
    return m_pending;
}

// ---- saving ---------------------------------------------------------------------------

void CTVKSnapshotMgr::SendSnapshot()
{
    std::lock_guard lock(m_lock);
    // Only Disable stops saving. Manual still saves, though it blocks loading and restoring.
    if (m_setting == Disable)
        return;
    try {
        MODE_RESOURCE mode;
        mode.type = RT_MODE;
        if (m_hooks.capture)
            m_hooks.capture(mode);
        pugi::xml_document doc;
        pugi::xml_node root = CreateRootElement(doc, "response");
        {
            ScopedSecretMask mask; // device credentials are never written into the snapshot
            xml_write_resource_record(root.append_child("record"), true, RT_MODE, mode);
        }
        std::ostringstream os;
        doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
        std::string error;
        // A failed write is only logged; the record is still sent to the redundancy peer below.
        if (!plexa::os::WriteFileAtomic(PathOf(m_path), "<?xml version=\"1.0\"?>" + os.str(), &error))
            Warn("cannot save " + ToUtf8(m_path) + ": " + error);
        // Added after the file is written, so the command element is in the sent message but not
        // in the saved file.
        root.append_child("command").text().set("Snapshot");
        CRedundinterfaceAPI::GetInstance().SendData("RES_DATA", SaveToWString(doc));
    } catch (const std::exception &e) {
        Warn(std::string("saving failed: ") + e.what());
    }
}

// ---- restoring -------------------------------------------------------------------------

void CTVKSnapshotMgr::CountWindows(const MODE_WINDOW_SET &set, int &count)
{
    for (const auto &w : set.window) {
        ++count;
        // A cube window makes the restore wait for the cube time. Its processors are not
        // collected, because the loop skips to the next window.
        if (IsCubeWndType(w.type)) {
            m_cubeWait = true;
            continue;
        }
        for (const auto &hop : w.spathroad)
            if (hop.dest.type == RT_PROCESSOR || hop.dest.type == RT_PROCDISPLAY)
                m_pendingProcessors.insert(GetTavekDevID(hop.dest.oid));
    }
}

// Call with m_lock held. Returns true if there are windows to restore.
bool CTVKSnapshotMgr::LoadSnapshot()
{
    if (m_setting == Manual || m_setting == Disable)
        return false;
    // A negative count means nothing has been read yet. Once loaded, the file isn't read again
    // until Stop resets the count; after a restore the count is 0 and this returns false.
    if (m_pending >= 0)
        return m_pending > 0;
    if (!std::filesystem::exists(PathOf(m_path))) {
        Warn("no saved layout at " + ToUtf8(m_path) + ": starting with no windows");
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_node record;
    std::string why;
    m_mode = std::make_unique<MODE_RESOURCE>();
    m_mode->type = RT_MODE;
    if (LoadRecord(m_path, doc, record, &why)) {
        // A record of another type fails the cast and leaves the fresh, empty mode in place.
        if (auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(xml_read_resource_record(record, true, RT_MODE)))
            *m_mode = *m;
    } else {
        Warn("saved layout " + ToUtf8(m_path) + " is " + why + ": starting with no windows");
    }
    // Without a wallKnown hook every wall counts as known.
    auto known = [&](const std::wstring &wall) { return !m_hooks.wallKnown || m_hooks.wallKnown(wall); };
    int count = 0;
    std::wstring firstWall;
    if (!m_mode->wallid.empty() && known(m_mode->wallid)) {
        CountWindows(m_mode->windows, count);
        firstWall = m_mode->wallid;
    } else {
        m_mode->wallid.clear();
        m_mode->windows.window.clear();
    }
    for (auto it = m_mode->slaveModes.begin(); it != m_mode->slaveModes.end();) {
        if (!known(it->wallid)) {
            it = m_mode->slaveModes.erase(it);
            continue;
        }
        CountWindows(it->windows, count);
        if (firstWall.empty())
            firstWall = it->wallid;
        ++it;
    }
    // If the main wall was dropped, the mode takes the id of the first slave wall kept. With an
    // unknown main wall, slave A known with two windows and slave B unknown, wallid becomes A and
    // the count is 2.
    if (m_mode->wallid.empty())
        m_mode->wallid = firstWall;
    m_pending = count;
    return count > 0;
}

bool CTVKSnapshotMgr::Start()
{
    std::vector<Step> steps;
    {
        std::lock_guard lock(m_lock);
        if (!LoadSnapshot())
            return false;
        int cubeMs = m_cubeWaitMs, maxMs = m_maxWaitMs;
        if (cubeMs < 0 || maxMs < 0) {
            int cube = GetServerConfigInt(L"Snapshot-Cube", 15);
            if (cube < 1)
                cube = 15;
            int max = GetServerConfigInt(L"Snapshot-Max", 30);
            // The maximum must exceed the cube wait. With Snapshot-Cube 20 and Snapshot-Max 10,
            // max becomes 25, giving steps of 20000 ms and then 5000 ms.
            if (max <= cube)
                max = cube + 5;
            cubeMs = cube * 1000;
            maxMs = max * 1000;
        }
        if (m_cubeWait) {
            steps.push_back({cubeMs, &CTVKSnapshotMgr::OnCubeWait});
            // Periods run one after another, so this is the remainder: with 15 and 30 seconds,
            // OnMaxWait comes 15 seconds after OnCubeWait.
            steps.push_back({maxMs - cubeMs, &CTVKSnapshotMgr::OnMaxWait});
        } else {
            steps.push_back({maxMs, &CTVKSnapshotMgr::OnMaxWait});
        }
    }
    // Called after m_lock is released, because StopTimer joins a thread that may be waiting for
    // m_lock.
    StopTimer();
    try {
        std::lock_guard t(m_timerLock);
        m_timerStop = false;
        m_timer = std::thread(&CTVKSnapshotMgr::TimerLoop, this, std::move(steps));
    } catch (...) {
        return false;
    }
    return true;
}

void CTVKSnapshotMgr::TimerLoop(std::vector<Step> steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        {
            std::unique_lock t(m_timerLock);
            // The wait yields true only when stop was requested; a timeout yields false and the
            // step runs. A negative period counts as zero.
            if (m_timerCv.wait_for(t, std::chrono::milliseconds(std::max(0, steps[i].periodMs)),
                                   [&] { return m_timerStop; }))
                return;
        }
        int result = 0;
        {
            std::lock_guard lock(m_lock);
            result = (this->*steps[i].op)();
        }
        // Zero means nothing is left to restore, so later steps are dropped.
        if (result == 0)
            return;
    }
}

void CTVKSnapshotMgr::StopTimer()
{
    std::thread old;
    {
        std::lock_guard t(m_timerLock);
        m_timerStop = true;
        // The thread is moved out under the lock and joined outside it, since the loop needs
        // m_timerLock to see the stop flag.
        old = std::move(m_timer);
    }
    m_timerCv.notify_all();
    // A thread cannot join itself, so a stop requested from the timer thread detaches it instead.
    if (old.joinable() && old.get_id() != std::this_thread::get_id())
        old.join();
    else if (old.joinable())
        old.detach();
}

// Runs under m_lock, taken by TimerLoop. If processors are still missing, the restore is left to
// the last report or to OnMaxWait, whichever comes first.
int CTVKSnapshotMgr::OnCubeWait()
{
    if (m_cubeWait) {
        m_cubeWait = false;
        if (m_pendingProcessors.empty())
            RestoreLocked();
    }
    return m_pending;
}

// Restores even if some processors never reported.
int CTVKSnapshotMgr::OnMaxWait() { return RestoreLocked(); }

void CTVKSnapshotMgr::OnProcessorReported(const std::wstring &processorId)
{
    std::lock_guard lock(m_lock);
    // With nothing awaited, a report must not trigger a restore; such a layout is left to the
    // timer or to Restore.
    if (m_pendingProcessors.empty())
        return;
    m_pendingProcessors.erase(processorId);
    // If the cube wait is still running, OnCubeWait finds the set empty and restores then.
    if (m_pendingProcessors.empty() && !m_cubeWait)
        RestoreLocked();
}

int CTVKSnapshotMgr::Restore()
{
    std::lock_guard lock(m_lock);
    return RestoreLocked();
}

// Needs m_lock held. The timer, processor reports and Restore can all arrive here, but the layout
// is applied once: it is emptied afterwards, and later calls return at the empty check.
int CTVKSnapshotMgr::RestoreLocked()
{
    if (m_setting == Manual || m_setting == Disable)
        return m_pending;
    if (m_mode->windows.window.empty() && m_mode->slaveModes.empty())
        return m_pending;
    if (m_hooks.apply)
        m_hooks.apply(*m_mode);
    m_mode->windows.window.clear();
    m_mode->slaveModes.clear();
    m_pending = 0;
    m_pendingProcessors.clear();
    // Listeners are opened only after the layout has been applied.
    if (m_hooks.openListeners)
        m_hooks.openListeners();
    return 0;
}

// ---- the last mode ----------------------------------------------------------------------

void CTVKSnapshotMgr::GetResource(const std::wstring &groupId, TVK_RESOURCE_LIST &records, int leafType, bool detail)
{
    if (leafType != RT_MODE || !EqualNoCase(groupId, GetRootGroupID(RT_MODE)))
        return;
    try {
        // Only the path is copied under the lock, so reading the file doesn't hold up other
        // callers.
        std::wstring path;
        {
            std::lock_guard lock(m_lock);
            path = m_path;
        }
        pugi::xml_document doc;
        pugi::xml_node record;
        LoadRecord(path, doc, record, nullptr);
        TVK_RESOURCE_PTR mode = xml_read_resource_record(record, detail, RT_MODE);
        GiveLastIdentity(*mode);
        records.push_back(mode);
    } catch (const std::exception &) {
        plexa::os::Log(plexa::os::LogLevel::Debug, "CTVKSnapshotMgr::GetResource exception");
    }
}

// Never returns null: a missing, unreadable or wrongly typed record gives an empty mode with the
// last-mode identity.
std::shared_ptr<MODE_RESOURCE> CTVKSnapshotMgr::GetSnapshotMode()
{
    std::wstring path;
    {
        std::lock_guard lock(m_lock);
        path = m_path;
    }
    std::shared_ptr<MODE_RESOURCE> mode;
    try {
        pugi::xml_document doc;
        pugi::xml_node record;
        if (LoadRecord(path, doc, record, nullptr))
            mode = std::dynamic_pointer_cast<MODE_RESOURCE>(xml_read_resource_record(record, true, RT_MODE));
    } catch (...) {}
    if (!mode)
        mode = std::make_shared<MODE_RESOURCE>();
    GiveLastIdentity(*mode);
    return mode;
}

void CTVKSnapshotMgr::Stop()
{
    // Must come before m_lock is taken, or the join could wait forever for a timer step that needs
    // that lock.
    StopTimer();
    std::lock_guard lock(m_lock);
    // What Start read is forgotten: a later Start reads the file anew.
    m_pending = -1;
    m_pendingProcessors.clear();
    m_cubeWait = false;
    // Only Auto deletes the file on an orderly stop, so a later start finds a layout only if Stop
    // did not run. The other settings keep it.
    if (m_setting == Auto && !m_path.empty()) {
        std::error_code ec;
        // The error_code overload doesn't throw on file system errors, so a file that is already
        // gone does no harm.
        std::filesystem::remove(PathOf(m_path), ec);
    }
}

} // namespace qsv
