// CWall: construction, initialisation from the wall record (cell tables,
// display units, processor output layout, audio output, OSD defaults),
// display-device lookups and the wall-wide window changes. Placement is in
// wall_place.cpp.
#include "wall.h"

#include "debug_log.h"
#include "service_log.h"
#include "service_user.h"
#include "text_p.h"
#include "user_log.h"
#include "wall_registry.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceMgr/LookupMemo.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <sstream>

namespace qsv {

namespace {

// A wall record asking for more cells than this is refused: the tables would
// not fit in memory, and no real wall comes near it.
constexpr uint64_t kMaxWallCells = 1u << 20;

// ModelOf returns a reference, so the empty answer needs an object that outlives the call.
const std::wstring kEmpty;

// Constant-initialised, so hooks installed before main are never undone.
std::atomic<void (*)(const std::wstring &, std::set<uint32_t> &)> g_collectLinkedMDeviceWnds{nullptr};
std::atomic<void (*)(const std::set<uint32_t> &)> g_closeMDeviceWndsAsSystem{nullptr};

std::string Narrow(const std::wstring &w) { return ToUtf8(w); }

} // namespace

// ---- small helpers ----------------------------------------------------------------

WallRect ToWallRect(const TVK_RECT &r)
{
    // TVK_RECT holds unsigned sizes and WallRect signed ones, so both directions cast. A negative
    // width or height must not reach ToTvkRect, where it would turn into a huge unsigned size.
    return {r.left, r.top, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)};
}

TVK_RECT ToTvkRect(const WallRect &r)
{
    return {r.x, r.y, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height)};
}

const std::wstring &ModelOf(const std::shared_ptr<BASE_DEVICE_RESOURCE> &device)
{
    return device ? device->model : kEmpty;
}

bool ModelContains(const std::wstring &model, const std::wstring &part)
{
    return __StrIStrW(model.c_str(), part.c_str()) != nullptr;
}

std::shared_ptr<PROCESSOR_RESOURCE> WallDisplayDev::Processor() const
{
    // Null when the device is absent or is another kind of resource, such as a cube, so callers
    // test the result instead of asking for the type first.
    return std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(device);
}

std::shared_ptr<CUBE_RESOURCE> WallDisplayDev::Cube() const { return std::dynamic_pointer_cast<CUBE_RESOURCE>(device); }

// Tells whether no entry of the list applies to this model on this signal output. One matching
// entry is enough for false; an empty list gives true.
bool MatchesNoParamAdjust(const wchar_t *model, int signalOutput, const ParamAdjustList &list)
{
    if (!model)
        return true;
    for (const auto &entry : list) {
        // An entry without outputs applies to every output; one with outputs counts only when it
        // lists signalOutput.
        if (!entry.outputs.empty() && entry.outputs.count(signalOutput) == 0)
            continue;
        // Only the key is matched, as a part of the model text, so one key can cover a whole
        // series of models. The value plays no part here.
        for (const auto &[key, value] : entry.models)
            if (__StrIStrW(model, key.c_str()))
                return false;
    }
    return true;
}

// The service's own user (see service_user.h); a process that ran no start
// routine (the engine's tests) builds it on first use.
const INNER_ONLINE_USER_RESOURCE &ServiceUser()
{
    // The choice between the service's user and a freshly built one is made once, on the first
    // call, and kept for the life of the process. The static pointer also keeps the returned
    // reference valid.
    static const std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> user = [] {
        auto u = ServiceOnlineUser();
        return u ? u : BuildServiceOnlineUser();
    }();
    return *user;
}

// Writes a record of an operation the system made on its own, as the
// request dispatcher writes a request's: the built-in user's id, the
// client text "127.0.0.1[1]" that tells such rows from the clients' own,
// the command's code and name, and the start and end times.
void WriteSystemUserLog(INNER_USERLOG &record, uint32_t code, const std::wstring &startTime)
{
    const INNER_ONLINE_USER_RESOURCE &system = ServiceUser();
    // A user without an id is logged under its name, so the record still says who acted.
    record.UserID = system.oid.empty() ? system.name : system.oid;
    record.UserIP = L"127.0.0.1[1]";
    record.command = static_cast<int32_t>(code);
    const wchar_t *name = TVKCmd2Str(static_cast<int>(code));
    record.Action = name ? name : L"";
    record.StartTime = std::make_shared<std::wstring>(startTime);
    auto endTime = std::make_shared<std::wstring>();
    GetCurrentUTCString(*endTime);
    record.EndTime = std::move(endTime);
    // The end time is taken just before the insert, so the caller has to finish the operation
    // before it calls this; startTime is the caller's own note of the beginning.
    CUserLogManager::GetInstance().Insert(&record);
}

void InstallLinkedMDeviceWndHooks(const LinkedMDeviceWndHooks &hooks)
{
    // A null member uninstalls that hook: both places that use the hooks load the pointer and test
    // it before calling.
    g_collectLinkedMDeviceWnds.store(hooks.collect);
    g_closeMDeviceWndsAsSystem.store(hooks.closeAsSystem);
}

// ---- construction -------------------------------------------------------------------

CWall::CWall(std::shared_ptr<const ParamAdjustList> signalAdjust, std::shared_ptr<const ParamAdjustList> wndAdjust,
             CMultiWall *registry)
    : CWallGrid(std::move(signalAdjust), std::move(wndAdjust), registry)
{}

