// The exports of the GB28181 decoder-matrix plug-in: each binds to the
// plug-in object and lets no exception out.
#include "DecoderMatrix.h"
#include "InitGuard.h"

#define GB_EXPORT extern "C" __attribute__((visibility("default")))

// The master hands every plug-in the serial relay's address; the decoder is
// reached through the GB28181 service's command port, never through a serial
// port, so nothing is kept.
GB_EXPORT void DllSetHAlvo(const std::wstring &, int) {}

GB_EXPORT const wchar_t *DllGetDeviceModel() { return gbdecoder::kModel; }

GB_EXPORT devctl::CDeviceController *DllCreateController(const devctl::ResourceRef &device)
{
    try {
        return gbdecoder::CDecoderPlugin::Instance().CreateController(device);
    } catch (...) {
        return nullptr;
    }
}

GB_EXPORT bool InitDevCtrlDll(int)
{
    // An exception leaves the plug-in half made: it is not loaded.
    return gbdecoder::InitGuarded([] { return gbdecoder::CDecoderPlugin::Instance().Init(); });
}

GB_EXPORT void UninitDevCtrlDll()
{
    try {
        gbdecoder::CDecoderPlugin::Instance().Uninit();
    } catch (...) {
    }
}
