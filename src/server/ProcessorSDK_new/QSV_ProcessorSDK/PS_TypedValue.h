// Typed value coding: how a field's value text becomes bytes on the wire and
// back, set by the attributes of its description element ("type", "order",
// "len", "lentype", "codepage", "strType", "format", "UIOption",
// "encode_err", "calc" and companions). Stateless.
#pragma once

#include "PS_Status.h"
#include "PS_Utility.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace psdk {

using Packet = std::vector<std::uint8_t>;

// Attribute and text access in the engine's wide text.
std::wstring Attr(const pugi::xml_node &el, const char *name);
bool HasAttr(const pugi::xml_node &el, const char *name);
std::wstring ElementText(const pugi::xml_node &el);
// "true"-like flags: text beginning with '1', 't', 'T', 'y' or 'Y'.
bool FlagText(const std::wstring &text);

int TypeWidth(const std::wstring &type);
int GetTypedSize(const pugi::xml_node &el);
CodePage GetCodePage(const pugi::xml_node &el);

// 1 (or "encode_err") on success, -1 with nothing appended on failure.
int EncodeTypedValue(const pugi::xml_node &el, const std::wstring &value, Packet &packet);
// 1 decoded, 0 too few bytes, -1 type not in the table.
int DecodeTypedValue(const pugi::xml_node &el, std::wstring &value, const std::uint8_t *&cursor, long long &remaining);

// Integers: n low bytes, most significant first unless "host".
void WriteOrderedInteger(std::uint64_t value, int width, bool host, std::uint8_t *out);
std::uint64_t ReadOrderedInteger(const std::uint8_t *in, int width, bool host);

// Number to text by type; `format` is a printf format from the description:
// only one numeric conversion is accepted (else the type's default is used)
// and the text is at most 63 characters.
std::wstring FormatNumberByType(std::int64_t value, const std::wstring &type, const std::wstring &format = {});
std::wstring FormatFloat(float value, const std::wstring &format = {});

// "null", "" and "0" are the nil UUID; otherwise only the 36-character form.
bool ParseUuidText(const std::wstring &text, std::uint8_t out[16]);
std::wstring UuidToText(const std::uint8_t in[16]);

void EvaluateCalc(const std::wstring &expression, const std::wstring &calcType, const std::wstring &calcFormat,
                  std::wstring &value);
// "calcreplace" and every attribute after it name fields whose values replace
// their names in the expression.
void ApplyCalcReplace(const pugi::xml_node &el, const ValuesMap &values, std::wstring &expression);

// "UIOption" tables: forwards wire side to text side, backwards the reverse.
void ParseOptionTable(const std::wstring &text, std::map<std::wstring, std::wstring> &map, bool forwards);
void MapOptionTextBack(const pugi::xml_node &el, std::wstring &value);

} // namespace psdk
