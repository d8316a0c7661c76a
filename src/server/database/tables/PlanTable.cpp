// The plan table (see PlanTable_p.h).
#include "PlanTable_p.h"
#include "UserRightTable_p.h"

namespace resdb {

using namespace tables;

namespace {

// Joins the entries with a slash between them and none at the end: "a" and "b" give "a/b". An
// entry that contains a slash would come back from ReadListText as two.
std::wstring ListText(const std::list<std::wstring> &list)
{
    std::wstring out;
    for (const auto &e : list) {
        if (!out.empty())
            out += L'/';
        out += e;
    }
    return out;
}

// An empty text is an empty list (it was written from one).
std::list<std::wstring> ReadListText(const std::wstring &text)
{
    auto pieces = SplitSlash(text);
    return std::list<std::wstring>(pieces.begin(), pieces.end());
}

} // namespace

// The set yields the days in ascending order without repeats, so equal sets give equal texts.
// Unlike in ListText, a slash follows each day, the last one too.
std::wstring WeekText(const std::set<uint32_t> &days)
{
    std::wstring out;
    for (uint32_t d : days) {
        out += Week2Str(int(d));
        out += L'/';
    }
    return out;
}

// Reverses WeekText; a day named twice in the text is held once.
std::set<uint32_t> ReadWeekText(const std::wstring &text)
{
    std::set<uint32_t> out;
    for (const auto &piece : SplitSlash(text))
        out.insert(uint32_t(Str2Week(piece.c_str())));
    return out;
}

// GetBaseResource reads MANUAL and REPEAT as positions 2 and 3, so the order of this list matters.
void CPlanResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT OID, NAME, MANUAL, REPEAT FROM RT_PLAN"; }

void CPlanResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<BASE_PLAN_RESOURCE>();
    p->type = RT_PLAN;
    ReadOidAndName(q, *p);
    p->manual = ReadFlag(q.getStringField(2));
    p->repeat = ReadFlag(q.getStringField(3));
    p->order = IntByName(q, "ORDER", -1);
    res = p;
}

// Reads the plan row by position, in the table's column order: 2 to 6, then 8 and 9. Position 7 is
// not read. The steps come from PLAN_EVENT through a query of their own.
void CPlanResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->type = RT_PLAN;
    ReadOidAndName(q, *p);
    p->manual = ReadFlag(q.getStringField(2));
    p->repeat = ReadFlag(q.getStringField(3));
    p->order = IntByName(q, "ORDER", -1);
    p->wallid = q.getStringField(6);
    p->week = ReadWeekText(q.getStringField(4));
    p->schedule = q.getStringField(5);
    // A failure while reading steps is logged and not passed on; the plan is returned with the
    // steps read up to then.
    try {
        // No step number is stored, so the order of the rowids is the order of the steps.
        // WriteSteps inserts them in sequence order for this reason.
        auto e = db.prepare(
            "SELECT TYPE, MILLISECONDS, RESOURCE_ID, OPTICS_TYPE FROM PLAN_EVENT WHERE OID = ? ORDER BY rowid;");
        e.bind(1, p->oid);
        while (e.step()) {
            // A step without a target is skipped, and the later ones move up.
            if (e.fieldIsNull(2))
                continue;
            PLAN_EVENT ev;
            ev.action = Str2PlanEventType(e.getStringField(0).c_str());
            ev.milliseconds = uint32_t(IntOr(e, 1, 0));
            ev.targetId = e.getStringField(2);
            ev.opticsType = e.getStringField(3);
            p->sequence.push_back(ev);
        }
    } catch (const std::exception &ex) {
        DebugOutput(ex.what());
    }
    p->user = q.getStringField(8);
    p->list = ReadListText(q.getStringField(9));
    res = p;
}

// Deletes the stored steps and inserts the whole sequence again, which keeps rowid order equal to
// step order even if a step was moved or put in between. Callers run it inside their AtomicWrite
// block, so the delete and the inserts belong to one write.
void CPlanResourceTable::WriteSteps(Connection &db, const PLAN_RESOURCE &p)
{
    DeleteWhere(db, "DELETE FROM PLAN_EVENT WHERE OID = ?;", p.oid);
    auto st = db.prepare(
        "INSERT INTO PLAN_EVENT (OID, TYPE, MILLISECONDS, RESOURCE_ID,OPTICS_TYPE) VALUES ( ?, ?, ?, ? ,?);");
    for (const auto &ev : p.sequence) {
        st.reset();
        st.bind(1, p.oid);
        st.bind(2, std::wstring(PlanEventType2Str(ev.action)));
        st.bind(3, AsInt(ev.milliseconds));
        st.bind(4, ev.targetId);
        st.bind(5, ev.opticsType);
        st.execDML();
    }
}

void CPlanResourceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<PLAN_RESOURCE>(res);
    // The result set above stands if the record is not a plan, and nothing is written.
    if (!p)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare("INSERT INTO RT_PLAN (OID, NAME, MANUAL, REPEAT, WEEK, SCHEDULE, WALL_ID, GROUPID, "
                             "USER_ID,LIST_EXTRASCHEDULE, [ORDER]) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        st.bind(1, p->oid);
        st.bind(2, p->name);
        st.bind(3, FlagText(p->manual));
        st.bind(4, FlagText(p->repeat));
        st.bind(5, WeekText(p->week));
        st.bind(6, p->schedule);
        st.bind(7, p->wallid);
        st.bind(8, groupId);
        st.bind(9, p->user);
        st.bind(10, ListText(p->list));
        st.bind(11, p->order);
        st.execDML();
        // A creator who is not an administrator gets the right on the new plan in the same write.
        if (!IsAdminId(userId))
            CUserRightTable::Grant(db, userId, RT_PLAN, {p->oid});
        WriteSteps(db, *p);
    });
}

void CPlanResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<PLAN_RESOURCE>(res);
    if (!p)
        return;
    // The row first: a refused update leaves the stored steps as they were.
    result = AtomicWrite(db, [&] {
        // USER_ID and GROUPID are not in this list, so a modified plan keeps the user and group it
        // was added with, whatever p->user holds.
        auto st =
            db.prepare("UPDATE RT_PLAN SET NAME = ?, MANUAL = ?, REPEAT = ?, WEEK = ?, SCHEDULE = ?, WALL_ID = ?, "
                       "LIST_EXTRASCHEDULE = ?, [ORDER] = ?  WHERE OID = ?;");
        st.bind(1, p->name);
        st.bind(2, FlagText(p->manual));
        st.bind(3, FlagText(p->repeat));
        st.bind(4, WeekText(p->week));
        st.bind(5, p->schedule);
        st.bind(6, p->wallid);
        st.bind(7, ListText(p->list));
        st.bind(8, p->order);
        st.bind(9, p->oid);
        // 0 means that no plan has this id; the throw comes before WriteSteps, so no steps are
        // stored for a missing plan.
        if (st.execDML() == 0)
            throw MissingRow();
        GetGroupId(db, p->oid, group);
        WriteSteps(db, *p);
    });
}

void CPlanResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        // The steps, the users' rights and the scene entries that refer to the plan go before the
        // plan row itself.
        DeleteWhere(db, "DELETE FROM PLAN_EVENT WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM USER_OPERABLE_RES WHERE RESOURCEID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE RES_ID = ?;", res->oid);
        // The base class reports its outcome in r; the throw below passes a failure on to
        // AtomicWrite, which would otherwise see the block end normally.
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("plan delete failed");
    });
}

} // namespace resdb
