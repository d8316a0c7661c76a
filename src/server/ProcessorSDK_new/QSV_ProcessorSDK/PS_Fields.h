// The field kinds beyond the plain ones: transforms ("paramAddReplace",
// "paramByEncode", "paramDecomposer", "paramDelete", "paramFormat"),
// constants and arithmetic ("paramConst", "paramDelay", "paramAdd",
// "paramCombination", "paramIgnore", "paramRedefine"), counted lists
// ("List2", "UnfixedList", "List", "Noxa3000List", "Noxa3000Outport",
// "Noxa5000List", "Noxa5000Outport"), marks
// and loops ("paramMark", "notParamMark", "paramChangeMark", "paramFor"), and
// the status fields ("status", "statusConst"), the multi-group fields ("MultiGroup", "MultiGroup2"), the DOVA parameter ("paramDOVAParam"), and the window, group, radio and
// switch containers ("ProcessorWnd", "ProcessorWndPart", "Group", "Radiag",
// "Switch").
//
// Like every kind they are stateless handlers registered by element name.
// The values map reaches the kinds read-only: a kind that puts values into it
// for its body ("List" items under "subname", "paramFormat" parts) hands its
// body a private copy, so those values are seen by the body only.
//
// Counts that come from the device drive loops here; they are held to what
// the received bytes can carry and an item that makes no progress ends the
// list with a failure, so a lying count can neither hang nor over-read.
#pragma once

#include "PS_Param.h"

#include <map>

namespace psdk {

// Limit of "paramFor" passes: a condition that never becomes false fails.
inline constexpr int kMaxLoopPasses = 65536;

// Adds the kinds above to the kind table (called once when it is filled).
void AddFieldKinds(std::map<std::wstring, std::unique_ptr<CParamBase>> &table);
// The part of it defined in PS_FieldGroups.cpp (groups, status, windows).
void AddGroupFieldKinds(std::map<std::wstring, std::unique_ptr<CParamBase>> &table);

// Takes the first result item of that name (exact comparison) out of the
// list; false and nothing changed when there is none.
bool TakeResultPair(std::vector<ResultItem> &items, const std::wstring &name, std::wstring &value);

// The item count of a received list by its "len" ("free", "param" or a
// number). `fromDevice` tells whether the packet or a decoded value gave it.
int ReadListCount(const pugi::xml_node &el, const std::uint8_t *&cursor, long long &remaining, const OUT_STATUS &out,
                  bool *fromDevice = nullptr);

// The numbered item of a list's item `index` ("AddOid", "AddInit", "AddInc").
bool AddOidPair(const pugi::xml_node &el, int index, ResultItem &item);

// The counter text of item `index` ("calc_count" applied).
std::wstring ListCounterText(const pugi::xml_node &el, int index);

// Takes the entry a "paramDelete" names out of a values map the caller owns.
int RemoveFieldValue(const pugi::xml_node &el, ValuesMap &values);

// Lists of values maps as a versioned XML document: R version="1" / N /
// item (one per map) / item (one per entry, key order) / first, second.
class ParamListXmlWriter {
public:
    explicit ParamListXmlWriter(const std::string &rootName);
    // Writes the maps under the element `listName` (found or appended).
    void WriteList(const std::string &listName, const std::vector<ValuesMap> &maps);
    pugi::xml_document &Doc() { return doc_; }

private:
    pugi::xml_document doc_;
    pugi::xml_node root_;
};

// The driver's connected processors as "paramByProc" asks them for an option
// value: the source looks the processor up under its own reader lock.
class IProcessorOptionSource {
public:
    virtual ~IProcessorOptionSource() = default;
    // True and `value` set when the processor of that key knows the option.
    virtual bool QueryProcessorOption(const std::wstring &processorKey, const std::wstring &name,
                                      std::wstring &value) = 0;
};
// Installed by the driver instance when it starts (null: none, every
// "paramByProc" fails). The source must outlive every command built after.
void SetProcessorOptionSource(IProcessorOptionSource *source);

// Group texts of the driver: '{a=1,b=2};{a=3}' (one trailing ';' allowed)
// into its groups (false when the braces are missing), and one group's
// "name=value" pairs (a later pair of a name replaces an earlier one).
bool SplitGroupText(std::wstring text, std::vector<std::wstring> &groups);
void ParseGroupPairs(const std::wstring &group, ValuesMap &pairs);

// Window-style flag of a switch name ("bShow" 1 ... "bBottom" 256), 0 when unknown.
std::uint32_t WindowStyleFlag(const std::wstring &name);

} // namespace psdk
