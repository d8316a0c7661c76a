// The box dialog: adds a power-distribution box (no record given) or
// modifies one (the pane's copy of the store's record). It edits the name,
// the address (IP and port), the output count (1 to 8) and, per output,
// what the output feeds: a wall of the local store or a device named in
// free text. Save checks the fields in order (name, address, port, its
// range, output count), writes the record and sends it with 0x2006 or
// 0x2007; the dialog closes when the master accepted it and stays open with
// the per-resource result window when it refused.
//
// The record given is a whole copy (the factory's clone): fields this
// dialog does not show, such as the timed schedules, are sent back as they
// were, so a modify keeps them on the master.
//
// Output values in `extra`: key "2000" + i (i the output's row), value the
// kind list's text ("IDS_STR_WALL" or "IDS_STR_OTHER"), ":" and the wall's
// id or the typed text.
//
// Threads: GUI thread; the save runs on the dialog's request worker, its
// answer applied on the GUI thread (dropped when the dialog is gone).
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CSUIComboBox;
class CSUIIpAddress;
class CSUIButton;
class QLabel;
class QLineEdit;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace dvsplugin {

inline constexpr int IDC_PDX_NAME = 4123, IDC_PDX_IP = 4158, IDC_PDX_PORT = 4122, IDC_PDX_COUNT = 1014,
                     IDC_PDX_SAVE = 1012, IDC_PDX_NAME_LABEL = 4127, IDC_PDX_IP_LABEL = 4126,
                     IDC_PDX_PORT_LABEL = 4125, IDC_PDX_COUNT_LABEL = 4128, IDC_PDX_ROW_LABEL = 0xFFFF,
                     IDC_PDX_KIND0 = 2100, IDC_PDX_VALUE0 = 2000;
inline constexpr int kMaxOutputs = 8;

class CDlgPDX : public CSUIDialog {
    Q_OBJECT
public:
    // Null: add a box; else the copy to modify (changed in place).
    explicit CDlgPDX(std::shared_ptr<DVS_RESOURCE> box, QWidget *parent = nullptr);
    ~CDlgPDX() override;

    bool Modifying() const { return m_modify; }
    const std::shared_ptr<DVS_RESOURCE> &Record() const { return m_box; }
    QLineEdit *NameEdit() const { return m_name; }
    CSUIIpAddress *IpEdit() const { return m_ip; }
    QLineEdit *PortEdit() const { return m_port; }
    CSUIComboBox *CountBox() const { return m_count; }
    CSUIButton *SaveButton() const { return m_save; }
    pluginkit::RequestWorker &Worker() { return *m_worker; }

    // The rows shown (one per output).
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    CSUIComboBox *KindBox(int row) const;
    // The row's wall list (kind 0) or edit (kind 1); null for another kind.
    CSUIComboBox *WallBox(int row) const;
    QLineEdit *OtherEdit(int row) const;
    QLabel *RowLabel(int row) const;

    // Rebuilds the rows for the selected output count.
    void BuildRows();
    // Rebuilds a row's value control for its kind, from the stored value.
    void OnKindChanged(int row);
    // Save: checks, then the record sent on the worker; false when nothing
    // was sent.
    bool OnSave();

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    // A message by its language key (a text that is no key, such as a read
    // failure's sentence, shows as it is).
    std::function<void(const std::wstring &key)> warn;
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;

signals:
    // The save's answer was applied (tests wait for it).
    void RequestDone();

private:
    struct Row {
        QLabel *label = nullptr;
        CSUIComboBox *kind = nullptr;
        QWidget *value = nullptr;
    };
    void LoadRecord();
    void Relayout();
    std::wstring StoredValue(int row);

    std::shared_ptr<DVS_RESOURCE> m_box;
    bool m_modify = false;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QLineEdit *m_name = nullptr;
    CSUIIpAddress *m_ip = nullptr;
    QLineEdit *m_port = nullptr;
    CSUIComboBox *m_count = nullptr;
    CSUIButton *m_save = nullptr;
    std::vector<Row> m_rows;
    // The walls' read when it failed (0: read): said once, and no save
    // while a row binds a wall, since its choice would be lost.
    std::uint64_t m_wallsUnread = 0;
};

} // namespace dvsplugin
