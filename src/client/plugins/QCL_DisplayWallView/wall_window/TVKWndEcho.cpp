// The wall window's echo picture and its live-video switch (see TVKWnd.h).
#include "TVKWnd.h"

#include "../echo/EchoPainting.h"

namespace wallview {

void CTVKWnd::SetEchoImage(std::shared_ptr<const cv::Mat> image)
{
    m_echoImage = std::move(image);
    update();
}

bool CTVKWnd::DrawEchoBody(QPainter &p, const QRect &client)
{
    return m_echoImage && DrawEchoPicture(p, client, *m_echoImage);
}

void CTVKWnd::SetLiveVideo(bool on)
{
    if (!on) {
        m_liveVideoOn = false;
        return;
    }
    const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(m_signal.get());
    if (!signal || signal->output != 3)
        return;
    m_liveVideoOn = true;
}

} // namespace wallview
