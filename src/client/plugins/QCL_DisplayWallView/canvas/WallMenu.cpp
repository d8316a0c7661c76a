// The wall menu of the canvas: the lookups under the click, the capability
// keys, the preparation on the wall's worker and the item rules applied
// before the menu shows.
#include "TVKWall.h"
#include "WallMenu.h"

#include "../WallViewConstants.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QContextMenuEvent>
#include <QPointer>

#include <algorithm>
#include <cwctype>

namespace wallview {

namespace {

bool Contains(const std::wstring &text, const wchar_t *part) { return text.find(part) != std::wstring::npos; }

// Comparing the sizes first keeps the three-iterator std::equal from reading past the end of b.
// Case is folded one wchar_t at a time, so "Kandor" matches "KANDOR".
bool SameNoCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

bool AnyOf(const std::wstring &id, std::initializer_list<const wchar_t *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const wchar_t *n) { return Contains(id, n); });
}

CXmlMenuManger &Menus() { return CWallMenuManager::GetInstance(); }

void Show(std::uint32_t id, bool visible) { Menus().SetItemVisible(kWallMenuId, id, visible ? 1 : 0); }
// The states used below are 0, 1, 2 and 3: 1 enables an item, 3 enables and checks it, 0 greys it.
// The recursive flag is set where a whole submenu has to follow its parent item.
void State(std::uint32_t id, std::uint32_t state, bool recursive = false)
{
    Menus().SetItemState(kWallMenuId, id, state, recursive);
}

// The scheme of a control string ("kandor://..." gives "kandor").
std::wstring Scheme(const std::wstring &ctrl)
{
    // A control string without "://" gives an empty scheme, which matches no scheme name the
    // callers compare with.
    const std::size_t colon = ctrl.find(L"://");
    return colon == std::wstring::npos ? std::wstring() : ctrl.substr(0, colon);
}

} // namespace

// ---- Unit model tests --------------------------------------------------------------------------

bool IsKxlBoardModel(const std::wstring &model)
{
    // The names are tried as substrings of the model, so "KXL-X2" alone already accepts
    // "KXL-X2DL+" and any other longer name that contains it. A new entry that is short widens the
    // match in the same way.
    static const wchar_t *const kModels[] = {L"KXL-X2",       L"KXL-X2+",         L"KXL-H2DL+",   L"KXL-H2DL",
                                             L"KXL-X2DL+",    L"KXL-X2DL+2",      L"KXL-X2DL+II", L"KXL-H2DL(21)",
                                             L"KXL-X2DL+II(21)", L"KXL-X2+(11)",  L"L-ZR4601",    L"L-ZR4602",
                                             L"L-ZR4603(KXL2)"};
    return std::any_of(std::begin(kModels), std::end(kModels), [&](const wchar_t *m) { return Contains(model, m); });
}

bool IsParvo740Unit(const std::wstring &id) { return id.empty() || Contains(id, PARVO_740.c_str()); }
bool IsParvo345Unit(const std::wstring &id) { return id.empty() || Contains(id, PARVO_345.c_str()); }
// The substring test makes "L-MT4628" cover "L-MT4628(L)" too. The test is not exclusive: an id
// can pass this one and the PARVO tests above, and the item rules in ShowWallMenu rely on their
// order to settle that.
bool IsParvo3ProtocolUnit(const std::wstring &id)
{
    return id.empty() || AnyOf(id, {L"L-MT4628", L"L-MT4628(L)", L"L-MT5518", L"L-MT5518(L)", L"PARVO3-Protocol"});
}
bool IsParvo2ProtocolUnit(const std::wstring &id)
{
    return id.empty() ||
           AnyOf(id, {L"L-MT4608", L"L-MT4618", L"L-MT4618(L)", L"L-MT5528", L"L-MT5528(L)", L"PARVO2-Protocol"});
}

const std::set<std::wstring> &WallMenuProcessorValueKeys()
{
    // A function static, so the reference stays valid for the whole run. The worker's job takes
    // its address in OpenContextMenu, which a temporary set would not survive.
    static const std::set<std::wstring> keys{L"DesktopMode", L"DesktopCurMode"};
    return keys;
}

