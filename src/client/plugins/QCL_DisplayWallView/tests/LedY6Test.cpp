// The network sending-box options dialog: the picture options by command
// and target, sender address numbers, the search answers (tables), and the
// real dialog under the offscreen platform against the fake master as a
// network controller (the opening, the senders of the wall, the live read,
// the custom range, the search with and without stored records and its
// failure, the stored assignment, the system switch, the remembered values).
#include "ModalProbe.h"
#include "OptionTestSupport.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../canvas/CanvasPrompts.h"
#include "../led/LedY6SetOptionDlg.h"
#include "../options/DlgReadingParam.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <thread>

using namespace walltest;
using namespace wallview;
using namespace wallview::led;

namespace ledy6_tests {

TEST(LedY6Options, PictureOptionsByCommandAndTarget)
{
    struct Case {
        PictureCommand command;
        int target;
        std::wstring sender, setting;
        const wchar_t *key, *value;
    };
    const Case cases[] = {
        {PictureCommand::Brightness, kAllSenders, L"", L"80", L"LEDUsbBrightness", L"80"},
        {PictureCommand::Brightness, kChosenSender, L"10.0.0.7", L"80", L"LED_SetBrightColorTempSingle", L"10.0.0.7-80"},
        {PictureCommand::Brightness, kOneSender, L"10.0.0.7", L"80", L"LED_SetBrightColorTempSingle", L"10.0.0.7-80"},
        {PictureCommand::Brightness, kBackupSenders, L"", L"80", L"Zad_S_Bright_Set", L"80"},
        {PictureCommand::InputType, kChosenSender, L"10.0.0.7", L"1", L"LED_SetInputTypeSingleSC", L"167772167-1"},
        {PictureCommand::InputType, kAllSenders, L"", L"0", L"LED_SetInputType", L"0"},
        // No key for the target: one option with an empty key and value.
        {PictureCommand::InputType, kMainSenders, L"", L"1", L"", L""},
        {PictureCommand::InputType, kBackupSenders, L"", L"0", L"", L""},
        {PictureCommand::InputType, kChosenSender, L"Sender A", L"1", L"LED_SetInputTypeSingleSC", L"1-1"},
        {PictureCommand::TestPattern, kMainSenders, L"", L"14", L"Zad_M_Testing_Set", L"14"},
        {PictureCommand::TestPattern, kOneSender, L"10.0.0.7", L"14", L"", L""},
        {PictureCommand::ColorTemp, kOneSender, L"10.0.0.7", L"6500", L"", L""},
        {PictureCommand::InputType, kOneSender, L"10.0.0.7", L"1", L"", L""},
        {PictureCommand::ColorTemp, kAllSenders, L"", L"6500", L"LED_SetColorTemperatureAll", L"6500"},
    };
    for (const Case &c : cases) {
        const auto o = PictureOption(c.command, c.target, c.sender, c.setting);
        SCOPED_TRACE(static_cast<int>(c.command) * 10 + c.target);
        EXPECT_EQ(o.oid, c.key);
        EXPECT_EQ(o.value, c.value);
    }
    struct Address {
        std::wstring text;
        std::optional<std::uint32_t> number;
    };
    const Address addresses[] = {
        {L"10.0.0.7", 167772167u}, {L"255.255.255.255", 0xFFFFFFFFu}, {L"01.2.3.4", 0x01020304u},
        {L"256.1.1.1", std::nullopt}, {L"1.2.3", std::nullopt},          {L"1.2.3.4.5", std::nullopt},
        {L"1..2.3", std::nullopt},    {L"1.2.3.4 ", std::nullopt},       {L"1234.1.1.1", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Address &a : addresses) {
        EXPECT_EQ(SenderAddressNumber(a.text), a.number) << QString::fromStdWString(a.text).toStdString();
        // What the input-type commands send: 1 for a text that is no address.
        EXPECT_EQ(IpStringToNumber(a.text), a.number.value_or(1u)) << QString::fromStdWString(a.text).toStdString();
    }
}

TEST(LedY6Options, SearchAnswersAndTheSearchTimeOut)
{
    using V = std::vector<std::wstring>;
    struct Case {
        std::wstring value;
        V senders;
    };
    const Case cases[] = {
        {L"NET-0", {}},
        {L"NET-3-10.0.0.12-10.0.0.2-10.0.0.3", {L"10.0.0.2", L"10.0.0.3", L"10.0.0.12"}},
        {L"NET-1-10.0.0.7", {L"10.0.0.7"}},
        {L"NET-3-10.0.0.1-10.0.0.2", {L"10.0.0.1"}}, // more counted than given
        {L"NET", {}},
        {L"NET-2", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchedSenders(c.value), c.senders) << QString::fromStdWString(c.value).toStdString();
    const auto dir = std::filesystem::temp_directory_path() / ("ledy6-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Ini {
        const char *text;
        int ms;
    };
    const Ini inis[] = {{nullptr, 6000},
                        {"[COBSENDERAUTOSEARCH]\ntimeout=9000\n", 9000},
                        {"[cobsenderautosearch]\nTIMEOUT=9000\n", 9000},
                        {"[COBSENDERAUTOSEARCH]\ntimeout=\n", 6000},
                        {"[COBSENDERAUTOSEARCH]\ntimeout=abc\n", 0}};
    for (const Ini &i : inis) {
        const auto file = dir / "Config.ini";
        std::filesystem::remove(file);
        if (i.text)
            std::ofstream(file) << i.text;
        EXPECT_EQ(SenderSearchTimeoutMs(file), i.ms) << (i.text ? i.text : "(no file)");
    }
    std::filesystem::remove_all(dir);
}

// The fake master as a network controller.
struct NetMaster : Recorder {
    std::wstring count = L"NET-3-10.0.0.12-10.0.0.2-10.0.0.3", live = L"120-1500", modes, senderList, remembered,
                 sysMode = L"zad_m_mode", inputType = L"2-1920-1080";
    std::uint64_t searchStatus = 0;
    // How long the master takes to answer a live read, and the status it
    // answers a system option setting with.
    int liveDelayMs = 0;
    std::uint64_t sysStatus = 0;
};

class LedY6Dialog : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        CDlgLedY6SetOption::SetConfigIniForTest(std::filesystem::temp_directory_path() / "no-such-ledy6-config.ini");
        auto s = net;
        master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
            int delayMs = 0;
            {
                std::lock_guard<std::mutex> g(s->lock);
                if (q.header.code == 0x4010 && Holds(q.body, L"LED_GetRealTimeBright"))
                    delayMs = s->liveDelayMs;
            }
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); // the master's own wait
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back(q);
            auto option = [](const std::wstring &key, const std::wstring &value) {
                return L"<record><item oid=\"LED-Y6.u0_0\" type=\"RT_CUBE\"><option><item oid=\"" + key +
                       L"\" value=\"" + XmlEscaped(value) + L"\"/></option></item></record>";
            };
            switch (q.header.code) {
            case 0x4010:
                if (Holds(q.body, L"LED_GetSendCardCount"))
                    return s->searchStatus ? fake::Reply(s->searchStatus, L"", L"E.7")
                                           : fake::Reply(0, option(L"LED_GetSendCardCount", s->count));
                if (Holds(q.body, L"LED_GetRealTimeBright"))
                    return fake::Reply(0, option(L"LED_GetRealTimeBright", s->live));
                if (Holds(q.body, L"LED_GetInputType"))
                    return fake::Reply(0, option(L"LED_GetInputType", s->inputType));
                if (Holds(q.body, L"LED_GetColorTempInfo") && !s->modes.empty())
                    return fake::Reply(0, option(L"LED_GetColorTempInfo", s->modes));
                return fake::Reply(0);
            case 0x9004: {
                std::wstring items;
                if (Holds(q.body, L"LED-CFG-ZAD-SENDERLIST-INFO") && !s->senderList.empty())
                    items += L"<item oid=\"led-cfg-zad-senderlist-info\"><data>" + XmlEscaped(s->senderList) +
                             L"</data></item>";
                if (Holds(q.body, L"LED-USB-CFG-") && !s->remembered.empty())
                    items += L"<item oid=\"LED-USB-CFG-RT_WALL.y6\"><data>" + XmlEscaped(s->remembered) + L"</data></item>";
                return fake::Reply(0, L"<record>" + items + L"</record>");
            }
            case 0x9001:
                return fake::Reply(0, L"<record><item oid=\"Zad_M_S_Mode\" value=\"" + s->sysMode + L"\"/></record>");
            case 0x9002:
                return fake::Reply(s->sysStatus);
            default: return fake::Reply(0);
            }
        });
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            messages.push_back(text);
            return ui::IDOK;
        });
        CanvasPrompts::Instance().SetDeviceErrors([this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) {
            errors.push_back(code);
            progressOpenAtError = dynamic_cast<CDlgProgress *>(QApplication::activeModalWidget()) != nullptr;
        });
        wall = MakeWall(L"RT_WALL.y6", L"Y6", 1, 2, 1920, 1080, L"LED-Y6.u");
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetDeviceErrors({});
        CDlgLedY6SetOption::SetConfigIniForTest({});
        WallFixture::TearDown();
    }
    std::unique_ptr<CDlgLedY6SetOption> Open(const std::wstring &wallId = L"RT_WALL.y6")
    {
        return std::make_unique<CDlgLedY6SetOption>(wallId, L"LED-Y6.u0_0", *wall);
    }
    // The key and value of each device option set, in order.
    std::vector<std::wstring> Sets()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : net->Bodies(0x4011)) {
            auto attr = [&](const wchar_t *name) {
                const std::wstring open = std::wstring(name) + L"=\"";
                const auto a = b.rfind(open);
                return a == std::wstring::npos ? std::wstring() : b.substr(a + open.size(), b.find(L'"', a + open.size()) - a - open.size());
            };
            out.push_back(attr(L"oid") + L" " + attr(L"value"));
        }
        return out;
    }
    static std::vector<std::wstring> Column(CSUIListCtrl *l, int col)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < l->GetItemCount(); ++i)
            out.push_back(l->GetItemText(i, col));
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(net->lock);
        net->got.clear();
        messages.clear();
    }
    std::shared_ptr<NetMaster> net = std::make_shared<NetMaster>();
    std::shared_ptr<WALL_RESOURCE> wall;
    std::vector<std::wstring> messages;
    std::vector<std::uint64_t> errors;
    bool progressOpenAtError = true;
};

