// The power cabinet parameter records and their rows.
#include "PowerParamRecords.h"

#include "../led/LedRecords.h"
#include "../options/OptionTexts.h"

#include <pugixml.hpp>

#include <climits>

namespace wallview::ledadj {

namespace {
using wire::xmlprotocol_node;

// Turns a cabinet's XML replies into records, and the records into rows of name, value and unit. A
// Parse function loads the text and hands its root to the matching Read function, which fills a
// fresh record; a text that does not load leaves that record empty instead of raising an error.
// The Add functions then append to the caller's rows and keep no state, so the order of the calls
// is the order of the rows. Reply elements reuse the same names for different things, so the Add
// functions depend on the byte and list positions that the Read functions set.
std::wstring T(const wchar_t *key) { return options::Text(key, key); }

void Int(xmlprotocol_node &n, const wchar_t *name, std::int32_t &v) { n.read_int(name, v); }
void Byte(xmlprotocol_node &n, const wchar_t *name, std::uint8_t &v) { n.read_uchar(name, v); }

// Every list of the three records is read through here, including those nested in a DC entry.
// `one` reads the fields of a single entry, so it should touch nothing but that entry.
template <class E, class F> void List(xmlprotocol_node &n, const wchar_t *name, std::list<E> &list, F &&one)
{
    xmlprotocol_node e = n.child(name);
    e.read_node_list(list, std::forward<F>(one));
}

// An entry without text keeps the number it was created with but still takes its place in the
// list. That matters because AddDcValueRows picks its values by place.
void IntList(xmlprotocol_node &n, const wchar_t *name, std::list<std::int32_t> &list)
{
    List(n, name, list, [](xmlprotocol_node &item, std::int32_t &v) {
        if (pugi::xml_text t = item.element().text())
            v = t.as_int(0);
    });
}

void ByteList(xmlprotocol_node &n, const wchar_t *name, std::list<std::uint8_t> &list)
{
    List(n, name, list, [](xmlprotocol_node &item, std::uint8_t &v) {
        // The unsigned number is cut to its low 8 bits, so a text of 258 is stored as 2.
        if (pugi::xml_text t = item.element().text())
            v = static_cast<std::uint8_t>(t.as_uint(0));
    });
}

// Fills out[0], out[1] and so on in the order of `names`, so that order fixes the meaning of each
// index. The array must hold at least as many bytes as there are names: five for a rectifier
// state, nine for a rectifier warning, eight for an AC warning.
void Bytes(xmlprotocol_node &n, std::initializer_list<const wchar_t *> names, std::uint8_t *out)
{
    for (const wchar_t *name : names)
        Byte(n, name, *out++);
}

// `read` runs only when the text loads. Otherwise the default record is returned, which callers
// cannot tell from a reply with no data in it.
template <class D, class F> D Parse(const std::wstring &text, F &&read)
{
    D data;
    xmlprotocol_node doc;
    if (led::LoadCheckedText(text, doc))
        read(doc, data);
    return data;
}

std::wstring Num(std::int64_t v) { return std::to_wstring(v); }
// Any nonzero flag counts as a warning here, so 2 shows as one, while RectiWarning shows a dash
// for it.
std::wstring Warning(int flag) { return T(flag == 0 ? L"IDC_STR_NO_WANR" : L"IDC_STR_HAVE_WANR"); }
std::wstring RectiWarning(int flag)
{
    return flag == 0 ? T(L"IDC_STR_NO_WANR") : flag == 1 ? T(L"IDC_STR_HAVE_WANR") : L"-";
}
std::wstring Prefix(int position) { return T(L"IDC_STR_HP_DLG_RECTI_1") + Num(position); }

// Counts from 1: position 2 of a list of three is one step past begin(). Position 0, a negative
// one or one past the end gives nullptr, so callers test the result instead of the range. The
// pointer is into the caller's list and lasts as long as that entry.
template <class L> const typename L::value_type *At(const L &list, int position)
{
    if (position < 1 || static_cast<std::size_t>(position) > list.size())
        return nullptr;
    auto it = list.begin();
    std::advance(it, position - 1);
    return &*it;
}
} // namespace

void ReadRectiParamData(xmlprotocol_node &root, RECTI_PARAM_DATA &d)
{
    xmlprotocol_node data = root.child(L"data");
    xmlprotocol_node item = data.child(L"item");
    Int(item, L"roads", d.reportedCount);
    IntList(item, L"value", d.reportedNumbers);
    xmlprotocol_node analog = data.child(L"Analog");
    Int(analog, L"volBC", d.totalVoltage);
    // The "roads" counts are stored as the device gave them, but the rows go by the real length of
    // each list, so a count that disagrees with its list cannot cause a read past the end.
    Int(analog, L"roads", d.analogCount);
    List(analog, L"value", d.analog, [](xmlprotocol_node &n, RECTI_ANALOG_ITEM &a) {
        Int(n, L"currentA", a.currentA);
        Int(n, L"currentB", a.currentB);
        Int(n, L"volAB", a.volAB);
    });
    xmlprotocol_node params = data.child(L"params");
    Byte(params, L"roads", d.stateCount);
    List(params, L"value", d.states, [](xmlprotocol_node &n, RECTI_STATE_ITEM &s) {
        // The last name, "currentB", lands in byte 4, the rectifier's position, which
        // AddRectifierStateRows searches for. Moving a name in this list changes which state each
        // row shows.
        Bytes(n, {L"poweron", L"currUpper", L"value", L"currentA", L"currentB"}, s.bytes);
    });
    xmlprotocol_node warns = data.child(L"warns");
    Byte(warns, L"roads", d.warnCount);
    List(warns, L"value", d.warns, [](xmlprotocol_node &n, RECTI_WARN_ITEM &w) {
        // The places in this list are the byte numbers used in the table of
        // AddRectifierWarningRows: "volBC" is byte 0, "scan" byte 5 and "currentC" byte 8.
        Bytes(n, {L"volBC", L"roads", L"volCA", L"volAB", L"currentB", L"scan", L"item", L"currentA", L"currentC"},
              w.bytes);
    });
}

void ReadAcParamData(xmlprotocol_node &root, AC_PARAM_DATA &d)
{
    xmlprotocol_node data = root.child(L"data");
    xmlprotocol_node analog = data.child(L"Analog");
    Byte(analog, L"roads", d.analogMarker);
    List(analog, L"value", d.inputs, [](xmlprotocol_node &n, AC_ANALOG_ITEM &a) {
        Int(n, L"volAB", a.volAB);
        Int(n, L"volBC", a.volBC);
        Int(n, L"volCA", a.volCA);
        Int(n, L"fre", a.fre);
    });
    Int(analog, L"currentA", d.currentA);
    Int(analog, L"currentB", d.currentB);
    Int(analog, L"currentC", d.currentC);
    xmlprotocol_node warns = data.child(L"warns");
    // The marker of the warnings comes from "screens", whereas that of the analog values comes
    // from "roads".
    Byte(warns, L"screens", d.warnMarker);
    List(warns, L"value", d.warns, [](xmlprotocol_node &n, AC_WARN_ITEM &w) {
        // Bytes 6 and 7 both come from the one "item" child.
        Bytes(n, {L"volAB", L"volBC", L"volCA", L"fre", L"roads", L"userNo", L"item", L"item"}, w.bytes);
    });
    // These three are children of "warns" itself and apply once to the section, not to an entry of
    // the list above.
    Byte(warns, L"currentA", d.warnA);
    Byte(warns, L"currentB", d.warnB);
    Byte(warns, L"currentC", d.warnC);
    xmlprotocol_node params = data.child(L"params");
    Int(params, L"currUpper", d.upper);
    Int(params, L"currLower", d.lower);
}

void ReadDcParamData(xmlprotocol_node &root, DC_PARAM_DATA &d)
{
    xmlprotocol_node data = root.child(L"data");
    xmlprotocol_node analog = data.child(L"Analog");
    Byte(analog, L"roads", d.analogMarker);
    List(analog, L"value", d.outputs, [](xmlprotocol_node &n, DC_ANALOG_ITEM &a) {
        Int(n, L"volBC", a.volBC);
        Int(n, L"currentA", a.currentA);
        Byte(n, L"screens", a.screens);
        Int(n, L"currentB", a.currentB);
        Int(n, L"currentC", a.currentC);
        Byte(n, L"roads", a.roads);
        // Each output has its own inner "value" list below the outer "value" element, so the same
        // name is read at two levels.
        IntList(n, L"value", a.values);
    });
    xmlprotocol_node warns = data.child(L"warns");
    Byte(warns, L"roads", d.warnCount);
    List(warns, L"value", d.warns, [](xmlprotocol_node &n, DC_WARN_ITEM &w) {
        Byte(n, L"volBC", w.volBC);
        Byte(n, L"roads", w.roads);
        Byte(n, L"currentA", w.currentA);
        Byte(n, L"currentB", w.currentB);
        // The flags are known only by their place in the list; AddDcWarningRows maps places to
        // texts.
        ByteList(n, L"value", w.flags);
    });
    xmlprotocol_node params = data.child(L"params");
    Int(params, L"currUpper", d.upper);
    Int(params, L"currLower", d.lower);
    Byte(params, L"roads", d.limitCount);
    IntList(params, L"value", d.limits);
}

RECTI_PARAM_DATA ParseRectiParam(const std::wstring &text)
{
    return Parse<RECTI_PARAM_DATA>(text, [](xmlprotocol_node &n, RECTI_PARAM_DATA &d) { ReadRectiParamData(n, d); });
}
AC_PARAM_DATA ParseAcParam(const std::wstring &text)
{
    return Parse<AC_PARAM_DATA>(text, [](xmlprotocol_node &n, AC_PARAM_DATA &d) { ReadAcParamData(n, d); });
}
DC_PARAM_DATA ParseDcParam(const std::wstring &text)
{
    return Parse<DC_PARAM_DATA>(text, [](xmlprotocol_node &n, DC_PARAM_DATA &d) { ReadDcParamData(n, d); });
}

void AddRectifierValueRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data)
{
    // The total voltage belongs to the whole cabinet and is added before the position is looked
    // up. With two rectifiers, position 3 therefore still gives this one row, and position 2 gives
    // four.
    rows.push_back({T(L"IDC_STR_HP_RT_TOTAL_VOL"), Num(data.totalVoltage), L"V"});
    if (const RECTI_ANALOG_ITEM *a = At(data.analog, position)) {
        const std::wstring p = Prefix(position);
        rows.push_back({p + T(L"IDC_STR_HP_RT_C_C"), Num(a->currentA), L"A"});
        rows.push_back({p + T(L"IDC_STR_HP_RT_C_LIT"), Num(a->currentB), L"A"});
        rows.push_back({p + T(L"IDC_STR_HP_RT_C_V"), Num(a->volAB), L"V"});
    }
}

void AddRectifierWarningRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data)
{
    const RECTI_WARN_ITEM *w = At(data.warns, position);
    if (!w)
        return;
    const std::wstring p = Prefix(position);
    // Pairs a byte of the warning record with its text, in display order. Byte 1 is read from the
    // reply but has no row.
    const struct {
        int byte;
        const wchar_t *key;
    } shown[] = {{0, L"IDC_STR_HP_RT_MODEL_W"}, {2, L"IDC_STR_HP_RT_MP_W"},    {3, L"IDC_STR_HP_RT_FUN_W"},
                 {4, L"IDC_STR_HP_RT_OT_W"},    {5, L"IDC_STR_HP_RT_CW_W"},    {6, L"IDC_STR_HP_RT_ACPOWER_W"},
                 {7, L"IDC_STR_HP_RT_SHORT_W"}, {8, L"IDC_STR_HP_RT_OVOL_W"}};
    for (const auto &s : shown) {
        const int flag = w->bytes[s.byte];
        std::wstring value;
        if (s.byte == 5) // communication: 0 fine, 0xE2 lost, anything else unknown
            value = flag == 0 ? T(L"IDC_STR_NO_WANR") : flag == 0xE2 ? T(L"IDC_STR_DISCOMUNICATION") : L"-";
        else
            value = RectiWarning(flag);
        rows.push_back({p + T(s.key), value, L"-"});
    }
}

