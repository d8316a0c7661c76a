// The user-operation log window.
#include "UserLogDlg.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include "../module/RowTexts.h"
#include "../module/WarnLogModule.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QPalette>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace warnlog {

namespace {

constexpr int kUserType = 2; // RT_USER
constexpr int kActionColumn = 5, kDetailColumn = 6, kResultColumn = 7;
constexpr int kActionWidth = 220, kMinResultWidth = 50, kDetailWidth = 320;

const PageDlgSpec kSpec{
    CUserLogDlg::kRangeLabel, CUserLogDlg::kStart,       CUserLogDlg::kDash,       CUserLogDlg::kEnd,
    CUserLogDlg::kUserLabel,  CUserLogDlg::kUser,        CUserLogDlg::kQuery,      CUserLogDlg::kReset,
    CUserLogDlg::kDelete,     CUserLogDlg::kCheck,       CUserLogDlg::kExport,     CUserLogDlg::kCurrentPage,
    CUserLogDlg::kPageCount,  CUserLogDlg::kEntryCount,  CUserLogDlg::kRefresh,    CUserLogDlg::kFirst,
    CUserLogDlg::kPrevious,   CUserLogDlg::kNext,        CUserLogDlg::kLast,       CUserLogDlg::kPageEdit,
    L"IDD_DLG_USERLOG",       L"IDC_LBL_START_END_TIME", L"IDC_LBL_USER_NAME",     L"IDC_BTN_OK",
    L"IDC_BTN_RESET",         L"IDC_BTN_DEL_SELECTED",   L"IDC_BTN_CHECK",         L"IDC_BTN_EXPORT",
    L"IDC_LBL_CURR_PAGE_NUM", L"IDC_LBL_TOTAL_PAGE_NUM", L"IDC_LBL_TOTAL_NUM",     true,
};

struct QueryAnswer {
    std::uint64_t code = 0;
    std::shared_ptr<QUERYUSERLOGRESULT> result;
    std::vector<std::wstring> details; // per entry of the result
};

} // namespace

CUserLogDlg::CUserLogDlg(QWidget *parent) : CLogPageDlg(kSpec, L"user log window", parent)
{
    m_list = NewList(kList);
    m_list->viewport()->installEventFilter(this);
}

CUserLogDlg::~CUserLogDlg() = default;

void CUserLogDlg::LayoutLists(const QRect &area)
{
    if (!m_list)
        return;
    m_list->setGeometry(area);
    if (m_list->GetHeaderItemCount() > kResultColumn)
        FitTextColumns();
}

void CUserLogDlg::InsertColumns()
{
    InsertColumn(m_list, 0, L"No.", ui::LVCFMT_LEFT, 50);
    const wchar_t *keys[] = {L"IDS_STR_TIME_START", L"IDS_STR_TIME_END", L"IDS_STR_USER_NAME", L"IDS_STR_USER_IP"};
    int column = 1;
    for (const wchar_t *key : keys)
        InsertColumn(m_list, column++, Text(key), ui::LVCFMT_CENTER, 150);
    InsertColumn(m_list, kActionColumn, Text(L"IDS_STR_ACTION_NAME"), ui::LVCFMT_CENTER, kActionWidth);
    // The detail beside the action (what it changed, why it failed), then
    // the result; both start at the left: a long one's beginning is in view
    // before the list is scrolled.
    InsertColumn(m_list, kDetailColumn, Text(L"IDS_STR_DETAILS"), ui::LVCFMT_LEFT, kDetailWidth);
    InsertColumn(m_list, kResultColumn, Text(L"IDS_STR_DESC"), ui::LVCFMT_LEFT,
                 std::max(m_list->contentsRect().width() - 870 - kDetailWidth, kMinResultWidth));
}

void CUserLogDlg::ResetWindow()
{
    CSUIComboBox *users = Selector();
    users->clear();
    m_list->DeleteAllItems();
    LOGIN_INFO login;
    GetLoginInfo(&login);
    m_users.clear();
    // Accounts that could not be read are said in the chooser's own place,
    // with the reason, never shown as an empty list of accounts.
    const std::uint64_t read = EnumLocalResourceByType(kUserType, m_users);
    const bool unread = (read & 0xFFFFFFFFu) != 0;
    users->addItem(QString::fromStdWString(unread ? ReadFailureText(Text(L"IDS_STR_UNREAD_USER"), read)
                                                  : Text(L"IDS_STR_PLEASE_SELECT")),
                   QString());
    users->setToolTip(unread ? users->itemText(0) : QString());
    int selected = 0;
    for (const auto &user : m_users) {
        if (!user)
            continue;
        users->addItem(QString::fromStdWString(user->name), QString::fromStdWString(user->oid));
        if (selected == 0 && user->name == login.userName)
            selected = users->count() - 1;
    }
    users->setCurrentIndex(selected);
    const bool admin = IsAdmin() != 0;
    users->setEnabled(admin);
    DeleteButton()->setEnabled(admin);
    PagingState().Reset();
    UpdateLabels();
    SetRange(1);
}

std::wstring CUserLogDlg::SelectedUser() const { return Selector()->currentData().toString().toStdWString(); }

