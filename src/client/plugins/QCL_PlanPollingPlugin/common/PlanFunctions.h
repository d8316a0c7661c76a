// What the plan pane, the plan editor and the run dialog share about plans:
// new ids, the texts of a plan step's kind and target, a delay as a
// duration text ("2 hours", "90 secs"; whole units only), the delay presets
// of the editor, the walls and modes a plan refers to, and the local time a
// plan is scheduled at.
// Any thread, except that the look-ups in the local store may ask the
// master on a miss (call them on a request worker where that matters).
#pragma once

#include <QSV_CommonHelper/SystemTime.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace planplugin {

// Plan-event codes of a step.
enum PlanStep : int { kStepNone = 0, kStepPowerOn = 1, kStepPowerOff = 2, kStepDelay = 3, kStepApplyMode = 4,
                      kStepOpticsMode = 5 };

struct DelayPreset {
    const wchar_t *text;
    std::uint32_t milliseconds;
};
// The editor's fourteen delays, "1 sec" to "1 day".
extern const std::array<DelayPreset, 14> kDelayPresets;

// Target id -> record; ordered by the id's code units.
using PlanResourceMap = std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>>;

// A new UUID text (lower case, 8-4-4-4-12); false only when none can be made.
bool CreateUuidString(std::wstring &out);
// ResourceType2Str(type), "." and a new UUID text.
std::wstring MakeNewResourceID(int type);
// The localised name of a step's kind; empty for None and unknown codes.
std::wstring PlanStepTypeText(const PLAN_EVENT &step);
// The target's name for mode and wall steps (empty when not in the map),
// the delay as a duration text for the others.
std::wstring PlanStepTargetText(const PLAN_EVENT &step, const PlanResourceMap &resources);
// The same, with a mode or wall step whose target the store no longer holds
// (deleted since) named as deleted ("Deleted mode", "Deleted wall"), never
// by its bare id; empty only for a step without a target.
std::wstring PlanStepTargetOrMissingText(const PLAN_EVENT &step, const PlanResourceMap &resources);
// A delay as the presets name it, else the largest whole unit of day, hour,
// minute and second ("%d days" ...), "0 secs" for a part of a second.
std::wstring DelayText(std::uint32_t milliseconds);
// The "OpticsModeSwitch" value of an optics step's type: "OpticsMode.Custom1"
// .. "OpticsMode.Custom10" for a type whose text before the first '-' is
// "1".."10", else empty (nothing to send).
std::wstring OpticsStepOption(const std::wstring &opticsType);
// The walls (power and optics steps) and modes (apply steps) of a plan,
// from the local store; the first record of an id stays.
void CollectPlanResources(const PLAN_RESOURCE &plan, PlanResourceMap &out);
// The plan's scheduled time in local time: the stored UTC text converted
// ("YYYY-MM-DD HH:MM:SS", also with '/' between the date's fields, or a
// weekly plan's "HH:MM:SS", taken on today's UTC date); for a
// weekly plan (repeat, not manual) today's local date with that time of day.
// An empty text, or one that does not convert (logged), gives now. A null
// plan leaves out as it is.
void GetPlanScheduleTime(const PLAN_RESOURCE *plan, SYSTEMTIME &out);

} // namespace planplugin
