// The all-cubes status dialog (see AllCubesStatusDlg.h).
#include "AllCubesStatusDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/DlgReadingParam.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"
#include "CubeStatusFields.h"
#include "CubeStatusInfoDlg.h"
#include "SelectedCubesDlg.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <atomic>
#include <vector>

namespace wallview::cubes {

namespace {
constexpr int kMargin = 10, kGridTop = 44;
constexpr int kSearchTickMs = 2000;
const std::wstring kStatusWord = L"\u72b6\u6001";  // 状态
const std::wstring kVersionWord = L"\u7248\u672c"; // 版本
const std::wstring kAbnormal = L"\u5f02\u5e38";    // 异常

struct UnitAnswer {
    std::uint64_t result = 0;
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring reply;
};
} // namespace

// ---- CAllCubesGrid ---------------------------------------------------------------------------------

bool CAllCubesGrid::Abnormal(int column, const std::wstring &text)
{
    return column >= 0 && column <= 20 && (text.empty() || text == kAbnormal);
}

QColor CAllCubesGrid::OnGetCellTextColor(int, int) { return Qt::black; }

QColor CAllCubesGrid::OnGetCellBkColor(int row, int col)
{
    return Abnormal(col, GetItemText(row, col)) ? QColor(255, 0, 0) : QColor(255, 255, 255);
}

void CAllCubesGrid::paintEvent(QPaintEvent *event)
{
    CSUIListCtrl::paintEvent(event);
    QPainter p(viewport());
    p.setFont(font());
    const int count = GetItemCount(), columns = GetColumnCounts();
    const int top = GetTopIndex(), last = std::min(count - 1, top + GetCountPerPage());
    for (int row = std::max(top, 0); row <= last; ++row)
        for (int col = 0; col < columns; ++col) {
            QRect r;
            if (!GetSubItemRect(row, col, ui::LVIR_LABEL, &r))
                continue;
            r.adjust(1, 0, 0, -1);
            p.fillRect(r, OnGetCellBkColor(row, col));
            p.setPen(OnGetCellTextColor(row, col));
            p.drawText(r.adjusted(5, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       ListModel()->Text(row, col));
        }
}

// ---- CDlgCubeAllStatus -----------------------------------------------------------------------------

CDlgCubeAllStatus::CDlgCubeAllStatus(std::shared_ptr<TVK_RESOURCE> wall, bool ravond, QWidget *parent)
    : CSUIDialog(parent), m_wall(std::move(wall)), m_ravond(ravond),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"AllCubes"))
{
    if (const auto *w = dynamic_cast<const WALL_RESOURCE *>(m_wall.get()))
        m_unitList = w->lsp;
    setModal(true);
    setWindowTitle(options::QText(L"IDD_CUBE_ALL_STATUSINFO", L"全部显示单元状态信息"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    auto *unitLabel = new QLabel(options::QText(L"IDC_CUBE_SHOW_PART", L"显示单元:"), c);
    unitLabel->setGeometry(kMargin, 12, 80, 22);
    m_units = new QComboBox(c);
    m_units->setObjectName(QStringLiteral("units"));
    m_units->setGeometry(kMargin + 84, 10, 130, 24);
    // Sorted by label; the wall's first unit is preselected.
    std::vector<std::pair<QString, std::wstring>> entries;
    for (const WALL_CELL_ENTRY &u : m_unitList)
        entries.emplace_back(CubeLabel(static_cast<int>(u.index.y), static_cast<int>(u.index.x)), u.oid);
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[label, id] : entries)
        m_units->addItem(label, QString::fromStdWString(id));
    if (!m_unitList.empty())
        m_units->setCurrentIndex(m_units->findData(QString::fromStdWString(m_unitList.front().oid)));
    auto *modeLabel = new QLabel(options::QText(L"IDC_CUBE_STATUS_OR_VERSION", L"版本/状态:"), c);
    modeLabel->setGeometry(kMargin + 230, 12, 100, 22);
    m_mode = new QComboBox(c);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setGeometry(kMargin + 334, 10, 116, 24);
    m_mode->addItem(QString::fromStdWString(ShownText(L"VERSIONSERVER")));
    m_mode->addItem(QString::fromStdWString(ShownText(L"STATUSSERVER")));
    m_mode->setCurrentIndex(0);
    auto button = [c](const wchar_t *key, const wchar_t *fallback, const char *name, int x) {
        auto *b = new QPushButton(options::QText(key, fallback), c);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 8, 90, 28);
        return b;
    };
    m_queryUnit = button(L"IDC_BUTTON_MULTI_ALL2", L"查询", "queryUnit", kMargin + 460);
    m_queryAll = button(L"IDC_BUTTON_MULTI_ALL", L"全部查询", "queryAll", kMargin + 556);
    m_clear = button(L"IDC_BUTTON_MULTI_DEL_SELECT", L"清空", "clear", kMargin + 652);
    m_grid = new CAllCubesGrid(c);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->SetReadOnly(true);
    connect(m_queryUnit, &QPushButton::clicked, this, &CDlgCubeAllStatus::OnQueryUnit);
    connect(m_queryAll, &QPushButton::clicked, this, &CDlgCubeAllStatus::OnQueryAll);
    connect(m_clear, &QPushButton::clicked, this, &CDlgCubeAllStatus::OnClearGrid);
    connect(m_mode, qOverload<int>(&QComboBox::activated), this, &CDlgCubeAllStatus::OnModeChanged);
    connect(m_units, qOverload<int>(&QComboBox::activated), this, &CDlgCubeAllStatus::OnUnitChanged);
    resize(960, 500);
}

