// The signal-path sheet (see SPathSheet.h): the device catalogue, the sheet
// with its tabs, loading and saving. Its pages live beside it in SPathPage.cpp
// (the page base) and SPathProcessorPage.cpp (processor and matrix pages).
#include "signal_paths/SPathSheet.h"
#include "signal_paths/SPathSheet_p.h"
#include "signal_paths/SPathReach.h"

#include "core/ResourceSelectDlg.h"
#include "core/WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace wallmgr::spath {

namespace {

// The bar is the button height plus 10 pixels above and 10 below, so these values and the margins
// in __ES__RepositionControls have to change together.
constexpr int kButtonW = 94, kButtonH = 30, kBarH = 50;

} // namespace

std::shared_ptr<TVK_RESOURCE> DeviceCatalog::Find(int type, const std::wstring &id) const
{
    // An unknown type and an unknown id both give null. The result shares the catalogue's own
    // record, so a change made through it is seen by everyone who looks the device up.
    auto it = byType.find(type);
    if (it == byType.end())
        return nullptr;
    for (const auto &r : it->second)
        if (r && r->oid == id)
            return r;
    return nullptr;
}

// ---- Sheet ---------------------------------------------------------------------------------------

CSPathConfigSheet::CSPathConfigSheet(bool readOnly, QWidget *parent)
    : CSUIDialog(parent), m_readOnly(readOnly), m_mgr(std::make_shared<CSPathMgr>()),
      m_runner(std::make_unique<CBusyRunner>(this, L"signal paths", [this](bool enabled) {
          // The runner is made before the constructor body creates these widgets, so nothing may
          // be run until the body has finished.
          m_tab->setEnabled(enabled);
          m_ok->setEnabled(enabled);
          m_apply->setEnabled(enabled);
      }))
{
    EnsureTexts();
    setObjectName(QStringLiteral("SPathConfigSheet"));
    ui::SetCtrlId(this, kIdd);
    setWindowTitle(Q(TextOr(L"IDS_STR_SPATHSETTINGS", L"Signal paths")));
    QWidget *client = Client();
    m_tab = new CSUITabCtrlComplex(client);
    m_tab->Create(client, ui::WS_CHILD | ui::WS_VISIBLE, QRect(), kTabId);
    m_tab->setObjectName(QStringLiteral("pages"));
    m_procPage = new CSPathProcessorPage(this, m_tab);
    m_matrixPage = new CSPathMatrixPage(this, m_tab);
    auto button = [client](int id, const wchar_t *key, const wchar_t *fallback, const char *name) {
        auto *b = new CSUIButton(client);
        b->CreatePushButton(QRect(0, 0, kButtonW, kButtonH), client, static_cast<unsigned>(id),
                            TextOr(key, fallback).c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_ok = button(1, L"IDOK", L"OK", "ok");
    m_apply = button(kApplyId, L"ID_APPLY_NOW", L"Apply", "apply");
    connect(m_ok, &QAbstractButton::clicked, this, &CSPathConfigSheet::OnOK);
    connect(m_apply, &QAbstractButton::clicked, this, &CSPathConfigSheet::OnApply);
    // SavePages calls this once for each refused job and passes over it when it is empty, so it
    // can be replaced or cleared without touching the saving.
    showResult = [](const Outcome &o) {
        const std::wstring language = L"CHS";
        ShowErrorResSUIWnd(o.code, &o.errors, nullptr, false, &language);
    };
}

CSPathConfigSheet::~CSPathConfigSheet()
{
    // The runner goes first because its callbacks use the sheet and its widgets. The tab control
    // is a child widget that Qt destroys only after this body, so it is also told to stop
    // notifying a sheet that is going away.
    m_runner.reset();
    if (m_tab)
        m_tab->SetNotifyManager(nullptr);
}

CSPathMgr &CSPathConfigSheet::GetSPathMgr() { return *m_mgr; }

bool CSPathConfigSheet::OnInitDialog()
{
    m_tab->style_DULUI_client.Install(m_tab);
    m_tab->AddTab(m_procPage, m_procPage->windowTitle().toStdWString().c_str(), -1, true, true);
    m_tab->AddTab(m_matrixPage, m_matrixPage->windowTitle().toStdWString().c_str(), -1, true, true);
    if (CSUITabCtrl::HTAB first = m_tab->GetTabHandleByIndex(0))
        m_tab->SelectTab(first);
    // The editable sheet is taller by the button bar, which leaves both forms about the same room
    // for the pages.
    resize(900, m_readOnly ? 520 : 520 + kBarH);
    const bool result = CSUIDialog::OnInitDialog();
    // Cancel is never shown: the close box closes the sheet.
    m_ok->setVisible(!m_readOnly);
    m_apply->setVisible(!m_readOnly);
    if (const QFont *font = ui::GlobalManager::GetFont(101410)) {
        m_tab->SetFontNormalRef(font);
        m_tab->SetFontSelectRef(font);
    }
    // The sheet starts to listen after the tabs are added and the first one is selected. Loading
    // comes last, when the layout is done and the pages are in place to be filled.
    m_tab->SetNotifyManager(this);
    m_tab->Update(true);
    __ES__RepositionControls(true);
    LoadCatalog();
    return result;
}

void CSPathConfigSheet::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    QWidget *client = Client();
    // The layout can be asked for before the client area or the tab control exists.
    if (!client || !m_tab)
        return;
    // 10 pixels clear of the client's right and bottom edges.
    const int right = client->width() - 10, buttonsBottom = client->height() - 10;
    // In a client of 900 by 570 the right edge is 890: Apply starts at 796 and OK at 692, both at
    // height 530. The tab ends at 520, 10 pixels above them. The read-only sheet has no bar, so
    // there the tab runs down to the margin.
    m_apply->setGeometry(right - kButtonW, buttonsBottom - kButtonH, kButtonW, kButtonH);
    m_ok->setGeometry(right - kButtonW - (kButtonW + 10), buttonsBottom - kButtonH, kButtonW, kButtonH);
    const int bottom = m_readOnly ? client->height() - 10 : client->height() - kBarH;
    m_tab->setGeometry(10, 0, std::max(50, client->width() - 20), std::max(50, bottom));
    m_tab->Update(true);
}

CSPathPageBase *CSPathConfigSheet::SelectedPage() const
{
    CSUITabCtrl::HTAB tab = m_tab ? m_tab->GetSelectedTab() : nullptr;
    // Null when no tab is selected or its window is not a signal-path page. SavePages passes over
    // a null page, so OnApply hands this on untested.
    return tab ? qobject_cast<CSPathPageBase *>(m_tab->GetTabWindow(tab)) : nullptr;
}

void CSPathConfigSheet::SelectPage(int index)
{
    if (CSUITabCtrl::HTAB tab = m_tab->GetTabHandleByIndex(index))
        m_tab->SelectTab(tab);
}

void CSPathConfigSheet::OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab)
{
    // The page being left is told before the new one is activated. Selecting the same page again
    // skips the first step but still runs OnSetActive.
    if (CSUITabCtrl::HTAB before = ctrl->GetPreSelectedTab())
        if (auto *page = qobject_cast<CSPathPageBase *>(ctrl->GetTabWindow(before)); page && page != ctrl->GetTabWindow(tab))
            page->OnKillActive();
    if (auto *page = qobject_cast<CSPathPageBase *>(ctrl->GetTabWindow(tab)))
        page->OnSetActive();
}

