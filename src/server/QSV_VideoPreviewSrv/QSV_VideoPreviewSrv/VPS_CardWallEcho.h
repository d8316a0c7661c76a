// The whole-wall echo of a 600-series processor's echo card, served inside
// the service as a preview plug-in of its own (the PreviewPluginApi entry
// points are plain functions here, no library): no plug-in library serves
// those processors, and the running 600-series echo server already receives
// every picture of the card. An echo instance stands for one source of a
// wall; a source that is the processor the echo server shows gets each of
// the card's pictures, as the card sent it (JPEG), and hands it to its agent.
// A source the card does not show is refused (0x2008).
//
// Threads: instances are made and ended on the command pool and by the
// idle-echo watcher; pictures come on the echo server's distribution thread
// (DeliverCardPicture). One lock guards the instance table; the agents are
// called outside it, each with a reference of its own.
#pragma once

#include "VPS_PreviewPlugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vps {

inline constexpr std::uint32_t kStatusSourceNotShown = 0x2008;

// The entry points of the in-process card echo (one table for the process).
std::shared_ptr<PreviewPluginApi> CardWallEchoApi();
// Whether the card echo serves a source of this model (the 600 series).
bool CardWallEchoServes(const std::wstring &model);
// One picture of the card, showing the processor: every instance of a
// source on that processor gets it. The number of instances reached.
int DeliverCardPicture(const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg, int width, int height,
                       int number);
std::size_t CardEchoInstanceCount();

} // namespace vps
