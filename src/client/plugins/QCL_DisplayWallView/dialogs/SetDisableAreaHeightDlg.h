// The height of a wall's unusable band (CSetDisableAreaHeightDlg): asks for
// a whole number up to the wall's height and only validates it; the canvas
// sends it. Modal, GUI thread.
#pragma once

#include <QDialog>

class QLineEdit;

namespace wallview {

class CSetDisableAreaHeightDlg : public QDialog {
    Q_OBJECT
public:
    CSetDisableAreaHeightDlg(int wallHeight, int height, QWidget *parent = nullptr);
    // The accepted height (the opener's value until OK).
    int Height() const { return m_height; }
    QLineEdit *Field() const { return m_field; }
    // Confirm: above the wall height the message names the limit and the
    // dialog stays open; otherwise it ends with OK. Text that is no number,
    // or none, counts as 0.
    void OnConfirm();

private:
    int m_wallHeight = 0;
    int m_height = 0;
    QLineEdit *m_field = nullptr;
};

} // namespace wallview
