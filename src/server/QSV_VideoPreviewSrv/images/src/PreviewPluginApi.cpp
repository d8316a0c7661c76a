// The plug-in interface's types (see PreviewPluginApi.h): their type
// information lives here, once, for the service and its plug-ins.
#include <QSV_VideoImage/PreviewPluginApi.h>

IPluginEvent::~IPluginEvent() = default;
WALL_ECHO_SRC_RESOURCE::~WALL_ECHO_SRC_RESOURCE() = default;
VPWallEcho::~VPWallEcho() = default;
PREVIEW_SIGNAL_RECORD::~PREVIEW_SIGNAL_RECORD() = default;
