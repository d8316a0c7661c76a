// The wall manager's modal dialogs under a real window manager: the result
// window each shows when the master refuses is mapped above that dialog,
// where the operator sees it, and not below the main window (a result
// window without an owner was once mapped there and closed unseen). One
// case per dialog: the wall configuration's save, and the processor and
// display-unit dialogs it opens over itself. Skipped without openbox or an
// X display (the program's _wm ctest entry has both).
#include "WallConfigSupport.h"
#include "WmStacking.h"

#include "device_dialogs/CubeConfigDlg.h"
#include "device_dialogs/ProConfigDlg.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <set>

using namespace wallcfg_test;

namespace {

// The wall configuration fixture whose master refuses the requests named in
// `refused`; while `holding`, it keeps its refusal until Release(), so a
// request a dialog sends as it opens is refused once the dialog is up.
class WallDialogsResultWindows : public WallConfigFixture {
protected:
    // What the master answers a request it refuses here, with its module, so
    // the result window reads why.
    static constexpr std::uint64_t kRefused = fake::MasterStatus(0x1020); // no right
    void SetUp() override
    {
        WallConfigFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        std::ofstream(folder.filePath(QStringLiteral("ServiceMgrConfig.xml")).toStdString())
            << "<?xml version=\"1.0\"?><result><config/></result>";
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            {
                std::unique_lock<std::mutex> g(gateLock);
                if (refused.count(r.header.code)) {
                    gateOpened.wait(g, [this] { return !holding; });
                    return fake::Reply(kRefused, L"", L"E.1");
                }
            }
            if (r.header.code == 0x2006 || r.header.code == 0x2007) {
                std::lock_guard<std::mutex> g(lock);
                if (refuseStores)
                    return fake::Reply(kRefused, L"", L"E.9");
            }
            if (r.header.code == 0x2001) // no models: the dialogs list none
                return fake::Reply(0, L"<record><item type=\"RT_CUBE\"><list></list></item></record>");
            return Handle(r);
        });
    }
    void TearDown() override
    {
        Release(); // a held answer never outlives its test
        pro.reset();
        cube.reset();
        WallConfigFixture::TearDown();
    }
    void Refuse(std::set<std::uint32_t> codes, bool hold)
    {
        std::lock_guard<std::mutex> g(gateLock);
        refused = std::move(codes);
        holding = hold;
    }
    void Release()
    {
        std::lock_guard<std::mutex> g(gateLock);
        holding = false;
        gateOpened.notify_all();
    }
    // The wall configuration dialog modal, as the wall manager runs it, its
    // results shown by the real result window.
    void OpenWallDialog(int state)
    {
        Open(state);
        // Hidden and shown again only once the manager holds each step: a
        // window unmapped while the manager was still mapping it, then
        // mapped again, was at times listed below the main window.
        const auto listed = [&] { return uitest::StackIndex(uitest::ClientStacking(), dlg.get()) >= 0; };
        EXPECT_TRUE(uitest::WaitFor(listed)) << "the dialog was never managed";
        dlg->hide();
        EXPECT_TRUE(uitest::WaitFor([&] { return !listed(); })) << "the manager kept the hidden dialog";
        dlg->showResult = nullptr;
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
    }

    QTemporaryDir folder;
    std::mutex gateLock;
    std::condition_variable gateOpened;
    std::set<std::uint32_t> refused;
    bool holding = false;
    std::unique_ptr<wallmgr::CProConfigDlg> pro;
    std::unique_ptr<wallmgr::CCubeConfigDlg> cube;
    std::vector<std::wstring> messages;
};

TEST_F(WallDialogsResultWindows, UnderAWindowManagerEachDialogsResultWindowIsAboveIt)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1"));
    auto wall = Wall(L"RT_WALL.1x2.a", L"Demo wall");
    WALL_PROCESSOR bound;
    bound.oid = L"RT_PROCESSOR.p1";
    bound.beginindex = {0, 0};
    bound.endindex = {1, 0};
    bound.display = {Output(1, 0), Output(2, 1)};
    wall->pro.push_back(bound);
    walls.push_back(wall);
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {L"QCL_DisplayWallMgr"});
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));

    struct Case {
        const char *name;
        std::function<QWidget *()> open; // the dialog, shown modal
        std::function<void()> act;       // what makes it show a result
    };
    const Case cases[] = {
        {"wall_config_refused_save",
         [&]() -> QWidget * {
             OpenWallDialog(-1);
             dlg->OnChangeWall();
             dlg->NameEdit()->setText(QStringLiteral("Refused"));
             return dlg.get();
         },
         [&] {
             {
                 std::lock_guard<std::mutex> g(lock);
                 refuseStores = true;
             }
             dlg->OnSave();
         }},
        // The processor dialog over the wall dialog: its type list, asked as
        // it opens, refused.
        {"processor_dialog_refused_types",
         [&]() -> QWidget * {
             OpenWallDialog(0);
             Refuse({0x2001}, true);
             pro = std::make_unique<wallmgr::CProConfigDlg>(*dlg, PRO_CONFIG{});
             pro->configFile = folder.filePath(QStringLiteral("ServiceMgrConfig.xml")).toStdString();
             pro->keyFile = folder.filePath(QStringLiteral("secret.key")).toStdString();
             pro->message = [this](const std::wstring &text) { messages.push_back(text); };
             pro->setWindowModality(Qt::ApplicationModal);
             pro->show();
             return pro.get();
         },
         [&] { Release(); }},
        // The display-unit dialog over the wall dialog: its search for
        // online systems refused.
        {"cube_dialog_refused_systems",
         [&]() -> QWidget * {
             OpenWallDialog(0);
             cube = std::make_unique<wallmgr::CCubeConfigDlg>(*dlg, CUBE_CONFIG{}, false);
             cube->hostSymbol = [](const char *) -> void * { return nullptr; };
             cube->message = [this](const std::wstring &key) { messages.push_back(key); };
             cube->conflictRefused = [](const std::wstring &, const std::set<std::wstring> &) { return false; };
             cube->setWindowModality(Qt::ApplicationModal);
             cube->show();
             EXPECT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
             return cube.get();
         },
         [&] {
             Refuse({0x1007, 0x1011}, false);
             cube->RefreshOnlineSystems();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *dialog = c.open();
        uitest::ExpectResultWindowAbove<CErrorDlg>(dialog, &mainWindow, c.act,
                                                   QString::fromLatin1(c.name) + QStringLiteral(".png"));
        Release();
        EXPECT_TRUE(SpinUntil([&] { return !dlg->Busy() && (!pro || !pro->Busy()) && (!cube || !cube->Busy()); }));
        Refuse({}, false);
        {
            std::lock_guard<std::mutex> g(lock);
            refuseStores = false;
        }
        pro.reset();
        cube.reset();
        dlg->hide();
    }
}

} // namespace
