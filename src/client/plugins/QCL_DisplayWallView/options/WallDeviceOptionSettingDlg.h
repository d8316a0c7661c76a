// The device option settings dialog (CWallDeviceOptionSettingDlg): the
// options of one display cube or one processor board of a wall in an XML
// property grid, each change sent at once to the device or, with "apply to
// all", to every device of its kind; a failed set puts the grid back to the
// last applied values, names the device in the status line and, after the
// whole change, lists every failed device.
//
// Also the board record DEVICE_KEYINFO and EnumProcessorBoards, the
// selectable boards of a wall's processors.
//
// Reads run behind the parameter progress dialog; sets and value reads run
// on the dialog's worker, one after the other, while its event loop keeps
// running (the slow lamp and optics options behind the wait box). The option
// record of a set is shared with the worker, so an early end of the wait box
// never leaves the worker writing into freed memory. Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace wallview {

// One selectable processor board or cube.
struct DEVICE_KEYINFO {
    std::wstring deviceId;
    std::wstring address; // board address, or the cube's label
    std::wstring host;    // the processor's master board
    std::wstring model;
    std::wstring extra; // the master board: the processor's id as the wall lists it
    int kind = 0;       // 0 master board, 1 and 2 further boards, 3 cube
};
// Id case-blind, then address in natural order.
struct DeviceKeyLess {
    bool operator()(const std::shared_ptr<DEVICE_KEYINFO> &a, const std::shared_ptr<DEVICE_KEYINFO> &b) const;
};
using DeviceKeySet = std::set<std::shared_ptr<DEVICE_KEYINFO>, DeviceKeyLess>;

// The boards of the wall's processors (the store's records); include admits
// the processors of the Dova family.
void EnumProcessorBoards(const WALL_RESOURCE &wall, DeviceKeySet &boards, bool include);
// The boards grouped by host (ascending, case-blind), each group's master
// board first and the others in the set's order.
std::vector<std::shared_ptr<DEVICE_KEYINFO>> BoardsByHost(const DeviceKeySet &boards);

class CWallDeviceOptionSettingDlg : public CSUIDialog {
    Q_OBJECT
public:
    CWallDeviceOptionSettingDlg(std::shared_ptr<TVK_RESOURCE> wall, int row, int column, bool ravond,
                                QWidget *parent = nullptr);
    ~CWallDeviceOptionSettingDlg() override;

    void OnTypeChanged();
    void ReadSelectedDevice();
    int OnPropertyChanged(const PROPERTY_ITEM_ARRAY &items);
    static int EnumOptionValues(const std::list<std::wstring> &keys, std::map<std::wstring, std::wstring> &values,
                                void *dialog);

    QComboBox *TypeBox() const { return m_type; }
    QComboBox *DeviceBox() const { return m_device; }
    QCheckBox *AllBox() const { return m_all; }
    QLabel *StatusLabel() const { return m_status; }
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    const std::map<std::wstring, std::wstring> &Applied() const { return m_applied; }
    const std::map<std::wstring, std::wstring> &Failures() const { return m_failures; }

    // The option keys whose set shows the wait box.
    static bool IsSlowOption(const std::wstring &key);

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillDeviceList(int type, bool preselect);
    bool ApplyOptions(int type, const std::wstring &deviceId, const std::wstring &address, const std::wstring &label,
                      const std::list<DEVICE_OPTION_VALUE> &options, unsigned timeoutMs);
    std::shared_ptr<DEVICE_KEYINFO> SelectedRecord() const;
    int SelectedType() const;

    std::shared_ptr<TVK_RESOURCE> m_hold;
    const WALL_RESOURCE *m_wall = nullptr;
    int m_row = -1, m_column = -1;
    bool m_ravond = false;
    std::wstring m_cubeCaption;
    DeviceKeySet m_cubes, m_boards;
    std::vector<std::shared_ptr<DEVICE_KEYINFO>> m_listed; // the device box's entries
    std::map<std::wstring, std::wstring> m_applied, m_failures;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QComboBox *m_type = nullptr, *m_device = nullptr;
    QCheckBox *m_all = nullptr;
    QLabel *m_status = nullptr, *m_typeLabel = nullptr, *m_deviceLabel = nullptr;
    QWidget *m_box = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace wallview
