// CPropEditCtrl: the editor window of the property grids' edit rows: a
// skinned field with an optional reset ("Default") or choose button, input
// filtering, range clamping of numbers, an IPv4 check, a named pattern check
// and a multi-line mode.
//
// The creating row fills the public settings, then calls Create. The row
// reads the result through ValidateText when it takes the value, and hears
// of button changes through ownerUpdate.
//
// Modes: 0 decimal number, 1 whole number, 2 text, 3 IP address,
// 4 identifier, 5 multi-line text (a multi-line field whose Return inserts a
// line break at the caret; its text uses "\r\n" line breaks).
//
// The choose button opens the host's page dialog (SetBrowserDialog) with the
// page address and the current value percent-encoded as its "value"
// parameter. The pattern check is MatchesNamedRegex with regexKey: an empty
// text or list name passes. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

class CSUIButton;
class CSUIMaskedEdit;
class CSUIMultiLineEdit;

class PLEXA_API CPropEditCtrl : public QWidget {
    Q_OBJECT
public:
    enum Mode { kDecimal = 0, kWhole = 1, kText = 2, kIpAddress = 3, kIdentifier = 4, kMultiLine = 5 };
    enum : int { kFieldId = 1281, kButtonId = 1283, kMultiLineHeight = 76 };

    // The host's page dialog: address, owner, rectangle; fills a result and a
    // payload text; answers whether it ran.
    using BrowserDialog = std::function<bool(const std::wstring &url, QWidget *owner, const QRect &rect,
                                             std::wstring &result, std::wstring &payload)>;

    explicit CPropEditCtrl(QWidget *parent = nullptr);
    ~CPropEditCtrl() override;

    // Settings (filled before Create).
    std::wstring validChars, valueText, defaultText, minText, maxText, urlText, uiKind, payloadText, regexKey;
    bool password = false, resetButton = false, browseButton = false, readOnly = false;
    int mode = kText;
    QColor background;
    // Told when a button changed the text (the row then takes the value and payloadText).
    std::function<void()> ownerUpdate;

    bool Create(const QRect &rect, QWidget *parent, unsigned id);
    bool IsCreated() const { return m_created; }
    virtual void RecalcLayout();
    // Checks the field's text (valueText takes it): clamps numbers, checks
    // addresses, then the named patterns. text gets the resulting text and
    // message an error text; answers the pattern check.
    bool ValidateText(std::wstring &text, std::wstring &message);
    // The field's text ("\r\n" line breaks in multi-line mode).
    std::wstring FieldText() const;
    void SetFieldText(const std::wstring &text);
    // The button action (reset or choose), as a click runs it.
    void OnButtonClicked();
    // The page address the choose button asks for.
    std::wstring BrowseAddress() const;

    QWidget *Field() const { return m_field; }
    CSUIButton *Button() const { return m_button; }

    static void SetBrowserDialog(BrowserDialog dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PlaceMultiLine();
    void InsertLineBreak();
    QString ButtonCaption() const;

    QWidget *m_field = nullptr;
    CSUIMaskedEdit *m_line = nullptr;
    CSUIMultiLineEdit *m_multi = nullptr;
    CSUIButton *m_button = nullptr;
    bool m_created = false;
};
