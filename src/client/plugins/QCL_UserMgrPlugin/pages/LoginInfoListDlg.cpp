// The logins tab.
#include "LoginInfoListDlg.h"

#include "module/UserMgrModule.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <QAbstractItemView>
#include <QResizeEvent>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace usermgr {

namespace {

// Widths of the number, name, address and time columns; they add up to 430, the sum below, which
// must change with them.
constexpr int kFixedWidths[4] = {50, 100, 150, 130};
constexpr int kFixedSum = 430;
// On resizing the last column leaves the list's frame and bar room.
constexpr int kResizeReserve = 434;
// Keeps the client column readable in a narrow list, where the remaining width would be small or
// negative.
constexpr int kMinLastWidth = 60;

} // namespace

// A text that cannot be converted comes back unchanged, so the row shows what was received instead
// of the placeholder date.
std::wstring FormatLoginTime(const std::wstring &utcText)
{
    std::wstring in = utcText, out;
    UTCStringToLocalString(in, out);
    // The conversion's answer for a text that is no time.
    if (out.empty() || out == L"1900-01-00 00:00:00")
        return utcText;
    return out;
}

// A strict ordering for sorting and for ordered containers: two missing records are equal, and so
// are two logins with the same non-negative order value, whatever their names.
bool LoginOrder::operator()(const std::shared_ptr<ONLINE_USER_RESOURCE> &a,
                            const std::shared_ptr<ONLINE_USER_RESOURCE> &b) const
{
    if (!a || !b)
        return a && !b; // a missing record sorts last
    // A negative order value means none was given, and such logins come after all that have one:
    // 5, -1, 2 sort as 2, 5, -1.
    if (a->order >= 0 || b->order >= 0) {
        if (a->order < 0)
            return false;
        if (b->order < 0)
            return true;
        return a->order < b->order;
    }
    // Natural order compares digit runs as numbers, so user2 comes before user10.
    const int byName = __StrCmpLogicalW(a->name.c_str(), b->name.c_str());
    if (byName != 0)
        return byName < 0;
    // The address without the port: two connections of one machine are
    // one place.
    auto host = [](const std::wstring &client) { return client.substr(0, client.rfind(L':')); };
    // A client text such as host:5021 is compared as host; without a colon rfind gives npos and
    // the whole text is used.
    return host(a->client) < host(b->client);
}

CLoginInfoListDlg::CLoginInfoListDlg(QWidget *parent)
    : CSUIPropertyPage(QString::fromStdWString(TextOr(L"IDD_DIALOG_LOGININFO_LIST", L"Logins")), parent)
{
    ui::SetCtrlId(this, IDD_LOGIN_LIST_PAGE);
    m_list = new CSUIListCtrl(this);
    ui::SetCtrlId(m_list, IDC_LOGIN_LIST);
    m_list->setObjectName(QString::number(IDC_LOGIN_LIST));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    const wchar_t *keys[5] = {L"IDS_LOGIN_NUM", L"IDS_USER_NAME", L"IDS_LOGIN_IP", L"IDS_LOGIN_TIME",
                              L"IDS_LOGIN_CLIENT_INFO"};
    // Only a starting width for the last column; resizeEvent sets it again when the page gets its
    // size.
    const int width = m_list->viewport()->width();
    for (int c = 0; c < 5; ++c) {
        const std::wstring heading = Text(keys[c]);
        m_list->InsertColumn(c, heading.c_str(), ui::LVCFMT_LEFT,
                             c < 4 ? kFixedWidths[c] : std::max(kMinLastWidth, width - kFixedSum));
    }
}

CLoginInfoListDlg::~CLoginInfoListDlg() = default;

// Null records stay in m_logins but get no row, so a row index need not match a position in that
// list.
void CLoginInfoListDlg::SetLoginList(const std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &logins)
{
    m_logins = logins;
    m_list->DeleteAllItems();
    int n = 0;
    for (const auto &login : m_logins) {
        if (!login)
            continue;
        // Counted only for records that are shown, so the numbers have no gaps: the first row is
        // 01 at index 0, and the hundredth shows 100.
        ++n;
        const std::wstring number = fmt::format(L"{:02d}", n);
        const int row = m_list->InsertItem(n - 1, number.c_str());
        // The address column shows where the client logged in from.
        const std::wstring address = login->client.substr(0, login->client.rfind(L':'));
        m_list->SetItemText(row, 1, login->name.c_str());
        m_list->SetItemText(row, 2, address.c_str());
        m_list->SetItemText(row, 3, FormatLoginTime(login->time).c_str());
        m_list->SetItemText(row, 4, login->UserAgent.c_str());
    }
}

void CLoginInfoListDlg::resizeEvent(QResizeEvent *event)
{
    CSUIPropertyPage::resizeEvent(event);
    m_list->setGeometry(rect());
    // Widths are set only when all five columns exist.
    if (m_list->GetHeaderItemCount() >= 5) {
        for (int c = 0; c < 4; ++c)
            m_list->SetColumnWidth(c, kFixedWidths[c]);
        // A page 800 wide gives the last column 366; one 480 wide would leave 46, so it gets 60
        // and the columns exceed the page.
        m_list->SetColumnWidth(4, std::max(kMinLastWidth, width() - kResizeReserve));
    }
}

} // namespace usermgr
