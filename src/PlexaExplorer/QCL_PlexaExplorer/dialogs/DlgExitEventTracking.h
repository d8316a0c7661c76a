// CDlgExitEventTracking: asked when the operator closes the program while
// the master's option "ExitEventTracking" is on: does the system work
// normally, and why is the program left. The answer (a chosen reason, then
// the free text) becomes the log-out's description at the master; an empty
// answer is not taken. Texts come from the program's language file (the
// reasons "IDS_EXIT_EVENT_TRACKING_1" to "_30", blanks-only ones left out).
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <string>

class CSUIButton;
class CSUIStatic;
class QComboBox;
class QPlainTextEdit;

class CDlgExitEventTracking : public CSUIDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 305, kQuestionId = 1102, kTextId = 1099, kReasonsId = 1080 };
    // text: the language lookup (tests give their own); null: the program's texts.
    explicit CDlgExitEventTracking(QWidget *parent = nullptr,
                                   std::function<std::wstring(const std::wstring &key)> text = {});
    // The answer after OK: the reason, "\r\n" when there is one, the free text
    // (line breaks as "\r\n").
    std::wstring GetText() const { return m_text; }

    QPlainTextEdit *TextBox() const { return m_edit; }
    QComboBox *Reasons() const { return m_reasons; }
    CSUIButton *OkButton() const { return m_ok; }
    CSUIButton *CancelButton() const { return m_cancel; }

    void __ES__RepositionControls(bool init) override;

protected:
    bool OnInitDialog() override;

private:
    void OnOK();

    std::function<std::wstring(const std::wstring &)> m_lookup;
    CSUIStatic *m_question = nullptr;
    QPlainTextEdit *m_edit = nullptr;
    QComboBox *m_reasons = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
    std::wstring m_text;
};
