// Option-description model (see XmlUiModel.h).
#include <QCL_SoftwareUI/XmlUiModel.h>

#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>
#include <sstream>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <cwchar>

namespace {

std::wstring XmlUiLower(std::wstring s)
{
    // ASCII in place (kind and type names are ASCII, and this runs for
    // every item); other characters as the C library lowers them.
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) {
        if (c < 0x80)
            return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        return static_cast<wchar_t>(std::towlower(c));
    });
    return s;
}

std::wstring &XmlUiTreeError()
{
    static std::wstring error;
    return error;
}

} // namespace

// --- Document --------------------------------------------------------------------------------
XmlUiDocument::XmlUiDocument() : m_doc(std::make_unique<pugi::xml_document>()) {}
XmlUiDocument::~XmlUiDocument() = default;

bool XmlUiDocument::Load(const std::wstring &text)
{
    m_doc->reset();
    m_hasRoot = false;
    if (text.empty())
        return false;
    // Plain ASCII (what descriptions almost always are) is narrowed here in
    // one pass into the buffer the library then parses in place and frees:
    // its own decoding of wide text measures the text in one pass and
    // converts it in another. Anything else is decoded by the library.
    pugi::xml_parse_result r;
    bool narrowed = false;
    const wchar_t *const in = text.data();
    const std::size_t size = text.size();
    if (void *buffer = pugi::get_memory_allocation_function()(size)) {
        // The pointer and the size are read once: a character stored
        // through a char pointer could alias the string's own members, which
        // would keep the loop from handling many characters at a time.
        char *const out = static_cast<char *>(buffer);
        wchar_t seen = 0;
        for (std::size_t i = 0; i < size; ++i) {
            seen |= in[i];
            out[i] = static_cast<char>(in[i]);
        }
        if ((seen & ~wchar_t(0x7F)) == 0) {
            r = m_doc->load_buffer_inplace_own(buffer, size, pugi::parse_default, pugi::encoding_utf8);
            narrowed = true;
        } else {
            pugi::get_memory_deallocation_function()(buffer);
        }
    }
    if (!narrowed)
        r = m_doc->load_buffer(text.data(), text.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar);
    m_hasRoot = r && m_doc->first_child();
    if (!r)
        m_doc->reset();
    return m_hasRoot;
}

void XmlUiDocument::Read(XmlUiLists &lists) const
{
    XMLUI_DESCRIPTION d;
    ReadXmlUISections(m_doc->document_element().internal_object(), d);
    lists.groups = std::move(d.groups);
    lists.items = std::move(d.params);
    lists.radioGroups = std::move(d.radiogroups);
}

void XmlUiDocument::Save(std::wstring &text, std::string *utf8) const
{
    if (!m_doc->first_child()) {
        text.clear();
        if (utf8)
            utf8->clear();
        return;
    }
    // Printed once, in the library's own encoding, and widened here: plain
    // ASCII (what descriptions almost always are) in one pass, anything
    // else by the library's conversion.
    struct NarrowWriter : pugi::xml_writer {
        std::string out;
        void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
    } writer;
    writer.out.reserve(text.size() + text.size() / 2);
    m_doc->save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string &out = writer.out;
    // Every byte is looked at (no early exit), which lets the compiler test
    // many at a time.
    unsigned char seen = 0;
    for (char c : out)
        seen |= static_cast<unsigned char>(c);
    const bool ascii = seen < 0x80;
    if (ascii) {
        text = std::wstring(out.begin(), out.end()); // widened as it is copied, no zero fill first
    } else {
        text = pugi::as_wide(out);
    }
    if (utf8)
        *utf8 = std::move(writer.out);
}

// --- Nodes -----------------------------------------------------------------------------------
PROPERTY_NODE::~PROPERTY_NODE()
{
    for (PROPERTY_NODE *child : children)
        delete child;
}

void ParseXmlUiLists(const std::wstring &text, XmlUiLists &lists)
{
    XmlUiDocument doc;
    doc.Load(text);
    doc.Read(lists);
}

