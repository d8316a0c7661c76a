// A resource request on a request worker (see ResourceRequests.h).
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_PluginKit/RequestWorker.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <QGuiApplication>

#include <memory>

namespace pluginkit {

namespace {

// The request and its details on the worker, the wait cursor until the
// outcome is applied.
template <class Outcome, class Details>
bool PostWithDetails(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                     std::function<void(const Outcome &)> apply, Details details)
{
    // Override cursors form a stack, so this one needs exactly one restore: in the apply callback
    // if the job was posted, below if it was not.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool posted = worker.Post<std::shared_ptr<Outcome>>(
        [request = std::move(request), details] {
            auto o = std::make_shared<Outcome>();
            std::wstring stamp;
            o->code = request(stamp);
            // The details are fetched here on the worker as well, because this is a second call
            // that may take up to its own timeout. Success, or a failure without a stamp, leaves
            // the error list empty.
            if (!o->Ok() && !stamp.empty())
                details(stamp, o->errors);
            return o;
        },
        [apply = std::move(apply)](std::shared_ptr<Outcome> o) {
            // Restored before apply runs, so a message window opened there does not show the wait
            // cursor.
            QGuiApplication::restoreOverrideCursor();
            if (apply)
                apply(*o);
        });
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
    return posted;
}

} // namespace

bool PostResourceRequest(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                         std::function<void(const ResourceOutcome &)> apply, unsigned detailTimeoutMs)
{
    // detailTimeoutMs limits only the look-up of the error entries. The request itself has to
    // bring its own limit.
    return PostWithDetails<ResourceOutcome>(
        worker, std::move(request), std::move(apply),
        [detailTimeoutMs](const std::wstring &stamp, std::list<RESOURCE_ERROR_INFO> &errors) {
            GetResourceErrorInfoSTL(stamp, errors, detailTimeoutMs, nullptr);
        });
}

bool PostDeviceRequest(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                       std::function<void(const DeviceOutcome &)> apply, unsigned detailTimeoutMs)
{
    // Same course as for resources; only the outcome type and the call that turns the stamp into
    // error entries differ.
    return PostWithDetails<DeviceOutcome>(
        worker, std::move(request), std::move(apply),
        [detailTimeoutMs](const std::wstring &stamp, std::list<OPERATION_ERROR_INFO> &errors) {
            GetErrorInfoSTL(stamp, errors, detailTimeoutMs, nullptr);
        });
}

} // namespace pluginkit
