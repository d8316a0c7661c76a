// The wall configuration dialog's save and the device rows: the checks and
// the store of the wall, deleting rows, clearing, and the configurations the
// device dialogs hand back, merged into the rows.
#include "WallConfigDlg_p.h"

#include "core/WallMgrModule.h"
#include "device_dialogs/ProConfigDlg.h"
#include "core/WallResourceMgr.h"
#include "seats/SeatBindPage.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QRubberBand>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <set>

namespace wallmgr {

using namespace wallcfg;

namespace {

// The control string of a unit on a serial line ("halvo") or, for any
// other type, on the network service.
std::wstring SerialOrServiceCtrlStr(const CUBE_CONFIG &config)
{
    if (!SameNoCase(config.ctrlType, L"halvo"))
        return fmt::format(L"Kandor://{}:{}/SysID={}&&MsgPort=", config.host, config.port, config.sysId);
    std::int32_t com = -1;
    config.GetComNumber(com);
    return fmt::format(L"HAlvo://{}:{}/COM={}&setting={}", config.host, config.port, com, config.serialSetting);
}

// The first entry of the map with this (non-empty) SysID that holds units:
// its ids and key, which the new configuration replaces once it is stored.
void EntryOfSysId(const std::map<std::wstring, CubeEntry> &map, const std::wstring &sysId,
                  std::list<std::wstring> &ids, std::vector<std::wstring> &keys)
{
    if (sysId.empty())
        return;
    for (const auto &[key, e] : map)
        if (e.config.sysId == sysId && !e.ids.empty()) {
            ids.insert(ids.end(), e.ids.begin(), e.ids.end());
            keys.push_back(key);
            return;
        }
}

// The outputs of a system the processor described without them (the
// ORV text drivers answer a system's size only): one per cell, numbered as
// the processor numbers its outputs, row by row from 1, so that no two cells
// of a wall bind one output. A graphic server's outputs are its host's
// screens, named by position: they keep slot 0.
void NumberUndescribedOutputs(const PRO_CONFIG &config, std::list<PRO_DISPLAY_DEVICE> &outputs)
{
    if (!config.devices.empty() || IsTirVo(config.model.c_str()) || config.columns <= 0)
        return;
    for (PRO_DISPLAY_DEVICE &d : outputs)
        if (d.slot == 0 && d.channel == 0 && d.x >= 0 && d.y >= 0)
            d.slot = d.y * config.columns + d.x + 1;
}

// The master's "record not found" (its module, status 0x2006): a change of
// part of a processor the master no longer holds is not sent.
constexpr std::uint64_t kStoredRecordMissing = (std::uint64_t(0x10001) << 32) | 0x2006;

// The processor as the master stores it, whole: its inputs and outputs and
// the signals tied to them live beside the systems the dialog shows, so a
// change of a part of it starts from this record, never from the dialog's
// own fields alone. Fails when the master cannot say or holds none.
std::uint64_t StoredProcessor(const std::wstring &id, std::shared_ptr<PROCESSOR_RESOURCE> &out)
{
    TVK_RESOURCE_PTR found;
    std::wstring end;
    const TVK_RES_TYPE type = RT_PROCESSOR;
    const std::uint64_t code = GetResourceDetailByIDSTL(&type, id, found, kTimeoutMs, end);
    if (ChangeFailed(code))
        return code;
    out = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(found);
    return out ? code : kStoredRecordMissing;
}

// One system less of a processor stored whole. The processor's own system
// leaving, the first of the others takes its place; the inputs, outputs
// and their ties belong to the device and stay. False when the processor
// has no such system.
bool DropSystem(PROCESSOR_RESOURCE &p, const std::wstring &sysId)
{
    if (SameNoCase(p.strsysid, sysId)) {
        if (p.lstdisplaydev.empty())
            return false;
        DISPLAY_DEVICE next = std::move(p.lstdisplaydev.front());
        p.lstdisplaydev.pop_front();
        p.row = next.row;
        p.column = next.column;
        p.unitwidth = next.unitwidth;
        p.unitheight = next.unitheight;
        p.beginindex = next.beginindex;
        p.endindex = next.endindex;
        p.strsysid = std::move(next.strsysid);
        p.ctrlstring = std::move(next.ctrlstring);
        p.display = std::move(next.display);
        return true;
    }
    const std::size_t before = p.lstdisplaydev.size();
    p.lstdisplaydev.remove_if([&](const DISPLAY_DEVICE &d) { return SameNoCase(d.strsysid, sysId); });
    return p.lstdisplaydev.size() != before;
}

// ---- A save laid over what the master holds now ---------------------------------------------------
//
// Another administrator may store the same record between the moment this
// dialog read it and its save. A save therefore changes only the fields the
// dialog changed: each field it writes is compared three ways, what the
// dialog read (or last stored), what it would write, and what the master
// holds now. A field the dialog left as it read it keeps the master's value,
// whoever changed it since; a field the dialog changed takes the dialog's
// value where the master still holds what the dialog read; where another
// user changed that same field meanwhile, the save is refused whole and the
// record is named (nothing is sent). A record the dialog read that the
// master no longer holds (the wall, its processor, a unit or box) was
// deleted meanwhile, and is refused the same way: a change of it would
// store it anew. Everything the dialog does not write
// (inputs, outputs and their ties, backup boards, names, engine versions, the
// options it does not show) is the master's.

template <class T>
bool Same(const T &a, const T &b)
{
    return a == b;
}
bool Same(const DISPLAY_OUTPUT &a, const DISPLAY_OUTPUT &b)
{
    return a.ip == b.ip && a.cube == b.cube && a.slot == b.slot && a.channel == b.channel;
}
bool Same(const DISPLAY_DEVICE &a, const DISPLAY_DEVICE &b);
template <class T>
bool Same(const std::list<T> &a, const std::list<T> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T &x, const T &y) { return Same(x, y); });
}
bool Same(const DISPLAY_DEVICE &a, const DISPLAY_DEVICE &b)
{
    return a.row == b.row && a.column == b.column && a.unitwidth == b.unitwidth && a.unitheight == b.unitheight &&
           a.beginindex == b.beginindex && a.endindex == b.endindex && a.strsysid == b.strsysid &&
           a.ctrlstring == b.ctrlstring && Same(a.display, b.display);
}

