// CPluginPanelIDAllocator: stable ids for the plug-ins' docking panes. A pane
// is keyed by its plug-in's GUID (lower case, no braces) and the plug-in's
// pane key ("guid:key"); an id handed out once comes back for the same key in
// the next run, so the saved docking layout (the docks' object names
// "Pane<id>") finds the pane again. The table is the profile value
// "PluginLayout/PaneIDs", a list of "key=id" entries.
//
// The pool holds the ids 61204 to 61460 (257 ids): once they are handed out
// in a run, further new keys get the default (-1, no pane). UI thread only.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <map>
#include <set>
#include <string>

namespace explorer {

class CPluginPanelIDAllocator {
public:
    static constexpr unsigned kFirstId = 61204, kLastId = 61460;

    static CPluginPanelIDAllocator &Instance();

    // Empties everything and fills the pool with start..end (inclusive).
    void FillPool(unsigned start, unsigned end);
    // Reads the saved ids from the profile; false without a value. Saved ids
    // leave the pool.
    bool Load();
    // Writes the ids handed out in this run.
    void Save() const;
    // The saved id of the key, else the pool's smallest, else `fallback`.
    // isNew: set when a new id was handed out while a saved layout exists.
    int Allocate(const GUID &plugin, long paneKey, int fallback, bool *isNew);

    static std::wstring Key(const GUID &plugin, long paneKey);

private:
    std::map<std::wstring, int> m_saved;
    std::map<std::wstring, int> m_handedOut;
    std::set<unsigned> m_pool;
    bool m_exhaustedLogged = false;
};

} // namespace explorer
