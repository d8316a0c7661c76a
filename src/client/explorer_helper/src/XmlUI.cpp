// Option descriptions (see XmlUI.h). One field list per record drives both
// the reader and the writer: each record's fields are visited with a
// reading or a writing visitor.
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include "Text_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <pugixml.hpp>

#include <sstream>
#include <system_error>

const wchar_t CHANNELOUTPUTS[] = L"Outputs";
const wchar_t CHANNELINPUTS[] = L"Inputs";
const wchar_t oidOutSignalOutput[] = L"OutSignalOutput";
const wchar_t oidInSignalOutput[] = L"InSignalOutput";

namespace {

std::string U8(const std::wstring &s) { return pugi::as_utf8(s); }
std::wstring W(const char *s) { return pugi::as_wide(s); }
// W into a field: plain ASCII is widened in place (most option texts are),
// anything else decoded by the XML library.
void AssignWide(std::wstring &field, const char *s)
{
    std::size_t n = 0;
    while (s[n] && static_cast<unsigned char>(s[n]) < 0x80)
        ++n;
    if (s[n]) {
        field = pugi::as_wide(s);
        return;
    }
    field.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        field[i] = static_cast<wchar_t>(s[i]);
}

// --- Fields of the records ------------------------------------------------------------------
template <class V, class R> void BaseFields(V &v, R &r)
{
    v.Attr("index", r.index);
    v.Attr("oid", r.oid);
    v.Attr("name", r.name);
    v.Pair("desc", "name", r.desc);
}

template <class V, class R> void ExFields(V &v, R &r)
{
    BaseFields(v, r);
    v.BoolAttr("supportrelatedgroup", r.supportRelatedGroup);
    v.Int("delaytime", r.delayTime);
    v.BoolText("showwarntips", r.showWarnTips);
    v.TextList("relateditems", r.relatedItems);
    v.TextList("relatedcommands", r.relatedCommands);
}

template <class V, class R> void ItemFields(V &v, R &r)
{
    ExFields(v, r);
    v.Attr("type", r.type);
    v.Attr("value", r.value);
    v.Attr("ui", r.ui);
    v.Attr("url", r.url);
    v.Attr("regex", r.regex);
    v.OptionalText("default", r.defaultValue);
    v.OptionalText("min", r.min);
    v.OptionalText("max", r.max);
    v.Pair("warn", "desc", r.warn);
    v.Options("option", r.options);
}

template <class V, class R> void GroupFields(V &v, R &r)
{
    BaseFields(v, r);
    v.BoolAttr("associate", r.associate);
    v.Members("list", r.members);
    v.Pair("warn", "desc", r.warn);
}

template <class V, class R> void RadioGroupFields(V &v, R &r)
{
    ExFields(v, r);
    v.Attr("value", r.value);
    v.TextList("list", r.list);
    v.Pair("warn", "desc", r.warn);
}

// --- Reading ---------------------------------------------------------------------------------
// The entries of a section or list: its first "item" child and every element
// after it, whatever their names (the grid and the client core read alike).
template <class F> void ForEntries(pugi::xml_node list, F f)
{
    for (pugi::xml_node e = list.child("item"); e; e = e.next_sibling())
        if (e.type() == pugi::node_element)
            f(e);
}

// The attributes and child nodes of one record, listed in one pass: a record
// is asked for some twenty fields by name, most of them absent, and each
// look-up through the XML library walks the element again and compares
// every name it passes. Names here are compared first by their first
// character. An element with more than kMax of either is looked up through
// the library.
struct ElementIndex {
    static constexpr int kMax = 24;
    // Raw node pointers, set only as far as they are filled: a pugi handle
    // default-constructed is a call into the shared library, and arrays of
    // handles would make 48 of them for every record read.
    template <class S> struct Named {
        const char *name;
        S *value;
    };
    Named<pugi::xml_attribute_struct> attributes[kMax];
    Named<pugi::xml_node_struct> children[kMax];
    int attributeCount = 0, childCount = 0;
    bool complete = true;

    explicit ElementIndex(pugi::xml_node e)
    {
        for (pugi::xml_attribute a = e.first_attribute(); a && complete; a = a.next_attribute()) {
            if (attributeCount == kMax)
                complete = false;
            else
                attributes[attributeCount++] = {a.name(), a.internal_object()};
        }
        for (pugi::xml_node c = e.first_child(); c && complete; c = c.next_sibling()) {
            if (childCount == kMax)
                complete = false;
            else
                children[childCount++] = {c.name(), c.internal_object()};
        }
    }
    // Compared here, not by the C library: the names are a few letters
    // long, and a call per compared name cost more than the comparing.
    static bool SameName(const char *a, const char *b)
    {
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }
    // The first of that name (the XML library's rule), else null.
    template <class S> static S *Find(const Named<S> *list, int count, const char *name)
    {
        for (int i = 0; i < count; ++i)
            if (list[i].name[0] == name[0] && SameName(list[i].name, name))
                return list[i].value;
        return nullptr;
    }
};

// A missing or empty attribute or element keeps the field's default.
struct Reader {
    pugi::xml_node e;
    const ElementIndex *index = nullptr;

