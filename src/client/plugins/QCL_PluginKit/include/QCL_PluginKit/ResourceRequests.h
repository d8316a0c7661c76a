// A pane's or dialog's resource (or device) request on its request worker: the request
// runs on the worker and, when it failed with an error stamp, the
// per-resource error details are fetched there too; the outcome is applied
// on the GUI thread. The wait cursor shows from the post until the answer
// is applied (or at once again when nothing could be posted).
//
// Called on the GUI thread; `apply` runs there, and not at all when the
// worker's context is gone before the answer arrives.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace pluginkit {

class RequestWorker;

struct ResourceOutcome {
    std::uint64_t code = 0;
    std::list<RESOURCE_ERROR_INFO> errors;
    bool Ok() const { return static_cast<std::uint32_t>(code) == 0; }
};

// `request` gets the error stamp to fill. False when the worker is stopped.
bool PostResourceRequest(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                         std::function<void(const ResourceOutcome &)> apply, unsigned detailTimeoutMs = 3000);

// The same for a device request: on failure with an error stamp the
// per-device error details (GetErrorInfoSTL) are fetched on the worker.
struct DeviceOutcome {
    std::uint64_t code = 0;
    std::list<OPERATION_ERROR_INFO> errors;
    bool Ok() const { return static_cast<std::uint32_t>(code) == 0; }
};
bool PostDeviceRequest(RequestWorker &worker, std::function<std::uint64_t(std::wstring &stamp)> request,
                       std::function<void(const DeviceOutcome &)> apply, unsigned detailTimeoutMs = 3000);

} // namespace pluginkit
