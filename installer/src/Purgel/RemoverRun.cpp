#include "RemoverRun.h"

#include "Trace.h"
#include "paths/PathVariables.h"
#include "windows/ProgressLink.h"
#include "windows/PurgelWindows.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace purgel {

namespace {

QString Expanded(const std::wstring &text) { return QString::fromStdWString(ExpandPathVariables(text)); }

} // namespace

std::wstring RefusalMessage(const TreeVerdict &verdict)
{
    switch (verdict.kind) {
    case TreeVerdict::Kind::OutsidePath: return L"卸载记录包含安装目录以外的路径，未删除任何内容";
    case TreeVerdict::Kind::ProtectedFolder: return L"安装目录是系统或用户的目录，未删除任何内容";
    case TreeVerdict::Kind::NoRecord:
    case TreeVerdict::Kind::BrokenRecord: return L"未找到卸载记录，未删除任何内容";
    case TreeVerdict::Kind::Accepted: break;
    }
    return {};
}

RemoverRun::RemoverRun(RemovalSetup setup) : m_setup(setup), m_logic(std::move(setup)) {}

RemoverRun::~RemoverRun()
{
    if (m_worker.joinable())
        m_worker.join();
}

int RemoverRun::RunSilent()
{
    m_logic.RunSilent();
    return 0;
}

void RemoverRun::WaitForWorker()
{
    if (!m_worker.joinable())
        return;
    // The worker may still need the GUI thread for a warning box: keep
    // handling events until it has ended.
    while (!m_workerDone.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_worker.join();
}

int RemoverRun::RunWindowed()
{
    const RemoverConfig &config = m_setup.config ? *m_setup.config : TheRemoverConfig();
    {
        DlgPurgelOption option(Expanded(config.optionTitle));
        if (option.RunModal() == 2)
            return 0;
    }
    // Ask first, check after, and nothing is removed when the check fails.
    const TreeVerdict verdict = m_logic.Check();
    if (!verdict.accepted()) {
        ShowWarningBox(nullptr, L"错误", RefusalMessage(verdict), false);
        return 0;
    }
    int result = 0;
    {
        DlgPurgelProgress progress(Expanded(config.progressTitle), [this](DlgPurgelProgress *window) {
            ++m_workerStarts;
            m_link = std::make_unique<ProgressLink>(window);
            m_worker = std::thread([this] {
                m_logic.RunInteractive(*m_link);
                m_workerDone.store(true);
                // Wakes the GUI thread if it waits for the worker.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            });
        });
        result = progress.RunModal();
        // The window stays until the worker, which may still post to it, ended.
        WaitForWorker();
    }
    if (result == 2)
        return 0;
    DlgPurgelFinish finish(Expanded(config.finishTitle));
    if (finish.RunModal() != 2 && !m_logic.RemoveSelf())
        DebugTrace("RemoveSelf failed\n");
    return 0;
}

} // namespace purgel