namespace {
// What a tree build looks its texts up with, read once per build: the
// module's name (finding the current module reads the process's mappings)
// and the text of the empty key, which every record without a "desc" oid
// asks for.
struct XmlUiBuildTexts {
    std::wstring module;
    const std::wstring *emptyKeyText = nullptr;
};
thread_local const XmlUiBuildTexts *t_buildTexts = nullptr;

struct BuildModuleScope {
    XmlUiBuildTexts texts;
    const XmlUiBuildTexts *previous = t_buildTexts;
    BuildModuleScope()
    {
        texts.module = ui::CurrentResourceModuleName();
        texts.emptyKeyText = &getLangDesc(texts.module, std::wstring());
        t_buildTexts = &texts;
    }
    ~BuildModuleScope() { t_buildTexts = previous; }
    BuildModuleScope(const BuildModuleScope &) = delete;
    BuildModuleScope &operator=(const BuildModuleScope &) = delete;
};

const std::wstring &XmlUiLangText(const std::wstring &key)
{
    if (!t_buildTexts)
        return getLangDesc(ui::CurrentResourceModuleName(), key);
    return key.empty() ? *t_buildTexts->emptyKeyText : getLangDesc(t_buildTexts->module, key);
}

// LookUpText for a fallback the caller gives away (a record's text, which
// then need not be copied); fallback and result are different strings.
void XmlUiTakeText(const std::wstring &key, std::wstring &fallback, std::wstring &result)
{
    const std::wstring &text = XmlUiLangText(key);
    if (!text.empty())
        result = text;
    else if (!fallback.empty())
        result = std::move(fallback);
    else
        result = key;
}
} // namespace

void LookUpText(const std::wstring &key, const std::wstring &fallback, std::wstring &result)
{
    const std::wstring &text = XmlUiLangText(key);
    if (!text.empty())
        result = text;
    else if (!fallback.empty())
        result = fallback;
    else
        result = key;
}

void PROPERTY_NODE::FillFromItem(PROPERTY_ITEM &&item)
{
    kind = kItem;
    index = std::move(item.index);
    oid = std::move(item.oid);
    XmlUiTakeText(oid, item.name, caption);
    type = XmlUiLower(std::move(item.type));
    ui = XmlUiLower(std::move(item.ui));
    value = std::move(item.value);
    defaultValue = std::move(item.defaultValue);
    url = std::move(item.url);
    minValue = std::move(item.min);
    maxValue = std::move(item.max);
    options = std::move(item.options);
    for (PROPERTY_PAIR &o : options) {
        if (type == L"string")
            LookUpText(o.first, o.second, o.second);
        else if (o.second.empty())
            o.second = o.first;
    }
    DefaultAsChoice();
    descOid = std::move(item.desc.first);
    XmlUiTakeText(descOid, item.desc.second, description);
    if (!item.warn.first.empty())
        XmlUiTakeText(item.warn.first, item.warn.second, warnText);
    supportRelatedGroup = item.supportRelatedGroup;
    relatedItems = std::move(item.relatedItems);
    relatedCommands = std::move(item.relatedCommands);
    delayTime = static_cast<std::uint32_t>(item.delayTime);
    showWarnTips = item.showWarnTips;
    regex = std::move(item.regex);
    if (type == L"auto" && value.empty())
        value = defaultValue;
    ExtendDescription();
}

void PROPERTY_NODE::FillFromGroup(PROPERTY_GROUP &&group)
{
    kind = kGroup;
    index = std::move(group.index);
    oid = std::move(group.oid);
    XmlUiTakeText(oid, group.name, caption);
    descOid = std::move(group.desc.first);
    XmlUiTakeText(descOid, group.desc.second, description);
    if (!group.warn.first.empty())
        XmlUiTakeText(group.warn.first, group.warn.second, warnText);
    associate = group.associate;
    members = std::move(group.members);
}

