// Building and sending change records (see Replication_p.h). The resource
// lists inside "record" are written by the shared resource XML codec, the
// same one the master uses, so the peer reads them with its ordinary reader.
#include "Replication_p.h"
#include "Engine_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <vector>

namespace resdb {

ChangeRecord::ChangeRecord(const wchar_t *command)
{
    // m_root is only a handle into m_doc and is valid as long as this object lives.
    m_root = CreateRootElement(m_doc, "request");
    text("command", command);
}

ChangeRecord &ChangeRecord::text(const char *name, const std::wstring &value)
{
    pugi::xml_node child = m_root.child(name);
    if (!child)
        child = m_root.append_child(name);
    // Appends a text node and does not replace one: a second call with the same name adds its text
    // after the first.
    child.append_child(pugi::node_pcdata).set_value(pugi::as_utf8(value).c_str());
    return *this;
}

ChangeRecord &ChangeRecord::type(int code)
{
    pugi::xml_node child = m_root.child("type");
    if (!child)
        child = m_root.append_child("type");
    xml_write_resource_type(child, code);
    return *this;
}

std::wstring ChangeRecord::str() const { return SaveToWString(m_doc); }

// Only kOk itself opens the gate. The order of the tests matters: isNormal is checked for null
// before it is called, and the host is not asked at all after a failed write.
bool ReplicationOn(TVKRESULT result)
{
    const CTVKDB &engine = CTVKDB::GetInstance();
    return result == MakeResult(kOk) && engine.sendData && engine.isNormal && engine.isNormal();
}

namespace {

// The batch state of one thread. While holding is set, Replicate collects texts here; writes on
// other threads have their own copy and send at once.
struct HeldRecords {
    bool holding = false;
    std::vector<std::wstring> texts;
};
thread_local HeldRecords t_held;

void SendRecordText(const std::wstring &text)
{
    // Tested here again because SendChangeRecords arrives without passing the gate; with no
    // function set, the text is dropped.
    if (auto send = CTVKDB::GetInstance().sendData)
        send("RES_DATA", text.c_str());
}

} // namespace

// The gate is asked when the write happens; a held record is not put to it again when its batch is
// sent.
void Replicate(TVKRESULT result, const ChangeRecord &record)
{
    if (!ReplicationOn(result))
        return;
    try {
        // Turned into text now, so a held record does not depend on the caller's document, which
        // is gone by the end of the batch.
        std::wstring text = record.str();
        if (t_held.holding)
            t_held.texts.push_back(std::move(text));
        else
            SendRecordText(text);
    } catch (const std::exception &e) {
        DebugOutput(std::string("change record not sent: ") + e.what());
    }
}

void HoldChangeRecords()
{
    // Texts left over from an earlier batch on this thread must not go out with this one.
    t_held.texts.clear();
    t_held.holding = true;
}

std::vector<std::wstring> TakeHeldChangeRecords()
{
    std::vector<std::wstring> texts;
    // The swap empties the thread's list, and clearing the flag lets later writes send directly
    // again. Sending is left to the caller.
    texts.swap(t_held.texts);
    t_held.holding = false;
    return texts;
}

void SendChangeRecords(const std::vector<std::wstring> &texts)
{
    for (const auto &text : texts) {
        // The try is inside the loop, so one record that fails does not keep back those after it.
        try {
            SendRecordText(text);
        } catch (const std::exception &e) {
            DebugOutput(std::string("change record not sent: ") + e.what());
        }
    }
}

void DropHeldChangeRecords()
{
    t_held.texts.clear();
    t_held.holding = false;
}

namespace {

// A user record goes out with the password as stored (a salted hash), never
// with the text a client sent.
TVK_RESOURCE_PTR ForRecord(Connection &db, const TVK_RESOURCE_PTR &res)
{
    auto *user = dynamic_cast<USER_RESOURCE *>(res.get());
    if (!user)
        return res;
    // Works on a copy, so the caller's record keeps its password. It is cleared before the query:
    // if the read fails or finds no row, the record carries an empty password and not the client's
    // text.
    auto copy = std::make_shared<USER_RESOURCE>(*user);
    copy->password.clear();
    try {
        auto q = db.prepare("SELECT PASSWORD FROM RT_USER WHERE OID = ?;");
        q.bind(1, user->oid);
        if (q.step())
            copy->password = q.getStringField(0);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    return copy;
}

} // namespace

void ReplicateTypedList(Connection &db, TVKRESULT result, const wchar_t *command, const std::wstring *user,
                        const TVK_RESOURCE_PTR &res, const std::wstring &groupId, bool detail)
{
    // Replicate asks the gate again; asking here as well saves the query and the building of the
    // document while nothing would be sent.
    if (!ReplicationOn(result) || !res)
        return;
    ChangeRecord rec(command);
    if (user)
        rec.text("user", *user);
    TYPED_LIST_WITH_GROUP_LIST lists(1);
    lists.front().type = res->type;
    lists.front().detail = detail;
    lists.front().entries.push_back(ForRecord(db, res));
    lists.front().groupid = groupId;
    {
        // Device credentials never leave in a change record: the peer keeps
        // its own for a masked value, as for a client's change.
        ScopedSecretMask mask;
        xml_write_tresource_group_list(rec.root(), "record", lists);
    }
    // The mask may end before this call: the values were already written into the document under
    // it, and only that document is turned into text here.
    Replicate(result, rec);
}

// Carries the full record and not just its id. For a user, the stored hash can be read only while
// the row still exists; after the deletion the password goes out empty.
void ReplicateDelete(Connection &db, TVKRESULT result, const std::wstring &user, const TVK_RESOURCE_PTR &res,
                     const std::wstring &groupId)
{
    if (!ReplicationOn(result) || !res)
        return;
    ChangeRecord rec(L"DelRes");
    rec.text("user", user);
    std::list<RESOURCE_GROUP_ITEM> items(1);
    items.front().resources.push_back(ForRecord(db, res));
    items.front().groupid = groupId;
    xml_write_group_resources_list(rec.root(), "record", items);
    Replicate(result, rec);
}

// Needs no connection because the record is passed on as given, without ForRecord, and the request
// has no "user" child.
void ReplicateMove(TVKRESULT result, const TVK_RESOURCE_PTR &res, const std::wstring &groupId)
{
    if (!ReplicationOn(result) || !res)
        return;
    ChangeRecord rec(L"MovRes");
    std::list<GROUP_OID_ITEM> items(1);
    items.front().groupid = groupId;
    items.front().oids.push_back(res);
    xml_write_group_oid_list(rec.root(), "record", items);
    Replicate(result, rec);
}

} // namespace resdb
