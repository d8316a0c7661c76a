// How a wall canvas speaks to the operator: its message boxes and questions,
// and the per-window result window of a failed window request. The defaults
// are the UI library's skinned message box and result window; tests replace
// them to read what would be shown and to answer questions.
//
// GUI thread.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

class QWidget;
class QRect;

namespace wallview {

class CanvasPrompts {
public:
    using MessageBoxFn = std::function<int(QWidget *owner, const std::wstring &text, const std::wstring &caption,
                                           unsigned type)>;
    using WndErrorsFn = std::function<void(std::uint64_t code, const std::list<WND_ERROR_INFO> &items)>;
    using DeviceErrorsFn = std::function<void(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items)>;
    using ModeErrorsFn = std::function<void(std::uint64_t code, const std::list<MODE_ERROR_INFO> &items)>;
    using ErrorFn = std::function<void(std::uint64_t code)>;
    using WebPageFn = std::function<void(const std::wstring &address, const std::wstring &title, const QRect &rect)>;

    static CanvasPrompts &Instance();

    // The answer as the platform's message box gives it (IDOK ... IDNO).
    int MessageBox(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type);
    // The result window of a failed window request, language "CHS".
    void ShowWndErrors(std::uint64_t code, const std::list<WND_ERROR_INFO> &items);
    // The per-device and per-mode result windows, language "CHS".
    void ShowDeviceErrors(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items);
    void ShowModeErrors(std::uint64_t code, const std::list<MODE_ERROR_INFO> &items);
    // The generic result window of a failure without detail items,
    // modeless, language "CHS".
    void ShowError(std::uint64_t code);
    // A page of the master's web server in the embedded browser dialog.
    void ShowWebPage(const std::wstring &address, const std::wstring &title, const QRect &rect);

    // Empty functions restore the defaults.
    void SetWebPage(WebPageFn f) { m_webPage = std::move(f); }
    void SetMessageBox(MessageBoxFn f) { m_messageBox = std::move(f); }
    void SetWndErrors(WndErrorsFn f) { m_wndErrors = std::move(f); }
    void SetDeviceErrors(DeviceErrorsFn f) { m_deviceErrors = std::move(f); }
    void SetModeErrors(ModeErrorsFn f) { m_modeErrors = std::move(f); }
    void SetError(ErrorFn f) { m_error = std::move(f); }

private:
    MessageBoxFn m_messageBox;
    WndErrorsFn m_wndErrors;
    DeviceErrorsFn m_deviceErrors;
    ModeErrorsFn m_modeErrors;
    ErrorFn m_error;
    WebPageFn m_webPage;
};

} // namespace wallview
