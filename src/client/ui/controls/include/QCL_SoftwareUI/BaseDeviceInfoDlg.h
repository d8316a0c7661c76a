// CBaseDeviceInfoDlg: a skinned modal dialog with a message line above a
// list of resources (type, name, model) and two buttons. The library shows
// it when a device's control address is already used by other resources:
// the first button (IDOK) goes on, the second (IDCANCEL; also Escape and the
// caption's close) stops. Rows are inserted at the top one after the other,
// so they show in reverse list order. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <list>
#include <memory>
#include <string>

class CSUIButton;
class CSUIListCtrl;
class CSUIStatic;

class PLEXA_API CBaseDeviceInfoDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum : int { IDD = 7049, kListId = 7002, kLabelId = 7006, kFirstId = 1, kSecondId = 2 };

    explicit CBaseDeviceInfoDlg(QWidget *parent = nullptr);
    ~CBaseDeviceInfoDlg() override;

    // Set by the creator before the dialog runs; the list is not owned.
    std::wstring m_message;
    const std::list<std::shared_ptr<TVK_RESOURCE>> *m_resources = nullptr;

    CSUIListCtrl *List() const { return m_list; }
    CSUIButton *FirstButton() const { return m_first; }
    CSUIButton *SecondButton() const { return m_second; }
    CSUIStatic *Label() const { return m_label; }

    bool OnInitDialog() override;
    // Escape and the caption's close answer like the second button.
    void reject() override;

private:
    CSUIListCtrl *m_list = nullptr;
    int m_columns = 0;
    CSUIButton *m_first = nullptr;
    CSUIButton *m_second = nullptr;
    CSUIStatic *m_label = nullptr;
};