CWall::~CWall()
{
    // Nothing is sent to the devices: the windows only leave the model.
    {
        // The list TakeAll returns is dropped at once, so the references it holds are given up
        // while the lock is still held.
        std::unique_lock lock(m_wndMgr.Lock());
        m_wndMgr.TakeAll();
    }
    // A wall on which Init never succeeded has no record and therefore no name to log.
    if (auto debug = CurrentDebugLog(); debug && m_record) {
        WStreamHolder holder;
        holder.stream = std::make_unique<std::wostringstream>();
        *holder.stream << L"\nwall name=" << m_record->name << L" cube sdk delete wall";
        debug->LogStreamW(holder);
    }
}

void CWall::CloseWndsAsSystem(const std::set<uint32_t> &ids)
{
    // The pointer is loaded once into a local, so the one tested is the one called even if another
    // thread installs new hooks in between.
    if (auto close = g_closeMDeviceWndsAsSystem.load())
        close(ids);
}

std::wstring CWallGrid::Id() const { return m_record ? m_record->oid : std::wstring(); }

CTVKResourceMgr &CWallGrid::Resources() const
{
    IWallRegistry *registry = WallRegistry();
    // A wall built without a registry works on the process-wide resource manager.
    return registry ? registry->Resources() : CTVKResourceMgr::GetInstance();
}

bool CWallGrid::AllowBreloUseManyProc() const
{
    IWallRegistry *registry = WallRegistry();
    return registry && registry->IsAllowBreloUseManyProc();
}

bool CWallGrid::GridUsable() const
{
    // The product is taken in 64 bits: 65536 rows by 65536 columns would wrap to 0 in 32 bits and
    // pass the limit. 1024 x 1024 cells is the largest square still accepted. The zero tests
    // protect later code that divides by these values or subtracts one from them.
    return m_record && m_record->row != 0 && m_record->column != 0 && m_record->unitwidth != 0 &&
           m_record->unitheight != 0 && uint64_t(m_record->row) * m_record->column <= kMaxWallCells;
}

bool CWallGrid::IsLedWall() const
{
    // Only the first unit is looked at, and its id decides for the whole wall: "LED-01" is cut to
    // "LED" and matches, "CUBE1" is cut to "CUB" and does not.
    if (!m_record || m_record->lsp.empty())
        return false;
    const std::wstring &id = m_record->lsp.front().oid;
    const std::wstring head = id.substr(0, std::min<size_t>(3, id.size()));
    return !head.empty() && __StrIStrW(L"LED", head.c_str()) != nullptr;
}

// ---- initialisation -------------------------------------------------------------------

void CWall::Init(std::shared_ptr<WALL_RESOURCE> record)
{
    // A null record changes nothing: the wall keeps its old record, tables and windows.
    if (!record)
        return;
    // The old record is held here so it can be compared after m_record is replaced. The comparison
    // needs two separate objects: a record edited in place and passed in again would show no
    // difference, and the windows would stay.
    const std::shared_ptr<WALL_RESOURCE> previous = m_record;
    // The first Init counts as a change. Later, a change of the id, the grid, the cell size or the
    // wall size removes the windows, as their places were worked out for the old wall; any other
    // change keeps them.
    const bool geometryChanged = !previous || previous->row != record->row || previous->column != record->column ||
                                 previous->unitwidth != record->unitwidth ||
                                 previous->unitheight != record->unitheight || previous->oid != record->oid ||
                                 previous->wallwidth != record->wallwidth || previous->wallheight != record->wallheight;
    auto log = std::make_unique<std::wostringstream>();

    // Cleared before the grid is checked: if the new record has no usable grid the tables stay
    // empty, and CellDev then answers null for every index.
    for (WallCellTable *t :
         {&lspCells, &dspCells, &backupDspCells, &dnpCells, &dvpCells, &dapCells, &desktopCells, &lnpCells})
        t->clear();
    unitDevices.clear();
    processorDevices.clear();
    channelIds.clear();
    m_record = std::move(record);

    std::set<uint32_t> audioCloseWnds;
    bool audioChanged = false;
    *log << L"\nwall name=" << m_record->name << L" init";
    {
        CElapsedTime step(*log, L' ');
        // All eight tables get the same size, row times column, and are indexed by y * column + x.
        // PutCell and CellUsed rely on that shared indexing.
        if (GridUsable()) {
            const size_t cells = size_t(m_record->row) * m_record->column;
            for (WallCellTable *t :
                 {&lspCells, &dspCells, &backupDspCells, &dnpCells, &dvpCells, &dapCells, &desktopCells, &lnpCells})
                t->assign(cells, nullptr);
        } else {
            // Rows, columns and cell sizes divide every coordinate: a wall
            // without them carries no window until its record is mended.
            ServiceLog(LogLevel::Error, "CWall::Init",
                       "wall " + Narrow(m_record->oid) + " has no usable grid (row " + std::to_string(m_record->row) +
                           ", column " + std::to_string(m_record->column) + ", unit " +
                           std::to_string(m_record->unitwidth) + "x" + std::to_string(m_record->unitheight) +
                           "): no device is laid out");
        }
        for (const auto &entry : m_record->lsp)
            AddUnit(entry, RT_CUBE, entry.oid);
        for (const auto &entry : m_record->sendbox) {
            // "BOX_2x3" is the box "BOX" seen as a grid; "box_1" is a box of its own.
            std::wstring lookup = entry.oid;
            // Worked through: "BOX_2x3" has its last '_' at 3 and its last 'x' at 5, so the lookup
            // is "BOX". In "box_1" the 'x' at 2 comes before the '_' at 3, so the id stays whole.
            // "BOX_1" has no lowercase 'x' at all and is looked up as "BOX". AddUnit still files
            // the device under the full entry id.
            const size_t us = entry.oid.rfind(L'_');
            const size_t x = entry.oid.rfind(L'x');
            if (us != std::wstring::npos && (x == std::wstring::npos || x > us))
                lookup = entry.oid.substr(0, us);
            AddUnit(entry, RT_SENDBOX, lookup);
        }
        for (const auto &entry : m_record->pro)
            LayoutProcessor(entry);
        // Runs after the tables are laid out but only collects: the windows to close and the
        // changed flag are acted on below, before the window lock is taken.
        LoadAudioOutputs(audioCloseWnds, audioChanged);
    }
    *log << L"\nwall name=" << m_record->name << L" cube sdk create wall";
    {
        CElapsedTime step(*log, L' ');
        // The multi-device windows linked to this wall play its old audio
        // output: they close when the output changed.
        if (audioChanged && !audioCloseWnds.empty())
            CloseWndsAsSystem(audioCloseWnds);
        // The order matters: ClearWnd sends its message under the id the window manager still
        // holds, so the new id may be set only after it. Swapped, the clients would be told to
        // clear the new wall instead of the old one.
        std::unique_lock lock(m_wndMgr.Lock());
        if (geometryChanged)
            ClearWnd();
        m_wndMgr.SetWallId(m_record->oid);
    }
    LoadOsdDefaults();
    if (auto debug = CurrentDebugLog()) {
        WStreamHolder holder;
        // The stream is handed over here, so everything written to *log, including the timing
        // steps, has to be finished by now.
        holder.stream = std::move(log);
        debug->LogStreamW(holder);
    }
}

