// The system options: the registry of option pages (the program's own two
// and those the plug-ins hand over with EVENT_SYSOPT_PAGE_ADD/REMOVE) and
// the dialog that shows one tab per page, each tab an XML property grid of
// the page's description.
//
// The dialog knows nothing of any option: it asks each page for its title,
// description and values, hands every edit to the page of the selected
// tab, and at OK gives each page, from the first tab on, every value of its
// grid (SetValue) and then asks it to apply; the first page that refuses
// stops the run, keeps the dialog open and gets its tab selected (the page
// shows its own message). Cancel resets every page.
//
// The dialog is modeless, top-level and without owner, so the main window
// stays usable; one at a time. No lock is held across it: a page added
// while it is open shows at the next opening, a page removed while it is
// open loses its tab (and is never called again) before RemovePage
// returns, so a plug-in may delete its page right after the event.
//
// The program's own pages need the master: their tabs load off the UI
// thread (the grid stays disabled under a waiting note until the answer
// arrives) and the server page's edits are sent off it too. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QPointer>

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CSUIButton;
class ISysOptTabBasePage;
class IServerOptPage;
class IDefaultWndCaptionSettingPage;
class QLabel;
class CSystemOptDlg;

namespace explorer {

using OptionValues = std::map<std::wstring, std::wstring>;

// The process-wide page registry.
class CSysOptPageManager {
public:
    static CSysOptPageManager &GetInstance();

    // A page already registered stays once; null does nothing.
    void AddPage(ISysOptTabBasePage *page);
    // A page never added changes nothing; an open dialog drops its tab first.
    void RemovePage(ISysOptTabBasePage *page);
    // In page identity order (the objects' addresses), not registration order.
    std::vector<ISysOptTabBasePage *> Pages() const;
    // Opens the dialog with the registered pages, or brings the open one to
    // the front. The dialog deletes itself when closed.
    CSystemOptDlg *ShowOptionsDialog();
    CSystemOptDlg *OpenDialog() const { return m_dialog; }
    // Whether a dialog shows a tab of the page; any thread, so a plug-in
    // (or its test) can see on its own thread that the tab is gone once
    // RemovePage has returned.
    bool IsShown(const ISysOptTabBasePage *page) const;
    // The dialog's side: a tab of the page made or dropped.
    void MarkShown(const ISysOptTabBasePage *page, bool shown);
    // Tests: forget every page (an open dialog is left alone).
    void ClearForTest();

private:
    mutable std::mutex m_lock;
    std::set<ISysOptTabBasePage *> m_pages;
    std::multiset<const ISysOptTabBasePage *> m_shown; // one entry per tab
    QPointer<CSystemOptDlg> m_dialog;
};

} // namespace explorer

// One tab: the grid of one page.
class COptXmlPage : public CXMLPropertyGridCtrl {
    Q_OBJECT
public:
    COptXmlPage(ISysOptTabBasePage *page, QWidget *parent);
    ~COptXmlPage() override;

    ISysOptTabBasePage *Page() const { return m_page; }
    // The page's title; "Unknown Tab" without page.
    std::wstring TabTitle() const;
    // Fills the grid; the program's own pages load from the master first.
    void LoadPage();
    // True while the page's description or values are on their way.
    bool IsLoading() const { return m_loading > 0; }
    // Hands every value of the grid to the page, then asks it to apply.
    bool ApplyPage();
    // Ends the open edit and, on the server page, sends the edits not sent
    // yet (the server's options go to the master as they change): true when
    // a send started, whose answer comes with Settled.
    bool SendPendingEdits();
    // Whether the last send of the server page was refused or failed.
    bool LastSendFailed() const { return m_lastSendFailed; }
    void ResetPage();
    // The grid's changed items to the page (the owner message).
    void ForwardChanges(const PROPERTY_ITEM_ARRAY &items);
    // The page is gone: it is never called again.
    void ForgetPage() { m_page = nullptr; }
    // The grid's enumeration callback: the page's values of the ids (context: the grid).
    static int OptPageEnumValues(const std::list<std::wstring> &ids, explorer::OptionValues &values, void *context);
    // The caption page's multi-choice rows: the text shown while nothing is
    // chosen (which filters nothing), by row oid.
    static std::wstring EmptyChoiceText(const std::wstring &oid);
    // Those texts on the caption settings' rows of a grid (this page's, the
    // "Default caption" dialog's).
    static void ShowEmptyChoiceTexts(CXMLPropertyGridCtrl &grid);

signals:
    // A load or a sent edit came back.
    void Settled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowDescription(std::wstring xml, const explorer::OptionValues &values);
    // The name column as wide as the longest name needs (two to three
    // fifths of the page); the description band only when a row has one.
    void FitNameColumn();
    void SetLoading(bool loading);
    void FlushServerEdits();

    ISysOptTabBasePage *m_page = nullptr;
    IServerOptPage *m_server = nullptr;
    IDefaultWndCaptionSettingPage *m_caption = nullptr;
    QLabel *m_waiting = nullptr;
    int m_loading = 0;
    // The server page: the ids the grid asked after an edit, refreshed with
    // the edit's answer.
    std::list<std::wstring> m_askedIds;
    bool m_flushPosted = false;
    bool m_lastSendFailed = false;
};

// The tab control: the grids' owner messages reach the selected tab's page.
class CSysOptTabCtrl : public CSUITabCtrlComplex {
    Q_OBJECT
public:
    explicit CSysOptTabCtrl(QWidget *parent = nullptr) : CSUITabCtrlComplex(parent) {}
    // -1 without a selected grid, else 0 (the grid then asks for related values).
    std::intptr_t PropertyChanged(const PROPERTY_ITEM_ARRAY *items);

protected:
    bool event(QEvent *e) override;
};

class CSystemOptDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    enum { kTemplateId = 353, kPlaceholderId = 5006, kTabCtrlId = 5007 };
    explicit CSystemOptDlg(std::vector<ISysOptTabBasePage *> pages, QWidget *parent = nullptr);
    ~CSystemOptDlg() override;

    CSysOptTabCtrl *Tabs() const { return m_tabs; }
    CSUIButton *OkButton() const { return m_ok; }
    CSUIButton *CancelButton() const { return m_cancel; }
    // The grids in tab order.
    std::vector<COptXmlPage *> Grids() const;
    COptXmlPage *GridOf(const ISysOptTabBasePage *page) const;
    // Drops the tab of a page that is going away.
    void DropPage(ISysOptTabBasePage *page);
    bool IsLoading() const;

    void OnOK();
    void OnCancel();
    // Cancel, Escape and the caption's close: every page is reset.
    void reject() override;
    void __ES__RepositionControls(bool init) override;

protected:
    bool OnInitDialog() override;

private:
    void AddPageTab(COptXmlPage *grid);
    void UpdateButtons();
    // The tabs' common width: the usual one, or what the widest title needs.
    int FittingTabWidth() const;

    std::vector<ISysOptTabBasePage *> m_pageSet;
    CSysOptTabCtrl *m_tabs = nullptr;
    QWidget *m_placeholder = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
    bool m_applying = false;
    bool m_ended = false;
    // OK waits for the server page's last edits to reach the master.
    bool m_okWhenSettled = false;
    void OnPageSettled();
};
