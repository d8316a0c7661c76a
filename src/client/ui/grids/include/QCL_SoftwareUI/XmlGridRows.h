// The rows of the XML property grid and two small helpers its editors share.
//
// CVPropertyGridPropertyBase: the skinned property with the flags the XML
// grid sets on its rows (default button, read-only, keep-value) and the name
// of the pattern list a typed text must match. CEditProperty: free text and
// numbers typed in a CPropEditCtrl (password, IP address, identifier,
// multi-line, page-backed value). CDateTimeProperty: a point in time edited
// in "yyyy-MM-dd HH:mm:ss", shown in local time, kept and handed out in UTC.
//
// Rows are made with new and owned by the grid or their group row. UI
// thread only.
#pragma once

#include <QCL_SoftwareUI/PropertyGridEx.h>

#include <QVariant>

#include <string>

class CPropEditCtrl;
class QDateTimeEdit;

class PLEXA_API CVPropertyGridPropertyBase : public CMFCPropertyGridPropertyEx {
public:
    using CMFCPropertyGridPropertyEx::CMFCPropertyGridPropertyEx;

    virtual void SetDefaultButton(bool on) { m_bDefaultButton = on; }
    bool HasDefaultButton() const { return m_bDefaultButton; }
    void SetReadOnly(bool on) { m_bReadOnly = on; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetKeepValue(bool on) { m_bKeepValue = on; }
    bool IsKeepValue() const { return m_bKeepValue; }
    void SetRegexName(const std::wstring &name) { m_strRegexName = name; }
    const std::wstring &GetRegexName() const { return m_strRegexName; }

protected:
    bool m_bDefaultButton = false;
    bool m_bReadOnly = false;
    bool m_bKeepValue = false;
    std::wstring m_strRegexName;
};

class PLEXA_API CEditProperty : public CVPropertyGridPropertyBase {
public:
    enum EditKind { kText = 2, kIpAddress = 3, kIdentifier = 4, kMultiLine = 5 };

    using CVPropertyGridPropertyBase::CVPropertyGridPropertyBase;

    // Asterisks for a password (one per character), else the value's text.
    std::wstring FormatProperty() override;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    bool OnClickValue(Qt::MouseButton button, QPoint point) override;
    bool PushChar(wchar_t ch) override;

    // The characters and the editor mode the value's type gives; false when
    // the type has no editor.
    bool EditorChars(std::wstring &chars, int &mode) const;
    CPropEditCtrl *Editor() const;

    QVariant m_varDefault;
    bool m_bPassword = false;
    int m_nEditKind = kText;
    std::wstring m_strMin, m_strMax;
    bool m_bUrlEdit = false;
    std::wstring m_strUrl;
    std::wstring m_strUiKind;
    // What the page dialog returned beside the value at the last accepted edit.
    std::wstring browseExtra;

private:
    // The value's own text (not masked).
    std::wstring ValueText();
};

class PLEXA_API CDateTimeProperty : public CVPropertyGridPropertyBase {
public:
    static constexpr const char *kFormat = "yyyy-MM-dd HH:mm:ss";

    CDateTimeProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                      std::uintptr_t data = 0, bool notInThePast = false);

    // The UTC value given to SetValue or made by the last edit.
    const QVariant &GetValue() const override { return m_varUtc; }
    // Takes a UTC time (a QDateTime or its text) and shows it in local time;
    // a value that is no time changes nothing.
    void SetValue(const QVariant &value) override;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    bool HasButton() const override { return false; }
    QDateTimeEdit *Picker() const;

    // The time rows read as "now" (tests replace it; null: the clock).
    static void SetClockForTest(QDateTime (*clock)());

private:
    QVariant m_varUtc;
    bool m_bNotInThePast = false;
};

// Whether text passes the pattern list configured under name: an empty text
// or name, or a name without patterns, passes; otherwise the first pattern
// found anywhere in the text passes it. A pattern that does not compile
// fails and is logged. Patterns are Perl-compatible (QRegularExpression).
PLEXA_API bool MatchesNamedRegex(const std::wstring &text, const std::wstring &name);
// Shrinks rect evenly at top and bottom to the height of the window's font.
PLEXA_API void CenterEditRectVertically(QRect &rect, QWidget *window);