WallDevPtr CWallGrid::CellDev(const WallCellTable &table, int32_t index) const
{
    // Callers may pass an index computed outside the wall, even a negative one; it reads as a cell
    // without a device.
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return nullptr;
    return table[static_cast<size_t>(index)];
}

bool CWallGrid::CellUsed(uint32_t x, uint32_t y, bool withBackup) const
{
    // A cell is usable when it lies in the record's grid and the tables really have it; with an
    // unusable grid the tables are empty and no cell passes. withBackup also requires the cell in
    // the backup table, for layouts that may write there.
    if (!m_record || y >= m_record->row || x >= m_record->column)
        return false;
    const uint64_t index = uint64_t(y) * m_record->column + x;
    return index < dspCells.size() && (!withBackup || index < backupDspCells.size());
}

void CWallGrid::PutCell(WallCellTable &table, uint32_t x, uint32_t y, const WallDevPtr &dev, bool withBackup)
{
    // Cells outside the grid are skipped silently, so layouts can pass on positions from the
    // record without checking them. The extra test covers the table given, which need not be one
    // of those CellUsed looks at.
    if (CellUsed(x, y, withBackup) && size_t(y) * m_record->column + x < table.size())
        table[size_t(y) * m_record->column + x] = dev;
}

void CWall::AddUnit(const WALL_CELL_ENTRY &entry, int resType, const std::wstring &lookupId)
{
    // Wall units and sending boxes are both read as CUBE_RESOURCE. An entry whose record is not
    // found, or is of another type, is left out and the rest of the wall is still laid out.
    auto cube = std::dynamic_pointer_cast<CUBE_RESOURCE>(Resources().FindResource(resType, lookupId));
    if (!cube)
        return;
    auto dev = std::make_shared<WallDisplayDev>();
    dev->key = entry.oid;
    dev->device = cube;
    // The origin is where the device's own cell (0,0) would fall on the wall. An entry at column 2
    // showing the device's column 1, with cells 1920 wide, gives (2 - 1) * 1920 = 1920. With the
    // entry at column 0 it is -1920, hence the signed 64-bit arithmetic on unsigned indexes.
    dev->originX = static_cast<int32_t>((int64_t(entry.index.x) - cube->index.x) * m_record->unitwidth);
    dev->originY = static_cast<int32_t>((int64_t(entry.index.y) - cube->index.y) * m_record->unitheight);
    // The size comes from the device's own cells, while the origin above is counted in the wall's
    // cells.
    dev->width = static_cast<int32_t>(int64_t(cube->column) * cube->unitwidth);
    dev->height = static_cast<int32_t>(int64_t(cube->row) * cube->unitheight);
    // Filed by id even when its position is outside the grid, so lookups by id still find it; only
    // the cell table needs a valid position. A repeated id replaces the earlier device.
    unitDevices[entry.oid] = dev;
    if (entry.index.y < m_record->row && entry.index.x < m_record->column &&
        size_t(entry.index.y) * m_record->column + entry.index.x < lspCells.size())
        lspCells[size_t(entry.index.y) * m_record->column + entry.index.x] = dev;
}

// ---- processor output layout ---------------------------------------------------------

