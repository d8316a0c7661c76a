// The exports of the GB28181 preview plug-in: each binds to the manager and
// lets no exception out.
#include "PreviewMgr.h"

// Unmangled names and default visibility let the host look the exports up by name, even in a build
// that hides symbols. The calls share one manager, so a handle from a create call is what the
// destroy call takes.
#define GB_EXPORT extern "C" __attribute__((visibility("default")))

GB_EXPORT int Dll_Protocal_Init()
{
    try {
        return gbpreview::CGB28181Mgr::Instance().Init();
    } catch (...) {
        return -1;
    }
}

GB_EXPORT void Dll_Protocal_Uninit()
{
    try {
        gbpreview::CGB28181Mgr::Instance().Uninit();
    } catch (...) {
    }
}

GB_EXPORT int Dll_Protocal_Name(std::list<std::wstring> *names)
{
    // A null list gives 0, the same value as a caught exception.
    if (!names)
        return 0;
    try {
        return gbpreview::CGB28181Mgr::Instance().Names(*names);
    } catch (...) {
        return 0;
    }
}

GB_EXPORT int Dll_Protocal_CreatePreviewInstance(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD *record,
                                                 IPluginEvent *sink)
{
    // Checked here because the record is passed on by reference; CreatePreview itself rejects a
    // null handle or sink.
    if (!record)
        return -1;
    try {
        return gbpreview::CGB28181Mgr::Instance().CreatePreview(handle, *record, sink);
    } catch (...) {
        return -1;
    }
}

GB_EXPORT void Dll_Protocal_DestroyPreview(std::uint32_t handle)
{
    try {
        gbpreview::CGB28181Mgr::Instance().DestroyPreview(handle);
    } catch (...) {
    }
}
