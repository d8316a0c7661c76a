// Transform, constant, list, mark and loop field kinds: see PS_Fields.h. The
// group, status, configuration, DOVA and window kinds are in
// PS_FieldGroups.cpp.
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

bool TakeResultPair(std::vector<ResultItem> &items, const std::wstring &name, std::wstring &value)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->name == name) {
            value = it->value;
            items.erase(it);
            return true;
        }
    }
    return false;
}

std::uint32_t WindowStyleFlag(const std::wstring &name)
{
    static const std::map<std::wstring, std::uint32_t> kFlags = {
        {L"bShow", 1},  {L"bCaption", 2}, {L"bFrame", 4}, {L"bTopMost", 8},  {L"bBottomMost", 16},
        {L"bPlay", 32}, {L"bLocked", 64}, {L"bTop", 128}, {L"bBottom", 256},
    };
    auto it = kFlags.find(name);
    return it == kFlags.end() ? 0 : it->second;
}

namespace {

bool Host(const pugi::xml_node &el) { return Attr(el, "order") == L"host"; }

// A value from the values map under `key`, else the "default" attribute.
bool ValueOrDefault(const pugi::xml_node &el, const ValuesMap &values, const std::wstring &key, std::wstring &value)
{
    auto it = values.find(key);
    if (it != values.end()) {
        value = it->second;
        return true;
    }
    if (HasAttr(el, "default")) {
        value = Attr(el, "default");
        return true;
    }
    return false;
}

int EncodeErr(const pugi::xml_node &el) { return HasAttr(el, "encode_err") ? el.attribute("encode_err").as_int() : 1; }

// Replaces the rename entry `key` for the life of one list item.
class RenameScope {
public:
    RenameScope(OUT_STATUS &out, const std::wstring &key, const std::wstring &value) : out_(out), key_(key)
    {
        if (!key_.empty())
            out_.renameValues[key_] = value;
    }
    ~RenameScope()
    {
        if (!key_.empty())
            out_.renameValues.erase(key_);
    }
    RenameScope(const RenameScope &) = delete;
    RenameScope &operator=(const RenameScope &) = delete;

private:
    OUT_STATUS &out_;
    std::wstring key_;
};

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

class CPParamAddReplace : public CParam {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        const std::size_t before = out.results.size();
        const int r = CParam::Decode(el, cursor, remaining, out);
        if (r <= 0 || out.results.size() <= before)
            return r; // nothing listed ("noxml"): nothing to hand on
        if (HasAttr(el, "replace_name"))
            out.renameValues[Attr(el, "replace_name")] = out.results.back().value;
        if (!FlagText(Attr(el, "add_param_list")))
            out.results.pop_back();
        return r;
    }
};

class CPParamByEncode : public CParam {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&, long long &, OUT_STATUS &out,
                    Pair &pair) const override
    {
        const std::wstring name = ElementText(el);
        std::wstring value;
        if (!ValueOrDefault(el, out.values, name, value) || name.empty())
            return -1;
        pair = {name, value};
        return 1;
    }
};