namespace {

// Each value stands for one way of filling the cell tables in LayoutProcessor. The Range values
// fill the entry's whole rectangle from begin to end index, the others go output by output, and
// None lays out nothing.
enum class Layout { RangeB, RangeD, N1, RangeP, N3, T, V, O, RangeR, None };

// The first match wins, and most tests look for a part of the model text, so moving a test can
// change the layout of a model that fits two of them. zylo is true only together with RangeP.
Layout ChooseLayout(const std::wstring &model, bool &zylo)
{
    const wchar_t *m = model.c_str();
    zylo = false;
    if (ModelContains(model, MORAVIK_BARVO_MODEL))
        return Layout::RangeB;
    // The second name is compared whole, not as a part, so a longer model that merely contains it
    // goes on to the tests below.
    if (ModelContains(model, MORAVIK_DOVA_MODEL) || EqualsNoCase(model, MORAVIK_MODEL))
        return Layout::RangeD;
    if (ModelContains(model, MORAVIK_NOXA1_MODEL))
        return Layout::N1;
    if (ModelContains(model, MORAVIK_PYRN_MODEL) || ModelContains(model, MORAVIK_ZYLO_MODEL)) {
        zylo = ModelContains(model, MORAVIK_ZYLO_MODEL);
        return Layout::RangeP;
    }
    if (ModelContains(model, MORAVIK_NOXA3_MODEL) || IsDYRK3000(m) || IsNoxa5000(m))
        return Layout::N3;
    if (ModelContains(model, MORAVIK_TESSIK_MODEL))
        return Layout::T;
    if (ModelContains(model, MORAVIK_VASK3000_MODEL))
        return Layout::V;
    if (IsOrv600(m) || IsOrv300(m) || IsOrv620T(m))
        return Layout::O;
    if (IsTirVo(m))
        return Layout::RangeR;
    if (ModelContains(model, MORAVIK_JALVO_MODEL))
        return Layout::None;
    // An unknown or empty model is laid out like a Pyrn processor instead of being refused.
    return Layout::RangeP;
}

// Reading order: row first, then column. Cell (x 5, y 0) comes before (x 0, y 1).
bool CubeLess(const TVK_POINT &a, const TVK_POINT &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

bool SameOutput(const DISPLAY_OUTPUT &a, const DISPLAY_OUTPUT &b)
{
    return a.slot == b.slot && a.channel == b.channel && a.ip == b.ip;
}

uint32_t ReadUnsigned(const std::wstring &text)
{
    // Ten digits are enough for the largest 32-bit value, and the limit also keeps stoull from
    // throwing. "4294967295" is accepted; "4294967296", signs, spaces and an empty text all give
    // 0.
    if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    const uint64_t v = std::stoull(text);
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

// The grid of the processor's outputs for the wall entry's system: the
// processor's own (its system is the entry's, or it names none), else that
// of the entry's system among its display devices; `outputs` null when the
// processor has no such system.
struct ProcessorGrid {
    uint32_t rows, columns, unitWidth, unitHeight;
    TVK_POINT begin;
    const std::list<DISPLAY_OUTPUT> *outputs = nullptr;
};

ProcessorGrid GridForSystem(const PROCESSOR_RESOURCE &proc, const std::wstring &systemId)
{
    ProcessorGrid grid{proc.row, proc.column, proc.unitwidth, proc.unitheight, proc.beginindex};
    if (proc.strsysid.empty() || proc.strsysid == systemId) {
        grid.outputs = &proc.display;
        return grid;
    }
    for (const auto &sys : proc.lstdisplaydev)
        if (sys.strsysid == systemId)
            return {sys.row, sys.column, sys.unitwidth, sys.unitheight, sys.beginindex, &sys.display};
    // No such system: the processor's own measures are returned but outputs stays null, so
    // FirstNamedOutput falls back to the grid's begin.
    return grid;
}

// Where the entry's outputs start on the processor: the first (row, then
// column) of the grid's outputs the entry names, else the grid's begin.
TVK_POINT FirstNamedOutput(const ProcessorGrid &grid, const WALL_PROCESSOR &entry)
{
    TVK_POINT first = grid.begin;
    bool found = false;
    if (grid.outputs)
        for (const auto &c : *grid.outputs)
            for (const auto &w : entry.display)
                if (SameOutput(c, w)) {
                    // The outputs need not be listed in screen order, so the smallest match is
                    // kept instead of the first found. The break leaves only the inner loop: one
                    // match per output is enough, but the later outputs still have to be compared.
                    if (!found || CubeLess(c.cube, first))
                        first = c.cube;
                    found = true;
                    break;
                }
    return first;
}

// The wall cell the entry's outputs start at: the first of its outputs' cubes
// (row, then column), the entry's begin without outputs. A backup entry's
// cells count in units of half its first output's cells.
TVK_POINT EntryAnchor(const WALL_PROCESSOR &entry, uint32_t &divisor)
{
    TVK_POINT anchor = entry.beginindex;
    std::map<std::pair<uint32_t, uint32_t>, std::set<std::pair<uint32_t, uint32_t>>> groups;
    bool haveAnchor = false;
    for (const auto &item : entry.display) {
        if (!haveAnchor || CubeLess(item.cube, anchor)) {
            anchor = item.cube;
            haveAnchor = true;
        }
        // One output may cover several cells. The set counts each cell once even if the entry
        // repeats it, and the map sorts by slot and channel, so the group used below is the lowest
        // output, not the first listed.
        groups[{item.slot, item.channel}].insert({item.cube.y, item.cube.x});
    }
    divisor = 1;
    // A backup entry whose lowest output covers 4 cells gets divisor 2; one covering a single cell
    // would give 0, which is raised to 1 because the caller divides by it. Master entries keep 1.
    if (!entry.master && !entry.display.empty())
        divisor = std::max<uint32_t>(1, static_cast<uint32_t>(groups.begin()->second.size() / 2));
    return anchor;
}

// The processor as a display device of the wall: its origin on the wall
// (wall units of `unitWidth` x `unitHeight`), its size on the wall and its
// real size ("proTotoalWidth", "proTotoalHeight").
WallDevPtr NewProcessorDevice(const std::shared_ptr<PROCESSOR_RESOURCE> &proc, const WALL_PROCESSOR &entry,
                              uint32_t unitWidth, uint32_t unitHeight)
{
    auto d = std::make_shared<WallDisplayDev>();
    d->key = proc->oid;
    d->device = proc;
    const ProcessorGrid grid = GridForSystem(*proc, entry.strsysid);
    uint32_t divisor = 1;
    const TVK_POINT anchor = EntryAnchor(entry, divisor);
    const TVK_POINT p = FirstNamedOutput(grid, entry);
    // With the anchor at column 4, divisor 2, first named output at column 1 and units 1920 wide:
    // (4 / 2 - 1) * 1920 = 1920. The result is negative when the processor's grid begins left of
    // the wall.
    d->originX = static_cast<int32_t>((int64_t(anchor.x / divisor) - p.x) * unitWidth);
    d->originY = static_cast<int32_t>((int64_t(anchor.y / divisor) - p.y) * unitHeight);
    d->width = static_cast<int32_t>(int64_t(grid.columns) * grid.unitWidth);
    d->height = static_cast<int32_t>(int64_t(grid.rows) * grid.unitHeight);
    // The keys are matched in exactly this spelling, apart from case, so it must not be tidied up.
    // A value ReadUnsigned cannot read becomes 0.
    for (const auto &[key, text] : proc->extra) {
        if (EqualsNoCase(key, L"proTotoalWidth"))
            d->realWidth = ReadUnsigned(text);
        else if (EqualsNoCase(key, L"proTotoalHeight"))
            d->realHeight = ReadUnsigned(text);
    }
    return d;
}

} // namespace

void CWall::LayoutProcessor(const WALL_PROCESSOR &entry)
{
    auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Resources().FindResource(RT_PROCESSOR, entry.oid));
    if (!proc)
        return;
    bool zylo = false;
    const Layout layout = ChooseLayout(proc->model, zylo);
    if (layout == Layout::None)
        return;

    const WallDevPtr d = NewProcessorDevice(proc, entry, m_record->unitwidth, m_record->unitheight);
    // Filed before any cell is filled, so the processor can be found by id even if none of its
    // outputs falls inside the grid.
    processorDevices[proc->oid] = d;

    auto range = [&](std::initializer_list<WallCellTable *> tables) {
        // Without this test, row - 1 or column - 1 below would wrap to the largest unsigned value
        // and the walk would hardly end.
        if (!m_record->row || !m_record->column)
            return;
        // Cells outside the grid are never used, so the walk stops at its edge.
        const uint32_t lastY = std::min(entry.endindex.y, m_record->row - 1);
        const uint32_t lastX = std::min(entry.endindex.x, m_record->column - 1);
        for (uint32_t y = entry.beginindex.y; y <= lastY; ++y)
            for (uint32_t x = entry.beginindex.x; x <= lastX; ++x)
                for (WallCellTable *t : tables)
                    PutCell(*t, x, y, d);
    };
    // Files one device per output, beside the processor's own. The id is "row-column|processor id"
    // for Tessik and "ip:slot-channel|processor id" for the others. Every id goes into channelIds,
    // but only outputs on usable cells get a device.
    auto channels = [&](bool tessik, auto &&place) {
        for (const auto &item : entry.display) {
            std::wstring id =
                tessik ? shared::DecimalText16(item.cube.y) + L"-" + shared::DecimalText16(item.cube.x) + L"|" + proc->oid
                       : item.ip + L":" + shared::DecimalText16(item.slot) + L"-" + shared::DecimalText16(item.channel) + L"|" +
                             proc->oid;
            channelIds.push_back(id);
            if (!CellUsed(item.cube.x, item.cube.y, layout == Layout::N3))
                continue;
            // A copy of the processor's device, so anything the outputs are to inherit has to be
            // set on d before channels() runs. The same object goes to the tables and to
            // processorDevices, so what place() sets is seen in both.
            auto c = std::make_shared<WallDisplayDev>(*d);
            c->key = id;
            place(item, c);
            processorDevices[id] = c;
        }
    };

    switch (layout) {
    case Layout::RangeB: range({&dvpCells, &dapCells}); break;
    case Layout::RangeD: range({&dvpCells, &dnpCells, &dapCells, &dspCells}); break;
    case Layout::RangeP:
        // Tested before zylo: a virtual Zylo fills only lnpCells, and a plain one fills the same
        // tables as Pyrn except dvpCells.
        if (IsZyloVirtual(proc->model.c_str()))
            range({&lnpCells});
        else if (zylo)
            range({&dnpCells, &dspCells});
        else
            range({&dnpCells, &dspCells, &dvpCells});
        break;
    case Layout::RangeR: range({&desktopCells}); break;
    case Layout::O:
        // processorDevices already shares this object, so GetProcessorRecord can report the system
        // from it. Only this layout and N3 fill in strsysid and master.
        d->strsysid = entry.strsysid;
        d->master = entry.master ? 1 : 0;
        for (const auto &item : entry.display)
            if (CellUsed(item.cube.x, item.cube.y, true))
                for (WallCellTable *t : {&dspCells, &dnpCells, &dvpCells})
                    PutCell(*t, item.cube.x, item.cube.y, d, true);
        break;
    case Layout::N1: {
        const bool noxa100 = EqualsNoCase(proc->model, MORAVIK_NOXA100_MODEL);
        // dspCells gets the single output's device, the other tables the whole processor's. A
        // Noxa100 fills dspCells only.
        channels(false, [&](const DISPLAY_OUTPUT &item, const WallDevPtr &c) {
            PutCell(dspCells, item.cube.x, item.cube.y, c);
            if (!noxa100)
                for (WallCellTable *t : {&dvpCells, &dnpCells, &dapCells})
                    PutCell(*t, item.cube.x, item.cube.y, d);
        });
        break;
    }
    case Layout::N3:
        d->strsysid = entry.strsysid;
        d->master = entry.master ? 1 : 0;
        channels(false, [&](const DISPLAY_OUTPUT &item, const WallDevPtr &c) {
            c->strsysid = entry.strsysid;
            c->master = d->master;
            c->cellX = static_cast<int32_t>(item.cube.x);
            c->cellY = static_cast<int32_t>(item.cube.y);
            // Master and backup entries can cover the same cell without overwriting each other,
            // because each has its own table.
            PutCell(entry.master ? dspCells : backupDspCells, item.cube.x, item.cube.y, c, true);
        });
        break;
    case Layout::T:
        channels(true, [&](const DISPLAY_OUTPUT &item, const WallDevPtr &c) {
            PutCell(dspCells, item.cube.x, item.cube.y, c);
            PutCell(dnpCells, item.cube.x, item.cube.y, c);
        });
        break;
    case Layout::V:
        channels(false, [&](const DISPLAY_OUTPUT &item, const WallDevPtr &c) {
            PutCell(dspCells, item.cube.x, item.cube.y, c);
        });
        break;
    case Layout::None: break;
    }

    // The list's oid field is compared with the processor's model, not with its id. The first
    // enabled match adds the state once and ends the search.
    if (IWallRegistry *registry = WallRegistry())
        for (const auto &pv : registry->ModePreviewList())
            if (EqualsNoCase(pv.oid, proc->model) && EqualsNoCase(pv.value, L"true")) {
                AddModePreviewState(proc->oid, false, entry.strsysid);
                break;
            }
}

// ---- audio output and OSD defaults -----------------------------------------------------

void CWall::LoadAudioOutputs(std::set<uint32_t> &closeWnds, bool &changed)
{
    changed = false;
    // Without the hook closeWnds stays as it came in, and Init then has nothing to close.
    if (auto collect = g_collectLinkedMDeviceWnds.load())
        collect(m_record->oid, closeWnds);
    if (m_record->WallAudio.empty()) {
        // A wall that has lost its audio list counts as changed only when linked windows exist,
        // since closing them is all the flag leads to.
        changed = !closeWnds.empty();
        audioOutputs.clear();
        return;
    }
    for (const auto &entry : m_record->WallAudio) {
        if (!EqualsNoCase(entry.extra, L"Default"))
            continue;
        auto md = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Resources().FindResource(RT_MDEVICE, entry.oid));
        if (!md)
            continue;
        // The multi-device's first port that carries AUDIO (19).
        const SPATH_INPUT_DYNAMIC *port = nullptr;
        for (const auto &p : md->inport)
            if (p.support.count(19)) {
                port = &p;
                break;
            }
        if (!port)
            continue;
        // A successful insert means this output was not held yet. The table is then emptied and
        // filled again, so a new output replaces the old one instead of joining it; an output
        // already held leaves the flag alone.
        if (audioOutputs.insert({entry.oid, port->logicno}).second) {
            changed = true;
            audioOutputs.clear();
            audioOutputs.insert({entry.oid, port->logicno});
        }
    }
}

