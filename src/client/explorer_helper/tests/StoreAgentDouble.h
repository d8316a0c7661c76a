// A local-store agent of one resource type for tests and benchmarks: it
// answers the store's misses from lists of its own (records by group, or
// all records for a group it has no list of), details by id or name, and
// user rights by (user, type) (or a failed read of them), searches with a list of hits, a record's
// parent groups from the group records in its lists, and counts the group
// listings it was asked.
// Hand it to RegisterLocalResourceAgent (the store owns it then). Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace store_double {

class TableAgent : public CTVKResourceAgent {
public:
    explicit TableAgent(int type) : CTVKResourceAgent(type) {}
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, TVK_RESOURCE_LIST *, unsigned,
                                 int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *out, unsigned, int *) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (out)
            *out = hits;
        return 0;
    }
    bool GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &,
                      std::shared_ptr<USER_RIGHT> &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = rights.find({userId, static_cast<int>(type)});
        if (it == rights.end())
            return false;
        out = it->second;
        return true;
    }
    // Not 0 in rightStatus: every right's read fails with it, as a master
    // that could not read it.
    LocalLookup LookUpUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                                std::shared_ptr<USER_RIGHT> &out, std::uint64_t *status) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (rightStatus != 0) {
                out.reset();
                if (status)
                    *status = rightStatus;
                return LocalLookup::kNotRead;
            }
        }
        return CLocalResourceAgent::LookUpUserRight(userId, type, resourceId, out, status);
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &group, TVK_RESOURCE_LIST &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        ++asked[group];
        auto it = byGroup.find(group);
        out = it != byGroup.end() ? it->second : records;
        return 0;
    }
    std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (typeAnswer != 0) {
            out.clear();
            return typeAnswer; // the type's list failed on the master
        }
        out = records;
        for (const auto &[group, list] : byGroup)
            out.insert(out.end(), list.begin(), list.end());
        return 0;
    }
    // The groups from `id` (a group) or the group holding `id` (the leaf
    // then) up to the root's child, nearest first, as the master answers:
    // each record is found in the list of the group holding it; the root
    // holds no record.
    void FindLocalResourceParentGroup(const TVK_RES_TYPE &, const std::wstring &id, QUERY_PARENT_GROUP &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        std::set<std::wstring> seen;
        for (std::wstring current = id; seen.insert(current).second;) {
            TVK_RESOURCE_PTR record;
            std::wstring holder;
            for (const auto &[group, list] : byGroup)
                for (const auto &r : list)
                    if (r && r->oid == current) {
                        record = r;
                        holder = group;
                    }
            if (!record)
                break;
            if (record->type == RT_GROUP)
                out.groups.push_back(record);
            else
                out.leaf = record;
            current = holder;
        }
    }
    // The ids of `unread` answer "not read", as a master that could not be
    // asked; the others this double's GetResourceDetail.
    LocalLookup LookUpResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                                     std::shared_ptr<TVK_RESOURCE> &out, std::uint64_t *status) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (unread.count(id)) {
                out.reset();
                if (status)
                    *status = unreadStatus;
                return LocalLookup::kNotRead;
            }
        }
        return CLocalResourceAgent::LookUpResourceDetail(id, name, detail, out, status);
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool, TVK_RESOURCE_PTR &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (auto it = details.find(id); !id.empty() && it != details.end()) {
            out = it->second;
            return true;
        }
        Visit([&](const TVK_RESOURCE_PTR &r) {
            if ((!id.empty() && r->oid == id) || (id.empty() && r->name == name))
                out = r;
        });
        return bool(out);
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        for (const std::wstring *id : ids)
            Visit([&](const TVK_RESOURCE_PTR &r) {
                if (r->oid == *id)
                    out.push_back(r);
            });
    }

    std::mutex lock;
    TVK_RESOURCE_LIST records;
    // Not 0: what the type's list answers instead of the records.
    std::uint64_t typeAnswer = 0;
    std::map<std::wstring, TVK_RESOURCE_LIST> byGroup;
    std::map<std::pair<std::wstring, int>, std::shared_ptr<USER_RIGHT>> rights;
    std::uint64_t rightStatus = 0;     // not 0: what every right's read answers
    std::map<std::wstring, int> asked; // group listings asked, by group
    // Details that differ from the listed record (a listing without its detail), by id.
    std::map<std::wstring, TVK_RESOURCE_PTR> details;
    std::list<std::shared_ptr<SEARCH_RESOURCE>> hits; // every search's answer
    std::set<std::wstring> unread; // ids whose look-up is not read
    std::uint64_t unreadStatus = 0; // the status their look-up gives (0: none, as an agent that cannot say)

private:
    template <class F> void Visit(F f) const
    {
        for (const auto &r : records)
            f(r);
        for (const auto &[group, list] : byGroup)
            for (const auto &r : list)
                f(r);
    }
};

} // namespace store_double
