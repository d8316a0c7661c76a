// The option dialogs' shared request steps (see OptionRequests.h).
#include "OptionRequests.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <algorithm>

namespace wallview::options {

std::list<DEVICE_OPTION_VALUE> OptionsOf(const PROPERTY_ITEM_ARRAY &items, unsigned &timeoutMs)
{
    std::list<DEVICE_OPTION_VALUE> options;
    timeoutMs = 0;
    for (const PROPERTY_ITEM_DATA &i : items) {
        DEVICE_OPTION_VALUE v;
        v.oid = i.oid;
        v.value = i.value;
        options.push_back(std::move(v));
        timeoutMs = std::max<unsigned>(timeoutMs, i.delayTime);
    }
    return options;
}

void ShowDeviceFailure(pluginkit::RequestWorker &worker, QObject *owner, std::uint64_t result, const std::wstring &reply)
{
    std::list<OPERATION_ERROR_INFO> items;
    if (!reply.empty()) {
        auto got = AwaitOnWorker<std::list<OPERATION_ERROR_INFO>>(worker, owner, nullptr, [reply] {
            std::list<OPERATION_ERROR_INFO> list;
            GetErrorInfoSTL(reply, list, 3000, nullptr);
            return list;
        });
        if (got)
            items = std::move(*got);
    }
    CanvasPrompts::Instance().ShowDeviceErrors(result, items);
}

} // namespace wallview::options
