// Model descriptions, matrix scripts and custom data.
#include "SideStores_p.h"
#include "Engine_p.h"
#include "Replication_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace resdb {

namespace {

// One side-store write: status 0 unless the statement fails; the connection is
// the caller's batch or one of our own; the write is atomic; the change record
// goes out on success.
template <class Fn> void SideWrite(Connection *handle, TVKRESULT &result, const ChangeRecord *record, Fn &&fn)
{
    result = MakeResult(kOk);
    try {
        CallConnection c(handle);
        if (!c.get()) {
            result = MakeResult(kNotOpen);
            return;
        }
        result = RunAtomically(*c.get(), [&] {
            try {
                fn(*c.get());
                return MakeResult(kOk);
            } catch (const CppSQLite3Exception &e) {
                DebugOutput(e.what());
                return MakeResult(kFailed);
            }
        });
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        result = MakeResult(kFailed);
    }
    if (record)
        Replicate(result, *record);
}

std::string orJoin(const char *condition, size_t n)
{
    std::string sql;
    for (size_t i = 0; i < n; ++i)
        sql += (i ? " OR " : "") + std::string(condition);
    return sql;
}

} // namespace

std::wstring EscapeLike(const std::wstring &text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'%' || c == L'_' || c == L'\\')
            out += L'\\';
        out += c;
    }
    return out;
}

int TextToInt(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return int(value);
}

// ---------------------------------------------------------------------------
// Model descriptions
// ---------------------------------------------------------------------------

TVKRESULT EnumTVKModel(Connection *handle, const std::set<int> &types, ModelMap &out)
{
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    Connection &db = *c.get();
    // Both reads are tried; a read cut short fails the answer.
    TVKRESULT result = MakeResult(kOk);
    if (types.count(RT_MATRIX)) {
        try {
            auto q = db.prepare("SELECT MODEL FROM MATRIX_SCRIPT;");
            while (q.step())
                if (!q.fieldIsNull(0))
                    out[RT_MATRIX].push_back(q.getStringField(0));
        } catch (const std::exception &e) {
            DebugOutput(e.what());
            result = MakeResult(kFailed);
        }
    }
    if (types.empty())
        return result;
    try {
        auto q = db.prepare("SELECT TYPE, MODEL FROM XML_UI WHERE " + orJoin("TYPE = ?", types.size()) + ";");
        int p = 1;
        for (int t : types)
            q.bind(p++, typeName(t));
        while (q.step()) {
            const int code = Str2ResourceType(q.getStringField(0).c_str());
            if (code != 0 && !q.fieldIsNull(1))
                out[code].push_back(q.getStringField(1));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        result = MakeResult(kFailed);
    }
    return result;
}

TVKRESULT GetXmlUI(Connection *handle, const XmlUIKeys &keys, XmlUIMap &out)
{
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    if (keys.empty())
        return MakeResult(kOk);
    try {
        // Long request lists are split so no statement passes the parameter limit.
        auto it = keys.begin();
        while (it != keys.end()) {
            std::vector<std::pair<int, std::wstring>> part;
            for (; it != keys.end() && part.size() * 2 + 2 <= kMaxSqlParams; ++it)
                part.push_back(*it);
            auto q =
                c.get()->prepare("SELECT * FROM XML_UI WHERE " + orJoin("(MODEL = ? AND TYPE = ?)", part.size()) + ";");
            int p = 1;
            for (const auto &[type, model] : part) {
                q.bind(p++, model);
                q.bind(p++, typeName(type));
            }
            const int colType = q.fieldIndex("TYPE"), colModel = q.fieldIndex("MODEL"), colXml = q.fieldIndex("XML");
            while (q.step()) {
                const int code = Str2ResourceType(q.getStringField(colType).c_str());
                if (code != 0 && !q.fieldIsNull(colModel) && !q.fieldIsNull(colXml))
                    out[code].emplace_back(q.getStringField(colModel), q.getStringField(colXml));
            }
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed); // a read cut short is not the whole answer
    }
    return MakeResult(kOk);
}

void UpdateXmlUI(Connection *handle, int type, const std::wstring &model, const std::wstring &xml, TVKRESULT &result)
{
    ChangeRecord rec(L"UpdateXmlUI");
    rec.type(type).text("model", model).text("xml", xml);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        auto st = db.prepare("REPLACE INTO XML_UI (TYPE, MODEL, XML) VALUES ( ?, ?, ? );");
        st.bind(1, typeName(type));
        st.bind(2, model);
        st.bind(3, xml);
        st.execDML();
    });
}

