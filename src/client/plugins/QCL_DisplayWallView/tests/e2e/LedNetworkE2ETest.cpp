// The demo's LED wall end to end: the real master with the sending-box
// library bound, the LED sending-box simulator at the demo's address and the
// boxes' fixed port 5001 (so each test runs again inside a network namespace
// of its own, the master with it) with its two receiving cards; the wall
// made on the box and its two cabinets added through the master as the demo
// does, and the wall view's LED canvas of it. The "LED wall adjustment"
// ("Whole-wall parameters") asks the box through the master; what the box
// refuses, or a box gone or silent, reaches the client's result window and
// the master's user log, and nothing is set.
#include "MenusE2EFixture.h"

#include "../../led_adjust/LedAdjustVocabulary.h"
#include "../../led_adjust/LedWallAdjustDlg.h"
#include "../ModalProbe.h"

#include "DemoLedBox.h"
#include "LedSimulator.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <devtest/simulators.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace led_network_e2e {

using namespace wallview_e2e;

namespace {

const wchar_t *kLedWall = L"RT_WALL.e2e-demo-led";

std::string Narrow(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

std::vector<std::wstring> TreeLines(CSUITreeCtrl *tree)
{
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return lines;
}

// The result windows shown, their lines; each closed.
std::vector<std::vector<std::wstring>> TakeResultWindows()
{
    std::vector<std::vector<std::wstring>> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible()) {
            d->Tree()->expandAll();
            out.push_back(TreeLines(d->Tree()));
            d->close();
        }
    return out;
}

void Release(CSUISlider *slider, int value)
{
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

} // namespace

class LedNetworkE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild()) {
            outer = true;
            if (!devtest::NamespacesAvailable())
                GTEST_SKIP() << "network namespaces are not available here";
            devtest::RunSelfInNamespace();
            return;
        }
        devtest::BringLoopbackUp();
        ASSERT_TRUE(demo::AddDemoLedBox(led));
        ASSERT_NO_FATAL_FAILURE(AddMoreBoxes());
        master.withLedLibrary = true;
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        ASSERT_NE(master.service->Output().find("library is bound"), std::string::npos) << master.service->Output();
        // The real result windows, not the fixture's record of them.
        CanvasPrompts::Instance().SetDeviceErrors({});
        colourFile = std::filesystem::temp_directory_path() / ("lednet-e2e-" + std::to_string(::getpid()) + ".ini");
        ledadj::SetColourFileForTest(colourFile);
        ASSERT_NO_FATAL_FAILURE(MakeDemoLedWall());
    }
    void TearDown() override
    {
        if (outer)
            return;
        TakeResultWindows();
        ledadj::SetColourFileForTest({});
        std::error_code ignored;
        std::filesystem::remove(colourFile, ignored);
        std::filesystem::remove(colourFile.string() + ".lock", ignored);
        MenusE2E::TearDown();
        led.Stop();
    }
    // Boxes beside the demo's (the simulator's, before the master starts).
    virtual void AddMoreBoxes() {}
    // The addresses of the boxes the master connects, and the wall they keep.
    virtual std::vector<std::string> BoxAddresses() const { return {demo::kLedSenderIp}; }
    virtual std::wstring WallDefinition() const { return demo::LedWallDefinition(); }
    // As the demo makes it: the box connected by its address, the LED wall
    // made there, the two cabinets and the wall added through the master.
    void MakeDemoLedWall()
    {
        for (const std::string &ip : BoxAddresses()) {
            const std::u16string connect = u"<request version=\"1\"><record><Value1>1</Value1><Value2>" +
                                           std::u16string(ip.begin(), ip.end()) + u"</Value2></record></request>";
            std::wstring reply;
            ASSERT_EQ(plexa::protocol::ResultStatus(RequestXML(0x6004, connect.c_str(),
                                                               static_cast<unsigned>(connect.size()),
                                                               e2e::kE2eWaitMs, &reply)),
                      0u)
                << ip << ": " << Narrow(reply);
        }
        DEVICE_OPTION_VALUE create;
        create.oid = L"CreateWall";
        create.value = WallDefinition();
        std::wstring end;
        ASSERT_EQ(plexa::protocol::ResultStatus(LedSetWallOption({create}, end, e2e::kE2eWaitMs)), 0u);
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", {demo::LedCabinetRecord(0), demo::LedCabinetRecord(1)}, end,
                                   e2e::kE2eWaitMs),
                  qsvtest::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::LedWallRecord(kLedWall, L"")}, end, e2e::kE2eWaitMs),
                  qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] {
            ledCanvas = dynamic_cast<CTVKLedWall *>(mgr().Canvas(kLedWall));
            return ledCanvas && ledCanvas->CellWidth() > 0;
        }));
    }
    // Runs `look` on the "LED wall adjustment" that the wall menu's
    // "Whole-wall parameters" opens.
    bool WithAdjustment(const std::function<void(CLEDWallAdjustDlg &)> &look)
    {
        return walltest::WithNextModal<CLEDWallAdjustDlg>([&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
                                                          look);
    }

    bool outer = false;
    ledsim::LedSimulator led;
    CTVKLedWall *ledCanvas = nullptr;
    std::filesystem::path colourFile;
};

