// Transform, constant, list, mark and loop field kinds: see PS_Fields.h.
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

// ---------------------------------------------------------------------------
// Multi-group fields
// ---------------------------------------------------------------------------

std::uint32_t ScreenCount(const ValuesMap &values, const wchar_t *key)
{
    auto it = values.find(key);
    return it == values.end() ? 1u : static_cast<std::uint32_t>(ParseNumberText(it->second));
}

// The values map reaches field kinds read-only: the first group's pairs are
// not handed to the fields after the "MultiGroup".
class CPMultiGroup : public CControlParam {
public:
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override
    {
        return CParamBase::CollectValue(el, values, collected);
    }
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
        if (!HasAttr(el, "oid"))
            return -1;
        auto it = values.find(Attr(el, "oid"));
        std::vector<std::wstring> groups;
        if (it == values.end() || it->second.empty() || !SplitGroupText(it->second, groups))
            return -1;
        const std::uint64_t screens =
            std::uint64_t{ScreenCount(values, L"row-screen")} * ScreenCount(values, L"column-screen");
        const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(screens, groups.size()));
        for (std::size_t i = 0; i < used; ++i) {
            ValuesMap group;
            ParseGroupPairs(groups[i], group);
            for (const auto &[name, value] : values)
                group.emplace(name, value);
            group.emplace(L"t.count", std::to_wstring(i));
            // A group that does not say its source fully takes the rest from
            // the signal description of its model.
            if (const CPOutFileSignal *signals = SignalDescriptions();
                signals && (!group.count(L"command") || !group.count(L"id"))) {
                for (const wchar_t *name : {L"signal_type", L"decoder", L"HostIp", L"Port"})
                    if (!group.count(name))
                        signals->GetSignalDefault(name, group);
            }
            Packet scratch;
            const int r = EncodeChildren(el, group, scratch);
            if (r < 0)
                return r;
            packet.insert(packet.end(), scratch.begin(), scratch.end());
        }
        return 1;
    }
};

class CPMultiGroup2 : public CPMultiGroup {
public:
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override
    {
        ValuesMap parsed;
        auto it = values.find(Attr(el, "oid"));
        if (HasAttr(el, "oid") && it != values.end() && !it->second.empty()) {
            std::vector<std::wstring> groups;
            if (!SplitGroupText(it->second, groups))
                return -1;
            for (const auto &group : groups)
                ParseGroupPairs(group, parsed);
        }
        const std::wstring prefix = Attr(el, "proPrefix");
        bool any = false;
        if (!prefix.empty()) {
            for (const ValuesMap *source : {static_cast<const ValuesMap *>(&parsed), &values})
                for (const auto &[name, value] : *source)
                    if (name.rfind(prefix, 0) == 0) {
                        collected.emplace(name, value);
                        any = true;
                    }
        }
        if (!any && HasAttr(el, "default"))
            return el.attribute("default").as_int();
        int sum = 0;
        for (auto child : el.children()) {
            const CParamBase *kind = FindParamKind(child);
            const int r = kind ? kind->CollectValue(child, values, collected) : -1;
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
        struct Sink : pugi::xml_writer {
            std::string text;
            void write(const void *data, std::size_t size) override
            {
                text.append(static_cast<const char *>(data), size);
            }
        } sink;
        writer.Doc().save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        // One byte per UTF-16 code unit: its low byte.
        for (wchar_t c : UTF8ToUTF16(sink.text))
            packet.push_back(static_cast<std::uint8_t>(c & 0xFF));
        return r;
    }
};

// ---------------------------------------------------------------------------
// Status fields
// ---------------------------------------------------------------------------

class CPStatus : public CParam {
public:
    int Encode(const pugi::xml_node &, const ValuesMap &, Packet &) const override { return -1; }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        OUT_STATUS scratch;
        scratch.renameValues = out.renameValues;
        Pair pair;
        const int r = DecodeValue(el, cursor, remaining, scratch, pair);
        if (r <= 0)
            return r;
        RecordDecodedPair(el, pair, scratch);
        out.statusId = ParseNumberText(pair.second);
        if (FlagText(Attr(el, "add_param_list")))
            out.results.insert(out.results.end(), scratch.results.begin(), scratch.results.end());
        return r;
    }
    int CollectNames(const pugi::xml_node &, const ValuesMap &, Filter &, NameList &) const override { return 1; }
};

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
    pugi::xml_node node = el.root();
    std::vector<std::wstring> names;
    SplitText(path, L"/", names);
    for (const auto &name : names) {
        node = node.child(UTF16ToUTF8(name).c_str());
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
        const pugi::xml_node config = FindInDocument(el, L"PROCESSORCOMMANDINFO/CONFIG/" + ElementText(el));
        return EncodeTypedValue(config, config ? ElementText(config) : std::wstring(), packet);
    }
};

