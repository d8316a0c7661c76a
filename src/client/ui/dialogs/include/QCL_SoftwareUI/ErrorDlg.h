// The operation-result dialogs: what every client window shows when an
// operator's action failed in whole or in part. A skinned dialog ("Error
// Information") with the first failure's text in a read-only summary box,
// a ▼ button that opens a tree of every failed wall, window, device,
// resource, sub-mode and local application with its status text, and a
// 15-second countdown to an automatic close that any click pauses (a fresh
// countdown starts 10 seconds after the last click). Ctrl + double click on
// the dialog copies the caller's detail text.
//
// CErrorDlg is the base and the dialog of the plain status export; the four
// per-kind dialogs fill the tree from the lists the client protocol library
// fills (GetErrorInfoSTL, GetResourceErrorInfoSTL, GetWndErrorInfoSTL,
// GetModeErrorInfoSTL). Resource names are looked up through the client
// core's local store, one batch per type, and cached for the dialog's life.
//
// The five exports run a dialog modal (on the export's stack) or modeless
// (it deletes itself once closed); a list pointer may be null (empty). The
// library's texts are used whatever module calls. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class CSUIButton;
class CSUIMultiLineEdit;
class CSUIStatic;
class CSUITreeCtrl;
class QTimer;
class QTreeWidgetItem;

// The result of one local application a mode started.
struct LOCAL_APP_ERROR_INFO {
    std::wstring name;
    bool success = false;
    std::wstring reason;
};

class PLEXA_API CErrorDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum : int {
        kSummaryId = 6999,
        kTreeId = 7001,
        kCountdownId = 7008,
        kCloseId = 2,
        kToggleId = 6998,
        kTimerCountdown = 128,
        kTimerPause = 129,
    };
    // text: the caller's detail text (may be null); overall: a code shown as
    // a status line by the base tree filling (0: none).
    CErrorDlg(const std::wstring *text, const std::wstring *language, std::uint64_t overall,
              QWidget *parent = nullptr);
    ~CErrorDlg() override;

    CSUIMultiLineEdit *Summary() const { return m_summaryBox; }
    CSUITreeCtrl *Tree() const { return m_tree; }
    CSUIStatic *CountdownLine() const { return m_countdownLine; }
    CSUIButton *CloseButton() const { return m_close; }
    CSUIButton *ToggleButton() const { return m_toggle; }
    std::wstring SummaryText() const { return m_summary; }
    const std::wstring &CallerText() const { return m_text; }
    bool IsCollapsed() const { return m_collapsed; }
    int Seconds() const { return m_seconds; }
    bool IsPaused() const { return m_paused; }
    bool ClosePosted() const { return m_closePosted; }
    // The two timers, for tests that drive them instead of waiting.
    bool TimerActive(int id) const;
    void FireTimer(int id);

    // The full text of a code; the first failing code fills the summary.
    std::wstring FormatStatus(std::uint64_t code);
    // The collapsed form shows only the summary; the expanded one the tree.
    void SetCollapsed(bool collapsed);
    // Expanded: two wheel notches (-120, +120) queued to the tree at its centre.
    void PostWheelNudges();
    // A click: the countdown stops and starts afresh 10 seconds later.
    void PauseCountdown();
    void StartCloseCountdown();

    // Tree building blocks of the per-kind dialogs.
    QTreeWidgetItem *InsertLine(const std::wstring &text, QTreeWidgetItem *parent);
    void AddDeviceResult(QTreeWidgetItem *parent, const OPERATION_ERROR_INFO &result);
    void AddWindowResults(QTreeWidgetItem *parent, const std::list<WndOpResultTree> &windows);
    std::wstring CollectSourceNames(const std::list<WND_SPATH_NODE> &road);
    void AppendResourceNames(int type, const std::list<std::wstring> &ids, std::wstring &text);

    void done(int result) override;

protected:
    virtual void LoadTexts() {}
    virtual void FillErrorTree();
    // The line formats of the base (status, device, operation lines).
    void LoadFormats();
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

    // A text of the language table of the module current when the dialog
    // initialises (looked up once per dialog); def when empty.
    std::wstring LangText(const std::wstring &key, const std::wstring &def = {});
    static std::wstring Fill(const std::wstring &format, const std::wstring &a);
    static std::wstring Fill(const std::wstring &format, const std::wstring &a, const std::wstring &b);
    static std::wstring Fill(const std::wstring &format, const std::wstring &a, const std::wstring &b,
                             const std::wstring &c);

