// The wall configuration dialog's loading: the first fill of the dialog, the
// configurations of the local store, the walls list and its edit states.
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
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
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

namespace wallmgr {

using namespace wallcfg;

// ---- Initialisation ------------------------------------------------------------------------------

bool CWallConfigDlg::OnInitDialog()
{
    // The first half sets up the controls from the wall given to the dialog; the second half posts
    // one request and returns. The lists stay empty until ApplyLoad runs with the answer.
    CSUIDialog::OnInitDialog();
    // The fields stay closed until OnNewWall or OnChangeWall opens them.
    SetEditing(false);
    ApplyTexts();
    for (auto [button, image] : {std::pair{m_newWall, L"Skin/res/Png/user_add.png"},
                                 std::pair{m_delWall, L"Skin/res/Png/user_del.png"},
                                 std::pair{m_editWall, L"Skin/res/Png/user_rev.png"}})
        button->SetZARNImage(image, 0, 4, 0); // the account manager's strips: normal, hot, pressed, disabled
    // SetEditing asks for the administrator again before it enables the save button, so entering
    // an edit state does not undo this.
    if (!IsAdmin()) {
        for (QWidget *c : {static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_addDevice),
                           static_cast<QWidget *>(m_delDevice), static_cast<QWidget *>(m_clear),
                           static_cast<QWidget *>(m_sync)})
            c->setEnabled(false);
    }
    m_grid.font = QFont(QString::fromStdWString(T(L"IDS_STR_FONTTYPE")));
    m_grid.font.setPixelSize(12);
    m_wallName = m_wall->name;
    // The larger value wins: a blank wall of 0 rows keeps the 2 already set, a wall of 4 rows
    // gives 4.
    m_rows = std::max<int>(m_rows, static_cast<int>(m_wall->row));
    m_columns = std::max<int>(m_columns, static_cast<int>(m_wall->column));
    m_unitWidth = static_cast<int>(m_wall->unitwidth);
    m_unitHeight = static_cast<int>(m_wall->unitheight);
    // One missing dimension is enough to count the wall size as not set.
    m_wallSizeSet = m_wall->wallwidth != 0 && m_wall->wallheight != 0;
    // Keeps OnSizeTyped out while the edits are filled; otherwise the text set for the rows could
    // be handled as typed before the columns are written.
    m_syncingEdits = true;
    m_name->setText(QString::fromStdWString(m_wallName));
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    m_devices->InsertColumn(0, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 58);
    m_devices->InsertColumn(1, T(L"IDS_STR_TYPE").c_str(), ui::LVCFMT_LEFT, 70);
    m_devices->InsertColumn(2, T(L"IDS_STR_RESOLUTION").c_str(), ui::LVCFMT_LEFT, 80);
    // 208 is the sum of the other three widths, 58 + 70 + 80. A list 600 wide leaves 388; one 200
    // wide would give -12 and gets 60. FitDeviceColumns replaces all four widths at the first
    // fill.
    m_devices->InsertColumn(3, T(L"IDS_STR_CONTROLINFO").c_str(), ui::LVCFMT_LEFT,
                            std::max(m_devices->width() - 4 - 208, 60));
    m_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_radioPro->setChecked(true);
    // The start unit shows only for a new wall, and only while the kind is not the processors.
    for (int id : {kLblSync, kCmbSync})
        Control(id)->setVisible(!(m_editState != 0 || m_processorKind));
    m_ledOffset->hide();
    for (QWidget *r : {static_cast<QWidget *>(m_radioLed), static_cast<QWidget *>(m_radioCube),
                       static_cast<QWidget *>(m_radioAudio), static_cast<QWidget *>(m_radioLayouts)})
        r->hide();
    for (int id : {kLblMainMode, kLblBakMode, kCmbMainMode, kCmbBakMode, kChkMain, kChkBackup})
        Control(id)->hide();
    // Draws the grid at once, with the size known so far, while the lists are still being fetched.
    LayoutGrid();

