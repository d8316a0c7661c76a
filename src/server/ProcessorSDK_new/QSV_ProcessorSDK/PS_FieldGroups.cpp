// Multi-group, status, configuration, shared user-data, DOVA, window, group,
// radio-group and switch field kinds: see PS_Fields.h. The transform,
// constant, list, mark and loop kinds are in PS_Fields.cpp.
#include "PS_Fields.h"

#include "PS_Expression.h"
#include "PS_POutFileSignal.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace psdk {

using namespace shared; // the text conversions

using Pair = std::pair<std::wstring, std::wstring>;

namespace {


// ---------------------------------------------------------------------------
// Multi-group fields
// ---------------------------------------------------------------------------

std::uint32_t ScreenCount(const ValuesMap &values, const wchar_t *key)
{
    auto it = values.find(key);
    // A missing key counts as 1, so a layout that gives only rows or only columns still has a
    // usable product. A negative number turns into a large unsigned one, which Encode later caps
    // by the number of groups.
    return it == values.end() ? 1u : static_cast<std::uint32_t>(ParseNumberText(it->second));
}

// The values map reaches field kinds read-only: the first group's pairs are
// not handed to the fields after the "MultiGroup".
class CPMultiGroup : public CControlParam {
public:
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override
    {
        // Names the CParamBase version directly, passing over whatever CControlParam may define
        // for its children.
        return CParamBase::CollectValue(el, values, collected);
    }
    // Encodes the element's children once per group of the value named by "oid", appending the
    // results in group order. A missing attribute, a missing or empty value, or text that cannot
    // be split gives -1.
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        if (!HasAttr(el, "oid"))
            return -1;
        auto it = values.find(Attr(el, "oid"));
        std::vector<std::wstring> groups;
        if (it == values.end() || it->second.empty() || !SplitGroupText(it->second, groups))
            return -1;
        // The product is taken in 64 bits, since two 32-bit counts can overflow: 65536 by 65536
        // would wrap to 0.
        const std::uint64_t screens =
            std::uint64_t{ScreenCount(values, L"row-screen")} * ScreenCount(values, L"column-screen");
        // Groups beyond the screen count are ignored, and missing ones are not padded: a 2 by 3
        // layout has 6 screens, so 8 groups encode 6 and 4 groups encode 4.
        const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(screens, groups.size()));
        for (std::size_t i = 0; i < used; ++i) {
            ValuesMap group;
            ParseGroupPairs(groups[i], group);
            // emplace never overwrites, so a pair of the group itself wins over a common value of
            // the same name, and "t.count" is set only if neither side has brought one. The index
            // starts at 0.
            for (const auto &[name, value] : values)
                group.emplace(name, value);
            group.emplace(L"t.count", std::to_wstring(i));
            // A group that does not say its source fully takes the rest from
            // the signal description of its model.
            if (const CPOutFileSignal *signals = SignalDescriptions();
                signals && (!group.count(L"command") || !group.count(L"id"))) {
                // Each name is tested separately, after the common values were merged in, so a
                // default is requested only for what is still absent.
                for (const wchar_t *name : {L"signal_type", L"decoder", L"HostIp", L"Port"})
                    if (!group.count(name))
                        signals->GetSignalDefault(name, group);
            }
            // Each group is encoded aside first. If one fails, none of its bytes reach the packet,
            // though those of earlier groups are already there.
            Packet scratch;
            const int r = EncodeChildren(el, group, scratch);
            if (r < 0)
                return r;
            packet.insert(packet.end(), scratch.begin(), scratch.end());
        }
        return 1;
    }
};

// Sends its values as XML text in the packet instead of encoding the children group by group.
// CollectValue gathers the pairs and Encode turns them into one parameter list.
class CPMultiGroup2 : public CPMultiGroup {
public:
    // Gathers pairs in two steps: first those whose names start with "proPrefix", then whatever
    // the children collect. A missing or empty "oid" value is no error here, unlike in
    // CPMultiGroup, but text that cannot be split is.
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override
    {
        ValuesMap parsed;
        auto it = values.find(Attr(el, "oid"));
        if (HasAttr(el, "oid") && it != values.end() && !it->second.empty()) {
            std::vector<std::wstring> groups;
            if (!SplitGroupText(it->second, groups))
                return -1;
            // All groups are parsed into one map, so after this point it is no longer known which
            // group a pair came from.
            for (const auto &group : groups)
                ParseGroupPairs(group, parsed);
        }
        const std::wstring prefix = Attr(el, "proPrefix");
        bool any = false;
        if (!prefix.empty()) {
            // The parsed groups come before the common values, and emplace keeps the first entry,
            // so a group's pair wins when both have the name.
            for (const ValuesMap *source : {static_cast<const ValuesMap *>(&parsed), &values})
                for (const auto &[name, value] : *source)
                    if (name.rfind(prefix, 0) == 0) {
                        // The flag means that a name matched, even if collected already held it
                        // and nothing was inserted.
                        collected.emplace(name, value);
                        any = true;
                    }
        }
        // With no prefix match the default replaces the children's collection altogether. Encode
        // passes the number on as its result: a negative one stops it before any byte is written,
        // while zero or more still writes the list.
        if (!any && HasAttr(el, "default"))
            return el.attribute("default").as_int();
        int sum = 0;
        for (auto child : el.children()) {
            const CParamBase *kind = FindParamKind(child);
            const int r = kind ? kind->CollectValue(child, values, collected) : -1;
            // The sum of the earlier results is subtracted, so the code stays negative and
            // reflects how far collection got: after children that returned 1 and 2, a failure of
            // -1 gives -4.
            if (r < 0)
                return r - sum;
            sum += r;
        }
        return 1;
    }
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        ValuesMap collected;
        const int r = CollectValue(el, values, collected);
        if (r < 0)
            return r;
        ParamListXmlWriter writer("Tirvo");
        writer.WriteList("param", {collected});
        // pugixml may deliver its output in several pieces, so each call appends to the text.
        struct Sink : pugi::xml_writer {
            std::string text;
            void write(const void *data, std::size_t size) override
            {
                text.append(static_cast<const char *>(data), size);
            }
        } sink;
        // Raw format without a declaration leaves out indentation, line breaks and the XML header,
        // all of which would otherwise be sent as payload.
        writer.Doc().save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        // One byte per UTF-16 code unit: its low byte.
        for (wchar_t c : UTF8ToUTF16(sink.text))
            packet.push_back(static_cast<std::uint8_t>(c & 0xFF));
        // This is CollectValue's result, not a byte count.
        return r;
    }
};

// ---------------------------------------------------------------------------
// Status fields
// ---------------------------------------------------------------------------

class CPStatus : public CParam {
public:
    // A status is only ever read, so encoding one fails.
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    // Decodes into a scratch status so that the pair stays out of the caller's results unless
    // "add_param_list" asks for it; the number itself goes to statusId in either case.
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        OUT_STATUS scratch;
        // Of the caller's state only the rename values are handed to the scratch status.
        scratch.renameValues = out.renameValues;
        Pair pair;
        const int r = DecodeValue(el, cursor, remaining, scratch, pair);
        // Zero or a negative result leaves statusId and the results of out as they were.
        if (r <= 0)
            return r;
        RecordDecodedPair(el, pair, scratch);
        out.statusId = ParseNumberText(pair.second);
        if (FlagText(Attr(el, "add_param_list")))
            out.results.insert(out.results.end(), scratch.results.begin(), scratch.results.end());
        return r;
    }
    // Adds no name and returns 1, so a caller that stops at zero or below, such as
    // CCPSwitch::CollectNames, goes on to the next field.
    int CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const override { return 1; }
};

// Sets the status from the "value" attribute and consumes no input, so the cursor stays put for
// the next field. Encoding fails as in CPStatus.
class CPStatusConst : public CPStatus {
public:
    int Decode(const pugi::xml_node &el, const std::uint8_t *&, long long &, OUT_STATUS &out) const override
    {
        out.statusId = ParseNumberText(Attr(el, "value"));
        return 1;
    }
};

