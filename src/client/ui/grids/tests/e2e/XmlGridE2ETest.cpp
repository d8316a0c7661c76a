// The XML property grid against the real master: its system options shown,
// edited and sent back, an operator refused, the serial-port row's ports.
#include "MasterFixture.h"
#include "ResultTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QCL_SoftwareUI/XmlUiModel.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <mutex>

using namespace e2e;

namespace {

// The name and password must match the account that SeedSql creates, or the operator's login
// fails.
const wchar_t *kOperator = L"operator";
const wchar_t *kOperatorPwd = L"pw-operator";

// Guards g_ports, since the port rows ask for their list from a worker thread.
std::mutex g_portLock;
// Outlives a single test, so a test that depends on no ports being known has to reset it first.
std::shared_ptr<std::list<std::wstring>> g_ports;

} // namespace

// The client program's export as the serial-port rows find it: the ports
// the master reports for the device, COM1 to COM32 when it reports none and
// none were known, the earlier list when it reports none now.
extern "C" __attribute__((visibility("default"))) void GetSeriPort(std::shared_ptr<std::list<std::wstring>> *out,
                                                                    const std::wstring &)
{
    // Held while the master is asked, so calls run one after another and a second caller waits out
    // the first one's time-out.
    std::lock_guard lock(g_portLock);
    *out = g_ports;
    // A new list is put in place instead of clearing the old one, because the old one may already
    // have been handed to a caller through the shared pointer.
    auto previous = g_ports;
    g_ports = std::make_shared<std::list<std::wstring>>();
    // With ports already known there is something to fall back on, so the wait is half as long.
    const unsigned timeout = previous && !previous->empty() ? 1500 : 3000;
    std::wstring end;
    EnumComPortList(g_ports.get(), L"", timeout, &end);
    if (!g_ports->empty()) {
        *out = g_ports;
    } else if (!previous || previous->empty()) {
        // These names go to the caller only and are not stored in g_ports, so the next call still
        // counts as having no known ports and waits the longer time.
        auto names = std::make_shared<std::list<std::wstring>>();
        for (int i = 1; i <= 32; ++i)
            names->push_back(L"COM" + std::to_wstring(i));
        *out = names;
    }
}

namespace {

// The owner of the grid, as a system-options window is: each change goes to
// the master; a refusal is shown and the old value put back.
class OptionsOwner : public uitest::MessageOwner {
public:
    // Set by the fixture once the grid exists. The reply needs it to put refused values back.
    CXMLPropertyGridCtrl *grid = nullptr;
    // Collects every change sent by the grid, refused ones included, so the tests look at the last
    // entry.
    std::vector<PROPERTY_ITEM_DATA> received;
    std::uint64_t lastResult = 0;

    OptionsOwner()
    {
        reply = [this](const Message &m) -> std::intptr_t {
            // Other messages are answered with 0 and left alone; a change is answered with 1 even
            // when the master refuses it.
            if (m.message != AFX_WM_PROPERTY_CHANGED)
                return 0;
            // The message carries only a pointer to the sender's array, so the items are copied
            // into received before the reply returns.
            const auto &items = *reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m.lParam);
            std::list<DEVICE_OPTION_VALUE> pairs;
            for (const auto &i : items) {
                received.push_back(i);
                DEVICE_OPTION_VALUE v;
                v.oid = i.oid;
                v.value = i.value;
                pairs.push_back(v);
            }
            std::wstring end;
            // The call waits for the master's answer inside the reply, so lastResult is already
            // set when ending an edit returns to the test.
            lastResult = SetSysOption(pairs, end, kWaitMs);
            if (plexa::protocol::ResultStatus(lastResult) != 0) {
                const std::wstring language = L"CHS";
                // The error is shown before the old values go back, so a test that expects a
                // refusal must close the dialog for the restore to happen.
                ShowErrorSUIWnd(&lastResult, true, &language);
                std::map<std::wstring, std::wstring> back;
                for (const auto &i : items)
                    back[i.oid] = i.oldValue;
                grid->SetValue(back);
            }
            return 1;
        };
    }
};

