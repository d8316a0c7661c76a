// The parameter progress, option failure and thread progress dialogs (see
// DlgReadingParam.h).
#include "DlgReadingParam.h"

#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <thread>

namespace wallview {

using options::QText;

namespace {
// Requests of this dialog wait until answered, cancelled or disconnected.
constexpr unsigned kNoLimit = 0xFFFFFFFFu;
// The library's answer to a cancelled request.
constexpr std::uint64_t kCancelledResult = (0x50001ull << 32) | 0xFFFFFFFFull;
} // namespace

// ---- Parameter progress ------------------------------------------------------------------------

CDlgReadingParam::CDlgReadingParam(QWidget *parent, int deviceType, std::wstring deviceId, std::wstring address,
                                   std::wstring group, std::wstring extra, std::wstring wallId)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_extra(std::move(extra)), m_group(std::move(group)),
      m_address(std::move(address)), m_deviceId(std::move(deviceId)), m_wallId(std::move(wallId)),
      m_deviceType(deviceType), m_state(std::make_shared<State>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DlgReadingParam"))
{
    setObjectName(QStringLiteral("DlgReadingParam"));
    setModal(true);
    resize(272, 107);
    m_label = new QLabel(this);
    m_label->setGeometry(12, 10, 248, 20);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setGeometry(12, 36, 248, 22);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(96, 70, 80, 26);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &CDlgReadingParam::OnCancelRequest);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgReadingParam::OnTick);
}

CDlgReadingParam::CDlgReadingParam(QWidget *parent, bool closeWindows, std::list<DEVICE_OPTION_VALUE> options,
                                   std::wstring deviceId, std::wstring address, std::wstring wallId)
    : CDlgReadingParam(parent, RT_CUBE, std::move(deviceId), std::move(address), L"", L"", std::move(wallId))
{
    m_setMode = !options.empty();
    m_closeWindows = closeWindows;
    m_options = std::move(options);
}

CDlgReadingParam::~CDlgReadingParam()
{
    // A request still waiting is answered by its cancel, so the worker ends.
    if (!m_finished) {
        CancelTVKRequest(m_state->Get());
        CancelTVKRequest(m_state->Set());
    }
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CDlgReadingParam", __LINE__, L"the device request overran the dialog");
}

void CDlgReadingParam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started)
        Start();
}

void CDlgReadingParam::Start()
{
    m_started = true;
    m_bar->setValue(0);
    m_timer.start();
    m_cancel->hide();
    m_label->setText(m_setMode ? QText(L"IDC_STATIC_SETING_PARAM", L"Setting parameters...")
                               : QText(L"IDC_STATIC_READING_PARAM", L"Reading parameters..."));
    std::shared_ptr<State> state = m_state;
    const bool setMode = m_setMode, closeWindows = m_closeWindows;
    const std::list<DEVICE_OPTION_VALUE> options = m_options;
    const std::wstring wall = m_wallId, device = m_deviceId, address = m_address, extra = m_extra;
    const std::wstring group = m_group.empty() ? std::wstring(L"Basic") : m_group;
    const TVK_RES_TYPE type = m_deviceType;
    const std::list<std::wstring> keys = m_keys;
    const bool posted = m_worker->Post<Outputs>(
        [=]() {
            Outputs out;
            out.result = kCancelledResult;
            if (state->cancelled)
                return out;
            if (setMode) {
                if (closeWindows)
                    for (int i = 0; i < 2; ++i) {
                        std::map<unsigned, unsigned long long> results;
                        std::wstring end;
                        CloseMultiWallWndFromHelper(wall, {}, 0, results, end);
                    }
                out.result =
                    SetDeviceOption(wall, device, type, address, options, out.reply, kNoLimit, &state->setRequest);
                // The device takes a moment to apply what it was told.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                return out;
            }
            out.result =
                GetDeviceOptionXmlUI(type, device, group, out.description, address, kNoLimit, extra, &state->getRequest);
            if ((out.result & 0xFFFFFFFFu) != 0 || wall.empty())
                return out;
            if (!keys.empty() && !state->cancelled) {
                state->ResetGet();
                std::list<DEVICE_OPTION_ITEM> devices;
                std::wstring end;
                GetDeviceOption(wall, device, type, L"", keys, devices, end, kNoLimit, &state->getRequest);
                for (DEVICE_OPTION_ITEM &d : devices)
                    if (d.oid == device) {
                        out.values = std::move(d.options);
                        break;
                    }
            }
            std::wstring end;
            if (state->cancelled) {
                out.result = kCancelledResult;
                return out;
            }
            out.result =
                EnumDeviceOption(wall, device, type, L"", L"Basic", out.supported, kNoLimit, end, &state->setRequest);
            return out;
        },
        [this](Outputs out) { Finish(std::move(out)); });
    if (!posted) {
        m_out.result = 1;
        m_finished = true;
        accept();
    }
}

