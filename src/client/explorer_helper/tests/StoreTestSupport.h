// What the store tests share: small records and an agent that answers from
// lists of its own and counts what it is asked.
#pragma once

#include "Store_p.h"

#include <atomic>
#include <string>
#include <vector>

namespace store_test {

inline TVK_RESOURCE_PTR Res(int type, const std::wstring &id, const std::wstring &name, int order = -1)
{
    auto r = std::make_shared<TVK_RESOURCE>(id, type, name, 0);
    r->order = order;
    return r;
}

inline std::vector<std::wstring> Names(const TVK_RESOURCE_LIST &list)
{
    std::vector<std::wstring> out;
    for (const auto &r : list)
        out.push_back(r->name);
    return out;
}

// Counts what it is asked and answers from a list of its own.
class CountingAgent : public CTVKResourceAgent {
public:
    explicit CountingAgent(int type) : CTVKResourceAgent(type) {}
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, TVK_RESOURCE_LIST *, unsigned,
                                 int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
    {
        return 0;
    }
    bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &, std::shared_ptr<USER_RIGHT> &) override
    {
        return false;
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, TVK_RESOURCE_LIST &out) override
    {
        ++byGroup;
        out = groupAnswer;
        return 0;
    }
    std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &out) override
    {
        ++byType;
        if (typeStatus != 0) {
            out.clear();
            return typeStatus; // the type's list failed on the master
        }
        out = typeAnswer;
        return 0;
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool, TVK_RESOURCE_PTR &out) override
    {
        ++details;
        for (const auto &r : typeAnswer)
            if ((!id.empty() && r->oid == id) || (id.empty() && r->name == name))
                out = r;
        return bool(out);
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &) override
    {}
    std::atomic<int> byGroup{0}, byType{0}, details{0};
    TVK_RESOURCE_LIST typeAnswer, groupAnswer;
    std::atomic<std::uint64_t> typeStatus{0};
};

} // namespace store_test