class CPParamDecomposer : public CParam {
public:
    int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const override
    {
        std::uint64_t accumulator = 0;
        int sum = 0;
        const bool host = Host(el);
        for (auto child : el.children()) {
            const CParamBase *kind = FindParamKind(child);
            if (!kind)
                return -1 - sum;
            Packet buffer;
            const int r = kind->Encode(child, values, buffer);
            if (r < 0)
                return r - sum;
            sum += r;
            const int width = static_cast<int>(std::min<std::size_t>(buffer.size(), 8));
            if (width > 0)
                accumulator |= ReadOrderedInteger(buffer.data(), width, host);
        }
        value = std::to_wstring(static_cast<std::uint32_t>(accumulator));
        return sum;
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        const int size = GetTypedSize(el);
        if (size <= 0)
            return -1;
        if (remaining < size)
            return 0; // the children must not read past what the decomposer owns
        int last = 1;
        for (auto child : el.children()) {
            const CParamBase *kind = FindParamKind(child);
            if (!kind)
                return -1;
            const std::uint8_t *c = cursor;
            long long left = size; // each child sees the decomposer's own bytes only
            last = kind->Decode(child, c, left, out);
            if (last <= 0)
                return last;
        }
        cursor += size;
        remaining -= size;
        return last;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override
    {
        int r = 1;
        for (auto child : el.children()) {
            const CParamBase *kind = FindParamKind(child);
            if (!kind)
                return -1;
            r = kind->CollectNames(child, values, filter, names);
            if (r < 0)
                return r;
        }
        return r;
    }
};

class CPParamDelete : public CParam {
public:
    // The values map reaches field kinds read-only, so the entry stays for
    // later fields; RemoveValue takes it out where a caller owns the map.
    int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const override
    {
        auto it = values.find(ElementText(el));
        if (it == values.end())
            return -1;
        value = it->second;
        return 1;
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&, long long &, OUT_STATUS &out) const override
    {
        const std::wstring name = ElementText(el);
        if (name.empty())
            return -1;
        std::wstring ignored;
        TakeResultPair(out.results, name, ignored);
        return 1;
    }
    static int RemoveValue(const pugi::xml_node &el, ValuesMap &values)
    {
        values.erase(ElementText(el));
        return 1;
    }
};

std::atomic<IProcessorOptionSource *> g_optionSource{nullptr};

// The value of an option of another connected processor, named by the
// processor key in the values map; no "default" stands in for it.
class CPParamByProc : public CParam {
public:
    int Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const override { return -1; }
    int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const override
    {
        auto key = values.find(ElementText(el));
        IProcessorOptionSource *source = g_optionSource.load();
        if (key == values.end() || !source || !HasAttr(el, "param_oid"))
            return -1;
        return source->QueryProcessorOption(key->second, Attr(el, "param_oid"), value) ? 1 : -1;
    }
};

// Hexadecimal text (blanks, optional 0x) read up to the first non-digit,
// capped at 2147483647.
std::uint32_t ReadHexCapped(const std::wstring &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X'))
        i += 2;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            break;
        v = std::min<std::uint64_t>(v * 16 + static_cast<std::uint64_t>(d), 0x7FFFFFFFu);
    }
    return static_cast<std::uint32_t>(v);
}

class CPParamFormat : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        std::wstring compound;
        if (!ValueOrDefault(el, values, Attr(el, "name"), compound))
            return -1;
        const std::wstring format = Attr(el, "format_string");
        if (format.empty())
            return -1;
        const std::wstring cut = Attr(el, "cut");
        std::vector<std::wstring> names, parts;
        SplitText(format, cut, names);
        SplitText(compound, cut, parts);
        ValuesMap body = values;
        for (std::size_t i = 0; i < names.size() && i < parts.size(); ++i)
            body[names[i]] = parts[i];
        return EncodeChildren(el, body, packet);
    }
    int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &out,
                    Pair &pair) const override
    {
        OUT_STATUS local;
        local.outputForm = 0;
        local.results = out.results;
        local.values = out.values;
        local.headerValues = out.headerValues;
        local.renameValues = out.renameValues;
        int r = DecodeChildren(el, cursor, remaining, local);
        if (r > 0) {
            pair.first = Attr(el, "name");
            pair.second = Attr(el, "format_string");
            if (!pair.second.empty()) {
                for (const auto &item : local.results) {
                    const auto at = item.name.empty() ? std::wstring::npos : pair.second.find(item.name);
                    if (at != std::wstring::npos)
                        pair.second.replace(at, item.name.size(), item.value);
                }
                if (HasAttr(el, "dec")) {
                    const std::uint32_t v = ReadHexCapped(pair.second);
                    pair.second = EqualsNoCase(Attr(el, "dec"), L"u") ? std::to_wstring(v)
                                                                      : std::to_wstring(static_cast<std::int32_t>(v));
                }
            }
        } else if (EqualsNoCase(Attr(el, "ingnore"), L"true")) {
            pair = {};
            r = 1;
        }
        return r;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &, Filter &filter, NameList &names) const override
    {
        return CollectFieldName(el, Attr(el, "name"), filter, names);
    }
};

// ---------------------------------------------------------------------------
// Constants and arithmetic
// ---------------------------------------------------------------------------

int EncodeConstant(const pugi::xml_node &el, Packet &packet)
{
    return EncodeTypedValue(el, Attr(el, "value"), packet) < 0 ? -1 : 0;
}

class CPParamConst : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &, Packet &packet) const override
    {
        return EncodeConstant(el, packet);
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        Pair pair;
        const int r = DecodeValue(el, cursor, remaining, out, pair);
        if (r <= 0)
            return r;
        RecordDecodedPair(el, pair, out);
        return ParseNumberText(Attr(el, "value")) == ParseNumberText(pair.second) ? r : 0;
    }
};

class CPParamAdd : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &, Packet &packet) const override
    {
        return EncodeConstant(el, packet);
    }
    int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&, long long &, OUT_STATUS &,
                    Pair &pair) const override
    {
        const std::wstring name = ElementText(el);
        if (name.empty())
            return -1;
        pair = {name, Attr(el, "value")};
        return 1;
    }
};

class CPParamCombination : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        std::uint32_t combined = 0;
        bool given = false;
        for (auto child : el.children()) {
            if (child.type() != pugi::node_element)
                continue;
            std::uint32_t bit;
            auto it = values.find(ElementText(child));
            if (it != values.end()) {
                bit = static_cast<std::uint32_t>(ParseNumberText(Attr(child, "value")));
                if (it->second != L"true")
                    bit = bit == 0 ? 1 : 0;
                given = true;
            } else {
                bit = static_cast<std::uint32_t>(ParseNumberText(Attr(child, "default")));
            }
            combined |= bit << (static_cast<std::uint32_t>(ParseNumberText(Attr(child, "offset"))) % 32);
        }
        std::wstring text;
        if (given)
            text = std::to_wstring(combined);
        else if (HasAttr(el, "default"))
            text = Attr(el, "default");
        else
            return -1;
        return EncodeTypedValue(el, text, packet);
    }
    int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &,
                    Pair &pair) const override
    {
        std::wstring text;
        const int r = DecodeTypedValue(el, text, cursor, remaining);
        if (r <= 0)
            return r;
        const auto v = static_cast<std::uint64_t>(ParseNumber64(text));
        std::uint32_t flags = 0;
        for (auto child : el.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::int64_t offset = ParseNumber64(Attr(child, "offset"));
            const std::uint64_t mask = offset >= 0 && offset < 64 ? (std::uint64_t{1} << offset) : 0;
            if ((v & mask) == static_cast<std::uint64_t>(ParseNumber64(Attr(child, "value"))))
                flags |= WindowStyleFlag(ElementText(child));
        }
        pair = {Attr(el, "name"), std::to_wstring(flags)};
        return 1;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &, Filter &filter, NameList &names) const override
    {
        return CollectFieldName(el, Attr(el, "name"), filter, names);
    }
};

class CPParamIgnore : public CParam {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &) const override
    {
        const int n = GetTypedSize(el);
        const std::wstring len = Attr(el, "len");
        if (n > 0) {
            if (remaining < n)
                return 0;
            cursor += n;
            remaining -= n;
            return 1;
        }
        if (n == 0 && len == L"all") {
            cursor += remaining;
            remaining = 0;
            return 1;
        }
        if (n == 0 && len == L"free" && remaining >= 4) {
            const std::uint64_t count = ReadOrderedInteger(cursor, 4, true);
            cursor += 4;
            remaining -= 4;
            if (count > static_cast<std::uint64_t>(remaining))
                return 0;
            cursor += count;
            remaining -= static_cast<long long>(count);
            return 1;
        }
        return 0;
    }
    int CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const override { return 1; }
};