#define IN_NAMESPACE()                                                                                                 \
    do {                                                                                                               \
        if (outer)                                                                                                     \
            return;                                                                                                    \
    } while (0)

// The box refusing every card command, or gone (it closes each connection
// and takes no new one). Opening "Whole-wall parameters": the result window
// names the cabinet and says which value could not be read, the fields stay
// empty and the note says why. A brightness moved: the result window names
// the wall, the brightness step and why nothing was set; nothing reached the
// box's cards. The user log's rows of both keep the same words. Once in
// Chinese.
TEST_F(LedNetworkE2E, WholeWallParametersTheBoxRefusesOrIsGoneAreShownAndNothingIsSet)
{
    IN_NAMESPACE();
    const std::string ip = demo::kLedSenderIp;
    struct Case {
        const char *what;
        std::function<void()> fail;
        bool chinese;
    };
    const Case cases[] = {
        {"the box refuses", [&] { led.RefuseCard(ip, ledsim::kAnyCard, ledsim::kAnyChannel); }, false},
        {"the box refuses, in Chinese", [] {}, true},
        {"the box is gone",
         [&] {
             ledsim::Faults f;
             f.dropConnection = true;
             led.SetFaults(ip, f);
             led.Refuse(ip, true);
         },
         false},
    };
    const std::wstring unread = L"The brightness could not be read from the receiving card.";
    const std::wstring unreadChs = L"\u65e0\u6cd5\u4ece\u63a5\u6536\u5361\u8bfb\u53d6\u4eae\u5ea6"; // 无法从接收卡读取亮度
    const std::wstring unset = L"The brightness could not be set on the receiving card.";
    const std::wstring why = L"The colour setting of the receiving cards could not be read or written through the "
                             L"sending box, so no brightness was sent.";
    auto has = [](const std::vector<std::wstring> &lines, const std::wstring &part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
    };
    auto text = [](const std::vector<std::wstring> &lines) {
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        return all;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ChineseChosen> chinese;
        if (c.chinese)
            chinese.emplace();
        c.fail();
        led.ClearLog();
        const std::size_t rowsBefore = FailedLogRows().size();
        std::vector<std::vector<std::wstring>> atOpening, afterRelease;
        ASSERT_TRUE(WithAdjustment([&](CLEDWallAdjustDlg &dlg) {
            atOpening = TakeResultWindows();
            EXPECT_EQ(dlg.BrightText()->text(), QString()) << "no level made up";
            EXPECT_TRUE(dlg.StateNote()->isVisible());
            EXPECT_FALSE(dlg.StateNote()->text().isEmpty());
            Release(dlg.BrightSlider(), 42);
            EXPECT_TRUE(Spin([&] {
                afterRelease = TakeResultWindows();
                return !afterRelease.empty();
            }));
        }));
        ASSERT_EQ(atOpening.size(), 1u) << "the opening's refusal";
        EXPECT_TRUE(has(atOpening.front(), L"LED cabinet 1")) << text(atOpening.front());
        EXPECT_TRUE(has(atOpening.front(), c.chinese ? unreadChs : unread)) << text(atOpening.front());
        ASSERT_EQ(afterRelease.size(), 1u) << "the brightness's refusal";
        if (!c.chinese) {
            EXPECT_TRUE(has(afterRelease.front(), demo::kLedWallName)) << "the wall by its name: "
                                                                       << text(afterRelease.front());
            EXPECT_TRUE(has(afterRelease.front(), unset)) << text(afterRelease.front());
        }
        EXPECT_TRUE(has(afterRelease.front(), why)) << "the library's words: " << text(afterRelease.front());

        // Nothing reached the cards.
        for (const ledsim::Frame &f : led.Frames())
            EXPECT_NE(f.code, 201) << "a brightness reached the box";

        // The user log: a failed row of the reading and of the setting, the
        // setting's with the same words.
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        ASSERT_EQ(QueryUserlogSTL(q, &r, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        bool readLogged = false, setLogged = false;
        for (const auto &row : r.log) {
            if (!row || (row->status & 0xFFFFFFFFu) == 0)
                continue;
            std::list<OPERATION_ERROR_INFO> items;
            std::wstring detail;
            GetErrorInfoSTL(row->endtime, items, e2e::kE2eWaitMs, &detail);
            readLogged = readLogged || (row->action == L"COMMAND_GET_DEVICE_OPTION" &&
                                        detail.find(L"GetBrightnesspct") != std::wstring::npos);
            setLogged = setLogged || (row->action == L"COMMAND_SET_DEVICE_OPTION" &&
                                      detail.find(why) != std::wstring::npos);
        }
        EXPECT_TRUE(readLogged);
        EXPECT_TRUE(setLogged);
        EXPECT_GE(FailedLogRows().size(), rowsBefore + 2);
    }
}

// The box silent: it takes every request and holds its answer. The
// sending-box library's wait for a box is lowered from 15 s to 4 s through
// its settings file in the master's folder, written before the master
// starts: still longer than the 3 s the LED windows once waited for the
// master, so a window that gives up before the master answers shows here.
class LedNetworkSilentE2E : public LedNetworkE2E {
protected:
    void BeforeMasterStarts() override
    {
        LedNetworkE2E::BeforeMasterStarts();
        std::ofstream(master.dir.path() / "TAMSISDK.ini") << "[OPTION]\nsenderTimeout=4000\n";
    }
};

// The silent box is waited for once, then not asked again: opening
// "Whole-wall parameters" puts one question to it, the result window names
// the cabinet and says that the sending box did not answer in time, the
// fields stay empty and the note says why. A brightness moved: the result
// window names the wall and the box's silence, and nothing reached the
// box's cards. The user log's rows of both keep the silence. Once in
// Chinese.
TEST_F(LedNetworkSilentE2E, WholeWallParametersOfASilentBoxSayItDidNotAnswerAndNothingIsSet)
{
    IN_NAMESPACE();
    const std::string ip = demo::kLedSenderIp;
    ledsim::Faults silent;
    silent.delayMs = 600000;
    led.SetFaults(ip, silent);
    constexpr std::uint64_t kSilent = (std::uint64_t(0xA0001) << 32) | 0x1B;
    const std::wstring words = L"The sending box did not answer in time (it is silent): nothing more was sent to it.";
    const std::wstring wordsChs = L"\u53d1\u9001\u5361\u672a\u5728\u89c4\u5b9a\u65f6\u95f4\u5185\u5e94\u7b54"
                                  L"\uff08\u65e0\u54cd\u5e94\uff09\uff1a\u672a\u518d\u5411\u5176\u53d1\u9001"
                                  L"\u540e\u7eed\u547d\u4ee4\u3002"; // 发送卡未在规定时间内应答（无响应）：未再向其发送后续命令。
    const std::wstring why = L"The sending box " + QString::fromStdString(ip).toStdWString() +
                             L" did not answer in time, so no brightness was sent.";
    auto has = [](const std::vector<std::wstring> &lines, const std::wstring &part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
    };
    auto text = [](const std::vector<std::wstring> &lines) {
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        return all;
    };
    // Whether an item of the tree (or one below it) failed with the silence,
    // and with those words as its reason when they are given.
    std::function<bool(const std::list<OPERATION_ERROR_INFO> &, const std::wstring &)> silenceIn =
        [&](const std::list<OPERATION_ERROR_INFO> &items, const std::wstring &reason) {
            return std::any_of(items.begin(), items.end(), [&](const OPERATION_ERROR_INFO &i) {
                return (i.status == kSilent && (reason.empty() || i.reason.find(reason) != std::wstring::npos)) ||
                       silenceIn(i.subroutine, reason);
            });
        };
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "in Chinese" : "in English");
        std::optional<ChineseChosen> chosen;
        if (chinese)
            chosen.emplace();
        const std::wstring &said = chinese ? wordsChs : words;
        led.ClearLog();
        const std::size_t rowsBefore = FailedLogRows().size();
        std::vector<std::vector<std::wstring>> atOpening, afterRelease;
        std::size_t framesAtOpening = 0;
        ASSERT_TRUE(WithAdjustment([&](CLEDWallAdjustDlg &dlg) {
            atOpening = TakeResultWindows();
            framesAtOpening = led.Frames().size();
            EXPECT_EQ(dlg.BrightText()->text(), QString()) << "no level made up";
            EXPECT_TRUE(dlg.StateNote()->isVisible());
            EXPECT_FALSE(dlg.StateNote()->text().isEmpty());
            Release(dlg.BrightSlider(), 42);
            EXPECT_TRUE(Spin([&] {
                afterRelease = TakeResultWindows();
                return !afterRelease.empty();
            }));
        }));
        // The box was asked once at most (not again once it had stayed
        // silent), and nothing reached its cards.
        EXPECT_LE(framesAtOpening, 1u) << "the silent box was asked again";
        for (const ledsim::Frame &f : led.Frames())
            EXPECT_NE(f.code, 201) << "a brightness reached the box";

        ASSERT_EQ(atOpening.size(), 1u) << "the opening's result window";
        EXPECT_TRUE(has(atOpening.front(), L"LED cabinet 1")) << text(atOpening.front());
        EXPECT_TRUE(has(atOpening.front(), said)) << "the box's silence: " << text(atOpening.front());
        ASSERT_EQ(afterRelease.size(), 1u) << "the brightness's result window";
        EXPECT_TRUE(has(afterRelease.front(), said)) << text(afterRelease.front());
        EXPECT_TRUE(has(afterRelease.front(), why)) << "the library's words: " << text(afterRelease.front());
        if (!chinese) {
            EXPECT_TRUE(has(afterRelease.front(), demo::kLedWallName)) << "the wall by its name: "
                                                                       << text(afterRelease.front());
        }

        // The user log: the reading and the setting failed, each with the
        // box's silence.
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        ASSERT_EQ(QueryUserlogSTL(q, &r, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        bool readLogged = false, setLogged = false;
        for (const auto &row : r.log) {
            if (!row || (row->status & 0xFFFFFFFFu) == 0)
                continue;
            std::list<OPERATION_ERROR_INFO> items;
            GetErrorInfoSTL(row->endtime, items, e2e::kE2eWaitMs, nullptr);
            readLogged = readLogged || (row->action == L"COMMAND_GET_DEVICE_OPTION" && silenceIn(items, {}));
            setLogged = setLogged || (row->action == L"COMMAND_SET_DEVICE_OPTION" && silenceIn(items, why));
        }
        EXPECT_TRUE(readLogged);
        EXPECT_TRUE(setLogged);
        EXPECT_GE(FailedLogRows().size(), rowsBefore + 2);
    }
}

// The demo's LED wall with its second cabinet behind a second sending box:
// card 0x101 on the demo's box, card 0x102 on a box of its own. The
// library's wait for a box is 11 s (its settings file, written before the
// master starts): one box's wait lies within the LED windows' 20 s, two
// waited one after the other do not.
class LedNetworkTwoSilentBoxesE2E : public LedNetworkE2E {
protected:
    static constexpr const char *kSecondIp = "127.0.0.62";
    static constexpr const char *kSecondId = "DEMO0002-S";
    void BeforeMasterStarts() override
    {
        LedNetworkE2E::BeforeMasterStarts();
        std::ofstream(master.dir.path() / "TAMSISDK.ini") << "[OPTION]\nsenderTimeout=11000\n";
    }
    void AddMoreBoxes() override
    {
        ledsim::DeviceConfig box;
        box.ip = kSecondIp;
        box.id = kSecondId;
        box.answerSearch = false;
        ASSERT_TRUE(led.AddDevice(box));
        led.AddCard(box.ip, demo::kLedCards[1]);
    }
    std::vector<std::string> BoxAddresses() const override { return {demo::kLedSenderIp, kSecondIp}; }
    std::wstring WallDefinition() const override
    {
        auto w = [](const std::string &t) { return std::wstring(t.begin(), t.end()); };
        const std::pair<std::string, std::string> boxes[] = {{demo::kLedSenderIp, demo::kLedSenderId},
                                                             {kSecondIp, kSecondId}};
        std::wstring cards;
        for (std::size_t i = 0; i < 2; ++i)
            cards += L"<item><recvcardid><id>" + std::to_wstring(demo::kLedCards[i]) +
                     L"</id></recvcardid><row>0</row><col>" + std::to_wstring(i) + L"</col><mainSender><senderId><id>" +
                     w(boxes[i].second) + L"</id></senderId><ip>" + w(boxes[i].first) +
                     L"</ip><commChannel>0</commChannel></mainSender></item>";
        return L"<VResource version=\"1\"><data><number>" + std::to_wstring(demo::kLedWallNumber) +
               L"</number><name>Demo wall (LED)</name><scale><row>1</row><col>2</col></scale><lstRecvcard>" + cards +
               L"</lstRecvcard></data></VResource>";
    }
};

// Both boxes fall silent while "Whole-wall parameters" is open; a test
// picture chosen for the whole wall: the result window comes within the
// window's wait and names each box as silent (the boxes are asked at once,
// so the wall waits once, not once per box); each box was asked once, and
// the window does not say that the master did not answer.
TEST_F(LedNetworkTwoSilentBoxesE2E, ATestPictureOnAWallWithTwoSilentBoxesNamesBothWithinTheWindowsWait)
{
    IN_NAMESPACE();
    auto has = [](const std::vector<std::wstring> &lines, const std::wstring &part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
    };
    auto text = [](const std::vector<std::wstring> &lines) {
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        return all;
    };
    auto words = [](const std::string &ip) {
        return L"The sending box " + QString::fromStdString(ip).toStdWString() + L" did not answer in time.";
    };
    std::vector<std::vector<std::wstring>> afterPicture;
    std::vector<ledsim::Frame> asked;
    ASSERT_TRUE(WithAdjustment([&](CLEDWallAdjustDlg &dlg) {
        TakeResultWindows(); // the opening's, if any: both boxes answered it
        ledsim::Faults silent;
        silent.delayMs = 600000;
        led.SetFaults(demo::kLedSenderIp, silent);
        led.SetFaults(kSecondIp, silent);
        led.ClearLog();
        CSUIComboBox *box = dlg.TestPatternBox();
        ASSERT_GT(box->count(), 1);
        box->setCurrentIndex(1);
        emit box->activated(1);
        EXPECT_TRUE(Spin(
            [&] {
                afterPicture = TakeResultWindows();
                return !afterPicture.empty();
            },
            30000));
        asked = led.Frames();
        led.SetFaults(demo::kLedSenderIp, {});
        led.SetFaults(kSecondIp, {});
    }));
    ASSERT_EQ(afterPicture.size(), 1u) << "the test picture's result window";
    const std::vector<std::wstring> &lines = afterPicture.front();
    EXPECT_TRUE(has(lines, words(demo::kLedSenderIp))) << "the first box named: " << text(lines);
    EXPECT_TRUE(has(lines, words(kSecondIp))) << "the second box named: " << text(lines);
    EXPECT_FALSE(has(lines, L"The master did not answer in time")) << text(lines);
    for (const std::string &ip : {std::string(demo::kLedSenderIp), std::string(kSecondIp)})
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [&](const ledsim::Frame &f) { return f.device == ip; }), 1)
            << ip << " asked once, its other channel not";
}

