// The warning and event log window.
#include "WarnLogDlg.h"

#include "../module/RowTexts.h"
#include "../module/WarnLogModule.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <algorithm>
#include <list>
#include <map>

namespace warnlog {

namespace {

// Shows stored device warnings or events a page at a time, and deletes or exports them. The base
// page window gets its control ids and template names from this table, and calls back through the
// overridden methods. Choosing a log type switches the visible list, resets the paging and queries
// from record 0. A query runs in two steps: a worker step fetches the records and replaces device
// addresses by names, then an answer step fills the list. m_type selects the list, the request and
// the sheet kind, so it must be set before any of these run.
const PageDlgSpec kSpec{
    CWarnLogDlg::kRangeLabel,   CWarnLogDlg::kStart,         CWarnLogDlg::kDash,       CWarnLogDlg::kEnd,
    CWarnLogDlg::kTypeLabel,    CWarnLogDlg::kType,          CWarnLogDlg::kQuery,      CWarnLogDlg::kReset,
    CWarnLogDlg::kDelete,       CWarnLogDlg::kCheck,         CWarnLogDlg::kExport,     CWarnLogDlg::kCurrentPage,
    CWarnLogDlg::kPageCount,    CWarnLogDlg::kEntryCount,    CWarnLogDlg::kRefresh,    CWarnLogDlg::kFirst,
    CWarnLogDlg::kPrevious,     CWarnLogDlg::kNext,          CWarnLogDlg::kLast,       CWarnLogDlg::kPageEdit,
    L"IDD_DLG_WARNLOG",         L"IDC_LBL_START_END_TIME_W", L"IDC_LBL_LOG_TYPE",      L"IDC_BTN_OK_W",
    L"IDC_BTN_RESET_W",         L"IDC_BTN_DEL_SELECTED_W",   L"IDC_BTN_CHECK_W",       L"IDC_BTN_EXPORT_W",
    // The chooser of warnings or events is shown: hidden, the events the
    // master stores could never be listed.
    L"IDC_LBL_CURR_PAGE_NUM_W", L"IDC_LBL_TOTAL_PAGE_NUM_W", L"IDC_LBL_TOTAL_NUM_W",   true,
};

// What a worker step hands to its answer step. The result is allocated before the request is sent,
// so the pointer is set even when the code tells of a failure.
template <class Result> struct Answer {
    std::uint64_t code = 0;
    std::shared_ptr<Result> result;
};

// The host of a device's control string ("ORV 600T://127.0.0.1:15600/SysId=1"
// gives "127.0.0.1").
std::wstring ControlHost(const std::wstring &control)
{
    // Without "://" the whole string is searched. When neither a colon nor a slash follows, the
    // search gives npos and substr keeps all the rest.
    const auto scheme = control.find(L"://");
    const std::wstring rest = scheme == std::wstring::npos ? control : control.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of(L":/"));
}

// The names the store gives the devices the rows name: a device reports its
// events and warnings under its address, which the operator does not know it
// by. Read on the request worker (a store miss asks the master), each type's
// devices once per answer.
class DeviceNames {
public:
    // The device of that id, else the one device of that type at that
    // address; the row's own text when none or several are.
    std::wstring Of(int type, const std::wstring &device, const std::wstring &devid)
    {
        // The id decides first. A record that is not found, or has no name, falls through to the
        // search by address.
        if (!devid.empty()) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (FindLocalResourceByID(type, devid, found) && found && !found->name.empty())
                return found->name;
        }
        if (device.empty())
            return device;
        // The list is read when the type is first met. An empty or failed read stays in the map
        // too, so later rows of that type don't ask again.
        auto [it, fresh] = m_byType.try_emplace(type);
        if (fresh)
            (void)EnumLocalResourceByType(type, it->second);
        const TVK_RESOURCE *match = nullptr;
        for (const auto &r : it->second) {
            // The cast gives null for an empty entry and for a record that is not a device, and
            // both are passed over.
            const auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(r.get());
            // The row's text may be the full control string or just its host, and either form
            // counts as a match.
            if (!d || (d->ctrlstring != device && ControlHost(d->ctrlstring) != device))
                continue;
            if (match)
                return device; // several at that address: which one is unknown
            match = r.get();
        }
        return match && !match->name.empty() ? match->name : device;
    }

private:
    // Holds the records that the match pointer in Of points into. The object lives for one answer,
    // so the next query reads the devices afresh.
    std::map<int, std::list<std::shared_ptr<TVK_RESOURCE>>> m_byType;
};

} // namespace

CWarnLogDlg::CWarnLogDlg(QWidget *parent) : CLogPageDlg(kSpec, L"warning log window", parent)
{
    m_warnList = NewList(kWarnList);
    m_eventList = NewList(kEventList);
    // qOverload<int> picks the index form of the signal, as Qt 5 also has one that passes the
    // text. The lists are made before this line because the slot uses them.
    connect(Selector(), qOverload<int>(&QComboBox::currentIndexChanged), this, &CWarnLogDlg::OnTypeChanged);
}

