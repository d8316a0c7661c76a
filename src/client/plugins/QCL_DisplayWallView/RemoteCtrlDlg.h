// The remote-control dialog of one display unit (CIDBRemoteCtrlDlg): nine
// buttons, each setting the unit's input source with the option
// "IDB-OPTION". The requests run on the dialog's own request worker; a
// refused one shows the per-device result window. Enter does not close it.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <memory>
#include <string>
#include <vector>

namespace wallview {

class CIDBRemoteCtrlDlg : public CSUIDialog {
    Q_OBJECT
public:
    CIDBRemoteCtrlDlg(std::wstring wallId, std::wstring unitDevice, std::wstring unitId, int row, int column,
                      QWidget *parent = nullptr);
    ~CIDBRemoteCtrlDlg() override;

    struct Button {
        unsigned id;
        const wchar_t *caption;  // the built-in caption
        const wchar_t *key;      // its language text, or null
        const wchar_t *value;    // the option value sent
    };
    static const std::vector<Button> &Buttons();
    // Sends the value of the button with that control id.
    void OnButton(unsigned id);
    int Sent() const { return m_sent; }

signals:
    void answered(unsigned id, quint64 result);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::wstring m_wallId, m_unitDevice, m_unitId;
    int m_row = 0, m_column = 0;
    int m_sent = 0;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview
