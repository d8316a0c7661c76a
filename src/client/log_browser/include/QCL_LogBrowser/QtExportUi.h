// The client's dialogs for an export (IExportUi): the save dialog, the
// skinned message box, a progress window with the record count and Cancel,
// and the wait cursor. May be made on the export's worker thread: its
// dialogs run on the UI thread while the worker waits for their answers
// (the UI thread itself never waits for the worker).
#pragma once

#include <QCL_LogBrowser/Exports.h>

#include <platform/export.h>

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace logbrowser {

class PLEXA_API CQtExportUi : public IExportUi {
public:
    explicit CQtExportUi(QWidget *owner);
    ~CQtExportUi() override;

    std::wstring AskSaveFile(const std::wstring &title, const std::wstring &filter,
                             const std::wstring &defaultExtension) override;
    int Message(const std::wstring &text, unsigned type) override;
    bool Progress(std::uint64_t done, std::uint64_t total) override;
    void BeginWait() override;
    void EndWait() override;

    // Tests answer the save dialog: (title, Qt filter) -> path or empty.
    using SaveAnswer = std::function<QString(const QString &title, const QString &filter)>;
    static void ReplaceSaveDialog(SaveAnswer answer);

    // "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt);;All (*.*)".
    static QString QtFilter(const std::wstring &filter);

    // The folder the save dialog starts in: the folder of the file last
    // chosen in this program, else the user's documents folder (the home
    // folder when there is none), never the program's folder.
    static QString StartFolder();
    // Forgets the folder last chosen (tests).
    static void ForgetLastFolder();

private:
    void OnUi(const std::function<void()> &work);

    // What the queued progress updates touch: it outlives this object until
    // the last of them has run on the UI thread.
    struct ProgressState {
        QPointer<QWidget> owner;
        QPointer<QProgressDialog> dialog; // UI thread only
        std::atomic<bool> cancelled{false};
        std::atomic<bool> pending{false};
        std::atomic<bool> ended{false}; // the object is gone: no new window
        // The latest count: a coalesced update shows it, not its own.
        std::atomic<std::uint64_t> done{0}, total{0};
        // Counted up by BeginWait and EndWait: an update queued before the
        // end of the writing it counts opens no window after it.
        std::atomic<unsigned> round{0};
    };

    QPointer<QWidget> m_owner;
    std::unique_ptr<QObject> m_context; // lives on the UI thread
    std::shared_ptr<ProgressState> m_progress;
};

} // namespace logbrowser
