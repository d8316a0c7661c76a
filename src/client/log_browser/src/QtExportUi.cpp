// The client's export dialogs, marshalled to the UI thread.
#include <QCL_LogBrowser/QtExportUi.h>

#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LogBrowser/LogTexts.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace logbrowser {
namespace {

QMutex g_answerLock;
CQtExportUi::SaveAnswer g_saveAnswer;
QString g_lastFolder; // under g_answerLock

} // namespace

CQtExportUi::CQtExportUi(QWidget *owner)
    : m_owner(owner), m_context(std::make_unique<QObject>()), m_progress(std::make_shared<ProgressState>())
{
    m_progress->owner = owner;
    // Made on the export's thread or the UI thread: the context that runs
    // the dialogs lives on the UI thread either way.
    if (QCoreApplication *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

CQtExportUi::~CQtExportUi()
{
    QObject *context = m_context.release();
    std::shared_ptr<ProgressState> progress = m_progress;
    progress->ended = true;
    auto close = [progress] {
        if (progress->dialog)
            delete progress->dialog.data();
    };
    if (QThread::currentThread() == context->thread()) {
        close();
        delete context;
        return;
    }
    // After every update already queued: they run first, on the UI thread.
    // The context goes only after that (a deleteLater from here could be
    // carried out before the queued call and drop it).
    QMetaObject::invokeMethod(
        context,
        [close, context] {
            close();
            context->deleteLater();
        },
        Qt::QueuedConnection);
}

void CQtExportUi::ReplaceSaveDialog(SaveAnswer answer)
{
    QMutexLocker lock(&g_answerLock);
    g_saveAnswer = std::move(answer);
}

QString CQtExportUi::QtFilter(const std::wstring &filter)
{
    const QString text = QString::fromStdWString(filter);
    if (!text.contains(QLatin1Char('|')))
        return text;
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        out << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + parts[i + 1] + ")");
    }
    return out.join(QStringLiteral(";;"));
}

QString CQtExportUi::StartFolder()
{
    {
        QMutexLocker lock(&g_answerLock);
        if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir())
            return g_lastFolder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void CQtExportUi::ForgetLastFolder()
{
    QMutexLocker lock(&g_answerLock);
    g_lastFolder.clear();
}

void CQtExportUi::OnUi(const std::function<void()> &work)
{
    if (QThread::currentThread() == m_context->thread())
        work();
    else
        QMetaObject::invokeMethod(m_context.get(), work, Qt::BlockingQueuedConnection);
}

std::wstring CQtExportUi::AskSaveFile(const std::wstring &title, const std::wstring &filter,
                                      const std::wstring &defaultExtension)
{
    QString chosen;
    const QString qtTitle = QString::fromStdWString(title), qtFilter = QtFilter(filter);
    SaveAnswer answer;
    {
        QMutexLocker lock(&g_answerLock);
        answer = g_saveAnswer;
    }
    OnUi([&] {
        if (answer) {
            chosen = answer(qtTitle, qtFilter);
            return;
        }
        // The workbook asks its own question for the name it really writes.
        // Qt's own dialog, dark like the client's windows (the desktop's
        // dialog would be light), inside a skinned dialog that gives it the
        // client's caption (the desktop's title bar would be light too).
        CSUIDialog host(m_owner, ui::WS_CAPTION | ui::WS_SYSMENU);
        host.setObjectName(QStringLiteral("exportFileHost"));
        host.setWindowTitle(qtTitle);
        auto *dialog = new QFileDialog(host.Client(), qtTitle, StartFolder(), qtFilter);
        dialog->setWindowFlags(Qt::Widget);
        dialog->setObjectName(QStringLiteral("exportFileDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, defaultExtension.empty());
        ui::ApplyDarkLook(dialog);
        auto *layout = new QVBoxLayout(host.Client());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(dialog);
        QObject::connect(dialog, &QDialog::finished, &host, &QDialog::done);
        host.resize(dialog->sizeHint().expandedTo(QSize(640, 400))); // the client's size before the first show
        if (host.exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().front();
    });
    if (!chosen.isEmpty()) {
        QMutexLocker lock(&g_answerLock);
        g_lastFolder = QFileInfo(chosen).absolutePath();
    }
    if (!chosen.isEmpty() && !defaultExtension.empty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QString::fromStdWString(defaultExtension);
    return chosen.toStdWString();
}

int CQtExportUi::Message(const std::wstring &text, unsigned type)
{
    int result = kAnswerCancel;
    // The program's notice caption over the box (an empty one shows none).
    std::wstring title = getLangDesc(ProgramTextModule(), L"IDS_TIPS");
    if (title.empty())
        title = L"Information";
    OnUi([&] { result = CSUIMsgBox(m_owner, text.c_str(), title.c_str(), type); });
    return result;
}

bool CQtExportUi::Progress(std::uint64_t done, std::uint64_t total)
{
    // Queued and coalesced: the worker never waits for the window to paint.
    std::shared_ptr<ProgressState> state = m_progress;
    state->done = done;
    state->total = total;
    if (!state->pending.exchange(true)) {
        const unsigned round = state->round;
        QMetaObject::invokeMethod(
            m_context.get(),
            [state, round] {
                state->pending = false;
                if (state->ended || state->round != round)
                    return;
                const std::uint64_t done = state->done, total = state->total;
                if (!state->dialog) {
                    state->dialog = new QProgressDialog(state->owner);
                    state->dialog->setWindowModality(Qt::WindowModal);
                    state->dialog->setMinimumDuration(0);
                    QObject::connect(state->dialog, &QProgressDialog::canceled, state->dialog,
                                     [state] { state->cancelled = true; });
                }
                // A shown modal progress window runs the event loop in its
                // setValue: the end of the writing may take the window away
                // in there, so each step checks it is still the one shown.
                const QPointer<QProgressDialog> dialog = state->dialog;
                const int max = static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX));
                dialog->setLabelText(QStringLiteral("%1 / %2").arg(done).arg(total));
                dialog->setMaximum(max);
                if (dialog && state->dialog == dialog)
                    dialog->setValue(static_cast<int>(std::min<std::uint64_t>(done, max)));
            },
            Qt::QueuedConnection);
    }
    return !state->cancelled;
}

void CQtExportUi::BeginWait()
{
    m_progress->cancelled = false;
    ++m_progress->round;
    OnUi([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
}

void CQtExportUi::EndWait()
{
    std::shared_ptr<ProgressState> state = m_progress;
    ++state->round;
    OnUi([state] {
        QApplication::restoreOverrideCursor();
        // Gone before the closing notice. Reset stops the window's own show
        // timer (a window only hidden came back when it fired, at the count
        // it last had); it is deleted later, since this may run inside its
        // own setValue, which runs the event loop while it is shown.
        if (QProgressDialog *dialog = state->dialog.data()) {
            state->dialog.clear();
            dialog->setAutoClose(true);
            dialog->reset();
            dialog->hide();
            dialog->deleteLater();
        }
    });
}

} // namespace logbrowser
