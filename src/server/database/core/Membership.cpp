// Signal parameter files, user rights, scene membership, output link info,
// KVM function codes and the parent-group query of a mixed list.
#include "SideStores_p.h"
#include "ColumnXml_p.h"
#include "Engine_p.h"
#include "Ports_p.h"
#include "Replication_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

namespace resdb {

namespace {

// Compares by iequals, so callers need not match the spelling of DEFAULT_PARAM_FILE themselves.
// The answer steers two things: whether a save first deletes the older row, and whether
// DeleteParamFile leaves the windows alone.
bool isDefaultFile(const std::wstring &file) { return iequals(file, DEFAULT_PARAM_FILE); }
// The text kept in SIGNAL_OUTPUT. Writes, lookups and deletions all go through this one
// conversion, since they compare the column as text; a second spelling would leave rows that no
// lookup finds.
std::wstring outputName(int output) { return SignalOutput2Str(output); }

// The parameter key as the change record carries it.
void WriteKey(pugi::xml_node key, const DEVICE_CHANNEL_KEY &k)
{
    // Type and output are written as child elements, the other parts of the key as attributes.
    key.append_attribute("deviceid").set_value(pugi::as_utf8(k.deviceid).c_str());
    xml_write_resource_type(key.append_child("type"), k.type);
    // The cast makes the number unsigned: a channel of -1 is written as 4294967295, not as -1.
    key.append_attribute("channel").set_value(std::to_string(uint32_t(k.channel)).c_str());
    key.append_attribute("handle").set_value(std::to_string(k.handle).c_str());
    key.append_child("output").append_attribute("output").set_value(pugi::as_utf8(outputName(k.output)).c_str());
    key.append_attribute("model").set_value(pugi::as_utf8(k.model).c_str());
}

// One lookup of a file's parameter row; the first row's list, if any.
void FileLookup(Connection &db, const std::wstring &file, const std::wstring &deviceId, int32_t channel,
                const DEVICE_CHANNEL_KEY &key, PARAM_CONTENT_LIST &params)
{
    // Cleared first, so that an empty list after the call means this lookup found nothing.
    // LoadSignalParam relies on that to decide whether to try a wider one.
    params.clear();
    std::string sql = "SELECT PARAM_XML FROM PARAM_TABLE WHERE TVK_DEVICE_TYPE = ? AND SIGNAL_OUTPUT = ? AND MODEL = ?";
    // An empty file or device id does not drop its condition but turns it into an inequality with
    // the same text bound. Both placeholders therefore stay in place, and the numbers of the
    // bindings below hold for every combination.
    sql += file.empty() ? " AND PARAM_FILE != ?" : " AND PARAM_FILE == ?";
    sql += deviceId.empty() ? " AND RESOURCE_ID != ?" : " AND RESOURCE_ID == ?";
    // Channel -1 leaves the channel out of the query altogether. The sixth placeholder exists only
    // in the other case, so the binding further down must keep the same test.
    if (channel != -1)
        sql += " AND CHANNEL == ?";
    auto q = db.prepare(sql + ";");
    q.bind(1, typeName(key.type));
    q.bind(2, outputName(key.output));
    q.bind(3, key.model);
    q.bind(4, file);
    q.bind(5, deviceId);
    if (channel != -1)
        q.bind(6, channel);
    // At most one row is read and no order is asked for, so where several match, SQLite's choice
    // of the first decides. A null PARAM_XML leaves the list empty, the same to the caller as no
    // row.
    if (q.step() && !q.fieldIsNull(0))
        VResourceXml2Value(q.getStringField(0), params);
}

} // namespace

// ---------------------------------------------------------------------------
// Signal parameter files
// ---------------------------------------------------------------------------

void UpdateSignalParam(Connection *handle, const std::wstring &file, const std::wstring &signalId,
                       const DEVICE_CHANNEL_KEY &key, const PARAM_CONTENT_LIST &params, TVKRESULT &result)
{
    // Set before the first return: a call without a file name answers kNotDone, with nothing
    // written and nothing replicated.
    result = MakeResult(kNotDone);
    if (file.empty())
        return;
    CallConnection c(handle);
    if (!c.get()) {
        result = MakeResult(kNotOpen);
        return;
    }
    Connection &db = *c.get();
    // The parameter row and the signal's binding to the file are written as one change, so a
    // binding should not be stored without the row it was saved with.
    result = RunAtomically(db, [&] {
        if (isDefaultFile(file)) {
            // The default file keeps one row per device type, signal output
            // and model: a save replaces only the row of the same three.
            try {
                // Device id and channel are left out of the condition on purpose of the rule
                // above. If device A saved channel 1 and device B now saves channel 2 with the
                // same type, output and model, A's row goes and B's takes its place.
                auto del = db.prepare("DELETE FROM PARAM_TABLE WHERE PARAM_FILE=? AND TVK_DEVICE_TYPE=? AND "
                                      "SIGNAL_OUTPUT=? AND MODEL=?;");
                del.bind(1, file);
                del.bind(2, typeName(key.type));
                del.bind(3, outputName(key.output));
                del.bind(4, key.model);
                del.execDML();
            } catch (const CppSQLite3Exception &e) {
                // A failure of this deletion is logged and the save goes on; only the writes below
                // turn the result into kFailed.
                DebugOutput(e.what());
            }
        }
        try {
            // REPLACE first removes whatever row collides with the new one on a unique key, so the
            // table's definition, not this statement, decides which earlier row is overwritten.
            auto st = db.prepare("REPLACE INTO PARAM_TABLE ( PARAM_FILE, RESOURCE_ID, TVK_DEVICE_TYPE, CHANNEL, "
                                 "SIGNAL_OUTPUT, PARAM_XML, MODEL ) VALUES ( ?, ?, ?, ?, ?, ?, ? );");
            st.bind(1, file);
            st.bind(2, key.deviceid);
            st.bind(3, typeName(key.type));
            st.bind(4, key.channel);
            st.bind(5, outputName(key.output));
            st.bind(6, Value2VResourceXml(params));
            st.bind(7, key.model);
            st.execDML();
            // LoadSignalParam reads this binding when it is called with a signal but no file name.
            auto bindFile = db.prepare("REPLACE INTO SIGNAL_PARAM_FILE ( SIGNAL_ID, PARAM_FILE ) VALUES ( ?, ? );");
            bindFile.bind(1, signalId);
            bindFile.bind(2, file);
            bindFile.execDML();
        } catch (const CppSQLite3Exception &e) {
            DebugOutput(e.what());
            return MakeResult(kFailed);
        }
        return MakeResult(kOk);
    });
    if (!ReplicationOn(result))
        return;
    // This spelling is data inside the record and differs from the function's name; renaming the
    // function must not change it.
    ChangeRecord rec(L"UpdateSignalParm");
    rec.text("filename", file).text("oid", signalId);
    WriteKey(rec.root().append_child("key"), key);
    WriteParamList(rec.root().append_child("param_list"), params);
    Replicate(result, rec);
}

// `file` is read and written: a name given by the caller wins, an empty one is filled from the
// signal's binding. Finding no parameters is still kOk, with nothing in `params` to show for it.
// When no file is known and the default is not consulted, `params` is left as the caller passed
// it, so callers should pass it empty.
TVKRESULT LoadSignalParam(Connection *handle, const std::wstring &signalId, const DEVICE_CHANNEL_KEY &key,
                          std::wstring &file, PARAM_CONTENT_LIST &params)
{
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    Connection &db = *c.get();
    // No row here is not an error: `file` stays empty, and that is what lets the default file be
    // consulted below.
    if (file.empty() && !signalId.empty()) {
        try {
            auto q = db.prepare("SELECT PARAM_FILE FROM SIGNAL_PARAM_FILE WHERE SIGNAL_ID = ?");
            q.bind(1, signalId);
            if (q.step())
                file = q.getStringField(0);
        } catch (const std::exception &e) {
            DebugOutput(e.what());
            file.clear();
            return MakeResult(kFailed);
        }
    }
    try {
        if (!file.empty()) {
            FileLookup(db, file, key.deviceid, key.channel, key, params);
            // The search widens step by step and stops at the first list that is not empty. For
            // handle 1 and channel 3 it tries this device with channel 3, then this device with
            // any channel, then a lookup tied to neither device nor channel. Other handles get the
            // exact lookup alone.
            if (params.empty() && (key.handle == 1 || key.handle == 2)) {
                FileLookup(db, file, key.deviceid, -1, key, params);
                if (params.empty())
                    FileLookup(db, file, std::wstring(), -1, key, params);
            }
        }
        // The default file stands in only for a signal without a file. When a file is named but
        // holds no matching row, the answer is an empty list, not the default's parameters.
        if (key.fallback && file.empty() && params.empty()) {
            params.clear();
            auto q =
                db.prepare("SELECT PARAM_XML FROM PARAM_TABLE \t\t\tWHERE TVK_DEVICE_TYPE = ? AND SIGNAL_OUTPUT = ? "
                           "AND PARAM_FILE = ? AND MODEL = ?; ");
            // Device and channel are not asked for, because UpdateSignalParam keeps the default
            // file's rows by type, output and model alone.
            q.bind(1, typeName(key.type));
            q.bind(2, outputName(key.output));
            q.bind(3, DEFAULT_PARAM_FILE);
            q.bind(4, key.model);
            if (q.step() && !q.fieldIsNull(0))
                VResourceXml2Value(q.getStringField(0), params);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed); // a read cut short is not the whole answer
    }
    return MakeResult(kOk);
}

void DeleteParamFile(Connection *handle, const std::wstring &file, int output, TVKRESULT &result)
{
    CallConnection c(handle);
    if (!c.get()) {
        result = MakeResult(kNotOpen);
        return;
    }
    Connection &db = *c.get();
    result = RunAtomically(db, [&] {
        try {
            // Output 0 stands for every output of the file. The text for that case has no ?2, so
            // the second binding depends on the same test.
            auto rows = db.prepare(output != 0 ? "DELETE FROM PARAM_TABLE WHERE PARAM_FILE = ?1 AND SIGNAL_OUTPUT = ?2;"
                                               : "DELETE FROM PARAM_TABLE WHERE PARAM_FILE = ?1;");
            rows.bind(1, file);
            if (output != 0)
                rows.bind(2, outputName(output));
            rows.execDML();
            auto bindings = db.prepare("DELETE FROM SIGNAL_PARAM_FILE WHERE PARAM_FILE = ?1;");
            bindings.bind(1, file);
            bindings.execDML();
            // Deleting one output of the default file leaves the windows as they are, since that
            // file may still hold rows for other outputs. Deleting the whole default file, or
            // deleting from any other file, clears the name from the windows that use it; the
            // windows themselves stay.
            if (!(isDefaultFile(file) && output != 0)) {
                auto windows = db.prepare("UPDATE MODE_WINDOW SET PARAM_FILE = '' WHERE PARAM_FILE = ?1;");
                windows.bind(1, file);
                windows.execDML();
            }
        } catch (const CppSQLite3Exception &e) {
            DebugOutput(e.what());
            return MakeResult(kFailed);
        }
        return MakeResult(kOk);
    });
    ChangeRecord rec(L"DeleteParamFile");
    rec.text("filename", file);
    Replicate(result, rec);
}

// Names are appended to `files`, which is not cleared first. After a failure the names read so far
// remain in it, so the result must be checked before the list is used. The default file is never
// listed under its own name.
TVKRESULT EnumParamFile(Connection *handle, std::list<std::wstring> &files)
{
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    try {
        auto q = c.get()->prepare("SELECT DISTINCT PARAM_FILE FROM PARAM_TABLE WHERE PARAM_FILE != ?;");
        q.bind(1, DEFAULT_PARAM_FILE);
        while (q.step())
            if (!q.fieldIsNull(0))
                files.push_back(q.getStringField(0));
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed); // a read cut short is not the whole answer
    }
    return MakeResult(kOk);
}