UnitOptions QueryUnitOptions(const std::wstring &wallId, TVK_RES_TYPE type, const std::wstring &unitId,
                             const std::wstring &subKey, const std::wstring &group,
                             const std::set<std::wstring> *valueKeys)
{
    UnitOptions out;
    // The shortcut is taken before any request goes out. A record that is found but is not a
    // device resource does not take it and goes on to the device query.
    if (!unitId.empty() && type == RT_CUBE) {
        std::shared_ptr<TVK_RESOURCE> record;
        const bool found = FindLocalResourceByID(RT_CUBE, unitId, record) && record;
        auto *device = found ? dynamic_cast<BASE_DEVICE_RESOURCE *>(record.get()) : nullptr;
        if (!found || (device && IsKxlBoardModel(device->model))) {
            out.keys = {L"CubePower", L"DeskTopType"};
            return out;
        }
    }
    std::set<std::wstring> names;
    std::wstring end;
    EnumDeviceOption(wallId, unitId, type, subKey, group, names, 3000, end, nullptr);
    // CubePower is dropped from what a listed cube reports, so it is neither a key nor read here.
    // Only the shortcut above puts it among a cube's keys; for an LED wall BuildWallMenuKeys adds
    // it itself.
    if (type == RT_CUBE)
        names.erase(L"CubePower");
    out.keys.assign(names.begin(), names.end());
    if (out.keys.empty())
        return out;
    std::list<DEVICE_OPTION_ITEM> devices;
    std::list<std::wstring> keys;
    for (const std::wstring &k : out.keys)
        if (!valueKeys || valueKeys->count(k))
            keys.push_back(k);
    // Nothing whose value is read: the device is not asked. A processor may
    // list options it cannot read, and each refused read is a failure in
    // the user log that an auditor takes for a device fault.
    if (keys.empty())
        return out;
    end.clear();
    // Only the keys collected above are sent. A key left out by valueKeys stays in out.keys, so
    // items that depend on its presence still show, but it gets no entry in out.values.
    const std::uint64_t result = GetDeviceOption(wallId, unitId, type, subKey, keys, devices, end, 3000, nullptr);
    // The low 32 bits of the result carry the error code, and the end string is what the single
    // errors are looked up with. Without both, the keys stay as listed. Each error names the
    // refused option in its oid, and that key is removed so that no item is offered for it.
    if ((result & 0xFFFFFFFFu) != 0 && !end.empty()) {
        std::list<OPERATION_ERROR_INFO> errors;
        GetErrorInfoSTL(end, errors, 3000, nullptr);
        for (const OPERATION_ERROR_INFO &e : errors)
            std::erase_if(out.keys, [&](const std::wstring &k) { return k != L"CubePower" && k == e.oid; });
    }
    // The answer is a list of devices; the first entry with the asked unit's id is taken and the
    // rest ignored. No such entry leaves the values empty while the keys stay.
    for (const DEVICE_OPTION_ITEM &d : devices)
        if (d.oid == unitId) {
            for (const DEVICE_OPTION_VALUE &v : d.options)
                out.values.emplace_back(v.oid, v.value);
            break;
        }
    return out;
}

// ---- Capability keys ------------------------------------------------------------------------------