class ThreeWay {
public:
    // `seen` null: the dialog read no record of this id, its value is written.
    template <class T>
    void Field(const T *seen, const T &edited, T &current)
    {
        if (!seen || Same(current, *seen) || Same(current, edited)) {
            if (!seen || !Same(edited, *seen))
                current = edited;
            return;
        }
        if (!Same(edited, *seen))
            m_conflict = true; // both changed it, differently
    }
    // One option key of a record's options, absent or present on each side.
    void Option(const StringMap *seen, const StringMap &edited, StringMap &current, const std::wstring &key)
    {
        const auto value = [&](const StringMap &m) {
            auto it = m.find(key);
            return it == m.end() ? std::optional<std::wstring>{} : std::optional<std::wstring>{it->second};
        };
        const std::optional<std::wstring> seenValue = seen ? value(*seen) : std::nullopt;
        std::optional<std::wstring> now = value(current);
        Field(seen ? &seenValue : nullptr, value(edited), now);
        if (now)
            current[key] = *now;
        else
            current.erase(key);
    }
    bool Conflict() const { return m_conflict; }

private:
    bool m_conflict = false;
};

// The keys of the echo card, which no dialog shows: always the master's.
bool EchoKey(const std::wstring &key) { return key == KEY_ECHO_IP || key == KEY_ECHO_PORT; }

// What a processor save changes, laid over the stored record (see above):
// the systems, their outputs, the address and type, and of the options the
// backup address (or, for the types whose dialog edits them all, every
// option but the echo card's). Null when another user changed one of those
// fields since `seen` was read.
std::shared_ptr<PROCESSOR_RESOURCE> OverStored(const BASE_PROCESSOR_RESOURCE *seen, const PROCESSOR_RESOURCE &stored,
                                               const PROCESSOR_RESOURCE &edited, bool wholeOptions)
{
    auto out = std::make_shared<PROCESSOR_RESOURCE>(stored);
    out->type = RT_PROCESSOR;
    ThreeWay w;
    w.Field(seen ? &seen->model : nullptr, edited.model, out->model);
    w.Field(seen ? &seen->dispModel : nullptr, edited.dispModel, out->dispModel);
    w.Field(seen ? &seen->ctrlstring : nullptr, edited.ctrlstring, out->ctrlstring);
    w.Field(seen ? &seen->row : nullptr, edited.row, out->row);
    w.Field(seen ? &seen->column : nullptr, edited.column, out->column);
    w.Field(seen ? &seen->unitwidth : nullptr, edited.unitwidth, out->unitwidth);
    w.Field(seen ? &seen->unitheight : nullptr, edited.unitheight, out->unitheight);
    w.Field(seen ? &seen->strsysid : nullptr, edited.strsysid, out->strsysid);
    w.Field(seen ? &seen->commversion : nullptr, edited.commversion, out->commversion);
    w.Field(seen ? &seen->beginindex : nullptr, edited.beginindex, out->beginindex);
    w.Field(seen ? &seen->endindex : nullptr, edited.endindex, out->endindex);
    w.Field(seen ? &seen->display : nullptr, edited.display, out->display);
    w.Field(seen ? &seen->lstdisplaydev : nullptr, edited.lstdisplaydev, out->lstdisplaydev);
    std::set<std::wstring> keys{PROC_SLAVEIP};
    if (wholeOptions)
        for (const StringMap *m : {seen ? &seen->extra : &stored.extra, &edited.extra})
            for (const auto &[k, v] : *m)
                keys.insert(k);
    for (const std::wstring &key : keys)
        if (!EchoKey(key))
            w.Option(seen ? &seen->extra : nullptr, edited.extra, out->extra, key);
    return w.Conflict() ? nullptr : out;
}

// A display unit's or sending box's save laid over the records the master
// holds of the same ids (see above): the fields the dialog sets (place,
// size, type, control string, the options it writes) where the dialog
// changed them; the rest of a stored record (its name, its other options
// such as an LED box's cards, its engine versions) is kept. New ids are
// stored as built. Fails when the master cannot say what it holds; `changed`
// names a record another user changed meanwhile, and then nothing is laid.
// A record the dialog read that the master no longer holds was deleted
// meanwhile: that is a change too, which a save would undo by storing the
// record anew.
std::uint64_t OverStoredUnits(TVK_RES_TYPE type, std::list<std::shared_ptr<TVK_RESOURCE>> &records,
                              const std::map<std::wstring, std::shared_ptr<const TVK_RESOURCE>> &seen,
                              std::wstring &changed)
{
    std::list<const std::wstring *> ids;
    for (const auto &r : records)
        ids.push_back(&r->oid);
    TVK_RESOURCE_LIST found;
    std::wstring end;
    const std::uint64_t code = GetMultiResourceDetailByIDSTL(&type, ids, found, kTimeoutMs, end);
    if (RequestFailed(code))
        return code;
    std::map<std::wstring, const CUBE_RESOURCE *> stored;
    for (const auto &f : found)
        if (const auto *unit = dynamic_cast<const CUBE_RESOURCE *>(f.get()))
            stored[unit->oid] = unit;
    std::list<std::shared_ptr<TVK_RESOURCE>> laid;
    for (const auto &r : records) {
        const auto *edited = dynamic_cast<const CUBE_RESOURCE *>(r.get());
        auto it = stored.find(r->oid);
        auto s = seen.find(r->oid);
        if (edited && it == stored.end() && s != seen.end() && s->second) {
            changed = s->second->name.empty() ? s->second->oid : s->second->name;
            return 0;
        }
        if (!edited || it == stored.end()) {
            laid.push_back(r);
            continue;
        }
        const auto *before = s == seen.end() ? nullptr : dynamic_cast<const BASE_CUBE_RESOURCE *>(s->second.get());
        auto out = std::make_shared<CUBE_RESOURCE>(*it->second);
        out->type = edited->type;
        ThreeWay w;
        w.Field(before ? &before->index : nullptr, edited->index, out->index);
        w.Field(before ? &before->row : nullptr, edited->row, out->row);
        w.Field(before ? &before->column : nullptr, edited->column, out->column);
        w.Field(before ? &before->unitwidth : nullptr, edited->unitwidth, out->unitwidth);
        w.Field(before ? &before->unitheight : nullptr, edited->unitheight, out->unitheight);
        w.Field(before ? &before->model : nullptr, edited->model, out->model);
        w.Field(before ? &before->dispModel : nullptr, edited->dispModel, out->dispModel);
        w.Field(before ? &before->ctrlstring : nullptr, edited->ctrlstring, out->ctrlstring);
        for (const auto &[k, v] : edited->extra)
            w.Option(before ? &before->extra : nullptr, edited->extra, out->extra, k);
        if (w.Conflict()) {
            changed = it->second->name.empty() ? it->second->oid : it->second->name;
            return 0;
        }
        laid.push_back(out);
    }
    records = std::move(laid);
    return 0;
}

// One change that stores `records` and removes `removed` of the type: the
// master does both or neither. The master's reasons of a refusal in `errors`.
std::uint64_t StoreAndRemove(TVK_RES_TYPE type, const std::list<std::shared_ptr<TVK_RESOURCE>> &records,
                             const std::list<std::wstring> &removed, std::list<RESOURCE_ERROR_INFO> &errors)
{
    std::wstring end;
    const std::uint64_t code = removed.empty() ? ModifyResourceSTLEx(&type, records, end, kTimeoutMs)
                                               : ModifyAndRemoveResourcesSTL(type, records, removed, end, kTimeoutMs);
    if (ChangeFailed(code))
        GetResourceErrorInfoSTL(end, errors, kTimeoutMs, nullptr);
    return code;
}

} // namespace

