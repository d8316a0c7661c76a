// Field model and element reader: see PS_Param.h.
#include "PS_Param.h"

#include "PS_OptionDesc.h"

#include "PS_Coder.h"
#include "PS_Fields.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <map>
#include <mutex>

namespace psdk {

using namespace shared; // the text conversions

// ---------------------------------------------------------------------------
// Kind table
// ---------------------------------------------------------------------------

namespace {

using KindTable = std::map<std::wstring, std::unique_ptr<CParamBase>>;

KindTable &Table()
{
    static KindTable table = [] {
        KindTable t;
        t.emplace(L"param", std::make_unique<CParam>());
        t.emplace(L"paramCmdAttr", std::make_unique<CParam>());
        t.emplace(L"Send", std::make_unique<CControlParam>());
        t.emplace(L"Recv", std::make_unique<CControlParam>());
        t.emplace(L"paramMap", std::make_unique<CParamMap>());
        AddFieldKinds(t);
        return t;
    }();
    return table;
}

} // namespace

void RegisterParamKind(const std::wstring &elementName, std::unique_ptr<CParamBase> handler)
{
    Table()[elementName] = std::move(handler);
}

const CParamBase *FindParamKind(const pugi::xml_node &el)
{
    if (!el || el.type() != pugi::node_element)
        return nullptr;
    const char *name = el.name();
    if (!*name)
        return nullptr;
    auto &table = Table();
    auto it = table.find(UTF8ToUTF16(name));
    return it == table.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// CParamBase
// ---------------------------------------------------------------------------

int CParamBase::CollectValue(const pugi::xml_node &, const ValuesMap &, ValuesMap &) const { return 1; }
int CParamBase::Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const { return 1; }
int CParamBase::Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const { return 1; }
int CParamBase::CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const { return 1; }
int CParamBase::GetSize(const pugi::xml_node &) const { return 1; }

// ---------------------------------------------------------------------------
// CParam
// ---------------------------------------------------------------------------

int CParam::GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const
{
    auto it = values.find(ElementText(el));
    if (it != values.end()) {
        value = it->second;
        return 1;
    }
    if (HasAttr(el, "default")) {
        value = Attr(el, "default");
        return 1;
    }
    return -1;
}

int CParam::Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const
{
    std::wstring value;
    if (GetValue(el, values, value) < 0)
        return -1;
    if (HasAttr(el, "calc")) {
        std::wstring expression = Attr(el, "calc");
        ApplyCalcReplace(el, values, expression);
        EvaluateCalc(expression, Attr(el, "calctype"), Attr(el, "calcformat"), value);
    }
    return EncodeTypedValue(el, value, packet);
}

int CParam::DecodeValue(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &,
                        std::pair<std::wstring, std::wstring> &pair) const
{
    const std::wstring name = ElementText(el);
    if (name.empty())
        return -1;
    std::wstring value;
    const int r = DecodeTypedValue(el, value, cursor, remaining);
    if (r >= 1) {
        pair.first = name;
        pair.second = value;
    }
    return r;
}

int CParam::Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &out) const
{
    std::pair<std::wstring, std::wstring> pair;
    const int r = DecodeValue(el, cursor, remaining, out, pair);
    if (r < 1)
        return r;
    RecordDecodedPair(el, pair, out);
    return r;
}

void RecordDecodedPair(const pugi::xml_node &el, std::pair<std::wstring, std::wstring> &pair, OUT_STATUS &out)
{
    if (HasAttr(el, "rename")) {
        pair.first = Attr(el, "rename");
        for (const auto &[key, value] : out.renameValues)
            ReplaceAll(pair.first, key, value);
    }
    if (HasAttr(el, "calc"))
        EvaluateCalc(Attr(el, "calc"), Attr(el, "calctype"), Attr(el, "calcformat"), pair.second);
    if (FlagText(Attr(el, "OptionText")))
        MapOptionTextBack(el, pair.second);
    if (FlagText(Attr(el, "save_to_encode")))
        out.values[pair.first] = pair.second;
    const bool listed = !HasAttr(el, "noxml") || FlagText(Attr(el, "noxml"));
    if (listed)
        out.results.push_back(ResultItem{pair.first, pair.second, {}, {}, {}, {}});
    else
        ReadOptionDescription(pair.second, out.results); // the value is an option description
    if (out.outputForm == 3)
        WriteResultField(el, out.resultDocument, pair, listed);
}

bool MatchAttributeFilter(const pugi::xml_node &el, const Filter &filter)
{
    for (const auto &[name, value] : filter) {
        bool found = false;
        for (auto attr : el.attributes()) {
            if (EqualsNoCase(UTF8ToUTF16(attr.name()), name) && EqualsNoCase(UTF8ToUTF16(attr.value()), value)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

int CollectFieldName(const pugi::xml_node &el, const std::wstring &name, const Filter &filter, NameList &names)
{
    if (MatchAttributeFilter(el, filter) && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    return 1;
}

int CParam::CollectNames(const pugi::xml_node &el, const ValuesMap &, Filter &filter, NameList &names) const
{
    return CollectFieldName(el, ElementText(el), filter, names);
}

int CParam::GetSize(const pugi::xml_node &el) const { return GetTypedSize(el); }

// ---------------------------------------------------------------------------
// CControlParam: walks over the children
// ---------------------------------------------------------------------------

int EncodeChildren(const pugi::xml_node &body, const ValuesMap &values, Packet &packet)
{
    int sum = 0;
    for (auto child : body.children()) {
        const CParamBase *kind = FindParamKind(child);
        const int r = kind ? kind->Encode(child, values, packet) : -1;
        if (r < 0)
            return r - sum;
        sum += r;
    }
    return sum;
}

int DecodeChildren(const pugi::xml_node &body, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &out)
{
    int r = 1;
    for (auto child : body.children()) {
        const CParamBase *kind = FindParamKind(child);
        r = kind ? kind->Decode(child, cursor, remaining, out) : -1;
        if (r <= 0)
            return r;
    }
    return r;
}

int CControlParam::Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const
{
    return EncodeChildren(el, values, packet);
}

int CControlParam::Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                          OUT_STATUS &out) const
{
    return DecodeChildren(el, cursor, remaining, out);
}

int CControlParam::CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter,
                                NameList &names) const
{
    ValuesMap copy = values;
    int r = 1;
    for (auto child : el.children()) {
        const CParamBase *kind = FindParamKind(child);
        r = kind ? kind->CollectNames(child, copy, filter, names) : -1;
        if (r <= 0)
            return r;
    }
    return r;
}

int CControlParam::GetSize(const pugi::xml_node &el) const
{
    // The sum starts at 0, so offsets of fields behind a container are right.
    int sum = 0;
    bool any = false;
    for (auto child : el.children()) {
        const CParamBase *kind = FindParamKind(child);
        if (!kind)
            return -1;
        const int size = kind->GetSize(child);
        if (size <= 0)
            return size;
        sum += size;
        any = true;
    }
    return any ? sum : -1;
}

// ---------------------------------------------------------------------------
// CParamMap
// ---------------------------------------------------------------------------

int CParamMap::CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const
{
    const std::wstring name = ElementText(el);
    auto it = values.find(name);
    if (it != values.end()) {
        collected.emplace(name, it->second);
        return 1;
    }
    if (HasAttr(el, "default")) {
        collected.emplace(name, Attr(el, "default"));
        return 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Fields by name
// ---------------------------------------------------------------------------

FieldLocation FindFieldByName(const std::wstring &name, const pugi::xml_node &body, const pugi::xml_node &start)
{
    int offset = 0;
    for (auto el = start ? start.next_sibling() : body.first_child(); el; el = el.next_sibling()) {
        const CParamBase *kind = FindParamKind(el);
        if (!kind)
            break;
        const int size = kind->GetSize(el);
        if (size <= 0)
            break;
        if (ElementText(el) == name)
            return {el, offset, size};
        offset += size;
    }
    return {};
}

bool HeadFieldAccessor::SelectHead(const CCoder &coder, const std::wstring &part)
{
    head_ = coder.FindPath(L"PROCESSORCOMMANDINFO/HEAD/" + part);
    return static_cast<bool>(head_);
}

int HeadFieldAccessor::WriteField(const std::wstring &name, const std::wstring &value, Packet &packet) const
{
    if (!head_)
        return -1;
    int result = -1;
    std::size_t position = 0;
    pugi::xml_node start;
    for (;;) {
        const FieldLocation field = FindFieldByName(name, head_, start);
        if (!field.element)
            break;
        start = field.element;
        position += static_cast<std::size_t>(field.offset);
        if (packet.size() < position + static_cast<std::size_t>(field.size))
            break;
        std::wstring text = value;
        if (HasAttr(field.element, "calc"))
            EvaluateCalc(Attr(field.element, "calc"), Attr(field.element, "calctype"), {}, text);
        Packet scratch;
        if (EncodeTypedValue(field.element, text, scratch) < 0 ||
            scratch.size() != static_cast<std::size_t>(field.size))
            break;
        std::copy(scratch.begin(), scratch.end(), packet.begin() + static_cast<std::ptrdiff_t>(position));
        result = 1;
        position += static_cast<std::size_t>(field.size);
    }
    return result;
}

int HeadFieldAccessor::ReadField(const std::uint8_t *packet, std::size_t length, const std::wstring &name,
                                 std::wstring &value) const
{
    if (!head_)
        return -1;
    const FieldLocation field = FindFieldByName(name, head_, pugi::xml_node());
    if (!field.element || length < static_cast<std::size_t>(field.offset) + static_cast<std::size_t>(field.size))
        return -1;
    const std::uint8_t *cursor = packet + field.offset;
    long long remaining = field.size;
    value.clear();
    const int r = DecodeTypedValue(field.element, value, cursor, remaining);
    if (r >= 1 && HasAttr(field.element, "calc"))
        EvaluateCalc(Attr(field.element, "calc"), Attr(field.element, "calctype"), {}, value);
    return r;
}

} // namespace psdk
