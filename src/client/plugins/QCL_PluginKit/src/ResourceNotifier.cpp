// The resource-change notifier, the manager that owns it and the common
// resource order (see ResourceNotifier.h).
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace pluginkit {

// ---- Order -------------------------------------------------------------------------------------

int CompareResourceOrder(const TVK_RESOURCE *a, const TVK_RESOURCE *b)
{
    if (!a)
        return 1;
    if (!b)
        return -1;
    // The value -1 means that no order is set: a record with order 5 comes before one with -1
    // whatever their names are. Orders 2 and 7 compare by value, and two records with -1 fall
    // through to their names.
    const int oa = a->order, ob = b->order;
    if (oa >= 0 && ob == -1)
        return -1;
    if (ob >= 0 && oa == -1)
        return 1;
    if (oa >= 0 && ob >= 0)
        return oa < ob ? -1 : 1;
    return __StrCmpLogicalW(a->name.c_str(), b->name.c_str());
}

int CompareResourceOrder(const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b)
{
    return CompareResourceOrder(a.get(), b.get());
}

// ---- Delivery to the GUI thread --------------------------------------------------------------

// Lives on the GUI thread: takes the posted "queue turned non-empty" event,
// waits kBatchMs for the rest of a burst, then hands over.
class CITVKNotifier::Relay : public QObject {
public:
    explicit Relay(CITVKNotifier *owner) : m_owner(owner)
    {
        // Single-shot, so one wake-up event leads to one Deliver call; the next one needs a new
        // event.
        m_timer.setSingleShot(true);
        m_timer.setInterval(kBatchMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_owner->Deliver(); });
    }
    static QEvent::Type Type()
    {
        // registerEventType gives a new number at every call. The static local asks once, so the
        // type PostEvent uses is the one event() recognises.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != Type())
            return QObject::event(e);
        // A running timer is not restarted: the wait counts from the first event, so a steady
        // stream of changes cannot put the delivery off again and again.
        if (!m_timer.isActive())
            m_timer.start();
        return true;
    }

private:
    CITVKNotifier *m_owner;
    QTimer m_timer{this};
};

// A QObject belongs to the thread that creates it, so building the notifier on the GUI thread is
// what makes the relay's events and timer run there.
CITVKNotifier::CITVKNotifier(int resourceType) : m_type(resourceType), m_relay(new Relay(this)) {}

CITVKNotifier::~CITVKNotifier()
{
    // Posted events of the relay go with it; queued records are freed here.
    delete m_relay;
}

void CITVKNotifier::SetTargetWnd(QWidget *target) { m_target = target; }

// Queues the record and returns true only if it also posted a wake-up. Of three records in one
// burst the first returns true; the other two find m_pending set and just join the queue.
bool CITVKNotifier::PostEvent(const EventRecord &record)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(record);
        if (m_pending)
            return false;
        m_pending = true;
    }
    // postEvent may be called from any thread and takes ownership of the event. The lock is
    // already released here.
    QCoreApplication::postEvent(m_relay, new QEvent(Relay::Type()));
    return true;
}

void CITVKNotifier::Deliver()
{
    int kind = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Cleared under the lock that also guards the queue, so a record pushed after this point
        // posts a new event. It has to happen before the early returns, or later records would
        // wait without a wake-up.
        m_pending = false;
        if (m_queue.empty())
            return;
        kind = m_queue.front().kind;
    }
    if (!m_target)
        return; // kept for the next delivery, or freed with the notifier
    ++m_deliveries;
    // Sent without holding m_lock: a receiver that calls TakeEvents while handling the message
    // would otherwise block on the same mutex. The kind is that of the first queued record; those
    // behind it may differ.
    ui::SendMessage(m_target, kDrainMessage, 0, kind);
}

std::list<CITVKNotifier::EventRecord> CITVKNotifier::TakeEvents()
{
    std::list<EventRecord> out;
    std::lock_guard<std::mutex> g(m_lock);
    // The swap hands over the whole queue in one step, so each record is given out once and the
    // caller works through them without the lock.
    out.swap(m_queue);
    return out;
}

std::size_t CITVKNotifier::QueuedCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.size();
}

bool CITVKNotifier::AcceptResource(const std::shared_ptr<TVK_RESOURCE> &resource) const
{
    // Type 1 passes next to the notifier's own type: with m_type 3, records of types 1 and 3 are
    // queued and one of type 4 is dropped.
    return resource && (resource->type == 1 || resource->type == m_type);
}

void CITVKNotifier::OnMultiModify(const std::wstring &groupId, const std::vector<std::shared_ptr<TVK_RESOURCE>> &records)
{
    // The batch is queued as it came, without the AcceptResource test of the single-record
    // handlers. The list and the tree skip null records and ids they do not show when they apply
    // it.
    PostEvent(EventRecord{kModified, groupId, records, {}});
}

void CITVKNotifier::OnDelete(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record)
{
    if (AcceptResource(record))
        PostEvent(EventRecord{kDeleted, groupId, {record}, {}});
}

void CITVKNotifier::OnMove(const std::wstring &oldGroupId, const std::wstring &newGroupId,
                           const std::shared_ptr<TVK_RESOURCE> &record)
{
    // The new group takes the place where the other kinds put their group; the old one goes into
    // the last field, which they leave empty.
    if (AcceptResource(record))
        PostEvent(EventRecord{kMoved, newGroupId, {record}, oldGroupId});
}

void CITVKNotifier::OnModify(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record)
{
    if (AcceptResource(record))
        PostEvent(EventRecord{kModified, groupId, {record}, {}});
}

void CITVKNotifier::OnAdd(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record)
{
    if (AcceptResource(record))
        PostEvent(EventRecord{kAdded, groupId, {record}, {}});
}

// ---- The manager ---------------------------------------------------------------------------------

CVPluginResourceMgr::~CVPluginResourceMgr() = default;

CITVKNotifier *CVPluginResourceMgr::CreateNotifier(QWidget *target)
{
    // A manager holds one notifier at a time, so a pointer returned by an earlier call is dead
    // after this.
    DestroyNotifier();
    m_notifier = new CITVKNotifier(Factory() ? Factory()->GetResourceType() : 0);
    // Set before the registration, so the first change the store reports already has a window to
    // go to.
    m_notifier->SetTargetWnd(target);
    RegisterLocalResourceINotifier(m_notifier);
    return m_notifier;
}

void CVPluginResourceMgr::DestroyNotifier()
{
    if (!m_notifier)
        return;
    // Once this returns the store calls the notifier no more.
    UnRegisterLocalResourceINotifier(m_notifier);
    delete m_notifier;
    m_notifier = nullptr;
}

} // namespace pluginkit