// ---- Saving --------------------------------------------------------------------------------------

void CWallConfigDlg::OnSave()
{
    if (Busy())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    const int typedRows = static_cast<int>(std::wcstol(m_rowsEdit->text().toStdWString().c_str(), nullptr, 10));
    const int typedColumns = static_cast<int>(std::wcstol(m_colsEdit->text().toStdWString().c_str(), nullptr, 10));
    m_rows = typedRows;
    m_columns = typedColumns;
    m_wallName = m_name->text().toStdWString();
    m_wall->type = RT_WALL;
    const std::uint32_t wallRows = std::uint32_t(std::clamp(m_rows, 0, 100)),
                        wallColumns = std::uint32_t(std::clamp(m_columns, 0, 100));
    const bool sizeChanged = std::uint32_t(m_savedRows) != wallRows || std::uint32_t(m_savedColumns) != wallColumns;
    if (m_editState == 0 || m_editState == 1) {
        if (sizeChanged && m_savedRows > 0 && m_savedColumns > 0) {
            const std::wstring text = ui::FormatLangText(
                T(L"IDS_ERROR_ROWCOLCHANGE"),
                {(long long)wallRows, (long long)wallColumns, (long long)m_savedRows, (long long)m_savedColumns});
            if (Ask(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
                return;
            // The sending-box cells are named by their place: those of the old size go.
            m_wall->sendbox.remove_if([&](const WALL_CELL_ENTRY &e) {
                return e.index.x < std::uint32_t(m_savedColumns) && e.index.y < std::uint32_t(m_savedRows);
            });
        }
        CommitSize();
    }
    // Name.
    const auto isSpace = [](wchar_t c) { return std::iswspace(c) != 0; };
    std::wstring name = m_wallName;
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), isSpace));
    name.erase(std::find_if_not(name.rbegin(), name.rend(), isSpace).base(), name.end());
    if (name.empty()) {
        Ask(T(L"IDS_ERROR_INPUTWALLNAME"), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    if (name.find(L'&') != std::wstring::npos) {
        Ask(T(L"IDS_ERROR_WALLNAME_INVALID"), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    m_wall->name = name;
    if (m_rows < 1 || m_rows > 100) {
        Ask(ui::FormatLangText(T(L"IDS_ERROR_ROWINVALID"), {100LL}), ui::MB_OK);
        m_rowsEdit->setFocus();
        return;
    }
    if (m_columns < 1 || m_columns > 100) {
        Ask(ui::FormatLangText(T(L"IDS_ERROR_COLINVALID"), {100LL}), ui::MB_OK);
        m_colsEdit->setFocus();
        return;
    }
    m_wall->row = std::uint32_t(m_rows);
    m_wall->column = std::uint32_t(m_columns);
    // Display-unit resolutions.
    std::pair<std::uint32_t, std::uint32_t> unitRef{0, 0};
    int unitCount = 0;
    for (const WALL_CELL_ENTRY &e : m_wall->lsp) {
        auto it = m_cubes.find(e.oid);
        const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
        if (!unit)
            continue;
        const std::pair pair{unit->unitwidth, unit->unitheight};
        if (pair != unitRef) {
            if (unitCount++ == 0)
                unitRef = pair;
        }
    }
    if (unitCount > 1) {
        Ask(T(L"IDS_ERROR_CUBERESOLUTIONNOTEQUAL"), ui::MB_OK);
        return;
    }
    // Processor resolutions of the main entries.
    std::pair<std::uint32_t, std::uint32_t> proRef{0, 0};
    int proCount = 0;
    for (const WALL_PROCESSOR &p : m_wall->pro) {
        const BASE_PROCESSOR_RESOURCE *proc = FindProcessor(p.oid);
        if (!proc || !p.master)
            continue;
        std::pair pair{proc->unitwidth, proc->unitheight};
        if (!proc->lstdisplaydev.empty() && p.strsysid != proc->strsysid) {
            pair = {0, 0};
            for (const DISPLAY_DEVICE &d : proc->lstdisplaydev)
                if (d.strsysid == p.strsysid) {
                    pair = {d.unitwidth, d.unitheight};
                    break;
                }
        }
        if (pair.first != proRef.first || (pair.second != proRef.second && !SameNoCase(proc->model, MORAVIK_JALVO_MODEL))) {
            ++proCount;
            proRef = pair;
        }
    }
    if (proCount > 1) {
        Ask(T(L"IDS_ERROR_PROCESSORRESOLUTIONNOTEQUAL"), ui::MB_OK);
        return;
    }
    const std::uint32_t unitWidth = proRef.first ? proRef.first : unitRef.first;
    const std::uint32_t unitHeight = proRef.second ? proRef.second : unitRef.second;
    if (unitWidth == 0 || unitHeight == 0) {
        Ask(T(L"IDS_ERROR_RESOLUTIONZERO"), ui::MB_OK);
        return;
    }
    m_wall->unitwidth = unitWidth;
    m_wall->unitheight = unitHeight;
    SaveModesAndSync();
    // The audio question comes before anything is stored.
    std::list<std::shared_ptr<TVK_RESOURCE>> copies;
    if (CollectLayoutsAndAudio(copies) == 2 &&
        Ask(T(L"IDS_ERROR_DEFAULTAUDIOEMPTY"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    // Wall size.
    const bool ledWall = !m_wall->lsp.empty() && m_wall->lsp.front().oid.size() >= 3 &&
                         SameNoCase(m_wall->lsp.front().oid.substr(0, 3), L"LED");
    if (ledWall) {
        if (m_wall->wallwidth == 0)
            m_wall->wallwidth = m_wall->unitwidth * m_wall->column;
        if (m_wall->wallheight == 0)
            m_wall->wallheight = m_wall->unitheight * m_wall->row;
        if (m_wall->wallwidth < m_wall->unitwidth * m_wall->column)
            m_wall->unitwidth = m_wall->wallwidth / m_wall->column;
        if (m_wall->wallheight < m_wall->unitheight * m_wall->row)
            m_wall->unitheight = m_wall->wallheight / m_wall->row;
        m_wall->unitwidth &= ~1u;
        m_wall->unitheight &= ~1u;
    } else {
        m_wall->wallwidth = m_wall->unitwidth * m_wall->column;
        m_wall->wallheight = m_wall->unitheight * m_wall->row;
    }
    bool hasBackup = false;
    for (const WALL_PROCESSOR &p : m_wall->pro)
        hasBackup = hasBackup || !p.master;
    m_wall->supportDoublePro = hasBackup;
    StoreWall(std::move(copies));
}

void CWallConfigDlg::StoreWall(std::list<std::shared_ptr<TVK_RESOURCE>> layoutCopies)
{
    if (m_editState != 0 && m_editState != 1) {
        AfterStore();
        return;
    }
    // The record sent is a copy: the dialog's wall changes only after success.
    auto wall = std::make_shared<WALL_RESOURCE>(*m_wall);
    if (m_editState == 0)
        wall->oid = fmt::format(L"{}.{}x{}.{}", ResourceType2Str(RT_WALL), wall->row, wall->column,
                                pluginkit::NewUuidText());
    struct Outcome {
        std::uint64_t code = 0, layoutCode = 0;
        std::list<RESOURCE_ERROR_INFO> errors, layoutErrors;
        std::wstring changed; // the wall another user deleted meanwhile
    };
    const int state = m_editState;
    // The wall is named as the walls list shows it, the name read.
    const QListWidgetItem *listed = m_wallsList->currentItem();
    const std::wstring readName = listed ? listed->text().toStdWString() : std::wstring();
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [wall, state, layoutCopies, readName] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            TVK_RESOURCE_LIST layouts(layoutCopies.begin(), layoutCopies.end());
            if (state != 0) {
                // A wall another user deleted since this dialog read it is
                // not stored anew by a change of it: the master stores a
                // changed record it does not hold as a new one.
                TVK_RESOURCE_PTR held;
                const TVK_RES_TYPE wallType = RT_WALL;
                outcome->code = GetResourceDetailByIDSTL(&wallType, wall->oid, held, kTimeoutMs, end);
                if (ChangeFailed(outcome->code))
                    return outcome;
                if (!held) {
                    outcome->changed = readName.empty() ? wall->oid : readName;
                    return outcome;
                }
                // A stored wall and its layouts are one change: the master
                // stores all of it or, when one record is refused (a name
                // another wall holds), none of it.
                outcome->code = ModifyResourceListsSTL({{RT_MDEVICE_LAYOUT, layouts}, {RT_WALL, {wall}}}, end,
                                                       kTimeoutMs);
                if (ChangeFailed(outcome->code))
                    GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            // A new wall is an add, which no request joins with a modify:
            // the wall goes first, so that a refused wall (its name taken)
            // leaves the layouts as they were; the layouts, stored records
            // the wall names by id, follow.
            const TVK_RES_TYPE type = RT_WALL;
            outcome->code = AddResourceSTL(&type, L"", {wall.get()}, end, kTimeoutMs);
            if (ChangeFailed(outcome->code)) {
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            if (!layouts.empty()) {
                const TVK_RES_TYPE layoutType = RT_MDEVICE_LAYOUT;
                outcome->layoutCode = ModifyResourceSTLEx(&layoutType, layouts, end, kTimeoutMs);
                if (ChangeFailed(outcome->layoutCode))
                    GetResourceErrorInfoSTL(end, outcome->layoutErrors, kTimeoutMs, nullptr);
            }
            return outcome;
        },
        [this, wall](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (!outcome->changed.empty()) {
                ShowChangedMeanwhile(outcome->changed);
                return;
            }
            if (ChangeFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            // The wall is stored; layouts it could not store are said, and
            // the next save changes the stored wall with them in one go.
            if (ChangeFailed(outcome->layoutCode))
                ShowError(outcome->layoutCode, outcome->layoutErrors);
            *m_wall = *wall;
            AfterStore();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::AfterStore()
{
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    const std::wstring id = m_wall->oid;
    if (m_editState == 0) {
        SetEditing(false);
        m_editState = -1;
    }
    RefreshWalls([self = QPointer<CWallConfigDlg>(this), id] {
        if (!self)
            return;
        for (const auto &w : self->m_walls)
            if (!id.empty() && w->oid == id)
                self->m_wall = w;
        self->ShowCurrentWall();
    });
}

// ---- Records as this dialog read them -----------------------------------------------------------

void CWallConfigDlg::Seen(const std::shared_ptr<TVK_RESOURCE> &record)
{
    if (!record)
        return;
    // A copy of the record's own class: the dialog adjusts its records for
    // the rows, and the stores keep handing theirs on.
    if (TVK_RESOURCE_PTR copy = CopyOfResource(*record))
        m_seen[{record->type, record->oid}] = std::move(copy);
    else
        m_seen.erase({record->type, record->oid});
}

std::shared_ptr<const TVK_RESOURCE> CWallConfigDlg::SeenRecord(int type, const std::wstring &id) const
{
    auto it = m_seen.find({type, id});
    return it == m_seen.end() ? nullptr : it->second;
}

std::map<std::wstring, std::shared_ptr<const TVK_RESOURCE>> CWallConfigDlg::SeenOf(int type,
                                                                                  const std::set<std::wstring> &ids) const
{
    std::map<std::wstring, std::shared_ptr<const TVK_RESOURCE>> out;
    for (const auto &id : ids)
        if (auto r = SeenRecord(type, id))
            out[id] = std::move(r);
    return out;
}

void CWallConfigDlg::ShowChangedMeanwhile(const std::wstring &name)
{
    Ask(ui::FormatLangText(T(L"IDS_STR_CHANGEDMEANWHILE"), {name}), ui::MB_OK | ui::MB_ICONWARNING);
}

// ---- Device rows and configurations sent to the master -------------------------------------------

void CWallConfigDlg::OnDeleteDevices()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (Ask(T(L"IDS_STR_DELETECURRENTDEVICE"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    if (m_kind == CfgKind::Processor) {
        if (const ProEntry *e = ProRow(rows.front()))
            DeleteProcessorRow(e);
    } else if (const CubeEntry *e = CubeRow(rows.front())) {
        DeleteUnitRow(e, m_kind == CfgKind::SendBox);
    }
}

void CWallConfigDlg::DeleteUnitRow(const CubeEntry *entry, bool sendBox)
{
    const std::list<std::wstring> ids(entry->ids.begin(), entry->ids.end());
    const int type = sendBox ? RT_SENDBOX : RT_CUBE;
    // The wall's virtual processors go with its IP cubes, in the same
    // delete: both or neither.
    const std::list<std::wstring> virtuals = sendBox ? std::list<std::wstring>{} : VirtualProcessorIds();
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        bool ipBoard = false;
    };
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [ids, type, sendBox, virtuals] {
            auto outcome = std::make_shared<Outcome>();
            if (!sendBox)
                for (const auto &id : ids) {
                    std::shared_ptr<TVK_RESOURCE> unit;
                    if (FindLocalResourceByID(RT_CUBE, id, unit) &&
                        isCubeIPMainBoard(dynamic_cast<BASE_CUBE_RESOURCE *>(unit.get()))) {
                        outcome->ipBoard = true;
                        break;
                    }
                }
            std::wstring end;
            if (outcome->ipBoard && !virtuals.empty()) {
                TVK_RESOURCE_LIST records;
                for (const auto &id : ids)
                    records.push_back(std::make_shared<TVK_RESOURCE>(id, type, L"", 0));
                for (const auto &id : virtuals)
                    records.push_back(std::make_shared<TVK_RESOURCE>(id, RT_PROCESSOR, L"", 0));
                outcome->code = RemoveResourceSTLEx(records, end, kTimeoutMs);
            } else {
                outcome->code = RemoveResourceByIDSTL(type, ids, end, kTimeoutMs);
            }
            if (ChangeFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this, entry, ids, sendBox](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (ChangeFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return; // the dialog keeps showing what the master still holds
            }
            auto &units = sendBox ? m_sendBoxes : m_cubes;
            auto &bindings = sendBox ? m_wall->sendbox : m_wall->lsp;
            for (const auto &id : ids) {
                units.erase(id);
                bindings.remove_if([&](const WALL_CELL_ENTRY &e) { return e.oid == id; });
            }
            auto &map = sendBox ? m_sendBoxConfigs : m_cubeConfigs;
            for (auto it = map.begin(); it != map.end(); ++it)
                if (&it->second == entry) {
                    map.erase(it);
                    break;
                }
            if (outcome->ipBoard)
                DropVirtualProcessors();
            FillDeviceList();
            Repaint();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::DeleteProcessorRow(const ProEntry *entry)
{
    const PRO_CONFIG r = entry->config;
    const std::list<std::wstring> ids(entry->ids.begin(), entry->ids.end());
    const auto family = [](const std::wstring &m) {
        return IsOrv600(m.c_str()) || IsOrv620T(m.c_str()) || IsOrv300(m.c_str()) || IsQ5(m.c_str());
    };
    // The systems of the same device (address and port): another processor
    // on the host is another device, which a delete leaves alone.
    std::vector<const ProEntry *> systems;
    for (const auto &[key, e] : m_proConfigs)
        if (SameNoCase(e.config.host, r.host) && e.config.port == r.port && family(e.config.model))
            systems.push_back(&e);
    // One system less: the processor is modified, not removed, and the
    // modify is built on the whole record the master holds.
    std::wstring kept;
    if (family(r.model) && systems.size() >= 2)
        for (const ProEntry *e : systems)
            if (!SameNoCase(e->config.sysId, r.sysId) && !e->ids.empty()) {
                kept = *e->ids.begin();
                break;
            }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        std::shared_ptr<PROCESSOR_RESOURCE> rebuilt;
    };
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [kept, ids, sysId = r.sysId] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            if (!kept.empty()) {
                outcome->code = StoredProcessor(kept, outcome->rebuilt);
                if (ChangeFailed(outcome->code))
                    return outcome;
                if (!DropSystem(*outcome->rebuilt, sysId)) {
                    outcome->code = kStoredRecordMissing; // the master holds no such system
                    return outcome;
                }
                const TVK_RES_TYPE type = RT_PROCESSOR;
                outcome->code = ModifyResourceSTLEx(&type, {outcome->rebuilt}, end, kTimeoutMs);
            } else {
                outcome->code = RemoveResourceByIDSTL(RT_PROCESSOR, ids, end, kTimeoutMs);
            }
            if (ChangeFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this, entry, ids, sysId = r.sysId](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (ChangeFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            const bool rebuilt = outcome->rebuilt != nullptr;
            for (const auto &id : ids) {
                if (!rebuilt) {
                    ForgetProcessor(id);
                    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id; });
                } else {
                    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id && p.strsysid == sysId; });
                }
            }
            if (rebuilt)
                KeepProcessor(outcome->rebuilt);
            for (auto it = m_proConfigs.begin(); it != m_proConfigs.end(); ++it)
                if (&it->second == entry) {
                    m_proConfigs.erase(it);
                    break;
                }
            FillDeviceList();
            Repaint();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::OnClearSettings()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (Ask(T(L"IDS_STR_DELETECURRENTCONFIGURATION"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    bool ipBoard = false;
    for (int r : rows) {
        if (const ProEntry *e = ProRow(r)) {
            m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return e->ids.count(p.oid) > 0; });
        } else if (const CubeEntry *c = CubeRow(r)) {
            (m_kind == CfgKind::SendBox ? m_wall->sendbox : m_wall->lsp).remove_if([&](const WALL_CELL_ENTRY &b) {
                return c->ids.count(b.oid) > 0;
            });
            if (m_kind != CfgKind::SendBox)
                for (const auto &id : c->ids)
                    if (auto it = m_cubes.find(id); it != m_cubes.end())
                        ipBoard = ipBoard || isCubeIPMainBoard(dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get()));
        }
    }
    if (ipBoard)
        RemoveVirtualProcessors();
    if (m_wall->lsp.empty()) {
        m_wall->offset_x = m_wall->offset_y = 0;
        if (!m_wall->pro.empty())
            if (const BASE_PROCESSOR_RESOURCE *p = FindProcessor(m_wall->pro.front().oid)) {
                m_wall->unitwidth = p->unitwidth;
                m_wall->unitheight = p->unitheight;
                m_wall->wallwidth = p->unitwidth * m_wall->column;
                m_wall->wallheight = p->unitheight * m_wall->row;
            }
    }
    Repaint();
}

std::list<std::wstring> CWallConfigDlg::VirtualProcessorIds() const
{
    std::list<std::wstring> virtuals;
    for (const WALL_PROCESSOR &p : m_wall->pro) {
        auto it = m_allProcessors.find(p.oid);
        if (it != m_allProcessors.end() && isZyloVirtual(dynamic_cast<BASE_DEVICE_RESOURCE *>(it->second.get())) &&
            std::find(virtuals.begin(), virtuals.end(), p.oid) == virtuals.end())
            virtuals.push_back(p.oid);
    }
    return virtuals;
}

void CWallConfigDlg::DropVirtualProcessors()
{
    const std::list<std::wstring> virtuals = VirtualProcessorIds();
    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) {
        return std::find(virtuals.begin(), virtuals.end(), p.oid) != virtuals.end();
    });
}

void CWallConfigDlg::RemoveVirtualProcessors()
{
    // Virtual processors come with the IP cubes: they leave the wall and the master.
    const std::list<std::wstring> virtuals = VirtualProcessorIds();
    DropVirtualProcessors();
    if (virtuals.empty())
        return;
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [virtuals] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            outcome->code = RemoveResourceByIDSTL(RT_PROCESSOR, virtuals, end, kTimeoutMs);
            if (ChangeFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (ChangeFailed(outcome->code))
                ShowError(outcome->code, outcome->errors);
        });
    if (!posted)
        EndRequest();
}

std::list<std::wstring> CWallConfigDlg::UncoveredUnits(const std::map<std::wstring, CubeEntry> &map,
                                                       const CUBE_CONFIG &config, const std::set<std::wstring> &ids)
{
    std::list<std::wstring> removed;
    auto it = map.find(CubeMapKey(config, ids.empty() ? std::wstring() : *ids.begin()));
    if (it == map.end())
        return removed;
    const CUBE_CONFIG &old = it->second.config;
    const bool otherModel = !SameNoCase(old.model, config.model);
    if (config.rows < old.rows || config.columns < old.columns || otherModel)
        for (int r = 0; r < old.rows; ++r)
            for (int c = 0; c < old.columns; ++c)
                if (otherModel || r >= config.rows || c >= config.columns) {
                    std::wstring id = old.MakeCubeKey(c, r);
                    if (!ids.count(id))
                        removed.push_back(std::move(id));
                }
    return removed;
}

void CWallConfigDlg::MergeConfig(std::map<std::wstring, CubeEntry> &map, const CUBE_CONFIG &config,
                                 const std::set<std::wstring> &ids, const std::list<std::wstring> &stillStored)
{
    const std::wstring key = CubeMapKey(config, ids.empty() ? std::wstring() : *ids.begin());
    CubeEntry &entry = map[key];
    entry.config = config;
    entry.ids = ids;
    entry.ids.insert(stillStored.begin(), stillStored.end());
    FillDeviceList();
}

// What a change of units removes besides storing `ids`: the entries it
// replaces and the units it no longer covers, none of those it stores.
static std::list<std::wstring> RemovedWith(const std::list<std::wstring> &replaced,
                                           const std::list<std::wstring> &uncovered,
                                           const std::set<std::wstring> &ids)
{
    std::list<std::wstring> out;
    for (const auto *list : {&replaced, &uncovered})
        for (const auto &id : *list)
            if (!ids.count(id) && std::find(out.begin(), out.end(), id) == out.end())
                out.push_back(id);
    return out;
}

void CWallConfigDlg::ApplyCubeConfig(const CUBE_CONFIG &config, bool singleUnit, bool ravond, StoredFn stored)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> records;
    const auto make = [&](const std::wstring &id, int c, int r) {
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->oid = id;
        unit->name = id;
        unit->type = RT_CUBE;
        unit->index = {std::uint32_t(c), std::uint32_t(r)};
        unit->row = std::uint32_t(config.rows);
        unit->column = std::uint32_t(config.columns);
        unit->unitwidth = std::uint32_t(config.unitWidth);
        unit->unitheight = std::uint32_t(config.unitHeight);
        unit->model = config.model;
        unit->dispModel = config.dispModel;
        return unit;
    };
    if (singleUnit) {
        const bool halvo = SameNoCase(config.ctrlType, L"halvo");
        auto unit = make(fmt::format(L"{}.{}.{}x{}.{}", config.modelAlias, halvo ? config.comPort : config.sysId, 0, 0,
                                     config.model),
                         0, 0);
        unit->ctrlstring = SerialOrServiceCtrlStr(config);
        records.push_back(unit);
    } else {
        const std::vector<std::wstring> lines = config.SplitLines();
        std::size_t next = 0;
        for (int r = 0; r < config.rows; ++r)
            for (int c = 0; c < config.columns; ++c) {
                auto unit = make(config.MakeCubeKey(c, r), c, r);
                unit->extra[L"mainip"] = next < lines.size() ? lines[next++] : L"0.0.0.0";
                unit->extra[L"port"] = std::to_wstring(config.enginePort);
                unit->extra[L"commType"] = std::to_wstring(config.engineTransport);
                if (ravond)
                    config.MakeRavondCtrlStr(unit->ctrlstring);
                else
                    config.MakeCtrlStr(unit->ctrlstring);
                records.push_back(unit);
            }
    }
    // Entries of the same SysID that this configuration replaces.
    std::list<std::wstring> replaced;
    std::vector<std::wstring> replacedKeys;
    if (singleUnit)
        EntryOfSysId(m_cubeConfigs, config.sysId, replaced, replacedKeys);
    std::set<std::wstring> ids;
    for (const auto &r : records)
        ids.insert(r->oid);
    // The units the new records replace or no longer cover go in the same
    // change as the store: the master does both or neither, and a refusal is
    // shown with the master's reasons, the row as the master still holds it.
    const std::list<std::wstring> uncovered = UncoveredUnits(m_cubeConfigs, config, ids);
    const std::list<std::wstring> removed = RemovedWith(replaced, uncovered, ids);
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        std::list<std::shared_ptr<TVK_RESOURCE>> records; // as stored
        std::wstring changed; // a record another user changed meanwhile
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [records, removed, seen = SeenOf(RT_CUBE, ids)] {
            auto outcome = std::make_shared<Outcome>();
            outcome->records = records;
            outcome->code = OverStoredUnits(RT_CUBE, outcome->records, seen, outcome->changed);
            if (ChangeFailed(outcome->code) || !outcome->changed.empty())
                return outcome;
            outcome->code = StoreAndRemove(RT_CUBE, outcome->records, removed, outcome->errors);
            return outcome;
        },
        [this, replacedKeys, config, ids, stored](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (!outcome->changed.empty() || ChangeFailed(outcome->code)) {
                if (!outcome->changed.empty())
                    ShowChangedMeanwhile(outcome->changed);
                else
                    ShowError(outcome->code, outcome->errors);
                if (stored)
                    stored(false);
                return;
            }
            for (const auto &k : replacedKeys)
                m_cubeConfigs.erase(k);
            for (const auto &r : outcome->records) {
                m_cubes[r->oid] = r;
                Seen(r);
            }
            MergeConfig(m_cubeConfigs, config, ids, {});
            if (stored)
                stored(true);
        });
}

void CWallConfigDlg::ApplySendBoxConfig(const CUBE_CONFIG &config, StoredFn stored)
{
    const bool halvo = SameNoCase(config.ctrlType, L"halvo");
    auto box = std::make_shared<CUBE_RESOURCE>();
    box->type = RT_SENDBOX;
    box->oid = halvo ? fmt::format(L"{}.{}:{},{}", config.modelAlias, config.comPort, config.serialSetting, config.model)
                     : fmt::format(L"{}.{}:{}.{}", config.modelAlias, config.host, config.port, config.model);
    box->name = box->oid;
    box->row = std::uint32_t(config.rows);
    box->column = std::uint32_t(config.columns);
    box->model = config.model;
    box->unitwidth = std::uint32_t(config.unitWidth);
    box->unitheight = std::uint32_t(config.unitHeight);
    box->dispModel = config.dispModel;
    box->ctrlstring = SerialOrServiceCtrlStr(config);
    std::list<std::wstring> replaced;
    std::vector<std::wstring> replacedKeys;
    EntryOfSysId(m_sendBoxConfigs, config.sysId, replaced, replacedKeys);
    const std::set<std::wstring> ids{box->oid};
    // As a unit change: the replaced and no longer covered go in the same
    // change as the store, and a refusal is shown.
    const std::list<std::wstring> uncovered = UncoveredUnits(m_sendBoxConfigs, config, ids);
    const std::list<std::wstring> removed = RemovedWith(replaced, uncovered, ids);
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        std::list<std::shared_ptr<TVK_RESOURCE>> records; // as stored
        std::wstring changed; // a record another user changed meanwhile
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [box, removed, seen = SeenOf(RT_SENDBOX, ids)] {
            auto outcome = std::make_shared<Outcome>();
            outcome->records = {box};
            outcome->code = OverStoredUnits(RT_SENDBOX, outcome->records, seen, outcome->changed);
            if (ChangeFailed(outcome->code) || !outcome->changed.empty())
                return outcome;
            outcome->code = StoreAndRemove(RT_SENDBOX, outcome->records, removed, outcome->errors);
            return outcome;
        },
        [this, box, replacedKeys, config, ids, stored](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (!outcome->changed.empty() || ChangeFailed(outcome->code)) {
                if (!outcome->changed.empty())
                    ShowChangedMeanwhile(outcome->changed);
                else
                    ShowError(outcome->code, outcome->errors);
                if (stored)
                    stored(false);
                return;
            }
            for (const auto &k : replacedKeys)
                m_sendBoxConfigs.erase(k);
            m_sendBoxes[box->oid] = outcome->records.front();
            Seen(outcome->records.front());
            MergeConfig(m_sendBoxConfigs, config, ids, {});
            if (stored)
                stored(true);
        });
}

bool CWallConfigDlg::ConfirmChangeAt(const std::list<PRO_CONFIG> &configs, const PRO_CONFIG &edited)
{
    if (configs.empty())
        return true;
    const PRO_CONFIG &first = configs.front();
    std::shared_ptr<TVK_RESOURCE> stored;
    for (const auto &[key, e] : m_proConfigs)
        if (!stored && SameNoCase(e.config.host, first.host) && e.config.port == first.port && !e.ids.empty())
            if (auto it = m_allProcessors.find(*e.ids.begin()); it != m_allProcessors.end())
                stored = it->second;
    const auto *processor = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(stored.get());
    if (!processor)
        return true; // a new processor
    const bool sameType = SameNoCase(processor->model, first.model);
    const bool editedThere = SameNoCase(edited.host, first.host) && edited.port == first.port;
    if (editedThere && sameType)
        return true;
    const std::wstring address = first.host + L":" + std::to_wstring(first.port);
    std::wstring text = ui::FormatLangText(Text(L"IDS_STR_ADDRESSINUSE"), {address, processor->name, processor->model});
    text += L" ";
    text += sameType ? Text(L"IDS_STR_CHANGETHATPROCESSOR")
                     : ui::FormatLangText(Text(L"IDS_STR_CHANGETHATPROCESSORTYPE"), {processor->model, first.model});
    return Ask(text, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDNO;
}

void CWallConfigDlg::ApplyProConfigs(const std::list<PRO_CONFIG> &configs)
{
    if (configs.empty())
        return;
    // Only the first accepted configuration replaces the host's rows: the
    // counter moves on success, so a refused first attempt does not use it up.
    const bool firstApplied = m_proApplied == -1;
    const PRO_CONFIG &first = configs.front();
    auto processor = std::make_shared<PROCESSOR_RESOURCE>();
    // A processor is one device at one address and port: several may share a
    // host (simulators, a gateway), each keeps its own record. The stored
    // processor of this address keeps its id and name; a new one gets the
    // key of its type and host, with the port when that id or name is
    // another device's.
    const auto sameDevice = [&](const PRO_CONFIG &c) { return SameNoCase(c.host, first.host) && c.port == first.port; };
    std::shared_ptr<TVK_RESOURCE> stored;
    for (const auto &[key, e] : m_proConfigs)
        if (!stored && sameDevice(e.config) && !e.ids.empty())
            if (auto it = m_allProcessors.find(*e.ids.begin()); it != m_allProcessors.end())
                stored = it->second;
    const auto takenByAnother = [&](auto &&same) {
        for (const auto &[id, r] : m_allProcessors)
            if (r && (!stored || id != stored->oid) && same(*r))
                return true;
        return false;
    };
    if (stored) {
        processor->oid = stored->oid;
        processor->name = stored->name;
    } else {
        first.MakeProKey(processor->oid);
        if (takenByAnother([&](const TVK_RESOURCE &r) { return SameNoCase(r.oid, processor->oid); }))
            processor->oid += L"-" + std::to_wstring(first.port);
        processor->name = first.host;
        if (takenByAnother([&](const TVK_RESOURCE &r) { return SameNoCase(r.name, processor->name); }))
            processor->name += L":" + std::to_wstring(first.port);
    }
    processor->type = RT_PROCESSOR;
    processor->model = first.model;
    processor->dispModel = first.dispModel;
    first.MakeCtrlStr(processor->ctrlstring);
    processor->row = std::uint32_t(first.rows);
    processor->column = std::uint32_t(first.columns);
    processor->unitwidth = std::uint32_t(first.unitWidth);
    processor->unitheight = std::uint32_t(first.unitHeight);
    processor->strsysid = first.sysId;
    processor->commversion = first.commVersion;
    std::list<PRO_DISPLAY_DEVICE> devices;
    WALL_CUBE_INDEX topLeft{0, 0}, bottomRight{first.columns - 1, first.rows - 1};
    GetProSysDisplayDev(first, first.devices, devices, topLeft, bottomRight);
    NumberUndescribedOutputs(first, devices);
    processor->beginindex = {std::uint32_t(topLeft.x), std::uint32_t(topLeft.y)};
    processor->endindex = {std::uint32_t(bottomRight.x), std::uint32_t(bottomRight.y)};
    for (const PRO_DISPLAY_DEVICE &d : devices)
        processor->display.push_back({d.name, {std::uint32_t(d.x), std::uint32_t(d.y)}, std::uint32_t(d.slot),
                                      std::uint32_t(d.channel)});
    if (!first.echoIp.empty()) {
        processor->extra[KEY_ECHO_PORT] = std::to_wstring(first.echoPort);
        processor->extra[KEY_ECHO_IP] = first.echoIp;
    }
    if (auto it = first.extra.find(PROC_SLAVEIP); it != first.extra.end())
        processor->extra[PROC_SLAVEIP] = it->second;
    if (IsOrv620T(first.model.c_str()) || IsQ5(first.model.c_str()))
        processor->extra = first.extra;
    for (auto it = std::next(configs.begin()); it != configs.end(); ++it) {
        DISPLAY_DEVICE sys;
        it->MakeCtrlStr(sys.ctrlstring);
        sys.row = std::uint32_t(it->rows);
        sys.column = std::uint32_t(it->columns);
        sys.unitwidth = std::uint32_t(it->unitWidth);
        sys.unitheight = std::uint32_t(it->unitHeight);
        sys.strsysid = it->sysId;
        std::list<PRO_DISPLAY_DEVICE> sd;
        WALL_CUBE_INDEX tl{0, 0}, br{it->columns - 1, it->rows - 1};
        GetProSysDisplayDev(*it, it->devices, sd, tl, br);
        NumberUndescribedOutputs(*it, sd);
        sys.beginindex = {std::uint32_t(tl.x), std::uint32_t(tl.y)};
        sys.endindex = {std::uint32_t(br.x), std::uint32_t(br.y)};
        for (const PRO_DISPLAY_DEVICE &d : sd)
            sys.display.push_back({d.name, {std::uint32_t(d.x), std::uint32_t(d.y)}, std::uint32_t(d.slot),
                                   std::uint32_t(d.channel)});
        processor->lstdisplaydev.push_back(sys);
    }
    // The records of the same device this one replaces (one per system of
    // an earlier configuration): removed in the same change as the store.
    // Processors at other ports of the host are other devices and stay.
    std::list<std::wstring> replaced;
    if (firstApplied && !m_proConfigs.empty())
        for (const auto &[key, e] : m_proConfigs)
            if (sameDevice(e.config))
                for (const auto &id : e.ids)
                    if (id != processor->oid && std::find(replaced.begin(), replaced.end(), id) == replaced.end())
                        replaced.push_back(id);
    const bool onStored = stored != nullptr;
    const bool wholeOptions = IsOrv620T(first.model.c_str()) || IsQ5(first.model.c_str());
    std::shared_ptr<const TVK_RESOURCE> seen = onStored ? SeenRecord(RT_PROCESSOR, processor->oid) : nullptr;
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        std::shared_ptr<PROCESSOR_RESOURCE> stored;
        std::wstring changed; // the processor another user changed meanwhile
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [processor, replaced, onStored, wholeOptions, seen] {
            auto outcome = std::make_shared<Outcome>();
            outcome->stored = processor;
            const bool fresh = !onStored; // no stored record of the device
            if (onStored) {
                // Built on the master's whole record: a save of the systems
                // keeps the inputs, outputs and their ties, and what another
                // user stored since this dialog read the processor.
                std::shared_ptr<PROCESSOR_RESOURCE> whole;
                outcome->code = StoredProcessor(processor->oid, whole);
                if (outcome->code == kStoredRecordMissing) {
                    // Deleted by another user since this dialog read it: a
                    // save would store it anew over his change.
                    outcome->code = 0;
                    outcome->changed = seen && !seen->name.empty() ? seen->name
                                       : processor->name.empty()  ? processor->oid
                                                                  : processor->name;
                    return outcome;
                }
                if (ChangeFailed(outcome->code))
                    return outcome;
                if (whole) {
                    outcome->stored = OverStored(dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(seen.get()), *whole,
                                                 *processor, wholeOptions);
                    if (!outcome->stored) {
                        outcome->changed = whole->name.empty() ? whole->oid : whole->name;
                        return outcome;
                    }
                }
            }
            // A new device replacing no record is an add, and the master's
            // user log says so; otherwise the store and the removal of the
            // records it replaces are one change: the master does both or
            // neither, so a refused removal cannot leave the device stored
            // twice.
            if (fresh && replaced.empty()) {
                std::wstring end;
                const TVK_RES_TYPE type = RT_PROCESSOR;
                outcome->code = AddResourceSTL(&type, L"", {outcome->stored.get()}, end, kTimeoutMs);
                if (ChangeFailed(outcome->code))
                    GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            outcome->code = StoreAndRemove(RT_PROCESSOR, {outcome->stored}, replaced, outcome->errors);
            return outcome;
        },
        [this, replaced, configs](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (!outcome->changed.empty()) {
                ShowChangedMeanwhile(outcome->changed);
                return;
            }
            if (ChangeFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            const std::shared_ptr<PROCESSOR_RESOURCE> &processor = outcome->stored;
            ++m_proApplied;
            for (const auto &id : replaced) {
                ForgetProcessor(id);
                m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id; });
            }
            const PRO_CONFIG &front = configs.front();
            for (auto it = m_proConfigs.begin(); it != m_proConfigs.end();)
                it = SameNoCase(it->second.config.host, front.host) && it->second.config.port == front.port
                         ? m_proConfigs.erase(it)
                         : std::next(it);
            KeepProcessor(processor);
            for (const PRO_CONFIG &c : configs) {
                m_proConfigs[{ProEntryKey(c), c.sysId}] = ProEntry{c, {processor->oid}};
            }
            FillDeviceList();
            // The rows are sorted: the stored processor's row is chosen, not
            // the last one, so that "Add/Change" opens on what was stored.
            std::vector<int> storedRows;
            for (int row = 0; row < m_devices->GetItemCount(); ++row)
                if (const ProEntry *e = ProRow(row); e && e->ids.count(processor->oid))
                    storedRows.push_back(row);
            if (!storedRows.empty()) {
                SelectDeviceRows({storedRows.front()});
                m_devices->EnsureVisible(storedRows.front(), false);
            }
        });
}

void CWallConfigDlg::OnAddDevice()
{
    const std::vector<int> rows = SelectedRows();
    if (m_kind == CfgKind::Processor) {
        PRO_CONFIG edited;
        if (!rows.empty())
            if (const ProEntry *e = ProRow(rows.front()))
                edited = e->config;
        if (m_proDlg)
            m_proDlg->close();
        m_proDlg = new CProConfigDlg(*this, edited, this);
        m_proDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_proDlg->open();
    } else if (m_kind == CfgKind::Cube) {
        CUBE_CONFIG edited;
        bool ravond = false;
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front())) {
                edited = e->config;
                ravond = RavondTest(&e->config);
            }
        if (m_cubeDlg)
            m_cubeDlg->close();
        m_cubeDlg = new CCubeConfigDlg(*this, edited, ravond, this);
        m_cubeDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_cubeDlg->open();
    } else if (m_kind == CfgKind::SendBox) {
        CUBE_CONFIG edited = CSendBoxConfigDlg::NewEntry();
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front()))
                edited = e->config;
        if (m_sendBoxDlg)
            m_sendBoxDlg->close();
        m_sendBoxDlg = new CSendBoxConfigDlg(*this, m_ledModels, edited, this);
        m_sendBoxDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_sendBoxDlg->open();
    } else if (m_kind == CfgKind::Led) {
        CUBE_CONFIG edited;
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front()))
                edited = e->config;
        if (m_ledDlg)
            m_ledDlg->close();
        m_ledDlg = new CLEDConfigDlg(*this, m_ledModels, edited, this);
        m_ledDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_ledDlg->open();
    }
}

} // namespace wallmgr
