// How the outcome of a driver request reaches its requester: the completion
// routines of the request kinds, each moving a finished request's status
// record into the caller's output places. They are plain functions over the
// records; the driver instance hears of window outcomes through a callback.
#pragma once

#include "PS_Status.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace psdk {

// Low status 0 or 1 of the request's root node.
bool RequestSucceeded(const OUT_STATUS &request);

// The request's root node, named like the caller's, replaces the caller's node.
void CompleteStatusOnly(StatusNode &caller, OUT_STATUS &request);

// (successful, requested window id, device window id): told to the driver.
using WindowOutcome = std::function<void(bool, int, int)>;
// The device's window id is "WinID" of the answer, else the requested id;
// a device id of 0 marks the caller's node (0x80000003, 0x20001). A caller's
// node that already carries a module code keeps it.
void CompleteOpenWindow(StatusNode &caller, int requestedId, OUT_STATUS &request, const WindowOutcome &outcome);

// Channel commands report their status as it is: a failure (4101 included)
// stays a failure.
void CompleteChannelCommand(StatusNode &caller, OUT_STATUS &request);

void CompleteXmlQuery(StatusNode &caller, std::wstring &text, OUT_STATUS &request);
void CompleteOptionList(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request);
// Fills the options the caller named from the answer's pairs ("M.GetAllOption":
// every pair; "DesktopMode": it and every pair left behind it). An empty list
// is filled by `declared` (the answer layout's declared options) first.
void CompleteOptionQuery(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request,
                         const std::function<void(std::vector<ResultItem> &)> &declared = {});
void CompleteEncoderUrlMap(std::map<int, std::wstring> &urls, const OUT_STATUS &request);
void CompleteEchoUrl(StatusNode &caller, std::wstring &text, OUT_STATUS &request);

} // namespace psdk
