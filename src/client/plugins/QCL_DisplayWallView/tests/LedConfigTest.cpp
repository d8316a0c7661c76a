// The LED wall configuration: the record's text and its reader (tables of
// documents written by hand), the power cabinets found in it, and the
// configuration dialog driven under the offscreen platform against the fake
// master (adding, merging, deleting, the enabling rules, saving with the
// custom-data step and the controller's answer).
#include "LedAdjustSupport.h"
#include "WmStacking.h"

#include "../led_adjust/LedConfigurationDlg.h"
#include "../led_adjust/LedWallConfig.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace walltest;
using namespace wallview;
using namespace wallview::ledadj;

namespace ledconfig_tests {

// Builds the smallest complete record entry: one serial port, one sender and one network port,
// with the sender text fixed to "Model X". The port is pushed into the sender and the sender into
// the entry after they are filled, because push_back stores a copy. Tests that need a second port
// add it to the result themselves.
LED_COM_CONFIG Entry(const std::wstring &com, std::uint32_t delay, int sender, int netPort, std::uint32_t sn,
                     std::list<std::int32_t> switches)
{
    LED_COM_CONFIG e;
    e.Com = com;
    e.DelayTime = delay;
    e.strSender = L"Model X";
    LED_SENDER_CONFIG s;
    s.SenderID = sender;
    LED_PORT_CONFIG p;
    p.NetPort = netPort;
    p.SN = sn;
    p.Switch = std::move(switches);
    s.ports.push_back(p);
    e.senders.push_back(s);
    return e;
}

// Pins the written text character by character, then checks that what is written can be read back,
// then feeds the reader documents the writer would not produce. An entry without switches still
// has to write an empty Switch element.
TEST(LedWallConfigRecord, TextsAsWrittenAndReadBack)
{
    EXPECT_EQ(SaveLedConfigXml({}), L"<ComCfg version=\"1\"><data/></ComCfg>");
    EXPECT_EQ(SaveLedConfigXml({Entry(L"COM3", 1000, 1, 2, 0, {})}),
              L"<ComCfg version=\"1\"><data><item Com=\"COM3\" DelayTime=\"1000\" strSender=\"Model X\"><SenderID>"
              L"<item SenderID=\"1\"><PortSwitch><item NetPort=\"2\" SN=\"0\"><Switch/></item></PortSwitch></item>"
              L"</SenderID></item></data></ComCfg>");
    // The values sit at the edges: markup characters in the port name must be escaped and
    // restored, 4294967295 is the largest 32-bit unsigned delay and would not survive a signed
    // 32-bit read, and the sender -1 must keep its sign. The switch order 1, 2, 0 is kept as
    // given, not sorted.
    const LedWallConfig config = {Entry(L"COM<3>", 4294967295u, -1, 8, 12, {1, 2, 0}), Entry(L"COM4", 0, 0, 1, 3, {5})};
    LedWallConfig back;
    LoadLedConfigText(SaveLedConfigXml(config), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front().Com, L"COM<3>");
    EXPECT_EQ(back.front().DelayTime, 4294967295u);
    EXPECT_EQ(back.front().senders.front().SenderID, -1);
    EXPECT_EQ(back.front().senders.front().ports.front().SN, 12u);
    EXPECT_EQ(back.front().senders.front().ports.front().Switch, (std::list<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(back.back().strSender, L"Model X");

    struct Case {
        const char *what;
        std::wstring text;
        std::size_t entries, senders;
        std::list<std::int32_t> switches;
    };
    // Unusable text is not an error for the caller: a missing data element, a cut-off document and
    // an empty string all leave the list empty. In the second case the text node "x" and the item
    // after it give two senders.
    const Case cases[] = {
        {"a switch item without value reads 0",
         L"<ComCfg><data><item Com=\"COM1\"><SenderID><item><PortSwitch><item NetPort=\"1\"><Switch>"
         L"<item value=\"4\"/><item/><item value=\"6\"/></Switch></item></PortSwitch></item></SenderID></item></data>"
         L"</ComCfg>",
         1, 1, {4, 0, 6}},
        {"a text node before the first sender item counts as an entry",
         L"<ComCfg><data><item Com=\"COM1\"><SenderID>x<item SenderID=\"2\"/></SenderID></item></data></ComCfg>", 1, 2,
         {}},
        {"no data element", L"<ComCfg/>", 0, 0, {}},
        {"a broken text", L"<ComCfg><data><item Com=\"COM1\">", 0, 0, {}},
        {"an empty text", L"", 0, 0, {}},
    };
    for (const Case &c : cases) {
        LedWallConfig got;
        LoadLedConfigText(c.text, got);
        EXPECT_EQ(got.size(), c.entries) << c.what;
        // With no entry there is nothing to call front() on, which would be undefined behaviour on
        // an empty container.
        if (got.empty())
            continue;
        EXPECT_EQ(got.front().senders.size(), c.senders) << c.what;
        // An empty expected list means "not checked here". The text-node case has senders without
        // any port element, so reading the first port must not be attempted for it.
        if (!c.switches.empty()) {
            EXPECT_EQ(got.front().senders.front().ports.front().Switch, c.switches) << c.what;
        }
    }
}

TEST(LedWallConfigRecord, TheCabinetsOfARecord)
{
    struct Case {
        const char *what;
        LED_COM_CONFIG entry;
        bool cabinet;
    };
    // Each row after the first changes one condition. An entry becomes a cabinet with sender 0, a
    // named serial port, and network port 0 or 1; on network port 1 it also needs a power unit
    // other than 0.
    const Case cases[] = {
        {"as the dialog writes it: sender 0, network port 1, a power unit", Entry(L"COM3", 0, 0, 1, 4, {3, 5}), true},
        {"network port 0", Entry(L"COM3", 0, 0, 0, 4, {1}), true},
        {"network port 1 without a power unit", Entry(L"COM3", 0, 0, 1, 0, {1}), false},
        {"another network port", Entry(L"COM3", 0, 0, 2, 4, {1}), false},
        {"another sender", Entry(L"COM3", 0, 1, 1, 4, {1}), false},
        {"no serial port", Entry(L"", 0, 0, 1, 4, {1}), false},
    };
    for (const Case &c : cases) {
        std::list<POWER_CABINET_INFO> cabinets;
        AppendCabinets({c.entry}, cabinets);
        // Asserted rather than expected, because front() below needs the element.
        ASSERT_EQ(cabinets.size(), c.cabinet ? 1u : 0u) << c.what;
        if (!c.cabinet)
            continue;
        // The address is the SN given to Entry, 4 in both rows that yield a cabinet. The rectifier
        // count follows from the switch list: {3, 5} gives 2 and {1} gives 1.
        EXPECT_EQ(cabinets.front().address, 4) << c.what;
        EXPECT_EQ(cabinets.front().port, L"COM3");
        EXPECT_EQ(cabinets.front().rectifierCount, static_cast<int>(c.entry.senders.front().ports.front().Switch.size()));
    }
    // Two entries with one power unit: two cabinets of the same address.
    std::list<POWER_CABINET_INFO> two;
    // Nothing is merged by address, and the order of the entries is kept, so the last cabinet is
    // the COM4 one with rectifiers 2 and 3.
    AppendCabinets({Entry(L"COM3", 0, 0, 1, 2, {1}), Entry(L"COM4", 0, 0, 1, 2, {2, 3})}, two);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two.back().address, 2);
    EXPECT_EQ(two.back().rectifiers, (std::list<std::int32_t>{2, 3}));
}

// Fixture for the dialog tests. The port source belongs to the dialog class, not to one dialog, so
// it is set before a dialog is opened and put back after each test; otherwise a later test would
// see COM3 and COM4 instead of what its master names.
class LedConfigDialog : public LedAdjustFixture {
protected:
    void SetUp() override
    {
        LedAdjustFixture::SetUp();
        CLEDConfigurationDlg::ReplacePortSource([] { return std::list<std::wstring>{L"COM3", L"COM4"}; });
    }
    void TearDown() override
    {
        // An empty function restores the dialog's own source, which asks the master. It is reset
        // before the base fixture is torn down, the reverse of the set-up order.
        CLEDConfigurationDlg::ReplacePortSource({});
        LedAdjustFixture::TearDown();
    }
    // Constructs the dialog without showing it; the port list and the rows are already filled at
    // that point. Tests call its handlers directly, and those that check visibility call show()
    // first.
    std::unique_ptr<CLEDConfigurationDlg> Open(LedWallConfig config = {})
    {
        return std::make_unique<CLEDConfigurationDlg>(L"RT_WALL.led", L"LED-NOVA660.c1", std::move(config), L"Nova 660");
    }
    // Reads the six columns of one row as shown, so that a whole row can be compared at once.
    static std::vector<std::wstring> Row(CSUIListCtrl *l, int row)
    {
        std::vector<std::wstring> out;
        for (int c = 0; c < 6; ++c)
            out.push_back(l->GetItemText(row, c));
        return out;
    }
    // Selects by the item's stored number, not by its position or caption. A number that is not
    // offered makes findData return -1, which leaves the box without a selection.
    static void Pick(CSUIComboBox *box, int value) { box->setCurrentIndex(box->findData(value)); }
    static const std::wstring &Duplicate()
    {
        static const std::wstring t =
            options::Text(L"IDS_ERROR_SENDERPORTCFGSETTED", L"This sender's network port is configured already.");
        return t;
    }
};

TEST_F(LedConfigDialog, OpensWithTheStoredRowsAndTheStartChoices)
{
    LED_COM_CONFIG e = Entry(L"COM3", 500, 1, 2, 0, {1, 2});
    // The second port is a copy of the first, so both carry switches 1 and 2; just the network
    // port number differs, 2 against 3.
    e.senders.front().ports.push_back(e.senders.front().ports.front());
    e.senders.front().ports.back().NetPort = 3;
    auto dlg = Open({e});
    EXPECT_EQ(dlg->ComBox()->count(), 2);
    EXPECT_EQ(dlg->ComBox()->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(dlg->SenderBox()->currentData().toInt(), 1);
    EXPECT_EQ(dlg->NetPortBox()->currentData().toInt(), 2);
    // The edit starts at its own 1000, although the stored entry has 500; the stored delay appears
    // in the row.
    EXPECT_EQ(dlg->DelayEdit()->text(), QStringLiteral("1000"));
    EXPECT_TRUE(dlg->WallModeButton()->isChecked());
    EXPECT_FALSE(dlg->SwitchBox(1)->isEnabled());
    EXPECT_TRUE(dlg->PowerUnitBox()->isHidden());
    // One entry's rows: last network port first; switches with trailing commas.
    ASSERT_EQ(dlg->List()->GetItemCount(), 2);
    EXPECT_EQ(Row(dlg->List(), 0), (std::vector<std::wstring>{L"COM3", L"1", L"3", L"1,2,", L"500", L"0"}));
    EXPECT_EQ(dlg->List()->GetItemText(1, 2), L"2");
    // A stored combination ticks its switches; another unticks them.
    dlg->OnSwitchMode();
    EXPECT_TRUE(dlg->SwitchBox(1)->isEnabled());
    // Serial port COM3 and sender 1 are still selected from the start, so network port 3 completes
    // a stored combination with switches 1 and 2, while port 4 further down matches none and must
    // clear the ticks left by port 3.
    Pick(dlg->NetPortBox(), 3);
    dlg->OnCombinationChanged();
    EXPECT_TRUE(dlg->SwitchBox(2)->isChecked());
    EXPECT_FALSE(dlg->SwitchBox(3)->isChecked());
    Pick(dlg->NetPortBox(), 4);
    dlg->OnCombinationChanged();
    EXPECT_FALSE(dlg->SwitchBox(1)->isChecked());
}

// The ports offered are those the master names (its relay's and its
// sending-box library's); when it names none the list stays empty and the
// dialog says so, with no made-up "COM1".
TEST_F(LedConfigDialog, OffersTheSerialPortsTheMasterNamesAndSaysWhenThereIsNone)
{
    // Drops the fixture's fixed list, so the dialog has to ask the fake master with request
    // 0x1008.
    CLEDConfigurationDlg::ReplacePortSource({});
    led->bodies[0x1008] = L"<record><item>COM3</item><item>COM7</item></record>";
    {
        auto dlg = Open();
        dlg->show();
        ASSERT_EQ(dlg->ComBox()->count(), 2);
        EXPECT_EQ(dlg->ComBox()->itemText(1), QStringLiteral("COM7"));
        // A child of a window that is not shown is never visible, so this check means something
        // only because the dialog was shown above.
        EXPECT_FALSE(dlg->NoPortsNote()->isVisible());
        // Opening and showing together send a single request for the ports.
        ASSERT_EQ(led->Bodies(0x1008).size(), 1u);
        EXPECT_TRUE(Holds(led->Bodies(0x1008).front(), L"127.0.0.1"));
    }
    // With the prepared body gone the master names no port. A new dialog is needed, as the list is
    // filled on opening.
    led->bodies.erase(0x1008);
    auto dlg = Open();
    dlg->show();
    EXPECT_EQ(dlg->ComBox()->count(), 0) << "no port is made up";
    EXPECT_TRUE(dlg->NoPortsNote()->isVisible());
    EXPECT_FALSE(dlg->NoPortsNote()->text().isEmpty());
    // Adding without a port must be refused with one message, not add a row with an empty port.
    dlg->OnAdd();
    EXPECT_EQ(messages, std::vector<std::wstring>{options::Text(L"IDS_ERROR_NOTSELECTCOM", L"Choose a serial port.")});
}

// At the size it opens with, every column shows its whole caption.
TEST_F(LedConfigDialog, TheColumnsShowTheirWholeCaptionsAtTheOpeningSize)
{
    auto dlg = Open();
    dlg->adjustSize();
    dlg->show();
    // Lets the pending show and layout events run, so that the section sizes measured below are
    // the final ones.
    QCoreApplication::processEvents();
    QHeaderView *header = dlg->List()->header();
    const QFontMetrics metrics(header->font());
    ASSERT_EQ(header->count(), 6);
    for (int c = 0; c < 6; ++c) {
        const QString caption = header->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The 8 pixels leave room beside the text; a section exactly as wide as its caption would
        // not pass.
        EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(caption) + 8) << caption.toStdString();
    }
}

TEST_F(LedConfigDialog, AddingMergesBySerialPortSenderAndNetworkPort)
{
    auto dlg = Open();
    dlg->OnSwitchMode();
    // The other choices stay as the dialog opens: COM3, sender 1, network port 2, delay 1000.
    dlg->SwitchBox(1)->setChecked(true);
    dlg->OnAdd();
    EXPECT_TRUE(dlg->Changed());
    EXPECT_TRUE(messages.empty());
    dlg->OnAdd(); // the same port, sender and network port
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Duplicate());
    EXPECT_EQ(dlg->List()->GetItemCount(), 1);
    // A second network port of that sender: one row more, one sender still.
    Pick(dlg->NetPortBox(), 5);
    dlg->DelayEdit()->setText(QStringLiteral("20"));
    dlg->OnAdd();
    EXPECT_EQ(dlg->List()->GetItemCount(), 2);
    // A newly added port is appended, so it is row 1 here, unlike the stored rows, which are
    // listed from the last network port.
    EXPECT_EQ(dlg->List()->GetItemText(1, 4), L"20") << "the row shows the delay typed";
    ASSERT_EQ(dlg->Config().size(), 1u);
    // The delay belongs to the serial port's entry, which the first add created with 1000. Merging
    // a further network port leaves it alone, so row and record differ: 20 in the row, 1000 in the
    // entry.
    EXPECT_EQ(dlg->Config().front().DelayTime, 1000u) << "the entry keeps its own";
    ASSERT_EQ(dlg->Config().front().senders.size(), 1u);
    EXPECT_EQ(dlg->Config().front().senders.front().ports.size(), 2u);
    // Refusals: an empty delay.
    messages.clear();
    dlg->DelayEdit()->clear();
    dlg->OnAdd();
    // Network port 5 is still selected and is configured already, yet there is one message in all:
    // the first refusal ends the add.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(dlg->List()->GetItemCount(), 2);
    // Deleting a row takes its network port out; the last one takes the entry.
    dlg->List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    dlg->OnDelete();
    EXPECT_EQ(dlg->List()->GetItemCount(), 1);
    ASSERT_EQ(dlg->Config().front().senders.front().ports.size(), 1u);
    // The remaining row has moved up to index 0 and has to be selected anew before OnDelete can
    // take it.
    dlg->List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    dlg->OnDelete();
    // No entry with an empty sender may stay behind, as it would still be written into the record.
    EXPECT_TRUE(dlg->Config().empty());
}

TEST_F(LedConfigDialog, WithEfficientPowerThePowerUnitDecides)
{
    auto dlg = Open();
    dlg->OnSwitchMode();
    dlg->EfficientBox()->setChecked(true);
    // The handler is called explicitly after the box is ticked. It forces sender 0 and network
    // port 1, the pair AppendCabinets recognises, and shows the power units, which then tell the
    // ports apart.
    dlg->OnEfficientPower();
    EXPECT_FALSE(dlg->PowerUnitBox()->isHidden());
    EXPECT_FALSE(dlg->SenderBox()->isEnabled());
    EXPECT_EQ(dlg->SenderBox()->currentData().toInt(), 0);
    EXPECT_EQ(dlg->NetPortBox()->currentData().toInt(), 1);
    EXPECT_FALSE(dlg->SwitchBox(6)->isEnabled());
    dlg->TickAllBox()->setChecked(true);
    // Tick-all reaches the enabled switches, which end at 5 in this mode.
    dlg->OnTickAll();
    EXPECT_TRUE(dlg->SwitchBox(5)->isChecked());
    EXPECT_FALSE(dlg->SwitchBox(6)->isChecked());
    // Both adds use the same serial port, sender and network port. They are accepted because the
    // power unit differs, 2 and then 3, giving two ports with NetPort 1 under one sender.
    Pick(dlg->PowerUnitBox(), 2);
    dlg->OnAdd();
    Pick(dlg->PowerUnitBox(), 3);
    dlg->OnAdd();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(dlg->Config().front().senders.front().ports.size(), 2u);
    EXPECT_EQ(dlg->Config().front().senders.front().ports.back().NetPort, 1);
    EXPECT_EQ(dlg->Config().front().senders.front().ports.back().Switch, (std::list<std::int32_t>{1, 2, 3, 4, 5}));
    dlg->OnAdd(); // power unit 3 again
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Duplicate());
    // What the dialog writes is a cabinet of the power cabinet dialog.
    std::list<POWER_CABINET_INFO> cabinets;
    AppendCabinets(dlg->Config(), cabinets);
    ASSERT_EQ(cabinets.size(), 2u);
    // The power unit picked last has become the cabinet's address.
    EXPECT_EQ(cabinets.back().address, 3);
    // Display-wall mode unticks efficient power and hides the power units.
    dlg->OnWallMode();
    EXPECT_FALSE(dlg->EfficientBox()->isChecked());
    EXPECT_TRUE(dlg->PowerUnitBox()->isHidden());
    EXPECT_TRUE(dlg->SenderBox()->isEnabled());
}

