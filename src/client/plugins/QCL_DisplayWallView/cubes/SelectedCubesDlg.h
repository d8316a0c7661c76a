// SelectMutiShow: the versions or the status items of the units selected on
// the wall canvas, one row per unit (row by row) and one column per item.
// The whole wall is asked (in requests of at most 256 units, the master's
// cap, answers merged in order) and the selected units' answers kept; the
// versions when the dialog opens, the status the first time it is chosen.
// Plain query keys, no result windows.
//
// Requests run on the dialog's worker while its event loop keeps running.
// Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CSUIListCtrl;
class QComboBox;

namespace wallview::cubes {

// (row, column) of the selected units; the set's order is row by row.
using UnitSelection = std::set<std::pair<int, int>>;

// The requests that ask every unit of the wall: at most `cap` units each.
std::vector<std::list<DEVICE_OPTION_VALUE>> UnitBatches(const std::list<WALL_CELL_ENTRY> &units, std::size_t cap = 256);
// A request's time-out: 6000 ms for every unit it names.
inline unsigned BatchTimeoutMs(std::size_t units) { return 6000u * static_cast<unsigned>(units); }
// What asking every unit of a wall brought back: the answers merged in
// request order; the result and detail stamp of the first failed request
// (0 and empty when every request succeeded).
struct AllUnitsAnswer {
    std::uint64_t result = 0;
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring reply;
};
// Asks every unit of the wall for its status or version items with `key`,
// one request after the other. Worker thread.
AllUnitsAnswer QueryAllUnits(const std::wstring &wallId, const std::list<WALL_CELL_ENTRY> &units, bool status,
                             const std::wstring &key);
// The answers of the selected units, in selection order (places without a
// unit and units without an answer left out).
std::list<DEVICE_OPTION_ITEM> KeepSelected(const std::list<WALL_CELL_ENTRY> &units, const UnitSelection &selection,
                                           const std::list<DEVICE_OPTION_ITEM> &answers);

class CSelectedCubesDlg : public CSUIDialog {
    Q_OBJECT
public:
    CSelectedCubesDlg(std::shared_ptr<TVK_RESOURCE> wall, UnitSelection selection, QWidget *parent = nullptr);
    ~CSelectedCubesDlg() override;
    QComboBox *Mode() const { return m_mode; }
    CSUIListCtrl *Grid() const { return m_grid; }
    void OnModeChanged(int index);

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::list<DEVICE_OPTION_ITEM> Ask(bool status);
    void FillGrid();

    std::shared_ptr<TVK_RESOURCE> m_wall;
    UnitSelection m_selection;
    std::list<WALL_CELL_ENTRY> m_units;
    std::list<DEVICE_OPTION_ITEM> m_versions, m_status;
    bool m_statusAsked = false, m_statusShown = false;
    QComboBox *m_mode = nullptr;
    CSUIListCtrl *m_grid = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
