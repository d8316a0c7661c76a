// CSUIMsgBox: the skinned message box of the client and its plug-ins. It
// shows CMsgBoxDlg modally: an icon picture, a label with the text broken to
// fit, and one to three of seven buttons chosen by the MB_ type, captioned
// from the library's language table, centred on the screen. The answer is
// IDOK ... IDNO as the platform's message box answers. Callable from any
// thread: a call off the UI thread runs the box on the UI thread and waits.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <map>
#include <string>

class CSUIButton;
class CSUIStatic;
class CSUIImage;

PLEXA_API int CSUIMsgBox(QWidget *owner, const wchar_t *text, const wchar_t *caption, unsigned type);
PLEXA_API int CSUIMsgBox(const wchar_t *text, const wchar_t *caption, unsigned type);
// The same with the Yes and No buttons captioned by the caller (null or
// empty: the language table's caption).
PLEXA_API int CSUIMsgBox(QWidget *owner, const wchar_t *text, const wchar_t *caption, unsigned type,
                         const wchar_t *yesText, const wchar_t *noText);
PLEXA_API int CSUIMsgBox(const wchar_t *text, unsigned type);
PLEXA_API int CSUIMsgBox(const wchar_t *text);
// The text is the library's language text of that number.
PLEXA_API int CSUIMsgBox(unsigned textId, unsigned type);
PLEXA_API int CSUIMsgBox(unsigned textId);

class PLEXA_API CMsgBoxDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum ControlId {
        kAbort = 7081, kRetry = 7082, kIgnore = 7083, kYes = 7084, kNo = 7085, kOk = 7086, kCancel = 7087,
        kText = 7088, kIcon = 7089,
    };

    explicit CMsgBoxDlg(QWidget *parent = nullptr);
    ~CMsgBoxDlg() override;

    void SetTheTitle(const std::wstring &title) { m_title = title; }
    void SetTheContent(const std::wstring &content) { m_content = content; }
    void SetType(unsigned type) { m_type = type; }
    // A button's caption given by the caller, over the language table's.
    void SetButtonText(int id, const std::wstring &text) { m_buttonTexts[id] = text; }
    long GetReturnValue() const { return m_returnValue; }
    void SetReturnValue(long value) { m_returnValue = value; }

    CSUIButton *Button(int id) const;
    CSUIStatic *TextLabel() const { return m_label; }
    CSUIImage *IconPicture() const { return m_icon; }
    bool HasSystemIcon() const { return m_hasSystemIcon; }
    std::wstring ShownText() const;

    bool PreTranslateMessage(QObject *target, QEvent *event) override;

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool CalcContextPos(const std::wstring &text, bool icon);
    void CalcControlsPos(const std::wstring &text, bool icon);
    void OnCommand(int id);
    std::vector<int> ButtonsOfType() const;

    CSUIButton *m_buttons[7] = {};
    CSUIStatic *m_label = nullptr;
    CSUIImage *m_icon = nullptr;
    int m_width = 460, m_height = 168;
    QRect m_dialogRect;
    ui::CRect m_iconColumn, m_textArea, m_buttonStrip, m_iconRect, m_textRect;
    ui::CRect m_textMargins{15, 10, 15, 15};
    QSize m_buttonMargins{15, 15};
    int m_buttonWidth = 94, m_buttonHeight = 30;
    int m_maxTextWidth = 480;
    unsigned m_type = 0;
    std::wstring m_title, m_content;
    bool m_hasSystemIcon = false;
    long m_returnValue = 0;
    std::map<int, std::wstring> m_buttonTexts;
};
