// The channel list of a host (see CentralConfigDlg.h).
#include "config/CentralConfigDlg.h"
#include "config/AddCentralChannelDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QStyle>

namespace centralctl {

namespace {

CSUIButton *Button(QWidget *parent, int id, const wchar_t *key, const wchar_t *fallback, QRect rect)
{
    const std::wstring text = Text(key, fallback);
    auto *b = new CSUIButton(parent);
    b->CreateBtn(rect, parent, static_cast<unsigned>(id), text.c_str(), ui::BS_PUSHBUTTON);
    b->setObjectName(QString::number(id));
    return b;
}

} // namespace

CCentralConfigDlg::CCentralConfigDlg(std::shared_ptr<CENTRAL_RESOURCE> host, QWidget *parent)
    : CSUIDialog(parent), m_host(std::move(host))
{
    editItem = [](QWidget *owner, std::shared_ptr<CENTRAL_BASE_INFO> item) -> std::shared_ptr<CENTRAL_BASE_INFO> {
        CAddCentralChannelDlg dialog(std::move(item), owner);
        return dialog.exec() == QDialog::Accepted ? dialog.Item() : nullptr;
    };
    askDelete = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_STR_DELETESELECTED", L"Delete the selected item?");
        const std::wstring caption = Text(L"IDS_STR_ASK", L"Question");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DLG_CENTRAL_CONFIG", L"中控配置")));
    resize(720, 500);
    QWidget *client = Client();
    m_list = new CSUIListCtrl(client);
    ui::SetCtrlId(m_list, IDC_CHANNEL_LIST);
    m_list->setObjectName(QString::number(IDC_CHANNEL_LIST));
    m_list->setGeometry(12, 12, 580, 420);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    Button(client, IDC_CHANNEL_ADD, L"IDC_BTN_CHANNEL_ADD", L"添加通道", QRect(604, 12, 100, 30));
    Button(client, IDC_CHANNEL_DELETE, L"IDC_BTN_CHANNEL_DELETE", L"删除通道", QRect(604, 52, 100, 30));
    Button(client, IDC_CHANNEL_MODIFY, L"IDC_BTN_CHANNEL_MODIFY", L"修改通道", QRect(604, 92, 100, 30));
    CSUIButton *ok = Button(client, ui::IDOK, L"IDOK", L"OK", QRect(494, 442, 100, 30));
    CSUIButton *cancel = Button(client, ui::IDCANCEL, L"IDCANCEL", L"Cancel", QRect(604, 442, 100, 30));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(static_cast<CSUIButton *>(ui::GetDlgItem(client, IDC_CHANNEL_ADD)), &QPushButton::clicked, this,
            [this] { OnBnClickedChannelAdd(); });
    connect(static_cast<CSUIButton *>(ui::GetDlgItem(client, IDC_CHANNEL_DELETE)), &QPushButton::clicked, this,
            [this] { OnBnClickedChannelDelete(); });
    connect(static_cast<CSUIButton *>(ui::GetDlgItem(client, IDC_CHANNEL_MODIFY)), &QPushButton::clicked, this,
            [this] { OnBnClickedChannelModify(); });

    m_list->InsertColumn(0, Text(L"IDS_LIST_HEADER_INDEX", L"No.").c_str(), ui::LVCFMT_LEFT, kIndexColumnWidth);
    m_list->SetLeftMostColFormat(0x25);
    m_list->InsertColumn(1, Text(L"IDS_LIST_HEADER_NAME", L"Name").c_str(), ui::LVCFMT_CENTER, kNameColumnWidth);
    m_list->InsertColumn(2, Text(L"IDS_LIST_HEADER_TYPE", L"Type").c_str(), ui::LVCFMT_CENTER, kTypeColumnWidth);
    // The list's client width (its viewport is laid out only when shown).
    m_lastColumnWidth = m_list->contentsRect().width() - kIndexColumnWidth - kNameColumnWidth - kTypeColumnWidth;
    m_list->InsertColumn(3, Text(L"IDS_LIST_HEADER_REMARK", L"Remark").c_str(), ui::LVCFMT_CENTER,
                         m_lastColumnWidth);
    m_list->SetColumnWidth(3, m_lastColumnWidth);
    FillChannelList();
}

CCentralConfigDlg::~CCentralConfigDlg() = default;

CENTRAL_BASE_INFO *CCentralConfigDlg::RowItem(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    return reinterpret_cast<CENTRAL_BASE_INFO *>(m_list->GetItemData(row));
}

void CCentralConfigDlg::InsertChannelRow(int position, CENTRAL_BASE_INFO &item)
{
    const std::wstring index = std::to_wstring(position);
    const int row = m_list->InsertItem(position, index.c_str());
    m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(&item));
    m_list->SetItemText(row, 0, index.c_str());
    m_list->SetItemText(row, 1, item.name.c_str());
    m_list->SetItemText(row, 2, CentralItemKindText(item.kind).c_str());
    m_list->SetItemText(row, 3, item.desc.c_str());
}

void CCentralConfigDlg::FillChannelList()
{
    m_list->DeleteAllItems();
    int position = 0;
    if (m_host) {
        for (int kind = 0; kind < kCentralKindCount; ++kind)
            for (int i = 0; i < CentralItemCount(*m_host, kind); ++i) {
                CENTRAL_BASE_INFO *item = CentralItemAt(*m_host, kind, i);
                item->kind = kind; // follows from the list the item is in
                InsertChannelRow(position++, *item);
            }
    }
    m_list->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    // Past 13 rows the vertical bar takes its width from the remark column.
    const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    const int wanted = position - 1 > kRowsWithoutBar - 1 ? m_lastColumnWidth - bar : m_lastColumnWidth;
    if (m_list->GetColumnWidth(3) != wanted)
        m_list->SetColumnWidth(3, wanted);
}

void CCentralConfigDlg::OnBnClickedChannelAdd()
{
    if (!editItem || !m_host)
        return;
    const std::shared_ptr<CENTRAL_BASE_INFO> item = editItem(this, nullptr);
    if (!item)
        return;
    AppendCentralItem(*m_host, *item);
    FillChannelList();
}

void CCentralConfigDlg::OnBnClickedChannelDelete()
{
    const int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || !m_host)
        return;
    if (!askDelete || !askDelete(this))
        return;
    const CENTRAL_BASE_INFO *item = RowItem(row);
    if (!item)
        return;
    const int kind = item->kind;
    const std::wstring oid = item->oid;
    for (int i = 0; i < CentralItemCount(*m_host, kind); ++i)
        if (CentralItemAt(*m_host, kind, i)->oid == oid) {
            // The rest of the kind is numbered by position again: a kept
            // number would be the next added item's, and two items would
            // command one unit.
            RemoveCentralItem(*m_host, kind, i);
            break;
        }
    FillChannelList();
}

void CCentralConfigDlg::OnBnClickedChannelModify()
{
    const int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    CENTRAL_BASE_INFO *item = RowItem(row);
    if (!item || !editItem)
        return;
    const std::shared_ptr<CENTRAL_BASE_INFO> edited = editItem(this, CopyCentralItem(*item));
    if (!edited)
        return;
    ApplyCentralItemEdit(*edited, *item);
    if (row < m_list->GetItemCount()) {
        m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(item));
        m_list->SetItemText(row, 1, item->name.c_str());
        m_list->SetItemText(row, 3, item->desc.c_str());
    }
}

} // namespace centralctl