class CPParamRedefine : public CParam {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int GetSize(const pugi::xml_node &) const override { return -1; }
    int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&, long long &, OUT_STATUS &out,
                    Pair &pair) const override
    {
        const std::wstring name = ElementText(el);
        if (name.empty())
            return -1;
        const std::wstring source = Attr(el, "value_name");
        std::wstring value;
        const bool found = FlagText(Attr(el, "erase_value")) ? TakeResultPair(out.results, source, value)
                                                             : FindResultPair(out.results, source, value);
        if (!found) {
            auto it = out.headerValues.find(source);
            if (it == out.headerValues.end())
                return -1;
            value = it->second;
        }
        pair = {name, value};
        return 1;
    }
};

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

// Count field width of a list (0: none); -1 for widths no integer has.
int CountWidth(const pugi::xml_node &el)
{
    const int width = GetTypedSize(el);
    return width > 8 ? -1 : std::max(width, 0);
}

// Encode of "List" and "List2": count field, then the body once per item.
int EncodeListItems(const pugi::xml_node &el, const ValuesMap &values, Packet &packet)
{
    std::wstring value;
    if (!ValueOrDefault(el, values, Attr(el, "name"), value))
        return -1;
    std::vector<std::wstring> items;
    if (HasAttr(el, "cut"))
        SplitText(value, Attr(el, "cut"), items);
    else if (!value.empty())
        items.push_back(value);
    const int width = CountWidth(el);
    if (width < 0)
        return -1;
    Packet buffer(static_cast<std::size_t>(width));
    if (width > 0)
        WriteOrderedInteger(items.size(), width, Host(el), buffer.data());
    ValuesMap body = values;
    const std::wstring subname = Attr(el, "subname");
    int sum = 0;
    for (const auto &item : items) {
        body[subname] = item;
        const int r = EncodeChildren(el, body, buffer);
        if (r < 0)
            return r - sum;
        sum += r;
    }
    packet.insert(packet.end(), buffer.begin(), buffer.end());
    return sum;
}

} // namespace

std::wstring ListCounterText(const pugi::xml_node &el, int index)
{
    std::wstring text = std::to_wstring(static_cast<long long>(index) + 1);
    if (HasAttr(el, "calc_count")) {
        std::wstring expression = Attr(el, "calc_count");
        ReplaceAll(expression, L"value", text);
        text = std::to_wstring(ExpressionEvaluator().Evaluate(expression));
    }
    return text;
}

int ReadListCount(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, const OUT_STATUS &out,
                  bool *fromDevice)
{
    const std::wstring len = Attr(el, "len");
    if (fromDevice)
        *fromDevice = len == L"free" || len == L"param";
    if (len == L"free") {
        const int width = CountWidth(el);
        if (width <= 0 || remaining < width)
            return 0;
        const std::uint64_t count = ReadOrderedInteger(cursor, width, Host(el));
        cursor += width;
        remaining -= width;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
    }
    if (len == L"param") {
        const std::wstring oid = Attr(el, "oid");
        std::wstring text;
        if (!FindResultPair(out.results, oid, text)) {
            auto it = out.headerValues.find(oid);
            if (it == out.headerValues.end())
                return 0;
            text = it->second;
        }
        return ParseNumberText(text);
    }
    return ParseNumberText(len);
}

bool AddOidPair(const pugi::xml_node &el, int index, ResultItem &item)
{
    if (!HasAttr(el, "AddOid"))
        return false;
    const std::int64_t init = ParseNumberText(Attr(el, "AddInit"));
    const std::int64_t inc = HasAttr(el, "AddInc") ? el.attribute("AddInc").as_int() : 1;
    item.name = Attr(el, "AddOid");
    item.value = std::to_wstring(init + inc * index);
    return true;
}