void PROPERTY_NODE::FillFromRadioGroup(PROPERTY_RADIOGROUP &&radio)
{
    kind = kRadioGroup;
    index = std::move(radio.index);
    oid = std::move(radio.oid);
    XmlUiTakeText(oid, radio.name, caption);
    value = std::move(radio.value);
    descOid = std::move(radio.desc.first);
    XmlUiTakeText(descOid, radio.desc.second, description);
    supportRelatedGroup = radio.supportRelatedGroup;
    relatedItems = std::move(radio.relatedItems);
    relatedCommands = std::move(radio.relatedCommands);
    delayTime = static_cast<std::uint32_t>(radio.delayTime);
    showWarnTips = radio.showWarnTips;
    ExtendDescription();
    if (!radio.warn.first.empty())
        XmlUiTakeText(radio.warn.first, radio.warn.second, warnText);
}

void PROPERTY_NODE::CopyFrom(const PROPERTY_NODE &s)
{
    kind = s.kind;
    index = s.index;
    oid = s.oid;
    caption = s.caption;
    type = s.type;
    ui = s.ui;
    value = s.value;
    defaultValue = s.defaultValue;
    minValue = s.minValue;
    maxValue = s.maxValue;
    url = s.url;
    autoSet = s.autoSet;
    visible = s.visible;
    associate = s.associate;
    descOid = s.descOid;
    description = s.description;
    supportRelatedGroup = s.supportRelatedGroup;
    delayTime = s.delayTime;
    showWarnTips = s.showWarnTips;
    encodedValue = s.encodedValue;
    warnText = s.warnText;
    regex = s.regex;
    options = s.options;
    members = s.members;
    relatedItems = s.relatedItems;
    relatedCommands = s.relatedCommands;
}

PROPERTY_NODE *PROPERTY_NODE::Clone(const PROPERTY_NODE &source)
{
    auto *node = new PROPERTY_NODE;
    node->CopyFrom(source);
    for (const PROPERTY_NODE *child : source.children)
        node->children.push_back(Clone(*child));
    return node;
}

PROPERTY_NODE *PROPERTY_NODE::FindByOid(const std::wstring &id) const
{
    for (PROPERTY_NODE *child : children) {
        if (child->oid == id)
            return child;
        if (PROPERTY_NODE *found = child->FindByOid(id))
            return found;
    }
    return nullptr;
}

void PROPERTY_NODE::DefaultAsChoice()
{
    if (options.empty() || defaultValue.empty())
        return;
    const auto same = [](const std::wstring &a, const wchar_t *b) {
        const std::wstring_view v(b);
        return a.size() == v.size() &&
               std::equal(a.begin(), a.end(), v.begin(), [](wchar_t x, wchar_t y) { return static_cast<wchar_t>(std::towlower(x)) == y; });
    };
    // A yes/no choice may be described with its default as a number.
    std::wstring wanted = defaultValue;
    if (wanted == L"0" || wanted == L"1") {
        const bool yes = wanted == L"1";
        for (const PROPERTY_PAIR &o : options)
            if (same(o.first, yes ? L"true" : L"false"))
                wanted = o.first;
    }
    for (const PROPERTY_PAIR &o : options)
        if (o.first == wanted) {
            defaultValue = o.second; // the choice's caption, as the row shows it
            return;
        }
    // A default that is none of the choices says nothing true: left out.
    defaultValue.clear();
}

void PROPERTY_NODE::ExtendDescription()
{
    if (kind == kGroup)
        return;
    const bool ranged = type == L"int" || type == L"float";
    if (!ranged && defaultValue.empty() && description.empty())
        return;
    // The labels the library loaded at its start; the English words when a
    // text is missing.
    auto label = [](const std::wstring &loaded, const wchar_t *fallback) {
        return loaded.empty() ? std::wstring_view(fallback) : std::wstring_view(loaded);
    };
    // Built in one buffer each thread keeps (this runs for every item of a
    // description), then copied at its size: a buffer sized for the longest
    // labels would stay with every node.
    thread_local std::wstring text;
    text.clear();
    text.reserve(48 + minValue.size() + maxValue.size() + defaultValue.size() + description.size());
    bool part = false;
    auto add = [&](std::wstring_view name, const std::wstring &v) {
        if (v.empty())
            return;
        if (part)
            text += L", ";
        text.append(name).append(L": ").append(v);
        part = true;
    };
    if (ranged) {
        text = L"\r\n";
        add(label(g_strCaptionMin, L"Min"), minValue);
        add(label(g_strCaptionMax, L"Max"), maxValue);
        add(label(g_strCaptionDefault, L"Default"), defaultValue);
    } else if (!defaultValue.empty()) {
        text.append(L"\r\n").append(label(g_strCaptionDefault, L"Default")).append(L": ").append(defaultValue);
        part = true;
    }
    // The description on a line of its own, no comma before the break.
    if (!description.empty())
        text.append(L"\n").append(label(g_strCaptionDesc, L"Description")).append(L": ").append(description);
    description.assign(text);
}