    // Everything the dialog shows comes from the master or the local store:
    // one request on the worker, applied when it answers.
    m_loading = true;
    // Has to be paired with one EndRequest, either in the answer or below when the post fails.
    // SetEditing keeps the save button closed while m_requests is not zero.
    BeginRequest();
    // The worker job captures this object and not the dialog, so no member is touched off the
    // dialog's thread. The members change only in ApplyLoad.
    auto load = std::make_shared<WallCfgLoad>();
    const bool posted = m_worker->Post<std::shared_ptr<WallCfgLoad>>(
        [load] {
            TVK_RESOURCE_LIST walls;
            std::wstring end;
            const TVK_RES_TYPE wallType = RT_WALL;
            load->wallsStatus = EnumResourceByTypeSTL(&wallType, walls, true, kTimeoutMs, end);
            // Only the low 32 bits tell of a failure: 0x100000000 counts as read, 0x100000001 does
            // not. The full value is kept for the message text.
            if ((load->wallsStatus & 0xFFFFFFFFu) != 0)
                load->unread.emplace_back(RT_WALL, load->wallsStatus);
            // A list the store could not read is said, never shown empty.
            const auto listed = [&load](int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out) {
                if (const std::uint64_t read = EnumLocalResourceByType(type, out); (read & 0xFFFFFFFFu) != 0)
                    load->unread.emplace_back(type, read);
            };
            for (const auto &w : walls)
                if (auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w))
                    load->walls.push_back(wall);
            std::list<DEVICE_OPTION_VALUE> options;
            // If this fails, both values stay empty and LoadConfigurations has no fallback host to
            // offer.
            if (!RequestFailed(GetSysOption({L"KANDOR", L"HALVO"}, options, end, kTimeoutMs)))
                for (const auto &o : options)
                    (SameNoCase(o.oid, L"KANDOR") ? load->kandor : load->halvo) = o.value;
            options.clear();
            if (!RequestFailed(GetSysOption({L"Barvo-Desktop"}, options, end, kTimeoutMs)) && !options.empty() &&
                !options.front().value.empty()) {
                // Only the "item" children of "device" count, whatever else it holds.
                pugi::xml_document doc;
                std::string utf8 = QString::fromStdWString(options.front().value).toStdString();
                if (doc.load_string(utf8.c_str())) {
                    // The element may be the root itself or a child of the root; the second lookup
                    // covers the case of an outer element around it.
                    pugi::xml_node device = doc.child("device");
                    if (!device)
                        device = doc.first_child().child("device");
                    for (pugi::xml_node item : device.children("item"))
                        load->desktopModels.push_back(QString::fromUtf8(item.attribute("value").value()).toStdWString());
                }
            }
            // The built-in models also stand in when the option was read but held no items, not
            // only when the request failed.
            if (load->desktopModels.empty())
                load->desktopModels = {MORAVIK_NOXA3000_MODEL, MORAVIK_NOXA300I_MODEL, MORAVIK_NOXA5000_MODEL,
                                       MORAVIK_NOXA3000PLUS_MODEL};
            const TVK_RES_TYPE ledType = RT_LEDCELL;
            // IsLedRecord compares against this list; while it is empty, no unit counts as LED and
            // all of them are listed as cubes.
            EnumTVKModelSTL(&ledType, load->ledModels, kTimeoutMs, end);
            listed(RT_CUBE, load->cubes);
            listed(RT_SENDBOX, load->sendBoxes);
            listed(RT_PROCESSOR, load->processors);
            listed(RT_MDEVICE_LAYOUT, load->layouts);
            // Drops the null entries as well, which the loop below depends on when it reads the
            // oid.
            load->layouts.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || IsInterResource(r->oid); });
            // Taken by reference so that the detailed record replaces the listed one in place. If
            // no detail is found, the listed record stays.
            for (auto &layout : load->layouts) {
                std::shared_ptr<TVK_RESOURCE> detail;
                if (FindLocalResourceDetailByID(RT_MDEVICE_LAYOUT, layout->oid, detail) && detail)
                    layout = detail;
            }
            std::list<std::shared_ptr<TVK_RESOURCE>> devices;
            listed(RT_MDEVICE, devices);
            for (const auto &d : devices) {
                if (!d || IsInterResource(d->oid))
                    continue;
                std::shared_ptr<TVK_RESOURCE> detail;
                // Here a device without a detail is left out, unlike the layouts, because its
                // output value is needed to decide whether it belongs in the audio list.
                if (FindLocalResourceDetailByID(RT_MDEVICE, d->oid, detail))
                    if (auto *m = dynamic_cast<MDEVICE_RESOURCE *>(detail.get()); m && m->output == 19)
                        load->audio.push_back(detail);
            }
            listed(RT_MODE, load->modes);
            GetBakWallZoomRate(load->zoom);
            return load;
        },
        [this](std::shared_ptr<WallCfgLoad> answer) {
            // The request is closed before the answer is applied, so the count does not include it
            // while ApplyLoad fills the dialog and perhaps asks the user.
            EndRequest();
            ApplyLoad(std::move(answer));
        });
    // A refused job brings no answer, so the request and the loading flag are taken back here. The
    // dialog then goes on with the wall it was given.
    if (!posted) {
        EndRequest();
        m_loading = false;
    }
    return true;
}