    // Raw pointers, null when absent: most of the fields asked for are, and
    // an absent one then costs no call into the XML library.
    pugi::xml_attribute_struct *AttributeOf(const char *name) const
    {
        return index && index->complete ? ElementIndex::Find(index->attributes, index->attributeCount, name)
                                        : e.attribute(name).internal_object();
    }
    pugi::xml_node_struct *ChildOf(const char *name) const
    {
        return index && index->complete ? ElementIndex::Find(index->children, index->childCount, name)
                                        : e.child(name).internal_object();
    }
    // The text of the attribute or child element, "" when it is absent.
    const char *AttrText(const char *name) const
    {
        pugi::xml_attribute_struct *a = AttributeOf(name);
        return a ? pugi::xml_attribute(a).value() : "";
    }
    const char *ChildText(const char *name) const
    {
        pugi::xml_node_struct *c = ChildOf(name);
        return c ? pugi::xml_node(c).text().get() : "";
    }
    static bool Bool(const char *text) { return Str2Bool(W(text).c_str()); }
    void Attr(const char *name, std::wstring &field)
    {
        if (const char *v = AttrText(name); *v)
            AssignWide(field, v);
    }
    void BoolAttr(const char *name, bool &field)
    {
        if (const char *v = AttrText(name); *v)
            field = Bool(v);
    }
    void Pair(const char *name, const char *second, PROPERTY_PAIR &field)
    {
        pugi::xml_node_struct *c = ChildOf(name);
        if (!c)
            return;
        Reader r{pugi::xml_node(c)};
        r.Attr("oid", field.first);
        r.Attr(second, field.second);
    }
    void Int(const char *name, std::int32_t &field)
    {
        // Read as an unsigned number (hexadecimal after "0x"), as the
        // drivers' writer means it; the field keeps its shared type.
        pugi::xml_node_struct *c = ChildOf(name);
        if (!c)
            return;
        if (const pugi::xml_text t = pugi::xml_node(c).text(); *t.get())
            field = static_cast<std::int32_t>(t.as_uint());
    }
    void BoolText(const char *name, bool &field)
    {
        if (const char *v = ChildText(name); *v)
            field = Bool(v);
    }
    void OptionalText(const char *name, std::wstring &field)
    {
        if (const char *v = ChildText(name); *v)
            AssignWide(field, v);
    }
    void TextList(const char *name, std::list<std::wstring> &field)
    {
        if (pugi::xml_node_struct *c = ChildOf(name))
            ForEntries(pugi::xml_node(c), [&](pugi::xml_node i) { field.push_back(W(i.text().get())); });
    }
    void Options(const char *name, std::list<PROPERTY_PAIR> &field)
    {
        pugi::xml_node_struct *c = ChildOf(name);
        if (!c)
            return;
        ForEntries(pugi::xml_node(c), [&](pugi::xml_node i) {
            PROPERTY_PAIR p;
            Reader{i}.Attr("oid", p.first);
            Reader{i}.Attr("name", p.second);
            field.push_back(std::move(p));
        });
    }
    void Members(const char *name, std::list<PROPERTY_GROUP_MEMBER> &field)
    {
        pugi::xml_node_struct *c = ChildOf(name);
        if (!c)
            return;
        ForEntries(pugi::xml_node(c), [&](pugi::xml_node i) {
            PROPERTY_GROUP_MEMBER m;
            Reader r{i};
            r.Attr("oid", m.oid);
            r.Attr("value", m.value);
            r.Attr("ui", m.ui);
            r.BoolAttr("autoset", m.autoset);
            field.push_back(std::move(m));
        });
    }
};

template <class R, class F> void ReadSection(pugi::xml_node section, std::list<R> &out, F fields)
{
    // Read in place: the records declare destructors and so have no move
    // constructor, and a push_back of a finished record would copy it.
    ForEntries(section, [&](pugi::xml_node e) {
        const ElementIndex index(e);
        Reader r{e, &index};
        fields(r, out.emplace_back());
    });
}

void ReadParams(pugi::xml_node param, std::list<PROPERTY_ITEM> &out)
{
    ReadSection(param, out, [](Reader &r, PROPERTY_ITEM &i) { ItemFields(r, i); });
}

// --- Writing ---------------------------------------------------------------------------------
struct Writer {
    pugi::xml_node e;