namespace {

// A count the device gave must fit the bytes that are left: every item of
// such a list carries at least one byte of its own.
bool CountFits(bool fromDevice, int count, long long remaining) { return !fromDevice || count <= remaining; }

// One item of "List" or "UnfixedList": its fields see only its own result
// items (its numbered item first) and the list's counter. The items set
// aside come back on every path, so a failed item loses nothing decoded
// before it.
int DecodeOwnItem(const pugi::xml_node &el, int index, const std::uint8_t *&cursor, long long &remaining,
                  OUT_STATUS &out)
{
    std::vector<ResultItem> saved = std::move(out.results);
    out.results.clear();
    ResultItem oid;
    if (AddOidPair(el, index, oid))
        out.results.push_back(oid);
    int r;
    {
        RenameScope scope(out, Attr(el, "count"), ListCounterText(el, index));
        r = DecodeChildren(el, cursor, remaining, out);
    }
    saved.insert(saved.end(), std::make_move_iterator(out.results.begin()), std::make_move_iterator(out.results.end()));
    out.results = std::move(saved);
    return r;
}

class CCPList2 : public CControlParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        return EncodeListItems(el, values, packet);
    }
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override
    {
        return CParamBase::CollectValue(el, values, collected);
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        const std::vector<ResultItem> before = out.results;
        bool keep = true;
        auto saved = out.values.find(Attr(el, "value_name"));
        if (saved != out.values.end() && HasAttr(el, "condition")) {
            std::wstring condition = Attr(el, "condition");
            ReplaceAll(condition, L"value", saved->second);
            keep = ExpressionEvaluator().Evaluate(condition) != 0;
        }
        bool fromDevice = false;
        const int count = ReadListCount(el, cursor, remaining, out, &fromDevice);
        int result = 1;
        if (!CountFits(fromDevice, count, remaining))
            result = -1;
        const std::wstring counter = Attr(el, "count");
        for (int i = 0; result == 1 && i < count; ++i) {
            ResultItem oid;
            if (AddOidPair(el, i, oid))
                out.results.push_back(oid);
            const std::wstring text = ListCounterText(el, i);
            RenameScope scope(out, counter, text);
            if (!counter.empty() && FlagText(Attr(el, "add_param_list")))
                out.results.push_back(ResultItem{counter, text, {}, {}, {}, {}});
            const long long start = remaining;
            const int r = DecodeChildren(el, cursor, remaining, out);
            if (r < 1)
                result = r;
            else if (fromDevice && remaining == start)
                result = -1; // no progress: the count would drive an endless list
        }
        if (!keep)
            out.results = before;
        return result;
    }
};

class CPUnfixedList : public CCPList2 {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        for (int i = 0;; ++i) {
            const long long start = remaining;
            const int r = DecodeOwnItem(el, i, cursor, remaining, out);
            if (r < 1)
                return 1; // running out of bytes ends such a list
            if (remaining == start)
                return -1; // an item that reads nothing would repeat for ever
        }
    }
};

class CCPList : public CControlParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        return EncodeListItems(el, values, packet);
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        bool fromDevice = false;
        const int count = ReadListCount(el, cursor, remaining, out, &fromDevice);
        if (count < 1)
            return 1;
        if (!CountFits(fromDevice, count, remaining))
            return -1;
        for (int i = 0; i < count; ++i) {
            const long long start = remaining;
            const int r = DecodeOwnItem(el, i, cursor, remaining, out);
            if (r < 1)
                return r;
            if (fromDevice && remaining == start)
                return -1;
        }
        return 1;
    }
};

class CNoxa5000List : public CCPList {
public:
    int Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const override { return -1; }
    int CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const override { return -1; }
    int GetSize(const pugi::xml_node &) const override { return -1; }
};