// ---------------------------------------------------------------------------
// Configuration constants and shared user-data blocks
// ---------------------------------------------------------------------------

// An element of the description that holds `el`, by a "/"-separated path.
pugi::xml_node FindInDocument(const pugi::xml_node &el, const std::wstring &path)
{
    // The walk starts at the root of the document that owns el, so an element living in a separate
    // document finds only what that document holds.
    pugi::xml_node node = el.root();
    std::vector<std::wstring> names;
    SplitText(path, L"/", names);
    for (const auto &name : names) {
        node = node.child(UTF16ToUTF8(name).c_str());
        // pugixml gives a null handle for a missing child. It is returned as it is, and callers
        // test it before use.
        if (!node)
            break;
    }
    return node;
}

// Sends the constant of CONFIG that the element's text names, coded by the
// CONFIG element's own attributes; reads like a plain field.
class CParamConfig : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &, Packet &packet) const override
    {
        // The element's text is appended to the path, so a text of Speed picks
        // PROCESSORCOMMANDINFO/CONFIG/Speed.
        const pugi::xml_node config = FindInDocument(el, L"PROCESSORCOMMANDINFO/CONFIG/" + ElementText(el));
        // If the constant is not found, EncodeTypedValue gets a null element and empty text, and
        // the outcome is left to it.
        return EncodeTypedValue(config, config ? ElementText(config) : std::wstring(), packet);
    }
};

// A block of fields defined once under USERDATA. A block may hold further
// blocks; nesting deeper than any sane description (a block that holds
// itself) fails instead of exhausting the stack.
class CCPUserDataStruct : public CControlParam {
public:
    // Up to 32 blocks may be open at once; the 33rd is refused. Encode, Decode and CollectNames
    // share the count.
    static constexpr int kMaxNesting = 32;

    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        // The guard must be a named local: it has to stay alive until EncodeChildren returns,
        // because deeper blocks are entered inside that call.
        Nesting nest;
        const pugi::xml_node block = Block(el);
        return block && nest.ok ? EncodeChildren(block, values, packet) : -1;
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        Nesting nest;
        const pugi::xml_node block = Block(el);
        return block && nest.ok ? DecodeChildren(block, cursor, remaining, out) : -1;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override
    {
        Nesting nest;
        const pugi::xml_node block = Block(el);
        // The base version is called by its qualified name with the block in place of el. An
        // unqualified call would land in this override again and look for a "type" on the block
        // itself.
        return block && nest.ok ? CControlParam::CollectNames(block, values, filter, names) : -1;
    }

private:
    static pugi::xml_node Block(const pugi::xml_node &el)
    {
        return FindInDocument(el, L"PROCESSORCOMMANDINFO/USERDATA/" + Attr(el, "type"));
    }
    struct Nesting {
        // The depth is raised even when the block is refused, which is why the destructor can
        // lower it unconditionally and every return path stays balanced.
        Nesting() : ok(++depth <= kMaxNesting) {}
        ~Nesting() { --depth; }
        bool ok;
        // One object serves all elements of this kind, so the depth cannot be kept per element;
        // with one counter per thread, parallel decoding does not add up.
        static thread_local int depth;
    };
};
thread_local int CCPUserDataStruct::Nesting::depth = 0;

// ---------------------------------------------------------------------------
// DOVA parameters
// ---------------------------------------------------------------------------

// A length-prefixed string (4-byte big-endian length) in the ANSI code page.
bool ReadDovaString(const std::uint8_t *&cursor, long long &remaining, std::wstring &text)
{
    // Each length is checked before the bytes are touched. If the string is longer than the input,
    // the cursor has already moved past the length field, so a caller must give up on false and
    // not retry.
    if (remaining < 4)
        return false;
    const std::uint64_t length = ReadOrderedInteger(cursor, 4, false);
    cursor += 4;
    remaining -= 4;
    // At least 4 bytes were present above, so remaining is not negative here and the unsigned cast
    // keeps its value. A length of 0 is accepted and gives an empty string.
    if (length > static_cast<std::uint64_t>(remaining))
        return false;
    text = ToWideText(reinterpret_cast<const char *>(cursor), static_cast<std::size_t>(length), CodePage::Ansi);
    cursor += length;
    remaining -= static_cast<long long>(length);
    return true;
}