// --- Tree ------------------------------------------------------------------------------------
namespace {

// What a build knows of one oid: how many records of each list carry it
// and are not built yet, how many top-level nodes carry it, and whether a
// node of it was made.
struct XmlUiOid {
    int groups = 0, radioGroups = 0, items = 0;
    int roots = 0;
    bool built = false;
};

// The bounds of one build: nodes made, look-up steps taken, and the first
// reason the build was refused; and what is known of each oid, which lets a
// look-up skip a list holding nothing of that oid (each list is still
// searched in order when it does, so the first of an oid wins as before).
// Every node's oid is a record's, so every look-up after the start finds
// its entry or learns that nothing of that name exists.
struct TreeBuild {
    XmlUiLists &lists;
    PROPERTY_NODE_LIST &roots;
    std::size_t nodes = 0;
    std::size_t steps = 0;
    std::wstring error;
    // The table lives in one arena and its keys are views of the record
    // oids, copied once into one text.
    // Sized up front: one large request, where a growing arena's every new
    // block would make the allocator sweep its cache of small freed chunks.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::wstring recordOids{&arena};
    std::pmr::unordered_map<std::wstring_view, XmlUiOid> byOid{&arena};

    TreeBuild(XmlUiLists &l, PROPERTY_NODE_LIST &r) : lists(l), roots(r), arena(ArenaBytes(l))
    {
        std::size_t length = 0;
        for (const auto &record : l.groups)
            length += record.oid.size();
        for (const auto &record : l.radioGroups)
            length += record.oid.size();
        for (const auto &record : l.items)
            length += record.oid.size();
        recordOids.reserve(length); // no reallocation below: the keys point into it
        byOid.reserve(l.groups.size() + l.radioGroups.size() + l.items.size());
        auto add = [&](const auto &list, int XmlUiOid::*kind) {
            for (const auto &record : list) {
                const std::size_t at = recordOids.size();
                recordOids += record.oid;
                ++(byOid[std::wstring_view(recordOids).substr(at, record.oid.size())].*kind);
            }
        };
        add(l.groups, &XmlUiOid::groups);
        add(l.radioGroups, &XmlUiOid::radioGroups);
        add(l.items, &XmlUiOid::items);
    }
    // Room for the table (a node and a bucket per record) and the oid text,
    // with some to spare.
    static std::size_t ArenaBytes(const XmlUiLists &l)
    {
        const std::size_t count = l.groups.size() + l.radioGroups.size() + l.items.size();
        return 1024 + count * (64 + 2 * sizeof(void *) + 16 * sizeof(wchar_t));
    }
    // The entry of an oid; null when no record carries it.
    XmlUiOid *Find(const std::wstring &id)
    {
        const auto it = byOid.find(id);
        return it == byOid.end() ? nullptr : &it->second;
    }
    void AddRoot(XmlUiOid &entry, PROPERTY_NODE *node)
    {
        ++entry.roots;
        roots.push_back(node);
    }
    void RemoveRoot(XmlUiOid &entry, PROPERTY_NODE_LIST::iterator it)
    {
        --entry.roots;
        roots.erase(it);
    }