void CWall::LoadOsdDefaults()
{
    const std::wstring own = m_record->oid + L"#OSD";
    // The list serves as question and answer: the keys go in with empty values, and those still
    // empty afterwards were not found. The wall's own key is preferred to the general "#OSD". If
    // neither has a value, osdParams keeps what it held.
    TEXT_PAIR_LIST pairs{{own, L""}, {L"#OSD", L""}};
    Resources().GetDataFromResDB(own, pairs, false);
    pairs.remove_if([](const auto &p) { return p.second.empty(); });
    if (pairs.empty())
        return;
    const std::wstring *value = &pairs.front().second;
    for (const auto &[key, v] : pairs)
        if (EqualsNoCase(key, own)) {
            value = &v;
            break;
        }
    ParseOsdParams(*value, osdParams);
}

void ParseOsdParams(const std::wstring &text, std::map<std::wstring, std::wstring> &out)
{
    // Emptied first, so a text that does not parse leaves no parameters rather than the old ones.
    out.clear();
    pugi::xml_document doc;
    const std::u16string u16 = ToUtf16(text);
    // load_buffer wants the size in bytes, not in characters, and the encoding is named so that
    // pugixml does not have to detect it.
    if (!doc.load_buffer(u16.data(), u16.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le))
        return;
    // Missing nodes are harmless: pugixml answers with empty nodes and the loop does not run.
    // emplace keeps the first value when a name is repeated.
    pugi::xml_node param = doc.document_element().child("param");
    for (pugi::xml_node item = param.child("item"); item; item = item.next_sibling())
        out.emplace(FromUtf8(item.attribute("name").value()), FromUtf8(item.attribute("value").value()));
}