void CSPathConfigSheet::OnButtonMenuClick(CSUITabCtrl *ctrl, const ui::CRect *rect, QPoint)
{
    // Every tab in a menu, the selected one checked, disabled ones greyed.
    QMenu menu(this);
    for (int i = 0; i < ctrl->GetNumberTabs(); ++i) {
        CSUITabCtrl::HTAB tab = ctrl->GetTabHandleByIndex(i);
        QWidget *w = ctrl->GetTabWindow(tab);
        QAction *a = menu.addAction(w ? w->windowTitle() : QString());
        a->setCheckable(true);
        a->setChecked(tab == ctrl->GetSelectedTab());
        a->setEnabled(!w || w->isEnabled());
        // The entry carries the tab's index, and the handle is looked up again after the menu
        // closes.
        a->setData(i);
    }
    const QPoint at = rect ? ctrl->mapToGlobal(QPoint(rect->right, rect->bottom)) : QCursor::pos();
    // The menu is moved left by its own width so that its right edge meets the anchor point. A
    // dismissed menu returns null and the selection stays.
    if (QAction *chosen = menu.exec(at - QPoint(menu.sizeHint().width(), 0)))
        if (CSUITabCtrl::HTAB tab = ctrl->GetTabHandleByIndex(chosen->data().toInt())) {
            ctrl->SelectTab(tab);
            ctrl->Update(true);
        }
}

void CSPathConfigSheet::Run(std::function<void()> work, std::function<void()> apply)
{
    // Work should hold all it needs by value or shared pointer and leave the sheet and its widgets
    // alone; apply is the part that may use them. LoadCatalog and SavePages both divide their
    // steps this way.
    m_runner->Run(std::move(work), std::move(apply));
}