CWarnLogDlg::~CWarnLogDlg() = default;

// Both lists take the same area, since ShowList leaves one of them visible. The null checks allow
// for a list that has not been made yet.
void CWarnLogDlg::LayoutLists(const QRect &area)
{
    if (m_warnList)
        m_warnList->setGeometry(area);
    if (m_eventList)
        m_eventList->setGeometry(area);
}

void CWarnLogDlg::InsertColumns()
{
    struct Column {
        const wchar_t *key;
        int format, width;
    };
    // Puts the "No." column at index 0 and the given columns from 1 on. A width of 0 means the
    // space left over: 760 is the sum of the fixed widths in either list, "No." included. A list
    // 1000 wide gives the last column 240, and one 780 wide gives it 50, the minimum. Changing a
    // fixed width means changing 760 as well.
    auto insert = [this](CSUIListCtrl *list, std::initializer_list<Column> columns) {
        InsertColumn(list, 0, L"No.", ui::LVCFMT_LEFT, 50);
        int index = 1;
        for (const Column &c : columns)
            InsertColumn(list, index++, Text(c.key), c.format,
                         c.width > 0 ? c.width : std::max(list->contentsRect().width() - 760, 50));
    };
    // The order here must match the cells that Query passes to AddRow, and the time column's index
    // in DeleteSelected.
    insert(m_warnList, {{L"IDS_STR_TIME_OCCURRENCE", ui::LVCFMT_CENTER, 180},
                        {L"IDS_STR_DEVICE_TYPE", ui::LVCFMT_CENTER, 150},
                        {L"IDS_STR_DEVICE_NAME", ui::LVCFMT_CENTER, 180},
                        {L"IDS_STR_WARN_LEVEL", ui::LVCFMT_CENTER, 100},
                        {L"IDS_STR_WARN_CODE", ui::LVCFMT_CENTER, 100},
                        {L"IDS_STR_WARNDESC", ui::LVCFMT_CENTER, 0}});
    insert(m_eventList, {{L"IDS_STR_DEVICE_TYPE", ui::LVCFMT_CENTER, 80},
                         {L"IDS_STR_DEVICE_NAME", ui::LVCFMT_CENTER, 120},
                         {L"IDS_STR_TIME_OCCURRENCE", ui::LVCFMT_CENTER, 150},
                         {L"IDS_STR_EVENT_ID", ui::LVCFMT_CENTER, 70},
                         {L"IDS_STR_SINGLE_SLOT_CHANNNEL", ui::LVCFMT_CENTER, 90},
                         {L"IDS_STR_EVENTDESC", ui::LVCFMT_LEFT, 200},
                         {L"IDS_STR_EXTRADATA", ui::LVCFMT_LEFT, 0}});
}

void CWarnLogDlg::ShowList(int type)
{
    m_warnList->setVisible(type != kEvents);
    m_eventList->setVisible(type == kEvents);
}

// Rebuilds the selector for the type and puts paging, labels and range back to their start. It
// sends no query. showWarnings is false when OnTypeChanged calls, because that has already chosen
// the visible list.
void CWarnLogDlg::Reset(int type, bool showWarnings)
{
    // Clearing and refilling the combo box changes its index and so emits currentIndexChanged. The
    // flag makes OnTypeChanged ignore those signals, which would otherwise call Reset again from
    // inside itself.
    m_resetting = true;
    CSUIComboBox *types = Selector();
    types->clear();
    m_warnList->DeleteAllItems();
    types->addItem(QString::fromStdWString(Text(L"IDS_STR_WARN_LOG")), kWarnings);
    types->addItem(QString::fromStdWString(Text(L"IDS_STR_EVENT_LOG")), kEvents);
    m_type = type;
    types->setCurrentIndex(type == kEvents ? 1 : 0);
    m_resetting = false;
    const bool admin = IsAdmin() != 0;
    // Users who are not administrators can neither switch the log type nor delete.
    types->setEnabled(admin);
    DeleteButton()->setEnabled(admin);
    PagingState().Reset();
    UpdateLabels();
    SetRange(10);
    if (showWarnings)
        ShowList(kWarnings);
}

void CWarnLogDlg::OnTypeChanged(int index)
{
    if (m_resetting || index < 0)
        return;
    // The type is read before Reset, which empties the selector and its item data.
    const int type = Selector()->itemData(index).toInt();
    ShowList(type);
    Reset(type, false);
    Query(0);
}

