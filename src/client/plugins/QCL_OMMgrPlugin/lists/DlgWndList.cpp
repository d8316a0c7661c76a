// The window tab of the run-information window (see DlgWndList.h).
#include "lists/DlgWndList.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QPalette>
#include <QTimer>

namespace ommgr {

namespace {

std::wstring SignalName(const TVK_WINDOW &window)
{
    if (window.spathroad.empty())
        return {};
    std::shared_ptr<TVK_RESOURCE> signal;
    if (!FindLocalResourceByID(RT_SIGNAL, window.spathroad.front().src.oid, signal) || !signal)
        return {};
    return signal->name;
}

} // namespace

std::wstring WindowDisplayText(const TVK_WINDOW &window)
{
    for (const std::wstring &text : {SignalName(window), window.caption, window.command})
        if (!text.empty())
            return text;
    return L"NoSignal";
}

CDlgWndList::CDlgWndList(std::function<std::wstring(const wchar_t *, const wchar_t *)> texts, QWidget *parent)
    : QWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(50, 50, 50));
    setPalette(p);
    setAutoFillBackground(true);
    m_list = new CSUIListCtrl(this);
    m_list->setObjectName(QString::number(kWndListId));
    const int w = std::max(width(), 640);
    struct Column {
        const wchar_t *key, *fallback;
        int width;
    };
    // The first column holds the window's number on the wall (its handle),
    // captioned so; it is at least as wide as its caption.
    const std::wstring numberCaption = texts(L"IDS_STR_NO", L"Window No.");
    const int numberWidth =
        std::max(50, fontMetrics().horizontalAdvance(QString::fromStdWString(numberCaption)) + 16);
    const Column columns[] = {{L"IDS_STR_NO", L"Window No.", numberWidth},
                              {L"IDS_STR_SIGNALNAME", L"Signal", w / 6},
                              {L"IDS_STR_WINTYPE", L"Type", w / 6 - 20},
                              {L"IDS_STR_USER", L"User", 60},
                              {L"IDS_STR_IP", L"IP", 200},
                              {L"IDS_LOGIN_CLIENT_INFO", L"Client", std::max(40, w - 2 * (w / 6) - 290)}};
    for (int c = 0; c < 6; ++c)
        m_list->InsertColumn(c, texts(columns[c].key, columns[c].fallback).c_str(), ui::LVCFMT_LEFT,
                             columns[c].width);
}

void CDlgWndList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && m_list)
        m_list->setGeometry(rect());
}

int CDlgWndList::AppendRow(const TVK_WINDOW &window)
{
    const int row = m_list->GetItemCount();
    m_list->InsertItem(row, std::to_wstring(window.handle).c_str());
    m_list->SetItemText(row, 1, WindowDisplayText(window).c_str());
    m_list->SetItemText(row, 2, WndType2LocalStr(window.type).c_str());
    m_list->SetItemData(row, window.handle);
    return row;
}

void CDlgWndList::Fill(const std::vector<std::shared_ptr<TVK_WINDOW>> &windows)
{
    m_list->DeleteAllItems();
    for (const auto &w : windows) {
        if (!w || w->ModePreviewWinType)
            continue;
        const int row = AppendRow(*w);
        // The master records the opener by login name; a record id is
        // still read as one.
        std::shared_ptr<TVK_RESOURCE> user;
        if (!w->user.empty() && FindLocalResourceByID(RT_USER, w->user, user) && user)
            m_list->SetItemText(row, 3, user->name.c_str());
        else if (!w->user.empty() && FindLocalResourceByName(RT_USER, w->user, user) && user)
            m_list->SetItemText(row, 3, user->name.c_str());
        m_list->SetItemText(row, 4, w->ip.c_str());
        m_list->SetItemText(row, 5, w->UserAgent.c_str());
    }
    FitTextColumns();
}

void CDlgWndList::FitTextColumns(int firstRow, int rows)
{
    // The signal and type columns as wide as their longest text in the
    // interface's language ("Demo matrix input 3", "Signal window").
    bool widened = false;
    for (int column : {1, 2, 3})
        widened = m_list->WidenColumnToTexts(column, firstRow, rows) || widened;
    if (!widened)
        return;
    // The client column gives the room back, down to its own texts, so the
    // columns still fill the list without a sideways scroll where they fit.
    int used = 0;
    for (int c = 0; c < 5; ++c)
        used += m_list->GetColumnWidth(c);
    const int room = std::max(m_list->viewport()->width(), 640 - 4) - used;
    m_list->SetColumnWidth(5, std::max(room, 40));
    m_list->WidenColumnToTexts(5, firstRow, rows);
}

void CDlgWndList::AddRows(const std::vector<std::shared_ptr<TVK_WINDOW>> &opened)
{
    const int first = m_list->GetItemCount();
    for (const auto &w : opened)
        if (w && !w->ModePreviewWinType)
            AppendRow(*w);
    QueueFit(first);
}

void CDlgWndList::QueueFit(int fromRow)
{
    // Pushed windows come one message at a time: their columns are fitted
    // once, when the burst has been taken in, not once a window.
    m_fitFrom = m_fitFrom < 0 ? fromRow : std::min(m_fitFrom, fromRow);
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        const int from = m_fitFrom;
        m_fitFrom = -1;
        if (from >= 0)
            FitTextColumns(from, -1);
    });
}

int CDlgWndList::RowOfHandle(std::uint32_t handle) const
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetItemText(row, 0) == std::to_wstring(handle))
            return row;
    return -1;
}

void CDlgWndList::UpdateRows(const std::vector<std::shared_ptr<TVK_WINDOW>> &replacing)
{
    for (const auto &w : replacing) {
        const int row = w ? RowOfHandle(w->handle) : -1;
        if (row < 0)
            continue;
        m_list->SetItemText(row, 1, (w->caption.empty() ? SignalName(*w) : w->caption).c_str());
        m_list->SetItemText(row, 2, WndType2LocalStr(w->type).c_str());
        QueueFit(row);
    }
}

void CDlgWndList::DeleteRows(const std::vector<std::uint32_t> &closed)
{
    for (std::uint32_t handle : closed)
        if (const int row = RowOfHandle(handle); row >= 0)
            m_list->DeleteItem(row);
}

std::set<std::uint32_t> CDlgWndList::SelectedHandles() const
{
    std::set<std::uint32_t> out;
    for (int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, ui::LVNI_SELECTED))
        out.insert(static_cast<std::uint32_t>(m_list->GetItemData(row)));
    return out;
}

} // namespace ommgr
