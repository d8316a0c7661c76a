// The option dialogs' shared request steps (see OptionRequests.h).
#include "OptionRequests.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace wallview::options {

namespace {

// Runs its action once after its dialog's first show (on the next turn of
// the event loop, when the dialog's window is on the screen), then goes.
class ShowOnceUp : public QObject {
public:
    // The dialog is the parent, so a dialog destroyed without ever being shown takes this object
    // and its pending action with it.
    ShowOnceUp(QWidget *dialog, std::function<void()> action) : QObject(dialog), m_action(std::move(action))
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent() && m_action) {
            // Removed at the first show, so hiding and showing the dialog again does not run the
            // action a second time.
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                // The action is moved to a local and run last: it may open a window with its own
                // event loop, and the local keeps it whole even if this object is destroyed
                // meanwhile.
                const std::function<void()> action = std::move(m_action);
                deleteLater();
                action();
            });
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

std::list<DEVICE_OPTION_VALUE> OptionsOf(const PROPERTY_ITEM_ARRAY &items, unsigned &timeoutMs)
{
    std::list<DEVICE_OPTION_VALUE> options;
    timeoutMs = 0;
    for (const PROPERTY_ITEM_DATA &i : items) {
        DEVICE_OPTION_VALUE v;
        v.oid = i.oid;
        v.value = i.value;
        options.push_back(std::move(v));
        // The items go out as one request, so the slowest sets the time: delays of 0, 500 and 3000
        // give 3000.
        timeoutMs = std::max<unsigned>(timeoutMs, i.delayTime);
    }
    return options;
}

namespace {

// The detail items of a failed request's reply, asked on the worker.
std::list<OPERATION_ERROR_INFO> FailureItems(pluginkit::RequestWorker &worker, QObject *owner, const std::wstring &reply)
{
    if (reply.empty())
        return {};
    // The job holds its own copy of the reply and returns the list by value, so it depends on
    // nothing in this frame. A wait that ends without an answer counts as no details.
    auto got = AwaitOnWorker<std::list<OPERATION_ERROR_INFO>>(worker, owner, nullptr, [reply] {
        std::list<OPERATION_ERROR_INFO> list;
        GetErrorInfoSTL(reply, list, 3000, nullptr);
        return list;
    });
    return got ? std::move(*got) : std::list<OPERATION_ERROR_INFO>{};
}

} // namespace

void ShowDeviceFailure(pluginkit::RequestWorker &worker, QObject *owner, std::uint64_t result, const std::wstring &reply)
{
    CanvasPrompts::Instance().ShowDeviceErrors(result, FailureItems(worker, owner, reply));
}

void ShowDeviceFailureOnceUp(pluginkit::RequestWorker &worker, QWidget *dialog, std::uint64_t result,
                             const std::wstring &reply)
{
    if (!dialog || dialog->isVisible()) {
        ShowDeviceFailure(worker, dialog, result, reply);
        return;
    }
    // Shown now, the result window would lie under the dialog, which is
    // shown after it and is modal, for the result window's whole time.
    new ShowOnceUp(dialog, [result, items = FailureItems(worker, dialog, reply)] {
        // The detail items were fetched before the object was made and are held by the action, so
        // nothing is asked of the worker once the dialog is up.
        CanvasPrompts::Instance().ShowDeviceErrors(result, items);
    });
}

std::optional<std::wstring> ReadCubeOption(const std::wstring &wall, const std::wstring &cube, const std::wstring &key)
{
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring end;
    // The result code is not looked at. A failed read shows as a key that is not among the
    // answers, which returns nullopt and so stays distinct from a value that is empty.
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
    // Everything the window needs travels back in this one value, so the job shares no state with
    // the GUI thread.
    struct Set {
        std::uint64_t result = 0;
        std::wstring end;
        std::list<OPERATION_ERROR_INFO> details;
    };
    auto set = AwaitOnWorker<Set>(worker, dialog, dialog, [wall, cube, option] {
        Set s;
        s.result = SetDeviceOption(wall, cube, RT_CUBE, L"", {option}, s.end, 0, nullptr);
        // The details are asked in the same job, directly after the refusal, so the dialog waits
        // once and not twice.
        if (StatusOf(s.result) != 0 && !s.end.empty())
            GetErrorInfoSTL(s.end, s.details, 3000, nullptr);
        return s;
    });
    // A wait that ended without an answer shows no window, because it is not known whether the
    // cube took the option.
    if (set && StatusOf(set->result) != 0)
        CanvasPrompts::Instance().ShowDeviceErrors(set->result, set->details);
}

} // namespace wallview::options
