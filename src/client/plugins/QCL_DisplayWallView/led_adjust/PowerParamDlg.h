// The power cabinet dialog (CPowerParamDlg): the high-efficiency power
// cabinets of an LED wall, taken from the wall's configuration record, in
// a tree (cabinet, its AC input, its rectifiers, its DC output); choosing a
// section asks the wall's LED device for its parameters (up to 30 s) and
// lists them with their warnings. Nothing is written to any device.
//
// GUI thread; the query runs on the dialog's worker with the wait cursor
// while a local loop keeps the dialog painting, inputs disabled, so one
// query runs at a time.
#pragma once

#include "LedWallConfig.h"
#include "PowerParamRecords.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QDialog>

#include <list>
#include <memory>
#include <string>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CPowerParamDlg : public QDialog {
    Q_OBJECT
public:
    // Tree item kinds: the AC input, the DC output, rectifier k as 10 + k.
    enum Kind { kAc = 0, kDc = 2, kFirstRectifier = 11 };

    CPowerParamDlg(const std::wstring &deviceId, const std::wstring &wallId, QWidget *parent = nullptr);
    ~CPowerParamDlg() override;

    // The cabinets of the wall's record; true when there is one.
    bool LoadCabinetConfig();
    void OnTreeSelChanged();
    // One query of a cabinet's section (kind as above; others do nothing).
    void QueryPowerParams(const std::wstring &port, int address, int kind);

    const std::list<ledadj::POWER_CABINET_INFO> &Cabinets() const { return m_cabinets; }
    const ledadj::PowerRows &Rows() const { return m_rows; }
    QTreeWidget *Tree() const { return m_tree; }
    CSUIListCtrl *List() const { return m_list; }
    // The line telling why the table is empty (shown without cabinets).
    QLabel *NoCabinetLine() const { return m_noCabinet; }
    const std::wstring &CurrentPort() const { return m_currentPort; }

private:
    void Say(const std::wstring &text);
    void Show();

    std::wstring m_deviceId, m_wallId, m_currentPort;
    std::list<ledadj::POWER_CABINET_INFO> m_cabinets;
    ledadj::PowerRows m_rows;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_noCabinet = nullptr;
    CSUIListCtrl *m_list = nullptr;
};

} // namespace wallview
