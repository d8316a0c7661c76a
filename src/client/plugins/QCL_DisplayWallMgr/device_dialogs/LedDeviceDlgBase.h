// What the LED unit dialog and the sending-box dialog share: the LED-cell
// models, the entry being edited, the serial-over-network address with its
// port list and line setting, the product model with its resolution and
// information text, the serial-port request on the dialog's worker (wait
// cursor and refresh button while it runs), the checks of the serial line
// and of the model and resolution, and the two save steps (save and exit,
// save and continue) around each dialog's own check and hand-over. GUI
// thread only.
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

class CLedDeviceDlgBase : public CSUIDialog {
    Q_OBJECT
public:
    ~CLedDeviceDlgBase() override;

    bool Busy() const;
    const CUBE_CONFIG &Config() const { return m_config; }
    CSUIIpAddress *Address() const { return m_ip; }

    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &key)> message;
    devdlg::HostSymbolFn hostSymbol;

    void OnModelChanged();
    void RefreshSerialPorts();
    virtual bool CheckInput() = 0;
    bool SaveAndExit();
    bool SaveAndContinue();

protected:
    CLedDeviceDlgBase(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config, QWidget *parent,
                      const wchar_t *workerName);

    // The checked entry to the wall dialog, which stores it on the master
    // and tells `stored` whether the master took it; the fields made ready
    // for the next entry after a save-and-continue the master took.
    virtual void HandOver(std::function<void(bool stored)> stored) = 0;
    virtual void ResetForNext() = 0;
    // The controls' states once the port list arrived.
    virtual void AfterPortsListed() = 0;

    // A typed width or height rebuilds the information text of a model
    // that takes a typed resolution (called once the edits exist).
    void FollowTypedResolution();
    const SUPPORTED_MODEL *SelectedModel() const;
    void Message(const wchar_t *key, QWidget *focus = nullptr);
    // The chosen port and line setting into the entry; false (and the
    // refusal shown) when the parser or the port's number refuses them.
    bool TakeSerialLine();
    // The chosen model and a resolution of at least 1 x 1 into the entry,
    // with the address shown; false (and the refusal shown) otherwise.
    bool TakeModelAndResolution();
    // The port and line-setting lists showing the entry's own values.
    void ShowSerialLine();

    CWallConfigDlg &m_wall;
    std::list<SUPPORTED_MODEL> m_models;
    std::list<SUPPORTED_MODEL> m_listed; // copies under their LED kind, item data of the model list
    CUBE_CONFIG m_config;
    int m_requests = 0;

    CSUIComboBox *m_comPort = nullptr, *m_setting = nullptr, *m_model = nullptr;
    CSUIIpAddress *m_ip = nullptr;
    QLineEdit *m_width = nullptr, *m_height = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QWidget *m_refresh = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallmgr
