// The desktop's browser as the wall manager's tests see it: a URL handler
// that records each address the plug-in asks the desktop to open (install
// it with QDesktopServices::setUrlHandler for "http"), the check of an
// encoder page's address against the digest it must carry, and the check
// of the result window a refused deletion shows beside the client.
#pragma once

#include "core/WallResourceMgr.h"

#include <QSV_CommonHelper/MD5Maker.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace wallmgr_test {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.push_back(url); }
};

// "http://<host>:8080/encoder?tick=<t>&auth=<32 upper-case hex>", the
// digest being the MD5 of the prefix followed by the tick's text.
inline void ExpectEncoderPage(const QUrl &opened, const std::string &host, const std::string &prefix)
{
    const std::string url = opened.toString().toStdString();
    std::smatch match;
    std::string escaped;
    for (char c : host)
        escaped += (c == '.') ? std::string("\\.") : std::string(1, c);
    ASSERT_TRUE(std::regex_match(url, match, std::regex("http://" + escaped + ":8080/encoder\\?tick=([0-9]+)&auth=([0-9A-F]{32})")))
        << url;
    std::string digestHex;
    for (unsigned char b : CMD5Maker::GetInstance().Digest(prefix + match[1].str())) {
        static const char h[] = "0123456789ABCDEF";
        digestHex += h[b >> 4];
        digestHex += h[b & 15];
    }
    EXPECT_EQ(match[2].str(), digestHex);
}

// A deletion the master refuses, run with the manager's own result window:
// the window shows modeless, with no modal window beside it, and is closed.
inline void ExpectModelessResultWindow(wallmgr::CWallResourceMgr &m, const std::shared_ptr<TVK_RESOURCE> &wall)
{
    bool done = false;
    m.DeleteWall(wall, [&](bool) { done = true; });
    QWidget *window = nullptr;
    QElapsedTimer t;
    t.start();
    while (!window && t.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("QDialog"))
                    window = w;
    }
    ASSERT_TRUE(done);
    ASSERT_TRUE(window) << "no result window";
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QApplication::activeModalWidget());
    window->close();
}

} // namespace wallmgr_test
