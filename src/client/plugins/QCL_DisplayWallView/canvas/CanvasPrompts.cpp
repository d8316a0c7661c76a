// The canvas's message boxes and result windows (see CanvasPrompts.h).
#include "CanvasPrompts.h"

#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

namespace wallview {

// Sends each prompt to a replacement function when one is set, and otherwise to the UI library's
// own dialog. Instance hands out one shared object, created at first use, so a replacement set on
// it applies to everyone who prompts through it until an empty function is set again. The
// replacements are read without a lock.
CanvasPrompts &CanvasPrompts::Instance()
{
    static CanvasPrompts prompts;
    return prompts;
}

int CanvasPrompts::MessageBox(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type)
{
    // The result is taken as the operator's answer either way, so a replacement has to return a
    // button id such as IDOK.
    if (m_messageBox)
        return m_messageBox(owner, text, caption, type);
    return CSUIMsgBox(owner, text.c_str(), caption.c_str(), type);
}

void CanvasPrompts::ShowWndErrors(std::uint64_t code, const std::list<WND_ERROR_INFO> &items)
{
    if (m_wndErrors) {
        m_wndErrors(code, items);
        return;
    }
    // The window takes the language by address, so it needs a named object; static builds it once.
    static const std::wstring language = L"CHS";
    ShowErrorWallSUIWnd(code, &items, nullptr, false, &language);
}

void CanvasPrompts::ShowDeviceErrors(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items)
{
    if (m_deviceErrors) {
        m_deviceErrors(code, items);
        return;
    }
    static const std::wstring language = L"CHS";
    ShowErrorDeviceSUIWnd(code, &items, nullptr, false, &language);
}

void CanvasPrompts::ShowModeErrors(std::uint64_t code, const std::list<MODE_ERROR_INFO> &items)
{
    if (m_modeErrors) {
        m_modeErrors(code, items);
        return;
    }
    static const std::wstring language = L"CHS";
    ShowErrorModeSUIWnd(code, &items, nullptr, nullptr, false, &language);
}

void CanvasPrompts::ShowError(std::uint64_t code)
{
    if (m_error) {
        m_error(code);
        return;
    }
    static const std::wstring language = L"CHS";
    // The code goes by address too, and that address is valid only until this method returns.
    ShowErrorSUIWnd(&code, false, &language);
}

void CanvasPrompts::ShowWebPage(const std::wstring &address, const std::wstring &title, const QRect &rect)
{
    if (m_webPage) {
        m_webPage(address, title, rect);
        return;
    }
    TVKWebBrowser2Dlg(address, title, rect, true);
}

} // namespace wallview
