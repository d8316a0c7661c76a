// The LED wall's size and its offset in its processor's output picture:
// a small modal dialog on a copy of the wall being edited; the wall dialog
// takes the four values of the copy unless the dialog ends with Cancel.
// GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class WALL_RESOURCE;

namespace wallmgr {

enum LedOffsetCtrl : int {
    kLedOffsetTemplate = 4083,
    kLedOffEdX = 4220, kLedOffEdY = 4222, kLedOffEdWidth = 4224, kLedOffEdHeight = 4226,
    kLedOffBtnOk = 4117, kLedOffBtnCancel = 4118,
};

class CLEDWallOffsetDlg : public CSUIDialog {
    Q_OBJECT
public:
    // wall: the copy the dialog shows and changes (never null).
    CLEDWallOffsetDlg(int defaultWidth, int defaultHeight, std::shared_ptr<WALL_RESOURCE> wall,
                      QWidget *parent = nullptr);

    QLineEdit *Edit(int id) const;
    const std::shared_ptr<WALL_RESOURCE> &Wall() const { return m_wall; }
    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &key)> message;

    // Checks width, then height; stores the four values and ends with OK.
    void OnOK();

protected:
    bool OnInitDialog() override;

private:
    int m_defaultWidth = 0, m_defaultHeight = 0;
    std::shared_ptr<WALL_RESOURCE> m_wall;
    QLineEdit *m_x = nullptr, *m_y = nullptr, *m_width = nullptr, *m_height = nullptr;
};

} // namespace wallmgr
