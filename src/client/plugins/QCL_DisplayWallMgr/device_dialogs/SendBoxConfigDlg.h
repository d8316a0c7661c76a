// The sending-box configuration dialog of the wall configuration dialog:
// one LED sending box (660, 1600 or 1260), reached over the network or over
// a serial port of a serial-over-network server, with the LED product model
// of the cells behind it and one cell's resolution. A confirmed entry is
// handed to the wall dialog, which stores it. GUI thread only; the serial
// ports (the host export, which asks the master) are asked on the dialog's
// request worker.
#pragma once

#include "LedDeviceDlgBase.h"

class QRadioButton;

namespace wallmgr {

enum SendBoxCtrl : int {
    kSendBoxTemplate = 4249,
    kSbRadioNetwork = 4265, kSbRadioSerial = 4264, kSbCmbBox = 4238, kSbIp = 4248, kSbEdPort = 4261,
    kSbCmbComPort = 4241, kSbBtnRefresh = 4240, kSbCmbSetting = 4242, kSbCmbModel = 4262, kSbEdWidth = 4254,
    kSbEdHeight = 4256, kSbEdInfo = 4253, kSbBtnContinue = 4257, kSbBtnOk = 4258,
};

class CSendBoxConfigDlg : public CLedDeviceDlgBase {
    Q_OBJECT
public:
    // models: the LED-cell models; config: the entry to change (a default
    // one for a new box).
    CSendBoxConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                      QWidget *parent = nullptr);

    // A new entry: network control on 127.0.0.1:5200.
    static CUBE_CONFIG NewEntry();

    int ControlWay() const { return m_way; }
    CSUIComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;

    void ChooseControlWay(int way); // 0 network, 1 serial
    void OnBoxChosen();
    bool CheckInput() override;

protected:
    bool OnInitDialog() override;
    void HandOver(std::function<void(bool)> stored) override;
    void ResetForNext() override { OnBoxChosen(); }
    void AfterPortsListed() override { UpdateControlStates(); }

private:
    void SetUpBoxes();
    void ApplyConfig();
    void FillModelList();
    void UpdateControlStates();

    int m_way = 0;
    QRadioButton *m_network = nullptr, *m_serial = nullptr;
    CSUIComboBox *m_box = nullptr;
    QLineEdit *m_port = nullptr;
};

} // namespace wallmgr