void DeleteXmlUI(Connection *handle, int type, const std::wstring &model, TVKRESULT &result)
{
    ChangeRecord rec(L"DelXmlUI");
    rec.type(type).text("model", model);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        auto st = db.prepare("DELETE FROM XML_UI WHERE MODEL = ? AND TYPE = ?;");
        st.bind(1, model);
        st.bind(2, typeName(type));
        st.execDML();
    });
}

// ---------------------------------------------------------------------------
// Matrix scripts and custom data: keyed text pairs
// ---------------------------------------------------------------------------

namespace {

// Reads (key, value) rows for the keys of the list; the list is replaced only
// once every statement has run, so a failure leaves it as it was.
TVKRESULT ReadPairs(Connection *handle, TEXT_PAIR_LIST &list, const char *select, const char *condition, bool likeKeys)
{
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    if (list.empty())
        return MakeResult(kFailed);
    TEXT_PAIR_LIST answer;
    // Keys are unique in these tables: a key seen is its row seen (a set of
    // whole rows held a second copy of every value read).
    std::set<std::wstring> seen;
    try {
        auto it = list.begin();
        while (it != list.end()) {
            std::vector<std::wstring> part;
            for (; it != list.end() && part.size() < kMaxSqlParams; ++it)
                part.push_back(likeKeys ? L"%" + EscapeLike(it->first) + L"%" : it->first);
            auto q = c.get()->prepare(std::string(select) + orJoin(condition, part.size()) + ";");
            for (size_t i = 0; i < part.size(); ++i)
                q.bind(int(i + 1), part[i]);
            while (q.step()) {
                if (q.fieldIsNull(0))
                    continue;
                std::wstring key = q.getStringField(0);
                // Rows of later batches can repeat rows already read.
                if (seen.insert(key).second)
                    answer.emplace_back(std::move(key), q.getStringField(1));
            }
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed);
    }
    list.swap(answer);
    return MakeResult(kOk);
}

} // namespace

TVKRESULT GetMatrixScript(Connection *handle, TEXT_PAIR_LIST &list)
{
    return ReadPairs(handle, list, "SELECT MODEL, SCRIPT FROM MATRIX_SCRIPT WHERE ", "MODEL = ?", false);
}

void UpdateMatrixScript(Connection *handle, const std::wstring &model, const std::wstring &script, TVKRESULT &result)
{
    ChangeRecord rec(L"UpdateMatrixScript");
    rec.text("model", model).text("xml", script);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        auto st = db.prepare("REPLACE INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( ?, ? );");
        st.bind(1, model);
        st.bind(2, script);
        st.execDML();
    });
}

void DeleteMatrixScript(Connection *handle, const std::wstring &model, TVKRESULT &result)
{
    ChangeRecord rec(L"DelMaxtrixScript");
    rec.text("model", model);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        auto st = db.prepare("DELETE FROM MATRIX_SCRIPT WHERE MODEL = ?;");
        st.bind(1, model);
        st.execDML();
    });
}

void UpdateCustomData(Connection *handle, const std::wstring &key, const std::wstring &data, TVKRESULT &result,
                      const std::wstring &owner)
{
    // The owner is this master's own bookkeeping: the change record stays
    // as joined masters read it, and their copy belongs to the system.
    ChangeRecord rec(L"UpdateCustomData");
    rec.text("oid", key).text("data", data);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        auto st = db.prepare("REPLACE INTO CUSTOM_DATA (OID, DATA, OWNER, BYTES) "
                             "VALUES ( ?1, ?2, ?3, length(CAST(?1 AS BLOB)) + length(CAST(?2 AS BLOB)) );");
        st.bind(1, key);
        st.bind(2, data);
        st.bind(3, owner);
        st.execDML();
    });
}

TVKRESULT CustomDataUsage(Connection *handle, const std::wstring &owner, const std::wstring &key, std::uint64_t &keys,
                          std::uint64_t &bytes, std::uint64_t &keyBytes, std::uint64_t &freeBytes,
                          std::wstring &keyOwner, bool &keyStored)
{
    keys = bytes = freeBytes = 0;
    keyBytes = ~std::uint64_t{0};
    keyOwner.clear();
    keyStored = false;
    std::error_code ec;
    const std::filesystem::path db = CTVKDB::GetInstance().databasePath();
    const auto space = std::filesystem::space(db.has_parent_path() ? db.parent_path() : db, ec);
    if (!ec)
        freeBytes = space.available;
    CallConnection c(handle);
    if (!c.get())
        return MakeResult(kNotOpen);
    try {
        auto q = c.get()->prepare("SELECT count(*), total(BYTES) FROM CUSTOM_DATA WHERE OWNER = ?;");
        q.bind(1, owner);
        if (q.step()) {
            keys = static_cast<std::uint64_t>(q.getInt64Field(0));
            bytes = static_cast<std::uint64_t>(q.getInt64Field(1));
        }
        auto k = c.get()->prepare("SELECT OWNER, BYTES FROM CUSTOM_DATA WHERE OID = ?;");
        k.bind(1, key);
        if (k.step()) {
            keyStored = true;
            keyOwner = k.fieldIsNull(0) ? std::wstring() : k.getStringField(0);
            if (keyOwner == owner)
                keyBytes = k.fieldIsNull(1) ? 0 : static_cast<std::uint64_t>(k.getInt64Field(1));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed);
    }
    return MakeResult(kOk);
}

