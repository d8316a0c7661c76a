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
#include <QCL_SoftwareUI/SUIButton.h>

#include <QVariant>

#include <map>
#include <string>

class CPropEditCtrl;
class QDateTimeEdit;

class PLEXA_API CVPropertyGridPropertyBase : public CMFCPropertyGridPropertyEx {
public:
    using CMFCPropertyGridPropertyEx::CMFCPropertyGridPropertyEx;

    // Group rows (value lists included) draw their names in the bold font.
    void OnDrawName(QPainter *dc, QRect rect) override;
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

// A drop-down list row (the builder makes it editable for editable lists).
class PLEXA_API CComboBoxPropertyEx : public CVPropertyGridPropertyBase {
public:
    using CVPropertyGridPropertyBase::CVPropertyGridPropertyBase;
    bool m_bEditableList = false;
};

// The baud-rate list row: a list row whose builder fills the host's rates.
class PLEXA_API CBaudRatePropertyEx : public CComboBoxPropertyEx {
public:
    using CComboBoxPropertyEx::CComboBoxPropertyEx;
};

// A multi-choice list: the value is the chosen texts joined by "; ".
class PLEXA_API CCheckBoxComboBoxPropertyEx : public CComboBoxPropertyEx {
public:
    using CComboBoxPropertyEx::CComboBoxPropertyEx;
    QComboBox *CreateCombo(QWidget *parent, QRect rect) override;
    // Ticks the items the text names, then drops the list down.
    void OnClickButton(QPoint point) override;
    // The ticked items become the text, and the row takes it.
    void OnCloseCombo() override;
};

// The serial-port row: its editor is the chooser (CPropComListCtrl) of the
// device at the grid's "M.IPAddr".
class PLEXA_API CButtonComboBoxPropertyEx : public CComboBoxPropertyEx {
public:
    using CComboBoxPropertyEx::CComboBoxPropertyEx;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    void OnClickButton(QPoint) override {}
    bool HasButton() const override { return false; }

    std::wstring m_strEditorExtra;
    CMFCPropertyGridCtrl *m_pOwnerGrid = nullptr;
    std::wstring m_strLastChosen;
};

// A radio group's row: a value list whose value is the chosen member.
class PLEXA_API CRadioGroupListProperty : public CVPropertyGridPropertyBase {
public:
    // The group form with the value-list flag.
    explicit CRadioGroupListProperty(const std::wstring &name, std::uintptr_t data = 0);
    std::wstring FormatProperty() override;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    bool m_bRadioGroup = true;
};

// A check-box row: "1" ticked, "0" clear; toggled by a click on its box, a
// double click, or Space.
class PLEXA_API CCheckBoxProp : public CVPropertyGridPropertyBase {
public:
    CCheckBoxProp(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                  std::uintptr_t data = 0);

    virtual void DrawCheckBox(QPainter *dc, QRect rect, bool checked);
    virtual bool IsCheckEditable() const { return m_bEnabled && m_bAllowEdit; }

    void OnDrawName(QPainter *dc, QRect rect) override;
    void OnDrawValue(QPainter *, QRect) override {}
    void OnDrawButton(QPainter *, QRect) override {}
    bool OnUpdateValue() override;
    bool OnEdit(const QPoint *) override { return false; }
    bool OnDblClk(QPoint point) override;
    bool PushChar(wchar_t ch) override;
    void OnClickName(QPoint point) override;
    bool HasButton() const override { return false; }
    void SetValue(const QVariant &value) override;
    bool IsChecked() const { return m_bChecked; }
    QRect CheckRect() const { return m_rectCheck; }

    std::wstring m_strChecked = L"1";
    std::wstring m_strUnchecked = L"0";

private:
    void Toggle();
    bool m_bChecked = false;
    QRect m_rectCheck;
};

// The colour row exported for client code: the platform colour row with a
// name cell in the system's colours (in any grid), editing only when the row
// allows text editing, a narrower in-place edit, and the pop-up's right edge
// lined up with the row's button. It is not a skinned row: a skinned grid
// neither edits it nor counts it as a selection.
class PLEXA_API CVColorProperty : public CMFCPropertyGridColorProperty {
public:
    CVColorProperty(const std::wstring &name, std::uint32_t colorRef, const std::vector<std::uint32_t> *palette = nullptr,
                    const std::wstring &description = {}, std::uintptr_t data = 0);

    // Stored for client code; nothing in the library reads it.
    virtual void EnableDefaultButton(bool enable) { m_bDefaultButton = enable; }
    bool IsDefaultButton() const { return m_bDefaultButton; }

    void OnDrawName(QPainter *dc, QRect rect) override;
    bool OnEdit(const QPoint *click) override;
    void OnClickButton(QPoint point) override;
    void AdjustInPlaceEditRect(QRect &edit, QRect &spin) override;

private:
    bool m_bDefaultButton = false;
};

// ---- Numeric rows ----
// The rows that edit a bounded number in the slider-edit popup. Real rows
// hand the popup their numbers scaled by 1,000,000 through their decimal
// text (so 0.3 stays 300000).
class PLEXA_API CNumberEditPropertyBase : public CVPropertyGridPropertyBase {
public:
    // What a number outside the limits does: keep the editor open, or say so
    // in a message box and keep the value.
    enum class OutOfRange { KeepOpen, Message };

