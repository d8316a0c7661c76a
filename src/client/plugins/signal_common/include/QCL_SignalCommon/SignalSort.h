// The order of signals in the signal plug-ins' trees and lists, by sort
// mode: 0 and 1 by name (order values first), 2 by type. One process-wide
// table, made at first use. Any thread (the table never changes).
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace SIGNAL_COMMON {

using ResourceCompare = std::function<int(const std::shared_ptr<TVK_RESOURCE> &, const std::shared_ptr<TVK_RESOURCE> &)>;

// < 0 when a sorts before b. A missing resource last; an order value before
// none; two order values ascending (equal ones give 1); else the names in
// natural order.
int CompareByName(const TVK_RESOURCE *a, const TVK_RESOURCE *b);
// Different types: the difference of the types, the outside-platform server
// type counting as 1; signals of different output kinds: the difference of
// the kinds; else CompareByName.
int CompareByType(const TVK_RESOURCE *a, const TVK_RESOURCE *b);

// The signal view's order, which every list of signals beside it follows
// (the user's signal rights too). An item's key is read once per sort (a sort
// of a group of 11,000 compares about 150,000 pairs): the kind (groups and
// servers first, then signals, items without a record last), the type's rank
// and the output where the mode sorts by type, the record for its order value
// and name, and, made at its first tie only, the id's natural key.
struct SignalOrderKey {
    int kind = 2;
    int rank = 0, output = 0;
    const TVK_RESOURCE *r = nullptr;
    mutable std::string id;
    mutable bool idMade = false;
};

// The signal view's sort mode when the user chose none: by type.
inline constexpr int kSignalViewSortMode = 2;

SignalOrderKey MakeSignalOrderKey(const TVK_RESOURCE *r, int sortMode);
// < 0 when a comes first. The groups keep one order whichever the
// direction; the signals turn with it; equal ones go by id, ascending
// either way.
int CompareSignalOrderKeys(const SignalOrderKey &a, const SignalOrderKey &b, bool ascending);
// The two records in the signal view's order of `sortMode`, ascending.
int CompareInSignalViewOrder(const TVK_RESOURCE *a, const TVK_RESOURCE *b, int sortMode = kSignalViewSortMode);

class CSortFunMgr {
public:
    static CSortFunMgr &Instance();
    virtual ~CSortFunMgr() = default;
    // The comparison of a mode; null for an unknown mode.
    const ResourceCompare *Find(int mode) const;

private:
    CSortFunMgr();
    std::map<int, ResourceCompare> m_functions;
};

} // namespace SIGNAL_COMMON