// Freezing the wall while "Whole-wall parameters" is open: the demo's box
// answers the freeze and falls silent before the start that brings the
// boxes in step (the simulator answers it one request), the second box is
// silent from the start. Waited one after the other, the second box's
// freeze and the first box's start would take two of the library's 11 s
// waits, past the window's 20 s; the request's deadline in the library (16
// s) ends the start's wait instead. The result window comes within the
// window's wait and names both boxes: the second as silent, the first as
// not having answered all of the request in time (its own status's words).
TEST_F(LedNetworkTwoSilentBoxesE2E, AFreezeWhoseBoxesFallSilentAtDifferentStepsNamesBothWithinTheWindowsWait)
{
    IN_NAMESPACE();
    auto has = [](const std::vector<std::wstring> &lines, const std::wstring &part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
    };
    auto text = [](const std::vector<std::wstring> &lines) {
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        return all;
    };
    auto box = [](const std::string &ip) { return L"The sending box " + QString::fromStdString(ip).toStdWString(); };
    const std::wstring lateStatus = L"The sending box did not answer all of the request in time: the request's time "
                                    L"ran out, and the rest of it was not done.";
    std::vector<std::vector<std::wstring>> afterFreeze;
    std::vector<ledsim::Frame> asked;
    ASSERT_TRUE(WithAdjustment([&](CLEDWallAdjustDlg &dlg) {
        TakeResultWindows(); // the opening's, if any: both boxes answered it
        ledsim::Faults answersOnce, answersNone;
        answersOnce.answerFirst = 1;
        answersNone.answerFirst = 0;
        led.SetFaults(demo::kLedSenderIp, answersOnce);
        led.SetFaults(kSecondIp, answersNone);
        led.ClearLog();
        CSUIComboBox *freeze = dlg.FreezeBox();
        ASSERT_GT(freeze->count(), 1);
        freeze->setCurrentIndex(1);
        emit freeze->activated(1);
        EXPECT_TRUE(Spin(
            [&] {
                afterFreeze = TakeResultWindows();
                return !afterFreeze.empty();
            },
            30000));
        asked = led.Frames();
        led.SetFaults(demo::kLedSenderIp, {});
        led.SetFaults(kSecondIp, {});
    }));
    ASSERT_EQ(afterFreeze.size(), 1u) << "the freeze's result window";
    const std::vector<std::wstring> &lines = afterFreeze.front();
    EXPECT_TRUE(has(lines, box(kSecondIp) + L" did not answer in time.")) << "the second box named: " << text(lines);
    EXPECT_TRUE(has(lines, box(demo::kLedSenderIp) + L" did not answer all of the request in time."))
        << "the first box named: " << text(lines);
    EXPECT_TRUE(has(lines, lateStatus)) << "the deadline's status in words: " << text(lines);
    EXPECT_FALSE(has(lines, L"The master did not answer in time")) << text(lines);
    // The freeze went to both boxes, the start to the first.
    auto count = [&](const std::string &ip, std::uint16_t code) {
        return std::count_if(asked.begin(), asked.end(),
                             [&](const ledsim::Frame &f) { return f.device == ip && f.code == code; });
    };
    EXPECT_EQ(count(demo::kLedSenderIp, 101), 1);
    EXPECT_EQ(count(kSecondIp, 101), 1);
    EXPECT_EQ(count(demo::kLedSenderIp, 114), 1);
}

