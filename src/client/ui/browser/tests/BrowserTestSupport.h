// What the browser tests share: the application with the web engine's
// settings, a recording fake browser for the bridge, and waiting helpers.
#pragma once

#include "UiTestSupport.h"

#include <QCL_SoftwareUI/WebBrowserHost.h>

#include <QTest>

#include <chrono>
#include <mutex>
#include <vector>

namespace browsertest {

inline QApplication &App()
{
    // The engine wants shared GL contexts before the application exists.
    static const bool shared = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return true;
    }();
    (void)shared;
    return uitest::App();
}

// Waits for cond while the event loop runs; pages load on a loaded machine.
template <class F> bool WaitFor(F cond, int timeoutMs = 60000) { return QTest::qWaitFor(cond, timeoutMs); }

// A browser without an engine: records what the bridge sends to the page.
class FakeBrowser : public cef_client::IWebBrowser {
public:
    struct Sent {
        std::string message;
        int id = 0;
        bool error = false;
        QString text;
        int frame = 0;
    };
    explicit FakeBrowser(int id) : m_id(id), m_view(new QWidget) {}
    ~FakeBrowser() override { delete m_view.data(); }

    int GetIdentifier() const override { return m_id; }
    QWidget *View() const override { return m_view; }
    void LoadURL(const QUrl &) override {}
    void GoBack() override {}
    void GoForward() override {}
    bool CanGoBack() const override { return false; }
    bool CanGoForward() const override { return false; }
    void Reload() override {}
    void StopLoad() override {}
    bool IsLoading() const override { return false; }
    QUrl MainFrameURL() const override { return {}; }
    void StartDownload(const QUrl &) override {}
    void SetZoomLevel(double) override {}
    void SendCallJsFunction(const QString &name, const QString &parameters, int callId, int frameId) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_sent.push_back({"CallJsFunction", callId, false, name + "|" + parameters, frameId});
    }
    void SendExecuteJsCallback(int callbackId, bool error, const QString &result) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_sent.push_back({"ExecuteJsCallback", callbackId, error, result, 0});
    }
    unsigned DocumentNumber() const override { return m_document; }
    long long RenderProcessId() const override { return 0; }

    std::vector<Sent> SentMessages()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_sent;
    }
    void NextDocument() { ++m_document; }

private:
    int m_id;
    QPointer<QWidget> m_view;
    std::mutex m_lock;
    std::vector<Sent> m_sent;
    unsigned m_document = 1;
};

} // namespace browsertest