class XmlGridE2E : public LongKeepAlive {
protected:
    std::string SeedSql() const override { return qsvtest::SeedUserSql("operator", "pw-operator", true); }
    void SetUp() override
    {
        uitest::App();
        ASSERT_NO_FATAL_FAILURE(LongKeepAlive::SetUp());
        owner.resize(600, 700);
        grid = new CXMLPropertyGridCtrl(nullptr, &owner);
        owner.grid = grid;
        grid->setGeometry(0, 0, 580, 680);
        owner.show();
    }
    // The master's value of one option.
    std::wstring MasterValue(const std::wstring &oid)
    {
        std::list<DEVICE_OPTION_VALUE> values;
        std::wstring end;
        EXPECT_EQ(GetSysOption({oid}, values, end, kWaitMs), Master(0));
        return values.empty() ? L"<none>" : values.front().value;
    }
    void LoadSystemOptions()
    {
        std::wstring ui;
        ASSERT_EQ(GetSysOptionXmlUI(ui, kWaitMs), Master(0));
        // The description has to be in the grid first: the keys to ask for are taken from the rows
        // it creates.
        ASSERT_EQ(grid->UpdateXML(ui), 1);
        grid->AdjustLayout();
        std::map<std::wstring, std::wstring> shown;
        grid->GetData(shown);
        // Only the keys of the grid's data are used; the values are then fetched from the master
        // and replace what the description held.
        std::list<std::wstring> keys;
        for (const auto &[k, v] : shown)
            keys.push_back(k);
        std::list<DEVICE_OPTION_VALUE> values;
        std::wstring end;
        ASSERT_EQ(GetSysOption(keys, values, end, kWaitMs), Master(0));
        std::map<std::wstring, std::wstring> fromMaster;
        for (const auto &v : values)
            fromMaster[v.oid] = v.value;
        grid->SetValue(fromMaster);
    }
    // The first visible row of a row class.
    template <class Row> Row *First() const
    {
        // Searches depth first. A row counts only if it has a parent, both are visible and it
        // belongs to a node, so top-level rows never match. It is a std::function because the
        // lambda calls itself.
        std::function<Row *(CMFCPropertyGridProperty *)> find = [&](CMFCPropertyGridProperty *r) -> Row * {
            if (auto *hit = dynamic_cast<Row *>(r); hit && r->IsVisible() && r->GetParent() &&
                                                  r->GetParent()->IsVisible() && CXMLPropertyGridCtrl::NodeOf(r))
                return hit;
            for (int i = 0; i < r->GetSubItemsCount(); ++i)
                if (Row *hit = find(r->GetSubItem(i)))
                    return hit;
            return nullptr;
        };
        for (int i = 0; i < grid->GetPropertyCount(); ++i)
            if (Row *hit = find(grid->GetProperty(i)))
                return hit;
        return nullptr;
    }
    // Chooses an option of a list row as a person does.
    void Choose(CMFCPropertyGridProperty *row, const QString &text)
    {
        ASSERT_TRUE(grid->EditItem(row));
        QComboBox *combo = row->GetComboWnd();
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(combo->findText(text));
        // findText gives -1 for a text that is not in the list, and this stops the test before a
        // choice that does not exist is sent.
        ASSERT_GE(combo->currentIndex(), 0) << text.toStdString();
        // Qt emits activated only when a user chooses, not for setCurrentIndex, so the signal is
        // sent by hand.
        emit combo->activated(combo->currentIndex());
        grid->EndEditItem();
    }

    // Members are initialised in the order they are declared, and Qt needs its application object
    // before any widget is constructed, so this must stay above owner.
    bool appReady = (uitest::App(), true); // before the first widget member
    OptionsOwner owner;
    CXMLPropertyGridCtrl *grid = nullptr;
};

} // namespace

