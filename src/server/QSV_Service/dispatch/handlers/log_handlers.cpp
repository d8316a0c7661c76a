// Warning, event and user-log handlers: paged queries of the service's three
// local tables, their deletes (administrator only) and the detail text of
// one user-log row. A store that cannot answer makes the request fail with
// an error status instead of an empty success.
//
// Every time text and user id reaches the stores as a bound parameter.
#include "handlers.h"

#include "codec_bridge.h"
#include "log_stores.h"
#include "text_p.h"
#include "user_log.h"

#include <sstream>

namespace qsv::handlers {

namespace {

struct LogQuery {
    std::wstring start, end, user, level;
    std::uint32_t begin = 0, max = 0, total = 0;
};

LogQuery ReadQuery(const RequestCall &call, std::uint32_t defaultMax)
{
    LogQuery q;
    q.max = defaultMax;
    svc::Node root;
    if (!LoadRequest(call, root))
        return q;
    svc::Node record = root.child(L"record");
    if (!record)
        return q;
    svc::ReadText(record, L"starttime", q.start);
    svc::ReadText(record, L"endtime", q.end);
    svc::ReadText(record, L"user", q.user);
    svc::ReadText(record, L"warnlevel", q.level);
    svc::ReadChildNum(record, L"beginrecord", q.begin);
    svc::ReadChildNum(record, L"maxcount", q.max);
    svc::ReadChildNum(record, L"totalcount", q.total);
    return q;
}

TVKRESULT StoreStatus(bool ok) { return MakeMasterResult(ok ? kStatusOk : kStatusStoreFailed); }

void LogWithStatus(UserLogSlot &userLog, TVKRESULT status) { NewUserLog<INNER_USERLOG>(userLog)->status = status; }

int Limit(std::uint32_t n) { return n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(n); }

} // namespace

void OnQueryWarn(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    LogQuery q = ReadQuery(call, 20);
    std::list<std::shared_ptr<STU_WARN_INFO>> rows;
    std::uint32_t total = q.total;
    bool ok = CWarnManager::GetInstance().Query(q.start, q.end, Limit(q.begin), Limit(q.max), total, q.level, rows);
    auto *r = NewResponse<CmdResultDetail<svc::QUERYWARNRESULT>>(response, StoreStatus(ok));
    r->record.beginrecord = q.begin;
    r->record.maxcount = q.max;
    r->record.totalcount = total;
    for (const auto &w : rows) {
        if (!w)
            continue;
        svc::WARN_ENTRY &e = r->record.warn.emplace_back();
        e.time = w->time;
        e.deviceType = w->type;
        e.device = w->device;
        e.warnlevel = w->warnlevel;
        e.code = w->code;
        e.desc = w->desc;
    }
    LogWithStatus(userLog, r->status);
}

void OnQueryEvent(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    LogQuery q = ReadQuery(call, 20);
    std::list<std::shared_ptr<STU_EVENT_INFO>> rows;
    std::uint32_t total = q.total;
    bool ok = CEventManager::GetInstance().Query(q.start, q.end, Limit(q.begin), Limit(q.max), total, rows);
    auto *r = NewResponse<CmdResultDetail<svc::QUERYEVENTRESULT>>(response, StoreStatus(ok));
    r->record.beginrecord = q.begin;
    r->record.maxcount = q.max;
    r->record.totalcount = total;
    for (const auto &v : rows) {
        if (!v)
            continue;
        svc::EVENT_ENTRY &e = r->record.event.emplace_back();
        e.time = v->time;
        e.device = v->device;
        e.deviceType = v->type;
        e.devid = v->devid;
        e.slot = v->slot;
        e.code = v->code;
        e.id = v->id;
        e.exptType = v->exptType;
        e.desc = v->desc;
        e.data = v->data;
    }
    LogWithStatus(userLog, r->status);
}

void OnQueryUserLog(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    LogQuery q = ReadQuery(call, 100);
    // Others than the administrator see their own rows only.
    if (!IsAdministrator(call.user.get()))
        q.user = call.user ? call.user->oid : std::wstring();
    auto *r = NewResponse<CmdResultDetail<svc::QUERYUSERLOGRESULT>>(response);
    r->record.beginrecord = q.begin;
    r->record.maxcount = q.max;
    r->record.totalcount = q.total;
    bool ok = CUserLogManager::GetInstance().Query(q.start, q.end, q.user, Limit(q.begin), Limit(q.max), r->record.log,
                                                   r->record.totalcount);
    r->status = StoreStatus(ok);
    LogWithStatus(userLog, r->status);
}

namespace {
template <class Delete>
void AnswerDelete(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, Delete del)
{
    TVKRESULT status = MakeMasterResult(kStatusNotAllowed);
    if (IsAdministrator(call.user.get()))
        status = StoreStatus(del(ReadQuery(call, 0)));
    NewResponse<CRespon>(response, status);
    LogWithStatus(userLog, status);
}
} // namespace

void OnDeleteWarn(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    AnswerDelete(call, response, userLog,
                 [](const LogQuery &q) { return CWarnManager::GetInstance().Delete(q.start, q.end); });
}

void OnDeleteEvent(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    AnswerDelete(call, response, userLog,
                 [](const LogQuery &q) { return CEventManager::GetInstance().Delete(q.start, q.end); });
}

void OnDeleteUserLog(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    AnswerDelete(call, response, userLog,
                 [](const LogQuery &q) { return CUserLogManager::GetInstance().Delete(q.start, q.end, q.user); });
}

void OnGetUserLogDetail(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    std::wstring endTime;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        if (record)
            svc::ReadOwnText(record, endTime);
    }
    auto r = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeMasterResult(kStatusOk));
    if (!endTime.empty()) {
        std::wostringstream detail;
        // Others than the administrator read the details of their own rows
        // only, as their query lists them.
        const std::wstring user =
            IsAdministrator(call.user.get()) ? std::wstring() : (call.user ? call.user->oid : L"-");
        CUserLogManager::GetInstance().GetDetail(endTime, user, detail);
        // Details are mostly stored answers (XML); one that came from a
        // client as plain text goes out escaped.
        const std::wstring text = detail.str();
        pugi::xml_document probe;
        const std::string wrapped = "<x>" + ToUtf8(text) + "</x>";
        if (probe.load_buffer(wrapped.data(), wrapped.size()))
            r->recordText << text;
        else
            r->recordText << XmlEscape(text);
    }
    response = std::move(r);
}

} // namespace qsv::handlers