// A block of fields defined once under USERDATA. A block may hold further
// blocks; nesting deeper than any sane description (a block that holds
// itself) fails instead of exhausting the stack.
class CCPUserDataStruct : public CControlParam {
public:
    static constexpr int kMaxNesting = 32;

    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override
    {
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
        return block && nest.ok ? CControlParam::CollectNames(block, values, filter, names) : -1;
    }

private:
    static pugi::xml_node Block(const pugi::xml_node &el)
    {
        return FindInDocument(el, L"PROCESSORCOMMANDINFO/USERDATA/" + Attr(el, "type"));
    }
    struct Nesting {
        Nesting() : ok(++depth <= kMaxNesting) {}
        ~Nesting() { --depth; }
        bool ok;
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
    if (remaining < 4)
        return false;
    const std::uint64_t length = ReadOrderedInteger(cursor, 4, false);
    cursor += 4;
    remaining -= 4;
    if (length > static_cast<std::uint64_t>(remaining))
        return false;
    text = ToWideText(reinterpret_cast<const char *>(cursor), static_cast<std::size_t>(length), CodePage::Ansi);
    cursor += length;
    remaining -= static_cast<long long>(length);
    return true;
}

std::int32_t ReadDovaNumber(const std::uint8_t *&cursor, long long &remaining)
{
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadOrderedInteger(cursor, 4, false)));
    cursor += 4;
    remaining -= 4;
    return v;
}

