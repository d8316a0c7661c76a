// What the wall-view tests share: the application on the offscreen platform,
// walls, users and windows answered in process by test agents of the local
// store and of the window registry, a canvas host with the built-in
// options, and waiting on events with a bound.
#pragma once

#include "CoreOnFakeMaster.h"
#include "RaiseEvent.h"
#include "UiTestSupport.h"
#include "WindowAgentDouble.h"

#include "../WallMessages.h"
#include "../canvas/TVKWall.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

namespace walltest {

// The explorer's configuration in a file of a folder of the test's own while
// it lives; the default file again afterwards, and the folder removed.
class ScopedExplorerConfig {
public:
    ScopedExplorerConfig() { SetExplorerConfigFileForTest(File().wstring()); }
    ~ScopedExplorerConfig() { SetExplorerConfigFileForTest(L""); }
    ScopedExplorerConfig(const ScopedExplorerConfig &) = delete;
    ScopedExplorerConfig &operator=(const ScopedExplorerConfig &) = delete;
    std::filesystem::path File() const { return std::filesystem::path(m_dir.path().toStdString()) / "PlexaExplorer.xml"; }

private:
    QTemporaryDir m_dir;
};

inline bool NearColour(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Posts one pushed-message batch to the canvas as the wall view does and
// waits until it was applied.
inline void Push(wallview::CTVKWall &canvas, unsigned message, TVKMSG_LIST items)
{
    const int before = canvas.Deliveries(message);
    wallview::PostOwned(&canvas, message, std::make_unique<TVKMSG_LIST>(std::move(items)));
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(message) == before + 1; }));
}

// Posts the wall's mode-preview state to the canvas as the wall view does
// and waits until it was applied.
inline void PushModePreview(wallview::CTVKWall &canvas, bool flag)
{
    auto m = std::make_unique<MSG_WALL_MODE_PREVIEW>();
    m->wallid = canvas.WallId();
    m->flag = flag;
    const int before = canvas.Deliveries(wallview::WM_MODE_PREVIEW);
    wallview::PostOwned(&canvas, wallview::WM_MODE_PREVIEW, std::move(m));
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(wallview::WM_MODE_PREVIEW) == before + 1; }));
}

// Posts a device event of a unit to the canvas as the wall view does and
// waits until it was applied.
inline void PostDeviceEvent(wallview::CTVKWall &canvas, std::uint32_t code, const std::wstring &unit)
{
    auto info = std::make_shared<STU_EVENT_INFO>();
    info->devid = unit;
    info->type = RT_CUBE;
    info->code = code;
    const int before = canvas.Deliveries(wallview::WM_DEVICE_EVENT);
    wallview::PostOwned(&canvas, wallview::WM_DEVICE_EVENT, std::make_unique<std::shared_ptr<STU_EVENT_INFO>>(info),
                        true);
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(wallview::WM_DEVICE_EVENT) == before + 1; }));
}

inline std::shared_ptr<TVKMSG> Opened(const std::wstring &wall, const std::shared_ptr<TVK_WINDOW> &w)
{
    auto m = std::make_shared<MSG_OPEN_WND>();
    m->oid = wall;
    m->window = w;
    return m;
}

inline std::shared_ptr<WALL_RESOURCE> MakeWall(const std::wstring &id, const std::wstring &name, int rows, int columns,
                                               int unitWidth = 1920, int unitHeight = 1080,
                                               const std::wstring &unitPrefix = L"RT_CUBE.u")
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = name;
    w->row = static_cast<std::uint32_t>(rows);
    w->column = static_cast<std::uint32_t>(columns);
    w->unitwidth = static_cast<std::uint32_t>(unitWidth);
    w->unitheight = static_cast<std::uint32_t>(unitHeight);
    w->wallwidth = static_cast<std::uint32_t>(unitWidth * columns);
    w->wallheight = static_cast<std::uint32_t>(unitHeight * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            WALL_CELL_ENTRY e;
            e.oid = unitPrefix + std::to_wstring(r) + L"_" + std::to_wstring(c);
            e.index.x = static_cast<std::uint32_t>(c);
            e.index.y = static_cast<std::uint32_t>(r);
            w->lsp.push_back(e);
        }
    return w;
}

