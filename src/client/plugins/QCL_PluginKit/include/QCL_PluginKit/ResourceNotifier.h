// How a small plug-in keeps its view of one resource type current while the
// client's local store changes.
//
// CITVKNotifier is registered with the local store. The store calls it on its
// pushed-message thread; the notifier turns each accepted change into a
// change record, appends it to its queue under its lock and returns at once
// (that thread carries every plug-in's pushes, so it never sleeps here). When
// the queue gains its first record since the last delivery, one queued call
// goes to the GUI thread, which waits kBatchMs so a burst of changes
// collects, then sends message 0xC00 (kDrainMessage, lParam = the first
// record's kind) to the target window. The target drains: TakeEvents moves
// the whole queue out under the lock and the target applies it outside,
// in arrival order. Records that arrive while the target does not exist stay
// queued for the next delivery, or are freed with the notifier.
//
// CVPluginResourceMgr is the plug-in's resource manager with the notifier:
// CreateNotifier makes it with the factory's type, sets its target and
// registers it; DestroyNotifier unregisters and deletes it (the owning
// window's destruction). The manager's destructor leaves the notifier to
// that call.
//
// CompareResourceOrder is the common order of resources in lists and trees.
#pragma once

#include <QCL_PluginKit/ResourceFactory.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pluginkit {

// < 0 when a sorts before b. Both present: an order value (>= 0) before -1,
// two order values ascending (equal ones give 1); otherwise the names in
// natural order. A missing resource sorts last (1 when a is missing, else -1).
int CompareResourceOrder(const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b);
int CompareResourceOrder(const TVK_RESOURCE *a, const TVK_RESOURCE *b);

class CITVKNotifier : public CIResourceNotifier {
public:
    enum Kind : int { kAdded = 1, kDeleted = 2, kModified = 3, kMoved = 4 };
    static constexpr unsigned kDrainMessage = 0xC00;
    static constexpr int kBatchMs = 50;

    // One change as the store reported it.
    struct EventRecord {
        int kind = 0;
        std::wstring group; // for kMoved the new group
        std::vector<std::shared_ptr<TVK_RESOURCE>> resources;
        std::wstring second; // for kMoved the old group
    };

    // Made on the GUI thread (its delivery helper lives there).
    explicit CITVKNotifier(int resourceType);
    ~CITVKNotifier() override;
    CITVKNotifier(const CITVKNotifier &) = delete;
    CITVKNotifier &operator=(const CITVKNotifier &) = delete;

    // GUI thread, once after creation.
    void SetTargetWnd(QWidget *target);
    QWidget *TargetWnd() const { return m_target; }

    // The store's calls (any thread). Batch changes are queued unfiltered.
    void OnMultiModify(const std::wstring &groupId, const std::vector<std::shared_ptr<TVK_RESOURCE>> &records) override;
    void OnDelete(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) override;
    void OnMove(const std::wstring &oldGroupId, const std::wstring &newGroupId,
                const std::shared_ptr<TVK_RESOURCE> &record) override;
    void OnModify(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) override;
    void OnAdd(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) override;
    TVK_RES_TYPE GetResourceType() override { return m_type; }

    // Appends a copy; true when a delivery was asked for by this call (the
    // queue had none pending). Any thread.
    virtual bool PostEvent(const EventRecord &record);
    // A group, or a resource of the notifier's type.
    virtual bool AcceptResource(const std::shared_ptr<TVK_RESOURCE> &resource) const;

    // GUI thread (the target's 0xC00 handler): the whole queue, oldest first;
    // the queue is left empty.
    std::list<EventRecord> TakeEvents();
    // How many records wait (tests, any thread).
    std::size_t QueuedCount() const;
    // A delivery was asked for and has not reached the GUI thread yet (tests).
    bool DeliveryPending() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pending;
    }
    // How many 0xC00 messages were sent to a target (tests).
    int Deliveries() const { return m_deliveries.load(); }

private:
    class Relay;
    void Deliver();

    mutable std::mutex m_lock;
    std::list<EventRecord> m_queue;
    bool m_pending = false; // a delivery is on its way to the GUI thread
    TVK_RES_TYPE m_type = 0;
    QPointer<QWidget> m_target; // GUI thread only
    Relay *m_relay = nullptr;   // owned; lives on the GUI thread
    std::atomic<int> m_deliveries{0};
};

class CVPluginResourceMgr : public CVPluginResourceMgrBase {
public:
    using CVPluginResourceMgrBase::CVPluginResourceMgrBase;
    ~CVPluginResourceMgr() override;

    // GUI thread: a new notifier with the factory's type (0 without a
    // factory), targeting `target`, registered with the local store. An
    // earlier notifier of this manager is destroyed first.
    CITVKNotifier *CreateNotifier(QWidget *target);
    // GUI thread: unregisters and deletes the notifier (records still queued
    // go with it); the pointer is cleared.
    void DestroyNotifier();
    CITVKNotifier *Notifier() const { return m_notifier; }

    // The names the resource trees and lists use.
    void GetResourceByID(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out) const { FindResource(id, out); }
    void EnumGroupResources(const std::wstring &groupId, std::list<std::shared_ptr<TVK_RESOURCE>> &out) const
    {
        EnumResourcesOfGroup(groupId, out, false);
    }

private:
    CITVKNotifier *m_notifier = nullptr;
};

} // namespace pluginkit