void CWallConfigDlg::AddWallItem(const QString &name)
{
    // Given the list as its parent, the item appends itself and belongs to the list. The tooltip
    // holds the full name for when the row is too narrow.
    auto *item = new QListWidgetItem(name, m_wallsList);
    item->setToolTip(name);
}

void CWallConfigDlg::ApplyLoad(std::shared_ptr<WallCfgLoad> load)
{
    // The order below matters: the hosts and the LED models are read by LoadConfigurations, and
    // the wall, its audio devices and the modes by the calls after it.
    m_walls = load->walls;
    m_kandor = load->kandor;
    m_halvo = load->halvo;
    m_desktopModels = load->desktopModels;
    m_ledModels = load->ledModels;
    m_syncingEdits = true;
    m_wallsList->clear();
    for (const auto &w : m_walls)
        AddWallItem(QString::fromStdWString(w->name));
    m_syncingEdits = false;
    if (!m_walls.empty()) {
        // The current wall is the same object as the one in m_walls, so a change made through
        // m_wall shows in the list's record too.
        m_wall = m_walls.front();
        m_savedRows = static_cast<int>(m_wall->row);
        m_savedColumns = static_cast<int>(m_wall->column);
        // A new wall (0) keeps its state and a change in progress (1) stays one; any other state
        // becomes -1, plain viewing.
        if (m_editState != 0)
            m_editState = m_editState == 1 ? 1 : -1;
    }
    // The shared blank wall shown after a deletion.
    DefaultWall()->type = RT_WALL;
    // The record keeps 0 x 0, but ShowCurrentWall raises the size it shows to 1 x 1.
    DefaultWall()->row = 0;
    DefaultWall()->column = 0;
    LoadConfigurations(*load);
    if (!load->zoom.empty()) {
        // Tells a listed zoom of 0 from no zoom at all: this method and ShowCurrentWall fill the
        // modes when a zoom is listed, while SelectKind also wants it to be other than zero.
        m_zoomListed = true;
        m_zoom = static_cast<int>(std::wcstol(load->zoom.front().c_str(), nullptr, 10));
    }
    // Without any cube or LED configuration the dialog opens on the processors, if there are some.
    // The kind is set directly here, not through SelectKind.
    if (m_cubeConfigs.empty() && !m_proConfigs.empty()) {
        m_kind = CfgKind::Processor;
        m_processorKind = true;
    }
    m_modes = load->modes;
    // Needs m_audio, which LoadConfigurations has just rebuilt, to turn the wall's device id into
    // a name.
    ReadDefaultAudio();
    // LoadConfigurations has already filled the rows, but under the former kind. This second fill
    // makes the row data match the kind chosen above, which ProRow and CubeRow cast by.
    FillDeviceList();
    if (m_zoomListed)
        FillModes();
    // The list must be tested for emptiness before front() is called. Only the first entry counts,
    // and "LED" has to be in capitals.
    m_ledOffset->setVisible(m_editState == 1 && !m_wall->lsp.empty() &&
                            m_wall->lsp.front().oid.find(L"LED") != std::wstring::npos);
    if (!m_walls.empty()) {
        ShowCurrentWall();
    } else {
        // The constructor's wall, at least 2 x 2, with the layouts now loaded.
        for (auto &[side, panel] : m_panels)
            delete panel;
        // The map holds plain pointers, so it is emptied right after the panels are deleted and
        // before LayoutGrid works with it.
        m_panels.clear();
        LayoutGrid();
        FillSyncList();
    }
    // Lowered before the message, so the box opens over a dialog that has finished loading.
    m_loading = false;
    ShowUnread(load->unread);
}