class CNoxa5000Outport : public CParam {
public:
    int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const override
    {
        value = L"0";
        auto it = values.find(ElementText(el));
        if (it == values.end())
            return 1;
        const std::wstring cut = HasAttr(el, "cut") ? Attr(el, "cut") : std::wstring(L",");
        const auto correction = static_cast<std::uint32_t>(el.attribute("subtract").as_int()) & 0xFFu;
        std::vector<std::wstring> pieces;
        SplitText(it->second, cut, pieces);
        if (pieces.empty())
            return 1;
        const auto first = static_cast<std::uint32_t>(ParseNumberText(pieces[0]));
        std::uint32_t low = first & 0xFFFFu;
        std::uint32_t high = first >> 16;
        if (pieces.size() == 2)
            high = static_cast<std::uint32_t>(ParseNumberText(pieces[1])) & 0xFFFFu;
        const auto correct = [correction](std::uint32_t half) {
            return half == 0 ? 0u : ((((half >> 8) - correction) & 0xFFu) << 8) | (half & 0xFFu);
        };
        value = std::to_wstring(correct(high) * 65536u + correct(low));
        return 1;
    }
};

class CNoxa3000List : public CParamBase {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        auto it = values.find(ElementText(el));
        const std::wstring value = it == values.end() ? std::wstring() : it->second;
        std::vector<std::wstring> items;
        SplitText(value, L";", items);
        Packet buffer(4);
        WriteOrderedInteger(items.size(), 4, true, buffer.data());
        for (const auto &item : items) {
            std::vector<std::wstring> parts;
            SplitText(item, L":", parts);
            if (parts.size() != 2)
                return -1;
            buffer.push_back(static_cast<std::uint8_t>(ParseNumberText(parts[0])));
            buffer.push_back(static_cast<std::uint8_t>(ParseNumberText(parts[1])));
        }
        packet.insert(packet.end(), buffer.begin(), buffer.end());
        return 1;
    }
    int Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const override { return -1; }
    int CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const override { return -1; }
    int GetSize(const pugi::xml_node &) const override { return -1; }
};

class CNoxa3000Outport : public CParam {
public:
    int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const override
    {
        std::vector<std::wstring> pieces;
        auto it = values.find(ElementText(el));
        if (it != values.end())
            SplitText(it->second, L",", pieces);
        std::uint32_t mask = 0;
        for (const auto &piece : pieces)
            mask |= 1u << ((static_cast<std::uint32_t>(ParseNumberText(piece)) - 1u) % 32u);
        value = std::to_wstring(mask);
        return 1;
    }
};

// ---------------------------------------------------------------------------
// Marks and loops
// ---------------------------------------------------------------------------

bool HasValueAttr(const pugi::xml_node &el)
{
    for (auto a : el.attributes())
        if (std::strcmp(a.name(), "value") == 0)
            return true;
    return false;
}

bool FindMatchingValue(const pugi::xml_node &el, const std::wstring &text)
{
    for (auto a : el.attributes())
        if (std::strcmp(a.name(), "value") == 0 && UTF8ToUTF16(a.value()) == text)
            return true;
    return false;
}

bool FindFailingCondition(const pugi::xml_node &el, const std::wstring &text)
{
    for (auto a : el.attributes()) {
        if (std::strcmp(a.name(), "condition") != 0)
            continue;
        std::wstring expression = UTF8ToUTF16(a.value());
        ReplaceAll(expression, L"value", text);
        if (ExpressionEvaluator().Evaluate(expression) == 0)
            return true;
    }
    return false;
}

bool MarkHolds(const pugi::xml_node &el, const std::wstring &text)
{
    return (!HasValueAttr(el) || FindMatchingValue(el, text)) && !FindFailingCondition(el, text);
}