// The demo's LED wall with a multifunction card of four power switches,
// which its box lists for the wall; the library's pacing between switches
// is 2 s (its settings file, written before the master starts): a power-on
// takes three pauses, 6 s, longer than the 5 s the client once waited.
class LedNetworkPacedPowerE2E : public LedNetworkE2E {
protected:
    static constexpr const char *kCardIp = "127.0.0.63";
    static constexpr std::uint32_t kSwitches = 4;
    static constexpr int kPacingMs = 2000;
    void BeforeMasterStarts() override
    {
        LedNetworkE2E::BeforeMasterStarts();
        std::ofstream(master.dir.path() / "TAMSISDK.ini")
            << "[OPTION]\nswitchInterval=" << kPacingMs << "\n";
    }
    void AddMoreBoxes() override
    {
        ledsim::DeviceConfig card;
        card.kind = 3;
        card.ip = kCardIp;
        card.id = "MF-1";
        card.answerSearch = false;
        ASSERT_TRUE(led.AddDevice(card));
        ledsim::Bytes switches;
        auto put = [](ledsim::Bytes &to, std::uint32_t v) {
            for (int b = 0; b < 4; ++b)
                to.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        };
        put(switches, kSwitches);
        for (std::uint32_t i = 1; i <= kSwitches; ++i)
            put(switches, i);
        led.SetQueryData(kCardIp, 451, switches);
        // The box's list of the wall's multifunction cards: the card's
        // identity (40 bytes) and address (24 bytes).
        ledsim::Bytes list;
        put(list, demo::kLedWallNumber);
        put(list, 1);
        auto field = [&](const std::string &text, std::size_t size) {
            ledsim::Bytes f(size, 0);
            std::copy(text.begin(), text.end(), f.begin());
            list.insert(list.end(), f.begin(), f.end());
        };
        field(card.id, 40);
        field(kCardIp, 24);
        led.SetQueryData(demo::kLedSenderIp, 319, list);
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LedNetworkE2E::SetUp());
        if (outer || IsSkipped())
            return;
        const std::u16string connect = u"<request version=\"1\"><record><Value1>3</Value1><Value2>127.0.0.63</Value2>"
                                       u"</record></request>";
        std::wstring reply;
        ASSERT_EQ(plexa::protocol::ResultStatus(RequestXML(0x6004, connect.c_str(),
                                                           static_cast<unsigned>(connect.size()), e2e::kE2eWaitMs,
                                                           &reply)),
                  0u)
            << Narrow(reply);
    }
};

