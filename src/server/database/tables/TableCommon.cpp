// Shared machinery of the table classes (see TableCommon_p.h).
#include "TableCommon_p.h"
#include "Engine_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <mutex>
#include <sstream>

namespace resdb {
namespace tables {

const wchar_t* const kAdminId = L"RT_USER.admin";

bool IsAdminId(const std::wstring& userId) { return iequals(userId, kAdminId); }

TVKRESULT AtomicWrite(Connection& db, const std::function<void()>& body)
{
    try {
        CppSQLite3Savepoint sp(db);
        body();
        sp.release();
        return kResultOk;
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.what());
        return CTVKResourceTable::MapConstraintError(e.what());
    } catch (const MissingRow&) {
        return kResultWrongRecord;
    } catch (const std::exception& e) {
        DebugOutput(e.what());
        return kResultFailed;
    } catch (...) {
        return kResultFailed;
    }
}

std::string SafeTableName(int type)
{
    if (type == RT_NOTSUPPORTED)
        return {};
    const wchar_t* name = ResourceType2Str(type);
    if (!name || !*name)
        return {};
    std::wstring n(name);
    if (iequals(n, L"RT_NOTSUPPORTED") || Str2ResourceType(name) != type)
        return {};
    return toUtf8(n);
}

std::string SafeTableName(const std::wstring& typeName)
{
    return SafeTableName(Str2ResourceType(typeName.c_str()));
}

// ---------------------------------------------------------------------------
// Simple text forms
// ---------------------------------------------------------------------------

std::vector<std::wstring> SplitSlash(const std::wstring& text)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::wstring WindowTypeListText(const std::set<int32_t>& types)
{
    std::wstring out;
    for (int32_t t : types) {
        out += WindowType2Str(t);
        out += L'/';
    }
    return out;
}

std::set<int32_t> ReadWindowTypeList(const std::wstring& text)
{
    std::set<int32_t> out;
    for (const auto& piece : SplitSlash(text))
        out.insert(Str2WindowType(piece.c_str()));
    return out;
}

std::wstring NumberListText(const std::set<uint32_t>& numbers)
{
    std::wstring out;
    for (uint32_t n : numbers)
        out += std::to_wstring(n) + L"/";
    return out;
}

std::set<uint32_t> ReadNumberList(const std::wstring& text)
{
    std::set<uint32_t> out;
    for (const auto& piece : SplitSlash(text)) {
        wchar_t* end = nullptr;
        unsigned long long v = std::wcstoull(piece.c_str(), &end, 10);
        if (end != piece.c_str() && v <= 0xFFFFFFFFull)
            out.insert(uint32_t(v));
    }
    return out;
}

// ---------------------------------------------------------------------------
// VResource/VData envelope
// ---------------------------------------------------------------------------

namespace {

using Node = pugi::xml_node;

std::string U8(const std::wstring& s) { return toUtf8(s); }
std::wstring W(const char* s) { return fromUtf8(s ? s : ""); }

// A new document with the envelope; returns the VData element.
Node Envelope(pugi::xml_document& doc)
{
    Node root = doc.append_child("VResource");
    root.append_attribute("version") = 1;
    return root.append_child("VData");
}

std::string Save(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// The VData element of a stored text; null when empty or not XML.
Node Open(pugi::xml_document& doc, const std::wstring& text)
{
    if (text.empty())
        return {};
    const std::string u = U8(text);
    if (!doc.load_buffer(u.data(), u.size(), pugi::parse_default, pugi::encoding_utf8))
        return {};
    return doc.document_element().child("VData");
}

void Text(Node parent, const char* name, const std::wstring& value)
{
    parent.append_child(name).text().set(U8(value).c_str());
}
std::wstring ChildText(Node parent, const char* name) { return W(parent.child(name).text().get()); }

void WriteMapItems(Node vdata, const StringMap& map)
{
    for (const auto& [k, v] : map) {
        Node item = vdata.append_child("item");
        Text(item, "first", k);
        Text(item, "second", v);
    }
}
void ReadMapItems(Node vdata, StringMap& map)
{
    for (Node item : vdata.children("item"))
        map.emplace(ChildText(item, "first"), ChildText(item, "second"));
}

void WriteOptionValue(Node item, const DEVICE_OPTION_VALUE& v)
{
    Text(item, "oid", v.oid);
    Text(item, "value", v.value);
    Text(item, "color_r", v.color_r);
    Text(item, "color_g", v.color_g);
    Text(item, "color_b", v.color_b);
    Text(item, "portlink", v.portlink);
}
void ReadOptionValue(Node item, DEVICE_OPTION_VALUE& v)
{
    v.oid = ChildText(item, "oid");
    v.value = ChildText(item, "value");
    v.color_r = ChildText(item, "color_r");
    v.color_g = ChildText(item, "color_g");
    v.color_b = ChildText(item, "color_b");
    v.portlink = ChildText(item, "portlink");
}

} // namespace

std::string WriteVDataStringMap(const StringMap& map)
{
    pugi::xml_document doc;
    WriteMapItems(Envelope(doc), map);
    return Save(doc);
}

void ReadVDataStringMap(const std::wstring& text, StringMap& map)
{
    map.clear();
    pugi::xml_document doc;
    ReadMapItems(Open(doc, text), map);
}

std::string WriteVDataStringSet(const std::set<std::wstring>& set)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& s : set)
        v.append_child("item").text().set(U8(s).c_str());
    return Save(doc);
}