void CSPathConfigSheet::LoadCatalog()
{
    m_loadingCatalog = true;
    // Work fills this separate catalogue, so m_catalog stays whole until apply swaps in the
    // finished one.
    auto catalog = std::make_shared<DeviceCatalog>();
    // The manager is shared with the work so a request that overruns the
    // sheet's end still has it.
    std::shared_ptr<CSPathMgr> mgr = m_mgr;
    Run(
        [mgr, catalog, readOnly = m_readOnly] {
            for (int type : {RT_PROCESSOR, RT_MATRIX}) {
                std::list<std::shared_ptr<TVK_RESOURCE>> list;
                // A non-zero low half of the result marks a failed read. The full value is kept
                // under the type, and the load goes on with whatever the list holds.
                if (const std::uint64_t read = mgr->EnumResources(type, list); (read & 0xFFFFFFFFu) != 0)
                    catalog->unread[type] = read;
                auto &copies = catalog->byType[type];
                for (const auto &r : list) {
                    std::shared_ptr<TVK_RESOURCE> stored;
                    // The stored ports are copied by value before the hardware can add any to the
                    // editable record. They are what later changes are measured against, so they
                    // must not share the record's own vector.
                    if (mgr->FindResourceDetail(type, r->oid, stored))
                        if (auto *ports = InputPorts(*stored))
                            catalog->stored[r->oid] = *ports;
                    if (auto copy = mgr->GetResourcePtr(type, r->oid)) {
                        // A processor without inputs is asked for its ports first.
                        if (auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(copy.get()); p && p->inport.empty())
                            mgr->LoadProcessorHardware(*p);
                        copies.push_back(copy);
                    }
                }
            }
            if (const std::uint64_t read = mgr->EnumResources(RT_SIGNAL, catalog->byType[RT_SIGNAL]);
                (read & 0xFFFFFFFFu) != 0)
                catalog->unread[RT_SIGNAL] = read;
            // A user who does not administer devices sees only what his
            // walls and signals reach.
            if (readOnly)
                if (const auto reach = LoggedInUserReach(catalog->byType[RT_SIGNAL])) {
                    if (reach->wallsUnread != 0)
                        catalog->unread[RT_WALL] = reach->wallsUnread;
                    if (reach->wallRightUnread != 0)
                        catalog->unread[RT_USER] = reach->wallRightUnread;
                    KeepReachable(*catalog, *reach);
                }
        },
        [this, catalog] {
            // The new catalogue is in place and the loading flag is down before the pages are
            // asked to load their devices.
            m_catalog = std::move(*catalog);
            m_loadingCatalog = false;
            m_procPage->LoadDevices();
            m_matrixPage->LoadDevices();
        });
}

void CSPathConfigSheet::SavePages(std::vector<CSPathPageBase *> pages, std::function<void(bool)> done)
{
    // A refused save still answers with false, so a caller waiting for done is not left hanging.
    // Nothing is queued for later.
    if (m_readOnly || Busy()) {
        if (done)
            done(false);
        return;
    }
    struct Job {
        CSPathPageBase *page;
        int type;
        std::vector<std::wstring> ids;
        Outcome outcome;
    };
    // Both steps share the list: work writes each outcome and apply reads it. The ids are fixed
    // here, before the request starts.
    auto jobs = std::make_shared<std::vector<Job>>();
    for (auto *page : pages)
        if (page) {
            auto ids = page->ChangedDevices();
            if (!ids.empty())
                jobs->push_back(Job{page, page->DeviceType(), std::move(ids), {}});
            else
                page->Saved();
        }
    // With nothing to store, done gets true without a request, so OK closes an unedited sheet
    // straight away.
    if (jobs->empty()) {
        if (done)
            done(true);
        return;
    }
    std::shared_ptr<CSPathMgr> mgr = m_mgr;
    Run(
        [mgr, jobs] {
            // The jobs are independent: a refusal of the processors does not keep the matrices
            // from being stored.
            for (auto &j : *jobs)
                j.outcome = mgr->SaveResources(j.type, j.ids);
        },
        [this, jobs, done] {
            bool ok = true;
            for (auto &j : *jobs) {
                // A refused page does not get Saved() and its stored ports are not renewed, while
                // pages that succeeded are still brought up to date. One failure is enough to make
                // the overall answer false.
                if (!j.outcome.ok) {
                    ok = false;
                    if (showResult)
                        showResult(j.outcome);
                    continue;
                }
                // What the master now holds is what the next change is compared with.
                for (const auto &id : j.ids)
                    if (auto d = m_catalog.Find(j.type, id))
                        if (auto *ports = InputPorts(*d))
                            m_catalog.stored[id] = *ports;
                j.page->Saved();
            }
            // Called last, after every page is up to date, because done may close the sheet.
            if (done)
                done(ok);
        });
}

void CSPathConfigSheet::OnApply()
{
    // Only the visible page is stored; changes on the other one wait for their own Apply or for
    // OK.
    SavePages({SelectedPage()}, nullptr);
}

void CSPathConfigSheet::OnOK()
{
    // Every page with changes is stored; a refusal keeps the sheet open with
    // the rows as edited.
    SavePages({m_procPage, m_matrixPage}, [this](bool ok) {
        if (ok)
            accept();
    });
}

void CSPathConfigSheet::reject()
{
    // In a QDialog both Esc and the close box come through here, so the sheet can't be dismissed
    // while a request is running.
    if (Busy())
        return;
    CSUIDialog::reject();
}

void RunSignalPathSheet(QWidget *parent, bool readOnly)
{
    // The sheet lives on the stack and exec() blocks until it is closed, so the parent has to
    // outlast this call.
    CSPathConfigSheet sheet(readOnly, parent);
    sheet.exec();
}

} // namespace wallmgr::spath