inline std::shared_ptr<SIGNAL_RESOURCE> MakeSignal(const std::wstring &id, const std::wstring &name)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    return s;
}

inline std::shared_ptr<TVK_WINDOW> MakeWindow(std::uint32_t id, int type, int x, int y, int w, int h,
                                              const std::wstring &signalId = L"", const std::wstring &caption = L"")
{
    auto r = std::make_shared<TVK_WINDOW>();
    r->handle = id;
    r->type = type;
    r->rect = {x, y, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    r->style = 0x1 | 0x2 | 0x20; // shown, captioned, playing
    r->caption = caption;
    if (!signalId.empty()) {
        WND_SPATH_NODE n;
        n.src.oid = signalId;
        n.src.type = RT_SIGNAL;
        r->spathroad.push_back(n);
    }
    return r;
}

// Records what the master receives and answers by request code.
struct Recorder : std::enable_shared_from_this<Recorder> {
    std::mutex lock;
    std::vector<fake::Received> got;
    std::map<std::uint32_t, std::wstring> answers;
    void Install(fake::FakeMaster &m)
    {
        // The master's thread may answer after the case's end: it keeps the recorder.
        std::shared_ptr<Recorder> self = shared_from_this();
        m.SetHandler([self](const fake::Received &r) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(self->lock);
            self->got.push_back(r);
            auto it = self->answers.find(r.header.code);
            return it == self->answers.end() ? fake::Reply(0) : it->second;
        });
    }
    std::vector<std::wstring> Bodies(std::uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::wstring> out;
        for (const auto &r : got)
            if (r.header.code == code)
                out.push_back(r.body);
        return out;
    }
};

inline bool Holds(const std::wstring &body, const std::wstring &part) { return body.find(part) != std::wstring::npos; }

// A store agent of one type answering from its own list.
class ListAgent : public CTVKResourceAgent {
public:
    explicit ListAgent(int type) : CTVKResourceAgent(type) {}
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, TVK_RESOURCE_LIST *, unsigned,
                                 int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
    {
        return 0;
    }
    bool GetUserRight(const std::wstring &userId, TVK_RES_TYPE, const std::wstring &,
                      std::shared_ptr<USER_RIGHT> &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = rights.find(userId);
        if (it == rights.end())
            return false;
        out = it->second;
        return true;
    }
    LocalLookup LookUpUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                                std::shared_ptr<USER_RIGHT> &out, std::uint64_t *status) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (rightStatus != 0) {
                out.reset();
                if (status)
                    *status = rightStatus; // the master could not read the right
                return LocalLookup::kNotRead;
            }
        }
        return CTVKResourceAgent::LookUpUserRight(userId, type, resourceId, out, status);
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, TVK_RESOURCE_LIST &) override { return 0; }
    std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (typeStatus != 0) {
            out.clear();
            return typeStatus; // the type's list failed on the master
        }
        out = records;
        return 0;
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool, TVK_RESOURCE_PTR &out) override
    {
        std::lock_guard<std::mutex> g(lock);
        for (const auto &r : records)
            if ((!id.empty() && r->oid == id) || (id.empty() && r->name == name))
                out = r;
        return bool(out);
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &) override
    {}
    std::mutex lock;
    TVK_RESOURCE_LIST records;
    std::map<std::wstring, std::shared_ptr<USER_RIGHT>> rights;
    std::uint64_t typeStatus = 0; // not 0: the whole list's read fails with it
    std::uint64_t rightStatus = 0; // not 0: every right's read fails with it
};

// The window registry's agent of signalAgent: answers the windows of each wall.
using WindowsAgent = agent_double::WindowAgentDouble;

