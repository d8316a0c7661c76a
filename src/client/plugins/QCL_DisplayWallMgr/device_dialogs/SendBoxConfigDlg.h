// The sending-box configuration dialog of the wall configuration dialog:
// one LED sending box (660, 1600 or 1260), reached over the network or over
// a serial port of a serial-over-network server, with the LED product model
// of the cells behind it and one cell's resolution. A confirmed entry is
// handed to the wall dialog, which stores it. GUI thread only; the serial
// ports (the host export, which asks the master) are asked on the dialog's
// request worker.
#pragma once

#include "DeviceDialogCommon.h"
#include "wall_config/CubeConfig.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

class CSUIComboBox;
class CSUIIpAddress;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace wallmgr {

class CWallConfigDlg;

enum SendBoxCtrl : int {
    kSendBoxTemplate = 4249,
    kSbRadioNetwork = 4265, kSbRadioSerial = 4264, kSbCmbBox = 4238, kSbIp = 4248, kSbEdPort = 4261,
    kSbCmbComPort = 4241, kSbBtnRefresh = 4240, kSbCmbSetting = 4242, kSbCmbModel = 4262, kSbEdWidth = 4254,
    kSbEdHeight = 4256, kSbEdInfo = 4253, kSbBtnContinue = 4257, kSbBtnOk = 4258,
};

class CSendBoxConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    // models: the LED-cell models; config: the entry to change (a default
    // one for a new box).
    CSendBoxConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                      QWidget *parent = nullptr);
    ~CSendBoxConfigDlg() override;

    // A new entry: network control on 127.0.0.1:5200.
    static CUBE_CONFIG NewEntry();

    bool Busy() const;
    const CUBE_CONFIG &Config() const { return m_config; }
    int ControlWay() const { return m_way; }
    CSUIComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;
    CSUIIpAddress *Address() const { return m_ip; }

    std::function<void(const std::wstring &key)> message;
    devdlg::HostSymbolFn hostSymbol;

    void ChooseControlWay(int way); // 0 network, 1 serial
    void OnBoxChosen();
    void OnModelChanged();
    void RefreshSerialPorts();
    bool CheckInput();
    bool SaveAndExit();
    bool SaveAndContinue();

protected:
    bool OnInitDialog() override;

private:
    void SetUpBoxes();
    void ApplyConfig();
    void FillModelList();
    void UpdateControlStates();
    const SUPPORTED_MODEL *SelectedModel() const;
    void Message(const wchar_t *key, QWidget *focus = nullptr);

    CWallConfigDlg &m_wall;
    std::list<SUPPORTED_MODEL> m_models;
    std::list<SUPPORTED_MODEL> m_listed; // copies with their LED kind, item data of list 4262
    CUBE_CONFIG m_config;
    int m_way = 0;
    int m_requests = 0;

    QRadioButton *m_network = nullptr, *m_serial = nullptr;
    CSUIComboBox *m_box = nullptr, *m_comPort = nullptr, *m_setting = nullptr, *m_model = nullptr;
    CSUIIpAddress *m_ip = nullptr;
    QLineEdit *m_port = nullptr, *m_width = nullptr, *m_height = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QWidget *m_refresh = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallmgr
