// The signal-path tip of a wall window (WND_SPATH_TIP): where the window's
// picture comes from, as text. For every road of the window it lists the
// processors, display units, matrices and codec boxes on the road with the
// ports used ("in-->outs"), for a network window the signal's network
// details (its secrets left out), and for the audio and video-processing
// windows the window's command. The text is rebuilt only after a new window
// record was set.
//
// The look-ups (devices, signal details, walls, language texts) go to the
// client core's local store unless a test gives its own. GUI thread.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace wallview {

struct BASE_SPATH_DEVICE_DATA {
    virtual ~BASE_SPATH_DEVICE_DATA() = default;
    std::wstring name;
    std::map<std::wstring, std::set<std::wstring>> ports; // in-port text -> out-port texts
};

struct WND_SPATH_TIP {
    struct Lookups {
        // A device or signal of the store by type and id (the detail for signals).
        std::function<std::shared_ptr<TVK_RESOURCE>(int type, const std::wstring &id)> find;
        std::function<std::shared_ptr<TVK_RESOURCE>(int type, const std::wstring &id)> findDetail;
        std::function<std::wstring(const std::wstring &key)> text;
        // The display name of each extra value (the UI library's localised
        // names); an empty name is not shown.
        std::function<std::wstring(const std::wstring &key)> extraName;
    };
    WND_SPATH_TIP();

    void SetWindow(const TVK_WINDOW &window, const std::wstring &wallId);
    // The text; rebuilt when a new record was set.
    const std::wstring &Text();
    void BuildText();

    Lookups lookups;
    std::map<std::wstring, BASE_SPATH_DEVICE_DATA> processors, codecs, matrices, units;
    std::wstring wallId;
    TVK_WINDOW window;
    std::wstring text;
    bool rebuild = true;
    int lines = 0;

private:
    void Road(const WND_SPATH_NODE &road, std::set<std::wstring> &described);
    void AddPortLink(const TVK_RESOURCE &device, const std::wstring &in, const std::wstring &out,
                     std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map);
    void FormatHop(const TVK_RESOURCE &device, const WND_SPATH_ROUTE &hop,
                   std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map);
    void AppendDeviceLines(const std::map<std::wstring, BASE_SPATH_DEVICE_DATA> &map, const std::wstring &label);
    void AppendNetworkDetails(const std::wstring &signalId);
};

} // namespace wallview
