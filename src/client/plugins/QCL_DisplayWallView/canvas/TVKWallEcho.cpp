// The canvas's echo pictures and live-video switch, the notifications about
// signals the wall view forwards to it, and the helper commands the menus
// call: the wall echo, the processors' desktop mode and the backlight dialog
// (see TVKWall.h).
#include "TVKWall.h"

#include "../cubes/LcdColourDlgs.h"

#include "../WallEchoMgr.h"
#include "../WallMessages.h"
#include "../echo/EchoStaleness.h"
#include "../echo/EchoWorker.h"
#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>

#include <QPointer>

#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace wallview {

namespace {
constexpr std::size_t kMostWindowsCleared = 1000;
// Windows of one echo batch repainted each on its own; more, the canvas whole.
constexpr std::size_t kFewEchoWindows = 16;
// The design waits for the echo start without a limit; a master that never
// answers would hold the wall's worker for good.
constexpr unsigned kEchoStartMs = 10000;
constexpr int kStopEchoRepaintMs = 500;

bool Succeeded(std::uint64_t code) { return (code & 0xFFFFFFFFu) == 0; }

// The window shows the signal in one of its cells or takes it as the source
// of one of its roads.
bool ShowsAny(const CTVKWnd &w, const std::set<std::wstring> &ids)
{
    if (w.ShowsAnyResource(ids))
        return true;
    for (const auto &channel : w.Record().spathroad)
        if (ids.count(channel.src.oid))
            return true;
    return false;
}
} // namespace

// ---- Echo pictures and live video ------------------------------------------------------------

void CTVKWall::ClearEchoImages()
{
    if (m_windows.empty() || m_windows.size() > kMostWindowsCleared)
        return;
    for (CTVKWnd *w : m_windows)
        w->SetEchoImage(nullptr);
}

void CTVKWall::OnEchoMessage(const ui::WindowMessageEvent &message)
{
    if (message.message == WM_USE_PLAYER) {
        const bool on = message.wParam != 0;
        for (CTVKWnd *w : m_windows)
            w->SetLiveVideo(on);
        return;
    }
    // A hidden canvas shows nothing: its windows get the next pictures.
    const auto *owned = dynamic_cast<const OwnedMessageEvent<EchoBatch> *>(&message);
    if (!owned || !owned->Payload() || !*owned->Payload() || !isVisible())
        return;
    const EchoPictures &pictures = **owned->Payload();
    std::vector<std::pair<CTVKWnd *, const EchoImage *>> changed;
    for (CTVKWnd *w : m_windows) {
        if (w->LiveVideoOn())
            continue;
        const std::wstring id = w->EchoSignalId();
        if (id.empty())
            continue;
        const auto it = pictures.find(id);
        if (it == pictures.end())
            continue;
        changed.emplace_back(w, &it->second);
    }
    // Each window's own update puts it on the repaint's list of dirty
    // widgets, whose rectangles the repaint then merges into one region:
    // with hundreds of overlapping windows that merge was the most of a
    // batch's cost. Many windows changed, the canvas is repainted whole
    // instead, its windows with it, each once; the same pixels are painted.
    const bool whole = changed.size() > kFewEchoWindows;
    for (const auto &[w, picture] : changed) {
        w->SetEchoImage(*picture, !whole);
        ++m_echoRepaints;
    }
    if (whole)
        update();
    if (!changed.empty() && m_echoStaleTimer == 0)
        m_echoStaleTimer = startTimer(kEchoStaleCheckMs);
}

int CTVKWall::DropStaleEchoPictures(std::chrono::steady_clock::time_point now)
{
    return SweepStaleEchoPictures(
        *this, m_echoStaleTimer, m_windows, now,
        [](const CTVKWnd *w) -> std::optional<EchoClock::time_point> {
            if (!w->EchoImage())
                return std::nullopt;
            return w->EchoImageAt();
        },
        [](CTVKWnd *w) { w->SetEchoImage(nullptr); });
}

// ---- Signal notifications ------------------------------------------------------------------------

void CTVKWall::OnSignalsChanged(const std::set<std::wstring> &ids)
{
    for (CTVKWnd *w : m_windows)
        if (ShowsAny(*w, ids))
            w->RefreshSignal();
}

void CTVKWall::OnSignalDeleted(const std::wstring &signalId)
{
    if (m_windows.empty() || signalId.empty())
        return;
    // Collected first: a close may ask the operator, and pushes that arrive
    // meanwhile change m_windows.
    std::vector<TVK_WINDOW> closing;
    for (CTVKWnd *w : m_windows)
        if (ShowsAny(*w, {signalId}))
            closing.push_back(w->Record());
    for (const TVK_WINDOW &record : closing)
        CloseWindow(record, true);
}

void CTVKWall::OnShowText(const std::wstring &text)
{
    if (!text.empty())
        MsgBox(text, L"", ui::MB_OK);
}

namespace {
std::filesystem::path &LedCustomSizeFileForTest()
{
    static std::filesystem::path file;
    return file;
}
} // namespace

std::filesystem::path CTVKWall::LedCustomSizeFile()
{
    const std::filesystem::path &test = LedCustomSizeFileForTest();
    return test.empty() ? plexa::os::ExecutableDir() / "LEDCustomSize.ini" : test;
}

void CTVKWall::SetLedCustomSizeFileForTest(std::filesystem::path file) { LedCustomSizeFileForTest() = std::move(file); }

void CTVKWall::OnForgetLedCustomSize()
{
    if (!m_isLedWall || m_wallId.empty())
        return;
    // The canvas keeps its own custom grid until it is set again.
    const std::filesystem::path file = LedCustomSizeFile();
    plexa::os::IniFile ini;
    if (!ini.Load(file) || !ini.DeleteSection(pugi::as_utf8(m_wallId)))
        return;
    std::string error;
    if (!ini.Save(file, &error))
        LogHelper::GetInstance()->Warn(L"OnForgetLedCustomSize", __LINE__, L"{} not written: {}", file.wstring(),
                                       std::wstring(error.begin(), error.end()));
}

// ---- Wall echo ---------------------------------------------------------------------------------------

bool CTVKWall::EchoFlag()
{
    return (IsKeyDown(0x11) || IsKeyDown(0x10)) && IsKeyDown('H');
}

void CTVKWall::PostWallEchoStart(std::function<void(CTVKWall &, const WallEchoAnswer &)> done)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    const bool flag = EchoFlag();
    const int type = wall->type;
    const std::wstring wallId = m_wallId;
    QPointer<CTVKWall> self(this);
    m_worker->Post<WallEchoAnswer>(
        [type, wallId, flag] { return CWallEchoMgr::RequestWallEcho(type, wallId, flag, kEchoStartMs); },
        [self, done](WallEchoAnswer a) {
            if (!self)
                return;
            done(*self, a);
            emit self->requestDone(a.code);
        });
}

void CTVKWall::StartWallEchoProgram()
{
    if (!CWallEchoMgr::GetInstance().ProgramPresent()) {
        std::shared_ptr<TVK_RESOURCE> hold;
        const BASE_WALL_RESOURCE *wall = GetWall(hold);
        CWallEchoMgr::GetInstance().ShowWholeWallEcho(m_wallId, wall ? wall->name : m_wallId, this);
        return;
    }
    PostWallEchoStart([](CTVKWall &canvas, const WallEchoAnswer &a) {
        std::shared_ptr<TVK_RESOURCE> hold;
        const BASE_WALL_RESOURCE *wall = canvas.GetWall(hold);
        CWallEchoMgr::GetInstance().CompleteWallEcho(wall ? wall->name : std::wstring(), a);
    });
}

void CTVKWall::StopEcho()
{
    update();
    if (m_refreshTimer != 0)
        killTimer(m_refreshTimer);
    m_refreshTimer = startTimer(kStopEchoRepaintMs);
    m_refreshWndsPending = false;
}

void CTVKWall::StartEcho()
{
    // The echo list of the answer is not used here.
    PostWallEchoStart([](CTVKWall &, const WallEchoAnswer &a) {
        if (!Succeeded(a.code))
            CanvasPrompts::Instance().ShowDeviceErrors(a.code, a.errors);
    });
}

// ---- Processors' desktop mode, backlight -------------------------------------------------------------

void CTVKWall::SetProcessorsDesktopMode(const std::wstring &mode, const void *confirm)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    if (!detail || !m_wall || !confirm)
        return;
    std::list<std::wstring> processors;
    for (const WALL_PROCESSOR &p : detail->pro)
        processors.push_back(p.oid);
    DEVICE_OPTION_VALUE option;
    option.oid = L"DesktopMode";
    option.value = mode;
    const std::wstring wallId = m_wallId;
    m_worker->Post([wallId, processors, option] {
        for (const std::wstring &id : processors) {
            std::wstring end;
            SetDeviceOption(wallId, id, RT_PROCESSOR, L"", {option}, end, 0, nullptr);
        }
    });
}

CTVKWall::BacklightDialogArgs CTVKWall::BacklightArgsFor(const TVK_RESOURCE &unit, const std::wstring &wallId)
{
    BacklightDialogArgs a;
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&unit))
        a.model = device->model;
    a.wallId = wallId;
    a.protocol = a.model.find(L"PARVO3-Protocol") != std::wstring::npos ||
                 (!PARVO_740.empty() && a.model.find(PARVO_740) != std::wstring::npos);
    return a;
}

bool CTVKWall::OpenBacklightDialog(const TVK_RESOURCE &unit)
{
    const BacklightDialogArgs a = BacklightArgsFor(unit, m_wallId);
    // Units of the newer protocol take the LBO back-light keys, the others
    // the black-brightness item of the 08 colour keys.
    cubes::CLcdTrimDlg dlg(a.protocol ? cubes::LcdTrim::BackLightLbo : cubes::LcdTrim::BackLight08, unit.oid, a.wallId,
                           this);
    dlg.exec();
    return true;
}

} // namespace wallview
