// The command buffer of the drivers and device plug-ins: a copy of the bytes
// of one command, data null when empty, created with one reference. It is
// the layer's byte buffer under the name those callers use.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

using CCmdBuffer = CVMemoryBuffer;
