// The modeless device status window (see DevStatusDlg.h).
#include "DevStatusDlg.h"

#include "../options/AwaitWorker.h"
#include "CubeStatusFields.h"
#include "CubeStatusInfoDlg.h"
#include "ProcessorInfoDlg.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace wallview::cubes {

namespace {
constexpr int kDevMargin = 8, kDevTop = 8, kDevGridTop = 42;
}

CDevStatusDlg::CDevStatusDlg(QWidget *parent)
    : CSUIDialog(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DevStatus"))
{
    setModal(false);
    setWindowTitle(QStringLiteral("设备状态"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    auto *label = new QLabel(QStringLiteral("设备:"), c);
    label->setGeometry(kDevMargin, kDevTop + 2, 40, 22);
    m_selector = new QComboBox(c);
    m_selector->setObjectName(QStringLiteral("devices"));
    m_refresh = new QPushButton(QStringLiteral("刷新"), c);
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
    connect(m_selector, qOverload<int>(&QComboBox::activated), this, [this] { FillGrid(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { FillGrid(); });
    SetMinWndSize(100, 200);
    resize(300, 440);
}

CDevStatusDlg::~CDevStatusDlg() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CDevStatusDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // The button keeps its size at the right; the selector takes the rest.
    const int w = Client()->width(), h = Client()->height();
    m_refresh->setGeometry(w - kDevMargin - 60, kDevTop, 60, 26);
    m_selector->setGeometry(kDevMargin + 44, kDevTop, std::max(w - 2 * kDevMargin - 44 - 66, 20), 26);
    m_grid->setGeometry(kDevMargin, kDevGridTop, std::max(w - 2 * kDevMargin, 20), std::max(h - kDevGridTop - kDevMargin, 20));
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

void CDevStatusDlg::FillGrid()
{
    m_grid->DeleteAllItems();
    const int index = m_selector->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return;
    const std::shared_ptr<DEVICE_KEYINFO> rec = m_listed[static_cast<std::size_t>(index)];
    std::list<DEVICE_OPTION_VALUE> &cached = m_cache[rec->deviceId + rec->address];
    if (cached.empty() && m_wall) {
        const std::wstring sub = m_type == RT_PROCESSOR ? rec->address : std::wstring();
        const int type = m_type;
        QPointer<CDevStatusDlg> self(this);
        auto answer = options::AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(
            *m_worker, this, this, [wallId = m_wall->oid, id = rec->deviceId, sub, type] {
                std::list<DEVICE_OPTION_ITEM> devices;
                std::wstring end;
                QueryDeviceStatusSTL(wallId, id, static_cast<TVK_RES_TYPE>(type), sub, devices, end, L"Status", 3000);
                return devices;
            });
        // Another device may have been chosen meanwhile.
        if (!self || !answer || m_selector->currentIndex() != index)
            return;
        cached = ShownRows(*answer);
    }
    int row = 0;
    for (const DEVICE_OPTION_VALUE &r : cached) {
        m_grid->InsertItem(row, r.oid.c_str());
        m_grid->SetItemText(row, 1, r.value.c_str());
        ++row;
    }
}

} // namespace wallview::cubes