// The save runs in steps, and a failed step stops the ones after it. The table counts the store
// requests (0x9003), the controller requests (0x4011) and the messages, and says whether the
// dialog still counts as changed.
TEST_F(LedConfigDialog, SavingStoresTheRecordThenSendsItToTheController)
{
    struct Case {
        const char *what;
        bool empty;
        int answer;
        std::uint64_t storeStatus, setStatus;
        std::size_t stored, sent, shown;
        bool changedAfter;
    };
    // The empty list costs one extra message, the question: cancelled it is the single message and
    // nothing is sent, confirmed there are two. A failed store still counts as one store request
    // but sends nothing to the controller. Either refusal leaves the dialog changed, so the
    // operator can save again.
    const Case cases[] = {
        {"an empty list, cancelled", true, ui::IDCANCEL, 0, 0, 0, 0, 1, false},
        {"an empty list, confirmed", true, ui::IDOK, 0, 0, 1, 1, 2, false},
        {"stored and taken", false, ui::IDOK, 0, 0, 1, 1, 1, false},
        {"the store fails", false, ui::IDOK, 0x2003, 0, 1, 0, 0, true},
        {"stored, the controller refuses", false, ui::IDOK, 0, 0x1018, 1, 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        led->bodies.clear();
        led->setStatus = c.setStatus;
        auto dlg = Open();
        if (!c.empty) {
            dlg->OnAdd();
            ASSERT_TRUE(dlg->Changed());
        }
        // Comes after opening and adding, so that the counts below cover the save alone.
        Clear();
        answer = c.answer;
        auto s = led;
        const std::uint64_t store = c.storeStatus, set = c.setStatus;
        // Captures by value, because the master keeps the handler after this pass of the loop and
        // its locals are gone.
        master->SetHandler([s, store, set](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            // Recorded before the answer is chosen, so a refused request is counted too. The lock
            // guards the list against the test reading it.
            s->got.push_back(q);
            // A status of 0 stands for "do not refuse" and falls through to the success reply at
            // the end.
            if (q.header.code == 0x9003 && store)
                return fake::Reply(store);
            if (q.header.code == 0x4011 && set)
                return fake::Reply(set, L"", L"E.1");
            return fake::Reply(0);
        });
        dlg->OnSave();
        const auto stored = led->Bodies(0x9003);
        const auto sent = led->Bodies(0x4011);
        // Stops here on a wrong count; otherwise the texts below would be searched in the wrong
        // request.
        ASSERT_EQ(stored.size(), c.stored);
        EXPECT_EQ(sent.size(), c.sent);
        EXPECT_EQ(messages.size(), c.shown);
        EXPECT_EQ(dlg->Changed(), c.changedAfter);
        if (!stored.empty()) {
            EXPECT_TRUE(Holds(stored[0], L"LED-CFG-RT_WALL.led"));
            // The record travels inside another document, so its markup may arrive escaped or as
            // it is; both forms are accepted.
            EXPECT_TRUE(Holds(stored[0], c.empty ? L"&lt;data/&gt;" : L"Com=&quot;COM3&quot;") ||
                        Holds(stored[0], c.empty ? L"<ComCfg version=\"1\"><data/></ComCfg>" : L"Com=\"COM3\""))
                << QString::fromStdWString(stored[0]).toStdString();
        }
        if (!sent.empty()) {
            EXPECT_TRUE(Holds(sent[0], L"SetWallConfiguration"));
        }
        // The two failures are reported through different windows: the store's in the generic one,
        // the controller's in the per-device one. No case raises both.
        EXPECT_EQ(errors.size(), c.storeStatus ? 1u : 0u) << "the generic result window";
        EXPECT_EQ(deviceErrors.size(), c.setStatus ? 1u : 0u) << "the per-device result window";
    }
}

// Under a real window manager, the LED configuration modal over the main
// window, as the wall menu runs it: the result window of a save refused by
// the store (the generic window) or by the controller (the per-device
// window) is mapped above the dialog, where the operator sees it, not below
// the main window. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(LedConfigDialog, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    CanvasPrompts::Instance().SetDeviceErrors({}); // the real result windows
    CanvasPrompts::Instance().SetError({});
    QWidget mainWindow;
    // A fatal failure inside a helper returns from the helper alone; this wrapper ends the test as
    // well, so the stacking is not judged without a main window.
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    const struct {
        const char *name;
        std::uint64_t storeStatus, setStatus;
    } cases[] = {
        {"led_configuration_store_refused", fake::MasterStatus(0x1020), 0},      // no right
        {"led_configuration_controller_refused", 0, fake::MasterStatus(0x1018)}, // no control library
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open();
        dlg->OnAdd();
        ASSERT_TRUE(dlg->Changed());
        // The modality is set by hand because exec() would block in its own event loop before the
        // test could trigger the save.
        dlg->setWindowModality(Qt::ApplicationModal); // as exec() runs it
        dlg->show();
        auto s = led;
        // Each case has one status other than 0, so exactly one of the two requests is refused.
        const std::uint64_t store = c.storeStatus, set = c.setStatus;
        master->SetHandler([s, store, set](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back(q);
            if (q.header.code == 0x9003 && store)
                return fake::Reply(store);
            if (q.header.code == 0x4011 && set)
                return fake::Reply(set, L"", L"E.1");
            return fake::Reply(0);
        });
        // The save is handed over as a callable, so the helper can start it and then look for the
        // result window it raises above the dialog.
        uitest::ExpectResultWindowAbove<CErrorDlg>(
            dlg.get(), &mainWindow, [&] { dlg->OnSave(); }, QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(dlg->isVisible()) << "a refusal keeps the dialog open";
    }
}

// Covers three ways out: unchanged closes without a question, changed with the question cancelled
// stays open, changed with it confirmed closes.
TEST_F(LedConfigDialog, CancelAsksOnlyAfterChanges)
{
    auto dlg = Open();
    dlg->show();
    dlg->OnCancel();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(dlg->isVisible());
    auto changed = Open();
    changed->show();
    changed->OnAdd();
    // The reply is set before OnCancel, since the question is answered from it while the handler
    // runs.
    answer = ui::IDCANCEL;
    changed->OnCancel();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(changed->isVisible());
    answer = ui::IDOK;
    changed->OnCancel();
    EXPECT_FALSE(changed->isVisible());
}

} // namespace ledconfig_tests
