// The window property dialog (see WndPropertyDlg.h).
#include "WndPropertyDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../canvas/TVKWall.h"
#include "../canvas/WallMenu.h"
#include "AwaitWorker.h"
#include "DlgSaveParamFile.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace wallview {

using options::AwaitOnWorker;
using options::Format;
using options::QText;
using options::Text;

namespace {

// Signal-output kinds that never get a channel tab, and those forgotten
// after the first build (they name no default file).
constexpr int kLoop = 20, kBilx = 21, kMix = 255, kApp = 18, kBrelo = 17, kAppWeb = 36, kQuarter = 22;
bool ExcludedKind(int kind)
{
    return kind == kBilx || kind == kMix || kind == kApp || kind == kBrelo || kind == kAppWeb || kind == kQuarter;
}

constexpr int kTabFont = 101211;
constexpr int kClientWidth = 900, kClientHeight = 460;
constexpr QRect kBasicRect(10, 64, 250, 386);
constexpr QRect kTabRect(270, 44, 620, 406);

const wchar_t *const kPosKeys[4] = {L"WND.POS.X", L"WND.POS.Y", L"WND.POS.W", L"WND.POS.H"};

CWndPropertyDlg::MenuPick &MenuPickHook()
{
    static CWndPropertyDlg::MenuPick pick;
    return pick;
}

int ToInt(const std::wstring &t)
{
    try {
        return t.empty() ? 0 : std::stoi(t);
    } catch (const std::exception &) {
        return 0;
    }
}

// "(r-c)" or "(r-c<n>)" of a display-unit channel.
std::wstring UnitChannelText(int type, int channel)
{
    int pair[2] = {0, 0};
    bool flag = false;
    const int low = DecodeLSPChannel(static_cast<unsigned>(channel), pair, &flag);
    const int high = (static_cast<unsigned>(channel) >> 24) & 0xFF, next = (static_cast<unsigned>(channel) >> 16) & 0xFF;
    if (type == RT_CUBENDECOLLATOR)
        return Format(L"(%d-%d<%d>)", high, next, low);
    return Format(L"(%d-%d)", high, next);
}

} // namespace

void CWndPropertyDlg::ReplaceMenuPick(MenuPick pick) { MenuPickHook() = std::move(pick); }

CWndPropertyDlg::CWndPropertyDlg(CTVKWall *canvas, TVK_WINDOW *window, int wallWidth, int wallHeight,
                                 std::wstring paramFile, std::wstring title, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU), m_title(std::move(title)), m_wallWidth(wallWidth),
      m_wallHeight(wallHeight), m_window(window), m_canvas(canvas), m_paramFile(std::move(paramFile)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"WndPropertyDlg"))
{
    setObjectName(QStringLiteral("WndPropertyDlg"));
    setModal(false);
    if (m_canvas)
        m_wallId = m_canvas->WallId();
    resize(kClientWidth, kClientHeight);
    QWidget *c = Client();
    m_fileCaption = new QLabel(QStringLiteral("参数文件"), c);
    m_fileCaption->setGeometry(10, 12, 96, 22);
    m_fileBox = new QComboBox(c);
    m_fileBox->setObjectName(QStringLiteral("paramFiles"));
    m_fileBox->setGeometry(108, 10, 172, 24);
    auto button = [&](const char *name, const QString &text, int x, int w) {
        auto *b = new QPushButton(text, c);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 9, w, 26);
        return b;
    };
    m_load = button("load", QStringLiteral("加载"), 286, 70);
    m_save = button("save", QStringLiteral("保存"), 360, 70);
    m_delete = button("delete", QStringLiteral("删除"), 434, 70);
    m_loadDefault = button("loadDefault", QStringLiteral("加载默认"), 508, 90);
    m_defaultMenu = button("defaultMenu", QStringLiteral("∨"), 598, 24);
    m_loopCheck = new QCheckBox(QStringLiteral("循环设置所有通道"), c);
    m_loopCheck->setObjectName(QStringLiteral("loopAll"));
    m_loopCheck->setGeometry(640, 10, 250, 24);
    m_basicCaption = new QLabel(QStringLiteral("基本属性"), c);
    m_basicCaption->setGeometry(10, 44, 250, 18);
    m_basicArea = new QWidget(c);
    m_basicArea->setGeometry(kBasicRect);
    m_basicArea->hide();
    m_tabArea = new QWidget(c);
    m_tabArea->setGeometry(kTabRect);
    m_tabArea->hide();
    connect(m_load, &QPushButton::clicked, this, &CWndPropertyDlg::OnLoad);
    connect(m_save, &QPushButton::clicked, this, &CWndPropertyDlg::OnSave);
    connect(m_delete, &QPushButton::clicked, this, &CWndPropertyDlg::OnDelete);
    connect(m_loadDefault, &QPushButton::clicked, this, &CWndPropertyDlg::OnLoadDefault);
    connect(m_defaultMenu, &QPushButton::clicked, this, &CWndPropertyDlg::OnDefaultFileMenu);
    connect(m_loopCheck, &QCheckBox::toggled, this, &CWndPropertyDlg::OnLoopCheck);
    // Closed, the dialog goes: the wall window opens a new one the next time.
    connect(this, &QDialog::finished, this, [this] { DeleteWhenIdle(); });
}