// The dialog waits for the master as long as the master may wait for the
// boxes: a live read that the master answers after 4 s (two reads queued on
// the boxes' socket, 2 s each) still moves the sliders, where a wait of 3 s
// gave up. And the system switch's setting, which was sent without waiting
// for its answer, is awaited: the master's refusal is shown.
TEST_F(LedY6Dialog, ItWaitsAsLongAsTheMasterMayAndShowsARefusedSystemSwitch)
{
    net->senderList = L"<VResource version=\"1\"><data>"
                      L"<item senderIP=\"10.0.0.7\" nMSMode=\"1\" WallID=\"RT_WALL.y6\"/>"
                      L"</data></VResource>";
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetError([&](std::uint64_t code) { shown.push_back(code); });
    auto dlg = Open();
    dlg->OnTarget(kOneSender);
    {
        std::lock_guard<std::mutex> g(net->lock);
        net->liveDelayMs = 4000;
    }
    errors.clear();
    dlg->SenderBox()->setCurrentIndex(0);
    dlg->OnSenderChosen();
    EXPECT_TRUE(errors.empty()) << "the read gave up before the master answered";
    EXPECT_EQ(dlg->BrightSlider()->value(), 100);
    EXPECT_EQ(dlg->TempSlider()->value(), 2000);
    {
        std::lock_guard<std::mutex> g(net->lock);
        net->liveDelayMs = 0;
        net->sysStatus = 0x0000000A00000035ull;
    }
    const QString backup = QString::fromStdWString(options::Text(L"IDS_MODE_SYS_S", L"Zad_S_Mode"));
    dlg->SwitchBox()->setCurrentIndex(dlg->SwitchBox()->findText(backup));
    dlg->OnSystemSwitch();
    CanvasPrompts::Instance().SetError({});
    ASSERT_EQ(shown.size(), 1u) << "the refused system switch is shown";
    EXPECT_EQ(shown.front() & 0xFFFFFFFFu, 0x35u);
}

