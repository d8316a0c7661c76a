// The record types the database library exchanges with its host. They belong
// in the shared records library (one definition for the master and every
// plug-in); until that library is linked here, this header holds the few
// header fields the core reads, with the same names, so switching is one include.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

class TVK_RESOURCE {
public:
    TVK_RESOURCE() = default;
    TVK_RESOURCE(std::wstring oid_, int type_, std::wstring name_)
        : oid(std::move(oid_)), type(type_), name(std::move(name_)) {}
    virtual ~TVK_RESOURCE() = default;

    std::wstring oid;
    int32_t type = 0;
    std::wstring name;
    std::wstring Section;
    uint32_t kvmID = 0;
    int32_t order = -1;
};

using TVK_RESOURCE_PTR = std::shared_ptr<TVK_RESOURCE>;
using TVK_RESOURCE_LIST = std::list<TVK_RESOURCE_PTR>;

class GROUP_RESOURCE : public TVK_RESOURCE {
public:
    int32_t leaf = 0;
};

// The master's record of a logged-in user, as far as the queries read it.
class INNER_ONLINE_USER_RESOURCE : public TVK_RESOURCE {
public:
    std::set<std::wstring> scenes;   // scene ids the user has entered
    uint32_t copyWord = 0;           // non-zero hides RESOURCE_COPY rows
    uint8_t kvmClient = 0;
};
