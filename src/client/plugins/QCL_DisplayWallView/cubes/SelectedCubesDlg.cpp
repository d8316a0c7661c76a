// The selected-cubes status dialog (see SelectedCubesDlg.h).
#include "SelectedCubesDlg.h"

#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"
#include "CubeStatusFields.h"
#include "CubeStatusInfoDlg.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>

namespace wallview::cubes {

// Asks the wall's units for versions or status in batches and shows the answers of the selected
// ones as a grid, one row per unit. Ask runs QueryAllUnits on the worker and then cuts the merged
// answers down with KeepSelected. Versions are asked for when the dialog opens, status when it is
// first chosen. Both results are kept in members, and FillGrid rebuilds the grid from the one
// m_statusShown points to.
std::vector<std::list<DEVICE_OPTION_VALUE>> UnitBatches(const std::list<WALL_CELL_ENTRY> &units, std::size_t cap)
{
    std::vector<std::list<DEVICE_OPTION_VALUE>> batches;
    for (const WALL_CELL_ENTRY &u : units) {
        if (batches.empty() || batches.back().size() >= cap)
            batches.emplace_back();
        DEVICE_OPTION_VALUE d;
        d.oid = u.oid;
        batches.back().push_back(d);
    }
    return batches;
}

AllUnitsAnswer QueryAllUnits(const std::wstring &wallId, const std::list<WALL_CELL_ENTRY> &units, bool status,
                             const std::wstring &key)
{
    // The master takes at most 256 devices a request: one after the other, merged.
    AllUnitsAnswer all;
    // With a cap of 256, 600 units make batches of 256, 256 and 88. No units means no batch and so
    // no request.
    for (const auto &devices : UnitBatches(units)) {
        std::list<DEVICE_OPTION_ITEM> part;
        std::wstring reply;
        // The time allowed is worked out from the size of this batch, so a short last batch gets
        // its own limit.
        const unsigned timeout = BatchTimeoutMs(devices.size());
        const std::uint64_t result = status
                                         ? Multi_QueryDeviceStatusSTL(wallId, devices, RT_CUBE, part, reply, key, timeout)
                                         : Multi_QueryDeviceVersionSTL(wallId, devices, RT_CUBE, part, reply, key, timeout);
        // Success is judged by the low 32 bits. The first failure is kept with its reply, and
        // later batches are still sent and can't overwrite it.
        if ((result & 0xFFFFFFFFu) != 0 && (all.result & 0xFFFFFFFFu) == 0) {
            all.result = result;
            all.reply = reply;
        }
        // Moves the nodes without copying them. Whatever a failed batch did return is merged as
        // well.
        all.devices.splice(all.devices.end(), part);
    }
    return all;
}

// The result follows the order of the selection, not that of the units or answers. A position
// without a unit, or a unit without an answer, adds nothing, so the list can be shorter than the
// selection.
std::list<DEVICE_OPTION_ITEM> KeepSelected(const std::list<WALL_CELL_ENTRY> &units, const UnitSelection &selection,
                                           const std::list<DEVICE_OPTION_ITEM> &answers)
{
    std::list<DEVICE_OPTION_ITEM> kept;
    for (const auto &[row, column] : selection)
        for (const WALL_CELL_ENTRY &u : units) {
            // Selection pairs are row then column, which are the unit's y and x.
            if (static_cast<int>(u.index.y) != row || static_cast<int>(u.index.x) != column)
                continue;
            for (const DEVICE_OPTION_ITEM &a : answers)
                if (a.oid == u.oid) {
                    kept.push_back(a);
                    break;
                }
            // Only the first unit at a position counts, whether or not an answer was found for it.
            break;
        }
    return kept;
}

CSelectedCubesDlg::CSelectedCubesDlg(std::shared_ptr<TVK_RESOURCE> wall, UnitSelection selection, QWidget *parent)
    : CSUIDialog(parent), m_wall(std::move(wall)), m_selection(std::move(selection)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"SelectedCubes"))
{
    // With a null wall or another kind of resource m_units stays empty.
    if (const auto *w = dynamic_cast<const WALL_RESOURCE *>(m_wall.get()))
        m_units = w->lsp;
    setModal(true);
    setWindowTitle(options::QText(L"IDD_CUBE_SELECTSHOW", L"框选查询"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    auto *label = new QLabel(options::QText(L"IDC_CUBE_STATUSORVERSION", L"版本/状态:"), c);
    label->setGeometry(10, 12, 90, 22);
    m_mode = new QComboBox(c);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setGeometry(104, 10, 180, 24);
    m_mode->addItem(QString::fromStdWString(ShownText(L"VERSIONSERVER")));
    m_mode->addItem(QString::fromStdWString(ShownText(L"STATUSSERVER")));
    // Index 0 is the version page and 1 the status page; OnModeChanged relies on this order.
    m_mode->setCurrentIndex(0);
    m_grid = new CSUIListCtrl(c);
    m_grid->setObjectName(QStringLiteral("units"));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->SetReadOnly(true);
    // activated comes only from the user's choice, and also when the same entry is chosen again,
    // which refills the grid.
    connect(m_mode, qOverload<int>(&QComboBox::activated), this, &CSelectedCubesDlg::OnModeChanged);
    resize(800, 480);
}

// The worker is stopped while the dialog's members still exist.
CSelectedCubesDlg::~CSelectedCubesDlg() { m_worker->Stop(std::chrono::milliseconds(4000)); }

void CSelectedCubesDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // The lower limit of 20 keeps the grid's size positive when the client area is smaller than
    // the margins.
    m_grid->setGeometry(10, 44, std::max(Client()->width() - 20, 20), std::max(Client()->height() - 54, 20));
    // An emptied grid has 0 columns; the loop then doesn't run, so the division by columns is
    // never reached.
    const int columns = m_grid->GetColumnCounts();
    for (int i = 0; i < columns; ++i)
        m_grid->SetColumnWidth(i, m_grid->viewport()->width() / columns);
}

bool CSelectedCubesDlg::OnInitDialog()
{
    const bool ok = CSUIDialog::OnInitDialog();
    m_versions = Ask(false);
    FillGrid();
    return ok;
}

std::list<DEVICE_OPTION_ITEM> CSelectedCubesDlg::Ask(bool status)
{
    if (!m_wall)
        return {};
    // The job gets its own copies of the wall id and units. Only the device answers come back: the
    // result code and reply of QueryAllUnits are dropped here.
    auto got = options::AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(
        *m_worker, this, this, [wallId = m_wall->oid, units = m_units, status] {
            return QueryAllUnits(wallId, units, status, status ? L"Status" : L"Version").devices;
        });
    // No result from the worker gives an empty list, which FillGrid shows as an empty grid.
    return got ? KeepSelected(m_units, m_selection, *got) : std::list<DEVICE_OPTION_ITEM>{};
}

void CSelectedCubesDlg::OnModeChanged(int index)
{
    m_statusShown = index != 0;
    if (m_statusShown && !m_statusAsked) {
        m_status = Ask(true);
        // Set even when the answer was empty, so status isn't asked for again on later switches.
        m_statusAsked = true;
    }
    FillGrid();
}

void CSelectedCubesDlg::FillGrid()
{
    m_grid->DeleteAllItems();
    // The columns go too, since versions and status have different headings.
    m_grid->DeleteAllColumn();
    const std::list<DEVICE_OPTION_ITEM> &kept = m_statusShown ? m_status : m_versions;
    if (kept.empty())
        return;
    const std::list<DEVICE_OPTION_VALUE> header = ShownRows({kept.front()});
    // One column more than the options, for the unit's label: 12 options in a width of 780 give
    // 780 / 13 = 60 each. The added one also keeps the divisor above 0.
    const int w = m_grid->viewport()->width() / static_cast<int>(kept.front().options.size() + 1);
    m_grid->InsertColumn(0, ShownText(L"DEVICENUMBER").c_str(), ui::LVCFMT_LEFT, w);
    int col = 1;
    for (const DEVICE_OPTION_VALUE &h : header)
        m_grid->InsertColumn(col++, h.oid.c_str(), ui::LVCFMT_LEFT, w);
    int row = 0;
    for (const DEVICE_OPTION_ITEM &record : kept) {
        QString label;
        for (const WALL_CELL_ENTRY &u : m_units)
            if (u.oid == record.oid) {
                label = CubeLabel(static_cast<int>(u.index.y), static_cast<int>(u.index.x));
                break;
            }
        m_grid->InsertItem(row, label.toStdWString().c_str());
        int c = 1;
        // Cells are filled by position under headings taken from the first record, so a record
        // fits them only if its options come in the same order.
        for (const DEVICE_OPTION_VALUE &item : record.options)
            m_grid->SetItemText(row, c++, ShownValue(item.value).c_str());
        ++row;
    }
}

} // namespace wallview::cubes