CWndPropertyDlg::~CWndPropertyDlg()
{
    // The worker first: nothing it runs may outlive what it reads.
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CWndPropertyDlg", __LINE__, L"a request overran the dialog's end");
}

bool CWndPropertyDlg::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    setWindowTitle(QString::fromStdWString(Text(L"IDD_WINPROPERTYDLG", L"窗口属性") + L" - " + m_title));
    options::ApplyTexts({{m_basicCaption, L"IDC_BASICPROP"}, {m_fileCaption, L"IDC_STATIC_FILE"},
                         {m_load, L"IDC_BUTTON_LOAD"}, {m_save, L"IDC_BUTTON_SAVE"}, {m_delete, L"IDC_BUTTON_DELETE"},
                         {m_loadDefault, L"IDC_BUTTON_LOAD_DEF"}, {m_loopCheck, L"IDC_CHECK_LOOPSET"}});
    if (!m_tabs) {
        m_basicGrid = new CXMLPropertyGridCtrl(nullptr, Client());
        m_basicGrid->setObjectName(QStringLiteral("basicGrid"));
        m_basicGrid->setGeometry(m_basicArea->geometry());
        m_basicGrid->EnableHeaderCtrl(false, L"Property", L"Value");
        m_basicGrid->EnableDescriptionArea(false);
        m_basicGrid->MarkModifiedProperties(true);
        m_basicGrid->show();
        // The grid's change message goes to its parent, the client area.
        Client()->installEventFilter(this);
        m_tabs = new CWndChanTabCtrl(m_worker.get(), Client(), Client());
        m_tabs->setObjectName(QStringLiteral("channelTabs"));
        if (!m_tabs->Create(Client(), ui::WS_CHILD | ui::WS_VISIBLE, m_tabArea->geometry(), 8056))
            LogHelper::GetInstance()->Error(L"CWndPropertyDlg", __LINE__, L"the tab control could not be made");
        m_tabs->setGeometry(m_tabArea->geometry());
        if (const QFont *font = ui::GlobalManager::GetFont(kTabFont)) {
            m_tabs->SetFontNormal(*font);
            m_tabs->SetFontSelect(*font);
        }
        m_tabs->SetNotifyManager(this);
        m_tabs->style_DULUI_client.Install(m_tabs, false, true);
        m_tabs->Update(true);
        m_tabs->show();
    }
    LoadWindowProperties();
    FillParamFileList();
    FitToBasicArea();
    m_seenKinds.erase(kLoop);
    m_seenKinds.erase(kBilx);
    m_seenKinds.erase(0);
    return true;
}

