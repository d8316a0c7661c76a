// What the USB and network sending-box dialogs share: the built-in test
// patterns (a code per pattern, shown by the language text of its key), the
// reported light modes behind the mode box, the remembered brightness and
// colour temperature of a wall ("LED-USB-CFG-" + wall id) and the one device
// option write whose failure shows the per-device result window.
//
// The texts: any thread once the language is loaded; the rest GUI thread.
#pragma once

#include "LedRecords.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

namespace wallview::led {

// The fifteen patterns in code order: (code "0" to "14", language key).
const std::vector<std::pair<std::wstring, std::wstring>> &TestPatterns();
// The text a pattern is shown with: its key's language text, the key itself
// where the language has none.
std::wstring TestPatternText(const std::wstring &key);
// The code of a shown text, compared without regard to case with the
// patterns' texts in code order; empty when it names none.
std::wstring TestPatternCode(const std::wstring &text);

// The integer value of a text's leading decimal number (after blanks, with
// a sign; 0 for none), kept within the 32-bit range.
int LeadingInt(const std::wstring &text);

// The light modes a sending box reported and the mode box they fill: the
// four known types (protect, normal, high, custom) by their language texts,
// each keeping the value it was reported with; the box entry of each record
// (the entry added last before it; -1 before the first).
class LightModes {
public:
    // Reads a reported list into the box; false (box and values unchanged)
    // when it holds no record. `custom` gets the custom mode's value when
    // one is reported (its entry is then selected), else stays unset.
    bool Fill(const std::wstring &reported, QComboBox *box, std::optional<std::wstring> &custom);
    // The value of the chosen entry's mode (empty when none), and whether it
    // is the custom mode.
    std::wstring ValueOf(const QComboBox *box, bool &isCustom) const;
    // The bounds of the mode of box entry `index` as reported; `fallback`
    // when it reported none; false when the entry has no record.
    bool Bounds(int index, std::pair<int, int> fallback, std::pair<int, int> &bounds) const;
    void SetCustomValue(const std::wstring &value);
    // The custom value typed in `edit` when a mode entry is chosen, it has a
    // record and the value lies within its bounds; else the empty-input or
    // out-of-range message (the focus moved to the box or the edit).
    std::optional<std::wstring> TypedCustom(QWidget *dialog, QComboBox *box, QLineEdit *edit,
                                            std::pair<int, int> fallback) const;

private:
    std::list<LED_LIGHTMODE_RANGE> m_reported;
    std::map<int, LED_LIGHTMODE_RANGE> m_byIndex;
    std::map<std::wstring, std::wstring> m_values; // mode type (lower case) -> value
};

// The remembered brightness and colour temperature of a wall (nothing for
// an empty wall id or a failed load), and their store when the dialog ends
// (a refusal shows the generic result window).
std::optional<LED_BRIGHT_KTEMP> LoadRememberedBrightKTemp(pluginkit::RequestWorker &worker, QWidget *dialog,
                                                          const std::wstring &wallId);
void SaveRememberedBrightKTemp(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                               const LED_BRIGHT_KTEMP &values);

// How long an LED window waits for the master's answer to a request that
// reaches a sending box or a controller: the master's sending-box library
// waits for a box up to 15 s (its longest exchange wait, "senderTimeout"),
// asks the boxes of a wall at once (so a wall with several silent boxes
// waits once) and does not wait again for a box that stayed silent that
// long in the rest of the request; a Y6 box's answer is waited for 2 s, and
// a USB controller's under the controller's lock; the rest is margin. A
// shorter wait would give up on an answer that names the silent box while
// the master is still waiting for it. Every LED dialog's request that
// reaches the library (the Y6 and USB dialogs' too) waits this long.
inline constexpr unsigned kLedAnswerWaitMs = 20000;
// How long a power command of an LED wall waits for the master: the
// library switches the wall's power switches one after the other, paced by
// its "switchInterval" (at most 2 s), and refuses a wall of more than 32;
// its 16 s request deadline is moved on by each pause, so the answer comes
// within 16 s + 31 pauses of 2 s (the library's kPowerDeadlineMs, 78 s).
// The 4 s margin is kLedAnswerWaitMs's.
inline constexpr unsigned kLedPowerWaitMs = 16000 + 31 * 2000 + 4000;

// One device option to the LED controller (a cube of the wall, or another
// device of `type`); a failure shows the per-device result window. True when
// the status is 0.
bool SendLedOption(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                   const std::wstring &controllerId, const DEVICE_OPTION_VALUE &option, unsigned timeoutMs,
                   TVK_RES_TYPE type = RT_CUBE);
// The closing "keep the settings" command of the adjustment dialogs (waiting
// kLedAnswerWaitMs). A
// controller that answers for each item that it has no such setting keeps
// what it is sent as it is sent: nothing to keep, nothing shown, true. Any
// other refusal says that the settings were not kept, then shows the
// per-device result window; false.
bool KeepLedSettings(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                     const std::wstring &controllerId, const DEVICE_OPTION_VALUE &option, TVK_RES_TYPE type);
// True when every failed item of `items` is a setting the controller does
// not have (and at least one failed).
bool OnlyMissingSettings(const std::list<OPERATION_ERROR_INFO> &items);
// Reads options of the controller (`request`: keys, each followed by its
// argument where it has one); a failure shows the per-device result window
// and gives nothing.
std::optional<std::list<DEVICE_OPTION_ITEM>> ReadLedOptions(pluginkit::RequestWorker &worker, QWidget *dialog,
                                                             const std::wstring &wallId, const std::wstring &unitId,
                                                             const std::list<std::wstring> &request, unsigned timeoutMs,
                                                             TVK_RES_TYPE type = RT_CUBE);
// The value of the first non-empty answer of `key` (without regard to case).
std::optional<std::wstring> AnswerOf(const std::list<DEVICE_OPTION_ITEM> &devices, const std::wstring &key);

} // namespace wallview::led
