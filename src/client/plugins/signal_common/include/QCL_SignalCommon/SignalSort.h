// The order of signals in the signal plug-ins' trees and lists, by sort
// mode: 0 and 1 by name (order values first), 2 by type. One process-wide
// table, made at first use. Any thread (the table never changes).
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <functional>
#include <map>
#include <memory>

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