namespace {

// No wait, question or menu is running: no handler of the dialog is on the
// stack (a handler that waits keeps its frames there until it returns).
bool NothingRunning()
{
    return options::WaitDepth() == 0 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

} // namespace

void CWndPropertyDlg::Detach()
{
    m_window = nullptr;
    m_canvas = nullptr;
    setParent(nullptr);
    hide();
    // With nothing of it running the dialog goes with its window at once: a
    // plug-in's stop deletes its walls and unloads the library before
    // another event is handled, so a later deletion would never come.
    if (NothingRunning()) {
        delete this;
        return;
    }
    DeleteWhenIdle();
}

void CWndPropertyDlg::DeleteWhenIdle()
{
    if (m_reaping)
        return;
    m_reaping = true;
    // Deleted once nothing of it runs; never from inside its own handler
    // (a close is one), so always from the event loop.
    auto *reaper = new QTimer(this);
    reaper->setInterval(20);
    connect(reaper, &QTimer::timeout, this, [this, reaper] {
        if (NothingRunning()) {
            reaper->stop();
            deleteLater();
        }
    });
    reaper->start();
}

// ---- Building ----------------------------------------------------------------------------------

void CWndPropertyDlg::LoadWindowProperties()
{
    if (!m_window)
        return;
    const TVK_WINDOW &w = *m_window;
    m_isProcessorWindow = IsProWndType(w.type);
    m_basicOnly = false;
    if (w.type == WT_DAP) {
        m_basicOnly = w.spathroad.empty() || w.spathroad.front().src.channeloutput != kAppWeb;
    } else if (w.type == WT_DVP) {
        for (const WND_SPATH_NODE &road : w.spathroad) {
            std::shared_ptr<TVK_RESOURCE> found;
            const auto *device = FindLocalResourceByID(RT_PROCESSOR, road.dest.oid, found)
                                     ? dynamic_cast<const BASE_DEVICE_RESOURCE *>(found.get())
                                     : nullptr;
            if (!device || !__StrIStrW(device->model.c_str(), MORAVIK_PYRN_MODEL.c_str()))
                m_basicOnly = true;
        }
    } else if (w.type == WT_DSP) {
        for (const WND_SPATH_NODE &road : w.spathroad)
            if (road.dest.channeloutput == 0)
                m_basicOnly = true;
    }
    BuildChannelTabs();
    std::wstring basic = BuildBasicDescription();
    if (m_basicGrid)
        m_basicGrid->UpdateXML(basic);
    m_loadDefault->setVisible(m_isProcessorWindow);
    m_defaultMenu->setVisible(m_isProcessorWindow);
    const bool files = !m_basicOnly;
    for (QWidget *wgt : {static_cast<QWidget *>(m_fileBox), static_cast<QWidget *>(m_load),
                         static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_delete)})
        wgt->setEnabled(files);
}

std::wstring CWndPropertyDlg::DeviceName(int type, const std::wstring &id) const
{
    std::shared_ptr<TVK_RESOURCE> found;
    if (FindLocalResourceByID(type, id, found) && found && !found->name.empty())
        return found->name;
    return id;
}

void CWndPropertyDlg::AddDeviceTab(int type, const std::wstring &id, int channel, const std::wstring &title)
{
    if (!m_tabs || !m_window)
        return;
    m_tabs->AddChannelGridTab(
        new CDeviceChanPropGridCtrl(type, id, channel, static_cast<int>(m_window->handle), title));
}

