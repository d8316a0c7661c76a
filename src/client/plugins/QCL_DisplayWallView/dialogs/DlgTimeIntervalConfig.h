// The time-interval dialog: the operator enters an interval in milliseconds
// (a wall window uses it as the period of its random-move test timer). The
// confirmed value is kept between 300 and 15000 ms; an empty field keeps the
// dialog open. GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

class QLineEdit;
class QLabel;

namespace wallview {

class CDlgTimeIntervalConfig : public CSUIDialog {
    Q_OBJECT
public:
    explicit CDlgTimeIntervalConfig(QWidget *parent = nullptr);

    // Set before the dialog runs, read after it answered accepted.
    unsigned m_interval = 300;
    // Above 15000 gives 15000; below 100 gives 300.
    static unsigned ClampInterval(unsigned ms);

    QLineEdit *Edit() const { return m_edit; }
    QLabel *Prompt() const { return m_prompt; }
    // The OK button: accepted with the clamped value, or open with the
    // number prompt when the field is empty.
    void OnOK();

protected:
    bool OnInitDialog() override;

private:
    QLineEdit *m_edit = nullptr;
    QLabel *m_prompt = nullptr;
};

} // namespace wallview
