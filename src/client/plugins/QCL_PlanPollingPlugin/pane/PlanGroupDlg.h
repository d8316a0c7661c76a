// The plan group dialog "添加分组": names a new plan group (mode 1) or
// renames one (mode 2). It edits only the record's name in memory, trimmed,
// at most 64 characters, blanks refused; the pane sends the record. A double
// click on the group-name label copies the group's id (right button: id,
// tabs and name), on the parent label the parent's, elsewhere an empty text.
// GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <QSV_ResourceRecords/ResourceBase.h>

#include <functional>
#include <memory>

class CSUIButton;
class CSUIEdit;
class CSUIStatic;

namespace planplugin {

class CPlanGroupDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Mode : int { kAdd = 1, kModify = 2 };
    static constexpr int kMaxNameChars = 64;

    CPlanGroupDlg(std::shared_ptr<TVK_RESOURCE> group, std::shared_ptr<TVK_RESOURCE> parentGroup, int mode,
                  QWidget *parent = nullptr);

    CSUIEdit *NameEdit() const { return m_nameEdit; }
    CSUIEdit *ParentEdit() const { return m_parentEdit; }
    CSUIStatic *NameLabel() const { return m_nameLabel; }
    CSUIStatic *ParentLabel() const { return m_parentLabel; }
    CSUIButton *OkButton() const { return m_ok; }
    // The accept: a blank name is refused (told, the dialog stays open).
    void OnOK();
    // What a double click at a point of the dialog puts on the clipboard.
    void CopyIdAt(QPoint dialogPoint, bool withName);
    // How the refusal is told (default: a skinned message box).
    std::function<void(QWidget *owner, const std::wstring &text, const std::wstring &caption)> tell;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<TVK_RESOURCE> m_group, m_parentGroup;
    CSUIEdit *m_nameEdit = nullptr;
    CSUIEdit *m_parentEdit = nullptr;
    CSUIStatic *m_nameLabel = nullptr;
    CSUIStatic *m_parentLabel = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
};

} // namespace planplugin