void CWndPropertyDlg::BuildChannelTabs()
{
    if (m_basicOnly || !m_tabs || !m_window)
        return;
    const TVK_WINDOW &w = *m_window;
    const int handle = static_cast<int>(w.handle);
    if (IsKeyDown(VK_CONTROL) || IsKeyDown(VK_SHIFT)) {
        // The master decides what the window can adjust.
        auto list = AwaitOnWorker<std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>>>(
            *m_worker, this, Client(), [handle] {
                std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>> out;
                GetAdjustableParamXmlUISTL(static_cast<unsigned>(handle), out, 3000);
                return out;
            });
        const std::wstring prefix = Text(L"SPATHNAME");
        for (const auto &e : list ? *list : std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>>{}) {
            if (!e)
                continue;
            m_seenKinds.insert(e->output);
            if (e->type != 0 && !e->devid.empty()) {
                const bool unit = e->type == RT_CUBE || e->type == RT_CUBEINTERFACE || e->type == RT_CUBENDECOLLATOR;
                const std::wstring suffix = unit ? UnitChannelText(e->type, e->inport)
                                                 : Format(L"(%s)", DeviceName(e->type, e->devid));
                AddDeviceTab(e->type, e->devid, e->inport, prefix + suffix);
            } else {
                m_tabs->AddChannelGridTab(new CWndPropGridCtrl(Text(L"IDS_WND_PROP", L"窗口参数"), handle, &m_wallId));
            }
        }
    } else {
        TabKeys made;
        if (!w.spathroad.empty() && IsKxlBoardModel(w.spathroad.front().dest.oid)) {
            std::set<std::pair<int, int>> pairs;
            for (const WND_SPATH_NODE &road : w.spathroad) {
                const unsigned ch = road.dest.channel;
                pairs.insert({static_cast<int>((ch >> 24) & 0xFF), static_cast<int>((ch >> 16) & 0xFF)});
            }
            for (const WND_SPATH_NODE &road : w.spathroad)
                AddRoadChannelTabs(road, made, &pairs);
        } else {
            for (const WND_SPATH_NODE &road : w.spathroad)
                AddRoadChannelTabs(road, made, nullptr);
        }
        if (w.type != 0 && w.type != WT_LSP && w.type != WT_MDEVICE) {
            std::wstring model;
            int kind = 0;
            if (!w.spathroad.empty() && w.spathroad.front().dest.type == RT_PROCESSOR) {
                model = w.spathroad.front().dest.model;
                kind = w.spathroad.front().dest.channeloutput;
            }
            if (IsSupportWndParamAdjust(model.c_str(), kind))
                m_tabs->AddChannelGridTab(new CWndPropGridCtrl(Text(L"IDS_WND_PROP", L"窗口参数"), handle, &m_wallId));
        }
    }
    if (m_tabs->GetNumberTabs() > 0) {
        m_tabs->SelectTab(m_tabs->GetTabHandleByIndex(0));
        if (CChanPropGridCtrlBase *g = m_tabs->GridAt(0))
            g->LoadParams();
    }
    m_tabs->SetLoopAllChannels(m_loopCheck->isChecked() ? 1 : 0);
}