std::vector<std::wstring> BuildWallMenuKeys(const WallMenuFacts &f)
{
    // The facts must already hold the worker's answers, since the unit and processor keys are
    // copied in first. Example: an LCD unit that is a "kandor" device, fed by a processor of its
    // own system, without echo, gives its option keys, then LSP, DSP, KANDOR, LSPorDSP, OTHER,
    // LCDOrDLP and NotIDB.
    std::vector<std::wstring> keys = f.unitKeys;
    // The preparation does not query units on an LED wall, so the power key has to come from here
    // instead of from the unit's options.
    if (f.led && f.unitIsCube)
        keys.push_back(L"CubePower");
    keys.insert(keys.end(), f.processorKeys.begin(), f.processorKeys.end());
    const bool lsp = f.unitIsDevice;
    // A wall of another system gets no DSP key even when a processor output feeds the unit; the
    // preparation does not ask that processor for its options either.
    const bool dsp = f.processorFeeds && !f.otherSystem;
    auto add = [&](bool on, const wchar_t *key) {
        if (on)
            keys.emplace_back(key);
    };
    add(lsp, L"LSP");
    add(dsp, L"DSP");
    add(f.networkService, L"KANDOR");
    add(f.echo, L"SupportEcho");
    add(f.echo, L"SupportNoEcho");
    add(f.echo, L"BltEcho");
    add(f.partialUser, L"VIEWCHANGE");
    add(lsp || dsp, L"LSPorDSP");
    add(lsp || dsp || f.echo, L"OTHER");
    add(f.doubleProcessors, L"SupportSwitch");
    add(f.supportProcPower, L"SupportProcPower");
    if (f.led)
        keys.emplace_back(L"SupportCustomScale");
    else
        add(f.sendBox, L"SupportSendBox");
    // HALVO is the exact opposite of KANDOR above, so one of the two is in every list. With no
    // device under the click networkService keeps its default of true, and KANDOR is the one.
    add(!f.networkService, L"HALVO");
    add(!f.led, L"LCDOrDLP");
    add(f.modePreviewKey, L"SupportModePreviewed");
    keys.emplace_back(f.idbUnits ? L"ISIDBWALL" : L"NotIDB");
    // Options can list DesktopMode although no mode list could be worked out from their values.
    // Every copy of the key is erased then, so that no item opens on an empty choice;
    // DesktopCurMode is left in.
    if (!f.desktopModes)
        std::erase(keys, std::wstring(L"DesktopMode"));
    return keys;
}

// ---- Lookups under the click ------------------------------------------------------------------------

std::wstring CTVKWall::FirstUnitId()
{
    // The detail is read through a raw pointer while hold is in scope, and the id is copied out
    // before hold goes. A wall without detail or without units gives an empty id, which passes all
    // four model tests.
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    return detail && !detail->lsp.empty() ? detail->lsp.front().oid : std::wstring();
}

namespace {
// The index holds x as the column and y as the row, so the cell at row 1, column 2 has index (2,
// 1). The first entry at the cell decides: if its record is not held locally, the search ends with
// nothing.
std::shared_ptr<TVK_RESOURCE> FindPlaced(const std::list<WALL_CELL_ENTRY> &list, TVK_RES_TYPE type, int row, int column)
{
    for (const WALL_CELL_ENTRY &e : list)
        if (static_cast<int>(e.index.y) == row && static_cast<int>(e.index.x) == column) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (FindLocalResourceByID(type, e.oid, found))
                return found;
            return nullptr;
        }
    return nullptr;
}
} // namespace

std::shared_ptr<TVK_RESOURCE> CTVKWall::FindCubeAt(int row, int column)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    return detail ? FindPlaced(detail->lsp, RT_CUBE, row, column) : nullptr;
}

std::shared_ptr<TVK_RESOURCE> CTVKWall::FindSendBoxAt(int row, int column)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    return detail ? FindPlaced(detail->sendbox, RT_SENDBOX, row, column) : nullptr;
}

// Both results are cleared first, so a false return never leaves a processor or output from an
// earlier call. The output belongs to the returned processor and is set together with it.
bool CTVKWall::FindUnitProcessor(int row, int column, std::shared_ptr<TVK_RESOURCE> &processor,
                                 DISPLAY_OUTPUT &output)
{
    processor.reset();
    output = DISPLAY_OUTPUT{};
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    if (!detail)
        return false;
    for (const WALL_PROCESSOR &p : detail->pro)
        for (const DISPLAY_OUTPUT &d : p.display)
            if (static_cast<int>(d.cube.y) == row && static_cast<int>(d.cube.x) == column) {
                std::shared_ptr<TVK_RESOURCE> found;
                if (FindLocalResourceByID(RT_PROCESSOR, p.oid, found) && found) {
                    processor = found;
                    output = d;
                    return true;
                }
                // This leaves only the outputs of the current processor. When its record is not
                // held locally, the next processor is still searched for an output on the same
                // cell.
                break;
            }
    return false;
}