// ---------------------------------------------------------------------------
// Scene membership
// ---------------------------------------------------------------------------

namespace {

// Adding and removing share this path: all rows are written as one change while the resources are
// sorted by type, then each type's table is queried for the entries to answer with. `results`
// gains one element per type, in ascending order of type, and covers the resources named in the
// call, not the scene's whole membership.
TVKRESULT SceneMembers(Connection *handle, const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                       std::list<TYPED_RESOURCE_LIST> &results, bool add)
{
    try {
        CallConnection c(handle);
        if (!c.get())
            return MakeResult(kNotOpen);
        Connection &db = *c.get();
        std::map<int, TVK_RESOURCE_LIST> byType;
        const TVKRESULT written = RunAtomically(db, [&] {
            // Members of a scene the table does not hold would be rows no
            // scene shows and no deletion clears: such a change is refused
            // as the scene's "not found", checked in the change's savepoint
            // so a deletion cannot come between.
            auto scene = db.prepare("SELECT 1 FROM RT_SCENE WHERE OID = ?;");
            scene.bind(1, sceneId);
            if (!scene.step())
                return MakeResult(kNotFound);
            // Prepared once and reused for each resource. The deletion goes by scene and resource
            // id only, so it has no third placeholder and the type is bound just when adding.
            auto st = db.prepare(add ? "REPLACE INTO RT_SCENE_WITH_RESOURCE (OID, RES_ID, RES_TYPE) VALUES ( ?, ?, ? );"
                                     : "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE OID = ? AND RES_ID = ?;");
            for (const auto &r : resources) {
                if (!r)
                    continue;
                // Collected whether or not the statement changes a row: removing a resource that
                // was not a member still has it looked up for the answer.
                byType[r->type].push_back(r);
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                st.reset();
                st.bind(1, sceneId);
                st.bind(2, r->oid);
                if (add)
                    st.bind(3, typeName(r->type));
                st.execDML();
            }
            return MakeResult(kOk);
        });
        // Rolled back: no member changed, so no record is answered as changed.
        if (StatusOf(written) == kNotFound)
            return written;
        // Every other failure of the write is narrowed to kNotDone, so the missing scene is the
        // only one a caller can tell apart here.
        if (StatusOf(written) != kOk)
            return MakeResult(kNotDone);
        for (auto &[type, list] : byType) {
            // Added before the query runs, so a type whose query finds nothing still appears, with
            // an empty list.
            results.emplace_back();
            results.back().type = type;
            TVK_RESOURCE_LIST request;
            // The query gets fresh records carrying only id, type, name and kvmID, so the caller's
            // own objects are not shared with it.
            for (const auto &r : list)
                request.push_back(std::make_shared<TVK_RESOURCE>(r->oid, type, r->name, r->kvmID));
            CTVKDB::GetInstance().GetTable(type)->QueryResource(db, false, request, results.back().entries, false);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kNotDone);
    }
    return MakeResult(kOk);
}

} // namespace