// Asks for one page starting at the record begin. The answer step fills the list later, so the old
// rows stay until a successful answer replaces them.
void CWarnLogDlg::Query(std::int32_t begin)
{
    QUERY_EVENT_PARAM query;
    RangeUtc(query.starttime, query.endtime);
    query.beginrecord = begin;
    query.maxcount = kPageSize;
    query.totalcount = 0;
    m_lastQuery = query;
    NoteBegin(begin);
    // Shared by both kinds of log. Answered is called after a failure as well as after a success.
    auto failed = [this](std::uint64_t code) {
        QueryFailed(code, m_type == kEvents ? m_eventList : m_warnList);
        Answered(code);
    };
    if (m_type == kEvents) {
        // The worker step captures the query by value and not the window, so it touches no member
        // or widget off the UI thread.
        Run<Answer<QUERYEVENTRESULT>>(
            [query] {
                Answer<QUERYEVENTRESULT> a{0, std::make_shared<QUERYEVENTRESULT>()};
                std::wstring end;
                a.code = QueryEventRec(query, a.result.get(), 3000, &end);
                // The low 32 bits alone decide success, so a code with just higher bits set still
                // counts as one. Names are looked up for a successful answer only.
                if ((a.code & 0xFFFFFFFFu) == 0) {
                    DeviceNames names;
                    for (const auto &e : a.result->events)
                        if (e)
                            e->device = names.Of(e->type, e->device, e->devid);
                }
                return a;
            },
            [this, failed](Answer<QUERYEVENTRESULT> a) {
                if ((a.code & 0xFFFFFFFFu) != 0)
                    return failed(a.code);
                // Paging follows the start and total in the answer, not the start that was asked
                // for.
                PagingState().Apply(a.result->beginrecord, a.result->totalcount);
                UpdateLabels();
                m_eventList->DeleteAllItems();
                // Row numbers run on across pages: with beginrecord 40 the first row shows 41. An
                // empty entry is skipped without using up a number.
                std::uint64_t r = a.result->beginrecord;
                for (const auto &e : a.result->events) {
                    if (!e)
                        continue;
                    AddRow(m_eventList, ++r, {DeviceKindText(e->type), e->device, LocalTime(e->time),
                                              std::to_wstring(e->id), std::to_wstring(e->slot), e->desc, e->data});
                }
                Answered(a.code);
            });
        return;
    }
    Run<Answer<QUERYWARNRESULT>>(
        [query] {
            Answer<QUERYWARNRESULT> a{0, std::make_shared<QUERYWARNRESULT>()};
            std::wstring end;
            a.code = QueryWarnRec(query, a.result.get(), 3000, &end);
            if ((a.code & 0xFFFFFFFFu) == 0) {
                DeviceNames names;
                // Warnings are looked up with an empty id, so their names come from the address
                // search alone.
                for (const auto &w : a.result->warnings)
                    if (w)
                        w->device = names.Of(w->type, w->device, L"");
            }
            return a;
        },
        [this, failed](Answer<QUERYWARNRESULT> a) {
            if ((a.code & 0xFFFFFFFFu) != 0)
                return failed(a.code);
            PagingState().Apply(a.result->beginrecord, a.result->totalcount);
            UpdateLabels();
            m_warnList->DeleteAllItems();
            std::uint64_t r = a.result->beginrecord;
            for (const auto &w : a.result->warnings) {
                if (!w)
                    continue;
                AddRow(m_warnList, ++r, {LocalTime(w->time), DeviceKindText(w->type), w->device,
                                         std::to_wstring(w->warnlevel), WarnCodeHex(w->code), WarnText(w->type, w->code)});
            }
            Answered(a.code);
        });
}

void CWarnLogDlg::DeleteSelected()
{
    std::wstring lower, upper;
    // The time column is 3 in the event list and 1 in the warning list. The question is put only
    // when the selection gives a range.
    if (!SelectedRange(CurrentList(), m_type == kEvents ? 3 : 1, lower, upper) ||
        !AskDeletion(L"IDS_STR_DEL_LOG_TIP", lower, upper))
        return;
    // The condition carries the two times, turned back from the list's local time to UTC, and no
    // row ids.
    QUERY_EVENT_PARAM condition;
    condition.starttime = UtcTime(lower);
    condition.endtime = UtcTime(upper);
    m_lastDeletion = condition;
    // Copied here so that the worker step does not read m_type.
    const bool events = m_type == kEvents;
    Run<std::uint64_t>(
        [condition, events] {
            std::wstring end;
            return events ? DeleteEventRec(condition, 3000, &end) : DeleteWarnRec(condition, 3000, &end);
        },
        [this](std::uint64_t code) { DeletionAnswered(code); });
}

// The range is taken anew through RangeUtc rather than from m_lastQuery, so the sheet can cover
// another range than the list on screen.
void CWarnLogDlg::Export()
{
    SheetQuery query;
    query.kind = m_type == kEvents ? LogKind::Events : LogKind::Warnings;
    RangeUtc(query.records.starttime, query.records.endtime);
    query.records.beginrecord = Paging().First();
    query.records.maxcount = 0;
    RunExport(std::move(query));
}

} // namespace warnlog
