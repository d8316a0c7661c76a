// CTVKSnapshotMgr: keeps the window layout of all walls in "snapshot.xml"
// beside the executable so walls come back after a restart, and offers it as
// the "last mode".
//
// - SendSnapshot (after every window-changing request) captures the layout,
//   writes the file through a temporary file renamed over the old one, and
//   hands the document to the redundancy interface ("RES_DATA").
// - Start (the dispatcher's last start-up step) reads the file once; true
//   means a restore is scheduled and the command listeners must stay closed:
//   Restore opens them after applying the layout, when the processors that
//   carry its windows have reported, after "Snapshot-Cube" seconds for cube
//   windows, at the latest after "Snapshot-Max" seconds. False: open them now.
// - A missing or torn file restores nothing (a warning is logged).
// The wall registry and the dispatcher are reached through the hooks below,
// set by their owners during start-up.
// All operations take the manager's one lock except LoadSnapshot (start-up,
// before the timer runs) and the file readers GetResource/GetSnapshotMode.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class MODE_RESOURCE;
struct MODE_WINDOW_SET;

namespace qsv {

class CTVKSnapshotMgr {
public:
    enum Mode { Auto = 0, Enable = 1, Disable = 2, Manual = 3 };

    struct Hooks {
        // Fills the mode with the current windows of all walls.
        std::function<void(MODE_RESOURCE &)> capture;
        // Applies a saved layout to the walls.
        std::function<void(const MODE_RESOURCE &)> apply;
        // Whether a wall id is known to the wall registry (null: every wall).
        std::function<bool(const std::wstring &)> wallKnown;
        // Opens the command listeners.
        std::function<void()> openListeners;
    };

    static CTVKSnapshotMgr &GetInstance();
    CTVKSnapshotMgr();
    ~CTVKSnapshotMgr();
    CTVKSnapshotMgr(const CTVKSnapshotMgr &) = delete;
    CTVKSnapshotMgr &operator=(const CTVKSnapshotMgr &) = delete;

    void SetHooks(Hooks hooks);
    void SetFilePath(const std::wstring &path);
    // "auto", "enable", "disable", "manual" (ignoring case); others change nothing.
    void SetModeText(const std::wstring &text);
    int GetMode() const;
    // Waits in milliseconds instead of the configured seconds (tests).
    void SetWaitsMs(int cubeWaitMs, int maxWaitMs);

    bool Start();
    void SendSnapshot();
    void OnProcessorReported(const std::wstring &processorId);
    int Restore();
    int PendingCount() const;
    // Adds the last mode to a listing of the modes' root group.
    void GetResource(const std::wstring &groupId, TVK_RESOURCE_LIST &records, int leafType, bool detail);
    std::shared_ptr<MODE_RESOURCE> GetSnapshotMode();
    // Service stop: the timer ends, the layout Start read is forgotten (a
    // later Start reads the file again); with "auto" the file is deleted.
    void Stop();

    static std::wstring LastModeId();

private:
    struct Step {
        int periodMs;
        int (CTVKSnapshotMgr::*op)();
    };
    bool LoadSnapshot();
    int RestoreLocked();
    int OnCubeWait();
    int OnMaxWait();
    void CountWindows(const MODE_WINDOW_SET &set, int &count);
    void StopTimer();
    void TimerLoop(std::vector<Step> steps);

    mutable std::recursive_mutex m_lock;
    int m_pending = -1;
    std::wstring m_path;
    std::unique_ptr<MODE_RESOURCE> m_mode;
    std::set<std::wstring> m_pendingProcessors;
    bool m_cubeWait = false;
    int m_setting = Disable;
    int m_cubeWaitMs = -1, m_maxWaitMs = -1;
    Hooks m_hooks;

    std::mutex m_timerLock;
    std::condition_variable m_timerCv;
    bool m_timerStop = false;
    std::thread m_timer;
};

} // namespace qsv
