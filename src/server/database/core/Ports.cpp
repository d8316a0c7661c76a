// Port tables of the signal-path finder (see Ports_p.h).
#include "Ports_p.h"
#include "ColumnXml_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <map>
#include <typeinfo>

namespace resdb {

namespace {

constexpr uint32_t kNoChannel = 0xFFFFFFFFu; // -1 held in an unsigned channel number

// The writers end every piece with "/", so the closing slash must not yield an empty last piece:
// "1/2/" gives "1" and "2", and so does "1//2".
std::vector<std::wstring> splitSlash(const std::wstring &text)
{
    std::vector<std::wstring> out;
    std::wstring piece;
    for (wchar_t c : text) {
        if (c == L'/') {
            if (!piece.empty())
                out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        out.push_back(piece);
    return out;
}

// Reads an optional sign and the digits after it, and stops at the first other character: "12ab"
// gives 12, "-7" gives -7, and text without leading digits gives 0.
long long leadingInt(const std::wstring &text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long v = 0;
    // The bound on v is tested before each digit, so v ends at 42949672959 at most and a long run
    // of digits cannot overflow.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && v < 0x100000000LL; ++i)
        v = v * 10 + (text[i] - L'0');
    return negative ? -v : v;
}

} // namespace

std::wstring SignalOutputSet2Str(const std::set<int32_t> &codes)
{
    std::wstring out;
    // A set iterates in ascending order, so equal sets give equal texts; ReadDevicePortSummary
    // relies on that when it counts distinct OUTPUT texts.
    for (int32_t c : codes)
        out += std::wstring(SignalOutput2Str(c)) + L"/";
    return out;
}

// Repeated names merge, and several unknown names leave a single 0 in the set.
std::set<int32_t> Str2SignalOutputSet(const std::wstring &text)
{
    std::set<int32_t> out;
    for (const auto &piece : splitSlash(text))
        out.insert(Str2SignalOutput(piece.c_str()));
    return out;
}

std::wstring IntSet2Str(const std::set<uint32_t> &values)
{
    std::wstring out;
    for (uint32_t v : values)
        out += std::to_wstring(v) + L"/";
    return out;
}

// The inverse of IntSet2Str: "1/3/" gives {1, 3}. The cast wraps modulo 2^32, so "-1" becomes
// 4294967295, and a piece without digits adds 0.
std::set<uint32_t> Str2IntSet(const std::wstring &text)
{
    std::set<uint32_t> out;
    for (const auto &piece : splitSlash(text))
        out.insert(uint32_t(leadingInt(piece)));
    return out;
}

// With no codes, output keeps its value; the callers rely on this to keep what an earlier step has
// put there.
bool CollapseOutputs(const std::set<int32_t> &codes, int32_t &output)
{
    if (codes.empty())
        return false;
    output = codes.size() > 1 ? 255 : *codes.begin();
    return true;
}

// Columns are read by position: OID, name, model, control string. A select passed in here must
// deliver them in that order.
void ReadDeviceColumns(SqlStatement &row, TVK_DEVICE_RESOURCE &device)
{
    CTVKResourceTable::ReadOidAndName(row, device);
    device.model = row.getStringField(2);
    device.ctrlstring = ReadSecretText(row.getStringField(3));
}

// Fills the device from its row, then derives both port counts and the output code with one
// aggregate query per port table. The row needs the extra data as its fifth column.
void ReadDevicePortSummary(Connection &db, SqlStatement &row, TVK_DEVICE_RESOURCE &device)
{
    try {
        ReadDeviceColumns(row, device);
        VResourceXml2Value(row.getStringField(4), device.extra);
        // typeid matches the exact class only, so a class derived from MDEVICE_RESOURCE still goes
        // through the queries below. For MDEVICE_RESOURCE itself, ReadDeviceWithInports sets the
        // counts from the ports it loads.
        if (typeid(device) == typeid(MDEVICE_RESOURCE))
            return;
        device.output = 0;
        device.inportcount = 0;
        device.outportcount = 0;
        // The list-level count is the number of input ports (distinct
        // channels), the same number the detail read gives.
        auto in = db.prepare("SELECT (SELECT COUNT(DISTINCT CHANNEL) FROM INPORT WHERE OID = ?1 AND CHANNEL IS NOT NULL"
                             " AND CHANNEL != -1), COUNT(DISTINCT OUTPUT), OUTPUT FROM INPORT WHERE OID = ?1;");
        // ?1 stands twice in the statement, so this one bind serves the inner and the outer count.
        in.bind(1, device.oid);
        if (in.step()) {
            device.inportcount = uint32_t(in.getIntField(0, 0));
            // Field 1 counts different OUTPUT texts, not codes. Ports with "VGA/" and "HDMI/"
            // count 2 and give 255 at once; ports that all hold "VGA/HDMI/" count 1, and splitting
            // that text finds two codes, again 255.
            if (in.fieldIsNull(1) || in.getIntField(1) <= 1)
                CollapseOutputs(Str2SignalOutputSet(in.getStringField(2)), device.output);
            else
                device.output = 255;
        }
        auto out = db.prepare("SELECT COUNT(CHANNEL), COUNT(DISTINCT OUTPUT), OUTPUT FROM OUTPORT WHERE OID = ?;");
        out.bind(1, device.oid);
        if (out.step()) {
            device.outportcount = uint32_t(out.getIntField(0, 0));
            // The input ports take precedence: the output ports decide the code only when the
            // inputs left it at 0.
            if (device.output == 0) {
                if (out.fieldIsNull(1) || out.getIntField(1) <= 1)
                    CollapseOutputs(Str2SignalOutputSet(out.getStringField(2)), device.output);
                else
                    device.output = 255;
            }
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

// Folds the rows of one channel into one port: channel 3 with two headwater entries is two rows,
// but one element of ports with two headwaters. Ports are appended; the vector is not cleared
// first.
void QueryInports(Connection &db, const std::wstring &deviceId, std::vector<SPATH_INPUT_DYNAMIC> &ports,
                  int32_t &output)
{
    std::set<int32_t> codes;
    try {
        auto q = db.prepare("SELECT * FROM INPORT WHERE OID = ? ORDER BY CHANNEL ASC;");
        q.bind(1, deviceId);
        // The eighth column, the output count, is optional: a table with seven columns gives -1
        // here, and the port keeps its default. CODE is optional too and is looked up by name.
        const int colCount = q.numFields() > 7 ? 7 : -1;
        const int colCode = q.fieldIndex("CODE");
        // Maps a channel to its index in ports, not to a pointer, because push_back may move the
        // elements.
        std::map<int64_t, size_t> byChannel;
        while (q.step()) {
            // The same rows that the count in ReadDevicePortSummary leaves out, so the list and
            // the summary agree on the number of ports.
            if (q.fieldIsNull(1) || q.getInt64Field(1) == -1)
                continue;
            const int64_t channel = q.getInt64Field(1);
            auto found = byChannel.find(channel);
            if (found == byChannel.end()) {
                SPATH_INPUT_DYNAMIC port;
                port.logicno = uint32_t(channel);
                // Taken from the channel's first row only; SaveInports writes the same text into
                // every row of a port.
                port.support = Str2SignalOutputSet(q.getStringField(5));
                codes.insert(port.support.begin(), port.support.end());
                ports.push_back(std::move(port));
                found = byChannel.emplace(channel, ports.size() - 1).first;
            }
            SPATH_INPUT_DYNAMIC &port = ports[found->second];
            if (!q.fieldIsNull(2)) {
                const int type = Str2ResourceType(q.getStringField(3).c_str());
                // An unknown type name drops this headwater entry, but the port itself stays.
                if (type != 0) {
                    SPATH_HEADWATER hw;
                    hw.oid = q.getStringField(2);
                    hw.type = type;
                    hw.channel = q.getIntField(4, 0);
                    port.headwater.push_back(std::move(hw));
                }
            }
            port.desc = q.getStringField(6);
            if (colCount > 0)
                port.outputCount = q.getIntField(colCount, 1);
            if (colCode >= 0)
                port.code = q.getStringField(colCode);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    // Runs after a failed read too, with the codes gathered until then.
    CollapseOutputs(codes, output);
}

// Reads the ports of one channel type. The optional output is filled only while it is 0, so a code
// found among the input ports is kept.
void QueryOutports(Connection &db, const std::wstring &deviceId, std::vector<SPATH_OUTPUT_STATIC> &ports,
                   const std::wstring &channelType, int32_t *output)
{
    std::set<int32_t> codes;
    try {
        auto q = db.prepare("SELECT * FROM OUTPORT WHERE OID = ? AND CHANNEL_TYPE = ? ORDER BY CHANNEL ASC;");
        q.bind(1, deviceId);
        q.bind(2, channelType);
        const int colCode = q.fieldIndex("CODE");
        while (q.step()) {
            ports.emplace_back();
            SPATH_OUTPUT_STATIC &port = ports.back();
            // NULL and a stored -1 both end as kNoChannel, since -1 converts to 0xFFFFFFFF.
            port.logicno = q.fieldIsNull(1) ? kNoChannel : uint32_t(q.getInt64Field(1));
            // The element is already in ports and stays there with nothing but its channel number
            // set; QueryInports, in contrast, skips such rows.
            if (port.logicno == kNoChannel)
                continue;
            port.support = Str2SignalOutputSet(q.getStringField(2));
            codes.insert(port.support.begin(), port.support.end());
            port.availableinput = Str2IntSet(q.getStringField(3));
            port.desc = q.getStringField(5);
            if (colCode >= 0)
                port.code = q.getStringField(colCode);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    if (output && *output == 0)
        CollapseOutputs(codes, *output);
}

// The summary must come first: it reads the oid that QueryInports searches with.
void ReadDeviceWithInports(Connection &db, SqlStatement &row, MDEVICE_RESOURCE &device)
{
    ReadDevicePortSummary(db, row, device);
    QueryInports(db, device.oid, device.inport, device.output);
    device.outportcount = 0;
    device.inportcount = uint32_t(device.inport.size());
}

// The port writers throw what the statements throw: they run inside the
// savepoint of their device's write, which a failed port row undoes whole
// and reports, instead of storing the device without its ports.
void DeleteInports(Connection &db, const std::wstring &deviceId)
{
    auto st = db.prepare("DELETE FROM INPORT WHERE OID = ?;");
    st.bind(1, deviceId);
    st.execDML();
}

void DeleteOutports(Connection &db, const std::wstring &deviceId)
{
    auto st = db.prepare("DELETE FROM OUTPORT WHERE OID = ?;");
    st.bind(1, deviceId);
    st.execDML();
}

// Replaces the device's whole set of input ports: the old rows go first, so an empty list leaves
// the device with none.
void SaveInports(Connection &db, const std::wstring &deviceId, const std::vector<SPATH_INPUT_DYNAMIC> &ports)
{
    DeleteInports(db, deviceId);
    auto plain =
        db.prepare("INSERT INTO INPORT (OID, CHANNEL, OUTPUT, DESC, OUTPUTCOUNT, CODE) VALUES ( ?, ?, ?, ?, ?, ?  );");
    auto linked = db.prepare("INSERT INTO INPORT (OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL,"
                             " OUTPUT, DESC, OUTPUTCOUNT, CODE) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ? );");
    for (const auto &port : ports) {
        const std::wstring outputText = SignalOutputSet2Str(port.support);
        // The step through int32_t stores 0xFFFFFFFF as -1, the value the readers test for.
        // Numbers above 2147483647 are stored negative and come back unchanged: 3000000000 is kept
        // as -1294967296.
        const int64_t channel = int64_t(int32_t(port.logicno));
        if (port.headwater.empty()) {
            plain.reset();
            plain.bind(1, deviceId);
            plain.bind(2, channel);
            plain.bind(3, outputText);
            plain.bind(4, port.desc);
            plain.bind(5, port.outputCount);
            plain.bind(6, port.code);
            plain.execDML();
            continue;
        }
        // One row per headwater, each repeating the port's own values, which is why QueryInports
        // may take them from any row of the channel.
        for (const auto &hw : port.headwater) {
            linked.reset();
            linked.bind(1, deviceId);
            linked.bind(2, channel);
            linked.bind(3, hw.oid);
            linked.bind(4, std::wstring(ResourceType2Str(hw.type)));
            linked.bind(5, hw.channel);
            linked.bind(6, outputText);
            linked.bind(7, port.desc);
            linked.bind(8, port.outputCount);
            linked.bind(9, port.code);
            linked.execDML();
        }
    }
}

// Deletes nothing itself: rows of ports no longer in the list stay unless DeleteOutports ran
// before. That call removes the rows of all channel types, so it belongs before the first type is
// saved, not between two.
void SaveOutports(Connection &db, const std::wstring &deviceId, const std::vector<SPATH_OUTPUT_STATIC> &ports,
                  const std::wstring &channelType)
{
    auto st = db.prepare("REPLACE INTO OUTPORT (OID, CHANNEL, OUTPUT, AVAILABLEINPUT, CHANNEL_TYPE,DESC, CODE)"
                         " VALUES ( ?, ?, ?, ?, ?, ? ,?);");
    for (const auto &port : ports) {
        st.reset();
        st.bind(1, deviceId);
        st.bind(2, int64_t(int32_t(port.logicno)));
        st.bind(3, SignalOutputSet2Str(port.support));
        st.bind(4, IntSet2Str(port.availableinput));
        st.bind(5, channelType);
        st.bind(6, port.desc);
        st.bind(7, port.code);
        st.execDML();
    }
}

void CTVKDeviceResourceTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                              const INNER_ONLINE_USER_RESOURCE *)
{
    auto device = std::make_shared<TVK_DEVICE_RESOURCE>();
    device->type = typeCode();
    // Handed out before the row is read, so a read that fails still leaves the caller a record
    // with its type and whatever was filled.
    res = device;
    ReadDevicePortSummary(db, q, *device);
}

// All columns in table order, because the row readers go by position. No semicolon at the end:
// heads() appends the ORDER BY clause.
void CTVKDeviceResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM " + tableNameUtf8(); }

} // namespace resdb