TVKRESULT AddRes2Scene(Connection *handle, const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                       std::list<TYPED_RESOURCE_LIST> &results)
{
    return SceneMembers(handle, sceneId, resources, results, true);
}

TVKRESULT RemoveResFromScene(Connection *handle, const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                             std::list<TYPED_RESOURCE_LIST> &results)
{
    return SceneMembers(handle, sceneId, resources, results, false);
}

// ---------------------------------------------------------------------------
// Output links and KVM function codes (always a connection of their own)
// ---------------------------------------------------------------------------

TVKRESULT EnumOutputLinkInfo(const std::wstring &deviceId, OUTPUT_LINK_MAP &links)
{
    try {
        CallConnection c(nullptr);
        if (!c.get())
            return MakeResult(kNotOpen);
        // The links are read from the far end: each INPORT row naming this device as its headwater
        // describes one port fed by it. The map is keyed by the headwater channel, the value tells
        // which port that is.
        auto q =
            c.get()->prepare("SELECT OID, CHANNEL, OUTPUT, HEADWATER_CHANNEL FROM INPORT WHERE HEADWATER_OID = ?;");
        q.bind(1, deviceId);
        while (q.step()) {
            // A row without a headwater channel would otherwise land in the map under a channel
            // that does not exist.
            if (q.fieldIsNull("HEADWATER_CHANNEL") || q.getIntField("HEADWATER_CHANNEL") == -1 || q.fieldIsNull("OID"))
                continue;
            // Rows with the same headwater channel share one entry. If two ports both name channel
            // 4, the one read later overwrites the id and channel of the earlier.
            OUTPUT_LINK_INFO &link = links[q.getIntField("HEADWATER_CHANNEL")];
            link.oid = q.getStringField("OID");
            link.channel = q.getIntField("CHANNEL", -1);
            // The column can name several outputs but a link holds one, so the first in the set's
            // order is taken. Without any code the entry keeps the output it had.
            const auto codes = Str2SignalOutputSet(q.getStringField("OUTPUT"));
            if (!codes.empty())
                link.output = *codes.begin();
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kNotDone);
    }
    return MakeResult(kOk);
}