// Does no bounds check of its own: the caller must have made sure that 4 bytes remain for each
// call. The value passes through an unsigned type, so FF FF FF FF reads as -1.
std::int32_t ReadDovaNumber(const std::uint8_t *&cursor, long long &remaining)
{
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadOrderedInteger(cursor, 4, false)));
    cursor += 4;
    remaining -= 4;
    return v;
}

void SetAttr(pugi::xml_node &el, const char *name, const std::wstring &value)
{
    // Appends without looking for an existing attribute, so each name should be set once per
    // element.
    el.append_attribute(name).set_value(UTF16ToUTF8(value).c_str());
}

class CPParamDOVAParam : public CParam {
public:
    // Each "paramDOVAParam" of a body takes the next "DOVA." entry in key
    // order: the k-th such field of its body writes the k-th entry (the
    // values map reaches field kinds read-only, so entries are counted
    // instead of taken out).
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        // Counts earlier siblings with the same element name, so other fields in between do not
        // shift the numbering: with two such siblings before it, this field takes the third entry.
        std::size_t index = 0;
        for (auto before = el.previous_sibling(); before; before = before.previous_sibling())
            if (std::strcmp(before.name(), el.name()) == 0)
                ++index;
        static const std::wstring kPrefix = L"DOVA.";
        // The map is sorted, so the entries with the prefix lie next to each other; the loop
        // starts at the first and ends at the first key without it.
        for (auto it = values.lower_bound(kPrefix); it != values.end() && it->first.rfind(kPrefix, 0) == 0; ++it) {
            if (index-- != 0)
                continue;
            const std::string name = FromWideText(it->first.substr(kPrefix.size()), GetCodePage(el));
            const std::size_t at = packet.size();
            // Layout: 4 bytes of name length, the name without its prefix, 4 bytes of value. A
            // 4-byte name thus takes 12 bytes. The length counts bytes after the code page
            // conversion, not characters.
            packet.resize(at + 8 + name.size());
            WriteOrderedInteger(name.size(), 4, false, packet.data() + at);
            std::copy(name.begin(), name.end(), packet.begin() + static_cast<std::ptrdiff_t>(at + 4));
            WriteOrderedInteger(static_cast<std::uint32_t>(ParseNumberText(it->second)), 4, false,
                                packet.data() + at + 4 + name.size());
            return 1;
        }
        // Reached when the body has more such fields than there are entries.
        return -1;
    }
    // Turns the parameter description found in the input into a temporary "paramAdd" element and
    // lets that kind produce the result. The order of the reads is the wire order and must not
    // change.
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        // Owns the temporary element; option is only a handle into it, so the document must live
        // until the final Decode call returns.
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("PROCESSORCOMMANDINFO");
        const pugi::xml_node uiData = el.root().child("PROCESSORCOMMANDINFO").child("UIDATA");
        // The option is decoded inside this separate document, where a lookup from the root would
        // not see the description. UIDATA is the one part copied over.
        if (uiData)
            root.append_copy(uiData);
        pugi::xml_node option = root.append_child("paramAdd");
        std::wstring name;
        if (!ReadDovaString(cursor, remaining, name))
            return -1;
        option.text().set(UTF16ToUTF8(L"DOVA." + name).c_str());
        if (EqualsNoCase(Attr(el, "dova_param_type"), L"int")) {
            // Five numbers of 4 bytes each are read below, and ReadDovaNumber relies on this
            // check.
            if (remaining < 20)
                return -1;
            const std::int32_t minimum = ReadDovaNumber(cursor, remaining);
            const std::int32_t maximum = ReadDovaNumber(cursor, remaining);
            const std::int32_t flag = ReadDovaNumber(cursor, remaining);
            const std::int32_t byDefault = ReadDovaNumber(cursor, remaining);
            const std::int32_t current = ReadDovaNumber(cursor, remaining);
            SetAttr(option, "UIControl", L"spinslider");
            SetAttr(option, "UIMin", std::to_wstring(minimum));
            SetAttr(option, "UIMax", std::to_wstring(maximum));
            SetAttr(option, "value", std::to_wstring(current));
            // The default is read in any case to keep the cursor in step, but is published only
            // when the flag is set.
            if (flag != 0)
                SetAttr(option, "UIDefault", std::to_wstring(byDefault));
        } else {
            // Every other "dova_param_type", a missing one included, is read as a list of choices.
            if (remaining < 4)
                return -1;
            const auto count = static_cast<std::uint32_t>(ReadDovaNumber(cursor, remaining));
            // Every choice carries at least its 4 length bytes.
            if (count > static_cast<std::uint64_t>(remaining) / 4)
                return -1;
            std::vector<std::wstring> choices(count);
            std::wstring table;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (!ReadDovaString(cursor, remaining, choices[i]))
                    return -1;
                // Builds the option table with the position as the key: the choices Low and High
                // give "0=Low;1=High;".
                table += std::to_wstring(i) + L'=' + choices[i] + L';';
            }
            SetAttr(option, "order", L"net");
            SetAttr(option, "type", L"uint32");
            SetAttr(option, "UIControl", L"combox");
            SetAttr(option, "UIOption", table);
            if (remaining < 4)
                return -1;
            const std::int32_t flag = ReadDovaNumber(cursor, remaining);
            std::wstring byDefault, current;
            if (!ReadDovaString(cursor, remaining, byDefault) || !ReadDovaString(cursor, remaining, current))
                return -1;
            // Gives the position of the text, or count if it is not among the choices. Of equal
            // choices the first is taken.
            const auto find = [&](const std::wstring &text) {
                return std::find(choices.begin(), choices.end(), text) - choices.begin();
            };
            // The input carries the default and the current choice as text, while the option
            // stores positions. An unknown default is just left out, but an unknown current choice
            // fails the decoding, as there would be no value to report.
            if (flag != 0 && find(byDefault) < static_cast<std::ptrdiff_t>(count))
                SetAttr(option, "UIDefault", std::to_wstring(find(byDefault)));
            if (find(current) >= static_cast<std::ptrdiff_t>(count))
                return -1;
            SetAttr(option, "value", std::to_wstring(find(current)));
        }
        const CParamBase *add = FindParamKind(option);
        return add ? add->Decode(option, cursor, remaining, out) : -1;
    }
};

