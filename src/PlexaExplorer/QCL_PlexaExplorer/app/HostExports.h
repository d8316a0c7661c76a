// The client program's exports for its libraries and plug-ins (their types
// are the explorer helper's HostApi.h; callers find them by name with
// plexa::os::FindHostSymbol and do nothing when a name is missing), and the
// interface through which the exports reach the main frame without this
// layer knowing the frame: the frame installs itself once it is made and
// withdraws before it goes. Without a frame the window exports write
// nothing and do nothing.
//
// GetBaudRate and GetSeriPort keep their lists under one lock and may be
// called on any thread; GetSeriPort asks the master and waits (up to
// 3000 ms): the host never calls it on the UI thread. The window exports
// are for the UI thread. No exception leaves an export.
#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace explorer {

class IHostFrame {
public:
    // The main window's rectangle in screen coordinates.
    virtual QRect HostWindowRect() const = 0;
    // The logged-in user's password as the frame holds it.
    virtual std::wstring HostUserPassword() const = 0;
    // Restarts with the current login (queued on the UI thread).
    virtual void HostRestart(const std::wstring *scene, bool close) = 0;
    // The default window caption settings of a target (null or empty: the
    // global default); returns when the dialog has closed.
    virtual int HostDefaultCaption(const wchar_t *target) = 0;
    // The audio bar: made on the first call, updated, titled, shown or hidden.
    virtual void HostSetAudioValue(const std::wstring &wallId, unsigned windowId, const std::wstring &caption,
                                   bool show, int current, int minimum, int maximum, int defaultValue, int mute,
                                   bool playing) = 0;
    // The bar's mute button (nothing without a bar).
    virtual void HostSetAudioMuteVisible(bool visible) = 0;
    virtual bool HostAudioBarVisible() const = 0;
    // The playback time dialog, modal (begin and end in and out).
    virtual void HostPlaybackTime(const std::wstring &resourceId, const std::wstring &stream, std::int64_t *begin,
                                  std::int64_t *end) = 0;

protected:
    ~IHostFrame() = default;
};

void SetHostFrame(IHostFrame *frame);
IHostFrame *HostFrame();

// Tests: the serial-port request (ports, address, time-out in ms) in place
// of the master's; null restores it. The lists are forgotten.
using ComPortLister = std::function<std::uint64_t(std::list<std::wstring> *ports, const std::wstring &address,
                                                  unsigned timeoutMs)>;
void ReplaceComPortLister(ComPortLister lister);

} // namespace explorer