TEST_F(LedY6Dialog, OpensForAllSendersListsTheWallsOwnSendersAndSendsByTarget)
{
    net->senderList = L"<VResource version=\"1\"><data>"
                      L"<item senderIP=\"10.0.0.9\" nMSMode=\"1\" WallID=\"RT_WALL.y6\"/>"
                      L"<item senderIP=\"10.0.0.7\" nMSMode=\"2\" WallID=\"RT_WALL.y6\"/>"
                      L"<item senderIP=\"10.0.0.8\" nMSMode=\"0\" WallID=\"rt_wall.Y6\"/>"
                      L"<item senderIP=\"10.0.0.10\" nMSMode=\"-1\" WallID=\"RT_WALL.other\"/>"
                      L"</data></VResource>";
    auto dlg = Open();
    EXPECT_EQ(dlg->Target(), kAllSenders);
    EXPECT_FALSE(dlg->SenderBox()->isEnabled());
    EXPECT_EQ(dlg->SearchTimeoutMs(), 6000);
    // Only the records of exactly this wall id are senders of the box.
    ASSERT_EQ(dlg->SenderBox()->count(), 2);
    EXPECT_EQ(dlg->SenderBox()->itemText(0), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(dlg->SenderBox()->itemText(1), QStringLiteral("10.0.0.9"));
    // Every record is a row, in address order; -1 has no role text.
    EXPECT_EQ(Column(dlg->SenderList(), 1),
              (std::vector<std::wstring>{L"10.0.0.7", L"10.0.0.8", L"10.0.0.9", L"10.0.0.10"}));
    EXPECT_EQ(Column(dlg->SenderList(), 0).front(), L"Sender 1");
    EXPECT_EQ(dlg->SenderList()->GetItemText(3, 2), L"");
    // The stored switch value differs in case only: the main entry.
    EXPECT_EQ(dlg->SwitchBox()->currentText(), QString::fromStdWString(options::Text(L"IDS_MODE_SYS_M", L"Zad_M_Mode")));
    ASSERT_EQ(dlg->PatternBox()->count(), 15);

    Clear();
    dlg->BrightSlider()->setValue(80);
    dlg->OnBrightnessReleased();
    dlg->PatternBox()->setCurrentIndex(dlg->PatternBox()->findText(
        QString::fromStdWString(TestPatternText(L"IDC_TESTTINGMODE_BLACK_STR"))));
    dlg->OnTarget(kMainSenders);
    dlg->OnPatternChanged();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LEDUsbBrightness 80", L"Zad_M_Testing_Set 14"}));
    // One sender chosen: the live read moves the sliders, clamped to their ranges.
    dlg->OnTarget(kOneSender);
    EXPECT_TRUE(dlg->SenderBox()->isEnabled());
    Clear();
    dlg->SenderBox()->setCurrentIndex(0);
    dlg->OnSenderChosen();
    EXPECT_EQ(dlg->Target(), kChosenSender);
    EXPECT_EQ(dlg->BrightSlider()->value(), 100);
    EXPECT_EQ(dlg->TempSlider()->value(), 2000);
    EXPECT_EQ(dlg->BrightText()->text(), QStringLiteral("100"));
    dlg->BrightSlider()->setValue(80);
    dlg->OnBrightnessReleased();
    dlg->OnInputType(true);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetBrightColorTempSingle 10.0.0.7-80",
                                                 L"LED_SetInputTypeSingleSC 167772167-1"}));
    // Radio "one sender" without a sender chosen since: the commands but
    // brightness have no key for it and send one empty option; brightness
    // needs the sender, which the box still shows.
    Clear();
    dlg->OnTarget(kOneSender);
    dlg->OnColorTempReleased();
    dlg->OnPatternChanged();
    dlg->OnInputType(false);
    dlg->OnBrightnessReleased();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L" ", L" ", L" ", L"LED_SetBrightColorTempSingle 10.0.0.7-80"}));
    EXPECT_TRUE(messages.empty());
    Clear();
    dlg->SenderBox()->setCurrentIndex(-1);
    dlg->OnBrightnessReleased();
    EXPECT_TRUE(Sets().empty());
    EXPECT_EQ(messages.size(), 1u);
}

