// The modeless device status window (see DevStatusDlg.h).
#include "DevStatusDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"
#include "CubeStatusFields.h"
#include "CubeStatusInfoDlg.h"
#include "ProcessorInfoDlg.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace wallview::cubes {

namespace {
constexpr int kDevMargin = 8, kDevTop = 8, kDevGridTop = 42;
}

CDevStatusDlg::CDevStatusDlg(QWidget *parent)
    : CSUIDialog(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DevStatus"))
{
    setModal(false);
    setWindowTitle(options::QText(L"IDD_DEVICE_STATUS", L"设备状态"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    m_label = new QLabel(options::QText(L"IDC_STATIC_DEVSTATUS_DEVICE", L"设备:"), c);
    m_selector = new QComboBox(c);
    m_selector->setObjectName(QStringLiteral("devices"));
    m_refresh = new QPushButton(options::QText(L"IDC_BUTTON_REFRESH", L"刷新"), c);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_grid = new CKeepSelHighLightList(c);
    m_grid->setObjectName(QStringLiteral("statusGrid"));
    m_grid->header()->hide();
    m_grid->SetReadOnly(true);
    m_grid->SetRowHeight(18);
    m_grid->InsertColumn(0, ShownText(L"DEVICPROJECT").c_str(), ui::LVCFMT_LEFT, 100);
    m_grid->InsertColumn(1, ShownText(L"DEVICESTATE").c_str(), ui::LVCFMT_LEFT, 100);
    m_grid->SetColumnWidthScale(0, 100, 1);
    m_grid->SetColumnWidthScale(1, 100, 1);
    m_note = new QLabel(m_grid->viewport());
    m_note->setObjectName(QStringLiteral("statusNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->hide();
    connect(m_selector, qOverload<int>(&QComboBox::activated), this, [this] { FillGrid(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { FillGrid(); });
    SetMinWndSize(100, 200);
    resize(300, 440);
}

CDevStatusDlg::~CDevStatusDlg() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CDevStatusDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // The label as wide as its text, the button keeps its size at the right;
    // the selector takes the rest.
    const int w = Client()->width(), h = Client()->height();
    const int labelWidth = std::max(m_label->sizeHint().width(), 40);
    m_label->setGeometry(kDevMargin, kDevTop + 2, labelWidth, 22);
    m_refresh->setGeometry(w - kDevMargin - 60, kDevTop, 60, 26);
    m_selector->setGeometry(kDevMargin + labelWidth + 4, kDevTop, std::max(w - 2 * kDevMargin - labelWidth - 4 - 66, 20), 26);
    m_grid->setGeometry(kDevMargin, kDevGridTop, std::max(w - 2 * kDevMargin, 20), std::max(h - kDevGridTop - kDevMargin, 20));
    m_note->setGeometry(0, 8, std::max(m_grid->width() - 16, 20), m_note->height());
    if (m_note->isVisible())
        ShowGridNote(m_note, m_grid, m_note->text()); // as high as its words at the new width
}

void CDevStatusDlg::ShowDevice(std::shared_ptr<TVK_RESOURCE> wall, const std::wstring &label, int type,
                               const std::wstring &processorId)
{
    m_wall = std::move(wall);
    m_type = type;
    const auto *w = dynamic_cast<const WALL_RESOURCE *>(m_wall.get());
    if (!w)
        return;
    m_selector->clear();
    m_records.clear();
    m_listed.clear();
    if (type == RT_PROCESSOR) {
        EnumProcessorBoards(*w, m_records, false);
        for (const auto &r : BoardsByHost(m_records)) {
            std::wstring text;
            FormatProcSlotIp(r->model, r->host, r->address, text);
            m_listed.push_back(r);
            m_selector->addItem(QString::fromStdWString(text));
        }
    } else {
        for (const WALL_CELL_ENTRY &u : w->lsp)
            m_records.insert(std::make_shared<DEVICE_KEYINFO>(DEVICE_KEYINFO{
                u.oid, CubeLabel(static_cast<int>(u.index.y), static_cast<int>(u.index.x)).toStdWString(), L"", L"",
                L"", 3}));
        for (const auto &r : m_records) {
            m_listed.push_back(r);
            m_selector->addItem(QString::fromStdWString(r->address));
        }
    }
    int select = -1;
    if (type == RT_PROCESSOR && !processorId.empty()) {
        std::vector<QString> texts;
        for (int i = 0; i < m_selector->count(); ++i)
            texts.push_back(m_selector->itemText(i));
        select = PickBoard(m_listed, texts, label, processorId);
    } else {
        for (int i = 0; i < m_selector->count() && select < 0; ++i)
            if (m_selector->itemText(i).startsWith(QString::fromStdWString(label), Qt::CaseInsensitive))
                select = i;
    }
    m_selector->setCurrentIndex(select);
    FillGrid();
}

void CDevStatusDlg::ShowNote(const QString &text) { ShowGridNote(m_note, m_grid, text); }

void CDevStatusDlg::FillGrid()
{
    m_grid->DeleteAllItems();
    ShowNote({});
    const int index = m_selector->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return;
    const std::shared_ptr<DEVICE_KEYINFO> rec = m_listed[static_cast<std::size_t>(index)];
    std::list<DEVICE_OPTION_VALUE> &cached = m_cache[rec->deviceId + rec->address];
    if (cached.empty() && m_wall) {
        const std::wstring sub = m_type == RT_PROCESSOR ? rec->address : std::wstring();
        QPointer<CDevStatusDlg> self(this);
        auto answer = options::AwaitOnWorker<StatusAnswer>(
            *m_worker, this, this, [wallId = m_wall->oid, id = rec->deviceId, sub, type = m_type] {
                return ReadDeviceStatus(wallId, id, type, sub, true);
            });
        // Another device may have been chosen meanwhile.
        if (!self || !answer || m_selector->currentIndex() != index)
            return;
        const QString notRead = options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。");
        if (options::StatusOf(answer->result) != 0) {
            // What a device not read answers is not its status.
            ShowNote(notRead + QLatin1Char('\n') + WhyNotRead(*answer));
            if (answer->result != kStatusReadTimedOut)
                CanvasPrompts::Instance().ShowDeviceErrors(answer->result, answer->details);
            return;
        }
        // Only the entry of the device asked is its answer.
        const auto mine = std::find_if(answer->devices.begin(), answer->devices.end(),
                                       [&](const DEVICE_OPTION_ITEM &d) { return d.oid == rec->deviceId; });
        if (mine == answer->devices.end()) {
            ShowNote(notRead + QLatin1Char('\n') + options::QText(L"NODEVICER", L"没有设备返回"));
            return;
        }
        std::list<DEVICE_OPTION_VALUE> rows = ShownRows({*mine});
        if (rows.empty()) {
            ShowNote(options::QText(L"IDS_STATUS_NO_ITEMS", L"设备没有返回信息。"));
            return;
        }
        cached = std::move(rows);
    }
    int row = 0;
    for (const DEVICE_OPTION_VALUE &r : cached) {
        m_grid->InsertItem(row, r.oid.c_str());
        m_grid->SetItemText(row, 1, r.value.c_str());
        ++row;
    }
}

} // namespace wallview::cubes
