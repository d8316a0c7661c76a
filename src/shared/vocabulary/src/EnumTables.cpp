// The enumeration tables of the vocabulary library and their exported
// conversions. Every table is built during static initialisation from the rows
// in Tables_p.h and never changes afterwards.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/Constants.h>

#include "Tables_p.h"
#include "TextUtil_p.h"

#include <algorithm>

using namespace qsv_detail;

namespace {

// The two fallbacks given to a table are the answer for a code without a row and the answer for a
// null or unknown name. A type without a row reads back as "RT_NOTSUPPORTED", and a null name
// gives 0. The maps exist only after this file's static initialisation has run, so the conversions
// must not be called from initialisers that may run earlier.
const CEnumNameMap<int> g_resourceTypes(kResourceTypeRows, L"RT_NOTSUPPORTED", 0);
const CEnumNameMap<int> g_rootGroups(kRootGroupRows, L"RT_NOTSUPPORTED", 0);
const CEnumNameMap<int> g_signalOutputs(kSignalOutputRows, L"UNKNOWN", 0);
const CEnumNameMap<int> g_windowTypes(kWindowTypeRows, L"WT_NONE", 0);
const CEnumNameMap<int> g_commands(kCommandRows, L"COMMAND_UNKNOWN", 0);
const CEnumNameMap<int> g_messages(kMessageRows, L"MESSAGE_NONE", 0);
const CEnumNameMap<int> g_planEvents(kPlanEventRows, L"None", 0);
const CEnumNameMap<int> g_weekDays(kWeekRows, L"", 0);
// Text without a row gives false here, so a caller of Str2Bool cannot tell unknown text from a
// real false.
const CEnumNameMap<bool> g_bools(kBoolRows, L"", false);
const CEnumNameMap<int> g_ptz(kPtzRows, L"PTZ_NONE", 0);
const CEnumNameMap<int> g_switch(kSwitchRows, L"SWITCH_NONE", 0);
const CEnumNameMap<int> g_power(kPowerRows, L"PROC_POWER_NONE", 0);
const CEnumNameMap<int> g_light(kLightRows, L"CTRL_LIGHT_COMM_NONE", 0);
const CEnumNameMap<int> g_curtain(kCurtainRows, L"CTRL_CURTAIN_NONE", 0);
const CEnumNameMap<int> g_volume(kVolumeRows, L"CTRL_VOLUME_NONE", 0);
const CEnumNameMap<int> g_ac(kAcRows, L"CTRL_AC_NONE", 0);

// Hidden codes are left out of the two signal-output listings only; SignalOutput2Str and
// Str2SignalOutput still translate them when they have a row.
bool isHiddenOutput(int code)
{
    return std::find(std::begin(kHiddenSignalOutputs), std::end(kHiddenSignalOutputs), code) !=
           std::end(kHiddenSignalOutputs);
}

} // namespace

const wchar_t *ResourceType2Str(int type) { return g_resourceTypes.toName(type); }
int Str2ResourceType(const wchar_t *name) { return g_resourceTypes.toCode(name); }

// Adds to the caller's set without clearing it first, so codes already in it stay.
void EnumResourceType(std::set<int> &types)
{
    for (const auto &[code, name] : g_resourceTypes.byCode())
        types.insert(code);
}

// An entry the caller's map already holds for a code keeps its name, because emplace does not
// replace. The names are the table's own pointers and must not be freed.
void EnumResourceTypeEx(std::map<int, const wchar_t *> &types)
{
    for (const auto &[code, name] : g_resourceTypes.byCode())
        types.emplace(code, name);
}

// Looks for a row's name anywhere inside the id, so text around the name does not matter. Rows are
// tried in table order and the first hit decides, which makes the order of kResourceTypeRows
// significant wherever one name is part of another.
int Id2ResourceType(const std::wstring &id)
{
    for (const auto &row : kResourceTypeRows) {
        if (qsv_detail::findNoCase(id.c_str(), row.name) != nullptr) {
            // A hit on a row with code 0 does not return at once: it leaves the loop, so the model
            // prefix test below still gets its turn.
            if (row.code != 0)
                return row.code;
            break; // "RT_NOTSUPPORTED" ends the scan
        }
    }
    // Ids that named no usable type can still be a processor, recognised by the model text they
    // begin with.
    if (qsv_detail::startsWithNoCase(id, MORAVIK_MODEL))
        return RT_PROCESSOR;
    return 0;
}

// When several rows share a type, the first row's id is returned, which is also the row
// g_rootGroups keeps for that code.
const wchar_t *GetRootGroupID(int type)
{
    // The root-group table maps id -> type; search the code side.
    for (const auto &row : kRootGroupRows)
        if (row.code == type)
            return row.name;
    return L"RT_NOTSUPPORTED";
}

// The whole id must equal a root group's name, ignoring ASCII case; an id that only contains such
// a name is refused, unlike in Id2ResourceType. The type is written only on a match, so after
// false the caller's variable still holds its old value. A null pointer just asks the yes or no
// question.
bool IsResRootGroupID(const std::wstring &id, int *type)
{
    for (const auto &row : kRootGroupRows) {
        // The length first: most ids asked are no root group's.
        if (id.size() == std::wcslen(row.name) && compareNoCase(row.name, id.c_str()) == 0) {
            if (type != nullptr)
                *type = row.code;
            return true;
        }
    }
    return false;
}

const wchar_t *SignalOutput2Str(int output) { return g_signalOutputs.toName(output); }
int Str2SignalOutput(const wchar_t *name) { return g_signalOutputs.toCode(name); }

// Lists what may be offered as an output: codes that isHiddenOutput names are skipped. The set is
// added to, not cleared.
void EnumSignalOutput(std::set<int> &outputs)
{
    for (const auto &[code, name] : g_signalOutputs.byCode())
        if (!isHiddenOutput(code))
            outputs.insert(code);
}

// Applies the same filter as EnumSignalOutput, so both listings agree on the codes; an entry
// already in the map keeps its name.
void EnumSignalOutputEx(std::map<int, const wchar_t *> &outputs)
{
    for (const auto &[code, name] : g_signalOutputs.byCode())
        if (!isHiddenOutput(code))
            outputs.emplace(code, name);
}

const wchar_t *WindowType2Str(int type) { return g_windowTypes.toName(type); }
int Str2WindowType(const wchar_t *name) { return g_windowTypes.toCode(name); }

const wchar_t *TVKCmd2Str(int code) { return g_commands.toName(code); }
int Str2TVKCmd(const wchar_t *name) { return g_commands.toCode(name); }
const wchar_t *TVKMessage2Str(int code) { return g_messages.toName(code); }
int Str2TVKMessage(const wchar_t *name) { return g_messages.toCode(name); }

const wchar_t *PlanEventType2Str(int type) { return g_planEvents.toName(type); }
int Str2PlanEventType(const wchar_t *name) { return g_planEvents.toCode(name); }
const wchar_t *Week2Str(int day) { return g_weekDays.toName(day); }
int Str2Week(const wchar_t *name) { return g_weekDays.toCode(name); }
const wchar_t *Bool2Str(bool value) { return g_bools.toName(value); }
bool Str2Bool(const wchar_t *name) { return g_bools.toCode(name); }
const wchar_t *PTZControlAction2Str(int action) { return g_ptz.toName(action); }
int Str2PTZControlAction(const wchar_t *name) { return g_ptz.toCode(name); }
const wchar_t *SwitchProAction2Str(int action) { return g_switch.toName(action); }
int Str2SwitchProAction(const wchar_t *name) { return g_switch.toCode(name); }
const wchar_t *ControlProcPowerAction2str(int action) { return g_power.toName(action); }
int str2ControlProcPowerAction(const wchar_t *name) { return g_power.toCode(name); }
const wchar_t *CentralControlLightCommAction2Str(int action) { return g_light.toName(action); }
int Str2CentralControlLightCommAction(const wchar_t *name) { return g_light.toCode(name); }
const wchar_t *CentralControlCurtainAction2Str(int action) { return g_curtain.toName(action); }
int Str2CentralControlCurtainAction(const wchar_t *name) { return g_curtain.toCode(name); }
const wchar_t *CentralControlVolumeAction2Str(int action) { return g_volume.toName(action); }
int Str2CentralControlVolumeAction(const wchar_t *name) { return g_volume.toCode(name); }
const wchar_t *CentralControlAcAction2Str(int action) { return g_ac.toName(action); }
int Str2CentralControlAcAction(const wchar_t *name) { return g_ac.toCode(name); }
