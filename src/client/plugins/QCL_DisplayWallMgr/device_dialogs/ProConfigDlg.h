// The processor configuration dialog of the wall configuration dialog: the
// operator picks a processor type from the models the master supports,
// enters its address, port and (for the types that need one) a login, asks
// the master for the systems running on it and hands the chosen one (with
// the wall's other systems of the same processor) to the wall dialog, which
// stores it.
//
// Threads: GUI thread only. The model list and the online systems are asked
// on the dialog's request worker; the buttons that started a request are
// disabled and the wait cursor shows until its answer is applied here.
//
// Logins: the user name and password of the login types are kept in
// "ServiceMgrConfig.xml" beside the client program; the password as a
// secret-box text under the client's per-user key, never in the clear and
// never logged. A value that does not decrypt reads as empty.
#pragma once

#include <QCL_PlexaExplorerHelper/ProConfig.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;
class CSUIIpAddress;
class QLineEdit;
class QPlainTextEdit;
struct PRO_ONLINESYS;

namespace wallmgr {

class CWallConfigDlg;

// Control ids of template 4062.
enum ProCfgCtrl : int {
    kProCfgTemplate = 4062,
    kProCmbType = 4026, kProEdUser = 4279, kProEdPassword = 4278, kProEdRows = 4138, kProEdColumns = 4123,
    kProIp = 4121, kProEdPort = 4122, kProBtnGetSystems = 4163, kProCmbSystem = 4124, kProEdDetails = 4119,
    kProBtnOk = 4148, kProBtnApply = 4114,
};

// The login keys of a login type in ServiceMgrConfig.xml; false for a type
// that needs no login.
bool ProcessorLoginKeys(const std::wstring &model, std::wstring &userKey, std::wstring &passwordKey);

// One configuration per online system as the dialog offers them: devices
// without an address take the host, devices without a second text their
// address; rows and columns are the entered ones for seeded types and the
// resolution then per output.
std::vector<PRO_CONFIG> ProConfigsOfSystems(const PRO_CONFIG &base, const std::list<PRO_ONLINESYS> &systems);

// What Apply hands on for one candidate: unchanged when its system lists no
// device, else the configuration on the first device's host with only that
// host's devices and no echo source.
PRO_CONFIG ProConfigOnFirstHost(const PRO_CONFIG &candidate);

class CProConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    // edited: the processor selected in the wall dialog (default-constructed
    // for a new one).
    CProConfigDlg(CWallConfigDlg &wall, PRO_CONFIG edited, QWidget *parent = nullptr);
    ~CProConfigDlg() override;

    // ---- What tests read or drive ----
    bool Busy() const;
    CSUIComboBox *TypeList() const { return m_type; }
    CSUIComboBox *SystemList() const { return m_system; }
    QLineEdit *UserEdit() const { return m_user; }
    QLineEdit *PasswordEdit() const { return m_password; }
    QLineEdit *RowsEdit() const { return m_rows; }
    QLineEdit *ColumnsEdit() const { return m_columns; }
    QLineEdit *PortEdit() const { return m_port; }
    CSUIIpAddress *Address() const { return m_ip; }
    QPlainTextEdit *Details() const { return m_details; }
    CSUIButton *GetSystemsButton() const { return m_getSystems; }
    const std::vector<PRO_CONFIG> &SystemConfigs() const { return m_systems; }
    const std::list<SUPPORTED_MODEL> &Types() const { return m_types; }
    // The configuration the dialog was opened on (empty for a new processor).
    const PRO_CONFIG &Edited() const { return m_edited; }

    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &text)> message;
    // The failure window of a request; default the result window (with the
    // failure's text, FailureText, when it has one).
    std::function<void(std::uint64_t code)> showFailure;
    // The heading of the last failure shown: for the systems request, the
    // processor asked (its address); empty for the others.
    const std::wstring &FailureText() const { return m_failureText; }
    // The configuration-item file of the logins and the key of its
    // passwords (tests point them elsewhere).
    std::filesystem::path configFile;
    std::filesystem::path keyFile;

    // ---- Operations (the handlers call them) ----
    void OnTypeChanged();
    void OnGetOnlineSystems();
    void ShowDetails();
    void OnApply();
    void OnOK();
    // Hands the selected system (and the others of its processor) to the
    // wall dialog once it confirmed a change at an address in use; false
    // when nothing was handed over.
    bool Apply();
    // The configuration of the selected system with the login; false (and a
    // message) without a type or a system.
    bool TakeSelected(PRO_CONFIG &out, bool writeLogin);

protected:
    bool OnInitDialog() override;

private:
    void BuildControls();
    void ApplyTexts();
    void FillTypes(std::shared_ptr<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>> answer);
    void FillFieldsForType();
    const SUPPORTED_MODEL *SelectedType() const;
    void BeginRequest();
    void EndRequest();
    void Message(const wchar_t *key);
    void Failure(std::uint64_t code, const std::wstring &text = {});
    std::wstring ReadLoginPassword(const std::wstring &key) const;
    void WriteLogin(const std::wstring &model) const;

    CWallConfigDlg &m_wall;
    PRO_CONFIG m_edited;
    std::vector<PRO_CONFIG> m_systems;
    std::list<SUPPORTED_MODEL> m_types;
    int m_requests = 0;

    CSUIComboBox *m_type = nullptr, *m_system = nullptr;
    QLineEdit *m_user = nullptr, *m_password = nullptr, *m_rows = nullptr, *m_columns = nullptr, *m_port = nullptr;
    CSUIIpAddress *m_ip = nullptr;
    QPlainTextEdit *m_details = nullptr;
    CSUIButton *m_getSystems = nullptr, *m_ok = nullptr, *m_apply = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::wstring m_failureText;
};

} // namespace wallmgr