void AddRectifierStateRows(PowerRows &rows, int position, const RECTI_PARAM_DATA &data)
{
    const RECTI_STATE_ITEM *state = nullptr;
    // Finds the entry by the position it carries, not by its place in the list as the value and
    // warning rows do, so the states may come in any order. The first match wins, and without a
    // match no row is added.
    for (const RECTI_STATE_ITEM &s : data.states)
        if (s.bytes[4] == position) {
            state = &s;
            break;
        }
    if (!state)
        return;
    const std::wstring p = Prefix(position);
    const std::uint8_t *b = state->bytes;
    rows.push_back({p + T(L"IDC_STR_HP_RT_OC_STATE"), T(b[0] == 0 ? L"IDC_STR_OPEN" : L"IDC_STR_CLOSE"), L"-"});
    rows.push_back({p + T(L"IDC_STR_HP_RT_CL_STATE"), T(b[1] == 0 ? L"IDC_STR_CUR_LIMIT" : L"IDC_STR_CUR_NOLIMIT"), L"-"});
    rows.push_back({p + T(L"IDC_STR_HP_RT_CH_STATE"),
                    T(b[2] == 0 ? L"IDC_STR_FULL_CHARGE" : b[2] == 1 ? L"IDC_STR_AVE_CHARGE" : L"IDC_STR_TEST"), L"-"});
    // A byte other than 0xE0 or 0xE1 still gets its row, with a blank value.
    rows.push_back({p + T(L"IDC_STR_HP_RT_AH_STATE"),
                    b[3] == 0xE0 ? T(L"IDC_STR_AUTO") : b[3] == 0xE1 ? T(L"IDC_STR_AUTO_NO") : std::wstring(), L"-"});
}

void AddAcValueRows(PowerRows &rows, const AC_PARAM_DATA &data)
{
    // Inputs are numbered from 1 in list order and the number leads the name, so the second
    // input's three rows all start with 2.
    int k = 1;
    for (const AC_ANALOG_ITEM &a : data.inputs) {
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UAB_1"), Num(a.volAB), L"V"});
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UBC_1"), Num(a.volBC), L"V"});
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UCA_1"), Num(a.volCA), L"V"});
        ++k;
    }
}

void AddAcLimitRows(PowerRows &rows, const AC_PARAM_DATA &data)
{
    rows.push_back({T(L"IDC_STR_HP_DC_VOL_UPPER"), Num(data.upper), L"V"});
    rows.push_back({T(L"IDC_STR_HP_DC_VOL_LOWER"), Num(data.lower), L"V"});
}

void AddAcWarningRows(PowerRows &rows, const AC_PARAM_DATA &data)
{
    int k = 1;
    for (const AC_WARN_ITEM &w : data.warns) {
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UABW_1"), Warning(w.bytes[0]), L"-"});
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UBCW_1"), Warning(w.bytes[1]), L"-"});
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_UCAW_1"), Warning(w.bytes[2]), L"-"});
        rows.push_back({Num(k) + T(L"IDC_STR_HP_AC_RAYW_1"), Warning(w.bytes[6]), L"-"});
        // Unlike the four rows above, this name carries no input number.
        rows.push_back({T(L"IDC_STR_HP_AC_POWEOFF_1"), Warning(w.bytes[7]), L"-"});
        ++k;
    }
}

void AddDcValueRows(PowerRows &rows, const DC_PARAM_DATA &data)
{
    if (data.outputs.empty())
        return;
    // Only the first output is shown; further entries stay in the record.
    const DC_ANALOG_ITEM &a = data.outputs.front();
    rows.push_back({T(L"IDC_STR_HP_DC_VOL"), Num(a.volBC), L"V"});
    rows.push_back({T(L"IDC_STR_HP_DC_CURRENTS"), Num(a.currentA), L"A"});
    rows.push_back({T(L"IDC_STR_HP_DC_BCUR_1"), Num(a.currentB), L"A"});
    rows.push_back({T(L"IDC_STR_HP_DC_BCUR_2"), Num(a.currentC), L"A"});
    // Two of the values have a row: the fifth (index 4) and the eighth (index 7), after which the
    // loop stops. A list of six gives only the first of these rows, a list of four neither.
    int index = 0;
    for (const std::int32_t v : a.values) {
        if (index == 4)
            rows.push_back({T(L"IDC_STR_HP_DC_BTEMPRETURE"), Num(v), L"℃"});
        else if (index == 7) {
            rows.push_back({T(L"IDC_STR_HP_DC_TEMPRETURE"), Num(v), L"℃"});
            break;
        }
        ++index;
    }
}

void AddDcLimitRows(PowerRows &rows, const DC_PARAM_DATA &data)
{
    // Lower comes before upper here, the reverse of AddAcLimitRows.
    rows.push_back({T(L"IDC_STR_HP_DC_VOL_LOWER"), Num(data.lower), L"V"});
    rows.push_back({T(L"IDC_STR_HP_DC_VOL_UPPER"), Num(data.upper), L"V"});
}

void AddDcWarningRows(PowerRows &rows, const DC_PARAM_DATA &data)
{
    if (data.warns.empty())
        return;
    const DC_WARN_ITEM &w = data.warns.front();
    rows.push_back({T(L"IDC_STR_HP_DC_VOL_W"), Warning(w.volBC), L"-"});
    rows.push_back({T(L"IDC_STR_HP_DC_SWITCH1_W"), Warning(w.currentA), L"-"});
    rows.push_back({T(L"IDC_STR_HP_DC_SWITCH2_W"), Warning(w.currentB), L"-"});
    int index = 0;
    for (const std::uint8_t flag : w.flags) {
        std::wstring key;
        switch (index) {
        case 4: key = L"IDC_STR_HP_DC_BP_W"; break;
        case 5: key = L"IDC_STR_HP_DC_LOADPOWER_W"; break;
        case 6: key = L"IDC_STR_HP_DC_BT_W"; break;
        case 9: key = L"IDC_STR_HP_DC_TEPRETURE_W"; break;
        case 18: key = L"IDC_STR_HP_DC_VOLBIG_W"; break;
        default:
            // Eight consecutive flags share one numbered text: index 19 gives the key ending in 1,
            // index 26 the one ending in 8.
            if (index >= 19 && index <= 26)
                key = L"IDC_STR_HP_DC_INPUTW_" + Num(index - 18);
        }
        if (!key.empty())
            rows.push_back({T(key.c_str()), Warning(flag), L"-"});
        // Flags without a text are counted as well; otherwise every later flag would take the
        // wrong key.
        ++index;
    }
}

} // namespace wallview::ledadj
