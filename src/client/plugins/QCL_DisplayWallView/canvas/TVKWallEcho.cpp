// The canvas's echo pictures and live-video switch (see TVKWall.h).
#include "TVKWall.h"

#include "../WallMessages.h"
#include "../echo/EchoWorker.h"
#include "../wall_window/TVKWnd.h"

namespace wallview {

namespace {
constexpr std::size_t kMostWindowsCleared = 1000;
}

void CTVKWall::ClearEchoImages()
{
    if (m_windows.empty() || m_windows.size() > kMostWindowsCleared)
        return;
    for (CTVKWnd *w : m_windows)
        w->SetEchoImage(nullptr);
}

void CTVKWall::OnEchoMessage(const ui::WindowMessageEvent &message)
{
    if (message.message == WM_USE_PLAYER) {
        const bool on = message.wParam != 0;
        for (CTVKWnd *w : m_windows)
            w->SetLiveVideo(on);
        return;
    }
    // A hidden canvas shows nothing: its windows get the next pictures.
    const auto *owned = dynamic_cast<const OwnedMessageEvent<EchoBatch> *>(&message);
    if (!owned || !owned->Payload() || !*owned->Payload() || !isVisible())
        return;
    const EchoPictures &pictures = **owned->Payload();
    for (CTVKWnd *w : m_windows) {
        if (w->LiveVideoOn())
            continue;
        const std::wstring id = w->EchoSignalId();
        if (id.empty())
            continue;
        const auto it = pictures.find(id);
        if (it == pictures.end())
            continue;
        w->SetEchoImage(it->second);
        ++m_echoRepaints;
    }
}

} // namespace wallview