namespace {

// Looks up with find because the map is const and a missing key must read as empty text.
std::wstring keyText(const KVM_KEY_MAP &m, const std::wstring &key)
{
    auto it = m.find(key);
    return it == m.end() ? std::wstring() : it->second;
}

} // namespace

// Whether a code was found shows only in `answer`: it holds FuncCode when a row matched and is
// empty otherwise, also after a failure.
TVKRESULT GetKVMCodeFromDB(const KVM_KEY_MAP &request, KVM_KEY_MAP &answer)
{
    answer.clear();
    try {
        CallConnection c(nullptr);
        if (!c.get())
            return MakeResult(kNotOpen);
        auto q = c.get()->prepare("SELECT CODE FROM KVM_FUNCCODEINFO WHERE FUNCID = ? AND DEVTYPE = ? AND "
                                  "MANUFACTURE = ? AND DEVSERIAL = ?;");
        // The function's id comes under another key here than in SetKVMCodeToDB, which reads
        // FuncID; both end up in the column FUNCID.
        q.bind(1, TextToInt(keyText(request, L"SetKvmOptionOid")));
        q.bind(2, TextToInt(keyText(request, KVMBOXEXTERNALDEVICE_PROP_TYPE)));
        q.bind(3, keyText(request, KVMBOXEXTERNALDEVICE_PROP_MANUFACTURE));
        q.bind(4, keyText(request, KVMBOXEXTERNALDEVICE_PROP_SERIAL));
        answer.clear();
        if (q.step())
            answer[L"FuncCode"] = q.getStringField(0);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        answer.clear();
        return MakeResult(kNotDone);
    }
    // Found or not, the plain 0, as SetKVMCodeToDB answers a stored code.
    return 0;
}

