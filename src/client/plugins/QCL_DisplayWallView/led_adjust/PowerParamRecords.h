// The parameter records of a high-efficiency power cabinet as its LED
// device reports them ("GetRECTIParam", "GetACParam", "GetDCParam": an XML
// text whose root, of any name, holds "data"), and the rows the power
// cabinet dialog shows for them (name, value, unit).
//
// Reading never fails: a text that does not parse or lacks elements leaves
// the record at its start (numbers 0, lists empty). Numbers: "int" texts
// are signed 32-bit, "byte" texts keep the low 8 bits of their unsigned
// value. Lists get one entry per child node of their element, filled from
// its first "item" on. Pure functions, any thread once the language is
// loaded.
#pragma once

#include <QSV_Wire/XmlProtocolNode.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace wallview::ledadj {

struct RECTI_ANALOG_ITEM {
    std::int32_t currentA = 0, currentB = 0, volAB = 0;
};
struct RECTI_STATE_ITEM {
    std::uint8_t bytes[5] = {}; // switch, current limit, charge, automatic, position
};
struct RECTI_WARN_ITEM {
    std::uint8_t bytes[9] = {};
};
struct RECTI_PARAM_DATA {
    std::int32_t reportedCount = 0;
    std::list<std::int32_t> reportedNumbers;
    std::int32_t totalVoltage = 0, analogCount = 0;
    std::list<RECTI_ANALOG_ITEM> analog;
    std::uint8_t stateCount = 0, warnCount = 0;
    std::list<RECTI_STATE_ITEM> states;
    std::list<RECTI_WARN_ITEM> warns;
};

struct AC_ANALOG_ITEM {
    std::int32_t volAB = 0, volBC = 0, volCA = 0, fre = 0;
};
struct AC_WARN_ITEM {
    std::uint8_t bytes[8] = {};
};
struct AC_PARAM_DATA {
    std::uint8_t analogMarker = 0, warnMarker = 0; // 0xCC: the port is closed
    std::list<AC_ANALOG_ITEM> inputs;
    std::int32_t currentA = 0, currentB = 0, currentC = 0;
    std::list<AC_WARN_ITEM> warns;
    std::uint8_t warnA = 0, warnB = 0, warnC = 0;
    std::int32_t upper = 0, lower = 0;
};

struct DC_ANALOG_ITEM {
    std::int32_t volBC = 0, currentA = 0, currentB = 0, currentC = 0;
    std::uint8_t screens = 0, roads = 0;
    std::list<std::int32_t> values;
};
struct DC_WARN_ITEM {
    std::uint8_t volBC = 0, roads = 0, currentA = 0, currentB = 0;
    std::list<std::uint8_t> flags;
};
struct DC_PARAM_DATA {
    std::uint8_t analogMarker = 0, warnCount = 0, limitCount = 0;
    std::list<DC_ANALOG_ITEM> outputs;
    std::list<DC_WARN_ITEM> warns;
    std::int32_t upper = 0, lower = 0;
    std::list<std::int32_t> limits;
};

inline constexpr std::uint8_t kPortClosed = 0xCC;

// `root`: the reply's root element (any name).
void ReadRectiParamData(wire::xmlprotocol_node &root, RECTI_PARAM_DATA &data);
void ReadAcParamData(wire::xmlprotocol_node &root, AC_PARAM_DATA &data);
void ReadDcParamData(wire::xmlprotocol_node &root, DC_PARAM_DATA &data);
// The same from a reply's text.
RECTI_PARAM_DATA ParseRectiParam(const std::wstring &text);
AC_PARAM_DATA ParseAcParam(const std::wstring &text);
DC_PARAM_DATA ParseDcParam(const std::wstring &text);

struct POWER_PARAM_ROW {
    std::wstring name, value, unit;
};
using PowerRows = std::vector<POWER_PARAM_ROW>;

// The rows of each part, appended in the dialog's order; `position` counts
// the cabinet's rectifiers from 1.
void AddRectifierValueRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data);
void AddRectifierWarningRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data);
void AddRectifierStateRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data);
void AddAcValueRows(PowerRows &rows, const AC_PARAM_DATA &data);
void AddAcLimitRows(PowerRows &rows, const AC_PARAM_DATA &data);
void AddAcWarningRows(PowerRows &rows, const AC_PARAM_DATA &data);
void AddDcValueRows(PowerRows &rows, const DC_PARAM_DATA &data);
void AddDcLimitRows(PowerRows &rows, const DC_PARAM_DATA &data);
void AddDcWarningRows(PowerRows &rows, const DC_PARAM_DATA &data);

} // namespace wallview::ledadj