    void Attr(const char *name, const std::wstring &field) { e.append_attribute(name) = U8(field).c_str(); }
    void BoolAttr(const char *name, bool field) { Attr(name, Bool2Str(field)); }
    void Text(const char *name, const std::wstring &text) { e.append_child(name).text() = U8(text).c_str(); }
    void Pair(const char *name, const char *second, const PROPERTY_PAIR &field)
    {
        Writer c{e.append_child(name)};
        c.Attr("oid", field.first);
        c.Attr(second, field.second);
    }
    void Int(const char *name, std::int32_t field) { Text(name, std::to_wstring(field)); }
    void BoolText(const char *name, bool field) { Text(name, Bool2Str(field)); }
    void OptionalText(const char *name, const std::wstring &field)
    {
        if (!field.empty())
            Text(name, field);
    }
    void TextList(const char *name, const std::list<std::wstring> &field)
    {
        Writer list{e.append_child(name)};
        for (const auto &t : field)
            list.Text("item", t);
    }
    void Options(const char *name, const std::list<PROPERTY_PAIR> &field)
    {
        pugi::xml_node list = e.append_child(name);
        for (const auto &p : field) {
            Writer i{list.append_child("item")};
            i.Attr("oid", p.first);
            i.Attr("name", p.second);
        }
    }
    void Members(const char *name, const std::list<PROPERTY_GROUP_MEMBER> &field)
    {
        pugi::xml_node list = e.append_child(name);
        for (const auto &m : field) {
            Writer i{list.append_child("item")};
            i.Attr("oid", m.oid);
            i.Attr("value", m.value);
            i.Attr("ui", m.ui);
            i.BoolAttr("autoset", m.autoset);
        }
    }
};

template <class R, class F>
void WriteSection(pugi::xml_node root, const char *name, const std::list<R> &records, F fields)
{
    pugi::xml_node section = root.append_child(name);
    for (const R &record : records) {
        Writer w{section.append_child("item")};
        fields(w, record);
    }
}

// --- Channel parameter descriptions ------------------------------------------------------------
// The param item of that oid, compared as data (an oid never becomes part of
// a query).
pugi::xml_node FindItem(pugi::xml_node param, const std::wstring &oid)
{
    const std::string key = U8(oid);
    for (pugi::xml_node i : param.children("item"))
        if (key == i.attribute("oid").value())
            return i;
    return {};
}

void AddChannelCountItem(pugi::xml_node param, const std::wstring &oid, const std::wstring &value)
{
    if (!param)
        return;
    Writer item{param.append_child("item")};
    item.Attr("oid", oid);
    item.Attr("type", L"int");
    item.Attr("value", value);
    item.Attr("ui", L"edit");
    item.Attr("name", oid);
    item.Text("default", value);
    item.Text("min", L"1");
    item.Text("max", L"");
    Writer{item.e.append_child("desc")}.Attr("oid", L"Lang." + oid);
}

// Adds the count item when missing (true: the document changed); an
// existing one of editor "flag" becomes "edit".
bool EnsureCountItem(pugi::xml_node param, const std::wstring &oid, const std::wstring &value)
{
    pugi::xml_node item = FindItem(param, oid);
    if (!item) {
        AddChannelCountItem(param, oid, value);
        return true;
    }
    if (core_text::SameNoCase(W(item.attribute("ui").value()), L"flag"))
        item.attribute("ui") = "edit";
    return false;
}

pugi::xml_parse_result ParseWide(pugi::xml_document &doc, const std::wstring &text)
{
    return doc.load_buffer(text.data(), text.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar);
}

} // namespace

// --- Reading and writing ----------------------------------------------------------------------------
void ReadXmlUI(const std::wstring &text, XMLUI_DESCRIPTION &description)
{
    description.groups.clear();
    description.params.clear();
    description.radiogroups.clear();
    pugi::xml_document doc;
    if (const pugi::xml_parse_result parsed = ParseWide(doc, text); !parsed) {
        // A cut description would fill a grid with part of a device's
        // options; none at all is read, and the reason is kept.
        if (!text.empty())
            LogHelper::GetInstance()->Warn(L"ReadXmlUI", __LINE__, L"an option description does not parse ({} at {}): "
                                                                   L"no options read",
                                           W(parsed.description()),
                                           static_cast<long long>(parsed.offset));
        return;
    }
    ReadXmlUISections(doc.document_element().internal_object(), description);
}

void ReadXmlUISections(void *pugiNode, XMLUI_DESCRIPTION &description)
{
    description.groups.clear();
    description.params.clear();
    description.radiogroups.clear();
    const pugi::xml_node root(static_cast<pugi::xml_node_struct *>(pugiNode));
    if (!root)
        return;
    ReadParams(root.child("param"), description.params);
    ReadSection(root.child("group"), description.groups, [](Reader &r, PROPERTY_GROUP &g) { GroupFields(r, g); });
    ReadSection(root.child("radiogroup"), description.radiogroups,
                [](Reader &r, PROPERTY_RADIOGROUP &g) { RadioGroupFields(r, g); });
}