// Powering the LED wall on from the wall menu: the master's library
// switches the card's four switches 2 s apart, past the 5 s the client
// once waited; the client waits for the paced sequence (its wait derived
// from the library's bounds) and takes the master's real answer: success,
// every switch on, no result window.
TEST_F(LedNetworkPacedPowerE2E, APacedPowerOnLongerThanFiveSecondsIsAnsweredWithItsResult)
{
    IN_NAMESPACE();
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"false");
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(ledCanvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    led.ClearLog();
    WallMenuContext ctx;
    ctx.row = 0;
    ctx.column = 0;
    ctx.unit = demo::LedCabinetRecord(0);
    const auto start = std::chrono::steady_clock::now();
    ledCanvas->ExecuteWallMenuCommand(10, L"", ctx);
    EXPECT_TRUE(Spin([&] { return !answers.empty(); }, 60000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    QObject::disconnect(c);
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"true");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front() & 0xFFFFFFFFu, 0u) << std::hex << answers.front();
    std::vector<std::wstring> shown;
    for (const auto &window : TakeResultWindows())
        shown.insert(shown.end(), window.begin(), window.end());
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : Narrow(shown.front()));
    std::map<std::uint32_t, std::uint32_t> on;
    for (std::uint32_t i = 1; i <= kSwitches; ++i)
        on[i] = 1;
    EXPECT_EQ(led.SwitchStates(kCardIp), on);
    // The pacing was kept: three pauses between four switches.
    EXPECT_GE(elapsed, std::chrono::milliseconds((kSwitches - 1) * kPacingMs));
}

// The card answers the power command's reading of its switches, then falls
// silent: the first switch is waited for (the library's 5 s wait for a
// multifunction card), the rest are not sent and not paced for. The master's
// answer comes within the client's wait: the power failed, and the result
// window names the card and its silence, not the master's.
TEST_F(LedNetworkPacedPowerE2E, APowerOnWhoseCardFallsSilentNamesTheCardWithinTheClientsWait)
{
    IN_NAMESPACE();
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"false");
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(ledCanvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    ledsim::Faults answersOnce;
    answersOnce.answerFirst = 1;
    led.SetFaults(kCardIp, answersOnce);
    led.ClearLog();
    WallMenuContext ctx;
    ctx.row = 0;
    ctx.column = 0;
    ctx.unit = demo::LedCabinetRecord(0);
    ledCanvas->ExecuteWallMenuCommand(10, L"", ctx);
    std::vector<std::vector<std::wstring>> shown;
    EXPECT_TRUE(Spin(
        [&] {
            shown = TakeResultWindows();
            return !shown.empty();
        },
        60000));
    QObject::disconnect(c);
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"true");
    const std::vector<ledsim::Frame> asked = led.Frames();
    led.SetFaults(kCardIp, {});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers.front() & 0xFFFFFFFFu, 0u) << "a power whose switches stayed off is not a success";
    ASSERT_EQ(shown.size(), 1u);
    auto has = [&](const std::wstring &part) {
        return std::any_of(shown.front().begin(), shown.front().end(),
                           [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
    };
    std::string all;
    for (const auto &l : shown.front())
        all += Narrow(l) + "\n";
    EXPECT_TRUE(has(L"The multifunction card MF-1 at 127.0.0.63 did not answer in time: the rest of its power "
                    L"switches were not switched."))
        << all;
    EXPECT_FALSE(has(L"The master did not answer in time")) << all;
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const ledsim::Frame &f) { return f.device == kCardIp && f.code == 51; }),
              1)
        << "the silent card was sent one switch";
    EXPECT_TRUE(led.SwitchStates(kCardIp).empty());
}

} // namespace led_network_e2e