// A sender whose text is no dotted address is number 1 in the input-type
// commands, written and read.
TEST_F(LedY6Dialog, ASenderThatIsNoAddressIsNumberOneForTheInputType)
{
    net->senderList = L"<VResource><data><item senderIP=\"Sender A\" nMSMode=\"1\" WallID=\"RT_WALL.y6\"/>"
                      L"</data></VResource>";
    auto dlg = Open();
    dlg->OnTarget(kOneSender);
    ASSERT_EQ(dlg->SenderBox()->count(), 1);
    dlg->SenderBox()->setCurrentIndex(0);
    dlg->OnSenderChosen();
    Clear();
    dlg->OnInputType(true);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetInputTypeSingleSC 1-1"}));
    dlg->InputTypeReadButton()->click();
    const auto asked = net->Bodies(0x4010);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(L"LED_GetInputType"), std::wstring::npos);
    EXPECT_NE(asked[0].find(L"<item>1</item>"), std::wstring::npos) << QString::fromStdWString(asked[0]).toStdString();
    EXPECT_TRUE(messages.empty());
}

TEST_F(LedY6Dialog, ACustomValueOutsideTheReportedRangeIsRefused)
{
    net->modes = L"<r><VData><item strModeType=\"LightMode_CUSTOM\" curValue=\"4000\" min=\"3000\" max=\"6500\"/>"
                 L"</VData></r>";
    auto dlg = Open();
    ASSERT_EQ(dlg->ModeBox()->count(), 1);
    EXPECT_EQ(dlg->ModeBox()->currentIndex(), 0);
    EXPECT_EQ(dlg->CustomEdit()->text(), QStringLiteral("4000"));
    Clear();
    dlg->CustomEdit()->setText(QStringLiteral("1500"));
    dlg->OnCustomSet();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"3000"), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"6500"), std::wstring::npos);
    EXPECT_TRUE(Sets().empty());
    dlg->CustomEdit()->setText(QStringLiteral("5000"));
    dlg->OnCustomSet();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetCustomData 5000", L"LED_SetColorTemperatureAll 5000"}));
}

