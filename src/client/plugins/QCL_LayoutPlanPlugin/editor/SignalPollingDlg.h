// The signal polling picker "信号轮询": every signal polling list of the local
// store under its whole name, kept current while the picker is open by the
// change notifier (a list added elsewhere appears selected; renamed ones
// show 30 characters and "..." past that). OK takes the first selected row
// (none when nothing is selected) and ends with OK; a double click does not
// close it. GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceListBase.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <memory>

namespace pluginkit {
class CVPluginResourceMgr;
}

namespace modeplugin {

class CSignalPollingListCtrl : public pluginkit::CResourceListBase {
    Q_OBJECT
public:
    explicit CSignalPollingListCtrl(QWidget *parent);
    int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &) override { return 1; }
    void InitImageList() override;

protected:
    bool event(QEvent *event) override;
};

class CSignalPollingDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CSignalPollingDlg(QWidget *parent = nullptr);
    ~CSignalPollingDlg() override;
    CSignalPollingListCtrl *List() const { return m_list; }
    // The chosen list after OK; none without a selection or after Cancel.
    const std::shared_ptr<TVK_RESOURCE> &Result() const { return m_result; }
    void OnOK();

protected:
    bool OnInitDialog() override;

private:
    std::unique_ptr<pluginkit::CVPluginResourceMgr> m_manager;
    CSignalPollingListCtrl *m_list = nullptr;
    std::shared_ptr<TVK_RESOURCE> m_result;
    bool m_initDone = false;
};

} // namespace modeplugin