TVKRESULT SetKVMCodeToDB(const KVM_KEY_MAP &request)
{
    try {
        CallConnection c(nullptr);
        if (!c.get())
            return MakeResult(kNotOpen);
        // The columns besides CODE are the four that GetKVMCodeFromDB matches on, and both
        // functions convert them alike. A change to one conversion must be made in the other, or
        // stored codes are no longer found.
        auto st = c.get()->prepare("REPLACE INTO KVM_FUNCCODEINFO(FUNCID, DEVTYPE, MANUFACTURE, DEVSERIAL, CODE) "
                                   "VALUES(?, ?, ?, ?, ?)");
        st.bind(1, TextToInt(keyText(request, L"FuncID")));
        st.bind(2, TextToInt(keyText(request, KVMBOXEXTERNALDEVICE_PROP_TYPE)));
        st.bind(3, keyText(request, KVMBOXEXTERNALDEVICE_PROP_MANUFACTURE));
        st.bind(4, keyText(request, KVMBOXEXTERNALDEVICE_PROP_SERIAL));
        st.bind(5, keyText(request, L"FuncCode"));
        st.execDML();
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kNotDone);
    }
    // A stored code answers the plain 0, as callers have always read it.
    return 0;
}

// ---------------------------------------------------------------------------
// Parent groups of a mixed list
// ---------------------------------------------------------------------------

TVKRESULT QueryResourceParentGroup(Connection *handle, TVK_RESOURCE_LIST &resources,
                                   std::list<PARENT_GROUP_ENTRY> &entries)
{
    try {
        CallConnection c(handle);
        if (!c.get())
            return MakeResult(kNotOpen);
        std::map<int, TVK_RESOURCE_LIST> byType;
        for (auto &r : resources)
            if (r)
                byType[r->type].push_back(r);
        // The pointers now live in `byType`, and each type's list is handed back once its query is
        // done. Null entries are dropped and the order changes: types 5, 2, 5 come back as 2, 5,
        // 5. If a query throws, `resources` holds only the types finished before it.
        resources.clear();
        for (auto &[type, list] : byType) {
            CTVKDB::GetInstance().GetTable(type)->QueryResourceParentGroup(*c.get(), list, entries);
            // Splicing moves the list's nodes without copying them and leaves the source empty, so
            // it has to follow the query that reads the list.
            resources.splice(resources.end(), list);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kNotDone);
    }
    return MakeResult(kOk);
}

} // namespace resdb
