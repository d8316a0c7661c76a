// The host dialog: adds a central-control host (mode 1) or modifies one
// (mode 2): its name, its model from the master's models of type 4116, the
// model's parameters in the property grid the master describes, and
// "中控配置" for the channel list (on a clone; the lists come back after OK
// there). OK checks the name, the serial settings when the grid has
// "M.BauRate", and an address other devices use, then sends the host with
// 0x2006 or 0x2007; the dialog closes when the master accepted it and stays
// open with the per-resource result window when it refused.
//
// The record given is the pane's copy, never the store's: the dialog writes
// into it in place (type, a new id in add mode, the connection keys moved
// between `extra` and `ctrlstring`, name, model, items).
//
// Threads: GUI thread; the models, the grid's description and the save run
// on the dialog's request worker, their answers are applied on the GUI
// thread (late ones for a closed dialog are dropped). The grid's values are
// never logged. Control ids stay as object names.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

class CSUIComboBox;
class CXMLPropertyGridCtrl;
class QLabel;
class QLineEdit;
struct DEVICE_MODEL_INFO;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace centralctl {

inline constexpr int IDC_HOST_NAME = 1201, IDC_HOST_MODEL = 1202, IDC_HOST_NAME_LABEL = 1203,
                     IDC_HOST_MODEL_LABEL = 1204, IDC_HOST_GRID_FRAME = 1205, IDC_HOST_CHANNELS = 1206;

class CCentralHostResDlg : public CSUIDialog {
    Q_OBJECT
public:
    CCentralHostResDlg(int mode, std::shared_ptr<CENTRAL_RESOURCE> host, QWidget *parent = nullptr);
    ~CCentralHostResDlg() override;

    const std::shared_ptr<CENTRAL_RESOURCE> &Host() const { return m_host; }
    CSUIComboBox *ModelBox() const { return m_model; }
    QLineEdit *NameEdit() const { return m_name; }
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    bool Busy() const;

    // The combo from the master's models: "$" models and repeated names left
    // out, sorted; the host's model selected (first that begins with it,
    // letter case ignored), else the first entry.
    void FillModelCombo(const std::list<DEVICE_MODEL_INFO> &models);
    // Asks the master for the selected model's grid description, then shows
    // the host's stored values in it.
    void LoadModelXmlUI();
    // OK: checks, then the save on the worker; false when nothing was sent.
    bool OnBnClickedOk();
    void OnBnClickedCentralConfig();
    // A double click at a dialog point: on the name label the host's id (with
    // `withName` id, three tabs and name), elsewhere an empty clipboard.
    void CopyHostToClipboard(QPoint dialogPoint, bool withName);

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    std::function<void(const std::wstring &key)> warn;
    // True: another device uses the address and the operator stopped.
    std::function<bool(const std::wstring &ctrlString, const std::set<std::wstring> &skip)> addressTaken;
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;
    // Runs the channel list on the clone; true after OK.
    std::function<bool(QWidget *owner, const std::shared_ptr<CENTRAL_RESOURCE> &clone)> runChannels;

signals:
    // An answer of the worker was applied (tests wait for it).
    void RequestDone();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void LoadModels();
    QRect GridRect() const;

    int m_mode = 0;
    std::shared_ptr<CENTRAL_RESOURCE> m_host;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QLineEdit *m_name = nullptr;
    CSUIComboBox *m_model = nullptr;
    QLabel *m_nameLabel = nullptr;
    QWidget *m_frame = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    int m_gridLoads = 0; // the newest description asked for; older answers are dropped
};

} // namespace centralctl
