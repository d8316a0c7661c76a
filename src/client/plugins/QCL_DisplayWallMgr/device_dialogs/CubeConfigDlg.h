// The display-unit configuration dialog of the wall configuration dialog:
// how one display unit is reached (the network service, its Ravond type, or
// a serial port of a serial-over-network server with its line setting),
// which system or port carries it, its model and its unit resolution. A
// confirmed entry is handed to the wall dialog, which stores it; "save and
// continue" keeps the dialog open for the next entry.
//
// Threads: GUI thread only. The model list, the network service's online
// systems, the model detection and the serial ports (the host export, which
// asks the master) run on the dialog's request worker; the button that
// started one is disabled and the wait cursor shows until the answer is
// applied here. The host exports are looked up each time they are needed; a
// missing one skips its step.
#pragma once

#include "wall_config/CubeConfig.h"

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;
class CSUIIpAddress;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace wallmgr {

class CWallConfigDlg;

enum CubeCfgCtrl : int {
    kCubeCfgTemplate = 4060,
    kCubeCmbCtrlType = 4032, kCubeCmbComPort = 4133, kCubeCmbSetting = 4132, kCubeCmbSystem = 4031,
    kCubeBtnRefreshSys = 4135, kCubeBtnTool = 4131, kCubeEdRows = 4138, kCubeEdColumns = 4123,
    kCubeCmbModel = 4128, kCubeBtnDetect = 4130, kCubeEdWidth = 4212, kCubeEdHeight = 4216, kCubeCmbRes = 4034,
    kCubeEngineIp = 4201, kCubeEdEnginePort = 4203, kCubeCmbTransport = 4033, kCubeBtnRefreshPorts = 4137,
    kCubeLineIp = 4207, kCubeEdLinePort = 4209, kCubeEdInfo = 4119, kCubeBtnContinue = 4114, kCubeBtnOk = 4144,
};

// The control-type codes (item data of list 4032).
enum CubeCtrlType : int { kCtrlNetwork = 0, kCtrlSerial = 1, kCtrlRavond = 2 };

class CCubeConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    // config: the entry to change (empty model for a new one); ravond: the
    // entry is driven through the Ravond type.
    CCubeConfigDlg(CWallConfigDlg &wall, CUBE_CONFIG config, bool ravond, QWidget *parent = nullptr);
    ~CCubeConfigDlg() override;

    // ---- What tests read or drive ----
    bool Busy() const;
    const CUBE_CONFIG &Config() const { return m_config; }
    bool Ravond() const { return m_ravond; }
    bool EngineRowsShown() const { return m_engineRows; }
    QWidget *Control(int id) const;
    CSUIComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;
    CSUIIpAddress *LineAddress() const { return m_lineIp; }
    int CtrlCode() const; // -1 without a choice

    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &key)> message;
    std::function<void(std::uint64_t code)> showFailure;
    // The conflict question of an entry's control string: true when the
    // operator turned the conflict down. Default TipCtrlIsSelected.
    std::function<bool(const std::wstring &ctrl, const std::set<std::wstring> &keys)> conflictRefused;
    // Finds a host export by name (default plexa::os::FindHostSymbol); null
    // when the host has none.
    std::function<void *(const char *name)> hostSymbol;
    // The folder looked in for the network service's configuration tool.
    std::filesystem::path toolFolder;

    // ---- Operations ----
    void ResetForMode();
    void OnModelChanged();
    void RefreshOnlineSystems();
    void RefreshSerialPorts();
    void OnSystemChosen();
    void AutoDetectModel();
    void StartKandorConfig();
    // Save and exit (true: closed) and save and continue.
    bool SaveAndExit();
    bool SaveAndContinue();
    bool CheckInput();

protected:
    bool OnInitDialog() override;

private:
    void BuildControls();
    void ApplyConfig();
    void FillModelList(bool modelStep);
    void UpdateControlStates();
    void ShowModelInfo(const SUPPORTED_MODEL *model, int width, int height);
    const SUPPORTED_MODEL *SelectedModel() const;
    void SelectByText(CSUIComboBox *combo, const std::wstring &text);
    void FillSystems();
    void BeginRequest(QWidget *button);
    void EndRequest(QWidget *button);
    void Message(const wchar_t *key, QWidget *focus = nullptr);
    void Failure(std::uint64_t code);
    std::wstring LineAddressText() const;

    CWallConfigDlg &m_wall;
    CUBE_CONFIG m_config;
    bool m_ravond = false;
    bool m_engineRows = false;
    std::list<SUPPORTED_MODEL> m_models;
    std::unique_ptr<SUPPORTED_MODEL> m_builtIn;
    std::vector<ONLINE_SYSTEM> m_systems;
    int m_requests = 0;

    std::map<int, QWidget *> m_controls;
    CSUIComboBox *m_ctrlType = nullptr, *m_comPort = nullptr, *m_setting = nullptr, *m_system = nullptr,
                 *m_model = nullptr, *m_resolution = nullptr, *m_transport = nullptr;
    QLineEdit *m_rows = nullptr, *m_columns = nullptr, *m_width = nullptr, *m_height = nullptr,
              *m_enginePort = nullptr, *m_linePort = nullptr;
    CSUIIpAddress *m_engineIp = nullptr, *m_lineIp = nullptr;
    QPlainTextEdit *m_info = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallmgr
