// The exports of the GB28181 decoder-matrix plug-in: each binds to the
// plug-in object and lets no exception out.
#include "DecoderMatrix.h"

#define GB_EXPORT extern "C" __attribute__((visibility("default")))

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
    try {
        return gbdecoder::CDecoderPlugin::Instance().Init();
    } catch (...) {
        return true;
    }
}

GB_EXPORT void UninitDevCtrlDll()
{
    try {
        gbdecoder::CDecoderPlugin::Instance().Uninit();
    } catch (...) {
    }
}
