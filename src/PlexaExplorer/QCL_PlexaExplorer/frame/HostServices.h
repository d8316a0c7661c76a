// The frame's host services behind the exports: the default window caption
// settings of a target. UI thread only.
#pragma once

class QWidget;

namespace explorer {

// Loads the target's record ("#OSD" for null or empty: the global default,
// else target + "#OSD"; a refused load shows the failure dialog and no
// dialog), shows the settings in the XML configuration dialog and at OK
// saves them with "Global" "true" for the global default, else "false" (a
// refused save shows the failure dialog). 1 when saved, 0 otherwise.
int RunDefaultCaptionSettings(const wchar_t *target, QWidget *parent);

} // namespace explorer
