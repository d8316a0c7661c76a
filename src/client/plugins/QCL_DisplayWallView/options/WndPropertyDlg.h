// The window property dialog (CWndPropertyDlg): the modeless parameter
// dialog of one window of a wall. On the left a grid of the window's type
// (read only) and its rectangle in wall pixels (an edit moves the window); on
// the right one tab per adjustable channel on the window's signal path and
// one of the window's own parameters (ChanPropGrids.h); on top the wall's
// parameter files with load, save, delete and, for processor windows, the
// default files, and the box that repeats a channel edit on every channel.
//
// The wall window owns the dialog (it is its child) and keeps the window
// record and the canvas alive while the dialog lives. Every request runs on
// the dialog's own worker while its event loop keeps running and its inputs
// are disabled; the worker is joined (bounded) when the dialog goes.
// Operator messages go through CanvasPrompts. GUI thread.
#pragma once

#include "ChanPropGrids.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace wallview {

class CTVKWall;

class CWndPropertyDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    // The first of the default-file menu's commands (delete all default files).
    static constexpr unsigned kDeleteAllDefaults = 32783;

    CWndPropertyDlg(CTVKWall *canvas, TVK_WINDOW *window, int wallWidth, int wallHeight, std::wstring paramFile,
                    std::wstring title, QWidget *parent);
    ~CWndPropertyDlg() override;

    // Decides basic-only mode, builds the tabs and the basic grid.
    void LoadWindowProperties();
    // The wall window goes (or opens a new dialog): the dialog forgets the
    // window and the canvas, hides and is deleted, at once when nothing of
    // it runs, else once control is back in the event loop, so a request it
    // is waiting for finishes first. Closed, it is deleted the second way.
    void Detach();

    // ---- Handlers (public for the tests, as the operator triggers them) ----
    int OnBasicPropertyChanged(const PROPERTY_ITEM_ARRAY &items);
    void OnLoad();
    void OnLoadDefault();
    void OnSave();
    void OnDelete();
    void OnLoopCheck();
    // The default-file menu: its commands and texts, in order.
    std::vector<std::pair<unsigned, std::wstring>> DefaultFileMenuItems() const;
    // A command of that menu (kDeleteAllDefaults + kind; 0 kind = all).
    void DeleteDefaultFiles(unsigned command);
    void FillParamFileList();

    // Stand-in for the pop-up of the default-file menu (tests): answers the
    // chosen command, 0 for none.
    using MenuPick = std::function<unsigned(const std::vector<std::pair<unsigned, std::wstring>> &)>;
    static void ReplaceMenuPick(MenuPick pick);

    void OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab) override;

    bool IsBasicOnly() const { return m_basicOnly; }
    const std::set<int> &SeenKinds() const { return m_seenKinds; }
    CXMLPropertyGridCtrl *BasicGrid() const { return m_basicGrid; }
    CWndChanTabCtrl *Tabs() const { return m_tabs; }
    QComboBox *FileBox() const { return m_fileBox; }
    QPushButton *LoadButton() const { return m_load; }
    QPushButton *SaveButton() const { return m_save; }
    QPushButton *DeleteButton() const { return m_delete; }
    QPushButton *LoadDefaultButton() const { return m_loadDefault; }
    QPushButton *DefaultMenuButton() const { return m_defaultMenu; }
    QCheckBox *LoopCheck() const { return m_loopCheck; }
    const std::wstring &ParamFile() const { return m_paramFile; }
    const std::wstring &WallId() const { return m_wallId; }
    // The basic description as built for the window.
    std::wstring BuildBasicDescription() const;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Hop {
        std::wstring id;
        int type = 0;
        int channel = 0;
        int kind = 0;
        std::wstring model;
    };
    using TabKeys = std::set<std::pair<std::wstring, int>>;
    void BuildChannelTabs();
    void AddRoadChannelTabs(const WND_SPATH_NODE &road, TabKeys &made,
                            const std::set<std::pair<int, int>> *channelPairs);
    void AddDeviceTab(int type, const std::wstring &id, int channel, const std::wstring &title);
    std::wstring DeviceName(int type, const std::wstring &id) const;
    void FitToBasicArea();
    void ShowFailure(std::uint64_t result, const std::wstring &end);
    void OnDefaultFileMenu();
    std::wstring SelectedFile() const;
    void RunLoad(const std::wstring &name);
    void DeleteWhenIdle();

    bool m_basicOnly = false;
    bool m_reaping = false; // a deletion is waiting for the event loop
    std::set<int> m_seenKinds;
    std::wstring m_title;
    int m_wallWidth = 0, m_wallHeight = 0;
    TVK_WINDOW *m_window = nullptr;
    bool m_isProcessorWindow = false;
    CTVKWall *m_canvas = nullptr;
    std::wstring m_paramFile;
    std::list<std::wstring> m_fileNames; // in the order the box shows them
    std::wstring m_wallId;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QLabel *m_basicCaption = nullptr, *m_fileCaption = nullptr;
    QWidget *m_basicArea = nullptr, *m_tabArea = nullptr;
    CXMLPropertyGridCtrl *m_basicGrid = nullptr;
    CWndChanTabCtrl *m_tabs = nullptr;
    QComboBox *m_fileBox = nullptr;
    QPushButton *m_load = nullptr, *m_save = nullptr, *m_delete = nullptr, *m_loadDefault = nullptr,
                *m_defaultMenu = nullptr;
    QCheckBox *m_loopCheck = nullptr;
};

} // namespace wallview