void WriteXmlUI(const XMLUI_DESCRIPTION &description, std::wstring &out)
{
    WriteXmlUIElement(description, L"xml_ui", kXmlUIAllSections, out);
}

namespace {
// The section of that name under root: the one already there (so a second
// write appends to it), else a new one.
template <class R, class F>
void AppendSection(pugi::xml_node root, const char *name, const std::list<R> &records, F fields)
{
    pugi::xml_node section = root.child(name);
    if (!section)
        section = root.append_child(name);
    for (const R &record : records) {
        Writer w{section.append_child("item")};
        fields(w, record);
    }
}
} // namespace

void WriteXmlUISections(const XMLUI_DESCRIPTION &description, void *pugiNode, unsigned sections)
{
    pugi::xml_node root(static_cast<pugi::xml_node_struct *>(pugiNode));
    if (!root)
        return;
    if (sections & kXmlUIParams)
        AppendSection(root, "param", description.params, [](Writer &w, const PROPERTY_ITEM &i) { ItemFields(w, i); });
    if (sections & kXmlUIGroups)
        AppendSection(root, "group", description.groups, [](Writer &w, const PROPERTY_GROUP &g) { GroupFields(w, g); });
    if (sections & kXmlUIRadioGroups)
        AppendSection(root, "radiogroup", description.radiogroups,
                      [](Writer &w, const PROPERTY_RADIOGROUP &g) { RadioGroupFields(w, g); });
}

void WriteXmlUIElement(const XMLUI_DESCRIPTION &description, const std::wstring &rootName, unsigned sections,
                       std::wstring &out)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(U8(rootName).c_str());
    root.append_attribute("version") = "1";
    WriteXmlUISections(description, root.internal_object(), sections);
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    out = W(text.str().c_str());
}

// --- Language texts and channel parameter descriptions ----------------------------------------------
void ReplaceXmlUIForModule(std::wstring &text, const std::wstring &module)
{
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    auto local = [&](const std::wstring &key) { return getLangDesc(module, key); };
    for (auto &g : d.groups) {
        g.name = local(g.oid);
        g.desc.second = local(g.desc.first);
    }
    for (auto &i : d.params) {
        i.name = local(i.oid);
        i.desc.second = local(i.desc.first);
        for (auto &o : i.options)
            o.second = local(o.first);
    }
    for (auto &r : d.radiogroups) {
        r.name = local(r.oid);
        r.desc.second = local(r.desc.first);
    }
    text.clear();
    WriteXmlUI(d, text);
}

// The calling module's texts: its name is found from the return address, so
// a plug-in gets its own language file.
__attribute__((noinline)) void ReplaceXmlUI(std::wstring &text)
{
    std::wstring module;
    try {
        GetModuleName(shared::win32::GetModuleHandleFromAddress(__builtin_return_address(0)), module);
        ReplaceXmlUIForModule(text, module);
    } catch (...) {}
}

void CheckXmlUI(std::wstring &text, bool addOutputs, const std::list<std::wstring> *removeOids)
{
    try {
        if (text.empty())
            return;
        pugi::xml_document doc;
        if (!ParseWide(doc, text))
            return;
        pugi::xml_node param = doc.document_element().child("param");
        bool changed = false;
        if (addOutputs)
            changed |= EnsureCountItem(param, CHANNELOUTPUTS, L"1");
        changed |= EnsureCountItem(param, CHANNELINPUTS, L"16");
        if (removeOids)
            for (const auto &oid : *removeOids)
                if (pugi::xml_node item = FindItem(param, oid); item && param.remove_child(item))
                    changed = true;
        if (!changed)
            return;
        std::wostringstream out;
        doc.save(out, "\t", pugi::format_default);
        text = out.str();
    } catch (...) {}
}

// --- The close-window tip --------------------------------------------------------------------------
bool GetCloseWindowTipFromFile(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return false;
    std::list<PROPERTY_ITEM> items;
    ReadParams(doc.document_element().child("param"), items);
    for (const auto &i : items)
        if (i.oid == L"WALLBool_CloseWnd")
            return core_text::SameNoCase(i.value, L"true") || i.value == L"1";
    return false;
}

bool GetCloseWindowTipFromOptConfigFile()
{
    try {
        std::wstring folder;
        GetModuleFilePath(nullptr, folder);
        if (folder.empty())
            return true;
        return GetCloseWindowTipFromFile(std::filesystem::path(folder) / "plugins" / ".displaywallview" /
                                         "optconfig.xml");
    } catch (...) {
        return false;
    }
}
