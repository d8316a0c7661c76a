// Signal-path ports of devices in the tables INPORT (one row per input port
// and headwater entry) and OUTPORT (one row per output port and channel type),
// the text forms of their set columns, and the device-table base class whose
// list-level rows carry the port summary. No operation opens a connection or
// reports a status: the readers write errors to the debug output and end with
// what they had read; the writers (Save*, Delete*) throw them, for the
// device write around them to undo and report.
#pragma once

#include "ResourceTable_p.h"

#include <set>
#include <string>
#include <vector>

namespace resdb {

// "VGA/HDMI/": names of the codes in ascending order, each followed by "/".
std::wstring SignalOutputSet2Str(const std::set<int32_t> &codes);
// Splits at "/", skips empty pieces; an unknown name gives 0 ("UNKNOWN").
std::set<int32_t> Str2SignalOutputSet(const std::wstring &text);
std::wstring IntSet2Str(const std::set<uint32_t> &values);
std::set<uint32_t> Str2IntSet(const std::wstring &text);

// The one code a set of codes stands for: 255 ("MIX") for several, the code
// for one; false for none.
bool CollapseOutputs(const std::set<int32_t> &codes, int32_t &output);

void ReadDeviceColumns(SqlStatement &row, TVK_DEVICE_RESOURCE &device);
void ReadDevicePortSummary(Connection &db, SqlStatement &row, TVK_DEVICE_RESOURCE &device);
void QueryInports(Connection &db, const std::wstring &deviceId, std::vector<SPATH_INPUT_DYNAMIC> &ports,
                  int32_t &output);
void QueryOutports(Connection &db, const std::wstring &deviceId, std::vector<SPATH_OUTPUT_STATIC> &ports,
                   const std::wstring &channelType, int32_t *output = nullptr);
void ReadDeviceWithInports(Connection &db, SqlStatement &row, MDEVICE_RESOURCE &device);
void DeleteInports(Connection &db, const std::wstring &deviceId);
void DeleteOutports(Connection &db, const std::wstring &deviceId);
void SaveInports(Connection &db, const std::wstring &deviceId, const std::vector<SPATH_INPUT_DYNAMIC> &ports);
void SaveOutports(Connection &db, const std::wstring &deviceId, const std::vector<SPATH_OUTPUT_STATIC> &ports,
                  const std::wstring &channelType);

// The base of the device tables: list-level rows are TVK_DEVICE_RESOURCE
// records with model, control string, extra and the port summary.
class CTVKDeviceResourceTable : public CTVKResourceTable {
public:
    using CTVKResourceTable::CTVKResourceTable;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