    CNumberEditPropertyBase(const std::wstring &name, const QVariant &value, const std::wstring &description,
                            std::uintptr_t data, bool real, bool slider, bool spin, OutOfRange outOfRange,
                            bool reportEqual);
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    bool OnClickValue(Qt::MouseButton, QPoint) override { return true; }

    void SetLimits(double minimum, double maximum, double defaultValue);
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    double Default() const { return m_default; }
    // The four numbers as the popup gets them (scaled for real rows).
    void EditorNumbers(int &value, int &minimum, int &maximum, int &defaultValue) const;

protected:
    double m_min = 0, m_max = 0, m_default = 0;
    bool m_bReal, m_bSlider, m_bSpin;
    OutOfRange m_outOfRange;
    bool m_bReportEqual;
};

class PLEXA_API CSliderEditPropperty : public CNumberEditPropertyBase {
public:
    CSliderEditPropperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                         std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, false, true, false, OutOfRange::KeepOpen, false) {}
};
class PLEXA_API CFloatSliderEditPropperty : public CNumberEditPropertyBase {
public:
    CFloatSliderEditPropperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                              std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, true, true, false, OutOfRange::KeepOpen, false) {}
};
class PLEXA_API CSpinEditProperty : public CNumberEditPropertyBase {
public:
    CSpinEditProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                      std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, false, false, true, OutOfRange::Message, true) {}
};
class PLEXA_API CFloatSpinEditProperty : public CNumberEditPropertyBase {
public:
    CFloatSpinEditProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                           std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, true, false, true, OutOfRange::Message, false) {}
};
class PLEXA_API CSliderSpinProperty : public CNumberEditPropertyBase {
public:
    CSliderSpinProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                        std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, false, true, true, OutOfRange::Message, false) {}
};
class PLEXA_API CFloatSliderSpinProperty : public CNumberEditPropertyBase {
public:
    CFloatSliderSpinProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                             std::uintptr_t data = 0)
        : CNumberEditPropertyBase(name, value, description, data, true, true, true, OutOfRange::Message, false) {}
};

// The scroll-bar row: its editor is CHsrollbarCtrl.
class PLEXA_API CHsrollBarProperty : public CVPropertyGridPropertyBase {
public:
    using CVPropertyGridPropertyBase::CVPropertyGridPropertyBase;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    bool OnUpdateValue() override;
    int m_nMin = 0, m_nMax = 0, m_nDefault = 0;
};

class CButtonProperty;

// The push button of a button row; a release tells the row.
class PLEXA_API CButtonPropCtrl : public CSUIButton {
    Q_OBJECT
public:
    explicit CButtonPropCtrl(QWidget *parent = nullptr) : CSUIButton(parent) {}
    CMFCPropertyGridProperty *m_pOwner = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A row that is a push button in its value column; each press selects the
// row and reports it to the grid.
class PLEXA_API CButtonProperty : public CVPropertyGridPropertyBase {
public:
    CButtonProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                    std::uintptr_t data = 0);
    ~CButtonProperty() override;
    void OnDrawValue(QPainter *dc, QRect rect) override;
    void OnDrawButton(QPainter *, QRect) override {}
    bool OnUpdateValue() override;
    QWidget *CreateInPlaceEdit(QRect, bool &) override { return nullptr; }
    void OnClickButton(QPoint) override {}
    bool OnClickValue(Qt::MouseButton, QPoint) override { return true; }
    bool PushChar(wchar_t) override { return false; }
    void OnPosSizeChanged(QRect old) override;
    void AdjustButtonRect() override;
    bool HasButton() const override { return true; }
    CButtonPropCtrl *Button() const { return m_pButton.data(); }

    std::wstring m_strCaption;

protected:
    void EnsureButton();
    QPointer<CButtonPropCtrl> m_pButton;
};

// A button as wide as the row.
class PLEXA_API CFullRowButtonProperty : public CButtonProperty {
public:
    using CButtonProperty::CButtonProperty;
    void OnDrawName(QPainter *dc, QRect rect) override;
    void AdjustButtonRect() override;
};

// The grid's values by oid, as the XML grid collects them: every row of the
// grid and their sub-rows; a value list contributes its own value; a row
// contributes unless hidden without keep-value mark and not of kind "hide";
// an edit row's page extra goes under "tvk_" + oid + "_base64".
PLEXA_API void CollectGridValues(CMFCPropertyGridCtrl *grid, std::map<std::wstring, std::wstring> &values);
// The same for one row and its sub-rows.
PLEXA_API void CollectValues(CMFCPropertyGridProperty *row, std::map<std::wstring, std::wstring> &values);
// Read-only switching of a row and its sub-rows: item rows are editable
// exactly when not read-only and not of kind "readonly" or "combox".
PLEXA_API void ApplyReadOnly(CMFCPropertyGridProperty *row, bool readOnly);

// Whether text passes the pattern list configured under name: an empty text
// or name, or a name without patterns, passes; otherwise the first pattern
// found anywhere in the text passes it. A pattern that does not compile
// fails and is logged. Patterns are Perl-compatible (QRegularExpression).
PLEXA_API bool MatchesNamedRegex(const std::wstring &text, const std::wstring &name);
// Shrinks rect evenly at top and bottom to the height of the window's font.
PLEXA_API void CenterEditRectVertically(QRect &rect, QWidget *window);
