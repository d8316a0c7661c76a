// The progress window of a signal search by name: a small frameless modal
// window with a running bar ("正在搜索......") while the search runs on a
// worker of its own; after five seconds it offers cancel. The found
// signals, then the close, are posted to the GUI thread in that order. An
// empty text closes at once without results.
//
// Cancel: the flag is atomic; the request id the search fills is read on
// the GUI thread, and while the search still runs each tick cancels again,
// so a cancel pressed before the id is known still ends the search once the
// request is out. GUI thread, except the search itself.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>

#include <QDialog>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
struct SEARCH_RESOURCE;

namespace signalplugin {

class CDlgSearchProcess : public QDialog {
    Q_OBJECT
public:
    using Found = std::list<std::shared_ptr<SEARCH_RESOURCE>>;
    using ResultCallback = std::function<void(Found &)>;
    // The search itself (text, results, exact, where the request id goes);
    // default: the local store's search by name, without time-out.
    using SearchFn = std::function<void(const std::wstring &, Found &, bool, int *)>;
    enum : int { kTemplate = 2000, kLabelId = 2001, kBarId = 2002, kCancelId = 2, kTickMs = 550, kCancelAfterMs = 5000 };

    // `search` empty: the local store's search (tests give their own).
    CDlgSearchProcess(bool exact, std::wstring text, ResultCallback callback, QWidget *parent = nullptr,
                      SearchFn search = {});
    ~CDlgSearchProcess() override;

    // Tests: ticks driven by the test instead of the timer. Before Start.
    void SetTimerForTest(bool on) { m_useTimer = on; }
    // Starts the bar, the timer and the search (done when the window shows).
    void Start();
    void Tick();
    void OnCancel();

    QProgressBar *Bar() const { return m_bar; }
    QPushButton *CancelButton() const { return m_cancel; }
    int Elapsed() const { return m_elapsed; }
    bool Cancelled() const { return m_state->cancelled.load(); }
    bool Searching() const { return m_searching; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Shared {
        std::atomic<bool> cancelled{false};
        int requestId = 0; // filled by the search on the worker before it waits
    };
    int RequestId() const;

    bool m_exact;
    std::wstring m_text;
    ResultCallback m_callback;
    SearchFn m_search;
    std::shared_ptr<Shared> m_state;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    int m_elapsed = 0;
    bool m_started = false, m_searching = false, m_useTimer = true;
};

} // namespace signalplugin