void CWallConfigDlg::ShowUnread(const std::vector<std::pair<int, std::uint64_t>> &unread)
{
    // All failures go into one message, a line for each list: if the walls and the modes could not
    // be read, the user sees one box with two lines.
    if (unread.empty())
        return;
    std::wstring text;
    for (const auto &[type, status] : unread) {
        // The modes have no case of their own below; this starting value is their text.
        const wchar_t *key = L"IDS_STR_UNREAD_MODE";
        switch (type) {
        case RT_WALL: key = L"IDS_STR_UNREAD_WALL"; break;
        case RT_CUBE: key = L"IDS_STR_UNREAD_CUBE"; break;
        case RT_SENDBOX: key = L"IDS_STR_UNREAD_SENDBOX"; break;
        case RT_PROCESSOR: key = L"IDS_STR_SPATH_UNREAD_PROCESSOR"; break;
        case RT_MDEVICE_LAYOUT: key = L"IDS_STR_UNREAD_LAYOUT"; break;
        case RT_MDEVICE: key = L"IDS_STR_UNREAD_MDEVICE"; break;
        default: break;
        }
        if (!text.empty())
            text += L"\n";
        text += ReadFailureText(T(key), status);
    }
    Ask(text, ui::MB_OK | ui::MB_ICONWARNING);
}

