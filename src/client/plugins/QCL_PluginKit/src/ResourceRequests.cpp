// A resource request on a request worker (see ResourceRequests.h).
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_PluginKit/RequestWorker.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <QGuiApplication>

#include <memory>

namespace pluginkit {

bool PostResourceRequest(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                         std::function<void(const ResourceOutcome &)> apply, unsigned detailTimeoutMs)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool posted = worker.Post<std::shared_ptr<ResourceOutcome>>(
        [request = std::move(request), detailTimeoutMs] {
            auto o = std::make_shared<ResourceOutcome>();
            std::wstring stamp;
            o->code = request(stamp);
            if (!o->Ok() && !stamp.empty())
                GetResourceErrorInfoSTL(stamp, o->errors, detailTimeoutMs, nullptr);
            return o;
        },
        [apply = std::move(apply)](std::shared_ptr<ResourceOutcome> o) {
            QGuiApplication::restoreOverrideCursor();
            if (apply)
                apply(*o);
        });
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
    return posted;
}

} // namespace pluginkit