// ---- display-device lookups ---------------------------------------------------------

std::shared_ptr<BASE_DEVICE_RESOURCE> CWallGrid::GetDisplayDev(const std::wstring &id, std::wstring *sysId) const
{
    // Units are searched before processors, so a unit wins if an id is in both tables. sysId is
    // written only when a processor is found; for a unit or an unknown id it keeps the caller's
    // value.
    if (auto it = unitDevices.find(id); it != unitDevices.end())
        return it->second->device;
    return GetProcessorRecord(id, sysId);
}

std::shared_ptr<PROCESSOR_RESOURCE> CWallGrid::GetProcessorRecord(const std::wstring &id, std::wstring *sysId) const
{
    // The table holds processors and their single outputs alike, so an output's id leads to the
    // record of the processor it belongs to.
    auto it = processorDevices.find(id);
    if (it == processorDevices.end())
        return nullptr;
    if (sysId)
        *sysId = it->second->strsysid;
    return it->second->Processor();
}

void CWallGrid::ReadRoadRecordsAhead(const std::list<WND_SPATH_NODE> &road, bool searched) const
{
    ReadRoadRecordsAhead(std::vector<const std::list<WND_SPATH_NODE> *>{&road}, searched);
}

void CWallGrid::ReadRoadRecordsAhead(const std::vector<const std::list<WND_SPATH_NODE> *> &roads, bool searched) const
{
    // With no memo active the answers would not be kept for the later lookups, so reading ahead
    // would only cost time.
    if (!ResourceLookupMemo::Active())
        return;
    // Each record once, however many windows share it.
    std::set<std::wstring> processors, signals;
    constexpr std::wstring_view kSignalPrefix = L"RT_SIGNAL.";
    for (const auto *road : roads) {
        if (!road || road->empty())
            continue;
        for (auto &processor : RoadProcessors(*road))
            processors.insert(std::move(processor));
        const std::wstring &source = road->front().src.oid;
        // Cutting the view is fine for ids shorter than the prefix: substr stops at the end, and
        // the comparison then fails.
        if (EqualsNoCase(std::wstring_view(source).substr(0, kSignalPrefix.size()), kSignalPrefix))
            signals.insert(source);
    }
    CTVKResourceMgr &resources = Resources();
    // The same questions as the lookups under the lock ask (default
    // arguments), or the memo would not answer them.
    for (const auto &processor : processors)
        resources.FindResource(RT_PROCESSOR, processor);
    for (const auto &signal : signals) {
        resources.FindResource(RT_SIGNAL, signal);
        // The lookup with the extra argument is a different question to the memo, so it is asked
        // as well as the plain one, not in its place.
        if (searched)
            resources.FindResource(RT_SIGNAL, signal, 0);
    }
}

void CWallGrid::ReadWallProcessorsAhead() const
{
    constexpr size_t kFewProcessors = 4;
    if (!ResourceLookupMemo::Active())
        return;
    // The table holds a processor once per channel for some models.
    std::set<std::wstring> ids;
    for (const auto &entry : processorDevices)
        if (auto processor = entry.second ? entry.second->Processor() : nullptr) {
            ids.insert(processor->oid);
            // Stops at the fifth different processor, before anything has been read: the wall's
            // processors are read ahead all together or not at all.
            if (ids.size() > kFewProcessors)
                return;
        }
    CTVKResourceMgr &resources = Resources();
    for (const auto &id : ids)
        resources.FindResource(RT_PROCESSOR, id);
}

bool CWallGrid::HasDisplayDev(const std::wstring &id) const
{
    return unitDevices.count(id) != 0 || processorDevices.count(id) != 0;
}

bool CWallGrid::GetDeviceName(std::wstring &name, const std::wstring &id) const
{
    auto dev = GetDisplayDev(id);
    if (!dev)
        return false;
    name = dev->name;
    return true;
}

// The result says whether the id is a processor of this wall; the answer itself is in
// channelFamily, which is left untouched when the result is false.
bool CWallGrid::IsChannelFamilyProcessor(const std::wstring &id, bool &channelFamily) const
{
    auto it = processorDevices.find(id);
    if (it == processorDevices.end())
        return false;
    channelFamily = IsNoxaVaskFamily(ModelOf(it->second->device));
    return true;
}

bool CWallGrid::IsPyrnOrZyloProcessor(const std::wstring &id) const
{
    auto p = GetProcessorRecord(id);
    return p && (ModelContains(p->model, MORAVIK_PYRN_MODEL) || ModelContains(p->model, MORAVIK_ZYLO_MODEL));
}

bool CWallGrid::AnyPyrnOrZyloProcessor(const std::list<std::wstring> &ids) const
{
    return std::any_of(ids.begin(), ids.end(), [&](const std::wstring &id) { return IsPyrnOrZyloProcessor(id); });
}

bool CWallGrid::AnyZyloProcessor(const std::list<std::wstring> &ids) const
{
    return std::any_of(ids.begin(), ids.end(), [&](const std::wstring &id) {
        auto p = GetProcessorRecord(id);
        return p && ModelContains(p->model, MORAVIK_ZYLO_MODEL);
    });
}

// ---- wall-wide window changes ---------------------------------------------------------

void CWall::Announce(TVKMSG_LIST &messages) const
{
    // Every change of the windows is announced, after the change is made:
    // the wall's stored list is written again before the request answers.
    if (!messages.empty())
        NoteWndsChanged();
    BroadcastMessages(messages);
}

void CWall::Announce(TVKMSG_LIST &before, PreparedMessages &prepared, TVKMSG_LIST &after) const
{
    // Any one of the three parts is enough to mark the windows as changed, and the broadcast keeps
    // them in the order before, prepared, after.
    if (!before.empty() || !prepared.Empty() || !after.empty())
        NoteWndsChanged();
    BroadcastMessages(before, prepared, after);
}

bool CWall::ChangeWndStyle(int32_t procWndId, uint32_t value, uint32_t mask)
{
    WndPtr wnd = m_wndMgr.FindWndByProcWndId(procWndId);
    if (!wnd)
        return false;
    if (value & 0x80u)
        m_wndMgr.BringToTop(wnd->handle);
    // Bits outside the mask keep their old state: style 0x0F with mask 0x03 and value 0x01 becomes
    // 0x01 | 0x0C = 0x0D. Bits of value outside the mask are set too, as value itself is not
    // masked.
    wnd->style = value | (wnd->style & ~mask);
    BroadcastWndStyle(m_wndMgr.WallId(), wnd->handle, wnd->style, mask);
    return true;
}

