// CDlgCubeAllStatus: the status or version items of the display units of one
// wall in one grid, one row per unit and one column per item. The operator
// adds units one at a time (button "query unit": a unit already asked is
// refused) or asks every unit at once ("query all", behind the progress
// window). RaVond walls are asked with their own keys and the packed cube
// status expanded (an unknown power state shows an empty cell here). Empty
// and "异常" cells of columns 0 to 20 are drawn on red.
//
// Single-unit queries run on the dialog's worker while its event loop keeps
// running (inputs disabled). The all-units query runs on the same worker in
// requests of at most 256 units (the master's cap); the worker owns the
// answer, the failure's result and its detail items until it has ended and
// hands them over; the progress window stays until then (it cannot be
// closed early) and only then is the grid filled and a failure shown. The
// dialog's destruction waits for the worker with a bound. Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class QComboBox;
class QPushButton;

namespace wallview::cubes {

// The grid of the all-cubes dialog: empty and "异常" cells of columns 0 to 20
// black on red, every other cell black on white.
class CAllCubesGrid : public CSUIListCtrl {
    Q_OBJECT
public:
    using CSUIListCtrl::CSUIListCtrl;
    static bool Abnormal(int column, const std::wstring &text);
    QColor OnGetCellTextColor(int row, int col) override;
    QColor OnGetCellBkColor(int row, int col) override;

protected:
    // The list paints no cell backgrounds: the cells are painted over in
    // their colours after it has painted.
    void paintEvent(QPaintEvent *event) override;
};

class CDlgCubeAllStatus : public CSUIDialog {
    Q_OBJECT
public:
    CDlgCubeAllStatus(std::shared_ptr<TVK_RESOURCE> wall, bool ravond, QWidget *parent = nullptr);
    ~CDlgCubeAllStatus() override;

    QComboBox *Units() const { return m_units; }
    QComboBox *Mode() const { return m_mode; }
    CAllCubesGrid *Grid() const { return m_grid; }
    QPushButton *QueryUnitButton() const { return m_queryUnit; }
    QPushButton *QueryAllButton() const { return m_queryAll; }
    // The mode word: "状态" for status, "版本" (or empty: the start) for version.
    const std::wstring &ModeWord() const { return m_modeWord; }
    // The button and selector handlers.
    void OnQueryUnit();
    void OnQueryAll();
    void OnClearGrid();
    void OnModeChanged(int index);
    void OnUnitChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool StatusMode() const;
    std::wstring QueryKey() const;
    // Column 0 of a unit: its label from the wall's units, empty when none.
    QString LabelOf(const std::wstring &unitId, bool *found = nullptr) const;
    void BuildColumns(const DEVICE_OPTION_ITEM &first, int firstWidth);
    void AddRow(const DEVICE_OPTION_ITEM &record, const QString &label);
    void FillFromAll(std::list<DEVICE_OPTION_ITEM> answer);
    void FitColumns();

    std::shared_ptr<TVK_RESOURCE> m_wall;
    std::list<WALL_CELL_ENTRY> m_unitList; // copied at construction
    bool m_ravond = false;
    std::wstring m_modeWord;
    int m_rememberedMode = 0;
    std::list<std::list<DEVICE_OPTION_ITEM>> m_collected;
    QComboBox *m_units = nullptr, *m_mode = nullptr;
    QPushButton *m_queryUnit = nullptr, *m_queryAll = nullptr, *m_clear = nullptr;
    CAllCubesGrid *m_grid = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
