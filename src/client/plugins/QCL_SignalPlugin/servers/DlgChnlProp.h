// The channel dialog of a signal of an outside video platform (a signal in
// a "ZORQ." group): its name, its group and every stored value, read-only,
// in a property grid. It sends nothing. The description of the grid is
// written with an XML writer (values escaped); values whose key names a
// password show as masked password rows. "Reveal passwords" (enabled only
// for a user holding "device-secrets") asks the master for each password
// in the clear on the dialog's worker and shows them; unticked, they are
// masked again. GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class CXMLPropertyGridCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TVK_RESOURCE;

namespace pluginkit {
class CVPluginResourceMgrBase;
class RequestWorker;
}

namespace signalplugin {

class CDlgChnlProp : public CSUIDialog {
    Q_OBJECT
public:
    enum : int { kTemplate = 7006, kGridId = 7008, kNameEdit = 3011, kGroupEdit = 3013, kSaveClose = 3038, kSaveContinue = 3007 };
    CDlgChnlProp(int mode, std::wstring signalId, std::wstring groupId, QWidget *parent = nullptr);
    ~CDlgChnlProp() override;

    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }
    bool OnInitDialog() override;

    // The grid's description of a signal's stored values, keys in map order;
    // password keys of `shown` are plain rows.
    static std::wstring BuildDescription(const std::map<std::wstring, std::wstring> &values,
                                         const std::set<std::wstring> &shown = {});
    static bool IsPasswordKey(const std::wstring &key);

    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *GroupEdit() const { return m_group; }
    QPushButton *SaveClose() const { return m_saveClose; }
    QCheckBox *RevealBox() const { return m_reveal; }
    QLabel *RevealStatus() const { return m_revealStatus; }
    bool Busy() const;

    // Replaceable (tests): whether the logged-in user holds "device-secrets"
    // (read when the dialog fills), and the master's answer for one password
    // (run on the worker: the result code, the clear value).
    std::function<bool()> holdsDeviceSecrets;
    std::function<std::uint64_t(const std::wstring &signalId, const std::wstring &key, std::wstring &value)> revealSecret;

private:
    void OnReveal(bool reveal);
    void ShowValues(const std::set<std::wstring> &shown);

    int m_mode;
    std::wstring m_signalId, m_groupId;
    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QLineEdit *m_name = nullptr, *m_group = nullptr;
    QPushButton *m_saveContinue = nullptr, *m_saveClose = nullptr, *m_cancel = nullptr;
    QCheckBox *m_reveal = nullptr;
    QLabel *m_revealStatus = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::map<std::wstring, std::wstring> m_values; // the store's, passwords masked or as stored
};

} // namespace signalplugin