void CWall::ClearWnd()
{
    // The windows are taken out of the manager first and then released one by one from the local
    // list. An empty wall returns here and sends no message.
    WndList gone = m_wndMgr.TakeAll();
    if (gone.empty())
        return;
    // The id the windows were filed under (the record may be new already).
    const std::wstring wallId = m_wndMgr.WallId().empty() && m_record ? m_record->oid : m_wndMgr.WallId();
    // The wall no longer lays them out: no processor is asked to close them,
    // but each gives back what it held (the clear message stands for all).
    // The caller holds this wall's locks: no link side effect may run here.
    TVKMSG_LIST messages;
    {
        OffWallPass pass(messages);
        pass.quiet = true;
        OffWallStep step;
        step.closeOnProcessors = false;
        for (const auto &w : gone)
            TakeOffWall(pass, w, step);
        EndOffWall(pass);
    }
    // One message stands for all the windows, so it has to list both the cube and the processor
    // window types; a type left out would not be named to the clients as cleared.
    auto msg = std::make_unique<MSG_CLEAR_WND>();
    msg->oid = wallId;
    msg->types = CubeWndTypes();
    const std::set<int32_t> pro = ProWndTypes();
    msg->types.insert(pro.begin(), pro.end());
    messages.push_back(std::move(msg));
    Announce(messages);
}

void CWall::Release(int)
{
    // ClearWnd does not lock by itself; both of its callers here, this one and Init, take the
    // window lock exclusively first.
    std::unique_lock lock(m_wndMgr.Lock());
    ClearWnd();
}

void CWall::OnProcessorsDeleted(const TVK_RESOURCE_LIST &processors, DelayedActions &delayed)
{
    TVKMSG_LIST messages;
    {
        std::unique_lock lock(m_wndMgr.Lock());
        WndList gone;
        // The windows are gathered before any is taken off, so the manager's list is not changed
        // while it is being walked. The break keeps a window that uses two of the deleted
        // processors from being listed twice.
        for (const auto &w : m_wndMgr.Windows())
            for (const auto &p : processors)
                if (p && WndRoadUsesDevice(*w, p->oid)) {
                    gone.push_back(w);
                    break;
                }
        // The processor is gone with its windows: the windows leave the
        // wall, the other processors of their roads close them, and each
        // gives its road, switches, polling and ids back.
        std::set<std::wstring> deleted;
        for (const auto &p : processors)
            if (p)
                deleted.insert(p->oid);
        OffWallPass pass(messages);
        pass.delayed = &delayed;
        OffWallStep step;
        step.skip = deleted;
        for (const auto &w : gone) {
            auto scope = NewWndScopedInner(w, false);
            if (!TakeOffWall(pass, *scope, step)) {
                // Another processor of its road refused: the window goes all
                // the same, its record being gone.
                OffWallStep again = step;
                // The copy keeps the skip list and only turns off closing on the processors, so
                // the second try asks no processor that could refuse again.
                again.closeOnProcessors = false;
                TakeOffWall(pass, *scope, again);
            }
        }
        EndOffWall(pass);
    }
    // Sent after the block above has ended, so the window lock is already released during the
    // broadcast.
    Announce(messages);
}

bool CWall::AnyWndUsesDevice(const std::wstring &deviceId)
{
    // A shared lock is enough for reading and lets other readers go on. The answer holds only for
    // the moment of the call, since the lock is gone on return.
    std::shared_lock lock(m_wndMgr.Lock());
    for (const auto &w : m_wndMgr.Windows())
        if (WndRoadUsesDevice(*w, deviceId))
            return true;
    return false;
}

// ---- records of linked systems held for windows ------------------------------------------

void CWall::ReleaseLinkResources(CTVKResourceMgr &resources)
{
    // Records of a linked system that the operation's windows cached and no
    // window holds any more: those their system has dropped leave the
    // cache, and the clients hear they are gone.
    TVK_RESOURCE_LIST removed;
    resources.SweepRemoteCache(removed);
    TVKMSG_LIST messages;
    for (const auto &record : removed) {
        auto m = std::make_unique<MSG_RESOURCE_DELETE>();
        // The message goes out to the clients, so it carries the record as WithoutSecrets returns
        // it, not the cached one.
        m->resource = WithoutSecrets(record);
        messages.push_back(std::move(m));
    }
    BroadcastMessages(messages);
}

// ---- windows on a processor system ------------------------------------------------------

bool CWallGrid::ProcessorSystem(const std::wstring &processorId, std::wstring &systemId) const
{
    // Reads the wall record rather than processorDevices, so a processor is found even if it was
    // not laid out. The first entry with the id decides, and systemId is left alone when there is
    // none.
    if (m_record)
        for (const auto &entry : m_record->pro)
            if (entry.oid == processorId) {
                systemId = entry.strsysid;
                return true;
            }
    return false;
}

WndPtr CWall::FindWndOnDevice(const std::wstring &processorId, const std::wstring &systemId,
                              const std::set<uint32_t> *channels) const
{
    std::wstring own;
    // A processor this wall assigns to another system gives null, even if it has windows here.
    // channels is passed on as it is, null included.
    if (!ProcessorSystem(processorId, own) || own != systemId)
        return nullptr;
    return m_wndMgr.FindWndOnDevice(processorId, channels);
}

void CWall::TakeWndsOnDevice(const std::wstring &processorId, const std::wstring &systemId, WndList &out,
                             bool preview)
{
    std::wstring own;
    // With a processor not on this wall, or on another system, nothing is taken and out is not
    // touched.
    if (!ProcessorSystem(processorId, own) || own != systemId)
        return;
    m_wndMgr.TakeWndsOnDevice(processorId, out, preview);
}

} // namespace qsv