void CWndPropertyDlg::AddRoadChannelTabs(const WND_SPATH_NODE &road, TabKeys &made,
                                         const std::set<std::pair<int, int>> *channelPairs)
{
    const std::wstring prefix = Text(L"SPATHNAME");
    const auto keyOf = [](const std::wstring &id, int type, int channel) {
        return std::make_pair(id, type == RT_PROCESSOR ? (channel & 0xFFFF) : channel);
    };
    const auto processorTab = [&](const std::wstring &id, int channel, int kind, const std::wstring &model) {
        m_seenKinds.insert(kind);
        std::shared_ptr<TVK_RESOURCE> found;
        const auto *p = FindLocalResourceByID(RT_PROCESSOR, id, found)
                            ? dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(found.get())
                            : nullptr;
        const std::wstring m = p ? p->model : model;
        if (p && IsSupportSignalParamAdjust(m.c_str(), kind))
            AddDeviceTab(RT_PROCESSOR, id, channel, prefix + Format(L"(%s)", DeviceName(RT_PROCESSOR, id)));
    };
    for (const WND_SPATH_ROUTE &hop : road.routing) {
        const int channel = static_cast<int>(hop.inport);
        const int kind = hop.inportoutput;
        if (made.count(keyOf(hop.oid, hop.type, channel)) || ExcludedKind(kind))
            continue;
        const bool unitHop = hop.type == RT_CUBEINTERFACE || hop.type == RT_CUBENDECOLLATOR;
        if (!channelPairs) {
            if (hop.type == RT_PROCESSOR) {
                processorTab(hop.oid, channel, kind, hop.model);
                made.insert(keyOf(hop.oid, hop.type, channel));
            } else if (unitHop) {
                m_seenKinds.insert(kind);
                const std::wstring cubeId = hop.oid.substr(hop.oid.find(L'|') == std::wstring::npos
                                                               ? 0
                                                               : hop.oid.find(L'|') + 1);
                std::shared_ptr<TVK_RESOURCE> found;
                const bool cube = FindLocalResourceByID(RT_CUBE, cubeId, found) &&
                                  dynamic_cast<const BASE_CUBE_RESOURCE *>(found.get());
                // Models carry no loop option here, so a loop hop gets no tab.
                if (cube && kind != kLoop) {
                    AddDeviceTab(hop.type, hop.oid, channel, prefix + UnitChannelText(hop.type, channel));
                    made.insert(keyOf(hop.oid, hop.type, channel));
                }
            }
        } else if (unitHop) {
            const unsigned ch = hop.inport;
            const bool paired =
                channelPairs->count({static_cast<int>((ch >> 24) & 0xFF), static_cast<int>((ch >> 16) & 0xFF)}) > 0;
            if (paired || (hop.type == RT_CUBEINTERFACE && kind != kLoop)) {
                m_seenKinds.insert(kind);
                const std::wstring cubeId = hop.oid.substr(hop.oid.find(L'|') == std::wstring::npos
                                                               ? 0
                                                               : hop.oid.find(L'|') + 1);
                std::shared_ptr<TVK_RESOURCE> found;
                if (FindLocalResourceByID(RT_CUBE, cubeId, found) &&
                    dynamic_cast<const BASE_CUBE_RESOURCE *>(found.get())) {
                    AddDeviceTab(hop.type, hop.oid, channel, prefix + UnitChannelText(hop.type, channel));
                    made.insert(keyOf(hop.oid, hop.type, channel));
                }
            }
        }
    }
    // The processor end itself, keyed by its whole channel.
    const WND_SPATH_PORT &end = road.dest;
    const int channel = static_cast<int>(end.channel);
    if (!channelPairs && end.type == RT_PROCESSOR && !made.count({end.oid, channel}) && !ExcludedKind(end.channeloutput)) {
        processorTab(end.oid, channel, end.channeloutput, end.model);
        made.insert({end.oid, channel});
    }
}

namespace {

// The built-in words of a window's kind, for a language file without them.
const wchar_t *WindowKindFallback(int type)
{
    switch (type) {
    case WT_LSP: return L"Display-unit signal";
    case WT_DSP: return L"Processor signal";
    case WT_DNP: return L"Network signal";
    case WT_DAP: return L"Processor application";
    case WT_MDEVICE: return L"Multi-function device";
    case WT_DVP: return L"Network video";
    case WT_PREVIEW: return L"Preview";
    case WT_LNP: return L"Unit network signal";
    case WT_KVM: return L"KVM";
    default: return L"Unknown";
    }
}

} // namespace

std::wstring CWndPropertyDlg::BuildBasicDescription() const
{
    XMLUI_DESCRIPTION d;
    if (!m_window)
        return {};
    const TVK_WINDOW &w = *m_window;
    PROPERTY_GROUP info;
    info.oid = L"WND.PROPERTY.BASIC.INFO";
    info.name = Text(L"WND.PROPERTY.BASIC.INFO", L"Information");
    info.members.emplace_back(L"WND.TYPE", false);
    PROPERTY_GROUP pos;
    pos.oid = L"WND.PROPERTY.BASIC.POS";
    pos.name = Text(L"WND.PROPERTY.BASIC.POS", L"Position");
    // The kind in words ("Processor signal"), not its code ("WT_DSP").
    const std::wstring code = WindowType2Str(w.type) ? WindowType2Str(w.type) : L"";
    const std::wstring key = L"WND.TYPE." + code;
    const std::wstring type = code.empty() ? code : Text(key.c_str(), WindowKindFallback(w.type));
    PROPERTY_ITEM t(L"WND.TYPE", Text(L"WND.TYPE", L"Type"), type, L"", L"", L"", L"string", L"readonly");
    t.options.emplace_back(type, type);
    d.params.push_back(std::move(t));
    const int values[4] = {w.rect.left, w.rect.top, static_cast<int>(w.rect.width), static_cast<int>(w.rect.height)};
    const wchar_t *names[4] = {L"X", L"Y", L"W", L"H"};
    for (int i = 0; i < 4; ++i) {
        const int max = (i % 2 == 0) ? m_wallWidth : m_wallHeight;
        d.params.emplace_back(kPosKeys[i], Text(kPosKeys[i], names[i]), std::to_wstring(values[i]), L"", L"0",
                              std::to_wstring(max), L"int", L"edit");
        pos.members.emplace_back(kPosKeys[i], false);
    }
    d.groups.push_back(std::move(info));
    d.groups.push_back(std::move(pos));
    std::wstring out;
    WriteXmlUI(d, out);
    return out;
}

// ---- The basic grid: moving the window -----------------------------------------------------------

bool CWndPropertyDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Client() && event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == AFX_WM_PROPERTY_CHANGED) {
            const auto *items = reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m->lParam);
            m->result = items ? OnBasicPropertyChanged(*items) : -1;
            return true;
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

int CWndPropertyDlg::OnBasicPropertyChanged(const PROPERTY_ITEM_ARRAY &items)
{
    if (!m_basicGrid || !m_window)
        return -1;
    // Every notification is read for all four values: what the grid holds,
    // with the changed items over it.
    std::map<std::wstring, std::wstring> now, old;
    m_basicGrid->GetData(now);
    old = now;
    for (const PROPERTY_ITEM_DATA &i : items) {
        now[i.oid] = i.value;
        old[i.oid] = i.oldValue;
    }
    int x = ToInt(now[kPosKeys[0]]), y = ToInt(now[kPosKeys[1]]), width = ToInt(now[kPosKeys[2]]),
        height = ToInt(now[kPosKeys[3]]);
    const int unitW = m_canvas ? m_canvas->UnitWidth() : 0, unitH = m_canvas ? m_canvas->UnitHeight() : 0;
    bool corrected = false;
    const auto clampMax = [&](int &v, int limit) {
        if (v > limit) {
            v = limit;
            corrected = true;
        }
    };
    const auto clampMin = [&](int &v, int limit) {
        if (v < limit) {
            v = limit;
            corrected = true;
        }
    };
    clampMax(x, m_wallWidth - unitW / 2);
    clampMax(y, m_wallHeight - unitH / 2);
    clampMin(width, unitW / 2);
    clampMin(height, unitH / 2);
    if (corrected)
        m_basicGrid->SetValue({{kPosKeys[0], std::to_wstring(x)},
                               {kPosKeys[1], std::to_wstring(y)},
                               {kPosKeys[2], std::to_wstring(width)},
                               {kPosKeys[3], std::to_wstring(height)}});
    const auto restore = [&] {
        std::map<std::wstring, std::wstring> back;
        for (const wchar_t *k : kPosKeys)
            back[k] = old[k];
        m_basicGrid->SetValue(back);
    };
    const bool inside = x < m_wallWidth && y < m_wallHeight && static_cast<long long>(x) + width <= m_wallWidth &&
                        static_cast<long long>(y) + height <= m_wallHeight;
    if (inside && m_canvas && !m_canvas->CanPlaceWindow(*m_window, QRect(x, y, width, height), true)) {
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_ERROR_WNDNEWPOSINVALID", L"IDS_ERROR_WNDNEWPOSINVALID"),
                                             Text(L"IDS_STR_INFORMATION"), ui::MB_ICONWARNING);
        restore();
        return -1;
    }
    bool moved = false;
    if (inside && m_canvas) {
        MOVE_WND_PARAM item;
        item.handle = static_cast<std::int32_t>(m_window->handle);
        item.rect = {x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        item.spathroad = m_window->spathroad;
        const std::wstring wall = m_wallId;
        const auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [wall, item] {
            std::list<WndOpResult> results;
            std::wstring end;
            return MoveMultiWallWndFromHelper(wall, {item}, results, end);
        });
        moved = result && options::StatusOf(*result) == 0;
    }
    if (!moved) {
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_ERROR_MOVEWNDFAILED", L"IDS_ERROR_MOVEWNDFAILED"),
                                             Text(L"IDS_STR_INFORMATION"), ui::MB_ICONWARNING);
        restore();
        return -1;
    }
    return 0;
}

