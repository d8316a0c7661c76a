// Which modes and plans of the client's store name a resource about to be
// deleted: a mode names its wall, a plan its wall and the mode or wall of
// each step. A deletion the master carries out leaves those references
// dangling, so the panes say which before they ask.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TVK_RESOURCE;

namespace pluginkit {

struct RESOURCE_USE {
    std::shared_ptr<TVK_RESOURCE> user; // the mode or plan
    std::shared_ptr<TVK_RESOURCE> used; // the resource it names
    // A plan that runs `used`, a mode of a wall in `doomed`: the mode stays,
    // naming a deleted wall, and so does the plan's step.
    bool throughMode = false;
};

// The uses of the resources in `doomed` by modes and plans not in `doomed`
// themselves, and the plans that run a mode of a wall in `doomed`, users in
// name order, each pair once; from what the client's store holds. The panes list their trees group by group, and a plan pane
// holds its plans without their steps: with `askMaster` the whole lists of
// modes and plans are read (from the master when the store lacks them) and
// the plans in detail, so call it so on a worker only; without it (the GUI
// thread) only what the store holds of the whole lists, in detail, is read.
// With askMaster, `unread` (when given) takes the types whose whole list
// could not be read (RT_MODE, RT_PLAN) with the read's failure: their uses
// are then unknown, not none.
std::vector<RESOURCE_USE> FindResourceUses(const std::list<std::shared_ptr<TVK_RESOURCE>> &doomed,
                                           bool askMaster = false,
                                           std::vector<std::pair<int, std::uint64_t>> *unread = nullptr);

// One line per use: `line` (a printf-style language text) with the user's
// name for its first "%s" and the used one's for its second, joined by line
// breaks; at most `maxLines` lines and "..." after them. A use through a
// mode takes `throughModeLine` (the plan's name, then the mode's) when given.
std::wstring ResourceUsesText(const std::vector<RESOURCE_USE> &uses, const std::wstring &line,
                              std::size_t maxLines = 10, const std::wstring &throughModeLine = {});

} // namespace pluginkit
