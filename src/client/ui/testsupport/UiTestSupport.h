// What the UI library's test programs share: one QApplication on the
// offscreen platform (set in the program, before the application object),
// the library started on the built runtime tree (skin, themes, pictures),
// and small pixel and menu helpers.
#pragma once

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_SoftwareUI/Types.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace uitest {

inline std::wstring RuntimeDir() { return std::wstring(PLEXA_RUNTIME_DIR L"/"); }

// The application, created once; the library started once on the runtime tree.
inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("PLEXA_UI_KEEP_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        int reserved = 1;
        StartupQCLSoftwareUI(&reserved);
        ui::GlobalManager::SetSkinPath(RuntimeDir());
        ui::GlobalManager::Startup(RuntimeDir(), false, L"themes", L"lang/zh_CN");
        return a;
    }();
    return *app;
}

// A skin of its own in a temporary folder while the object lives (the
// library's skin path points there): the files the controls read.
class OwnSkin {
public:
    OwnSkin() : m_old(ui::GlobalManager::GetSkinPath())
    {
        ui::GlobalManager::SetSkinPath(m_dir.path().toStdWString() + L"/");
    }
    ~OwnSkin() { ui::GlobalManager::SetSkinPath(m_old); }
    // A one-colour picture at the skin-relative path.
    bool Write(const QString &relative, QSize size, QColor colour)
    {
        const QString file = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture.save(file, "PNG");
    }
    // The full path of a skin-relative file.
    QString FilePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::wstring m_old;
};

// Processes events until `done` holds (true) or `timeoutMs` has passed
// (false): the tests wait for an event, never for a fixed time. Between
// events the thread sleeps in the event loop instead of spinning (a spinning
// wait took a whole core from the master and the other tests it waited on);
// a short timer wakes it for what other threads change without an event.
inline bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Processes the events of the next `ms` milliseconds, sleeping between them.
inline void ProcessEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    SpinUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// The lines of the client log (LogHelper initialised on `folder`) that hold `text`.
inline int LogLinesContaining(const std::filesystem::path &folder, const std::string &text)
{
    std::ifstream in(folder / "plexa_log.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(text) != std::string::npos;
    return n;
}

inline QRgb Px(const QImage &image, int x, int y) { return image.pixel(x, y); }

inline bool Near(QRgb a, QRgb b, int tolerance = 8)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A screenshot's pixel against a named colour: the window system's
// smoothing and the skin's pictures allow a little more on each channel.
inline bool Near(QRgb a, const QColor &b, int tolerance = 12) { return Near(a, b.rgb(), tolerance); }

// The pixels inside r that differ clearly from the colour bk (text, frames).
inline int InkPixels(const QImage &image, const QRect &r, QRgb bk, int tolerance = 40)
{
    int n = 0;
    const QRect inside = r.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += Near(image.pixel(x, y), bk, tolerance) ? 0 : 1;
    return n;
}

// A menu's entry by its command id (the action's data), separators skipped.
inline QAction *FindAction(QMenu *menu, unsigned id)
{
    for (QAction *a : menu->actions())
        if (a->data().toUInt() == id && !a->isSeparator())
            return a;
    return nullptr;
}

// The number of distinct colours in a rectangle of an image: text and
// frames give many, an empty fill one or two.
inline int Colours(const QImage &image, const QRect &rect)
{
    std::set<QRgb> seen;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The plain Qt buttons, fields, boxes and text areas of a window (the
// library's own controls draw themselves from the skin and are left out)
// whose ground draws light: the desktop's white on a dark window. Each is
// named by its class and text. The window must have been laid out (shown).
inline std::vector<std::string> LightPlainControls(QWidget *window)
{
    std::vector<std::string> light;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->width() < 8 || w->height() < 8)
            continue;
        const char *cls = w->metaObject()->className();
        const bool plain = std::strcmp(cls, "QPushButton") == 0 || std::strcmp(cls, "QLineEdit") == 0 ||
                           std::strcmp(cls, "QComboBox") == 0 || std::strcmp(cls, "QPlainTextEdit") == 0 ||
                           std::strcmp(cls, "QTextEdit") == 0;
        if (!plain)
            continue;
        const QImage shot = w->grab().toImage();
        long long sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += qGray(shot.pixel(x, y));
        const long long mean = sum / std::max<long long>(1, static_cast<long long>(shot.width()) * shot.height());
        if (mean > 140) {
            QString text = w->property("text").toString();
            if (text.isEmpty())
                text = w->objectName();
            light.push_back(std::string(cls) + " \"" + text.toStdString() + "\"");
        }
    }
    return light;
}

// The ink (title text, icon, buttons) of the caption a skinned window paints
// above its client, in a picture of the window: 0 when the window paints no
// caption (a plain window leaves it to the desktop's light title bar).
inline int CaptionInk(const QImage &shot, const QWidget *client)
{
    const int top = client->mapTo(client->window(), QPoint(0, 0)).y();
    if (top <= 4)
        return 0;
    const QRect caption(0, 0, shot.width(), top);
    return InkPixels(shot, caption, shot.pixel(shot.width() / 2, top / 2), 60);
}

// A parent that records the window messages its controls send and answers
// them with reply (0 when unset). onMessage runs during the delivery, while
// pointers passed in lParam are still valid.
class MessageOwner : public QWidget {
public:
    struct Message {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Message> messages;
    std::function<std::intptr_t(const Message &)> reply;
    std::function<void(const Message &)> onMessage;

    int Count(unsigned message) const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.message == message ? 1 : 0;
        return n;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            const Message got{m->message, m->wParam, m->lParam};
            messages.push_back(got);
            if (onMessage)
                onMessage(got);
            m->result = reply ? reply(got) : 0;
            return true;
        }
        return QWidget::event(e);
    }
};

// Counts the events of one type that the objects it is installed on
// receive (installEventFilter); it lets them through.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type counted) : type(counted) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type)
            ++count;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

} // namespace uitest