    bool Failed() const { return !error.empty(); }
    bool Count(std::size_t made, std::size_t looked)
    {
        nodes += made;
        steps += looked;
        if (error.empty() && nodes > kMaxNodes)
            error = L"more than " + std::to_wstring(kMaxNodes) + L" nodes";
        if (error.empty() && steps > kMaxBuildSteps)
            error = L"more than " + std::to_wstring(kMaxBuildSteps) + L" look-ups";
        return error.empty();
    }
    bool Depth(int depth)
    {
        if (error.empty() && depth > kMaxNodeDepth)
            error = L"nested deeper than " + std::to_wstring(kMaxNodeDepth) + L" levels";
        return error.empty();
    }
};

// The depth of a subtree (1 for a leaf); stops counting past the bound.
int XmlUiSubtreeDepth(const PROPERTY_NODE &node, int limit)
{
    int deepest = 0;
    for (const PROPERTY_NODE *child : node.children) {
        if (deepest >= limit)
            break;
        deepest = std::max(deepest, XmlUiSubtreeDepth(*child, limit - 1));
    }
    return deepest + 1;
}

std::size_t XmlUiSubtreeSize(const PROPERTY_NODE &node, std::size_t limit)
{
    std::size_t n = 1;
    for (const PROPERTY_NODE *child : node.children) {
        if (n > limit)
            break;
        n += XmlUiSubtreeSize(*child, limit - n);
    }
    return n;
}

// Finds the first record of that oid in a list, counting the steps.
template <class R> typename std::list<R>::iterator XmlUiFindRecord(std::list<R> &list, const std::wstring &id, TreeBuild &b)
{
    std::size_t n = 0;
    auto it = list.begin();
    for (; it != list.end(); ++it, ++n)
        if (it->oid == id)
            break;
    b.Count(0, n + 1);
    return it;
}

// FindByOid of every root node, in order, with the steps counted.
PROPERTY_NODE *XmlUiFindBuilt(const PROPERTY_NODE &node, const std::wstring &id, TreeBuild &b)
{
    for (PROPERTY_NODE *child : node.children) {
        if (!b.Count(0, 1))
            return nullptr;
        if (child->oid == id)
            return child;
        if (PROPERTY_NODE *found = XmlUiFindBuilt(*child, id, b))
            return found;
    }
    return nullptr;
}

void AttachMember(const std::wstring &id, PROPERTY_NODE &parent, bool autoSet, int depth, TreeBuild &b);

void AttachGroupMembers(PROPERTY_NODE &node, const std::list<PROPERTY_GROUP_MEMBER> &members, int depth,
                        TreeBuild &b)
{
    for (const PROPERTY_GROUP_MEMBER &m : members) {
        if (b.Failed())
            return;
        AttachMember(m.oid, node, m.autoset, depth + 1, b);
    }
}

void AttachRadioMembers(PROPERTY_NODE &node, const std::list<std::wstring> &members, int depth, TreeBuild &b)
{
    for (const std::wstring &id : members) {
        if (b.Failed())
            return;
        AttachMember(id, node, false, depth + 1, b);
    }
}

// Places the thing named id under parent, which sits at depth (the top
// level is 1).
void AttachMember(const std::wstring &id, PROPERTY_NODE &parent, bool autoSet, int depth, TreeBuild &b)
{
    if (!b.Depth(depth))
        return;
    XmlUiOid *entry = b.Find(id);
    // 1. A top-level node moves under the parent.
    std::size_t n = 0;
    if (entry && entry->roots > 0) {
        for (auto it = b.roots.begin(); it != b.roots.end(); ++it, ++n) {
            if ((*it)->oid != id)
                continue;
            b.Count(0, n + 1);
            PROPERTY_NODE *node = *it;
            if (!b.Depth(depth + XmlUiSubtreeDepth(*node, kMaxNodeDepth + 1) - 1))
                return;
            node->autoSet = autoSet;
            b.RemoveRoot(*entry, it);
            parent.children.push_back(node);
            return;
        }
    }
    if (!b.Count(0, n + 1))
        return;
    // Nothing of that name: dropped.
    if (!entry)
        return;
    // 2. A group not built yet.
    if (auto g = entry->groups > 0 ? XmlUiFindRecord(b.lists.groups, id, b) : b.lists.groups.end();
        g != b.lists.groups.end()) {
        if (!b.Count(1, 0))
            return;
        --entry->groups;
        auto *node = new PROPERTY_NODE;
        node->FillFromGroup(std::move(*g));
        entry->built = true;
        b.lists.groups.erase(g);
        parent.children.push_back(node);
        // Attaching never changes the node's member list.
        AttachGroupMembers(*node, node->members, depth, b);
        return;
    }
    // 3. A radio group not built yet.
    if (auto r = entry->radioGroups > 0 ? XmlUiFindRecord(b.lists.radioGroups, id, b) : b.lists.radioGroups.end();
        r != b.lists.radioGroups.end()) {
        if (!b.Count(1, 0))
            return;
        --entry->radioGroups;
        const std::list<std::wstring> members = std::move(r->list);
        auto *node = new PROPERTY_NODE;
        node->FillFromRadioGroup(std::move(*r));
        entry->built = true;
        b.lists.radioGroups.erase(r);
        parent.children.push_back(node);
        AttachRadioMembers(*node, members, depth, b);
        return;
    }
    // 4. An item not built yet.
    if (auto i = entry->items > 0 ? XmlUiFindRecord(b.lists.items, id, b) : b.lists.items.end();
        i != b.lists.items.end()) {
        if (!b.Count(1, 0))
            return;
        --entry->items;
        auto *node = new PROPERTY_NODE;
        node->FillFromItem(std::move(*i));
        entry->built = true;
        node->autoSet = autoSet;
        b.lists.items.erase(i);
        parent.children.push_back(node);
        return;
    }
    // 5. A clone of something built already (searched below the top level);
    // no node of that oid was ever made, none can be found.
    if (!entry->built)
        return;
    for (PROPERTY_NODE *root : b.roots) {
        PROPERTY_NODE *found = XmlUiFindBuilt(*root, id, b);
        if (b.Failed())
            return;
        if (!found)
            continue;
        // The clone's size and depth are checked before it is made, so a
        // description that multiplies clones stops at the bound.
        if (!b.Depth(depth + XmlUiSubtreeDepth(*found, kMaxNodeDepth + 1) - 1) ||
            !b.Count(XmlUiSubtreeSize(*found, kMaxNodes + 1), 0))
            return;
        parent.children.push_back(PROPERTY_NODE::Clone(*found));
        return;
    }
    // 6. Nothing built of that name: dropped.
}

} // namespace