// A canvas host with the built-in options.
class TestCanvasHost : public wallview::ICanvasHost {
public:
    TestCanvasHost() { options.LoadConfig(); }
    const wallview::CWallViewOptManager &Options() const override { return options; }
    void SetCurrentWall(const std::wstring &id) override { current = id; }
    const std::wstring &NoSignalText() const override { return noSignal; }
    const std::wstring &Text(const std::wstring &) const override { return empty; }
    std::filesystem::path DataFolder() const override { return folder; }
    wallview::CWallViewOptManager options;
    std::filesystem::path folder;
    std::wstring current, noSignal = L"No signal", empty;
};

// Logged in to the fake master (on 127.0.0.1) as the administrator, with the
// store's walls, users and signalAgent answered by the agents below.
class WallFixture : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        // The client core finds its pictures beside the program; the test
        // programs live outside the runtime tree.
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        walls = new ListAgent(RT_WALL); // owned by the store once registered
        users = new ListAgent(RT_USER);
        signalAgent = new ListAgent(RT_SIGNAL);
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(users);
        RegisterLocalResourceAgent(signalAgent);
        RegisterITVKWndAgent(&windows);
        // Each test program its own LED grid file: side by side they would
        // read and write the one beside them at once.
        wallview::CTVKWall::SetLedCustomSizeFileForTest(std::filesystem::temp_directory_path() /
                                             ("wallview-led-" + std::to_string(::getpid()) + ".ini"));
    }
    void TearDown() override
    {
        // The file's writer leaves its lock file beside it: both go.
        std::error_code ignored;
        const std::filesystem::path led = wallview::CTVKWall::LedCustomSizeFile();
        std::filesystem::remove(led, ignored);
        std::filesystem::remove(std::filesystem::path(led) += ".lock", ignored);
        wallview::CTVKWall::SetLedCustomSizeFileForTest({});
        UnRegisterITVKWndAgent(&windows);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper(); // the store forgets its records and agents
    }
    // A resource change as the master pushes it, raised on a thread of its
    // own as the client core raises it; the store takes it and tells the
    // notifiers.
    static void PushResource(int code, const GUID &event, const TVK_RESOURCE_PTR &record)
    {
        std::shared_ptr<MSG_RESOURCE> m =
            code == 0x10103 ? std::make_shared<MSG_RESOURCE_DELETE>() : std::make_shared<MSG_RESOURCE>(code);
        m->resource = record;
        TVKMSG_LIST list{m};
        std::thread t([&] { InvokeTVKEvent2(&event, &list, nullptr); });
        t.join();
    }
    void AddWall(const std::shared_ptr<WALL_RESOURCE> &w)
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(w);
    }
    void AddSignal(const std::wstring &id, const std::wstring &name)
    {
        std::lock_guard<std::mutex> g(signalAgent->lock);
        signalAgent->records.push_back(MakeSignal(id, name));
    }
    // A wall of rows x columns on a processor of a model the master lists for
    // mode preview (the system options read again from the fake master).
    std::shared_ptr<WALL_RESOURCE> AddModePreviewWall(const std::wstring &id, int rows, int columns)
    {
        auto processors = new ListAgent(RT_PROCESSOR); // owned by the store once registered
        auto processor = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        processor->oid = id + L".processor";
        processor->type = RT_PROCESSOR;
        processor->model = L"ModelP";
        processors->records.push_back(processor);
        RegisterLocalResourceAgent(processors);
        Answer(fake::Reply(0, L"<record><item oid=\"EnableProcessorModePreview\" value=\"&lt;r&gt;&lt;device&gt;"
                              L"&lt;item oid=&quot;ModelP&quot; value=&quot;true&quot;/&gt;&lt;/device&gt;&lt;/r&gt;\"/>"
                              L"</record>"));
        InitTVKSysOption();
        auto wall = MakeWall(id, L"Mode preview", rows, columns);
        WALL_PROCESSOR link;
        link.oid = processor->oid;
        wall->pro.push_back(link);
        AddWall(wall);
        return wall;
    }
    // Answers the wall's device-option request for "ModePreview" with the
    // value (none: the option missing from the answer), every other request
    // with success.
    void AnswerModePreview(const std::wstring &wallId, const std::optional<std::wstring> &value)
    {
        master->SetHandler([value, wallId](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.body.find(L"ModePreview") == std::wstring::npos)
                return fake::Reply(0);
            const std::wstring option = value ? L"<item oid=\"ModePreview\" value=\"" + *value + L"\"/>" : L"";
            return fake::Reply(0, L"<record><item oid=\"" + wallId + L"\" type=\"RT_WALL\"><option>" + option +
                                      L"</option></item></record>");
        });
    }
    // A canvas of the wall on its own, sized and shown, its first windows
    // loaded.
    std::unique_ptr<wallview::CTVKWall> MakeCanvas(const std::shared_ptr<TVK_RESOURCE> &wall, QSize size = {800, 450})
    {
        auto canvas = std::make_unique<wallview::CTVKWall>(wall, &host);
        canvas->resize(size);
        canvas->show();
        canvas->Start();
        // The split-screen load answers on its own: a record a test applies
        // must not be overwritten by it later.
        EXPECT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded() && canvas->SplitScreenLoaded(); }));
        return canvas;
    }

    ListAgent *walls = nullptr;
    ListAgent *users = nullptr;
    ListAgent *signalAgent = nullptr;
    WindowsAgent windows;
    TestCanvasHost host;
};