// ---------------------------------------------------------------------------
// Windows, groups, radio groups and switches
// ---------------------------------------------------------------------------

void ApplyWindowPairs(const std::vector<ResultItem> &items, tagProcessorWnd &wnd)
{
    // Items are applied in the order they were decoded, and this matters: WinW and WinH are sizes
    // added to the left and top known at that moment, so WinX and WinY must come first. WinX 100
    // followed by WinW 640 gives a right edge of 740. The sums are unsigned so that overflow
    // wraps. Names not listed here are kept in extras.
    for (const auto &item : items) {
        const std::int32_t n = ParseNumberText(item.value);
        if (item.name == L"WinID")
            wnd.id = n;
        else if (item.name == L"WinX")
            wnd.left = n;
        else if (item.name == L"WinY")
            wnd.top = n;
        else if (item.name == L"WinW")
            wnd.right = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(wnd.left));
        else if (item.name == L"WinH")
            wnd.bottom = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(wnd.top));
        else if (item.name == L"WinAttr")
            wnd.attribute = n;
        else if (item.name == L"Title")
            wnd.title = item.value;
        else
            wnd.extras.push_back(item);
    }
}

// Gathers the fields of one window into a tagProcessorWnd when output form 2 is asked for; in
// other forms the children decode straight into out. With part_ set, the fields complete the last
// window instead of opening a new one.
class CCPProcessWnd : public CControlParam {
public:
    explicit CCPProcessWnd(bool part) : part_(part) {}
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        if (out.outputForm != 2)
            return DecodeChildren(el, cursor, remaining, out);
        OUT_STATUS local;
        // Form 1 makes nested windows and groups deliver plain pairs, which ApplyWindowPairs
        // needs. Only the pairs of local are passed on to out.
        local.outputForm = 1;
        const int r = DecodeChildren(el, cursor, remaining, local);
        if (!part_) {
            // The window is added even when decoding the children failed, holding the fields read
            // so far; the result r tells the caller.
            out.windows.emplace_back();
            ApplyWindowPairs(local.results, out.windows.back());
        } else if (!out.windows.empty()) {
            // A part with no window before it is still read, so the cursor advances, but its pairs
            // are dropped.
            ApplyWindowPairs(local.results, out.windows.back());
        }
        return r;
    }