void ReadVDataStringSet(const std::wstring& text, std::set<std::wstring>& set)
{
    set.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item"))
        set.insert(W(item.text().get()));
}

std::string WriteVDataStringList(const std::list<std::wstring>& list)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& s : list)
        v.append_child("item").text().set(U8(s).c_str());
    return Save(doc);
}

void ReadVDataStringList(const std::wstring& text, std::list<std::wstring>& list)
{
    list.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item"))
        list.push_back(W(item.text().get()));
}

std::string WriteVDataMapOfMaps(const std::map<std::wstring, StringMap>& map)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& [k, inner] : map) {
        Node item = v.append_child("item");
        Text(item, "first", k);
        WriteMapItems(item.append_child("second"), inner);
    }
    return Save(doc);
}

void ReadVDataMapOfMaps(const std::wstring& text, std::map<std::wstring, StringMap>& map)
{
    map.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item"))
        ReadMapItems(item.child("second"), map[ChildText(item, "first")]);
}

std::string WriteVDataCubeDesktop(const std::list<CUBE_DESKTOP>& list)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& d : list) {
        Node item = v.append_child("item");
        item.append_attribute("x") = d.cell.x;
        item.append_attribute("y") = d.cell.y;
        item.append_attribute("desktop") = d.desktop;
    }
    return Save(doc);
}

void ReadVDataCubeDesktop(const std::wstring& text, std::list<CUBE_DESKTOP>& list)
{
    list.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item")) {
        CUBE_DESKTOP d;
        d.cell.x = item.attribute("x").as_uint();
        d.cell.y = item.attribute("y").as_uint();
        d.desktop = item.attribute("desktop").as_int();
        list.push_back(d);
    }
}

std::string WriteVDataOptionValues(const std::list<DEVICE_OPTION_VALUE>& list)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& o : list)
        WriteOptionValue(v.append_child("item"), o);
    return Save(doc);
}

void ReadVDataOptionValues(const std::wstring& text, std::list<DEVICE_OPTION_VALUE>& list)
{
    list.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item")) {
        DEVICE_OPTION_VALUE o;
        ReadOptionValue(item, o);
        list.push_back(o);
    }
}

std::string WriteVDataDevParam(const std::list<NERK_DEVICE_CHANNEL_PARAM>& list)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& dev : list) {
        Node item = v.append_child("item");
        Text(item, "deviceid", dev.deviceid);
        item.append_child("type").text().set(U8(ResourceType2Str(dev.type)).c_str());
        Node params = item.append_child("params");
        for (const auto& p : dev.params) {
            Node pi = params.append_child("item");
            Text(pi, "channelDevID", p.channelDevID);
            Text(pi, "channel", p.channel);
            Text(pi, "channelType", p.channelType);
            pi.append_child("isInput").text().set(U8(Bool2Str(p.isInput)).c_str());
            Node values = pi.append_child("value");
            for (const auto& o : p.value)
                WriteOptionValue(values.append_child("item"), o);
        }
    }
    return Save(doc);
}