TEST_F(XmlGridE2E, SystemOptionsAreEditedInTheGridAndTheOperatorIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_NO_FATAL_FAILURE(LoadSystemOptions());
    // The description holds list rows and edit rows.
    auto *list = First<CComboBoxPropertyEx>();
    auto *edit = First<CEditProperty>();
    std::printf("visible rows: list %s, edit %s\n", list ? "yes" : "no",
                edit ? Narrow(CXMLPropertyGridCtrl::NodeOf(edit)->oid).c_str() : "none");
    ASSERT_NE(list, nullptr);
    const PROPERTY_NODE *listNode = CXMLPropertyGridCtrl::NodeOf(list);
    // Copied, because the node's value changes with the edit and the old one is compared
    // afterwards.
    const std::wstring listOld = listNode->value;
    // The first list row has to offer true and false as its texts; Choose fails the test
    // otherwise.
    const QString listNew = listOld == L"true" ? "false" : "true";
    ASSERT_NO_FATAL_FAILURE(Choose(list, listNew));
    ASSERT_FALSE(owner.received.empty());
    EXPECT_EQ(owner.received.back().oid, listNode->oid);
    EXPECT_EQ(owner.received.back().value, listNew.toStdWString());
    EXPECT_EQ(owner.received.back().oldValue, listOld);
    EXPECT_EQ(plexa::protocol::ResultStatus(owner.lastResult), 0u);
    EXPECT_EQ(MasterValue(listNode->oid), listNew.toStdWString());

    // A list row is required above, but an edit row is optional, as the master decides what its
    // description holds.
    if (edit) {
        const PROPERTY_NODE *editNode = CXMLPropertyGridCtrl::NodeOf(edit);
        const std::wstring before = editNode->value;
        // Only digits count as a number: "15" is typed as "16", while "abc" becomes "abcx" and an
        // empty value "x". Either way the text differs from the old one, so a change is sent.
        bool number = !before.empty() && before.find_first_not_of(L"0123456789") == std::wstring::npos;
        const std::wstring typed = number ? std::to_wstring(std::stoll(before) + 1) : before + L"x";
        ASSERT_TRUE(grid->EditItem(edit));
        edit->Editor()->SetFieldText(typed);
        ASSERT_TRUE(grid->EndEditItem());
        EXPECT_EQ(owner.received.back().oid, editNode->oid);
        EXPECT_EQ(owner.received.back().value, typed);
        // The master may refuse the typed value, so its stored value is compared only when it
        // accepted the change.
        if (plexa::protocol::ResultStatus(owner.lastResult) == 0) {
            EXPECT_EQ(MasterValue(editNode->oid), typed);
        }
    }

    // An operator without the administrator's right: refused, shown, put back.
    ASSERT_EQ(QSV_Logout(kAdmin), Master(0));
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kOperator, kOperatorPwd, L"e2e", info), Master(0));
    // Taken before the attempt, since this is the value that both the row and the grid's data must
    // show again afterwards.
    const std::wstring kept = CXMLPropertyGridCtrl::NodeOf(list)->value;
    const QString refused = kept == L"true" ? "false" : "true";
    const std::size_t before = owner.received.size();
    // The choice is made inside RunModal because the error dialog opens within the reply to that
    // change, before Choose returns.
    bool shown = uitest::RunModal<CErrorDlg>([&] { Choose(list, refused); }, [](CErrorDlg *) {},
                                              [](CErrorDlg *dlg) { dlg->done(0); });
    EXPECT_TRUE(shown);
    EXPECT_GT(owner.received.size(), before);
    EXPECT_NE(plexa::protocol::ResultStatus(owner.lastResult), 0u);
    EXPECT_EQ(list->GetValue().toString().toStdWString(), kept); // the row shows the old value again
    std::wstring stored;
    // The row's display and the data behind it are read separately, so a restore that reached only
    // one of them is noticed.
    grid->GetData(CXMLPropertyGridCtrl::NodeOf(list)->oid, stored);
    EXPECT_EQ(stored, kept);
}

TEST_F(XmlGridE2E, ThePortRowAsksThePortsWithoutHoldingTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    {
        std::lock_guard lock(g_portLock);
        // Forgets the ports of any earlier test, so the first opening starts with none known.
        g_ports.reset();
    }
    std::wstring text = L"<xml_ui version=\"1\"><param><item oid=\"M.IPAddr\" value=\"127.0.0.1\"/>"
                        L"<item oid=\"Port\" ui=\"comlist\" value=\"COM2\"/></param><group/><radiogroup/></xml_ui>";
    ASSERT_EQ(grid->UpdateXML(text), 1);
    grid->AdjustLayout();
    auto *row = First<CButtonComboBoxPropertyEx>();
    ASSERT_NE(row, nullptr);
    auto openAndWait = [&](bool countTicks) {
        ASSERT_TRUE(grid->EditItem(row));
        auto *chooser = qobject_cast<CPropComListCtrl *>(row->GetInPlaceWnd());
        ASSERT_NE(chooser, nullptr);
        int ticks = 0;
        // The timer fires only while the event loop runs, so its count shows whether the window
        // was blocked during the wait.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer waited;
        waited.start();
        // qWait keeps handling events, which the chooser needs to receive its answer. The limit
        // ends the loop if no answer comes.
        while (chooser->IsWaiting() && waited.elapsed() < 20000)
            QTest::qWait(10);
        ASSERT_FALSE(chooser->IsWaiting());
        // No relay answers: COM1 to COM32.
        ASSERT_EQ(chooser->Combo()->count(), 32);
        EXPECT_EQ(chooser->Combo()->itemText(0), QString("COM1"));
        EXPECT_EQ(chooser->Combo()->itemText(31), QString("COM32"));
        if (countTicks) {
            // More than 20 ticks at 20 ms each means over 400 ms of running event loop. This is
            // checked only with the master stopped, since otherwise the answer may come too
            // quickly to count.
            EXPECT_GT(ticks, 20); // the window kept running while the master was asked
        }
        grid->EndEditItem(false);
    };
    ASSERT_NO_FATAL_FAILURE(openAndWait(false));
    // The master stopped: the question waits out its time-out on the worker.
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    ASSERT_NO_FATAL_FAILURE(openAndWait(true));
    // The master is only suspended, so it has to be resumed before the fixture takes it down.
    master.Signal(SIGCONT);
}