private:
    bool part_;
};

pugi::xml_node FindOrAdd(pugi::xml_node parent, const char *name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

// An item without an "oid" attribute matches an empty oid, as pugixml reads a missing attribute as
// an empty string. A null parent has no children and gives a null node.
pugi::xml_node FindItemByOid(pugi::xml_node parent, const std::string &oid)
{
    for (auto item : parent.children("item"))
        if (oid == item.attribute("oid").value())
            return item;
    return {};
}

// "Group" in the option description form: see the kind's comment below.
int DecodeGroup(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &out)
{
    // The caller's pairs are set aside so that what remains after decoding is exactly what this
    // group's children produced. While they run, the children cannot find pairs from outside the
    // group. The saved pairs are put back before the result is tested, so a failure keeps them
    // too.
    std::vector<ResultItem> saved = std::move(out.results);
    out.results.clear();
    const int r = DecodeChildren(el, cursor, remaining, out);
    std::vector<ResultItem> produced = std::move(out.results);
    out.results = std::move(saved);
    if (r <= 0)
        return r;
    // Holds the attributes the item will get. "replace" only steers the decoding and is left out.
    std::map<std::string, std::string> table;
    for (auto a : el.attributes())
        if (std::strcmp(a.name(), "replace") != 0)
            table[a.name()] = a.value();
    const std::wstring replace = Attr(el, "replace");
    auto oid = table.find("oid");
    // Gives a repeated group its own oid: with replace N, an oid of groupN and a rename value of 3
    // for N, the item is called group3.
    if (oid != table.end() && !replace.empty()) {
        auto rv = out.renameValues.find(replace);
        if (rv != out.renameValues.end()) {
            std::wstring text = UTF8ToUTF16(oid->second);
            ReplaceAll(text, replace, rv->second);
            oid->second = UTF16ToUTF8(text);
        }
    }
    pugi::xml_node group = FindOrAdd(FindOrAdd(out.resultDocument.Doc(), "result"), "group");
    // Groups with the same oid share one item and add to its list; the attributes are written only
    // when the item is created. Without an oid a new item is made each time.
    pugi::xml_node item = oid != table.end() ? FindItemByOid(group, oid->second) : pugi::xml_node();
    if (!item) {
        item = group.append_child("item");
        for (const auto &[name, value] : table)
            item.append_attribute(name.c_str()).set_value(value.c_str());
    }
    pugi::xml_node list = FindOrAdd(item, "list");
    // Only the names of the pairs are listed; their values are not written here.
    for (const auto &pair : produced) {
        pugi::xml_node entry = list.append_child("item");
        entry.append_attribute("oid").set_value(UTF16ToUTF8(pair.name).c_str());
        entry.append_attribute("autoset").set_value("true");
    }
    // Leaves a pair with just the group's oid, so that an enclosing group lists this one as an
    // entry in its turn.
    if (oid != table.end())
        out.results.push_back(ResultItem{UTF8ToUTF16(oid->second), {}, {}, {}, {}, {}});
    return r;
}

// Builds a group item only in output form 3. In other forms the element is transparent and its
// children add their pairs directly to out.
class CCPGroup : public CControlParam {
public:
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        if (out.outputForm != 3)
            return DecodeChildren(el, cursor, remaining, out);
        return DecodeGroup(el, cursor, remaining, out);
    }
};

