// The browser dialog and its page functions.
#include "PlexaWebBrowserDlg.h"

#include <QCL_LogBrowser/PageOps.h>
#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/SUICefControl.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/Types.h>

#include <QResizeEvent>

namespace plexaweb {

namespace {

constexpr unsigned kTimeoutMs = 3000;

// The export's dialogs, with the loading picture up while a file is written.
class LoadingExportUi : public logbrowser::CQtExportUi {
public:
    LoadingExportUi(QWidget *owner, std::function<void(bool)> loading)
        : CQtExportUi(owner), m_loading(std::move(loading))
    {
    }
    void BeginWait() override
    {
        CQtExportUi::BeginWait();
        if (m_loading)
            m_loading(true);
    }
    void EndWait() override
    {
        if (m_loading)
            m_loading(false);
        CQtExportUi::EndWait();
    }

private:
    std::function<void(bool)> m_loading;
};

} // namespace

QSize CPlexaWebBrowserDlg::TemplateSize() { return ui::DialogUnitsToPixels(695, 393); }

CPlexaWebBrowserDlg::CPlexaWebBrowserDlg(const std::wstring &url, const std::wstring &title, const QRect &rect,
                                         bool deferLoad, QWidget *parent)
    : CSUICefDialog(url, title, parent, deferLoad, rect.isEmpty() ? 0 : rect.width(),
                    rect.isEmpty() ? 0 : rect.height()),
      m_links(new Link, [](Link *l) { l->deleteLater(); }), m_worker(this, L"browser dialog")
{
    m_links->dialog = this;
    setWindowTitle(QStringLiteral("QCL_PlexaWebBrowser"));
    resize(TemplateSize());
    ui::SetCtrlId(BrowserControl(), kBrowserId);
    m_loading = new CSUIImage(Client());
    m_loading->CreateImgCtrl(QRect(0, 0, 128, 128), Client(), kLoadingId,
                             L"file = 'Skin/common/Gif/loading1.gif' playcount = '-1'", ui::WS_CHILD);
    m_loading->hide();
}

CPlexaWebBrowserDlg::~CPlexaWebBrowserDlg()
{
    m_links->dialog = nullptr;
    m_links->pending.DropAll();
    m_worker.Stop();
}

bool CPlexaWebBrowserDlg::OnInitDialog()
{
    const bool result = CSUICefDialog::OnInitDialog();
    ShowLoading(false);
    return result;
}

void CPlexaWebBrowserDlg::resizeEvent(QResizeEvent *event)
{
    CSUICefDialog::resizeEvent(event);
    if (m_loading) {
        const QRect client = Client()->rect();
        const QPoint centre((client.left() + client.right()) / 2, (client.top() + client.bottom()) / 2);
        m_loading->setGeometry(centre.x() - 64, centre.y() - 64, 128, 128);
        m_loading->raise();
    }
}

void CPlexaWebBrowserDlg::ShowLoading(bool show)
{
    if (!m_loading)
        return;
    m_loading->setVisible(show);
    if (show) {
        m_loading->raise();
        m_loading->StartGifPlayForUI(0, -1);
    } else {
        m_loading->StopGifPlayForUI(GifStopFirstFrame);
    }
    update();
}

bool CPlexaWebBrowserDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == WM_CEF_BROWSER_CREATED) {
            RegisterFunctions();
            m->result = 0;
            return true;
        }
    }
    return CSUICefDialog::event(event);
}

void CPlexaWebBrowserDlg::RegisterFunctions()
{
    CSUICefControl *browser = BrowserControl();
    std::weak_ptr<Link> weak = m_links;
    using Fn = void (*)(const std::shared_ptr<Link> &, const std::string &, Reply);
    const std::pair<const wchar_t *, Fn> functions[] = {
        {L"LoadUserResCppFun", &CPlexaWebBrowserDlg::LoadUserRes},
        {L"LoadLogXmlCppFun", &CPlexaWebBrowserDlg::LoadLogXml},
        {L"DeleteLogXmlCppFun", &CPlexaWebBrowserDlg::DeleteLogXml},
        {L"GetMesCppFun", &CPlexaWebBrowserDlg::GetMes},
        {L"ShowLogDetailCppFun", &CPlexaWebBrowserDlg::ShowLogDetail},
    };
    for (const auto &[name, fn] : functions) {
        // Each function holds the link only: a call that outlives the dialog
        // finds no dialog and does nothing.
        browser->RegisterCppFunc(name, [weak, fn = fn](const std::string &args, Reply reply) {
            if (auto link = weak.lock())
                fn(link, args, std::move(reply));
        }, false);
    }
}

// ---- The five functions (bridge threads) ----------------------------------------------------

void CPlexaWebBrowserDlg::LoadUserRes(const std::shared_ptr<Link> &, const std::string &args, Reply reply)
{
    if (!PageArgs(args).Member("message"))
        return;
    reply(false, ReplyText(logbrowser::pageops::LoadUserRes()));
}

void CPlexaWebBrowserDlg::LoadLogXml(const std::shared_ptr<Link> &, const std::string &args, Reply reply)
{
    const std::optional<std::wstring> query = PageArgs(args).Member("message");
    if (!query)
        return;
    reply(false, ReplyText(logbrowser::pageops::LoadLogXml(*query)));
}

void CPlexaWebBrowserDlg::DeleteLogXml(const std::shared_ptr<Link> &link, const std::string &args, Reply reply)
{
    const std::optional<std::wstring> condition = PageArgs(args).Member("message");
    if (!condition)
        return;
    const std::wstring key = L"0x5006";
    // One deletion at a time: a second while the first waits is told so at once.
    Reply keep = reply;
    if (link->pending.Add(key, {std::move(reply), *condition}) != PendingCalls::Insert::Added) {
        keep(true, kBusyReply);
        return;
    }
    Queue(link, kMsgDeleteLog, key);
}

void CPlexaWebBrowserDlg::GetMes(const std::shared_ptr<Link> &link, const std::string &args, Reply reply)
{
    const PageArgs a(args);
    const std::wstring key = a.Text("CommandId"), xml = a.Text("strXml");
    if (key.empty() || xml.empty()) {
        reply(true, kInvalidReply);
        return;
    }
    Reply keep = reply;
    if (link->pending.Add(key, {std::move(reply), xml}) != PendingCalls::Insert::Added) {
        keep(true, kBusyReply);
        return;
    }
    Queue(link, kMsgRequest, key);
}

void CPlexaWebBrowserDlg::ShowLogDetail(const std::shared_ptr<Link> &link, const std::string &args, Reply)
{
    // This function never answers the page; its reply function is released.
    const PageArgs a(args);
    const std::wstring action = a.Text("Action"), endTime = a.Text("EndTime"), status = a.Text("Status");
    if (action.empty() || endTime.empty())
        return;
    if (link->pending.Add(action, {Reply(), endTime + L"," + status}) != PendingCalls::Insert::Added)
        return;
    Queue(link, kMsgLogDetail, action);
}

void CPlexaWebBrowserDlg::Queue(const std::shared_ptr<Link> &link, unsigned message, std::wstring key)
{
    QMetaObject::invokeMethod(
        link.get(),
        [link, message, key = std::move(key)] {
            CPlexaWebBrowserDlg *dialog = link->dialog;
            if (!dialog)
                return;
            if (message == kMsgRequest)
                dialog->OnRequest(key);
            else if (message == kMsgDeleteLog)
                dialog->OnDeleteLog(key);
            else
                dialog->OnLogDetail(key);
        },
        Qt::QueuedConnection);
}

// ---- The dialog's thread ------------------------------------------------------------------------

void CPlexaWebBrowserDlg::OnDeleteLog(const std::wstring &key)
{
    PendingCall call;
    if (!m_links->pending.Take(key, call) || !call.reply || call.text.empty())
        return;
    m_worker.Post([call = std::move(call)] {
        call.reply(false, ReplyText(logbrowser::pageops::DeleteLogXml(call.text)));
    });
}

void CPlexaWebBrowserDlg::OnRequest(const std::wstring &key)
{
    PendingCall call;
    if (!m_links->pending.Take(key, call) || !call.reply || call.text.empty())
        return;
    // The user-log and the event exports show the loading picture while
    // they write; their dialogs run here, their fetches on the worker.
    const bool picture = key == L"0x5008" || key == L"0x5009";
    QPointer<CPlexaWebBrowserDlg> self(this);
    std::weak_ptr<Link> weak = m_links;
    m_worker.Post([call = std::move(call), key, picture, self, weak] {
        auto loading = [weak](bool show) {
            auto link = weak.lock();
            if (!link)
                return;
            QMetaObject::invokeMethod(
                link.get(),
                [link, show] {
                    if (link->dialog)
                        link->dialog->ShowLoading(show);
                },
                Qt::QueuedConnection);
        };
        LoadingExportUi ui(self.data(), picture ? loading : std::function<void(bool)>());
        call.reply(false, ReplyText(logbrowser::pageops::GetMes(std::to_wstring(kTimeoutMs), key, call.text, ui)));
    });
}

void CPlexaWebBrowserDlg::OnLogDetail(const std::wstring &key)
{
    PendingCall call;
    if (!m_links->pending.Take(key, call) || call.text.empty())
        return;
    std::vector<std::wstring> parts;
    shared::StringSplit(call.text, L",", parts);
    if (parts.size() != 2)
        return;
    m_worker.Post<std::shared_ptr<logbrowser::pageops::LogDetail>>(
        [key, id = parts[0], status = parts[1]] {
            return std::make_shared<logbrowser::pageops::LogDetail>(
                logbrowser::pageops::FetchLogDetail(key, id, status, static_cast<int>(kTimeoutMs)));
        },
        [this](std::shared_ptr<logbrowser::pageops::LogDetail> detail) {
            if (auto shown = logbrowser::pageops::ShowLogDetail(*detail, true))
                m_shown.push_back(std::move(shown));
        });
}

} // namespace plexaweb