CDlgCubeAllStatus::~CDlgCubeAllStatus() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CDlgCubeAllStatus::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    m_grid->setGeometry(kMargin, kGridTop, std::max(Client()->width() - 2 * kMargin, 20),
                        std::max(Client()->height() - kGridTop - kMargin, 20));
    FitColumns();
}

void CDlgCubeAllStatus::FitColumns()
{
    // The columns share the grid's width (a grid not laid out yet keeps them).
    const int columns = m_grid->GetColumnCounts(), width = m_grid->viewport()->width();
    if (columns <= 0 || width <= 0)
        return;
    for (int i = 0; i < columns; ++i)
        m_grid->SetColumnWidth(i, width / columns);
}

bool CDlgCubeAllStatus::StatusMode() const { return m_modeWord == kStatusWord; }

std::wstring CDlgCubeAllStatus::QueryKey() const
{
    if (StatusMode())
        return m_ravond ? L"raVond-Status" : L"Status";
    return m_ravond ? L"Ravond-Version" : L"Version";
}

QString CDlgCubeAllStatus::LabelOf(const std::wstring &unitId, bool *found) const
{
    for (const WALL_CELL_ENTRY &u : m_unitList)
        if (u.oid == unitId) {
            if (found)
                *found = true;
            return CubeLabel(static_cast<int>(u.index.y), static_cast<int>(u.index.x));
        }
    if (found)
        *found = false;
    return {};
}

void CDlgCubeAllStatus::BuildColumns(const DEVICE_OPTION_ITEM &first, int firstWidth)
{
    m_grid->DeleteAllItems();
    m_grid->DeleteAllColumn();
    const int w = m_grid->viewport()->width() / static_cast<int>(first.options.size() + 1);
    m_grid->InsertColumn(0, ShownText(L"DEVICENUMBER").c_str(), ui::LVCFMT_LEFT, firstWidth > 0 ? firstWidth : w);
    int col = 1;
    // Items without a key get no title; their values still fill the next cell.
    for (const DEVICE_OPTION_VALUE &h : ShownRows({first}))
        m_grid->InsertColumn(col++, h.oid.c_str(), ui::LVCFMT_LEFT, w);
}

void CDlgCubeAllStatus::AddRow(const DEVICE_OPTION_ITEM &record, const QString &label)
{
    const int row = m_grid->GetItemCount();
    m_grid->InsertItem(row, label.toStdWString().c_str());
    int c = 1;
    for (const DEVICE_OPTION_VALUE &item : record.options)
        m_grid->SetItemText(row, c++, ShownValue(item.value).c_str());
}

void CDlgCubeAllStatus::OnModeChanged(int index) { m_modeWord = index == 1 ? kStatusWord : kVersionWord; }

void CDlgCubeAllStatus::OnUnitChanged(int index)
{
    if (index < 0 || !m_wall)
        return;
    // The newly chosen unit is asked with the plain keys; only a failure shows.
    const bool status = StatusMode();
    QPointer<CDlgCubeAllStatus> self(this);
    auto got = options::AwaitOnWorker<UnitAnswer>(
        *m_worker, this, this, [wallId = m_wall->oid, unit = m_units->itemData(index).toString().toStdWString(), status] {
            UnitAnswer a;
            a.result = status ? QueryDeviceStatusSTL(wallId, unit, RT_CUBE, L"", a.devices, a.reply, L"Status", 3000)
                              : QueryDeviceVersionSTL(wallId, unit, RT_CUBE, L"", a.devices, a.reply, L"Version", 3000);
            return a;
        });
    if (self && got && options::StatusOf(got->result) != 0)
        options::ShowDeviceFailure(*m_worker, this, got->result, got->reply);
}