void CUserLogDlg::Query(std::int32_t begin)
{
    QUERY_USERLOG_PARAM query;
    RangeUtc(query.starttime, query.endtime);
    query.user = SelectedUser();
    query.beginrecord = begin;
    query.maxcount = kPageSize;
    query.totalcount = 0;
    m_lastQuery = query;
    NoteBegin(begin);
    Run<QueryAnswer>(
        [query] {
            QueryAnswer answer;
            answer.result = std::make_shared<QUERYUSERLOGRESULT>();
            std::wstring end;
            answer.code = QueryUserlogSTL(query, answer.result.get(), 3000, &end);
            if ((answer.code & 0xFFFFFFFFu) == 0)
                answer.details = UserLogDetails(answer.result->log, 3000);
            return answer;
        },
        [this](QueryAnswer answer) {
            if ((answer.code & 0xFFFFFFFFu) != 0)
                QueryFailed(answer.code, m_list);
            else
                ShowRows(*answer.result, std::move(answer.details));
            Answered(answer.code);
        });
}

void CUserLogDlg::ShowRows(const QUERYUSERLOGRESULT &result, std::vector<std::wstring> details)
{
    PagingState().Apply(result.beginrecord, result.totalcount);
    UpdateLabels();
    m_list->DeleteAllItems();
    m_details.clear();
    std::uint64_t r = result.beginrecord;
    std::size_t index = 0;
    for (const auto &e : result.log) {
        const std::size_t at = index++;
        if (!e)
            continue;
        std::wstring detail = at < details.size() ? std::move(details[at]) : std::wstring();
        AddRow(m_list, ++r, {LocalTime(e->starttime), LocalTime(e->endtime), UserNameOf(m_users, e->user), e->where,
                             ActionText(e->action), DetailSummary(detail), StatusText(e->status)});
        m_details.push_back(std::move(detail));
    }
    FitTextColumns();
}

std::wstring CUserLogDlg::RowDetail(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_details.size() ? m_details[row] : std::wstring();
}

void CUserLogDlg::ShowDetail(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    if (!m_detailWindow) {
        // A skinned dialog like the client's other windows (its caption,
        // ground, field and button dark): a plain one would take the
        // desktop's light title bar and colours.
        auto *window = new CSUIDialog(this);
        m_detailWindow = window;
        m_detailWindow->setObjectName(QStringLiteral("userLogDetail"));
        m_detailWindow->setWindowTitle(QString::fromStdWString(Text(L"IDS_STR_DETAIL_TITLE")));
        m_detailWindow->resize(640, 360); // the client's size before the first show
        QWidget *client = window->Client();
        ui::UseDarkLookOn(client);
        auto *layout = new QVBoxLayout(client);
        m_detailText = new QPlainTextEdit(client);
        m_detailText->setReadOnly(true);
        layout->addWidget(m_detailText);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, client);
        buttons->button(QDialogButtonBox::Close)->setText(QString::fromStdWString(Text(L"IDS_STR_DETAIL_CLOSE")));
        connect(buttons, &QDialogButtonBox::rejected, m_detailWindow, &QDialog::close);
        layout->addWidget(buttons);
    }
    // The row's cells by their headings, then the whole detail.
    std::wstring text;
    for (int c = 1; c <= kResultColumn; ++c)
        if (c != kDetailColumn)
            text += m_list->ListModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdWString() + L": " +
                m_list->GetItemText(row, c) + L"\n";
    const std::wstring detail = RowDetail(row);
    if (!detail.empty()) {
        text += L"\n";
        for (wchar_t ch : detail)
            if (ch != L'\r')
                text += ch;
    }
    m_detailText->setPlainText(QString::fromStdWString(text));
    m_detailWindow->open();
    m_detailWindow->raise();
}

bool CUserLogDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A row's tooltip is its whole detail.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_list->indexAt(help->pos());
        std::wstring detail = index.isValid() ? RowDetail(index.row()) : std::wstring();
        detail.erase(std::remove(detail.begin(), detail.end(), L'\r'), detail.end());
        if (detail.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdWString(detail), m_list->viewport());
        return true;
    }
    // A double click on a row opens its detail window.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            ShowDetail(index.row());
            return true;
        }
    }
    return CLogPageDlg::eventFilter(watched, event);
}

void CUserLogDlg::FitTextColumns()
{
    // The action, the detail and the result show their whole texts: each
    // column is as wide as its widest text, the result at least the rest of
    // the list (the list scrolls sideways when they need more).
    m_list->SetColumnWidth(kActionColumn, std::max(kActionWidth, m_list->ColumnTextWidth(kActionColumn)));
    m_list->SetColumnWidth(kDetailColumn, std::max(kDetailWidth, m_list->ColumnTextWidth(kDetailColumn)));
    int others = 0;
    for (int c = 0; c < kResultColumn; ++c)
        others += m_list->GetColumnWidth(c);
    const int rest = std::max(m_list->viewport()->width() - others, kMinResultWidth);
    m_list->SetColumnWidth(kResultColumn, std::max(rest, m_list->ColumnTextWidth(kResultColumn)));
}

void CUserLogDlg::DeleteSelected()
{
    std::wstring lower, upper;
    if (!SelectedRange(m_list, 1, lower, upper) || !AskDeletion(L"IDS_STR_DEL_LOG_TIP", lower, upper))
        return;
    QUERY_USERLOG_PARAM condition;
    condition.starttime = UtcTime(lower);
    condition.endtime = UtcTime(upper);
    condition.user = SelectedUser();
    m_lastDeletion = condition;
    Run<std::uint64_t>(
        [condition] {
            std::wstring end;
            return DeleteUserlogSTL(condition, 3000, &end);
        },
        [this](std::uint64_t code) { DeletionAnswered(code); });
}

void CUserLogDlg::Export()
{
    SheetQuery query;
    query.kind = LogKind::UserLog;
    RangeUtc(query.userLog.starttime, query.userLog.endtime);
    query.userLog.user = SelectedUser();
    query.userLog.beginrecord = Paging().First();
    query.userLog.maxcount = 0;
    query.users = m_users;
    RunExport(std::move(query));
}

} // namespace warnlog