private:
    void StopTimers();
    void OnCountdownTick();
    void SetCountdownText(const std::wstring &text);
    static std::wstring AfterArrow(const std::wstring &text);

    CSUIMultiLineEdit *m_summaryBox = nullptr;
    CSUITreeCtrl *m_tree = nullptr;
    CSUIStatic *m_countdownLine = nullptr;
    CSUIButton *m_close = nullptr;
    CSUIButton *m_toggle = nullptr;
    QTimer *m_countdown = nullptr;
    QTimer *m_pause = nullptr;

    std::wstring m_text;
    const std::wstring *m_language = nullptr;
    std::uint64_t m_overall = 0;
    std::uint64_t m_firstFailure = 0;
    bool m_hasFirstFailure = false;
    std::wstring m_summary;
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_cache;
    // The text of each code met, for the dialog's life: a mode result repeats
    // a handful of codes over thousands of lines.
    std::map<std::uint64_t, std::wstring> m_statusTexts;
    std::wstring m_langModule;
    std::wstring m_fmtSignal, m_fmtStatus, m_fmtDevice, m_fmtOper, m_fmtCountdown;
    int m_seconds = 0;
    bool m_paused = false;
    bool m_closePosted = false;
    bool m_collapsed = false;
    bool m_esOn = false;
    struct EasySize {
        int mainRight = 0, mainBottom = 0, summaryRight = 0, closeRight = 0, toggleRight = 0, buttonBottom = 0,
            countdownBottom = 0, countdownGap = 0;
    } m_es;
};

class PLEXA_API CDeviceErrorDlg : public CErrorDlg {
    Q_OBJECT
public:
    CDeviceErrorDlg(const std::list<OPERATION_ERROR_INFO> *list, const std::wstring *text,
                    const std::wstring *language, QWidget *parent = nullptr);

protected:
    void LoadTexts() override;
    void FillErrorTree() override;

private:
    const std::list<OPERATION_ERROR_INFO> *m_list;
    std::wstring m_title;
};

class PLEXA_API CResourceErrorDlg : public CErrorDlg {
    Q_OBJECT
public:
    CResourceErrorDlg(const std::list<RESOURCE_ERROR_INFO> *list, const std::wstring *text,
                      const std::wstring *language, QWidget *parent = nullptr);

protected:
    void LoadTexts() override;
    void FillErrorTree() override;

private:
    const std::list<RESOURCE_ERROR_INFO> *m_list;
    std::wstring m_title, m_line;
};

class PLEXA_API CWndErrorDlg : public CErrorDlg {
    Q_OBJECT
public:
    CWndErrorDlg(const std::list<WND_ERROR_INFO> *list, const std::wstring *text, const std::wstring *language,
                 QWidget *parent = nullptr);

protected:
    void LoadTexts() override;
    void FillErrorTree() override;

private:
    const std::list<WND_ERROR_INFO> *m_list;
    std::wstring m_title, m_noWall, m_preview, m_wall, m_notFound;
};

class PLEXA_API CModeErrorDlg : public CErrorDlg {
    Q_OBJECT
public:
    CModeErrorDlg(const std::list<MODE_ERROR_INFO> *list, const std::list<LOCAL_APP_ERROR_INFO> *apps,
                  const std::wstring *text, const std::wstring *language, QWidget *parent = nullptr);

    static bool HasDeviceFailure(const std::list<OPERATION_ERROR_INFO> &list);
    static bool HasWindowFailure(const std::list<WndOpResultTree> &list);

protected:
    void LoadTexts() override;
    void FillErrorTree() override;

private:
    void AddWallGroups(QTreeWidgetItem *parent, const std::list<WndOpResultTree> &open,
                       const std::list<WndOpResultTree> &close, const std::list<OPERATION_ERROR_INFO> &other);
    void AddSubModeResult(QTreeWidgetItem *parent, const SUBMODE_ERROR_INFO &subMode);

    const std::list<MODE_ERROR_INFO> *m_list;
    const std::list<LOCAL_APP_ERROR_INFO> *m_apps;
    std::wstring m_title, m_windowGroup, m_otherGroup, m_missingWall, m_wall, m_appGroup, m_appLine, m_subModeGroup;
};

// ---- Exports ----------------------------------------------------------------------------
PLEXA_EXTERN_C void ShowErrorSUIWnd(const std::uint64_t *code, bool modal, const std::wstring *language);
PLEXA_EXTERN_C void ShowErrorDeviceSUIWnd(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> *list,
                                          const std::wstring *text, bool modal, const std::wstring *language);
PLEXA_EXTERN_C void ShowErrorResSUIWnd(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> *list,
                                       const std::wstring *text, bool modal, const std::wstring *language);
PLEXA_EXTERN_C void ShowErrorWallSUIWnd(std::uint64_t code, const std::list<WND_ERROR_INFO> *list,
                                        const std::wstring *text, bool modal, const std::wstring *language);
PLEXA_EXTERN_C void ShowErrorModeSUIWnd(std::uint64_t code, const std::list<MODE_ERROR_INFO> *list,
                                        const std::wstring *text, const std::list<LOCAL_APP_ERROR_INFO> *apps,
                                        bool modal, const std::wstring *language);