TEST_F(LedY6Dialog, TheSearchFillsTheSendersAndTheListOnlyWithoutStoredRecords)
{
    auto dlg = Open();
    ASSERT_TRUE(WithNextModal<CDlgProgress>([&] { dlg->OnSearch(); }, [](CDlgProgress &) {}));
    EXPECT_EQ(Column(dlg->SenderList(), 1), (std::vector<std::wstring>{L"10.0.0.12", L"10.0.0.2", L"10.0.0.3"}));
    EXPECT_EQ(Column(dlg->SenderList(), 0), (std::vector<std::wstring>{L"Sender 1", L"Sender 2", L"Sender 3"}));
    ASSERT_EQ(dlg->SenderBox()->count(), 3);
    EXPECT_EQ(dlg->SenderBox()->itemText(0), QStringLiteral("10.0.0.12"));
    EXPECT_EQ(dlg->SenderBox()->currentIndex(), 0);
    EXPECT_TRUE(errors.empty());
    // The assignment as listed is stored for the whole system.
    Clear();
    dlg->OnSaveAssignment();
    const auto saved = net->Bodies(0x9003);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(Holds(saved[0], L"LED-CFG-ZAD-SENDERLIST-INFO"));
    EXPECT_TRUE(Holds(saved[0], L"10.0.0.12"));
    ASSERT_EQ(dlg->Records().size(), 3u);
    EXPECT_EQ(dlg->Records().front().nMSMode, 0);
    // With records the search refreshes the box, not the list.
    net->count = L"NET-1-10.0.0.7";
    ASSERT_TRUE(WithNextModal<CDlgProgress>([&] { dlg->OnSearch(); }, [](CDlgProgress &) {}));
    EXPECT_EQ(dlg->SenderBox()->count(), 1);
    EXPECT_EQ(dlg->SenderList()->GetItemCount(), 3);
    // Clear empties the list and the records.
    dlg->OnClearAssignment();
    EXPECT_EQ(dlg->SenderList()->GetItemCount(), 0);
    EXPECT_TRUE(dlg->Records().empty());
}

