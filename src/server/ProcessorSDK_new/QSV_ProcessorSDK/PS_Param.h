// The field model of protocol descriptions: one stateless handler per element
// name (the kind table), the plain field kind CParam ("param",
// "paramCmdAttr"), the container kind CControlParam ("Send", "Recv") with the
// walks over child elements every container shares, the map kind CParamMap
// ("paramMap"), field lookup by name and the header accessor.
//
// Every operation takes the description element first; per-field data lives
// in the element, per-call data in the other arguments, so one description
// serves any number of connections at once. Results: Encode gives the number
// of fields written (0 or more) or a negative failure; Decode gives >0 done,
// 0 too few bytes, <0 failure. Nothing throws or logs.
#pragma once

#include "PS_Status.h"
#include "PS_TypedValue.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace psdk {

class CCoder;

using Filter = std::vector<std::pair<std::wstring, std::wstring>>;
using NameList = std::vector<std::wstring>;

class CParamBase {
public:
    virtual ~CParamBase() = default;
    virtual int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const;
    virtual int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const;
    virtual int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                       OUT_STATUS &out) const;
    virtual int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const;
    virtual int GetSize(const pugi::xml_node &el) const;
};

class CParam : public CParamBase {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override;
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override;
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override;
    int GetSize(const pugi::xml_node &el) const override;
    virtual int DecodeValue(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
                            OUT_STATUS &out, std::pair<std::wstring, std::wstring> &pair) const;
    virtual int GetValue(const pugi::xml_node &el, const ValuesMap &values, std::wstring &value) const;
};

class CControlParam : public CParamBase {
public:
    int Encode(const pugi::xml_node &el, const ValuesMap &values, Packet &packet) const override;
    int Decode(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining,
               OUT_STATUS &out) const override;
    int CollectNames(const pugi::xml_node &el, const ValuesMap &values, Filter &filter, NameList &names) const override;
    int GetSize(const pugi::xml_node &el) const override;
};

class CParamMap : public CParamBase {
public:
    int CollectValue(const pugi::xml_node &el, const ValuesMap &values, ValuesMap &collected) const override;
};

// The rest of CParam's Decode after the value was read: "rename", "calc",
// "OptionText", "save_to_encode" and the listing of the pair ("noxml").
void RecordDecodedPair(const pugi::xml_node &el, std::pair<std::wstring, std::wstring> &pair, OUT_STATUS &out);
// Whether every (attribute, value) of the filter is on the element (any case).
bool MatchAttributeFilter(const pugi::xml_node &el, const Filter &filter);
// CParam's name collection with another name (the "name" attribute of some kinds).
int CollectFieldName(const pugi::xml_node &el, const std::wstring &name, const Filter &filter, NameList &names);

// The handler of an element's name, or null. The table is filled once, before
// first use, and read-only afterwards.
const CParamBase *FindParamKind(const pugi::xml_node &el);
// Further field kinds register here while the library loads (before any use).
void RegisterParamKind(const std::wstring &elementName, std::unique_ptr<CParamBase> handler);

// Walk helpers shared by container kinds.
int EncodeChildren(const pugi::xml_node &body, const ValuesMap &values, Packet &packet);
int DecodeChildren(const pugi::xml_node &body, const std::uint8_t *&cursor, long long &remaining, OUT_STATUS &out);

struct FieldLocation {
    pugi::xml_node element;
    int offset = -1;
    int size = -1;
};
// The next field named `name` after `start` (or from the body's first child).
FieldLocation FindFieldByName(const std::wstring &name, const pugi::xml_node &body, const pugi::xml_node &start);

// Reads and writes header fields by name in packets already built.
class HeadFieldAccessor {
public:
    // Binds to PROCESSORCOMMANDINFO/HEAD/<part>; false (and empty) when missing.
    bool SelectHead(const CCoder &coder, const std::wstring &part);
    void Bind(const pugi::xml_node &head) { head_ = head; }
    // 1 when at least one field of the name was written, else -1.
    int WriteField(const std::wstring &name, const std::wstring &value, Packet &packet) const;
    // The first field of the name; the decoding's result, -1 when not found.
    int ReadField(const std::uint8_t *packet, std::size_t length, const std::wstring &name, std::wstring &value) const;
    const pugi::xml_node &Head() const { return head_; }

private:
    pugi::xml_node head_;
};

} // namespace psdk