namespace {

// The bytes of keys and values the rows of the keys hold, from their stored
// sizes in the key and size index (no value's pages are read); a row
// without one (written by a library that kept none) is measured. False
// when a statement failed.
bool StoredBytesOf(Connection &db, const TEXT_PAIR_LIST &list, bool exact, std::uint64_t &bytes)
{
    bytes = 0;
    const char *condition = exact ? "OID = ?" : "OID LIKE ? ESCAPE '\\'";
    auto it = list.begin();
    while (it != list.end()) {
        std::vector<std::wstring> part;
        for (; it != list.end() && part.size() < kMaxSqlParams; ++it)
            part.push_back(exact ? it->first : L"%" + EscapeLike(it->first) + L"%");
        const std::string where = orJoin(condition, part.size());
        auto q = db.prepare("SELECT total(BYTES), count(*) - count(BYTES) FROM CUSTOM_DATA WHERE " + where + ";");
        for (size_t i = 0; i < part.size(); ++i)
            q.bind(int(i + 1), part[i]);
        if (!q.step())
            return false;
        bytes += static_cast<std::uint64_t>(q.getInt64Field(0));
        if (q.getInt64Field(1) == 0)
            continue;
        auto unsized = db.prepare("SELECT total(length(CAST(OID AS BLOB)) + length(CAST(DATA AS BLOB))) FROM "
                                  "CUSTOM_DATA WHERE BYTES IS NULL AND (" +
                                  where + ");");
        for (size_t i = 0; i < part.size(); ++i)
            unsized.bind(int(i + 1), part[i]);
        if (!unsized.step())
            return false;
        bytes += static_cast<std::uint64_t>(unsized.getInt64Field(0));
    }
    return true;
}

} // namespace

TVKRESULT GetCustomData(Connection *handle, TEXT_PAIR_LIST &list, bool exact)
{
    {
        CallConnection c(handle);
        if (!c.get())
            return MakeResult(kNotOpen);
        std::uint64_t stored = 0;
        try {
            if (!StoredBytesOf(*c.get(), list, exact, stored))
                return MakeResult(kFailed);
        } catch (const std::exception &e) {
            DebugOutput(e.what());
            return MakeResult(kFailed);
        }
        if (stored > kCustomDataAnswerBytes)
            return MakeResult(kAnswerTooLarge);
    }
    // A key is matched as text: its '%' and '_' are escaped, so they match
    // only themselves; letters match without case, as LIKE does.
    return exact ? ReadPairs(handle, list, "SELECT OID, DATA FROM CUSTOM_DATA WHERE ", "OID = ?", false)
                 : ReadPairs(handle, list, "SELECT OID, DATA FROM CUSTOM_DATA WHERE ", "OID LIKE ? ESCAPE '\\'", true);
}

void DeleteCustomData(Connection *handle, const std::wstring &key, TVKRESULT &result, bool prefix)
{
    ChangeRecord rec(L"DelCustomData");
    rec.text("oid", key);
    SideWrite(handle, result, &rec, [&](Connection &db) {
        // The prefix form compares the leading characters exactly: a wall id
        // with '_' or '%' in it removes only its own keys.
        auto st = db.prepare(prefix ? "DELETE FROM CUSTOM_DATA WHERE substr(OID, 1, length(?1)) = ?1;"
                                    : "DELETE FROM CUSTOM_DATA WHERE OID = ?;");
        st.bind(1, key);
        st.execDML();
    });
}

void DeleteCustomDataOf(Connection &db, const std::wstring &owner)
{
    if (owner.empty())
        return; // the system's values belong to no account
    auto st = db.prepare("DELETE FROM CUSTOM_DATA WHERE OWNER = ?;");
    st.bind(1, owner);
    st.execDML();
}

} // namespace resdb