// ---- Opening the menus -------------------------------------------------------------------------------

void CTVKWall::contextMenuEvent(QContextMenuEvent *e)
{
    OpenContextMenu(e->pos(), e->globalPos());
    e->accept();
}

void CTVKWall::OpenContextMenu(QPoint canvasPoint, QPoint screenPoint)
{
    // Raised before any of the early returns below, so a click that opens another menu, or none,
    // also makes the older preparation's answer stale.
    ++m_menuState->serial; // a preparation still pending is dropped
    if (m_mdevice) {
        ShowMDeviceMenu(canvasPoint, screenPoint);
        return;
    }
    if (!m_wallEnabled)
        return;
    if (CTVKWnd *wnd = WndAtPoint(canvasPoint)) {
        wnd->TrackContextMenu(screenPoint);
        return;
    }
    // The wall menu acts on the unit and not on windows, so the active window and every selected
    // one are let go before it is prepared.
    SetActiveWnd(nullptr);
    for (CTVKWnd *w : m_windows)
        if (w->Selected())
            SelectWnd(w, false, false);

    WallMenuContext ctx;
    ctx.screen = screenPoint;
    // The point on the whole-wall grid (canvas coordinates with its origin):
    // outside the operable grid it is the wall's first pixels.
    QPoint p = canvasPoint;
    if (!IsGlobalView()) {
        const QPoint origin = GetGridOrigin(0);
        // A partial view is turned into whole-wall coordinates by taking off one origin, mapping
        // the rest and adding the other. A point outside the operable area becomes the wall origin
        // plus (2, 2), so it falls on the first unit.
        p = OperableClientRect().contains(p) ? MapGridPoint(p - GetGridOrigin(1), true) + origin : QPoint(2, 2) + origin;
    }
    ctx.point = p;
    // The keys are read at the click, because the menu opens later, when the worker has answered,
    // and the user may have let go by then.
    ctx.ctrl = IsKeyDown(0x11);
    ctx.mKey = IsKeyDown(0x4D);

    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    WallMenuFacts facts;
    facts.led = m_isLedWall;
    UnitAtPoint(p, ctx.row, ctx.column, true);
    // On an LED wall the unit is looked up at cell (0, 0) wherever the click fell. ctx.row and
    // ctx.column keep the clicked cell for the other lookups and rules.
    ctx.unit = FindCubeAt(m_isLedWall ? 0 : ctx.row, m_isLedWall ? 0 : ctx.column);
    auto *device = dynamic_cast<BASE_DEVICE_RESOURCE *>(ctx.unit.get());
    facts.unitIsDevice = device != nullptr;
    facts.unitIsCube = device && ctx.unit->type == RT_CUBE;
    if (device)
        facts.networkService = SameNoCase(Scheme(device->ctrlstring), L"kandor");
    // Echo: the first processor of the wall whose model supports it.
    std::shared_ptr<TVK_RESOURCE> detailHold;
    if (WALL_RESOURCE *detail = GetWallDetail(detailHold)) {
        for (const WALL_PROCESSOR &p : detail->pro) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (FindLocalResourceDetailByID(RT_PROCESSOR, p.oid, found))
                if (auto *proc = dynamic_cast<BASE_DEVICE_RESOURCE *>(found.get()); proc && IsSupportWallEcho(proc->model.c_str())) {
                    facts.echo = true;
                    break;
                }
        }
        facts.doubleProcessors = detail->supportDoublePro;
        facts.sendBox = !m_isLedWall && FindSendBoxAt(ctx.row, ctx.column) != nullptr;
    }
    ctx.hasOutput = FindUnitProcessor(ctx.row, ctx.column, ctx.processor, ctx.output);
    auto *proc = dynamic_cast<BASE_DEVICE_RESOURCE *>(ctx.processor.get());
    const bool virtualModel = proc && isZyloVirtual(proc);
    facts.otherSystem = IsInterResource(m_wallId);
    facts.processorFeeds = proc && ctx.hasOutput && !virtualModel;
    // For the virtual model its own answer replaces the one found over all processors, so it can
    // also take echo away again.
    if (virtualModel)
        facts.echo = IsSupportWallEcho(proc->model.c_str());
    // Fewer operable units than cells means a user with part of the wall: a 3 by 4 wall has 12
    // cells, so 8 operable units set this. The cast makes the product and the comparison run in
    // size_t.
    facts.partialUser = static_cast<std::size_t>(wall->row) * wall->column != m_operableUnits.size();
    facts.modePreviewKey = ctx.mKey && m_modePreviewOn;
    // The units reached through the remote-control server ("RZ" models).
    m_menuState->idbUnits.clear();
    // The list is rebuilt at each click from the wall's own units. A unit without a "serverip"
    // entry is kept with an empty address, so the wall still counts as having such units.
    if (WALL_RESOURCE *detail = GetWallDetail(detailHold))
        for (const WALL_CELL_ENTRY &e : detail->lsp) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (!FindLocalResourceByID(RT_CUBE, e.oid, found))
                continue;
            auto *cube = dynamic_cast<BASE_CUBE_RESOURCE *>(found.get());
            if (!cube || cube->model.find(L"RZ") == std::wstring::npos)
                continue;
            auto ip = cube->extra.find(L"serverip");
            m_menuState->idbUnits.push_back({ip == cube->extra.end() ? std::wstring() : ip->second, e.oid,
                                             static_cast<int>(e.index.y), static_cast<int>(e.index.x)});
        }
    facts.idbUnits = !m_menuState->idbUnits.empty();

    // Processor power: the model in the power-capable list.
    if (m_menuState->powerCtrlProcTypes.empty())
        GetSupportPowerCtrlProcType(m_menuState->powerCtrlProcTypes);
    bool askPower = false;
    if (proc && !proc->model.empty() && !m_menuState->powerCtrlProcTypes.empty()) {
        askPower = std::any_of(m_menuState->powerCtrlProcTypes.begin(), m_menuState->powerCtrlProcTypes.end(),
                               [&](const std::wstring &m) { return SameNoCase(m, proc->model); });
        m_menuState->supportProcPower = askPower;
    }
    facts.supportProcPower = m_menuState->supportProcPower;

    // The master's part on the worker; the menu opens when it is in.
    struct Job {
        // Plain copies of what the worker needs. The worker part reads the job, the context and
        // the facts and no member of the canvas, which may be gone by then.
        std::wstring wallId, unitId, processorId, processorModel, subKey, firstUnitId;
        TVK_RES_TYPE unitType = 0, processorType = 0;
        bool queryUnit = false, queryProcessor = false, askPower = false, tn30sc = false;
    } job;
    job.wallId = m_wallId;
    if (device && !m_isLedWall) {
        job.queryUnit = true;
        job.unitId = ctx.unit->oid;
        job.unitType = ctx.unit->type;
    }
    // The options are asked only of a real processor that feeds the unit and belongs to this
    // system. The output's address goes along as the sub key, so the answer is about that output.
    if (facts.processorFeeds && !facts.otherSystem) {
        job.queryProcessor = true;
        job.processorId = ctx.processor->oid;
        job.processorType = ctx.processor->type;
        job.subKey = ctx.output.ip;
    }
    if (askPower) {
        // The processor fields are filled again because the power question does not depend on the
        // option query above, which may have been skipped.
        job.askPower = true;
        job.processorId = ctx.processor->oid;
        job.processorType = ctx.processor->type;
        job.processorModel = proc->model;
    }
    job.firstUnitId = FirstUnitId();
    job.tn30sc = Contains(job.firstUnitId, L"kandor");
    const unsigned serial = m_menuState->serial;
    m_menuState->pending = true;
    setCursor(Qt::WaitCursor); // goes with the canvas should the answer never come

    QPointer<CTVKWall> self(this);
    struct Answer {
        WallMenuContext ctx;
        WallMenuFacts facts;
    };
    // The first function runs on the worker and may wait for several requests in turn; the second
    // takes the answer and touches the canvas. The serial captured here ties the answer to this
    // click.
    m_worker->Post<Answer>(
        [job, ctx, facts]() mutable {
            Answer a{std::move(ctx), std::move(facts)};
            if (job.queryUnit) {
                UnitOptions o = QueryUnitOptions(job.wallId, job.unitType, job.unitId, L"", L"Basic");
                a.facts.unitKeys = std::move(o.keys);
                // Unit values go in ahead of the processor's, and both end up in one list that
                // serves the check marks, the desktop modes and the command.
                a.ctx.params.insert(a.ctx.params.end(), o.values.begin(), o.values.end());
            }
            if (job.queryProcessor) {
                UnitOptions o = QueryUnitOptions(job.wallId, job.processorType, job.processorId, job.subKey, L"Basic",
                                                 &WallMenuProcessorValueKeys());
                a.facts.processorKeys = std::move(o.keys);
                a.ctx.params.insert(a.ctx.params.end(), o.values.begin(), o.values.end());
            }
            if (job.askPower) {
                std::list<std::int32_t> states;
                std::wstring end;
                GetProcPowerStateSTL(job.wallId, job.processorId, job.processorType, job.processorModel, states, &end,
                                     5000);
                // Only this model's answer is used, and the last state in the list counts. For any
                // other model powerStateKnown stays false and ShowWallMenu keeps the power flags
                // it had.
                if (!states.empty() && SameNoCase(job.processorModel, L"Moravik DOVA5000")) {
                    a.ctx.powerStateKnown = true;
                    a.ctx.powerState = states.back();
                }
            }
            if (job.tn30sc) {
                std::list<DEVICE_OPTION_ITEM> items;
                std::wstring end;
                GetDeviceOption(job.wallId, job.firstUnitId, RT_CUBE, L"", {L"BoardType_Main"}, items, end, 6000,
                                nullptr);
                if (!items.empty() && !items.front().options.empty())
                    a.ctx.tn30sc = SameNoCase(items.front().options.front().value, L"TN30SCUH_C");
            }
            std::list<DEVICE_OPTION_VALUE> params;
            for (const auto &[k, v] : a.ctx.params) {
                DEVICE_OPTION_VALUE o;
                o.oid = k;
                o.value = v;
                params.push_back(o);
            }
            DESKTOP_MODE_MAP modes;
            // The modes are worked out from the option values just read, so this has to come after
            // both option queries. Its success decides whether the DesktopMode key survives.
            a.ctx.desktopModesOk = GetProcessorDesktopMode(params, modes, a.ctx.currentMode);
            for (const auto &[name, value] : modes)
                a.ctx.desktopModes[name] = static_cast<unsigned>(value);
            return a;
        },
        [self, serial](Answer a) {
            // The guarded pointer is null once the canvas has been destroyed, and then nothing of
            // it may be touched.
            if (!self)
                return;
            self->unsetCursor();
            if (serial != self->m_menuState->serial) {
                self->m_menuState->pending = false;
                return;
            }
            self->m_menuState->pending = false;
            a.facts.desktopModes = a.ctx.desktopModesOk;
            // The keys can be built only now, since the unit keys, the processor keys and the
            // desktop mode flag come from the worker.
            a.ctx.keys = BuildWallMenuKeys(a.facts);
            self->ShowWallMenu(std::move(a.ctx));
        });
}