void ReadVDataDevParam(const std::wstring& text, std::list<NERK_DEVICE_CHANNEL_PARAM>& list)
{
    list.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item")) {
        NERK_DEVICE_CHANNEL_PARAM dev;
        dev.deviceid = ChildText(item, "deviceid");
        dev.type = Str2ResourceType(ChildText(item, "type").c_str());
        for (Node pi : item.child("params").children("item")) {
            NERK_CHANNEL_PARAM p;
            p.channelDevID = ChildText(pi, "channelDevID");
            p.channel = ChildText(pi, "channel");
            p.channelType = ChildText(pi, "channelType");
            p.isInput = Str2Bool(ChildText(pi, "isInput").c_str());
            for (Node vi : pi.child("value").children("item")) {
                DEVICE_OPTION_VALUE o;
                ReadOptionValue(vi, o);
                p.value.push_back(o);
            }
            dev.params.push_back(p);
        }
        list.push_back(dev);
    }
}

std::string WriteSpathRoadText(const std::list<WND_SPATH_NODE>& road)
{
    pugi::xml_document doc;
    xml_write_spathroad(Envelope(doc), road);
    return Save(doc);
}

void ReadSpathRoadText(const std::wstring& text, std::list<WND_SPATH_NODE>& road)
{
    road.clear();
    pugi::xml_document doc;
    Node v = Open(doc, text);
    if (v)
        xml_read_spathroad(v, road);
}

std::string WriteVDataFuncList(const std::list<DEVICE_FUNC_INFO>& list)
{
    pugi::xml_document doc;
    Node v = Envelope(doc);
    for (const auto& f : list) {
        Node item = v.append_child("item");
        Text(item, "funcid", f.funcid);
        Text(item, "funcname", f.funcname);
        Text(item, "deviceid", f.deviceid);
        item.append_child("type").text().set(f.type);
        Text(item, "jsonvalue", f.jsonvalue);
    }
    return Save(doc);
}

void ReadVDataFuncList(const std::wstring& text, std::list<DEVICE_FUNC_INFO>& list)
{
    list.clear();
    pugi::xml_document doc;
    for (Node item : Open(doc, text).children("item")) {
        DEVICE_FUNC_INFO f;
        f.funcid = ChildText(item, "funcid");
        f.funcname = ChildText(item, "funcname");
        f.deviceid = ChildText(item, "deviceid");
        f.type = item.child("type").text().as_int();
        f.jsonvalue = ChildText(item, "jsonvalue");
        list.push_back(f);
    }
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

int ForEachIdBatch(Connection& db, const std::string& head, const std::string& column,
                   const std::vector<std::wstring>& ids, size_t perStatement,
                   const std::function<void(SqlStatement&)>& onRow)
{
    int changed = 0;
    if (perStatement == 0)
        perStatement = 1;
    for (size_t start = 0; start < ids.size(); start += perStatement) {
        const size_t n = std::min(perStatement, ids.size() - start);
        std::string sql = head;
        for (size_t i = 0; i < n; ++i)
            sql += (i == 0 ? " " : " OR ") + column + " = ?";
        sql += ";";
        auto st = db.prepare(sql);
        for (size_t i = 0; i < n; ++i)
            st.bind(int(i + 1), ids[start + i]);
        if (onRow) {
            while (st.step())
                onRow(st);
        } else {
            changed += st.execDML();
        }
    }
    return changed;
}

int DeleteWhere(Connection& db, const std::string& sql, const std::wstring& id)
{
    auto st = db.prepare(sql);
    st.bind(1, id);
    return st.execDML();
}

int IntByName(SqlStatement& q, const char* name, int def)
{
    const int col = q.fieldIndex(name);
    if (col < 0 || q.fieldIsNull(col))
        return def;
    return q.getIntField(col);
}

bool TextByName(SqlStatement& q, const char* name, std::wstring& out)
{
    const int col = q.fieldIndex(name);
    if (col < 0)
        return false;
    out = q.getStringField(col);
    return true;
}

uint32_t TakeUintId(CTVKResourceTable& table, Connection& db, uint32_t kvmID)
{
    return kvmID != 0 ? kvmID : table.NextUintId(db);
}

CTVKResourceTable* TableFor(int type)
{
    // The engine's object when it has one for the code; otherwise (a table
    // used before start-up, as in the table tests) one object per code for
    // the whole process, made on first use. Table objects keep no per-call
    // state, so sharing them is safe.
    if (CTVKResourceTable* engine = CTVKDB::GetInstance().GetTable(type); engine && engine->typeCode() == type)
        return engine;
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CTVKResourceTable>> own;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = own.find(type);
    if (it == own.end()) {
        auto table = CreateTypedTable(type);
        if (!table)
            table = std::make_unique<CTVKResourceTable>(type);
        it = own.emplace(type, std::move(table)).first;
    }
    return it->second.get();
}

} // namespace tables
} // namespace resdb
