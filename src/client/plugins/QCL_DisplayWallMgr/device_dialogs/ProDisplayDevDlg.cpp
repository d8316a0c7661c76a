// The processor display-device window and its drag (see ProDisplayDevDlg.h).
#include "ProDisplayDevDlg.h"

#include "DeviceDialogCommon.h"
#include "core/WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QHeaderView>
#include <QMouseEvent>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <mutex>

namespace wallmgr {

namespace {

const devdlg::CtrlRect kRects[] = {{2, 187, 204, 50, 14}, {kProDevList, 7, 7, 230, 187}};

// Decimal text of a number, at least `width` digits (zero padded), written
// backwards so that it ends at `end` (which the caller terminates); the
// text's first character is returned. The list holds thousands of rows: the
// profile of a 4,096-row fill showed swprintf (std::to_wstring) and then
// the allocations of the short texts among the top costs, so the texts are
// made in buffers on the stack.
wchar_t *DecimalBefore(wchar_t *end, std::int64_t v, int width = 1)
{
    wchar_t *p = end;
    const bool negative = v < 0;
    std::uint64_t u = negative ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
    do {
        *--p = wchar_t(L'0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (end - p < width)
        *--p = L'0';
    if (negative)
        *--p = L'-';
    return p;
}

// One number's text in its own buffer.
struct DecimalText {
    explicit DecimalText(std::int64_t v, int width = 1) : first(DecimalBefore(buf + 23, v, width)) { buf[23] = 0; }
    // Characters of the text (it ends where the buffer's terminator is).
    std::size_t size() const { return std::size_t(buf + 23 - first); }
    wchar_t buf[24];
    const wchar_t *first;
};

QString MimeType() { return QString::fromStdWString(ClipboardFormatMimeType(ProOutputDragFormat())); }

} // namespace

std::uint32_t ProOutputDragFormat()
{
    static std::once_flag once;
    static std::uint32_t format = 0;
    std::call_once(once, [] {
        const GUID kind{0x368C3E5D, 0xB5B4, 0x4B49, {0x9E, 0xB9, 0x75, 0xBB, 0xC5, 0x7B, 0x00, 0xD0}};
        format = GetDragDropFormatFromHelper(kind);
    });
    return format;
}

ProOutputDragData::ProOutputDragData(std::wstring processorId_, PRO_DISPLAY_DEVICE device_, std::wstring sysId_)
    : processorId(std::move(processorId_)), device(std::move(device_)), sysId(std::move(sysId_))
{
    // The bytes only announce the format; the drop reads the copies above.
    setData(MimeType(), QByteArray("1"));
}

const ProOutputDragData *ProOutputDragData::From(const QMimeData *data)
{
    if (!data || !data->hasFormat(MimeType()))
        return nullptr;
    return qobject_cast<const ProOutputDragData *>(data);
}

CProDisplayDevDlg::CProDisplayDevDlg(QWidget *owner) : CSUIDialog(owner)
{
    EnsureTexts();
    ui::SetCtrlId(this, kProDevTemplate);
    setWindowFlag(Qt::Tool);
    setModal(false);
    devdlg::Layout layout(Client(), kRects);
    m_close = layout.Button(2, L"关闭");
    m_close->hide();
    m_list = layout.Put(new CSUIListCtrl(Client()), kProDevList);
    layout.ResizeDialog(this, 244, 225);
    connect(m_close, &QPushButton::clicked, this, [this] { HideAndForget(); });
    m_list->viewport()->installEventFilter(this);
}

CProDisplayDevDlg::~CProDisplayDevDlg() = default;

bool CProDisplayDevDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    devdlg::ApplyTexts(this, L"IDD_DIALOG_PRODISPLAYDEV", {{2, L"IDCANCEL"}});
    ProOutputDragFormat();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (m_list->GetHeaderItemCount() == 0) {
        m_list->InsertColumn(0, Text(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_CENTER, 40);
        m_list->InsertColumn(1, Text(L"IDS_STR_ADDRESS").c_str(), ui::LVCFMT_CENTER, 100);
        m_list->InsertColumn(2, Text(L"IDS_STR_ROWCOL").c_str(), ui::LVCFMT_CENTER, 60);
        m_list->InsertColumn(3, Text(L"IDS_STR_CAOWEINO").c_str(), ui::LVCFMT_CENTER, 60);
        m_list->InsertColumn(4, Text(L"IDS_STR_OUTPUTCHANNEL").c_str(), ui::LVCFMT_CENTER, 60);
    }
    m_list->header()->setStretchLastSection(true);
    FitList();
    return true;
}

void CProDisplayDevDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    FitList();
}

void CProDisplayDevDlg::FitList()
{
    if (!m_list)
        return;
    constexpr int kMargin = 10;
    m_list->setGeometry(Client()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin));
    QHeaderView *header = m_list->header();
    const QFontMetrics metrics(m_list->font());
    constexpr int kPadding = 18;
    for (int col = 0; col < m_list->GetHeaderItemCount(); ++col) {
        // The texts are digits and addresses of one font: the longest text,
        // whose row the fill noted, is measured, not each of thousands of rows.
        const int row = col < int(m_longestRow.size()) ? m_longestRow[std::size_t(col)] : -1;
        const QString longest = row >= 0 ? m_list->ListModel()->Text(row, col) : QString();
        const int text = longest.isEmpty() ? 0 : metrics.horizontalAdvance(longest) + kPadding;
        m_list->SetColumnWidth(col, std::max(header->sectionSizeHint(col), text));
    }
}

// The list: every output of the named system when the processor keeps
// per-system lists and is not itself that system; otherwise the processor's
// own outputs from its first position on (row-major). Sorted by name with a
// stable sort, so outputs of one name keep the processor's order. An output
// without an address of its own, or on the processor's host, is named by
// the processor's address with its port; its output number is its channel
// on a board of several outputs, else its slot (a board of one output, as
// the 600-family numbers them).
void CProDisplayDevDlg::Fill(const BASE_PROCESSOR_RESOURCE *processor, const std::wstring &sysId,
                             const std::wstring &address)
{
    m_list->DeleteAllItems();
    m_rows.clear();
    m_longestRow.fill(-1);
    m_hasProcessor = processor != nullptr;
    m_processorId = processor ? processor->oid : std::wstring();
    if (!processor)
        return;
    m_sysId = sysId;
    if (sysId.empty())
        return;
    auto take = [&](const DISPLAY_OUTPUT &o) {
        m_rows.push_back({o.ip, std::int32_t(o.cube.x), std::int32_t(o.cube.y), std::int32_t(o.slot),
                          std::int32_t(o.channel)});
    };
    if (!processor->lstdisplaydev.empty() && !IsSameTextNoCase(processor->strsysid, sysId)) {
        auto it = std::find_if(processor->lstdisplaydev.begin(), processor->lstdisplaydev.end(),
                               [&](const DISPLAY_DEVICE &d) { return IsSameTextNoCase(d.strsysid, sysId); });
        if (it == processor->lstdisplaydev.end())
            return;
        m_rows.reserve(it->display.size());
        for (const DISPLAY_OUTPUT &o : it->display)
            take(o);
    } else {
        const TVK_POINT first = processor->beginindex;
        m_rows.reserve(processor->display.size());
        for (const DISPLAY_OUTPUT &o : processor->display)
            if (o.cube.y > first.y || (o.cube.y == first.y && o.cube.x >= first.x))
                take(o);
    }
    // The order by name (stable: outputs of one name keep the processor's
    // order) as indices, so the sort moves no rows; a row's item data is
    // its index in m_rows.
    std::vector<std::uint32_t> order(m_rows.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return m_rows[a].name < m_rows[b].name; });
    m_list->setUpdatesEnabled(false);
    // The first row of the most characters in each column, for FitList: the
    // lengths are known as the texts are written, so no text is read back.
    std::array<std::size_t, kColumns> longest{};
    auto note = [&](int row, int col, std::size_t length) {
        if (length > longest[std::size_t(col)]) {
            longest[std::size_t(col)] = length;
            m_longestRow[std::size_t(col)] = row;
        }
    };
    int n = 0;
    for (const std::uint32_t i : order) {
        const PRO_DISPLAY_DEVICE &d = m_rows[i];
        const DecimalText index(n + 1);
        const int row = m_list->InsertItem(n, index.first);
        note(row, 0, index.size());
        const bool onHost = !address.empty() && (d.name.empty() || (address.size() > d.name.size() &&
                                                                     address.compare(0, d.name.size(), d.name) == 0 &&
                                                                     address[d.name.size()] == L':'));
        const std::wstring &named = onHost ? address : d.name;
        m_list->SetItemText(row, 1, named.c_str());
        note(row, 1, named.size());
        // "%.2d-%.2d" of row and column.
        wchar_t place[48];
        place[47] = 0;
        wchar_t *first = DecimalBefore(place + 47, d.x, 2);
        *--first = L'-';
        first = DecimalBefore(first, d.y, 2);
        m_list->SetItemText(row, 2, first);
        note(row, 2, std::size_t(place + 47 - first));
        const DecimalText slot(d.slot), channel(d.channel != 0 ? d.channel : d.slot);
        m_list->SetItemText(row, 3, slot.first);
        note(row, 3, slot.size());
        m_list->SetItemText(row, 4, channel.first);
        note(row, 4, channel.size());
        m_list->SetItemData(row, std::uintptr_t(i));
        ++n;
    }
    FitList();
    m_list->setUpdatesEnabled(true);
}

