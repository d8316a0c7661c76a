// The XML property grid's reading of an option description ("xml_ui"): the
// text is read into the shared description records (the client core's one
// reader, ReadXmlUI), every record becomes a PROPERTY_NODE with its texts
// looked up in the language tables, groups and radio groups adopt the
// things their member lists name, and items nobody claims are gathered in a
// "MISC" group at the end.
//
// A description comes from the master or a driver: one nested deeper than
// kMaxNodeDepth levels, or one that would make more than kMaxNodes nodes
// (clones included) or more than kMaxBuildSteps look-ups, builds nothing and
// logs why, like a text that does not parse. UI thread only.
#pragma once

#include <QSV_DriverInterface/PropertyRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class CMFCPropertyGridProperty;

namespace pugi {
class xml_document;
}

// The three record lists of a description, each in document order.
struct PLEXA_API XmlUiLists {
    std::list<PROPERTY_GROUP> groups;
    std::list<PROPERTY_ITEM> items;
    std::list<PROPERTY_RADIOGROUP> radioGroups;
};

// A parsed description text kept to be printed again (the grid keeps the
// caller's text in this normalised form).
class PLEXA_API XmlUiDocument {
public:
    XmlUiDocument();
    ~XmlUiDocument();
    XmlUiDocument(const XmlUiDocument &) = delete;
    XmlUiDocument &operator=(const XmlUiDocument &) = delete;

    // Parses the text; answers whether it has a root element (an empty or
    // malformed text has none).
    bool Load(const std::wstring &text);
    // Empties the lists and reads the loaded document's sections into them
    // with the client core's reader (the text is parsed only once).
    void Read(XmlUiLists &lists) const;
    // Prints the whole document into text, replacing it; with utf8, the
    // same text in UTF-8 too (a quarter of the memory of the wide form).
    void Save(std::wstring &text, std::string *utf8 = nullptr) const;
    bool HasRoot() const { return m_hasRoot; }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    bool m_hasRoot = false;
};

// The grid's working form of one described thing. A node owns its
// children: deleting a node deletes them.
struct PLEXA_API PROPERTY_NODE {
    enum Kind : std::uint32_t { kGroup = 0, kRadioGroup = 1, kItem = 2, kUnfilled = 255 };

    PROPERTY_NODE() = default;
    virtual ~PROPERTY_NODE();
    PROPERTY_NODE(const PROPERTY_NODE &) = delete;
    PROPERTY_NODE &operator=(const PROPERTY_NODE &) = delete;

    std::uint32_t kind = kUnfilled;
    std::wstring index;
    std::wstring oid;
    std::wstring caption;
    std::wstring type; // lower case
    std::wstring ui;   // lower case
    std::wstring value;
    std::wstring defaultValue;
    std::wstring minValue, maxValue;
    std::wstring url;
    std::uint8_t autoSet = 0;
    std::uint8_t visible = 1;
    std::uint8_t associate = 0;
    std::wstring descOid;
    std::wstring description; // moves into the node's row when the grid makes it
    std::uint8_t supportRelatedGroup = 1;
    std::uint32_t delayTime = 0;
    std::uint8_t showWarnTips = 0;
    std::wstring encodedValue;
    std::wstring warnText;
    std::wstring regex;
    std::list<PROPERTY_PAIR> options;
    std::list<PROPERTY_NODE *> children;
    std::list<PROPERTY_GROUP_MEMBER> members;
    std::list<std::wstring> relatedItems, relatedCommands;
    std::map<PROPERTY_NODE *, std::list<CMFCPropertyGridProperty *>> relatedProperties;

    // The record's texts and lists move into the node (the records have no
    // move constructor: a copy would duplicate every text).
    void FillFromItem(PROPERTY_ITEM &&item);
    void FillFromGroup(PROPERTY_GROUP &&group);
    void FillFromRadioGroup(PROPERTY_RADIOGROUP &&radio);
    // Every member but the children and the rows of the options: a node owns
    // its children, so a copy of those pointers would delete them twice.
    void CopyFrom(const PROPERTY_NODE &source);
    // A fresh deep copy of source's subtree (the caller owns it).
    static PROPERTY_NODE *Clone(const PROPERTY_NODE &source);
    // Depth-first search of the descendants (not this node) in child order
    // for the first node of that oid (exact comparison); null when none.
    PROPERTY_NODE *FindByOid(const std::wstring &id) const;
    // Adds the range and default texts to the description of items and
    // radio groups (labels from the library's language table).
    void ExtendDescription();
    // The default of an item with choices as the caption of its choice (a
    // yes/no default given as 0 or 1 too); empty when it is none of them.
    void DefaultAsChoice();
};

using PROPERTY_NODE_LIST = std::list<PROPERTY_NODE *>;

// Bounds of a description the grid builds.
inline constexpr int kMaxNodeDepth = 64;
inline constexpr std::size_t kMaxNodes = 100000;
inline constexpr std::size_t kMaxBuildSteps = 50000000;

// Empties the lists and reads the text's "param", "group" and "radiogroup".
PLEXA_API void ParseXmlUiLists(const std::wstring &text, XmlUiLists &lists);
// The text of key in the current resource module's language table; else the
// fallback when not empty; else the key.
PLEXA_API void LookUpText(const std::wstring &key, const std::wstring &fallback, std::wstring &result);
// Consumes the lists and appends the top-level nodes to roots: the groups no
// one claimed, then the unclaimed radio groups, then the unclaimed items. A
// description beyond the bounds adds nothing, logs, and answers false.
PLEXA_API bool BuildNodeTree(XmlUiLists &lists, PROPERTY_NODE_LIST &roots);
// Moves every top-level item into one "MISC" group (index "-1") at the end.
PLEXA_API void GatherLooseItems(PROPERTY_NODE_LIST &roots);
// Deletes the nodes of a root list and empties it.
PLEXA_API void DeleteNodes(PROPERTY_NODE_LIST &roots);
// The text shown for a node's value: a radio group's chosen member's
// caption, an option's text (the value itself when no option matches), or
// the value. The text lives in the node (or its member): valid while the
// node is unchanged.
PLEXA_API const std::wstring &GetValueText(const PROPERTY_NODE &node);
// The same for the default; an item with options whose default matches none
// shows nothing.
PLEXA_API const std::wstring &GetDefaultText(const PROPERTY_NODE &node);
// Stores a shown text back into the node's value (the reverse of GetValueText).
PLEXA_API void SetValueFromText(PROPERTY_NODE &node, const std::wstring &text);
// Sorts nodes stably by index read as a decimal number, low 32 bits compared
// unsigned (so "-1" sorts last and text counts as 0).
PLEXA_API void SortByIndex(PROPERTY_NODE_LIST &nodes);

// Why the last BuildNodeTree refused its description (empty when it did not).
PLEXA_API const std::wstring &LastNodeTreeError();
