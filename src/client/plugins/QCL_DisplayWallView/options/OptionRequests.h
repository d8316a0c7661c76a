// What every option dialog does with the grid's changed items and with a
// failed device request: the items as an option list with the largest delay
// as time-out, and the per-device result window with the detail items of the
// failure, fetched on the dialog's worker.
//
// GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace wallview::options {

// One option (key, new value) per item; timeoutMs = the largest delay time
// (0 when none: the library's default, or for a configuration no wait).
std::list<DEVICE_OPTION_VALUE> OptionsOf(const PROPERTY_ITEM_ARRAY &items, unsigned &timeoutMs);

// The per-device result window of a failed request; its detail items are
// asked for the reply text (none without one) on the worker.
void ShowDeviceFailure(pluginkit::RequestWorker &worker, QObject *owner, std::uint64_t result,
                       const std::wstring &reply);
// The same for a read a dialog makes while it is being made: the window
// comes once the dialog is on the screen (at once when it is already).
void ShowDeviceFailureOnceUp(pluginkit::RequestWorker &worker, QWidget *dialog, std::uint64_t result,
                             const std::wstring &reply);

// Reads one option of a cube (6000 ms): the value of the key in the last
// answering entry that has it. Worker thread.
std::optional<std::wstring> ReadCubeOption(const std::wstring &wall, const std::wstring &cube, const std::wstring &key);

// Sets one option of a cube (an empty id: every cube of the wall) on the
// worker while the dialog waits; a refusal shows the per-device result
// window with its details. GUI thread.
void SetCubeOption(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wall,
                   const std::wstring &cube, const DEVICE_OPTION_VALUE &option);

} // namespace wallview::options
