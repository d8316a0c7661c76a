// CSUITextDlg: a plain resizable dialog that shows a long text read-only
// (caption "XML", a text field 7000 and an OK button). The field grows with
// the dialog; OK keeps its size and its distances to the right and bottom
// edges. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

class PLEXA_API CSUITextDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTextId = 7000, kOkId = 1 };
    explicit CSUITextDlg(const std::wstring &text, QWidget *parent = nullptr);

    std::wstring Text() const;
    QPlainTextEdit *Field() const { return m_field; }
    QPushButton *OkButton() const { return m_ok; }
    // The dialog last shown (null when none is open), for hosts and tests.
    static CSUITextDlg *Current();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Layout();
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_ok = nullptr;
    // Margins kept at the first layout: field left/top/right/bottom, OK size
    // and its right/bottom distances.
    int m_left = 10, m_top = 10, m_right = 10, m_bottom = 40;
    QSize m_okSize{75, 23};
    int m_okRight = 10, m_okBottom = 10;
};
