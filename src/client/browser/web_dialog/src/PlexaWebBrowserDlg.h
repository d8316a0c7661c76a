// CPlexaWebBrowserDlg: the browser dialog (template 1001, 695 x 393 dialog
// units). The UI library's page dialog holding the browser control (id 1002)
// over the client area and the loading picture (id 1003, 128 x 128, centred,
// shown only while an export writes its file). When the control reports its
// browser (0x2400) the five page functions are registered with it.
//
// Threads: the page functions run on the bridge's pool threads. The account
// list and the user-log query ask and answer there. A deletion, a request and
// a result tree go into the pending table and reach the dialog's thread as
// queued calls (0x052D, 0x052C, 0x052E with their key); the dialog's request
// worker asks the master and the reply leaves from there. A dialog that goes
// drops its pending calls (their reply functions released, none called); a
// late call of its page does nothing. UI thread only, except where noted.
#pragma once

#include "PageCalls.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUICefDialogs.h>

#include <QPointer>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class CSUIImage;

namespace plexaweb {

inline constexpr unsigned kMsgRequest = 0x052C, kMsgDeleteLog = 0x052D, kMsgLogDetail = 0x052E;
inline constexpr const wchar_t *kModuleName = L"QCL_PlexaWebBrowser";

class CPlexaWebBrowserDlg : public CSUICefDialog {
    Q_OBJECT
public:
    enum { IDD = 1001, kBrowserId = 1002, kLoadingId = 1003 };

    CPlexaWebBrowserDlg(const std::wstring &url, const std::wstring &title, const QRect &rect, bool deferLoad,
                        QWidget *parent);
    ~CPlexaWebBrowserDlg() override;

    // The template's size: 695 x 393 dialog units.
    static QSize TemplateSize();
    CSUIImage *LoadingPicture() const { return m_loading; }
    PendingCalls &Pending() { return m_links->pending; }
    // What the page functions see of the dialog: cleared when it goes.
    struct Link;

    // The five functions as the bridge calls them (any thread; tests call
    // them directly too).
    static void LoadUserRes(const std::shared_ptr<Link> &link, const std::string &args, Reply reply);
    static void LoadLogXml(const std::shared_ptr<Link> &link, const std::string &args, Reply reply);
    static void DeleteLogXml(const std::shared_ptr<Link> &link, const std::string &args, Reply reply);
    static void GetMes(const std::shared_ptr<Link> &link, const std::string &args, Reply reply);
    static void ShowLogDetail(const std::shared_ptr<Link> &link, const std::string &args, Reply reply);
    std::shared_ptr<Link> PageLink() const { return m_links; }

    struct Link : QObject {
        QPointer<CPlexaWebBrowserDlg> dialog; // read on the dialog's thread only
        PendingCalls pending;
    };

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool OnInitDialog() override;

private:
    void RegisterFunctions();
    static void Queue(const std::shared_ptr<Link> &link, unsigned message, std::wstring key);
    void OnRequest(const std::wstring &key);
    void OnDeleteLog(const std::wstring &key);
    void OnLogDetail(const std::wstring &key);
    void ShowLoading(bool show);

    std::shared_ptr<Link> m_links;
    CSUIImage *m_loading = nullptr;
    pluginkit::RequestWorker m_worker;
    std::vector<std::shared_ptr<void>> m_shown; // what the result windows read
};

} // namespace plexaweb