// In form 3 builds a radio-group item whose list refers to the SubItem groups by oid; in other
// forms it yields a single pair and reads no input.
class CCPRadiag : public CCPGroup {
public:
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        const std::wstring oid = Attr(el, "oid");
        if (out.outputForm != 3) {
            if (oid.empty())
                return 0;
            std::wstring value;
            // A fixed "value" attribute takes precedence over the pair named by "get_value". With
            // neither available the result is 0 and nothing is added.
            if (HasAttr(el, "value"))
                value = Attr(el, "value");
            else if (!HasAttr(el, "get_value") || !TakeResultPair(out.results, Attr(el, "get_value"), value))
                return 0;
            out.results.push_back(ResultItem{oid, value, {}, {}, {}, {}});
            return 1;
        }
        pugi::xml_node result = FindOrAdd(out.resultDocument.Doc(), "result");
        pugi::xml_node radio = FindOrAdd(result, "radiogroup");
        pugi::xml_node item = HasAttr(el, "oid") ? FindItemByOid(radio, UTF16ToUTF8(oid)) : pugi::xml_node();
        // Attributes are copied only when the item is created, so decoding the same oid again adds
        // to its list and does not look up "get_value" a second time.
        if (!item) {
            item = radio.append_child("item");
            for (auto a : el.attributes()) {
                if (std::strcmp(a.name(), "oid_lv") == 0)
                    continue;
                if (std::strcmp(a.name(), "get_value") == 0) {
                    std::wstring value;
                    if (TakeResultPair(out.results, UTF8ToUTF16(a.value()), value)) {
                        // The value now lives in the radio item, so the plain parameter of that
                        // oid is removed from the result document to avoid offering it twice. If
                        // there is no "param" node the search just finds nothing.
                        pugi::xml_node params = result.child("param");
                        if (pugi::xml_node plain = FindItemByOid(params, a.value()))
                            params.remove_child(plain);
                        item.append_attribute("value").set_value(UTF16ToUTF8(value).c_str());
                    }
                    continue;
                }
                item.append_attribute(a.name()).set_value(a.value());
            }
        }
        // Copied after the attribute loop, so a pair taken for "get_value" is not brought back
        // when the results are restored.
        std::vector<ResultItem> saved = out.results;
        pugi::xml_node list = FindOrAdd(item, "list");
        for (auto sub : el.children("SubItem")) {
            const int r = DecodeGroup(sub, cursor, remaining, out);
            // The results are restored on failure, but what was already written to the result
            // document stays.
            if (r < 1) {
                out.results = std::move(saved);
                return r;
            }
            const char *subOid = sub.attribute("oid").value();
            // The list is checked first, so decoding again does not add a second reference to the
            // same group.
            if (!FindItemByOid(list, subOid)) {
                pugi::xml_node entry = list.append_child("item");
                entry.text().set(subOid);
                entry.append_attribute("oid").set_value(subOid);
                entry.append_attribute("autoset").set_value("true");
            }
        }
        // DecodeGroup leaves one pair per SubItem with an oid. Restoring drops these, and only the
        // radio group's own oid is reported.
        out.results = std::move(saved);
        if (HasAttr(el, "oid"))
            out.results.push_back(ResultItem{oid, {}, {}, {}, {}, {}});
        return 1;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &, Filter &filter, NameList &names) const override
    {
        // Only the element's own oid is offered; the SubItem elements are not visited.
        return CollectFieldName(el, Attr(el, "oid"), filter, names);
    }
};

