// The LED unit configuration dialog of the wall configuration dialog: the
// controller kind of a block of LED units (USB, two ZAD kinds, four
// RivuVeze kinds, a serial port of a serial-over-network server, or the
// network service), its serial port and line setting where the kind needs
// one, the SysID, the block size and the LED product model. A confirmed
// entry is handed to the wall dialog, which stores it. GUI thread only; the
// serial ports (the host export, which asks the master) are asked on the
// dialog's request worker.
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

namespace wallmgr {

class CWallConfigDlg;

enum LedCfgCtrl : int {
    kLedCfgTemplate = 4076,
    kLedCmbType = 4169, kLedIp = 4218, kLedBtnRefresh = 4186, kLedCmbComPort = 4172, kLedCmbSetting = 4173,
    kLedEdSysId = 4205, kLedEdRows = 4176, kLedEdColumns = 4177, kLedCmbModel = 4178, kLedEdWidth = 4212,
    kLedEdHeight = 4216, kLedEdInfo = 4179, kLedBtnContinue = 4180, kLedBtnOk = 4181,
};

class CLEDConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    CLEDConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                  QWidget *parent = nullptr);
    ~CLEDConfigDlg() override;

    bool Busy() const;
    const CUBE_CONFIG &Config() const { return m_config; }
    int CtrlCode() const; // -1 without a choice
    CSUIComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;
    CSUIIpAddress *Address() const { return m_ip; }

    std::function<void(const std::wstring &key)> message;
    devdlg::HostSymbolFn hostSymbol;

    void ChooseType(int code);
    void ResetForMode();
    void OnModelChanged();
    void RefreshSerialPorts();
    bool CheckInput();
    bool SaveAndExit();
    bool SaveAndContinue();

protected:
    bool OnInitDialog() override;

private:
    void ApplyConfig();
    void FillModelList();
    void UpdateControlStates();
    const SUPPORTED_MODEL *SelectedModel() const;
    void Message(const wchar_t *key, QWidget *focus = nullptr);

    CWallConfigDlg &m_wall;
    std::list<SUPPORTED_MODEL> m_models, m_listed;
    CUBE_CONFIG m_config;
    int m_requests = 0;

    CSUIComboBox *m_type = nullptr, *m_comPort = nullptr, *m_setting = nullptr, *m_model = nullptr;
    CSUIIpAddress *m_ip = nullptr;
    QLineEdit *m_sysId = nullptr, *m_rows = nullptr, *m_columns = nullptr, *m_width = nullptr, *m_height = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QWidget *m_refresh = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallmgr
