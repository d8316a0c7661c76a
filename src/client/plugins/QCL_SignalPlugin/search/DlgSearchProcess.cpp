// The search progress window (see DlgSearchProcess.h).
#include "search/DlgSearchProcess.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace signalplugin {

namespace {

// Stands in when the constructor is given no search. The resource type comes from the plugin's
// factory, or is 3 while there is none.
void SearchStore(const std::wstring &text, CDlgSearchProcess::Found &found, bool exact, int *requestId)
{
    const int type = ViewMgr().Factory() ? ViewMgr().Factory()->GetResourceType() : 3;
    BlurFindLocalResourceByName_2(type, text, found, exact, requestId);
}

} // namespace

// Only builds the window. The search begins in showEvent, so the callback cannot run before the
// window is shown or Start is called.
CDlgSearchProcess::CDlgSearchProcess(bool exact, std::wstring text, ResultCallback callback, QWidget *parent,
                                     SearchFn search)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_exact(exact), m_text(std::move(text)),
      m_callback(std::move(callback)), m_search(search ? std::move(search) : SearchFn(SearchStore)),
      m_state(std::make_shared<Shared>())
{
    EnsureTexts();
    setModal(true);
    setObjectName(QString::number(kTemplate));
    setStyleSheet(QStringLiteral("QDialog{background:#343434;} QLabel{color:white;}"));
    const QSize size = ui::DialogUnitsToPixels(181, 66);
    setFixedSize(size);
    m_label = new QLabel(TextOr(L"IDC_STATIC_SEARCH_PROCESS", L"正在搜索......"), this);
    m_label->setObjectName(QString::number(kLabelId));
    m_label->setGeometry(DialogUnitsRect(10, 8, 160, 10));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(kBarId));
    m_bar->setGeometry(DialogUnitsRect(10, 22, 161, 12));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(TextOr(L"IDCANCEL", L"取消"), this);
    m_cancel->setObjectName(QString::number(kCancelId));
    m_cancel->setGeometry(DialogUnitsRect(65, 44, 50, 14));
    // Tick shows it once the search has lasted long enough.
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CDlgSearchProcess::~CDlgSearchProcess()
{
    // Cancelling comes before Stop so that a search waiting for its answer can return, instead of
    // using up the second that Stop is given.
    if (m_searching)
        CancelTVKRequest(static_cast<unsigned>(RequestId()));
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(1000));
}

int CDlgSearchProcess::RequestId() const
{
    // Written once by the search on the worker before it waits.
    return std::atomic_ref<int>(m_state->requestId).load();
}

void CDlgSearchProcess::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; m_started lets only the first showing start a search.
    Start();
}

void CDlgSearchProcess::keyPressEvent(QKeyEvent *event)
{
    // Enter does nothing; Escape is the cancel button's, once it shows.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Handled here because QDialog would reject on Escape and close the window while the search is
    // still running.
    if (event->key() == Qt::Key_Escape) {
        if (m_cancel->isVisible())
            OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgSearchProcess::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    if (m_useTimer)
        m_timer->start();
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal search");
    m_searching = true;
    // The job gets copies and a share of the state, never the dialog itself, so the request id
    // still has a valid place if the dialog goes first.
    const std::wstring text = m_text;
    const bool exact = m_exact;
    SearchFn search = m_search;
    std::shared_ptr<Shared> state = m_state;
    struct Outcome {
        bool searched = false;
        Found found;
    };
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [text, exact, search, state] {
            auto outcome = std::make_shared<Outcome>();
            // An empty text or an early cancel leaves searched false, so the window closes without
            // calling the callback.
            if (text.empty() || state->cancelled.load())
                return outcome;
            search(text, outcome->found, exact, &state->requestId);
            outcome->searched = true;
            return outcome;
        },
        [this](std::shared_ptr<Outcome> outcome) {
            // Cleared first, so that neither a tick nor the destructor cancels a request that has
            // already ended.
            m_searching = false;
            m_timer->stop();
            // A search cancelled midway still counts as searched, and whatever it had found is
            // delivered. The callback runs before done(), so the results are there when the modal
            // call returns.
            if (outcome->searched && m_callback)
                m_callback(outcome->found);
            m_bar->setValue(100);
            done(QDialog::Accepted);
        });
    // No completion will arrive in this case, so the window has to close itself. The result is
    // Accepted here too and says nothing about success.
    if (!posted) {
        m_searching = false;
        done(QDialog::Accepted);
    }
}

void CDlgSearchProcess::Tick()
{
    // The bar climbs by tens to 100, then starts again at 5; from 95 the minimum stops it at 100.
    m_bar->setValue(m_bar->value() >= 100 ? 5 : std::min(100, m_bar->value() + 10));
    // Time is counted in ticks: nine make 4950, and the tenth makes 5500 and shows the button.
    m_elapsed += kTickMs;
    if (m_elapsed > kCancelAfterMs)
        m_cancel->show();
    // A cancel pressed before the request was out is repeated now.
    if (m_state->cancelled.load() && m_searching)
        if (const int id = RequestId())
            CancelTVKRequest(static_cast<unsigned>(id));
}

void CDlgSearchProcess::OnCancel()
{
    // The flag is set before the id is read. A job not yet begun sees the flag, a request already
    // out is cancelled here, and one in between is caught by a later tick.
    m_state->cancelled.store(true);
    if (const int id = RequestId())
        CancelTVKRequest(static_cast<unsigned>(id));
    if (!m_useTimer)
        return;
    // Ticks go on until the worker ends, cancelling again where needed.
    if (!m_timer->isActive())
        m_timer->start();
}

} // namespace signalplugin
