// Option descriptions of the drivers: the items and groups that the xml_ui
// writer turns into the text clients render as property grids. Records
// only; the writer lives with the driver framework.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <string>
#include <utility>

using PROPERTY_PAIR = std::pair<std::wstring, std::wstring>;

class PLEXA_API BASE_PROPERTY_ITEM {
public:
    virtual ~BASE_PROPERTY_ITEM();
    std::wstring index;
    std::wstring oid;
    std::wstring name;
    PROPERTY_PAIR desc; // (oid, name)
};

class PLEXA_API BASE_PROPERTY_ITEM_EX : public BASE_PROPERTY_ITEM {
public:
    ~BASE_PROPERTY_ITEM_EX() override;
    int32_t delayTime = 0;
    bool showWarnTips = false;
    bool supportRelatedGroup = true;
    std::list<std::wstring> relatedItems;
    std::list<std::wstring> relatedCommands;
};

class PLEXA_API PROPERTY_ITEM : public BASE_PROPERTY_ITEM_EX {
public:
    PROPERTY_ITEM() = default;
    // The eight texts most descriptions set; every other field keeps its default.
    PROPERTY_ITEM(std::wstring oid, std::wstring name, std::wstring value, std::wstring defaultValue, std::wstring min,
                  std::wstring max, std::wstring type, std::wstring ui);
    ~PROPERTY_ITEM() override;
    std::wstring type;
    std::wstring ui;
    std::wstring value;
    std::wstring defaultValue; // written only when not empty
    std::wstring min;          // written only when not empty
    std::wstring max;          // written only when not empty
    std::wstring url;
    PROPERTY_PAIR warn; // (oid, desc)
    std::wstring regex;
    std::list<PROPERTY_PAIR> options;      // (oid, name)
    std::list<PROPERTY_PAIR> otherOptions; // not written
};

// One member of a group.
struct PROPERTY_GROUP_MEMBER {
    PROPERTY_GROUP_MEMBER() = default;
    PROPERTY_GROUP_MEMBER(std::wstring oid, bool autoset) : oid(std::move(oid)), autoset(autoset) {}
    std::wstring oid;
    bool autoset = false;
    std::wstring value;
    std::wstring ui;
};

class PLEXA_API PROPERTY_GROUP : public BASE_PROPERTY_ITEM {
public:
    ~PROPERTY_GROUP() override;
    bool associate = false;
    std::list<PROPERTY_GROUP_MEMBER> members;
    PROPERTY_PAIR warn; // (oid, desc)
};

// A choice between groups: `value` is the oid of the selected group.
class PLEXA_API PROPERTY_RADIOGROUP : public BASE_PROPERTY_ITEM_EX {
public:
    ~PROPERTY_RADIOGROUP() override;
    std::wstring value;
    std::list<std::wstring> list;
    PROPERTY_PAIR warn; // (oid, desc)
};

// A whole option description, groups and items in the order they were added.
struct PROPERTY_DESCRIPTION {
    std::list<PROPERTY_GROUP> groups;
    std::list<PROPERTY_ITEM> items;
};