const PRO_DISPLAY_DEVICE *CProDisplayDevDlg::Row(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const std::size_t i = m_list->GetItemData(row);
    return i < m_rows.size() ? &m_rows[i] : nullptr;
}

ProOutputDragData *CProDisplayDevDlg::MakeDragData(int row) const
{
    const PRO_DISPLAY_DEVICE *d = Row(row);
    if (!d || !m_hasProcessor)
        return nullptr;
    return new ProOutputDragData(m_processorId, *d, m_sysId);
}

void CProDisplayDevDlg::HideAndForget()
{
    hide();
    m_hasProcessor = false;
    m_processorId.clear();
}

bool CProDisplayDevDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            m_press = e->button() == Qt::LeftButton ? e->position().toPoint() : QPoint(-1, -1);
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            if ((e->buttons() & Qt::LeftButton) && m_press.x() >= 0 &&
                (e->position().toPoint() - m_press).manhattanLength() >= QApplication::startDragDistance()) {
                const int row = m_list->indexAt(m_press).row();
                m_press = QPoint(-1, -1);
                StartDrag(row);
                return true;
            }
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CProDisplayDevDlg::StartDrag(int row)
{
    ProOutputDragData *data = MakeDragData(row);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The row's picture follows the cursor; Qt's own cursors show whether
    // the place under it takes the drop.
    const QRect rect = m_list->visualRect(m_list->model()->index(row, 0)).united(
        m_list->visualRect(m_list->model()->index(row, m_list->model()->columnCount() - 1)));
    drag->setPixmap(m_list->viewport()->grab(rect));
    drag->setHotSpot(QPoint(16, 16));
    // The payload's copy outlives the drag, which Qt deletes after it ends.
    const ProOutputDragData payload(data->processorId, data->device, data->sysId);
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction);
    DragEnded(result, payload, QCursor::pos());
}

void CProDisplayDevDlg::DragEnded(Qt::DropAction result, const ProOutputDragData &payload, const QPoint &globalPos)
{
    if (result == Qt::IgnoreAction && releasedUntaken)
        releasedUntaken(payload, globalPos);
}

} // namespace wallmgr