bool BuildNodeTree(XmlUiLists &lists, PROPERTY_NODE_LIST &roots)
{
    BuildModuleScope module;
    PROPERTY_NODE_LIST built;
    TreeBuild b(lists, built);
    XmlUiTreeError().clear();
    while (!lists.groups.empty() && !b.Failed()) {
        b.Count(1, 0);
        XmlUiOid &entry = *b.Find(lists.groups.front().oid);
        --entry.groups;
        auto *node = new PROPERTY_NODE;
        node->FillFromGroup(std::move(lists.groups.front()));
        entry.built = true;
        lists.groups.pop_front();
        AttachGroupMembers(*node, node->members, 1, b);
        b.AddRoot(entry, node);
    }
    while (!lists.radioGroups.empty() && !b.Failed()) {
        b.Count(1, 0);
        XmlUiOid &entry = *b.Find(lists.radioGroups.front().oid);
        --entry.radioGroups;
        const std::list<std::wstring> members = std::move(lists.radioGroups.front().list);
        auto *node = new PROPERTY_NODE;
        node->FillFromRadioGroup(std::move(lists.radioGroups.front()));
        entry.built = true;
        lists.radioGroups.pop_front();
        AttachRadioMembers(*node, members, 1, b);
        b.AddRoot(entry, node);
    }
    while (!lists.items.empty() && !b.Failed()) {
        b.Count(1, 0);
        XmlUiOid &entry = *b.Find(lists.items.front().oid);
        --entry.items;
        auto *node = new PROPERTY_NODE;
        node->FillFromItem(std::move(lists.items.front()));
        entry.built = true;
        lists.items.pop_front();
        b.AddRoot(entry, node);
    }
    if (b.Failed()) {
        DeleteNodes(built);
        lists = XmlUiLists();
        XmlUiTreeError() = L"option description refused: " + b.error;
        LogHelper::GetInstance()->Error(L"BuildNodeTree", __LINE__, XmlUiTreeError());
        return false;
    }
    roots.splice(roots.end(), built);
    return true;
}

