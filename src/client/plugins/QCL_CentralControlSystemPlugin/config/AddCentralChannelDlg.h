// The editor of one central-control item: its kind (volume, light, air
// conditioner or curtain for a new item; fixed while editing), name,
// description and, for an air conditioner, whether it heats and the two
// temperature minimums. The air-conditioner controls show only for that
// kind: hiding them moves the description and the buttons up by 90 pixels
// and the dialog is 400 × 255 instead of 400 × 340.
//
// OK checks the name first, then the cooling minimum, then the heating
// minimum (each 0 to 40), and keeps the dialog open with the message of the
// first that fails. After OK the dialog's item is the result (a new one of
// the chosen kind with a new id, or the edited copy it was given); Cancel
// leaves it untouched. Control ids stay as object names. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <memory>
#include <string>

class CSUIButton;
class CSUIComboBox;
class QLabel;
class QLineEdit;

namespace centralctl {

inline constexpr int IDC_CHANNEL_KIND = 1302, IDC_CHANNEL_NAME = 1303, IDC_CHANNEL_DESC = 1301,
                     IDC_HEAT_MODE = 3000, IDC_COOLING_MIN = 1305, IDC_HEATING_MIN = 1304, IDC_LABEL_NAME = 1307,
                     IDC_LABEL_KIND = 1308, IDC_LABEL_DESC = 1310, IDC_LABEL_COOLING = 1312,
                     IDC_LABEL_HEATING = 1311;
inline constexpr int kAcLayoutShift = 90;
inline const QSize kChannelDlgFull{400, 340}, kChannelDlgShort{400, 255};

class CAddCentralChannelDlg : public CSUIDialog {
    Q_OBJECT
public:
    // `item` null: add a new item.
    explicit CAddCentralChannelDlg(std::shared_ptr<CENTRAL_BASE_INFO> item, QWidget *parent = nullptr);
    ~CAddCentralChannelDlg() override;

    const std::shared_ptr<CENTRAL_BASE_INFO> &Item() const { return m_item; }
    // Writes the edited values into the host's own item of the same id.
    void ApplyToItem(CENTRAL_BASE_INFO &target) const;

    // The controls (tests).
    CSUIComboBox *KindBox() const { return m_kind; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *DescEdit() const { return m_desc; }
    QLineEdit *CoolingEdit() const { return m_cooling; }
    QLineEdit *HeatingEdit() const { return m_heating; }
    CSUIButton *HeatModeBox() const { return m_heat; }
    bool AcLayout() const { return m_acLayout; }

    void SetAcLayout(bool show);
    void OnTypeSelChange();
    void OnHeatModeClicked();
    // OK: validation, the result item; false when the dialog stays open.
    bool OnOK();

    // The message of a refused field (a message box unless a test sets another).
    std::function<void(const std::wstring &key)> warn;

private:
    void LoadItem();
    QLabel *Label(int id, const wchar_t *key, const wchar_t *fallback, bool always, QRect rect);

    std::shared_ptr<CENTRAL_BASE_INFO> m_item;
    bool m_acLayout = true; // the controls are made in the full layout
    CSUIComboBox *m_kind = nullptr;
    QLineEdit *m_name = nullptr, *m_desc = nullptr, *m_cooling = nullptr, *m_heating = nullptr;
    CSUIButton *m_heat = nullptr, *m_ok = nullptr, *m_cancel = nullptr;
    QLabel *m_descLabel = nullptr, *m_coolingLabel = nullptr, *m_heatingLabel = nullptr;
};

} // namespace centralctl
