// Three small modal dialogs put in front of slow device work:
//
// - CDlgReadingParam, the parameter progress dialog: one device-option
//   sequence on its own worker behind a moving bar. Read mode fetches a
//   device's option description and, with a wall, the values of the asked
//   keys and the options the device supports; set mode (a non-empty option
//   list) sets the options, closing the wall's windows first when asked. Its
//   requests have no time-out: they end by the answer, by Escape (which
//   cancels the pending request at once: the worker wakes with the library's
//   cancel answer) or by a lost connection. The dialog closes when the worker
//   has finished; the opener then reads Cancelled(), Result() and the outputs.
// - CDlgOPTSetFail, the list of devices whose option setting failed.
// - CDlgProgress, a bar shown until a watched piece of work has ended.
//
// The worker shares only the State record with the dialog (request ids as
// atomics, outputs handed over by the closing queued call). GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class CSUIListCtrl;
class QLabel;
class QProgressBar;
class QPushButton;

namespace wallview {

class CDlgReadingParam : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 550;
    static constexpr int kCancelAfterMs = 60000;
    // Read mode.
    CDlgReadingParam(QWidget *parent, int deviceType, std::wstring deviceId, std::wstring address, std::wstring group,
                     std::wstring extra, std::wstring wallId);
    // Set mode (device type RT_CUBE).
    CDlgReadingParam(QWidget *parent, bool closeWindows, std::list<DEVICE_OPTION_VALUE> options, std::wstring deviceId,
                     std::wstring address, std::wstring wallId);
    ~CDlgReadingParam() override;

    // Keys whose values read mode reads (before exec).
    std::list<std::wstring> &Keys() { return m_keys; }

    // ---- What the opener reads after exec ----
    bool Cancelled() const { return m_cancelled; }
    std::uint64_t Result() const { return m_out.result; }
    const std::wstring &Description() const { return m_out.description; }
    const std::set<std::wstring> &Supported() const { return m_out.supported; }
    const std::list<DEVICE_OPTION_VALUE> &Values() const { return m_out.values; }
    const std::wstring &ReplyText() const { return m_out.reply; }
    bool Finished() const { return m_finished; }

    // The cancel handler (Escape, the cancel button).
    void OnCancelRequest();
    // One progress tick.
    void OnTick();
    QProgressBar *Bar() const { return m_bar; }
    QPushButton *CancelButton() const { return m_cancel; }
    QLabel *Label() const { return m_label; }

    // What the worker fills.
    struct Outputs {
        std::uint64_t result = 0;
        std::wstring description, reply;
        std::set<std::wstring> supported;
        std::list<DEVICE_OPTION_VALUE> values;
    };

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override { OnCancelRequest(); }

private:
    // The request ids the library writes before a request waits (a plain
    // aligned store of the worker) and the cancel handler reads on the GUI
    // thread through atomic_ref, so neither side sees a torn value.
    struct State {
        alignas(std::atomic_ref<unsigned>::required_alignment) unsigned getRequest = 0;
        alignas(std::atomic_ref<unsigned>::required_alignment) unsigned setRequest = 0;
        unsigned Get() { return std::atomic_ref<unsigned>(getRequest).load(); }
        unsigned Set() { return std::atomic_ref<unsigned>(setRequest).load(); }
        void ResetGet() { std::atomic_ref<unsigned>(getRequest).store(0); }
        // Set by the cancel handler: requests not yet started are skipped.
        std::atomic<bool> cancelled{false};
    };
    void Start();
    void Finish(Outputs out);

    bool m_setMode = false;
    bool m_closeWindows = false;
    std::list<DEVICE_OPTION_VALUE> m_options;
    std::wstring m_extra, m_group, m_address, m_deviceId, m_wallId;
    int m_deviceType = 0;
    std::list<std::wstring> m_keys;
    int m_elapsedMs = 0;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_finished = false;
    Outputs m_out;
    std::shared_ptr<State> m_state;
    QTimer m_timer;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

class CDlgOPTSetFail : public QDialog {
    Q_OBJECT
public:
    CDlgOPTSetFail(QWidget *parent, std::map<std::wstring, std::wstring> failures);
    CSUIListCtrl *List() const { return m_list; }
    // The two columns' weights as the dialog computed them.
    std::pair<int, int> Weights() const { return m_weights; }

private:
    std::map<std::wstring, std::wstring> m_failures;
    CSUIListCtrl *m_list = nullptr;
    std::pair<int, int> m_weights;
};

class CDlgProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 300;
    // ended: whether the watched work has ended (any thread's answer);
    // label: the text above the bar (empty: the sender search's text);
    // tickMs: how often the bar steps and the work is looked at.
    explicit CDlgProgress(std::function<bool()> ended, QWidget *parent = nullptr, const QString &label = {},
                          int tickMs = kTickMs);
    // Escape does not close the window while the work runs: whoever waits
    // on it reads the work's answer only once it has ended.
    void reject() override;
    QProgressBar *Bar() const { return m_bar; }
    const QTimer &Timer() const { return m_timer; }
    void OnTick();

private:
    std::function<bool()> m_ended;
    QTimer m_timer;
    QProgressBar *m_bar = nullptr;
};

} // namespace wallview