// ---- Parameter files -----------------------------------------------------------------------------

void CWndPropertyDlg::ShowFailure(std::uint64_t result, const std::wstring &end)
{
    options::ShowDeviceFailure(*m_worker, this, result, end);
}

void CWndPropertyDlg::FillParamFileList()
{
    m_fileBox->clear();
    m_fileNames.clear();
    if (m_basicOnly)
        return;
    const std::wstring wall = m_wallId;
    auto names = std::make_shared<std::list<std::wstring>>();
    const auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [wall, names] {
        std::wstring end;
        return EnumParamFile(wall, *names, 3000, end);
    });
    if (!result || options::StatusOf(*result) != 0)
        return;
    std::list<std::wstring> sorted = *names;
    sorted.sort([](const std::wstring &a, const std::wstring &b) {
        return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) < 0;
    });
    sorted.unique([](const std::wstring &a, const std::wstring &b) { return IsSameTextNoCase(a, b); });
    m_fileNames = sorted;
    for (const std::wstring &n : m_fileNames)
        m_fileBox->addItem(QString::fromStdWString(n));
    m_fileBox->setCurrentIndex(m_fileBox->findText(QString::fromStdWString(m_paramFile), Qt::MatchFixedString));
}

std::wstring CWndPropertyDlg::SelectedFile() const
{
    return m_fileBox->currentIndex() < 0 ? std::wstring() : m_fileBox->currentText().toStdWString();
}

void CWndPropertyDlg::RunLoad(const std::wstring &name)
{
    if (!m_window)
        return;
    struct Load {
        std::wstring end;
    };
    auto l = std::make_shared<Load>();
    const std::wstring wall = m_wallId;
    const unsigned handle = m_window->handle;
    const auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [wall, name, handle, l] {
        return LoadParamFile(wall, name, handle, l->end, 3000);
    });
    if (!result || options::StatusOf(*result) != 0)
        ShowFailure(result ? *result : 1, l->end);
    if (m_tabs)
        m_tabs->ReloadChannelGrids();
}

void CWndPropertyDlg::OnLoad()
{
    const std::wstring name = SelectedFile();
    if (!name.empty())
        RunLoad(name);
}

void CWndPropertyDlg::OnLoadDefault() { RunLoad(DEFAULT_PARAM_FILE); }

void CWndPropertyDlg::OnSave()
{
    if (!m_window)
        return;
    std::wstring saved;
    CDlgSaveParamFile dlg(&saved, m_wallId, m_window->handle, m_fileNames, m_isProcessorWindow, this);
    dlg.exec();
    if (!saved.empty()) {
        m_paramFile = saved;
        FillParamFileList();
    }
}

void CWndPropertyDlg::OnDelete()
{
    const std::wstring name = SelectedFile();
    if (name.empty())
        return;
    const bool isDefault = IsSameTextNoCase(name, DEFAULT_PARAM_FILE);
    if (CanvasPrompts::Instance().MessageBox(
            this, Text(isDefault ? L"IDS_ASK_DELETE_DEFAULT" : L"IDS_ASK_DELETE", L"Delete?"), Text(L"IDS_CONFIRM"),
            ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    const std::wstring wall = m_wallId;
    const auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [wall, name] {
        std::wstring end;
        return DeleteParamFile(wall, name, 0, 3000, end);
    });
    if (!result || options::StatusOf(*result) != 0) {
        CanvasPrompts::Instance().ShowError(result ? *result : 1);
        return;
    }
    if (IsSameTextNoCase(m_paramFile, name))
        m_paramFile.clear();
    FillParamFileList();
}

std::vector<std::pair<unsigned, std::wstring>> CWndPropertyDlg::DefaultFileMenuItems() const
{
    std::vector<std::pair<unsigned, std::wstring>> items;
    items.emplace_back(kDeleteAllDefaults, Text(L"IDS_DELETE_ALL_DEFAULT", L"Delete all default files"));
    for (int kind : m_seenKinds) // ascending
        items.emplace_back(kDeleteAllDefaults + static_cast<unsigned>(kind),
                           Format(Text(L"IDS_DELETE_DEFAULT_OUTPUT", L"%s (%d)"),
                                  std::wstring(SignalOutput2Str(kind) ? SignalOutput2Str(kind) : L""), kind));
    return items;
}

void CWndPropertyDlg::OnDefaultFileMenu()
{
    const auto items = DefaultFileMenuItems();
    unsigned chosen = 0;
    if (MenuPickHook()) {
        chosen = MenuPickHook()(items);
    } else {
        QMenu menu(this);
        for (const auto &[command, text] : items)
            menu.addAction(QString::fromStdWString(text))->setData(command);
        if (QAction *a = menu.exec(QCursor::pos()))
            chosen = a->data().toUInt();
    }
    if (chosen >= kDeleteAllDefaults)
        DeleteDefaultFiles(chosen);
}

void CWndPropertyDlg::DeleteDefaultFiles(unsigned command)
{
    const int kind = static_cast<int>(command - kDeleteAllDefaults);
    const std::wstring question =
        kind == 0 ? Text(L"IDS_ASK_DELETE_DEFAULT", L"Delete the default files?")
                  : Format(Text(L"IDS_ASK_DELETE_DEFAULT_OUTPUT", L"Delete the default files of %s (%d)?"),
                           std::wstring(SignalOutput2Str(kind) ? SignalOutput2Str(kind) : L""), kind);
    if (CanvasPrompts::Instance().MessageBox(this, question, Text(L"IDS_CONFIRM"),
                                             ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    const std::wstring wall = m_wallId;
    const auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), [wall, kind] {
        std::wstring end;
        return DeleteParamFile(wall, DEFAULT_PARAM_FILE, kind, 3000, end);
    });
    if (!result || options::StatusOf(*result) != 0)
        CanvasPrompts::Instance().ShowError(result ? *result : 1);
}

// ---- Other handlers ------------------------------------------------------------------------------

void CWndPropertyDlg::OnLoopCheck()
{
    if (m_tabs)
        m_tabs->SetLoopAllChannels(m_loopCheck->isChecked() ? 1 : 0);
}

void CWndPropertyDlg::OnTabSelected(CSUITabCtrl *, CSUITabCtrl::HTAB)
{
    if (m_tabs)
        m_tabs->ReloadChannelGrids();
}

void CWndPropertyDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    FitToBasicArea();
}

void CWndPropertyDlg::FitToBasicArea()
{
    if (!m_basicOnly)
        return;
    // As wide as the basic area plus the margin on its left, on both sides.
    if (m_tabs)
        m_tabs->hide();
    const ui::CRect b = CSUIDrawManager::Instance().Dialog().GetBorderRect();
    const int target = kBasicRect.right() + 1 + kBasicRect.left() + b.left + b.right;
    if (width() != target) {
        setMinimumSize(target, minimumHeight());
        resize(target, height());
    }
}

} // namespace wallview
