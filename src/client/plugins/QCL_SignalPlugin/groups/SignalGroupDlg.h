// The signal group dialog: views, adds or modifies a signal group under a
// parent group. Only the name is edited; the parent's name is shown. A new
// group's id is "RT_GROUP." (under an outside platform's group
// "ZORQ.RT_GROUP.") and a new UUID. "Save and continue" adds group after
// group; "save and close" ends the dialog. The save runs on the dialog's
// worker with its buttons disabled until the master answers; a refusal
// shows the per-resource result window and keeps the input. Modal, GUI
// thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
class QLabel;
class TVK_RESOURCE;

namespace pluginkit {
class RequestWorker;
class CVPluginResourceMgrBase;
} // namespace pluginkit

namespace signalplugin {

enum SignalGroupCtrl : int {
    kGroupDlgTemplate = 3008,
    kGroupNameLabel = 3018, kGroupNameEdit = 3017, kGroupParentLabel = 3021, kGroupParentEdit = 3020,
    kGroupSaveContinue = 3019, kGroupSaveClose = 3037, kGroupCancel = 2,
};

class CSignalGroupDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Mode { kView = 0, kAdd = 1, kModify = 2 };
    CSignalGroupDlg(int mode, std::wstring parentId, std::wstring groupId, QWidget *parent = nullptr);
    ~CSignalGroupDlg() override;

    // The resource manager the records come from (the plug-in's view manager
    // unless a test gives its own).
    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }
    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &key)> message;

    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *ParentEdit() const { return m_parentName; }
    QPushButton *Button(int id) const;
    const TVK_RESOURCE &Working() const { return *m_working; }
    // Saves ran to their answer (tests).
    int Saves() const { return m_saves; }
    bool Saving() const { return m_saving; }

    // The id of a new group under a parent.
    static std::wstring NewGroupId(const std::wstring &parentId);

    void OnSave(bool andClose);
    // Texts, the records and the controls' values (before the dialog runs).
    bool OnInitDialog() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Load();
    void SetButtonsEnabled(bool on);

    int m_mode;
    std::wstring m_parentId, m_groupId;
    std::unique_ptr<TVK_RESOURCE> m_working;
    std::shared_ptr<TVK_RESOURCE> m_parent;
    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    QLabel *m_nameLabel = nullptr, *m_parentLabel = nullptr;
    QLineEdit *m_name = nullptr, *m_parentName = nullptr;
    QPushButton *m_continue = nullptr, *m_close = nullptr, *m_cancel = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    bool m_saving = false;
    int m_saves = 0;
};

} // namespace signalplugin
