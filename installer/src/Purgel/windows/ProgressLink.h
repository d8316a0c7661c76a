// How the worker reaches the progress window without touching a widget off
// the GUI thread: notes travel as posted events that own them, the warning
// box runs on the GUI thread while the worker waits for it, and the close is
// a queued call.
#pragma once

#include "steps/UninstallLogic.h"
#include "windows/PurgelWindows.h"

#include <QPointer>

namespace purgel {

class ProgressLink : public RemovalWindow {
public:
    explicit ProgressLink(DlgPurgelProgress *window) : m_window(window) {}

    void PostProgress(std::unique_ptr<ProgressReport> note) override;
    void ShowBox(const std::wstring &title, const std::wstring &message) override;
    void Close(int code) override;

private:
    QPointer<DlgPurgelProgress> m_window;
};

} // namespace purgel
