// The whole-wall echo window (CWallEchoView): a window of its own that shows
// the echo picture of one whole wall from the running preview service,
// scaled to the window with its proportions kept, and a line of state
// (waiting, refused, no service) while there is no picture. It owns its
// CWallEchoClient; the picture is taken from it ten times a second.
//
// GUI thread only.
#pragma once

#include "WallEchoClient.h"

#include <QWidget>

#include <memory>
#include <string>

class QTimer;

namespace wallview {

class CWallEchoView : public QWidget {
    Q_OBJECT
public:
    // A top-level window over `parent` for the wall; Start connects.
    CWallEchoView(const std::wstring &wallId, const std::wstring &wallName, QWidget *parent);
    ~CWallEchoView() override;

    void Start(const std::string &host, int port, const std::wstring &ticket);
    const std::wstring &WallId() const { return m_wallId; }
    // Pictures shown so far (tests).
    std::uint64_t PicturesShown() const { return m_shown; }
    // The state line now shown instead of a picture (empty with a picture).
    QString StateText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Poll();

    std::wstring m_wallId;
    std::unique_ptr<CWallEchoClient> m_client;
    QTimer *m_timer = nullptr;
    cv::Mat m_picture;
    std::uint64_t m_number = 0;
    std::uint64_t m_shown = 0;
};

} // namespace wallview
