// The order of signals (see SignalSort.h).
#include <QCL_SignalCommon/SignalSort.h>

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/NaturalCompare.h>

#include <QString>

#include <string_view>

namespace SIGNAL_COMMON {

// Orders signals in two ways: by comparing two records directly, and through keys prepared once
// per item for large sorts. The table in CSortFunMgr hands out the direct comparisons by mode. The
// key path is MakeSignalOrderKey followed by CompareSignalOrderKeys, and CompareInSignalViewOrder
// does both for a single pair. Keys hold raw record pointers, so the records must outlive them.
int CompareByName(const TVK_RESOURCE *a, const TVK_RESOURCE *b) { return pluginkit::CompareResourceOrder(a, b); }

int CompareByType(const TVK_RESOURCE *a, const TVK_RESOURCE *b)
{
    if (a && b) {
        auto rank = [](int type) { return type == 0x9001 ? 1 : type; };
        // The sign gives the order: 0x9001 against 3 gives 1 - 3 = -2, so the former comes first.
        if (a->type != b->type)
            return rank(a->type) - rank(b->type);
        const auto *sa = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(a);
        const auto *sb = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(b);
        if (sa && sb && sa->output != sb->output)
            return sa->output - sb->output;
    }
    return CompareByName(a, b);
}

SignalOrderKey MakeSignalOrderKey(const TVK_RESOURCE *r, int sortMode)
{
    SignalOrderKey k;
    k.r = r;
    if (!r)
        return k;
    // Groups are ranked by type whatever the mode.
    if (pluginkit::CResourceTreeBase::IsGroupType(r->type)) {
        k.kind = 0;
        k.rank = r->type;
        return k;
    }
    k.kind = 1;
    // In other modes rank and output stay 0, so signals go straight on to order values and names.
    if (sortMode == 2) {
        k.rank = r->type == 0x9001 ? 1 : r->type;
        if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r))
            k.output = s->output;
    }
    return k;
}

namespace {

// The order value first (a value before none, ascending), then names in
// natural order; 0 for equal values or equal names (a tie).
int CompareOrderValues(const TVK_RESOURCE &a, const TVK_RESOURCE &b)
{
    // A negative order means that none is set; 0 is a real value.
    const bool oa = a.order >= 0, ob = b.order >= 0;
    if (oa != ob)
        return oa ? -1 : 1;
    if (oa)
        return a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
    return plexa::os::CompareLogical(a.name, b.name);
}

const std::string &IdKey(const SignalOrderKey &k)
{
    // Builds the key in the mutable fields of a const object, so one key must not be compared on
    // two threads at once. The record must not be null; kind 2 returns before this is reached.
    if (!k.idMade) {
        k.idMade = true;
        const QString id = QString::fromStdWString(k.r->oid);
        k.id = plexa::os::LogicalSortKey(
            std::u16string_view(reinterpret_cast<const char16_t *>(id.utf16()), static_cast<std::size_t>(id.size())));
    }
    return k.id;
}

} // namespace

int CompareSignalOrderKeys(const SignalOrderKey &a, const SignalOrderKey &b, bool ascending)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 2)
        return 0;
    int c = 0;
    if (a.rank != b.rank)
        c = a.rank < b.rank ? -1 : 1;
    else if (a.output != b.output)
        c = a.output < b.output ? -1 : 1;
    else
        c = CompareOrderValues(*a.r, *b.r);
    // Both kinds are equal here, so testing a's is enough. Signals turn round when descending,
    // groups don't.
    if (c != 0)
        return a.kind == 1 && !ascending ? -c : c;
    return IdKey(a).compare(IdKey(b));
}

int CompareInSignalViewOrder(const TVK_RESOURCE *a, const TVK_RESOURCE *b, int sortMode)
{
    // Mode 1 turns the signals round; other modes sort ascending.
    return CompareSignalOrderKeys(MakeSignalOrderKey(a, sortMode), MakeSignalOrderKey(b, sortMode), sortMode != 1);
}

CSortFunMgr &CSortFunMgr::Instance()
{
    static CSortFunMgr instance;
    return instance;
}

CSortFunMgr::CSortFunMgr()
{
    auto byName = [](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
        return CompareByName(a.get(), b.get());
    };
    m_functions[0] = byName;
    m_functions[1] = byName;
    m_functions[2] = [](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
        return CompareByType(a.get(), b.get());
    };
}

const ResourceCompare *CSortFunMgr::Find(int mode) const
{
    auto it = m_functions.find(mode);
    // The pointer stays valid, as the table is filled in the constructor and not changed
    // afterwards.
    return it == m_functions.end() ? nullptr : &it->second;
}

} // namespace SIGNAL_COMMON
