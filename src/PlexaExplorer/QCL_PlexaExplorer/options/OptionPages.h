// The program's own two pages of the system options.
//
// IServerOptPage shows the master's system options (for the administrator
// only: the frame registers it then), each row under its caption, never its
// key (InLanguage). Its description and every value it
// shows are fetched when the tab is filled (Fetch, one request each, on a
// worker); GetValue answers from them. An edit (SetValue) is kept until the
// dialog sends it (TakeEdits, Send on a worker: the option is set on the
// master at once, then the edited and related items are read back in one
// request); a refusal shows the per-device result dialog and the grid
// shows the master's value again. Apply sends nothing: the edits went
// already, and Cancel does not undo them.
//
// IDefaultWndCaptionSettingPage shows the default window caption settings,
// stored on the master as the user-data record "#OSD" only when OK is
// pressed. The record and the model names are fetched when the tab is
// filled (on a worker); at OK the dialog hands every grid value through
// SetValue and Apply stores exactly the description's settings plus
// "Global" "true" (a stored setting the description lacks is dropped). A
// failed save shows the failure dialog and refuses, so the dialog stays on
// the tab.
//
// Both live for the process; their operations run on the UI thread except
// the static Fetch and Send, which are for workers.
#pragma once

#include "options/CaptionSettings.h"

#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <string>

class IServerOptPage : public ISysOptTabBasePage {
public:
    IServerOptPage();
    virtual ~IServerOptPage();

    void Reset() override {}
    std::int32_t Apply() override { return 1; }
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override;
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override;
    std::wstring &GetTitle(std::wstring &out) override;
    std::wstring &GetXmlUI(std::wstring &out) override;

    // ---- Worker side: no state, any thread ----
    struct Loaded {
        std::uint64_t result = 0; // the description's request
        std::wstring xml;
        explorer::OptionValues values;
    };
    // The description and, in one request, the value of every item it shows.
    static Loaded Fetch();
    struct Sent {
        std::uint64_t result = 0; // SetSysOption's
        std::list<OPERATION_ERROR_INFO> errors;
        explorer::OptionValues values; // the master's values of the asked items
    };
    static Sent Send(const std::list<DEVICE_OPTION_VALUE> &edits, const std::list<std::wstring> &readBack);
    // The item identifiers of a description (options' choices left out).
    static std::list<std::wstring> ItemIds(const std::wstring &xml);
    // The master's description with each item's caption and description in
    // the program's language ("SYSOPT.<key>", "SYSOPT_DESC.<key>"), the
    // master's English where the language has none, and the key named on
    // the description's last line; a text that does not parse is returned
    // as it is. Keys and values are not touched.
    static std::wstring InLanguage(const std::wstring &xml);

    // ---- UI side ----
    void TakeLoaded(const Loaded &loaded);
    void TakeValues(const explorer::OptionValues &values);
    std::list<DEVICE_OPTION_VALUE> TakeEdits();
    bool HasEdits() const { return !m_edits.empty(); }

private:
    std::wstring m_title;
    std::wstring m_xml;
    explorer::OptionValues m_values;
    std::list<DEVICE_OPTION_VALUE> m_edits;
};

class IDefaultWndCaptionSettingPage : public ISysOptTabBasePage {
public:
    IDefaultWndCaptionSettingPage();
    virtual ~IDefaultWndCaptionSettingPage();

    void Reset() override {}
    std::int32_t Apply() override;
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override;
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override;
    std::wstring &GetTitle(std::wstring &out) override;
    std::wstring &GetXmlUI(std::wstring &out) override;

    // The stored record and the models, fetched on a worker (FetchCaption of
    // "#OSD"), taken on the UI thread: a failed load shows the failure dialog
    // and leaves the values empty.
    void TakeLoaded(const explorer::CaptionFetch &fetch);
    const explorer::OptionValues &Values() const { return m_values; }

private:
    std::wstring m_title;
    explorer::OptionValues m_values;
    std::vector<std::wstring> m_models;
};

namespace explorer {
// The process's one instance of each.
IServerOptPage &ServerOptionPage();
IDefaultWndCaptionSettingPage &CaptionOptionPage();
} // namespace explorer