void SetAttr(pugi::xml_node &el, const char *name, const std::wstring &value)
{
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
        std::size_t index = 0;
        for (auto before = el.previous_sibling(); before; before = before.previous_sibling())
            if (std::strcmp(before.name(), el.name()) == 0)
                ++index;
        static const std::wstring kPrefix = L"DOVA.";
        for (auto it = values.lower_bound(kPrefix); it != values.end() && it->first.rfind(kPrefix, 0) == 0; ++it) {
            if (index-- != 0)
                continue;
            const std::string name = FromWideText(it->first.substr(kPrefix.size()), GetCodePage(el));
            const std::size_t at = packet.size();
            packet.resize(at + 8 + name.size());
            WriteOrderedInteger(name.size(), 4, false, packet.data() + at);
            std::copy(name.begin(), name.end(), packet.begin() + static_cast<std::ptrdiff_t>(at + 4));
            WriteOrderedInteger(static_cast<std::uint32_t>(ParseNumberText(it->second)), 4, false,
                                packet.data() + at + 4 + name.size());
            return 1;
        }
        return -1;
    }
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("PROCESSORCOMMANDINFO");
        const pugi::xml_node uiData = el.root().child("PROCESSORCOMMANDINFO").child("UIDATA");
        if (uiData)
            root.append_copy(uiData);
        pugi::xml_node option = root.append_child("paramAdd");
        std::wstring name;
        if (!ReadDovaString(cursor, remaining, name))
            return -1;
        option.text().set(UTF16ToUTF8(L"DOVA." + name).c_str());
        if (EqualsNoCase(Attr(el, "dova_param_type"), L"int")) {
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
            if (flag != 0)
                SetAttr(option, "UIDefault", std::to_wstring(byDefault));
        } else {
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
            const auto find = [&](const std::wstring &text) {
                return std::find(choices.begin(), choices.end(), text) - choices.begin();
            };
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

class CCPProcessWnd : public CControlParam {
public:
    explicit CCPProcessWnd(bool part) : part_(part) {}
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override
    {
        if (out.outputForm != 2)
            return DecodeChildren(el, cursor, remaining, out);
        OUT_STATUS local;
        local.outputForm = 1;
        const int r = DecodeChildren(el, cursor, remaining, local);
        if (!part_) {
            out.windows.emplace_back();
            ApplyWindowPairs(local.results, out.windows.back());
        } else if (!out.windows.empty()) {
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
    std::vector<ResultItem> saved = std::move(out.results);
    out.results.clear();
    const int r = DecodeChildren(el, cursor, remaining, out);
    std::vector<ResultItem> produced = std::move(out.results);
    out.results = std::move(saved);
    if (r <= 0)
        return r;
    std::map<std::string, std::string> table;
    for (auto a : el.attributes())
        if (std::strcmp(a.name(), "replace") != 0)
            table[a.name()] = a.value();
    const std::wstring replace = Attr(el, "replace");
    auto oid = table.find("oid");
    if (oid != table.end() && !replace.empty()) {
        auto rv = out.renameValues.find(replace);
        if (rv != out.renameValues.end()) {
            std::wstring text = UTF8ToUTF16(oid->second);
            ReplaceAll(text, replace, rv->second);
            oid->second = UTF16ToUTF8(text);
        }
    }
    pugi::xml_node group = FindOrAdd(FindOrAdd(out.resultDocument.Doc(), "result"), "group");
    pugi::xml_node item = oid != table.end() ? FindItemByOid(group, oid->second) : pugi::xml_node();
    if (!item) {
        item = group.append_child("item");
        for (const auto &[name, value] : table)
            item.append_attribute(name.c_str()).set_value(value.c_str());
    }
    pugi::xml_node list = FindOrAdd(item, "list");
    for (const auto &pair : produced) {
        pugi::xml_node entry = list.append_child("item");
        entry.append_attribute("oid").set_value(UTF16ToUTF8(pair.name).c_str());
        entry.append_attribute("autoset").set_value("true");
    }
    if (oid != table.end())
        out.results.push_back(ResultItem{UTF8ToUTF16(oid->second), {}, {}, {}, {}, {}});
    return r;
}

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
        if (!item) {
            item = radio.append_child("item");
            for (auto a : el.attributes()) {
                if (std::strcmp(a.name(), "oid_lv") == 0)
                    continue;
                if (std::strcmp(a.name(), "get_value") == 0) {
                    std::wstring value;
                    if (TakeResultPair(out.results, UTF8ToUTF16(a.value()), value)) {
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
        std::vector<ResultItem> saved = out.results;
        pugi::xml_node list = FindOrAdd(item, "list");
        for (auto sub : el.children("SubItem")) {
            const int r = DecodeGroup(sub, cursor, remaining, out);
            if (r < 1) {
                out.results = std::move(saved);
                return r;
            }
            const char *subOid = sub.attribute("oid").value();
            if (!FindItemByOid(list, subOid)) {
                pugi::xml_node entry = list.append_child("item");
                entry.text().set(subOid);
                entry.append_attribute("oid").set_value(subOid);
                entry.append_attribute("autoset").set_value("true");
            }
        }
        out.results = std::move(saved);
        if (HasAttr(el, "oid"))
            out.results.push_back(ResultItem{oid, {}, {}, {}, {}, {}});
        return 1;
    }
    int CollectNames(const pugi::xml_node &el, const ValuesMap &, Filter &filter, NameList &names) const override
    {
        return CollectFieldName(el, Attr(el, "oid"), filter, names);
    }
};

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
    t.emplace(L"OutFileSignal", std::make_unique<CPOutFileSignal>());
    t.emplace(L"paramConfig", std::make_unique<CParamConfig>());
    t.emplace(L"UserDataSturct", std::make_unique<CCPUserDataStruct>());
}

} // namespace psdk
