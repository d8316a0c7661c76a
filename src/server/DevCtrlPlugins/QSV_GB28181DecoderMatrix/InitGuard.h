// The start of the plug-in as its InitDevCtrlDll export runs it: no
// exception leaves the export, and one that is thrown counts as a start that
// failed, so the master does not load a plug-in left half made.
#pragma once

namespace gbdecoder {

template <class Init> bool InitGuarded(Init init) noexcept
{
    try {
        return init();
    } catch (...) {
        return false;
    }
}

} // namespace gbdecoder
