// The library's one export: binds it to the dialog and lets no exception
// cross. The library's texts are loaded at its first call.
#include "PlexaWebBrowserDlg.h"

#include <QCL_PlexaWebBrowser/PlexaWebBrowser.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <mutex>

namespace {

void LoadTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::wstring folder;
        GetLangFilePath(folder);
        if (!folder.empty())
            LoadLangDesc(folder, plexaweb::kModuleName);
    });
}

} // namespace

int CShowPlexaWebBrowserDlg(const std::wstring &url, const std::wstring &title, QRect rect, int modal, bool deferLoad,
                            QWidget *parent, unsigned long style, unsigned long exStyle)
{
    try {
        LoadTexts();
        if (modal != 0) {
            plexaweb::CPlexaWebBrowserDlg dialog(url, title, rect, deferLoad, parent);
            return dialog.exec();
        }
        auto *dialog = new plexaweb::CPlexaWebBrowserDlg(url, title, rect, deferLoad, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setModal(false);
        // Qt keeps one set of window flags for both styles.
        if (style != 0)
            dialog->setWindowFlags(Qt::WindowFlags(static_cast<int>(style)));
        if (exStyle != 0)
            dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowFlags(static_cast<int>(exStyle)));
        dialog->show();
        return 1;
    } catch (const std::exception &e) {
        LogHelper::GetInstance()->Error(L"CShowPlexaWebBrowserDlg", __LINE__, L"failed: {}", std::string(e.what()));
    } catch (...) {
        LogHelper::GetInstance()->Error(L"CShowPlexaWebBrowserDlg", __LINE__, L"failed");
    }
    return -1;
}
