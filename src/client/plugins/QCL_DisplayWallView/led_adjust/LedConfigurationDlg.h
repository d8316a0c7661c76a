// The LED wall configuration dialog (CLEDConfigurationDlg): the operator
// picks a serial port, a sender and a network port (or, with efficient
// power management, a power-unit number), ticks power switches and adds
// the combination to the wall's configuration; rows can be deleted; saving
// stores the whole record on the master ("LED-CFG-" + wall id) and then
// sends it to the wall's LED controller ("SetWallConfiguration"). A
// controller that refuses after the record was stored is said so: the
// record and the controller then differ.
//
// GUI thread; the serial-port question and the saves run on the dialog's
// worker while a local loop keeps the dialog painting, inputs disabled.
#pragma once

#include "LedWallConfig.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class CSUIComboBox;
class CSUIListCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CLEDConfigurationDlg : public QDialog {
    Q_OBJECT
public:
    CLEDConfigurationDlg(const std::wstring &wallId, const std::wstring &deviceId, ledadj::LedWallConfig config,
                         const std::wstring &displayModel, QWidget *parent = nullptr);
    ~CLEDConfigurationDlg() override;

    // The serial ports offered (tests: another source; empty: the ports the
    // master names for 127.0.0.1, its relay's and its sending-box library's;
    // none is said in the dialog).
    using PortSource = std::function<std::list<std::wstring>()>;
    static void ReplacePortSource(PortSource source);

    // Handlers (the controls call them; tests too).
    void OnWallMode();
    void OnSwitchMode();
    void OnEfficientPower();
    void OnTickAll();
    void OnCombinationChanged();
    void OnAdd();
    void OnDelete();
    // The save's result (0 when the record was stored and the controller took it).
    std::uint64_t OnSave();
    void OnCancel();

    const ledadj::LedWallConfig &Config() const { return m_config; }
    bool Changed() const { return m_changed; }
    CSUIComboBox *ComBox() const { return m_com; }
    CSUIComboBox *SenderBox() const { return m_sender; }
    CSUIComboBox *NetPortBox() const { return m_netPort; }
    CSUIComboBox *PowerUnitBox() const { return m_powerUnit; }
    QLineEdit *DelayEdit() const { return m_delay; }
    QCheckBox *SwitchBox(int code) const { return m_switches[code - 1]; } // codes 1..8
    QCheckBox *TickAllBox() const { return m_all; }
    QCheckBox *EfficientBox() const { return m_efficient; }
    QRadioButton *WallModeButton() const { return m_wallMode; }
    QRadioButton *SwitchModeButton() const { return m_switchMode; }
    CSUIListCtrl *List() const { return m_list; }
    // The line saying no serial port is known (hidden when one is).
    QLabel *NoPortsNote() const { return m_noPorts; }

private:
    void ApplyEnabling();
    void AddRows(const ledadj::LED_COM_CONFIG &entry);
    void UntickSwitches();
    void Say(const std::wstring &text);

    std::wstring m_wallId, m_deviceId, m_displayModel;
    ledadj::LedWallConfig m_config;
    bool m_changed = false, m_efficientOn = false, m_switchModeOn = false;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QRadioButton *m_wallMode = nullptr, *m_switchMode = nullptr;
    QCheckBox *m_efficient = nullptr, *m_all = nullptr, *m_broadcast = nullptr;
    std::array<QCheckBox *, 8> m_switches{};
    CSUIComboBox *m_powerUnit = nullptr, *m_com = nullptr, *m_sender = nullptr, *m_netPort = nullptr;
    QLabel *m_senderLabel = nullptr, *m_netPortLabel = nullptr, *m_noPorts = nullptr;
    QLineEdit *m_delay = nullptr;
    CSUIListCtrl *m_list = nullptr;
};

} // namespace wallview