// A mark's field decoded as a plain one without reporting it.
int DecodeMarkValue(const CParam &kind, const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                    OUT_STATUS &out, std::wstring &value)
{
    std::vector<ResultItem> saved = std::move(out.results);
    out.results.clear();
    Pair pair;
    int r = kind.DecodeValue(el, cursor, remaining, out, pair);
    if (r > 0) {
        RecordDecodedPair(el, pair, out);
        value = pair.second;
    }
    out.results = std::move(saved);
    return r;
}

class CParamMark : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &) const override
    {
        auto it = values.find(ElementText(el));
        if (it == values.end() || !MarkHolds(el, it->second))
            return -1;
        return EncodeErr(el);
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        std::wstring value;
        const int r = DecodeMarkValue(*this, el, cursor, remaining, out, value);
        return r > 0 && !MarkHolds(el, value) ? 0 : r;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override
    {
        auto it = values.find(ElementText(el));
        if (it == values.end() || !MarkHolds(el, it->second))
            return -1;
        return CParam::CollectNames(el, values, filter, names);
    }
};

class CNotParamMark : public CParamMark {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &) const override
    {
        auto it = values.find(ElementText(el));
        const std::wstring value = it == values.end() ? std::wstring() : it->second;
        if (FindMatchingValue(el, value))
            return EqualsNoCase(Attr(el, "continue"), L"true") ? -10000 : -1;
        return EncodeErr(el);
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        std::wstring value;
        const int r = DecodeMarkValue(*this, el, cursor, remaining, out, value);
        return r > 0 && FindMatchingValue(el, value) ? 0 : r;
    }
};

class CParamChangeMark : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &) const override
    {
        if (!HasAttr(el, "oldvalue"))
            return 0;
        auto oldValue = values.find(Attr(el, "oldvalue"));
        auto newValue = values.find(Attr(el, "newvalue"));
        if (oldValue == values.end() || newValue == values.end() || !HasAttr(el, "condition"))
            return 0;
        std::wstring expression = Attr(el, "condition");
        ReplaceAll(expression, L"oldvalue", oldValue->second);
        ReplaceAll(expression, L"newvalue", newValue->second);
        return ExpressionEvaluator().Evaluate(expression) == 0 ? -1 : 0;
    }
    int Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const override { return 0; }
};

class CParamFor : public CParam {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        if (!HasAttr(el, "name"))
            return -1;
        std::wstring value;
        if (!ValueOrDefault(el, values, Attr(el, "name"), value))
            return -1;
        const std::wstring type = Attr(el, "type");
        if (type == L"string" || type == L"UUID" || type == L"float")
            return -1;
        if (!HasAttr(el, "step") || !HasAttr(el, "condition") || !HasAttr(el, "index"))
            return -1;
        if (EncodeTypedValue(el, value, packet) < 0)
            return -1;
        const std::wstring condition = Attr(el, "condition");
        const std::wstring step = Attr(el, "step");
        std::wstring variable = Attr(el, "index");
        int sum = 0;
        for (int pass = 0;; ++pass) {
            std::wstring test = condition;
            ReplaceAll(test, L"value", variable);
            if (ExpressionEvaluator64().Evaluate(test) == 0)
                return sum;
            if (pass == kMaxLoopPasses)
                return -1 - sum; // a condition that never ends the loop
            for (auto child : el.children()) {
                const CParamBase *kind = FindParamKind(child);
                const int r = kind ? kind->Encode(child, values, packet) : -1;
                if (r < 0)
                    return r - sum;
                sum += r;
            }
            std::wstring next = step;
            ReplaceAll(next, L"value", variable);
            variable = std::to_wstring(static_cast<std::uint64_t>(ExpressionEvaluator64().Evaluate(next)));
        }
    }
    int Decode(const pugi::xml_node &, const std::uint8_t *&, long long &, OUT_STATUS &) const override { return -1; }
};

} // namespace