// Encodes or decodes the children of one branch, picked by the value that "index" names, with
// "Default" as the fallback. Encoding fails with -1 when no branch fits, whereas decoding returns
// 0.
class CCPSwitch : public CControlParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        auto it = values.find(Attr(el, "index"));
        pugi::xml_node chosen = it == values.end() ? pugi::xml_node() : Select(el, it->second);
        if (!chosen)
            chosen = el.child("Default");
        return chosen ? EncodeChildren(chosen, values, packet) : -1;
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        const std::wstring index = Attr(el, "index");
        std::wstring value;
        bool found = false;
        // The index value is searched in the header values, then in the pairs decoded so far, then
        // in the general values; the first hit wins. A field that supplies the index must
        // therefore be decoded before the switch.
        if (auto h = out.headerValues.find(index); h != out.headerValues.end()) {
            value = h->second;
            found = true;
        } else if (FlagText(Attr(el, "eraseindex")) ? TakeResultPair(out.results, index, value)
                                                    : FindResultPair(out.results, index, value)) {
            found = true;
        } else if (auto v = out.values.find(index); v != out.values.end()) {
            value = v->second;
            found = true;
        }
        pugi::xml_node chosen = found ? Select(el, value) : pugi::xml_node();
        if (!chosen)
            chosen = el.child("Default");
        return chosen ? DecodeChildren(chosen, cursor, remaining, out) : 0;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override
    {
        int r = 1;
        // No index value is consulted: the names of each Case are gathered in turn, until a child
        // returns zero or less, which ends the search and is passed on.
        for (auto c : el.children("Case")) {
            ValuesMap copy = values;
            for (auto child : c.children()) {
                const CParamBase *kind = FindParamKind(child);
                r = kind ? kind->CollectNames(child, copy, filter, names) : -1;
                if (r <= 0)
                    return r;
            }
        }
        return r;
    }

private:
    // Works in one of two modes, set by the first child element. If it has a "condition", that
    // alone decides between this element and none; otherwise the Case elements are compared. A
    // null node sends the caller to "Default".
    static pugi::xml_node Select(const pugi::xml_node &el, const std::wstring &value)
    {
        pugi::xml_node first;
        for (auto c : el.children())
            if (c.type() == pugi::node_element) {
                first = c;
                break;
            }
        if (first && HasAttr(first, "condition")) {
            std::wstring expression = Attr(first, "condition");
            // The word value in the expression is replaced by the actual text: with a value of 5,
            // the condition "value>=3" becomes "5>=3", which evaluates to 1 and selects the
            // element.
            ReplaceAll(expression, L"value", value);
            return ExpressionEvaluator().Evaluate(expression) != 0 ? first : pugi::xml_node();
        }
        for (auto c : el.children("Case"))
            if (Attr(c, "indexvalue") == value)
                return c;
        return {};
    }
};

} // namespace

void AddGroupFieldKinds(std::map<std::wstring, std::unique_ptr<CParamBase>> &t)
{
    // A single object serves each name for all elements and calls, so a kind must keep no state
    // between calls; part_ is set once here. emplace leaves an entry alone if the name is already
    // in the table.
    t.emplace(L"paramDOVAParam", std::make_unique<CPParamDOVAParam>());
    t.emplace(L"status", std::make_unique<CPStatus>());
    t.emplace(L"statusConst", std::make_unique<CPStatusConst>());
    t.emplace(L"MultiGroup", std::make_unique<CPMultiGroup>());
    t.emplace(L"MultiGroup2", std::make_unique<CPMultiGroup2>());
    t.emplace(L"ProcessorWnd", std::make_unique<CCPProcessWnd>(false));
    t.emplace(L"ProcessorWndPart", std::make_unique<CCPProcessWnd>(true));
    t.emplace(L"Group", std::make_unique<CCPGroup>());
    t.emplace(L"Radiag", std::make_unique<CCPRadiag>());
    t.emplace(L"Switch", std::make_unique<CCPSwitch>());
    t.emplace(L"paramConfig", std::make_unique<CParamConfig>());
    t.emplace(L"UserDataSturct", std::make_unique<CCPUserDataStruct>());
}

} // namespace psdk
