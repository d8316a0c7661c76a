// The preview plug-in interface: what the preview service and its preview
// plug-ins ("plugins/*Protocal*.so" beside the service) share. A plug-in
// exports the C entry points below under exactly these names; records and
// sinks cross by pointer, so host and plug-ins are built against these
// declarations and this library's type information (it is shared, with
// default visibility). A plug-in never includes the service's sources.
//
// Handles are 32-bit values the plug-in chooses; the host only keeps and
// gives them back. A plug-in that keeps an IPluginEvent beyond a call takes a
// reference (AddRef) and gives it back with Release. The parameter tables of
// a signal record may hold stored device credentials: a plug-in passes them
// to its device and never logs or answers them.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_VideoImage/VideoImage.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

// The sink a plug-in instance delivers to (slot order is the contract).
class PLEXA_API IPluginEvent : public IPluginObject {
public:
    ~IPluginEvent() override;
    // One picture (kind 0) or a kind without picture; header non-zero marks
    // a picture only viewers that had no regular picture yet need. The image
    // is valid during the call. 0 while the host holds the sink, -1 after.
    virtual int OnVideoImage(int kind, IVideoImage *image, int header) = 0;
    // A message for the viewers: kind 0 success result, 1 result (status a,
    // module b), 2 data message (code a, b bytes at data); extra passed on.
    virtual void OnMessage(int kind, int a, int b, void *data, int extra) = 0;
};

// A region of a picture in fractions of its size.
struct Normalized_Region {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

using PreviewParamTable = std::map<std::wstring, std::wstring>;

// One source of a wall echo; its model is the model of the source's
// processor, its rectangle the columns and rows it covers (inclusive).
class PLEXA_API WALL_ECHO_SRC_RESOURCE : public BASE_DEVICE_RESOURCE {
public:
    ~WALL_ECHO_SRC_RESOURCE() override;
    std::wstring label;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    PreviewParamTable options;
    PreviewParamTable params;
};

// A wall echo: the wall's screen grid and the sources on it. An entry 255 in
// `channels` marks the old echo of the Noxa 3000 family.
class PLEXA_API VPWallEcho {
public:
    virtual ~VPWallEcho();
    std::wstring label;
    std::int32_t kind = 0;
    std::wstring wallId;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameRate = 0;
    std::int32_t mergeMode = 0; // > 0: the sources' parts are merged into one picture
    std::list<WALL_ECHO_SRC_RESOURCE> sources;
    std::list<std::int32_t> channels;
    std::int32_t flags = 0;
};

// The record of one previewable signal: the signal resource's fields, the
// model of the processor whose input it feeds, its signal output, its
// parameters, and its own model when it has one (then ownParams count).
class PLEXA_API PREVIEW_SIGNAL_RECORD : public TVK_RESOURCE {
public:
    ~PREVIEW_SIGNAL_RECORD() override;
    std::wstring processorModel;
    std::int32_t signalOutput = 0;
    PreviewParamTable params;
    std::int32_t ownModelFlag = 0;
    std::wstring ownModel;
    PreviewParamTable ownParams;
    // The table the own-model flag selects.
    const PreviewParamTable &Params() const { return ownModelFlag ? ownParams : params; }
};

// Entry points (C linkage), in the order the host looks them up.
extern "C" {
using Dll_Protocal_Init_t = int (*)();
using Dll_Protocal_Uninit_t = void (*)();
// Appends every model name the plug-in serves.
using Dll_Protocal_Name_t = int (*)(std::list<std::wstring> *names);
using Dll_Protocal_CreateEchoInstance_t = int (*)(std::uint32_t *handle, const VPWallEcho *echo, unsigned index,
                                                  IPluginEvent *sink);
using Dll_Protocal_DestroyEcho_t = void (*)(std::uint32_t handle, IPluginEvent *sink);
using Dll_Protocal_CreatePreviewInstance_t = int (*)(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD *record,
                                                     IPluginEvent *sink);
using Dll_Protocal_DestroyPreview_t = void (*)(std::uint32_t handle);
// Bound and kept by the host, never called.
using Dll_Protocal_Zoom_t = int (*)(std::uint32_t handle, const Normalized_Region *region);
// The instance count of a merged echo.
using Dll_Protocal_Query_t = int (*)(const VPWallEcho *echo, unsigned *count);
}

namespace previewapi {
inline constexpr const char *kInit = "Dll_Protocal_Init";
inline constexpr const char *kUninit = "Dll_Protocal_Uninit";
inline constexpr const char *kName = "Dll_Protocal_Name";
inline constexpr const char *kCreateEcho = "Dll_Protocal_CreateEchoInstance";
inline constexpr const char *kDestroyEcho = "Dll_Protocal_DestroyEcho";
inline constexpr const char *kCreatePreview = "Dll_Protocal_CreatePreviewInstance";
inline constexpr const char *kDestroyPreview = "Dll_Protocal_DestroyPreview";
inline constexpr const char *kZoom = "Dll_Protocal_Zoom";
inline constexpr const char *kQuery = "Dll_Protocal_Query";
} // namespace previewapi