ParamListXmlWriter::ParamListXmlWriter(const std::string &rootName)
{
    root_ = doc_.append_child(rootName.c_str());
    root_.append_attribute("version").set_value(1);
}

void ParamListXmlWriter::WriteList(const std::string &listName, const std::vector<ValuesMap> &maps)
{
    pugi::xml_node list = root_.child(listName.c_str());
    if (!list)
        list = root_.append_child(listName.c_str());
    for (const auto &map : maps) {
        pugi::xml_node item = list.append_child("item");
        for (const auto &[name, value] : map) {
            pugi::xml_node pair = item.append_child("item");
            pair.append_child("first").text().set(UTF16ToUTF8(name).c_str());
            pair.append_child("second").text().set(UTF16ToUTF8(value).c_str());
        }
    }
}

void SetProcessorOptionSource(IProcessorOptionSource *source) { g_optionSource.store(source); }

bool SplitGroupText(std::wstring text, std::vector<std::wstring> &groups)
{
    if (!text.empty() && text.back() == L';')
        text.pop_back();
    if (text.size() < 2 || text.front() != L'{' || text.back() != L'}')
        return false;
    SplitText(text.substr(1, text.size() - 2), L"};{", groups);
    return true;
}

void ParseGroupPairs(const std::wstring &group, ValuesMap &pairs)
{
    std::vector<std::wstring> pieces;
    SplitText(group, L",", pieces);
    for (const auto &piece : pieces) {
        const auto at = piece.find(L'=');
        if (at != std::wstring::npos)
            pairs[piece.substr(0, at)] = piece.substr(at + 1);
    }
}

int RemoveFieldValue(const pugi::xml_node &el, ValuesMap &values) { return CPParamDelete::RemoveValue(el, values); }

void AddFieldKinds(std::map<std::wstring, std::unique_ptr<CParamBase>> &t)
{
    t.emplace(L"paramAddReplace", std::make_unique<CPParamAddReplace>());
    t.emplace(L"paramByEncode", std::make_unique<CPParamByEncode>());
    t.emplace(L"paramByProc", std::make_unique<CPParamByProc>());
    t.emplace(L"paramDecomposer", std::make_unique<CPParamDecomposer>());
    t.emplace(L"paramDelete", std::make_unique<CPParamDelete>());
    t.emplace(L"paramFormat", std::make_unique<CPParamFormat>());
    t.emplace(L"paramConst", std::make_unique<CPParamConst>());
    t.emplace(L"paramDelay", std::make_unique<CPParamConst>());
    t.emplace(L"paramAdd", std::make_unique<CPParamAdd>());
    t.emplace(L"paramCombination", std::make_unique<CPParamCombination>());
    t.emplace(L"paramIgnore", std::make_unique<CPParamIgnore>());
    t.emplace(L"paramRedefine", std::make_unique<CPParamRedefine>());
    t.emplace(L"List2", std::make_unique<CCPList2>());
    t.emplace(L"UnfixedList", std::make_unique<CPUnfixedList>());
    t.emplace(L"List", std::make_unique<CCPList>());
    t.emplace(L"Noxa3000List", std::make_unique<CNoxa3000List>());
    t.emplace(L"Noxa3000Outport", std::make_unique<CNoxa3000Outport>());
    t.emplace(L"Noxa5000List", std::make_unique<CNoxa5000List>());
    t.emplace(L"Noxa5000Outport", std::make_unique<CNoxa5000Outport>());
    t.emplace(L"paramMark", std::make_unique<CParamMark>());
    t.emplace(L"notParamMark", std::make_unique<CNotParamMark>());
    t.emplace(L"paramChangeMark", std::make_unique<CParamChangeMark>());
    t.emplace(L"paramFor", std::make_unique<CParamFor>());
    t.emplace(L"OutFileSignal", std::make_unique<CPOutFileSignal>());
    AddGroupFieldKinds(t);
}

} // namespace psdk
