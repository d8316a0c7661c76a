// The signal-polling table (see SignalPollTable_p.h).
#include "SignalPollTable_p.h"

namespace resdb {

using namespace tables;

// Keeps a polling list as one RT_SIGNALPOLL row: WriteVDataPollingList packs the items into the
// POLLING_LIST column and ReadVDataPollingList unpacks them. Add and modify therefore rewrite the
// whole sequence with a single statement and have no item rows to keep in step. The base reads are
// left to the base class.
void CSignalPoolResourceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                 const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    // The type code comes from the object, which the constructor set to RT_SIGNALPOLL.
    p->type = typeCode();
    ReadOidAndName(q, *p);
    p->interval = uint32_t(IntOr(q, 2, 0));
    ReadVDataPollingList(q.getStringField(3), p->items);
    res = p;
}

void CSignalPoolResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                           TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // Remains the answer when the record is null or of another type; no write is started then.
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(res);
    if (!p)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT INTO RT_SIGNALPOLL (OID, NAME, DEFAULT_TIME, POLLING_LIST, GROUPID) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, p->oid);
        st.bind(2, p->name);
        st.bind(3, AsInt(p->interval));
        st.bind(4, WriteVDataPollingList(p->items));
        st.bind(5, groupId);
        st.execDML();
    });
}

void CSignalPoolResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                              std::wstring &group)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(res);
    if (!p)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare("UPDATE RT_SIGNALPOLL SET NAME = ?, DEFAULT_TIME = ?, POLLING_LIST = ? WHERE OID = ?;");
        st.bind(1, p->name);
        st.bind(2, AsInt(p->interval));
        st.bind(3, WriteVDataPollingList(p->items));
        st.bind(4, p->oid);
        // A modify of an id that has no row is a failure, not a silent no-op.
        if (st.execDML() == 0)
            throw MissingRow();
        // Reached only when the update found a row, so group is left as it was for an unknown id.
        GetGroupId(db, p->oid, group);
    });
}

void CSignalPoolResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                              TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        // Shares the savepoint with the base delete below, so these rows come back if that one
        // fails.
        DeleteWhere(db, "DELETE FROM SIGNALPOOL WHERE OID = ?;", res->oid);
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        // Without the throw a failure reported in r would let the savepoint close normally, and
        // the SIGNALPOOL rows would be gone while the polling list stayed.
        if (!Succeeded(r))
            throw std::runtime_error("signal-polling delete failed");
    });
}

} // namespace resdb