void CDlgCubeAllStatus::OnQueryUnit()
{
    const int mode = m_mode->currentIndex();
    if (mode != m_rememberedMode) {
        m_collected.clear();
        m_rememberedMode = mode;
        m_grid->DeleteAllItems();
        m_grid->DeleteAllColumn();
    }
    // A wall without units has nothing to ask.
    if (!m_wall || m_units->currentIndex() < 0)
        return;
    const bool status = StatusMode();
    QPointer<CDlgCubeAllStatus> self(this);
    auto got = options::AwaitOnWorker<UnitAnswer>(
        *m_worker, this, this,
        [wallId = m_wall->oid, unit = m_units->currentData().toString().toStdWString(), status, key = QueryKey()] {
            UnitAnswer a;
            a.result = status ? QueryDeviceStatusSTL(wallId, unit, RT_CUBE, L"", a.devices, a.reply, key, 3000)
                              : QueryDeviceVersionSTL(wallId, unit, RT_CUBE, L"", a.devices, a.reply, key, 3000);
            return a;
        });
    if (!self || !got)
        return;
    std::list<DEVICE_OPTION_ITEM> answer = std::move(got->devices);
    if (m_ravond && !answer.empty())
        ExpandCubeStatus(answer, true);
    // A failure is shown; whatever came back is still used.
    const bool failed = options::StatusOf(got->result) != 0;
    if (failed)
        options::ShowDeviceFailure(*m_worker, this, got->result, got->reply);
    if (!self)
        return;
    // A failure's window has said why nothing came (a unit the master has
    // no status read for answers its "not supported"): no second box.
    if (answer.empty() && failed)
        return;
    if (answer.empty()) {
        CanvasPrompts::Instance().MessageBox(this,
                                             options::Format(options::Text(L"NODEVICER", L"没有设备返回"), 0, 255),
                                             options::Text(L"IDS_STR_INFORMATION", L"提示"), 0x30);
        return;
    }
    for (const auto &earlier : m_collected)
        if (!earlier.empty() && earlier.front().oid == answer.front().oid) {
            CanvasPrompts::Instance().MessageBox(this, options::Text(L"RESOURCEESIT", L"RESOURCEESIT"),
                                                 options::Text(L"IDS_STR_INFORMATION", L"提示"), 0x30);
            return;
        }
    const bool first = m_collected.empty();
    m_collected.push_back(answer);
    if (first) {
        m_grid->DeleteAllItems();
        m_grid->DeleteAllColumn();
    }
    if (m_collected.size() == 1)
        BuildColumns(m_collected.front().front(), 100);
    bool found = false;
    const QString label = LabelOf(answer.front().oid, &found);
    if (found)
        AddRow(answer.front(), label);
}

void CDlgCubeAllStatus::OnQueryAll()
{
    if (!m_wall || m_unitList.empty())
        return;
    // The worker owns what it writes until it has ended; the window below
    // stays until then, and only then is the answer read.
    struct Slot {
        AllUnitsAnswer answer;
        std::list<OPERATION_ERROR_INFO> details;
        std::atomic<bool> ended{false};
    };
    auto slot = std::make_shared<Slot>();
    const bool status = StatusMode();
    const bool posted =
        m_worker->Post([slot, wallId = m_wall->oid, units = m_unitList, status, key = QueryKey()] {
            slot->answer = QueryAllUnits(wallId, units, status, key);
            if (options::StatusOf(slot->answer.result) != 0 && !slot->answer.reply.empty())
                GetErrorInfoSTL(slot->answer.reply, slot->details, 3000, nullptr);
            slot->ended.store(true, std::memory_order_release);
        });
    if (!posted)
        return;
    QPointer<CDlgCubeAllStatus> self(this);
    {
        options::BusyScope busy(nullptr);
        CDlgProgress progress([slot] { return slot->ended.load(std::memory_order_acquire); }, this,
                              options::QText(L"IDC_STATIC_SEARCH", L"查询中..."), kSearchTickMs);
        progress.setObjectName(QStringLiteral("SearchProcess"));
        progress.exec();
    }
    if (!self || !slot->ended.load(std::memory_order_acquire))
        return;
    if (options::StatusOf(slot->answer.result) != 0)
        CanvasPrompts::Instance().ShowDeviceErrors(slot->answer.result, slot->details);
    if (!slot->answer.devices.empty())
        FillFromAll(std::move(slot->answer.devices));
}

void CDlgCubeAllStatus::FillFromAll(std::list<DEVICE_OPTION_ITEM> answer)
{
    if (m_ravond)
        ExpandCubeStatus(answer, true);
    BuildColumns(answer.front(), 0);
    for (const DEVICE_OPTION_ITEM &record : answer)
        AddRow(record, LabelOf(record.oid));
}

void CDlgCubeAllStatus::OnClearGrid()
{
    m_grid->DeleteAllItems();
    m_grid->DeleteAllColumn();
    m_collected.clear();
}

} // namespace wallview::cubes