TEST_F(LedY6Dialog, AFailedSearchIsShownAfterTheProgressWindowClosed)
{
    net->searchStatus = 0x10018;
    auto dlg = Open();
    ASSERT_TRUE(WithNextModal<CDlgProgress>([&] { dlg->OnSearch(); }, [](CDlgProgress &) {}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0] & 0xFFFFFFFFu, 0x10018u);
    EXPECT_FALSE(progressOpenAtError);
    EXPECT_EQ(dlg->SenderBox()->count(), 0);
}

TEST_F(LedY6Dialog, TheSystemSwitchSetsTheSystemOptionAndTheDeviceOption)
{
    net->sysMode = L"Zad_Q_Mode"; // none of the three
    auto dlg = Open();
    EXPECT_EQ(dlg->SwitchBox()->currentIndex(), -1);
    Clear();
    const QString backup = QString::fromStdWString(options::Text(L"IDS_MODE_SYS_S", L"Zad_S_Mode"));
    dlg->SwitchBox()->setCurrentIndex(dlg->SwitchBox()->findText(backup));
    dlg->OnSystemSwitch();
    const auto sys = net->Bodies(0x9002);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_TRUE(Holds(sys[0], L"Zad_M_S_Mode"));
    EXPECT_TRUE(Holds(sys[0], L"Zad_S_Mode"));
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"ZAD_MSMode_Set Zad_S_Mode"}));
}

TEST_F(LedY6Dialog, TheRememberedValuesByWallIdAndEmptyEditsStoredEmpty)
{
    net->remembered = L"<VResource version=\"1\"><data><item strBright=\"\" strKTemp=\"\"/></data></VResource>";
    {
        auto dlg = Open();
        EXPECT_EQ(dlg->BrightText()->text(), QString());
        EXPECT_EQ(dlg->BrightSlider()->value(), 0);
        EXPECT_EQ(dlg->TempSlider()->value(), 2000);
        dlg->show();
        Clear();
        dlg->reject();
        const auto saved = net->Bodies(0x9003);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(Holds(saved[0], L"LED-USB-CFG-RT_WALL.y6"));
        EXPECT_TRUE(Holds(saved[0], L"strBright=&quot;&quot;") || Holds(saved[0], L"strBright=\"\""))
            << QString::fromStdWString(saved[0]).toStdString();
    }
    // An empty wall id neither loads nor saves them.
    Clear();
    auto dlg = Open(L"");
    for (const std::wstring &b : net->Bodies(0x9004))
        EXPECT_FALSE(Holds(b, L"LED-USB-CFG-"));
    dlg->show();
    dlg->reject();
    EXPECT_TRUE(net->Bodies(0x9003).empty());
}

} // namespace ledy6_tests