// ---- The item rules and the pop-up ---------------------------------------------------------------------

void CTVKWall::ShowWallMenu(WallMenuContext ctx)
{
    CXmlMenuManger &m = Menus();
    WallMenuState &st = *m_menuState;
    // State 2 is stored as on, 8 as off, and -1 as unknown, which keeps the last on or off value.
    // Any other state changes nothing.
    if (ctx.powerStateKnown) {
        if (ctx.powerState == 2) {
            st.procPowerKnown = true;
            st.procPowerOn = true;
        } else if (ctx.powerState == 8) {
            st.procPowerKnown = true;
            st.procPowerOn = false;
        } else if (ctx.powerState == -1) {
            st.procPowerKnown = false;
        }
    }
    // Without a menu manager all item rules are skipped, but the event below is still raised and
    // the menu is still tracked.
    const bool tree = m.GetMenuManager() != nullptr;
    if (tree) {
        // Check marks of the power items; every item enabled.
        if (auto menu = m.Menus().find(kWallMenuId); menu != m.Menus().end())
            for (const MENU_XML_ITEM &item : menu->second.items)
                State(item.id, IsWallMenuItemChecked(item.id, ctx.params) ? 3u : 1u);
        // Cleared even when no modes came, so a mode from an earlier click cannot be chosen for
        // this one.
        st.desktopModeProcessors.clear();
        if (ctx.desktopModesOk) {
            st.desktopModeProcessors = ctx.desktopModes;
            std::set<std::wstring> names;
            for (const auto &[name, value] : ctx.desktopModes)
                names.insert(name);
            m.SetDesktopModes(names, ctx.currentMode);
        }
        // The keys set the basic visibility. The rules after this must stay behind it, since they
        // override single items and would otherwise be overwritten.
        m.ShowItemsByConditions(kWallMenuId, ctx.keys);
        State(101, m_desktopMode ? 3u : 1u);
    }
    {
        std::shared_ptr<TVK_RESOURCE> hold;
        if (BASE_WALL_RESOURCE *wall = GetWall(hold)) {
            // The wall record is copied into the event data, but the data itself is a local, so a
            // listener may use the pointer only during the call. It is raised ahead of the rules
            // below, which therefore have the last word on the items they set.
            WALL_UNIT_MENU_INFO info{*wall, ctx.column, ctx.row};
            RaiseWallViewEvent(EVENT_WALL_UNIT_MENU, &info, static_cast<std::int32_t>(sizeof(info)));
        }
    }
    if (tree) {
        // Split screens only for the processor model that lays them out.
        auto *unitProc = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(ctx.unit.get());
        Show(2100, unitProc && unitProc->model == L"Moravik RASK-41");
        if (IsUnitHotProtected(ctx.row, ctx.column)) {
            State(8, 0, true);
            State(15, 0, true);
            State(20, 0);
            State(23, 0);
        }
        Show(54, ctx.ctrl);
        // These greys add to those of hot protection. An administrator skips them all; another
        // user loses item 101 on every unit and the unit items only on a unit outside the operable
        // ones.
        if (!m_isAdmin) {
            State(101, 0);
            if (!IsUnitOperable(ctx.row, ctx.column)) {
                for (std::uint32_t id : {2u, 2100u, 3u, 20u, 23u})
                    State(id, 0, id == 2100u);
                State(8, 0, true);
                State(15, 0, true);
            }
        }
        std::wstring blt;
        GetOidValueFromXML(L"EnableBlt", blt, L"Preview");
        // Items 38 and 39 are hidden either way. The setting decides only whether 33 and 34 keep
        // the visibility the keys gave them, which needs the value "TRUE" in any case.
        if (SameNoCase(blt, L"TRUE")) {
            Show(38, false);
            Show(39, false);
        } else {
            for (std::uint32_t id : {33u, 34u, 38u, 39u})
                Show(id, false);
        }
        Show(21, false);
        if (m_isLedWall && (st.customRows || st.customColumns))
            Show(3, false);
        const std::wstring first = FirstUnitId();
        // The blocks below depend on their order, as later ones undo earlier ones. Example: a wall
        // without units has an empty id and passes all four tests, so 5, 23, 4 and 69 go, then 42,
        // 43, 45 and 46, then 40 and 41, and item 5 stays hidden because no unit is under the
        // click.
        const bool parvo2 = IsParvo2ProtocolUnit(first), parvo3 = IsParvo3ProtocolUnit(first),
                   p345 = IsParvo345Unit(first), p740 = IsParvo740Unit(first);
        // The unit status item acts on the display unit under the click: the
        // models' rules below bring it back only where there is one (a wall
        // without units has no first unit, which passes every model test).
        const bool unitUnderClick = dynamic_cast<const BASE_CUBE_RESOURCE *>(ctx.unit.get()) != nullptr;
        if (parvo2 || p345) {
            for (std::uint32_t id : {5u, 23u, 4u})
                Show(id, false);
        } else {
            Show(40, false);
        }
        if (parvo3 || p740) {
            for (std::uint32_t id : {5u, 23u, 4u, 69u})
                Show(id, false);
        } else {
            for (std::uint32_t id : {42u, 43u, 45u, 46u})
                Show(id, false);
        }
        // The block above spared these four items for both families, so this takes them away again
        // for the 740. They remain for an id that passes only the PARVO3 protocol test.
        if (p740) {
            for (std::uint32_t id : {46u, 43u, 42u, 45u})
                Show(id, false);
            Show(5, unitUnderClick);
        }
        // Item 5 was hidden above and comes back if a unit was clicked. Item 40 goes here too, so
        // it is left only for a PARVO2 protocol id that is not a 345.
        if (p345) {
            Show(5, unitUnderClick);
            Show(40, false);
            Show(41, false);
        }
        if (ctx.tn30sc)
            Show(15, false);
        // The unit's record tells its wall's Ravond kind.
        bool ravond = false;
        // No first unit, or one whose record is not held locally, counts as the other kind: 17 and
        // 18 stay as the keys set them and 68 is hidden.
        if (!first.empty()) {
            std::shared_ptr<TVK_RESOURCE> rec;
            if (FindLocalResourceByID(RT_CUBE, first, rec))
                if (auto *d = dynamic_cast<BASE_DEVICE_RESOURCE *>(rec.get()))
                    ravond = __StrIStrW(d->ctrlstring.c_str(), L"RaVondType") != nullptr;
        }
        if (ravond) {
            Show(17, false);
            Show(18, false);
        } else {
            Show(68, false);
        }
        Show(62, !m_showMainProcessors);
        Show(61, m_showMainProcessors);
        // Items 64 and 65 exclude each other by the last known power flag. Both flags start as
        // false, so before any answer 64 is the one shown, with state 2 instead of the enabled
        // state.
        if (st.supportProcPower) {
            Show(64, !st.procPowerOn);
            Show(65, st.procPowerOn);
            if (!st.procPowerKnown)
                State(st.procPowerOn ? 65 : 64, 2);
        } else {
            Show(64, false);
            Show(65, false);
        }
        if (IsLedUsbType(first.c_str()) || IsLedY6Type(first.c_str()) || IsLedZadW5strModel(first.c_str()) ||
            IsLedNova4In1Type(first.c_str())) {
            Show(45, false);
            Show(53, false);
        }
        if (p345 || p740 || parvo2 || parvo3) {
            Show(69, false);
            Show(73, false);
        }
        // Together with the 345 rule above, item 41 is left only for a PARVO2 protocol id that is
        // not a 345.
        if (!parvo2)
            Show(41, false);
        // Item 69 needs a remote-control unit on the clicked cell itself; one elsewhere on the
        // wall gives the ISIDBWALL key but not this item. The line only hides, so the families
        // excluded above stay excluded.
        const bool idbHere = std::any_of(st.idbUnits.begin(), st.idbUnits.end(), [&](const IdbUnit &u) {
            return u.row == ctx.row && u.column == ctx.column;
        });
        if (!idbHere)
            Show(69, false);
    }
    // Sent after the last rule and before the menu opens, so a receiver sees the items as they
    // will show.
    emit menuPrepared(kWallMenuId);
    std::wstring text;
    // TrackMenu returns after the menu has closed, and the canvas can be destroyed in the
    // meantime. The context is a local and the guard is checked before any member is used again.
    QPointer<CTVKWall> self(this);
    const int id = m.TrackMenu(kWallMenuId, ctx.screen.x(), ctx.screen.y(), this, &text);
    // The wall may have closed while the menu was open.
    if (self)
        ExecuteWallMenuCommand(id, text, ctx);
}

} // namespace wallview
