// The option dialogs' shared request steps (see OptionRequests.h).
#include "OptionRequests.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <QWidget>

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

std::optional<std::wstring> ReadCubeOption(const std::wstring &wall, const std::wstring &cube, const std::wstring &key)
{
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring end;
    GetDeviceOption(wall, cube, RT_CUBE, L"", {key}, devices, end, 6000, nullptr);
    std::optional<std::wstring> found;
    for (const DEVICE_OPTION_ITEM &d : devices)
        for (const DEVICE_OPTION_VALUE &v : d.options)
            if (v.oid == key)
                found = v.value;
    return found;
}

void SetCubeOption(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wall,
                   const std::wstring &cube, const DEVICE_OPTION_VALUE &option)
{
    struct Set {
        std::uint64_t result = 0;
        std::wstring end;
        std::list<OPERATION_ERROR_INFO> details;
    };
    auto set = AwaitOnWorker<Set>(worker, dialog, dialog, [wall, cube, option] {
        Set s;
        s.result = SetDeviceOption(wall, cube, RT_CUBE, L"", {option}, s.end, 0, nullptr);
        if (StatusOf(s.result) != 0 && !s.end.empty())
            GetErrorInfoSTL(s.end, s.details, 3000, nullptr);
        return s;
    });
    if (set && StatusOf(set->result) != 0)
        CanvasPrompts::Instance().ShowDeviceErrors(set->result, set->details);
}

} // namespace wallview::options