void CWallConfigDlg::LoadConfigurations(const WallCfgLoad &load)
{
    // The rows point into the maps about to be rebuilt.
    m_devices->DeleteAllItems();
    m_cubes.clear();
    m_sendBoxes.clear();
    m_processors.clear();
    m_cubeConfigs.clear();
    m_sendBoxConfigs.clear();
    m_proConfigs.clear();
    // Emptied before the loop below remembers each record in the state it was loaded in.
    m_seen.clear();
    for (const auto *list : {&load.cubes, &load.sendBoxes, &load.processors})
        for (const auto &r : *list)
            if (r)
                Seen(r); // before anything below adjusts the records for the rows
    // Turns a unit's record and its control string into the configuration shown in a row. For a
    // control type other than halvo and kandor only the models, the sizes and the type are filled
    // in.
    const auto unitConfig = [&](const BASE_CUBE_RESOURCE &unit) {
        CUBE_CONFIG c;
        c.model = unit.model;
        c.dispModel = unit.dispModel;
        c.unitWidth = static_cast<int>(unit.unitwidth);
        c.unitHeight = static_cast<int>(unit.unitheight);
        c.rows = static_cast<int>(unit.row);
        c.columns = static_cast<int>(unit.column);
        const CCtrlString ctrl(unit.ctrlstring);
        ctrl.GetProtocol(c.ctrlType);
        // The host in the unit's own control string wins. The system option is used only when that
        // is empty, and it is a control string itself, so it is parsed the same way.
        const auto hostOf = [&](const std::wstring &fallback) {
            ctrl.GetHostName(c.host);
            if (c.host.empty() && !fallback.empty())
                CCtrlString(fallback).GetHostName(c.host);
        };
        if (SameNoCase(c.ctrlType, L"halvo")) {
            hostOf(m_halvo);
            c.port = static_cast<int>(ctrl.GetPort(5962));
            ctrl.Get(L"setting", c.serialSetting);
            std::wstring com;
            ctrl.Get(L"COM", com);
            // The control string holds only the part after "COM": "3" becomes "COM3", and a
            // missing value leaves just "COM".
            c.comPort = L"COM" + com;
        } else if (SameNoCase(c.ctrlType, L"kandor")) {
            hostOf(m_kandor);
            c.port = static_cast<int>(ctrl.GetPort(5800));
            ctrl.Get(L"sysid", c.sysId);
        }
        return c;
    };
    // Cubes and send boxes are handled alike; the tuples hold pointers, so each pass writes into
    // the dialog's own maps.
    for (auto [list, units, configs] :
         {std::tuple{&load.cubes, &m_cubes, &m_cubeConfigs}, std::tuple{&load.sendBoxes, &m_sendBoxes, &m_sendBoxConfigs}}) {
        for (const auto &r : *list) {
            const auto *unit = dynamic_cast<const BASE_CUBE_RESOURCE *>(r.get());
            if (!unit)
                continue;
            (*units)[r->oid] = r;
            const CUBE_CONFIG c = unitConfig(*unit);
            // Units that give the same key share one entry and so one row. An empty id set shows
            // that the entry has just been created: the first unit supplies the configuration,
            // later ones only add their id.
            CubeEntry &entry = (*configs)[CubeMapKey(c, r->oid)];
            if (entry.ids.empty())
                entry.config = c;
            entry.ids.insert(r->oid);
        }
    }
    // Takes every processor, including those that the next loop leaves out of m_processors.
    m_allProcessors.clear();
    for (const auto &r : load.processors)
        if (r)
            m_allProcessors[r->oid] = r;
    for (const auto &r : load.processors) {
        auto *p = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(r.get());
        // The null test comes first because it also covers an empty pointer in the list, whose oid
        // could not be read.
        if (!p || IsInterResource(r->oid) || isZyloVirtual(p))
            continue;
        if (ContainsNoCase(p->model, MORAVIK_DOVA_MODEL))
            for (DISPLAY_OUTPUT &d : p->display) {
                // These outputs are numbered row by row from 1: with 4 columns, x = 2 and y = 1
                // give 2 + 1 * 4 + 1 = 7. This changes the shared record itself, which is why it
                // was remembered before.
                d.slot = 1;
                d.channel = d.cube.x + d.cube.y * p->column + 1;
            }
        m_processors[r->oid] = r;
        std::list<PRO_CONFIG> configs;
        // A processor without display devices yields exactly one configuration, taken from the
        // record as a whole.
        if (p->lstdisplaydev.empty()) {
            PRO_CONFIG c;
            c.Normalize(p);
            configs.push_back(std::move(c));
        } else {
            const CCtrlString ctrl(p->ctrlstring);
            // Covers what a processor and its display devices have in common. The position and
            // size come from different records and are set by the callers after it.
            const auto fill = [&](PRO_CONFIG &c, const CCtrlString &line, const std::list<DISPLAY_OUTPUT> &outputs) {
                c.model = p->model;
                c.dispModel = p->dispModel;
                c.commVersion = p->commversion;
                line.GetHostName(c.host);
                c.port = line.GetPort(c.port);
                line.Get(L"sysid", c.sysId);
                for (const DISPLAY_OUTPUT &d : outputs) {
                    PRO_DEVICE device;
                    device.host = c.host;
                    device.ip = d.ip;
                    device.x = static_cast<int>(d.cube.x);
                    device.y = static_cast<int>(d.cube.y);
                    // An output whose ip is the host itself gets -1; any other gets its slot and
                    // channel packed into one number.
                    device.channel = SameNoCase(d.ip, c.host) ? -1 : EncodeDSPChannel(int(d.slot), int(d.channel));
                    c.devices.push_back(device);
                }
            };
            std::wstring ownSys;
            ctrl.Get(L"sysid", ownSys);
            // The processor gets a configuration of its own only if its control string names a
            // sysid. With one and two display devices it yields three configurations, without one
            // just two, and all of them carry the processor's id.
            if (!ownSys.empty()) {
                PRO_CONFIG c;
                fill(c, ctrl, p->display);
                c.beginX = int(p->beginindex.x), c.beginY = int(p->beginindex.y);
                c.endX = int(p->endindex.x), c.endY = int(p->endindex.y);
                c.rows = int(p->row), c.columns = int(p->column);
                c.unitWidth = int(p->unitwidth), c.unitHeight = int(p->unitheight);
                configs.push_back(std::move(c));
            }
            for (const DISPLAY_DEVICE &dev : p->lstdisplaydev) {
                PRO_CONFIG c;
                fill(c, CCtrlString(dev.ctrlstring), dev.display);
                c.beginX = int(dev.beginindex.x), c.beginY = int(dev.beginindex.y);
                c.endX = int(dev.endindex.x), c.endY = int(dev.endindex.y);
                c.rows = int(dev.row), c.columns = int(dev.column);
                c.unitWidth = int(dev.unitwidth), c.unitHeight = int(dev.unitheight);
                configs.push_back(std::move(c));
            }
        }
        for (PRO_CONFIG &c : configs) {
            // The sysid is part of the key, so parts that differ only in it stay separate rows.
            // IsSelected relies on this when it compares the sysid of a row.
            ProEntry &entry = m_proConfigs[{ProEntryKey(c), c.sysId}];
            if (entry.ids.empty())
                entry.config = c;
            entry.ids.insert(r->oid);
        }
    }
    m_layouts.clear();
    for (const auto &l : load.layouts)
        if (l)
            m_layouts[l->oid] = l;
    m_audio.clear();
    for (const auto &a : load.audio)
        m_audio[a->oid] = a;
    // Gives the list its rows again, now pointing into the rebuilt maps.
    FillDeviceList();
}

