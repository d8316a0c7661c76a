// The save-parameter-file dialog (CDlgSaveParamFile): saves the current
// parameters of a window as a named parameter file of its wall on the
// master, or as the default file, leaving out the kinds the operator ticks.
// A name that exists already (letter case aside) is confirmed first. The
// master checks the name as every file name made of outside text; the dialog
// only refuses an empty name and keeps it to 20 characters.
//
// Modal; one save ends it (OK after success, Cancel after a failure). The
// save runs on the dialog's own worker. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <list>
#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace wallview {

class CDlgSaveParamFile : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 20;
    // outName receives the saved name after a successful save with Save.
    CDlgSaveParamFile(std::wstring *outName, std::wstring wallId, unsigned windowId, std::list<std::wstring> existing,
                      bool showDefaultButton, QWidget *parent = nullptr);
    ~CDlgSaveParamFile() override;

    void OnSave();
    void OnSaveDefault();

    QComboBox *NameBox() const { return m_name; }
    QCheckBox *IgnoreBox(int i) const { return m_ignore[i]; }
    QPushButton *SaveButton() const { return m_save; }
    QPushButton *SaveDefaultButton() const { return m_saveDefault; }
    // The ignore options the ticked boxes give, in their fixed order.
    std::list<DEVICE_OPTION_VALUE> IgnoreList() const;

protected:
    bool OnInitDialog() override;

private:
    bool SaveAs(const std::wstring &name);

    std::wstring *m_outName = nullptr;
    std::wstring m_wallId;
    unsigned m_windowId = 0;
    std::list<std::wstring> m_existing;
    bool m_showDefault = false;
    QComboBox *m_name = nullptr;
    QCheckBox *m_ignore[4] = {};
    QPushButton *m_saveDefault = nullptr, *m_save = nullptr, *m_cancel = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview
