// The program's export WebBrowser2Dlg: the browser dialog that plug-ins open
// through the client core (TVKWebBrowser2Dlg). A modal dialog runs here
// until it closes; a modeless one is shown and deletes itself once closed.
// A call from another thread is carried out on the UI thread.
#include "browser/TVKWebBrowserDlg.h"

#include <platform/export.h>

#include <QApplication>
#include <QRect>
#include <QThread>

#include <string>

namespace {

void OpenBrowserDialog(const std::wstring &address, const std::wstring &title, QRect rect, bool modal)
{
    if (modal) {
        CTVKWebBrowserDlg dialog(title, address, rect, true);
        dialog.exec();
        return;
    }
    auto *dialog = new CTVKWebBrowserDlg(title, address, rect, false);
    dialog->show();
}

} // namespace

extern "C" PLEXA_API void WebBrowser2Dlg(const std::wstring &address, const std::wstring &title, QRect rect,
                                         bool modal)
{
    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread()) {
            OpenBrowserDialog(address, title, rect, modal);
            return;
        }
        QMetaObject::invokeMethod(
            app, [address, title, rect, modal] { OpenBrowserDialog(address, title, rect, modal); },
            modal ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    } catch (...) {
    }
}
