// LED walls end to end on the real master, which loads no sending-box
// library here (its LED calls answer {0x1018} and device options to sending
// boxes go nowhere and succeed): a wall whose first unit is an "LED-Y6"
// unit, added through the master, opens as the LED canvas; its network
// options dialog (menu 32) shows the master's refusal of the sender search
// once the progress window has closed, stores an assignment entered by hand
// for the system and reads it back at the next opening, and the system
// switch sets the system option, read back from the master; card addresses
// stored in the unit's extra map come back with the master's pushed change.
#include "MenusE2EFixture.h"

#include "../../led/LedIpConfigDlg.h"
#include "../../led/LedY6SetOptionDlg.h"
#include "../../led/TVKLedWall.h"
#include "../../options/DlgReadingParam.h"
#include "../../options/OptionTexts.h"
#include "../ModalProbe.h"

#include <QGroupBox>
#include <QLineEdit>

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include "NamespaceLan.h"
#include "ZadY6Sim.h"

#include <cstring>
#include <map>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace wallview_e2e;

namespace led_walls_e2e {

const wchar_t *kLedUnit = L"LED-Y6.e2e-1";

class LedWallsE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = kLedUnit;
        unit->name = L"LED Y6 controller";
        unit->model = L"LED-Y6";
        ledCanvas = AddLedWall(unit, led);
        ASSERT_NE(ledCanvas, nullptr);
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetError({});
        MenusE2E::TearDown();
    }
    // Runs `look` on the options dialog that menu 32 of the LED canvas opens.
    bool WithOptions(const std::function<void(CDlgLedY6SetOption &)> &look)
    {
        return walltest::WithNextModal<CDlgLedY6SetOption>([&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
                                                           look);
    }
    // The system option of the main/backup switch as the master holds it
    // ("" when it could not be read).
    static std::wstring SystemSwitch()
    {
        std::list<DEVICE_OPTION_VALUE> got;
        std::wstring end;
        if ((GetSysOption({L"Zad_M_S_Mode"}, got, end, e2e::kE2eWaitMs) & 0xFFFFFFFFu) != 0 || got.empty())
            return {};
        return got.front().value;
    }
    std::shared_ptr<WALL_RESOURCE> led;
    CTVKLedWall *ledCanvas = nullptr;
    std::vector<std::uint64_t> failures;
};

// The same wall with the sending-box library bound in the master and three
// Y6 boxes of the simulator on a LAN of two namespaces the test makes: the
// boxes on the device side, and this thread (the GUI thread, which starts
// the master, the client core and the processor simulator) on the library
// side until the test ends, so that the master's discovery broadcasts reach
// the boxes and nothing leaves the test's namespaces.
class LedWallsLibraryE2E : public LedWallsE2E {
protected:
    void SetUp() override
    {
        lan = std::make_unique<nettest::NamespaceLan>(1, 3);
        if (!lan->ok())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and the ip tool)";
        ASSERT_TRUE(lan->RunInDev([&] {
            for (int i = 0; i < 3; ++i) {
                ledsim::Y6Box box;
                box.ip = nettest::NamespaceLan::DevIp(0, i);
                box.broadcast = "10.77.0.255";
                Configure(box, i);
                ASSERT_TRUE(y6.AddBox(box)) << box.ip;
            }
            ASSERT_TRUE(y6.Start());
        }));
        home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(home, 0);
        const int inside = ::open(("/var/run/netns/" + lan->LibName()).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(inside, 0);
        const bool joined = ::setns(inside, CLONE_NEWNET) == 0;
        ::close(inside);
        ASSERT_TRUE(joined);
        master.withLedLibrary = true;
        ASSERT_NO_FATAL_FAILURE(LedWallsE2E::SetUp());
        ASSERT_NE(master.service->Output().find("library is bound"), std::string::npos) << master.service->Output();
    }
    void TearDown() override
    {
        if (home >= 0) {
            LedWallsE2E::TearDown();
            EXPECT_EQ(::setns(home, CLONE_NEWNET), 0);
            ::close(home);
        }
        y6.Stop();
    }
    // Box `index` (0 to 2) before the simulator starts.
    virtual void Configure(ledsim::Y6Box & /*box*/, int /*index*/) {}
    // The datagrams of that command one box received.
    std::vector<ledsim::Y6Datagram> ReceivedBy(const std::string &box, std::uint8_t command) const
    {
        std::vector<ledsim::Y6Datagram> out;
        for (auto &d : y6.ReceivedWith(command))
            if (d.box == box && !d.broadcast)
                out.push_back(d);
        return out;
    }

    std::unique_ptr<nettest::NamespaceLan> lan;
    ledsim::ZadY6Sim y6;
    int home = -1;
};

TEST_F(LedWallsE2E, TheSearchShowsTheMastersRefusalAfterTheProgressWindowClosed)
{
    bool progressOpenAtError = true;
    CanvasPrompts::Instance().SetDeviceErrors([&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) {
        deviceErrors.push_back(code);
        progressOpenAtError = dynamic_cast<CDlgProgress *>(QApplication::activeModalWidget()) != nullptr;
    });
    int senders = -1;
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        deviceErrors.clear(); // the opening's reads show nothing anyway
        dlg.OnSearch();
        senders = dlg.SenderBox()->count();
    }));
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0], qsvtest::Master(0x1018));
    EXPECT_FALSE(progressOpenAtError);
    EXPECT_EQ(senders, 0);
}

TEST_F(LedWallsE2E, AnAssignmentEnteredByHandIsStoredAndReadBack)
{
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        ASSERT_TRUE(dlg.Records().empty());
        dlg.TakeSenders({L"10.0.0.7"});
        ASSERT_EQ(dlg.SenderList()->GetItemCount(), 1);
        dlg.SenderList()->SetItemText(0, 2, options::Text(L"IDS_MODE_MS_M", L"M").c_str());
        dlg.SenderList()->SetItemText(0, 3, led->name.c_str());
        asked.clear();
        dlg.OnSaveAssignment();
        EXPECT_EQ(asked.size(), 1u) << "the success message";
    }));
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        ASSERT_EQ(dlg.Records().size(), 1u);
        EXPECT_EQ(dlg.Records().front().senderIP, L"10.0.0.7");
        EXPECT_EQ(dlg.Records().front().nMSMode, 1);
        EXPECT_EQ(dlg.Records().front().WallID, led->oid);
        // The sender belongs to this wall: it is in the sender box.
        EXPECT_EQ(dlg.SenderBox()->count(), 1);
        EXPECT_EQ(dlg.SenderList()->GetItemText(0, 3), led->name);
    }));
}

TEST_F(LedWallsE2E, TheSystemSwitchSetsTheSystemOptionReadBack)
{
    const QString backup = options::QText(L"IDS_MODE_SYS_S", L"Zad_S_Mode");
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        dlg.SwitchBox()->setCurrentIndex(dlg.SwitchBox()->findText(backup));
        dlg.OnSystemSwitch();
    }));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(SystemSwitch(), L"Zad_S_Mode");
    // The next opening shows it.
    QString shown;
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) { shown = dlg.SwitchBox()->currentText(); }));
    EXPECT_EQ(shown, backup);
}

TEST_F(LedWallsE2E, CardAddressesStoredInTheUnitComeBackWithThePushedChange)
{
    {
        CDlgLedIpConfig dlg(led->oid);
        ASSERT_TRUE(dlg.Loaded());
        EXPECT_TRUE(dlg.SenderGroup()->isHidden()) << "a network sending-box controller shows only the card half";
        dlg.CardAddress()->SetAddress(192, 168, 1, 10);
        dlg.DeviceAddress()->setText(QStringLiteral("1/2"));
        dlg.OnAddCard();
    }
    EXPECT_TRUE(failures.empty());
    // The master stored the unit; its pushed change reached the client's store.
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> unit;
        if (!FindLocalResourceByID(RT_CUBE, kLedUnit, unit))
            return false;
        const auto *device = dynamic_cast<const BASE_CUBE_RESOURCE *>(unit.get());
        if (!device)
            return false;
        const auto it = device->extra.find(L"ZAD://192.168.1.10:4196/type=M");
        return it != device->extra.end() && it->second == L"1/2";
    }));
    CDlgLedIpConfig again(led->oid);
    ASSERT_TRUE(again.Loaded());
    ASSERT_EQ(again.Cards()->GetItemCount(), 1);
    EXPECT_EQ(again.Cards()->GetItemText(0, 0), L"M-192.168.1.10:4196");
    EXPECT_EQ(again.Cards()->GetItemText(0, 1), L"1/2");
}

TEST_F(LedWallsLibraryE2E, TheSearchAssignmentBrightnessAndSwitchReachTheBoxes)
{
    const QString backup = options::QText(L"IDS_MODE_SYS_S", L"Zad_S_Mode");
    std::vector<std::wstring> names, addresses;
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        deviceErrors.clear();
        dlg.OnSearch();
        EXPECT_TRUE(deviceErrors.empty());
        for (int row = 0; row < dlg.SenderList()->GetItemCount(); ++row) {
            names.push_back(dlg.SenderList()->GetItemText(row, 0));
            addresses.push_back(dlg.SenderList()->GetItemText(row, 1));
        }
        ASSERT_EQ(addresses.size(), 3u);
        // The first two boxes: main and backup of this wall.
        for (int row = 0; row < 2; ++row) {
            dlg.SenderList()->SetItemText(row, 2,
                                          options::Text(row == 0 ? L"IDS_MODE_MS_M" : L"IDS_MODE_MS_S",
                                                        row == 0 ? L"M" : L"S").c_str());
            dlg.SenderList()->SetItemText(row, 3, led->name.c_str());
        }
        asked.clear();
        dlg.OnSaveAssignment();
        EXPECT_EQ(asked.size(), 1u) << "the success message";
    }));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Sender 1", L"Sender 2", L"Sender 3"}));
    std::vector<std::wstring> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::wstring>{L"10.77.0.2", L"10.77.0.3", L"10.77.0.4"}));
    EXPECT_TRUE(failures.empty());

    const std::string first = e2e::Narrow(addresses[0]), second = e2e::Narrow(addresses[1]);
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        std::map<std::wstring, int> roles;
        for (const auto &r : dlg.Records())
            if (r.WallID == led->oid)
                roles[r.senderIP] = r.nMSMode;
        EXPECT_EQ(roles, (std::map<std::wstring, int>{{addresses[0], 1}, {addresses[1], 2}}));
        ASSERT_EQ(dlg.SenderBox()->count(), 2) << "the senders of this wall";

        // Brightness 80 for the first sender reaches that box alone.
        deviceErrors.clear();
        dlg.OnTarget(led::kOneSender);
        dlg.SenderBox()->setCurrentIndex(dlg.SenderBox()->findText(QString::fromStdWString(addresses[0])));
        dlg.OnSenderChosen();
        dlg.BrightSlider()->setValue(80);
        dlg.OnBrightnessReleased();
        EXPECT_TRUE(deviceErrors.empty());
        ASSERT_TRUE(Spin([&] { return !ReceivedBy(first, 0x21).empty(); }));
        const auto set = ReceivedBy(first, 0x21);
        ASSERT_EQ(set.size(), 1u);
        ASSERT_GE(set[0].bytes.size(), 20u);
        float level = 0;
        std::memcpy(&level, set[0].bytes.data() + 16, sizeof level);
        EXPECT_FLOAT_EQ(level, 0.8f);
        EXPECT_TRUE(ReceivedBy(second, 0x21).empty());

        // The system switched to the backup boxes: the system option is set
        // and the boxes are told, the main one disabled, the backup enabled.
        dlg.SwitchBox()->setCurrentIndex(dlg.SwitchBox()->findText(backup));
        dlg.OnSystemSwitch();
        EXPECT_TRUE(deviceErrors.empty());
    }));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(SystemSwitch(), L"Zad_S_Mode");
    ASSERT_TRUE(Spin([&] { return !ReceivedBy(first, 0x8D).empty() && !ReceivedBy(second, 0x8D).empty(); }));
    EXPECT_EQ(ReceivedBy(first, 0x8D).back().bytes[16], 0xFF) << "the main box disabled";
    EXPECT_EQ(ReceivedBy(second, 0x8D).back().bytes[16], 0x00) << "the backup box enabled";
}

// The third box takes brightness queries and never answers them.
class LedWallsSilentBoxE2E : public LedWallsLibraryE2E {
protected:
    void Configure(ledsim::Y6Box &box, int index) override
    {
        if (index == 2)
            box.answerBright = false;
    }
};

// The live read of a silent Y6 box: the master's library waits its 2 s for
// the box and answers that it did not; the dialog, which waits for the
// master longer than that, shows the box's failure (not that the master did
// not answer), and the sliders keep their values.
TEST_F(LedWallsSilentBoxE2E, ALiveReadOfASilentBoxShowsItsFailureWithinTheDialogsWait)
{
    const std::string silentIp = nettest::NamespaceLan::DevIp(0, 2);
    const std::wstring silent(silentIp.begin(), silentIp.end());
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        deviceErrors.clear();
        dlg.OnSearch();
        EXPECT_TRUE(deviceErrors.empty());
        int row = -1;
        for (int r = 0; r < dlg.SenderList()->GetItemCount(); ++r)
            if (dlg.SenderList()->GetItemText(r, 1) == silent)
                row = r;
        ASSERT_GE(row, 0) << "the silent box answers the search";
        dlg.SenderList()->SetItemText(row, 2, options::Text(L"IDS_MODE_MS_M", L"M").c_str());
        dlg.SenderList()->SetItemText(row, 3, led->name.c_str());
        asked.clear();
        dlg.OnSaveAssignment();
        EXPECT_EQ(asked.size(), 1u) << "the success message";
    }));
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        deviceErrors.clear();
        failures.clear();
        dlg.OnTarget(led::kOneSender);
        dlg.SenderBox()->setCurrentIndex(dlg.SenderBox()->findText(QString::fromStdWString(silent)));
        ASSERT_GE(dlg.SenderBox()->currentIndex(), 0);
        const int bright = dlg.BrightSlider()->value(), temp = dlg.TempSlider()->value();
        dlg.OnSenderChosen();
        EXPECT_TRUE(Spin([&] { return !deviceErrors.empty(); }, 30000));
        ASSERT_EQ(deviceErrors.size(), 1u);
        EXPECT_EQ(deviceErrors.front() & 0xFFFFFFFFu, 53u) << std::hex << deviceErrors.front()
                                                          << ": the box's failure, not the master's silence";
        EXPECT_EQ(dlg.BrightSlider()->value(), bright);
        EXPECT_EQ(dlg.TempSlider()->value(), temp);
    }));
    EXPECT_FALSE(ReceivedBy(silentIp, 0x01).empty()) << "the box was asked";
}

} // namespace led_walls_e2e
