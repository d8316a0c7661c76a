// The LED unit configuration dialog of the wall configuration dialog: the
// controller kind of a block of LED units (USB, two ZAD kinds, four
// RivuVeze kinds, a serial port of a serial-over-network server, or the
// network service), its serial port and line setting where the kind needs
// one, the SysID, the block size and the LED product model. A confirmed
// entry is handed to the wall dialog, which stores it. GUI thread only; the
// serial ports (the host export, which asks the master) are asked on the
// dialog's request worker.
#pragma once

#include "LedDeviceDlgBase.h"

namespace wallmgr {

enum LedCfgCtrl : int {
    kLedCfgTemplate = 4076,
    kLedCmbType = 4169, kLedIp = 4218, kLedBtnRefresh = 4186, kLedCmbComPort = 4172, kLedCmbSetting = 4173,
    kLedEdSysId = 4205, kLedEdRows = 4176, kLedEdColumns = 4177, kLedCmbModel = 4178, kLedEdWidth = 4212,
    kLedEdHeight = 4216, kLedEdInfo = 4179, kLedBtnContinue = 4180, kLedBtnOk = 4181,
};

class CLEDConfigDlg : public CLedDeviceDlgBase {
    Q_OBJECT
public:
    CLEDConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                  QWidget *parent = nullptr);

    int CtrlCode() const; // -1 without a choice
    CSUIComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;

    void ChooseType(int code);
    void ResetForMode();
    bool CheckInput() override;

protected:
    bool OnInitDialog() override;
    void HandOver(std::function<void(bool)> stored) override;
    void ResetForNext() override { ResetForMode(); }
    void AfterPortsListed() override;

private:
    void ApplyConfig();
    void FillModelList();
    void UpdateControlStates();

    CSUIComboBox *m_type = nullptr;
    QLineEdit *m_sysId = nullptr, *m_rows = nullptr, *m_columns = nullptr;
};

} // namespace wallmgr
