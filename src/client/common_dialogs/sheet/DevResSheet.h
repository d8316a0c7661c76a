// CDevResSheet: the wizard-like sheet with which a plug-in adds, modifies
// or views one resource of any type. A skinned dialog holding a tab control
// (tab strip hidden, the product style) with the basic page first and, by
// the record's class, the input and output channel pages and the decoder's
// window-size page; Back (the default button), Next/Finish and Cancel at
// the bottom right. Finish sends the record as an add or a modify on the
// sheet's worker: the sheet closes with OK when the master accepts it, and
// shows the master's per-resource answer and goes back to its first page
// when it refuses. View sends nothing. UI thread only.
#pragma once

#include "../pages/BasicDevResPage.h"
#include "../pages/ChannelPages.h"
#include "../pages/NDecoWinSizePage.h"

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>

#include <functional>
#include <memory>
#include <vector>

class CSUIButton;
class CSUITabCtrlComplex;

namespace commontip {

class CDevResSheet : public CSUIDialog, public CSUITabCtrl::Notify, public CResourceSheetHost {
    Q_OBJECT
public:
    enum { kIdd = 3010, kTabId = 3020, kIdBack = 12323, kIdNext = 12324, kIdCancel = 2 };
    static constexpr int kButtonBand = 50, kButtonWidth = 94, kButtonHeight = 30;

    // record must not be null; the sheet shares it.
    CDevResSheet(const std::shared_ptr<TVK_RESOURCE> &record, int mode, QWidget *parent = nullptr);
    ~CDevResSheet() override;

    // CResourceSheetHost
    int Commit() override;
    void SetTitle(const std::wstring &text) override;
    bool GetPropertyValue(const wchar_t *key, std::wstring &value) override;

    void OnBtnBack();
    void OnBtnNext();
    void RepositionControls();
    bool IsPageAdded(QWidget *page) const;
    void AdjustSheetSize();

    // CSUITabCtrl::Notify
    void OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab) override;

    const std::vector<CDevResPageBase *> &Pages() const { return m_pages; }
    CDevResPageBase *CurrentPage() const;
    int CurrentIndex() const;
    CSUIButton *BackButton() const { return m_back; }
    CSUIButton *NextButton() const { return m_next; }
    CSUIButton *CancelButton() const { return m_cancel; }
    CSUITabCtrlComplex *TabControl() const { return m_tab; }
    CBasicDevResPage &BasicPage() { return m_basic; }
    CDevInputPage &InputPage() { return m_input; }
    CDevOutputPage &OutputPage() { return m_output; }
    CNDecoWinSizePage &WinSizePage() { return m_winSize; }
    // Commits sent so far (each one request to the master).
    int Commits() const { return m_commits; }
    // Whether the pages and the tab control were made (else nothing is shown).
    bool Created() const { return m_created; }
    // Escape and Cancel wait while a request runs.
    void reject() override;

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    bool PreTranslateMessage(QObject *target, QEvent *event) override;
    pluginkit::RequestWorker &Worker() override { return *m_worker; }
    void OnBusyChanged(bool busy) override;

private:
    void OnCommitAnswer(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &errors);
    void SelectTab(CSUITabCtrl::HTAB tab);
    void UpdateNextText();

    CSUIButton *m_cancel = nullptr, *m_back = nullptr, *m_next = nullptr;
    std::vector<CDevResPageBase *> m_pages;
    CNDecoWinSizePage m_winSize;
    CBasicDevResPage m_basic;
    CDevOutputPage m_output;
    CDevInputPage m_input;
    CSUITabCtrlComplex *m_tab = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    bool m_created = false;
    int m_commits = 0;
};

} // namespace commontip
