// The modes and plans that name a resource about to be deleted (see
// ResourceUses.h).
#include <QCL_PluginKit/ResourceUses.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/Format.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/NaturalCompare.h>

#include <algorithm>
#include <map>

namespace pluginkit {

std::vector<RESOURCE_USE> FindResourceUses(const std::list<std::shared_ptr<TVK_RESOURCE>> &doomed, bool askMaster,
                                           std::vector<std::pair<int, std::uint64_t>> *unread)
{
    if (unread)
        unread->clear();
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> byId;
    for (const auto &r : doomed)
        if (r && (r->type == RT_MODE || r->type == RT_WALL))
            byId.emplace(r->oid, r);
    std::vector<RESOURCE_USE> uses;
    if (byId.empty())
        return uses;
    std::set<std::pair<std::wstring, std::wstring>> seen;
    auto add = [&](const std::shared_ptr<TVK_RESOURCE> &user, const std::wstring &id) {
        const auto it = byId.find(id);
        if (it == byId.end() || byId.count(user->oid) || !seen.emplace(user->oid, id).second)
            return;
        uses.push_back({user, it->second});
    };
    std::list<std::shared_ptr<TVK_RESOURCE>> modes, plans;
    if (askMaster) {
        // The panes list their trees group by group, which leaves the
        // type's whole list unloaded: the held list would be empty. And
        // listed plans are base records: their steps come with the detail.
        const std::uint64_t modesRead = EnumLocalResourceByType(RT_MODE, modes);
        const std::uint64_t plansRead = EnumLocalResourceByType(RT_PLAN, plans);
        for (const auto &[type, read] : {std::pair{int(RT_MODE), modesRead}, std::pair{int(RT_PLAN), plansRead}})
            if ((read & 0xFFFFFFFFu) != 0 && unread)
                unread->emplace_back(type, read);
        std::list<const std::wstring *> bare;
        for (const auto &p : plans)
            if (p && !dynamic_cast<const PLAN_RESOURCE *>(p.get()))
                bare.push_back(&p->oid);
        if (!bare.empty()) {
            std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> detailed;
            FindLocalMultiResourceDetailByIDEx(RT_PLAN, bare, detailed);
            for (auto &p : plans)
                if (const auto it = p ? detailed.find(p->oid) : detailed.end(); it != detailed.end() && it->second)
                    p = it->second;
        }
    } else {
        // What the store holds, without waiting for the master (the GUI
        // thread's question).
        EnumHeldLocalResourceByType(RT_MODE, modes);
        EnumHeldLocalResourceByType(RT_PLAN, plans);
    }
    // The modes of a doomed wall that are not doomed themselves: a plan
    // that runs one is named too, since its step will run a mode of a wall
    // that is gone.
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> modesOfDoomedWalls;
    for (const auto &m : modes)
        if (const auto *mode = dynamic_cast<const BASE_MODE_RESOURCE *>(m.get())) {
            add(m, mode->wallid);
            if (const auto wall = byId.find(mode->wallid);
                wall != byId.end() && wall->second->type == RT_WALL && !byId.count(m->oid))
                modesOfDoomedWalls.emplace(m->oid, m);
        }
    std::set<std::pair<std::wstring, std::wstring>> seenThrough;
    for (const auto &p : plans) {
        const auto *plan = dynamic_cast<const PLAN_RESOURCE *>(p.get());
        if (!plan)
            continue;
        add(p, plan->wallid);
        for (const PLAN_EVENT &step : plan->sequence) {
            add(p, step.targetId);
            if (const auto mode = modesOfDoomedWalls.find(step.targetId);
                mode != modesOfDoomedWalls.end() && !byId.count(p->oid) && seenThrough.emplace(p->oid, mode->first).second)
                uses.push_back({p, mode->second, true});
        }
    }
    std::stable_sort(uses.begin(), uses.end(), [](const RESOURCE_USE &a, const RESOURCE_USE &b) {
        return plexa::os::CompareLogical(a.user->name, b.user->name) < 0;
    });
    return uses;
}

std::wstring ResourceUsesText(const std::vector<RESOURCE_USE> &uses, const std::wstring &line, std::size_t maxLines,
                              const std::wstring &throughModeLine)
{
    std::wstring text;
    std::size_t n = 0;
    for (const RESOURCE_USE &u : uses) {
        if (n == maxLines) {
            text += L"\n...";
            break;
        }
        if (n++)
            text += L'\n';
        text += ui::FormatLangText(u.throughMode && !throughModeLine.empty() ? throughModeLine : line,
                                   {u.user->name, u.used->name});
    }
    return text;
}

} // namespace pluginkit