// ---- Walls list and edit states ------------------------------------------------------------------

void CWallConfigDlg::SetEditing(bool on)
{
    // The three edits follow the flag alone. The save button also needs an administrator and no
    // request under way, so it can stay closed in an edit state.
    m_editing = on;
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_rowsEdit),
                       static_cast<QWidget *>(m_colsEdit), static_cast<QWidget *>(m_save)})
        w->setEnabled(on && (w != m_save || (IsAdmin() && m_requests == 0)));
}

void CWallConfigDlg::RefreshWalls(std::function<void()> then)
{
    // Reads only the walls again; the configurations, layouts and modes stay as they were loaded.
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<std::vector<std::shared_ptr<WALL_RESOURCE>>>>(
        [] {
            auto walls = std::make_shared<std::vector<std::shared_ptr<WALL_RESOURCE>>>();
            TVK_RESOURCE_LIST list;
            std::wstring end;
            const TVK_RES_TYPE type = RT_WALL;
            EnumResourceByTypeSTL(&type, list, true, kTimeoutMs, end);
            for (const auto &w : list)
                if (auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w))
                    walls->push_back(wall);
            return walls;
        },
        [this, then](std::shared_ptr<std::vector<std::shared_ptr<WALL_RESOURCE>>> walls) {
            EndRequest();
            // m_wall is not replaced and may still be a record from the former list, which is why
            // ShowCurrentWall can also find its row by oid.
            m_walls = *walls;
            m_syncingEdits = true;
            // Bring the list box into line row by row.
            while (m_wallsList->count() > static_cast<int>(m_walls.size()))
                delete m_wallsList->takeItem(m_wallsList->count() - 1);
            // Rows are rewritten by position, and only where the name differs. If B is deleted
            // from A, B, C, the last row goes and the second is renamed to C, so a selected row
            // may name another wall until ShowCurrentWall sets it again.
            for (int i = 0; i < static_cast<int>(m_walls.size()); ++i) {
                const QString name = QString::fromStdWString(m_walls[size_t(i)]->name);
                if (i < m_wallsList->count()) {
                    if (m_wallsList->item(i)->text() != name) {
                        m_wallsList->item(i)->setText(name);
                        m_wallsList->item(i)->setToolTip(name);
                    }
                } else {
                    AddWallItem(name);
                }
            }
            m_syncingEdits = false;
            // Called last, so it finds the new walls and a list box that matches them.
            if (then)
                then();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::ReadDefaultAudio()
{
    // Emptied first, so a wall without a default, or one whose device is not loaded, shows none
    // instead of the previous wall's.
    m_defaultAudioName.clear();
    for (const WALL_AUDIO &a : m_wall->WallAudio)
        if (SameNoCase(a.extra, L"Default")) {
            if (auto it = m_audio.find(a.oid); it != m_audio.end())
                m_defaultAudioName = it->second->name;
            // The first entry marked as default decides, even when its device is unknown; later
            // ones are not looked at.
            break;
        }
}

void CWallConfigDlg::ShowCurrentWall()
{
    // Each wall shown brings its own default audio device, so a change of
    // another wall than the first keeps its default.
    ReadDefaultAudio();
    m_syncingEdits = true;
    // Stays -1 for a wall that is not in the list, such as a new one, and then no row is selected.
    int row = -1;
    // The very same object wins. A match by oid is taken only while nothing has been found, and a
    // later match by pointer replaces it.
    for (int i = 0; i < static_cast<int>(m_walls.size()); ++i)
        if (m_walls[size_t(i)].get() == m_wall.get() ||
            (row < 0 && !m_wall->oid.empty() && m_walls[size_t(i)]->oid == m_wall->oid))
            row = i;
    m_wallsList->setCurrentRow(row);
    m_wallsList->setEnabled(true);
    // While a new wall is being set up there is no listed wall to delete or change, so both
    // buttons are off.
    m_delWall->setEnabled(m_editState != 0);
    m_editWall->setEnabled(m_editState != 0);
    // Only the size shown is raised to 1; the wall record keeps its own.
    m_rows = std::max<int>(1, static_cast<int>(m_wall->row));
    m_columns = std::max<int>(1, static_cast<int>(m_wall->column));
    m_wallName = m_wall->name;
    m_name->setText(QString::fromStdWString(m_wallName));
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    m_unitWidth = static_cast<int>(m_wall->unitwidth);
    m_unitHeight = static_cast<int>(m_wall->unitheight);
    for (auto &[side, panel] : m_panels)
        delete panel;
    // The panels belong to the wall shown before. Their pointers must be gone before LayoutGrid
    // builds the grid for this one.
    m_panels.clear();
    LayoutGrid();
    // Lists the units of the wall record, not of the grid: for a wall of 0 x 0 only the broadcast
    // entry appears although the grid shows one unit.
    FillSyncList();
    if (m_zoomListed)
        FillModes();
    Repaint();
}

void CWallConfigDlg::OnWallSelected(int row)
{
    // Set before the range check, so losing the selection ends an edit as well.
    m_editState = -1;
    if (row < 0 || row >= static_cast<int>(m_walls.size()))
        return;
    // Must precede ShowCurrentWall, which reads everything from m_wall. Sizes typed but not
    // committed are dropped, since the edits are filled from the record again.
    m_wall = m_walls[size_t(row)];
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    ShowCurrentWall();
    SetEditing(false);
    m_devices->clearSelection();
}

void CWallConfigDlg::OnNewWall()
{
    // Set first, because ShowCurrentWall reads it: it switches off the delete and change buttons,
    // and FillModes stops before the mode lists.
    m_editState = 0;
    // The new wall belongs to the dialog alone and is not added to m_walls here, so the list shows
    // no selected row for it.
    m_wall = std::make_shared<WALL_RESOURCE>();
    m_wall->type = RT_WALL;
    m_savedRows = m_savedColumns = 0;
    ShowCurrentWall();
    SetEditing(true);
}

void CWallConfigDlg::OnChangeWall()
{
    // Without walls there is nothing to change, and the edit state stays as it was.
    if (m_wallsList->count() == 0)
        return;
    m_editState = 1;
    SetEditing(true);
    // The size shown is kept here, at least 1 x 1, while OnWallSelected keeps the stored one: a
    // wall stored with 0 rows gives 0 there and 1 here.
    m_savedRows = m_rows;
    m_savedColumns = m_columns;
}

void CWallConfigDlg::OnDeleteWall()
{
    // Any edit in progress ends here, even if no wall is selected and the user only gets the
    // message.
    m_editState = -1;
    const int row = m_wallsList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_walls.size())) {
        std::wstring text = T(L"IDS_STR_SELECTSCREENGROUP");
        Ask(text, ui::MB_OK);
        return;
    }
    // A shared pointer of its own keeps the record alive when m_walls is replaced before the
    // deletion is done with it.
    const std::shared_ptr<TVK_RESOURCE> wall = m_walls[size_t(row)];
    // The answer may come after the dialog has been closed. The QPointer is null by then, and both
    // callbacks test it before they touch a member. If the deletion did not happen, the list and
    // the current wall stay as they are.
    auto done = [self = QPointer<CWallConfigDlg>(this)](bool deleted) {
        if (!self || !deleted)
            return;
        self->RefreshWalls([self] {
            if (!self)
                return;
            // The former current wall may be the deleted one, so the shared blank wall takes its
            // place once the list has been read again.
            self->m_wall = DefaultWall();
            self->m_savedRows = static_cast<int>(self->m_wall->row);
            self->m_savedColumns = static_cast<int>(self->m_wall->column);
            self->ShowCurrentWall();
        });
    };
    // A handler set from outside takes over the whole deletion and has to call done itself; the
    // resource manager is used only without one.
    if (deleteWall) {
        deleteWall(wall, done);
        return;
    }
    // Without a manager done is not called, and the dialog goes on showing the wall.
    if (CWallResourceMgr *mgr = CWallResourceMgr::Instance())
        mgr->DeleteWall(wall, done);
}

} // namespace wallmgr