void CDlgReadingParam::Finish(Outputs out)
{
    m_out = std::move(out);
    m_finished = true;
    m_timer.stop();
    m_bar->setValue(100);
    accept();
}

void CDlgReadingParam::OnTick()
{
    if (m_bar->value() >= 100)
        m_bar->setValue(5);
    else
        m_bar->setValue(std::min(100, m_bar->value() + 10));
    m_elapsedMs += kTickMs;
    if (m_elapsedMs > kCancelAfterMs)
        m_cancel->show();
    // A cancel that came before the library named the request is repeated.
    if (m_cancelled && !m_finished) {
        CancelTVKRequest(m_state->Get());
        CancelTVKRequest(m_state->Set());
    }
}

void CDlgReadingParam::OnCancelRequest()
{
    // The dialog stays: the cancelled request answers at once and the
    // worker closes the dialog as usual.
    m_cancelled = true;
    m_state->cancelled = true;
    CancelTVKRequest(m_state->Get());
    CancelTVKRequest(m_state->Set());
}

void CDlgReadingParam::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgReadingParam::closeEvent(QCloseEvent *event)
{
    // Closing waits for the worker like the end of the work does.
    if (!m_finished) {
        OnCancelRequest();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Option failures ---------------------------------------------------------------------------

CDlgOPTSetFail::CDlgOPTSetFail(QWidget *parent, std::map<std::wstring, std::wstring> failures)
    : QDialog(parent), m_failures(std::move(failures))
{
    setObjectName(QStringLiteral("DlgOPTSetFail"));
    setWindowTitle(QText(L"IDD_OPTSET_FAIL", L"设置失败！"));
    resize(474, 260);
    auto *ok = new QPushButton(QText(L"IDOK", L"确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setGeometry(474 - 90, 260 - 36, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Looked up once and kept for later openings.
    static const std::wstring device = options::Text(L"IDS_STR_DEVICE", L"Device");
    static const std::wstring option = options::Text(L"IDS_ERROR_OPTION", L"Failure");
    m_list = new CSUIListCtrl(this);
    m_list->setObjectName(QStringLiteral("failures"));
    m_list->setGeometry(0, 0, 474, ok->y() - 1);
    m_list->InsertColumn(0, device.c_str());
    m_list->InsertColumn(1, option.c_str());
    int w1 = static_cast<int>(device.size()), w2 = static_cast<int>(option.size());
    int row = 0;
    // std::map orders the labels by their characters.
    for (const auto &[label, text] : m_failures) {
        w1 = std::max(w1, static_cast<int>(label.size()));
        w2 = std::max(w2, static_cast<int>(text.size()));
        m_list->InsertItem(row, label.c_str());
        m_list->SetItemText(row, 1, text.c_str());
        ++row;
    }
    m_weights = {w1, w2};
    const int total = std::max(1, w1 + w2);
    const int width = m_list->viewport()->width() > 0 ? m_list->viewport()->width() : m_list->width();
    m_list->SetColumnWidth(0, width * w1 / total);
    m_list->SetColumnWidth(1, width * w2 / total);
}

// ---- Thread progress -----------------------------------------------------------------------------

CDlgProgress::CDlgProgress(std::function<bool()> ended, QWidget *parent, const QString &label, int tickMs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ended(std::move(ended))
{
    setObjectName(QStringLiteral("DlgProgress"));
    setModal(true);
    resize(376, 128);
    auto *text = new QLabel(label.isEmpty() ? QText(L"IDC_STATIC_STATIC_PROGRESS", L"正在搜索发送器...") : label, this);
    text->setObjectName(QStringLiteral("progressLabel"));
    text->setGeometry(12, 12, 352, 20);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setGeometry(12, 44, 352, 22);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: rgb(255, 0, 0); }"));
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgProgress::OnTick);
    m_timer.start();
}

void CDlgProgress::reject()
{
    if (m_ended && !m_ended())
        return;
    QDialog::reject();
}

void CDlgProgress::OnTick()
{
    if (m_bar->value() < 100)
        m_bar->setValue(std::min(100, m_bar->value() + 30));
    if (m_ended && m_ended()) {
        m_bar->setValue(100);
        m_timer.stop();
        accept();
    }
}

} // namespace wallview