void GatherLooseItems(PROPERTY_NODE_LIST &roots)
{
    PROPERTY_NODE_LIST loose;
    for (auto it = roots.begin(); it != roots.end();) {
        if ((*it)->kind == PROPERTY_NODE::kItem) {
            loose.push_back(*it);
            it = roots.erase(it);
        } else {
            ++it;
        }
    }
    if (loose.empty())
        return;
    auto *misc = new PROPERTY_NODE;
    misc->kind = PROPERTY_NODE::kGroup;
    misc->oid = L"MISC";
    misc->caption = L"MISC";
    misc->index = L"-1";
    misc->children = std::move(loose);
    roots.push_back(misc);
}

void DeleteNodes(PROPERTY_NODE_LIST &roots)
{
    for (PROPERTY_NODE *node : roots)
        delete node;
    roots.clear();
}

const std::wstring &LastNodeTreeError() { return XmlUiTreeError(); }

// --- Node services ---------------------------------------------------------------------------
namespace {

const std::wstring &XmlUiNoText()
{
    static const std::wstring none;
    return none;
}

const PROPERTY_NODE *XmlUiChildByOid(const PROPERTY_NODE &node, const std::wstring &oid)
{
    for (const PROPERTY_NODE *c : node.children)
        if (c->oid == oid)
            return c;
    return nullptr;
}

} // namespace

const std::wstring &GetValueText(const PROPERTY_NODE &node)
{
    if (node.kind == PROPERTY_NODE::kRadioGroup) {
        const PROPERTY_NODE *c = XmlUiChildByOid(node, node.value);
        return c ? c->caption : XmlUiNoText();
    }
    if (!node.options.empty()) {
        for (const PROPERTY_PAIR &o : node.options)
            if (o.first == node.value)
                return o.second;
    }
    return node.value;
}

const std::wstring &GetDefaultText(const PROPERTY_NODE &node)
{
    if (node.kind == PROPERTY_NODE::kRadioGroup) {
        const PROPERTY_NODE *c = XmlUiChildByOid(node, node.defaultValue);
        return c ? c->caption : XmlUiNoText();
    }
    if (!node.options.empty()) {
        for (const PROPERTY_PAIR &o : node.options)
            if (o.first == node.defaultValue)
                return o.second;
        return XmlUiNoText();
    }
    return node.defaultValue;
}

void SetValueFromText(PROPERTY_NODE &node, const std::wstring &text)
{
    if (node.kind == PROPERTY_NODE::kRadioGroup) {
        for (const PROPERTY_NODE *c : node.children)
            if (c->caption == text) {
                node.value = c->oid;
                return;
            }
        return;
    }
    if (!node.options.empty()) {
        for (const PROPERTY_PAIR &o : node.options)
            if (o.second == text) {
                node.value = o.first;
                return;
            }
    }
    node.value = text;
}

void SortByIndex(PROPERTY_NODE_LIST &nodes)
{
    // Each index is read once (not once per comparison), and a list already
    // in order, as most are, is left as it is.
    std::vector<std::pair<std::uint32_t, PROPERTY_NODE *>> v;
    v.reserve(nodes.size());
    bool sorted = true;
    for (PROPERTY_NODE *n : nodes) {
        const auto key = static_cast<std::uint32_t>(std::wcstoll(n->index.c_str(), nullptr, 10) & 0xFFFFFFFF);
        sorted = sorted && (v.empty() || v.back().first <= key);
        v.emplace_back(key, n);
    }
    if (sorted)
        return;
    std::stable_sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto it = nodes.begin();
    for (const auto &[key, n] : v)
        *it++ = n;
}
