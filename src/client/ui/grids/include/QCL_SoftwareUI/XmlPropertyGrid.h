// CXMLPropertyGridCtrl: the grid that shows an option description (xml_ui)
// as editable rows and hands the values back as oid -> value maps.
//
// A window fills it with UpdateXML (under the default root key, or under a
// named key whose rows hang under a group row captioned with the key),
// reads the values with GetData, pushes values with SetValue, and hears
// every change through the owner message AFX_WM_PROPERTY_CHANGED, sent
// synchronously to the grid's parent (wParam = the grid's control id,
// lParam = a pointer to the std::vector<PROPERTY_ITEM_DATA> of the changed
// items, valid during the call); the signal PropertyItemsChanged carries
// the same items. A zero answer makes the grid ask the enumeration callback
// for the values of the related items and apply them.
//
// The callback and the owner message run on the UI thread inside the
// change handling: hosts answer from what they hold and send requests to
// the master on their own workers.
//
// Ctrl + double-click shows the description text (values of "password"
// items masked); every tenth Ctrl + right-click in the process shows the
// developer rows ("@Develop-...") of the grid that got it. Row height is the
// font height + 12. UI thread only.
#pragma once

#include <QCL_SoftwareUI/PropertyGridEx.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct PROPERTY_NODE;

// One changed item.
struct PLEXA_API PROPERTY_ITEM_DATA {
    std::wstring oid;
    std::wstring value;    // the stored value after the change
    std::wstring oldValue; // before it (equal to value for related commands)
    std::uint32_t delayTime = 0;
};
using PROPERTY_ITEM_ARRAY = std::vector<PROPERTY_ITEM_DATA>;

// The owner message's fixed number.
PLEXA_EXTERN_C const unsigned AFX_WM_PROPERTY_CHANGED;
// The default root key.
PLEXA_EXTERN_C const wchar_t kXmlGridRootKey[];

// Fills values with the values of the identifiers ids (the result is not used).
using XmlGridEnumerator = int (*)(const std::list<std::wstring> &ids, std::map<std::wstring, std::wstring> &values,
                                  void *context);

class CXMLPropertyGrilCtrlImplEx;

class PLEXA_API CXMLPropertyGridCtrl : public CMFCPropertyGridCtrlEx {
    Q_OBJECT
public:
    explicit CXMLPropertyGridCtrl(XmlGridEnumerator enumerator = nullptr, QWidget *parent = nullptr);
    ~CXMLPropertyGridCtrl() override;

    // Rebuilds the rows of the key from text; text gets the normalised form.
    // 1 after building, 0 without the implementation.
    int UpdateXML(std::wstring &text);
    int UpdateXML(const std::wstring &key, std::wstring &text);
    void RemoveAllProperties();
    int GetData(std::map<std::wstring, std::wstring> &values);
    int GetData(const std::wstring &key, std::map<std::wstring, std::wstring> &values);
    // The stored value of a top-level node's child of that oid (case ignored).
    int GetData(const std::wstring &oid, std::wstring &value);
    int SetValue(const std::map<std::wstring, std::wstring> &values);
    int SetValue(const std::wstring &key, const std::map<std::wstring, std::wstring> &values);
    void SetReadOnly(int readOnly);
    void SetEnumer(XmlGridEnumerator enumerator, void *context);
    void SetIsShowGrouIfOneGroup(bool show);
    // Commits the text being typed in an open editor.
    void FinalUpdate();
    // Clears an editor whose checked text ends in ".svg".
    void ResetAppWebSvg();

    void OnPropertyChanged(CMFCPropertyGridProperty *prop) override;
    void AdjustLayout() override;
    // A row as the option grid draws it: the Visual-Studio strip, a disabled
    // row's grayed text, the background under full-width group names, group
    // names in bold; then its expanded sub-rows.
    bool OnDrawProperty(QPainter *dc, CMFCPropertyGridProperty *prop) override;
    // The selected row's button action; a change of its text is reported.
    void OnClickButton(QPoint point);
    // The last description text given (normalised).
    std::wstring XmlText() const;
    // The description text as the Ctrl + double-click shows it.
    std::wstring DescriptionForDisplay() const;
    // The rows built for a key (null for the default key) and the node of a row.
    static PROPERTY_NODE *NodeOf(const CMFCPropertyGridProperty *row);
    CMFCPropertyGridProperty *FindRow(const std::wstring &oid) const;
    // The row of that oid, while its value is empty and it is not edited,
    // shows this text dimmed instead of standing blank (a choice of none
    // that filters nothing: "Every model"); an empty text takes it away.
    // Kept over rebuilds of the rows.
    void SetEmptyValueText(const std::wstring &oid, std::wstring text);

    // Stand-in for the modal message boxes of the change handling (tests).
    using Question = std::function<int(const std::wstring &text, unsigned type)>;
    static void ReplaceMessageBox(Question ask);
    // The process-wide count of Ctrl + right-clicks.
    static int DeveloperClicks();

signals:
    void PropertyItemsChanged(const PROPERTY_ITEM_ARRAY &items);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void DestroyGridImpl();

private:
    void DrawXmlRow(QPainter *dc, CMFCPropertyGridProperty *row);
    void DrawEmptyValueText(QPainter *dc, CMFCPropertyGridProperty *row);
    std::unique_ptr<CXMLPropertyGrilCtrlImplEx> m_impl;
    std::map<std::wstring, std::wstring> m_emptyValueTexts; // by row oid
};