namespace ledy6_tests {

// The input-type read (the dialog's hidden button 5212): it asks the chosen
// sender by its address number and shows the size and the type's text, or
// says that the type cannot be read or that no signal comes in.
TEST_F(LedY6Dialog, TheInputTypeReadShowsTheSendersSizeAndType)
{
    net->senderList = L"<VResource><data><item senderIP=\"10.0.0.7\" nMSMode=\"1\" WallID=\"RT_WALL.y6\"/>"
                      L"</data></VResource>";
    auto dlg = Open();
    QPushButton *read = dlg->InputTypeReadButton();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isHidden()) << "the dialog keeps the input-type controls hidden";
    EXPECT_TRUE(dlg->InputWidthEdit()->isHidden());
    // No sender chosen: said, nothing asked.
    dlg->SenderBox()->setCurrentIndex(-1);
    Clear();
    read->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(net->Bodies(0x4010).empty());

    dlg->OnTarget(kOneSender);
    dlg->SenderBox()->setCurrentIndex(0);
    dlg->OnSenderChosen();
    struct Case {
        const wchar_t *answer;
        const char *width, *height;
        const wchar_t *typeKey, *typeText; // the key and the text shown when the language has none
        bool message;
    };
    for (const Case &c : {Case{L"2-1920-1080", "1920", "1080", L"IDS_SENDERINPUT_TYPE_HDMI", L"HDMI", false},
                          Case{L"1-0-0", "1920", "1080", L"IDS_SENDERINPUT_TYPE_DVI", L"DVI", true},
                          Case{L"-1--1--1", "1920", "1080", L"IDS_SENDERINPUT_TYPE_ERROR",
                               L"The input type cannot be read.", true}}) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.height);
        {
            std::lock_guard<std::mutex> g(net->lock);
            net->inputType = c.answer;
        }
        Clear();
        messages.clear();
        read->click();
        const auto asked = net->Bodies(0x4010);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(L"LED_GetInputType"), std::wstring::npos);
        EXPECT_NE(asked[0].find(L"167772167"), std::wstring::npos) << "the address number of 10.0.0.7";
        EXPECT_EQ(dlg->InputWidthEdit()->text(), QString::fromLatin1(c.width));
        EXPECT_EQ(dlg->InputHeightEdit()->text(), QString::fromLatin1(c.height));
        EXPECT_EQ(dlg->InputTypeLabel()->text().toStdWString(), options::Text(c.typeKey, c.typeText));
        EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
    }
    {
        std::lock_guard<std::mutex> g(net->lock);
        net->inputType = L"2-1920-1080";
    }
    read->click();
    dlg->show();
    QDir().mkpath(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral(PLEXA_WALLVIEW_ARTIFACT_DIR "/ledy6_input_type_read.png")));
}

// Under a real window manager, the Y6 options modal over the main window:
// the result window of each request the master refuses is mapped above the
// dialog, where the operator sees it, not below the main window. One case
// per road to a result window. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(LedY6Dialog, UnderAWindowManagerARefusedRequestsResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CDlgLedY6SetOption>(
        {
            {"a refused system switch",
             [this](CDlgLedY6SetOption &d) {
                 {
                     std::lock_guard<std::mutex> g(net->lock);
                     net->sysStatus = fake::MasterStatus(0x1006); // the device did not carry it out
                 }
                 const QString backup = QString::fromStdWString(options::Text(L"IDS_MODE_SYS_S", L"Zad_S_Mode"));
                 d.SwitchBox()->setCurrentIndex(d.SwitchBox()->findText(backup));
                 d.OnSystemSwitch();
             },
             "ledy6_refused_system_switch.png"},
            {"a failed search, shown once its progress window closed",
             [this](CDlgLedY6SetOption &d) {
                 {
                     std::lock_guard<std::mutex> g(net->lock);
                     net->searchStatus = fake::MasterStatus(0x1005); // the sending boxes are off line
                 }
                 d.OnSearch();
             },
             "ledy6_failed_search.png"},
        },
        {.open = [this](int) {
            CanvasPrompts::Instance().SetError({}); // the real result windows
            CanvasPrompts::Instance().SetDeviceErrors({});
            {
                std::lock_guard<std::mutex> g(net->lock);
                net->sysStatus = 0;
                net->searchStatus = 0;
            }
            return Open();
        }});
}

} // namespace ledy6_tests
