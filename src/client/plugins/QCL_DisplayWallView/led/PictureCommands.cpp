// The sending-box test patterns (see PictureCommands.h).
#include "PictureCommands.h"

#include <algorithm>
#include <climits>
#include <cwctype>

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCL_SoftwareUI/Types.h>

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <cwctype>

namespace wallview::led {

// Turns the shared parts of the LED sending-box dialogs into plain calls: pattern texts become
// codes and back, reported light modes fill a box and check typed values, and device requests run
// on a worker. Each request function passes a job to AwaitOnWorker, gets an optional back and
// gives up quietly when it is empty; a bad status leads to a message instead. LightModes keeps
// what Fill read, so its lookups have something to find only after a successful Fill, apart from a
// value stored through SetCustomValue. The pattern table is built once, so references to it stay
// valid.
const std::vector<std::pair<std::wstring, std::wstring>> &TestPatterns()
{
    static const std::vector<std::pair<std::wstring, std::wstring>> patterns = {
        {L"0", L"IDC_TESTTINGMODE_NOMOAL_STR"},
        {L"1", L"IDC_TESTTINGMODE_RED_STR"},
        {L"2", L"IDC_TESTTINGMODE_GREEN_STR"},
        {L"3", L"IDC_TESTTINGMODE_BLUE_STR"},
        {L"4", L"IDC_TESTTINGMODE_WHITE_STR"},
        {L"5", L"IDC_TESTTINGMODE_ROWWHITE_STR"},
        {L"6", L"IDC_TESTTINGMODE_COLMOVEWHITE_STR"},
        {L"7", L"IDC_TESTTINGMODE_COLMOVELEFT_STR"},
        {L"8", L"IDC_TESTTINGMODE_COLMOVERIGHT_STR"},
        {L"9", L"IDC_TESTTINGMODE_DOWNMOVEWHITEGRI_STR"},
        {L"10", L"IDC_TESTTINGMODE_CHANGERED_STR"},
        {L"11", L"IDC_TESTTINGMODE_CHANGEGREEN_STR"},
        {L"12", L"IDC_TESTTINGMODE_CHANGGEBULE_STR"},
        {L"13", L"IDC_TESTTINGMODE_CHANGGEWHITE_STR"},
        {L"14", L"IDC_TESTTINGMODE_BLACK_STR"},
    };
    return patterns;
}

// The key is passed as its own fallback, so a pattern without a language text still has something
// to show and TestPatternCode can still find it.
std::wstring TestPatternText(const std::wstring &key) { return options::Text(key.c_str(), key.c_str()); }

// Searches by the texts of the language loaded now, so a text kept from another language may find
// nothing. When two patterns share a text, the one earlier in the table wins.
std::wstring TestPatternCode(const std::wstring &text)
{
    const QString shown = QString::fromStdWString(text);
    for (const auto &[code, key] : TestPatterns())
        if (shown.compare(QString::fromStdWString(TestPatternText(key)), Qt::CaseInsensitive) == 0)
            return code;
    return {};
}

// Reads blanks, one optional sign, then digits up to the first other character: " -12abc" gives
// -12, while "abc" and "" give 0. A caller can't tell a typed 0 from text without a number.
int LeadingInt(const std::wstring &text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus sets the flag.
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long v = 0;
    // The sum is capped at INT_MAX + 1 on each digit, so a long digit string can't overflow it.
    // The one extra step is needed for the negative side: "-2147483648" must reach INT_MIN. The
    // final clamp brings a positive 2147483648 back to INT_MAX.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        v = std::min<long long>(v * 10 + (text[i] - L'0'), static_cast<long long>(INT_MAX) + 1);
    v = negative ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

namespace {
// Pairs a reported type name with the language key of its text. The type name also serves as the
// fallback text and as the box entry's data, which ValueOf reads back.
struct KnownMode {
    const wchar_t *type, *key;
};
constexpr KnownMode kModes[] = {{L"LightMode_PROTECT", L"IDS_LIGHTMODE_PROTECT"},
                                {L"LightMode_NORMAL", L"IDS_LIGHTMODE_NORMAL"},
                                {L"LightMode_HIGH", L"IDS_LIGHTMODE_HIGH"},
                                {L"LightMode_CUSTOM", L"IDS_LIGHTMODE_CUSTOM"}};
constexpr wchar_t kCustomMode[] = L"LightMode_CUSTOM";

// The keys of m_values go through this when stored and when looked up; a key stored without it
// would not be found if its case differed.
std::wstring Lower(std::wstring s)
{
    for (wchar_t &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}
} // namespace

// Rebuilds the box from the reported list and stores each known mode's value and record for
// ValueOf and Bounds. `custom` is written only when a custom mode is met, so the caller's earlier
// content otherwise stays.
bool LightModes::Fill(const std::wstring &reported, QComboBox *box, std::optional<std::wstring> &custom)
{
    // Parsed into a local list first, so a text without records leaves the members and the box as
    // they were.
    std::list<LED_LIGHTMODE_RANGE> read;
    LoadLightModeRangeList(reported, read);
    if (read.empty())
        return false;
    m_reported = std::move(read);
    box->clear();
    m_byIndex.clear();
    // `last` is the entry added most recently and `chosen` the custom one. Qt selects the first
    // item added to an empty box by itself, so -1 must be set explicitly at the end to show no
    // choice.
    int last = -1, chosen = -1;
    for (const LED_LIGHTMODE_RANGE &mode : m_reported) {
        for (const KnownMode &known : kModes)
            if (IsSameTextNoCase(mode.strModeType, known.type)) {
                box->addItem(options::QText(known.key, known.type), QString::fromWCharArray(known.type));
                last = box->count() - 1;
                m_values[Lower(known.type)] = mode.curValue;
                if (IsSameTextNoCase(mode.strModeType, kCustomMode)) {
                    custom = mode.curValue;
                    chosen = last;
                }
            }
        // A record of an unknown type adds no entry and comes here with the previous index. As
        // emplace keeps an existing key, it can't displace the record of that entry: for normal,
        // unknown, high, entry 0 keeps normal and entry 1 gets high. An unknown record ahead of
        // the known ones lands under -1.
        m_byIndex.emplace(last, mode);
    }
    // Only the custom mode is chosen for the operator; the box otherwise
    // shows no choice until one is made.
    box->setCurrentIndex(chosen);
    return true;
}

std::wstring LightModes::ValueOf(const QComboBox *box, bool &isCustom) const
{
    // The type comes from the entry's data, not its shown text, so the language doesn't matter.
    // With nothing chosen the data is empty, which is not the custom mode and finds no value.
    const std::wstring type = box->currentData().toString().toStdWString();
    isCustom = IsSameTextNoCase(type, kCustomMode);
    const auto it = m_values.find(Lower(type));
    return it == m_values.end() ? std::wstring() : it->second;
}

// Goes from the box index to the record's type, then takes the limits of the first reported record
// of that type, read with LeadingInt. `bounds` is left alone when the index has no record.
bool LightModes::Bounds(int index, std::pair<int, int> fallback, std::pair<int, int> &bounds) const
{
    const auto entry = m_byIndex.find(index);
    if (entry == m_byIndex.end())
        return false;
    bounds = fallback;
    for (const LED_LIGHTMODE_RANGE &mode : m_reported)
        if (IsSameTextNoCase(mode.strModeType, entry->second.strModeType)) {
            bounds = {LeadingInt(mode.min), LeadingInt(mode.max)};
            break;
        }
    return true;
}

// Replaces the value that ValueOf gives for the custom mode; the reported records, and with them
// the bounds, don't change.
void LightModes::SetCustomValue(const std::wstring &value) { m_values[Lower(kCustomMode)] = value; }

// Checks in the order choice, record, range, and stops at the first that fails. Both limits are
// allowed values: with 10 to 100, the texts "10" and "100" pass and "101" brings the message.
std::optional<std::wstring> LightModes::TypedCustom(QWidget *dialog, QComboBox *box, QLineEdit *edit,
                                                    std::pair<int, int> fallback) const
{
    const int index = box->currentIndex();
    if (index < 0) {
        CanvasPrompts::Instance().MessageBox(dialog, options::Text(L"IDS_STR_EMPTYINPUT", L"The input is empty."), L"",
                                             ui::MB_OK);
        box->setFocus();
        return std::nullopt;
    }
    std::pair<int, int> bounds;
    // Each entry that Fill adds has a record, so this stops only for entries that came into the
    // box another way. No message is shown here.
    if (!Bounds(index, fallback, bounds))
        return std::nullopt;
    const std::wstring typed = edit->text().toStdWString();
    const int n = LeadingInt(typed);
    if (n > bounds.second || n < bounds.first) {
        CanvasPrompts::Instance().MessageBox(
            dialog,
            options::Format(options::Text(L"IDC_ERROR_OVERRANGE", L"The value must lie between %d and %d."),
                            bounds.first, bounds.second),
            L"", ui::MB_OK);
        edit->setFocus();
        return std::nullopt;
    }
    return typed;
}

// Fetches one item by the wall's key and gives the first record in it.
std::optional<LED_BRIGHT_KTEMP> LoadRememberedBrightKTemp(pluginkit::RequestWorker &worker, QWidget *dialog,
                                                          const std::wstring &wallId)
{
    if (wallId.empty())
        return std::nullopt;
    const std::wstring key = UsbConfigKey(wallId);
    // The job captures its own copy of the key and returns the list by value, so it shares no
    // locals with the GUI thread.
    const auto items = options::AwaitOnWorker<std::list<USER_CUSTOM_DATA>>(worker, dialog, dialog, [key] {
        std::list<USER_CUSTOM_DATA> got;
        LoadCustomData(kCustomDataSection, {key}, &got, true, 3000, nullptr);
        return got;
    });
    if (!items)
        return std::nullopt;
    // The first item with the wall's key decides: if its data holds no record, the search ends
    // there without looking at later items.
    for (const USER_CUSTOM_DATA &item : *items)
        if (IsSameTextNoCase(item.oid, key)) {
            std::list<LED_BRIGHT_KTEMP> list;
            LoadBrightKTempList(item.data, list);
            if (!list.empty())
                return list.front();
            break;
        }
    return std::nullopt;
}

// The counterpart of LoadRememberedBrightKTemp: it writes a one-record list under the same key and
// section, so a change to either must be made in both.
void SaveRememberedBrightKTemp(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                               const LED_BRIGHT_KTEMP &values)
{
    if (wallId.empty())
        return;
    USER_CUSTOM_DATA item;
    item.oid = UsbConfigKey(wallId);
    item.data = SaveBrightKTempList({values});
    const auto saved = options::AwaitOnWorker<std::uint64_t>(
        worker, dialog, dialog, [item] { return SaveCustomData(kCustomDataSection, {item}, 3000, nullptr); });
    // An empty result means that the wait gave no answer, so there is no status to show.
    if (saved && options::StatusOf(*saved) != 0)
        CanvasPrompts::Instance().ShowError(*saved);
}

namespace {
// The LED library's status of an item for a setting the controller does not
// have (nothing was set): status 13 of its module 0xA0001. A network LED wall
// has no "keep the parameters" command; what it is sent takes effect at once.
constexpr std::uint64_t kNoSuchSetting = (std::uint64_t(0xA0001) << 32) | 13;
} // namespace

// The whole 64-bit status is compared, so a 13 from another module counts as a real failure. Items
// {0, kNoSuchSetting} give true; {kNoSuchSetting, another error} gives false.
bool OnlyMissingSettings(const std::list<OPERATION_ERROR_INFO> &items)
{
    bool failed = false;
    for (const OPERATION_ERROR_INFO &item : items) {
        if (options::StatusOf(item.status) == 0)
            continue;
        if (item.status != kNoSuchSetting)
            return false;
        failed = true;
    }
    // Stays false for an empty list or one of successes only, so KeepLedSettings does not take a
    // failure without details for a missing setting.
    return failed;
}

bool KeepLedSettings(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                     const std::wstring &controllerId, const DEVICE_OPTION_VALUE &option, TVK_RES_TYPE type)
{
    struct Answer {
        std::uint64_t result = 0;
        std::list<OPERATION_ERROR_INFO> details;
    };
    // The error details are a second request that can block for up to 3 seconds, so they are
    // fetched in the same job, off the GUI thread, and only when the write failed and left an
    // `end` to ask with.
    const auto a = options::AwaitOnWorker<Answer>(worker, dialog, dialog, [wallId, controllerId, option, type] {
        Answer out;
        std::wstring end;
        out.result = SetDeviceOption(wallId, controllerId, type, L"", {option}, end, kLedAnswerWaitMs, nullptr);
        if (options::StatusOf(out.result) != 0 && !end.empty())
            GetErrorInfoSTL(end, out.details, 3000, nullptr);
        return out;
    });
    if (!a)
        return false;
    if (options::StatusOf(a->result) == 0 || OnlyMissingSettings(a->details))
        return true;
    // The plain warning comes first, to say what the refusal means for the settings, and the
    // result per device follows.
    CanvasPrompts::Instance().MessageBox(
        dialog,
        options::Text(L"IDS_STR_LED_SETTINGS_NOT_KEPT",
                      L"The LED controller did not keep the settings applied here: it may lose them when it restarts."),
        L"", ui::MB_OK | ui::MB_ICONWARNING);
    CanvasPrompts::Instance().ShowDeviceErrors(a->result, a->details);
    return false;
}

// Sends a single option and waits up to `timeoutMs`. False covers both a wait without an answer,
// which shows nothing here, and a refusal, which is shown.
bool SendLedOption(pluginkit::RequestWorker &worker, QWidget *dialog, const std::wstring &wallId,
                   const std::wstring &controllerId, const DEVICE_OPTION_VALUE &option, unsigned timeoutMs,
                   TVK_RES_TYPE type)
{
    // The `end` text travels back with the status because the failure window needs both.
    struct Answer {
        std::uint64_t result = 0;
        std::wstring end;
    };
    const auto a = options::AwaitOnWorker<Answer>(worker, dialog, dialog, [wallId, controllerId, option, timeoutMs, type] {
        Answer out;
        out.result = SetDeviceOption(wallId, controllerId, type, L"", {option}, out.end, timeoutMs, nullptr);
        return out;
    });
    if (!a)
        return false;
    if (options::StatusOf(a->result) == 0)
        return true;
    options::ShowDeviceFailure(worker, dialog, a->result, a->end);
    return false;
}

// An answered request can still give an empty list, which is a success; nullopt is kept for no
// answer or a bad status.
std::optional<std::list<DEVICE_OPTION_ITEM>> ReadLedOptions(pluginkit::RequestWorker &worker, QWidget *dialog,
                                                             const std::wstring &wallId, const std::wstring &unitId,
                                                             const std::list<std::wstring> &request, unsigned timeoutMs,
                                                             TVK_RES_TYPE type)
{
    struct Answer {
        std::uint64_t result = 0;
        std::wstring end;
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    const auto a = options::AwaitOnWorker<Answer>(worker, dialog, dialog, [wallId, unitId, request, timeoutMs, type] {
        Answer out;
        out.result = GetDeviceOption(wallId, unitId, type, L"", request, out.devices, out.end, timeoutMs, nullptr);
        return out;
    });
    if (!a)
        return std::nullopt;
    if (options::StatusOf(a->result) != 0) {
        options::ShowDeviceFailureOnceUp(worker, dialog, a->result, a->end);
        return std::nullopt;
    }
    return std::move(a->devices);
}

// Empty values are passed over, so if the first device answers "" and the second "5", the result
// is "5". The order is that of the devices, then of their options.
std::optional<std::wstring> AnswerOf(const std::list<DEVICE_OPTION_ITEM> &devices, const std::wstring &key)
{
    for (const DEVICE_OPTION_ITEM &d : devices)
        for (const DEVICE_OPTION_VALUE &o : d.options)
            if (!o.value.empty() && IsSameTextNoCase(o.oid, key))
                return o.value;
    return std::nullopt;
}

} // namespace wallview::led