// A fake master whose window 7 on `wallId` carries the style `style`, whose
// device lists the audio options (none when `playable` is false) and whose
// volume is `volume` of 0..100; it records every request body.
struct AudioMaster {
    std::mutex lock;
    std::vector<std::wstring> bodies;
    std::atomic<std::uint32_t> style{1024};
    std::atomic<bool> playable{true};
    std::wstring wallId = L"RT_WALL.g";
    int volume = 40;
    void Install(fake::FakeMaster &master)
    {
        master.SetHandler([this, wallId = wallId, volume = std::to_wstring(volume)](const fake::Received &r) -> std::optional<std::wstring> {
            {
                std::lock_guard<std::mutex> g(lock);
                bodies.push_back(r.body);
            }
            if (r.header.code == 0x3005)
                return fake::Reply(0, L"<record><item oid=\"" + wallId + L"\"><window><item handle=\"7\"><style>" +
                                          std::to_wstring(style.load()) + L"</style></item></window></item></record>");
            if (r.header.code == 0x4009 && playable)
                return fake::Reply(0, L"<record><item>AudioPlay</item><item>AudioOutSilence</item>"
                                      L"<item>AudioOutVolume</item></record>");
            if (r.header.code == 0x3012)
                return fake::Reply(0, L"<record><param><item oid=\"AudioOutVolume\" value=\"" + volume +
                                          L"\"/><item oid=\"AudioOutVolumeMax\" value=\"100\"/></param></record>");
            return fake::Reply(0);
        });
    }
    // A request naming window 7 with the style word `style`.
    bool SentStyle(std::uint32_t sent)
    {
        std::lock_guard<std::mutex> g(lock);
        const std::wstring want = L"oid=\"style\" value=\"" + std::to_wstring(sent) + L"\"";
        return std::any_of(bodies.begin(), bodies.end(), [&](const std::wstring &b) {
            return b.find(L"handle=\"7\"") != std::wstring::npos && b.find(want) != std::wstring::npos;
        });
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return bodies.size();
    }
};

// Reads window `id`'s audio parameters on the canvas's worker; true when
// the canvas kept them.
inline bool LoadAudio(wallview::CTVKWall &canvas, std::uint32_t id)
{
    bool answered = false, loaded = false;
    canvas.RefreshWndAudio(canvas.FindWnd(id), [&](bool ok) { answered = true, loaded = ok; });
    return SpinUntil([&] { return answered; }) && loaded;
}

} // namespace walltest
