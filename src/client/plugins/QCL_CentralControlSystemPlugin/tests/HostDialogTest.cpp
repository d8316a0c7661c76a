// The host dialog against the request API's fake master: the model combo
// from 0x2001, the grid from 0x2002 with the host's values, OK's checks in
// their order (name, serial settings, an address in use) with nothing sent
// when one fails, the one 0x2006 or 0x2007 it sends, a refusal keeping the
// dialog open, the channels coming back only after the list's OK, and the
// label's double clicks.
#include "CentralTestSupport.h"

#include "config/CentralHostResDlg.h"

#include "WmStacking.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace centraltest;
using namespace centralctl;

namespace {

// Plays the master with a handler that answers by request code and is steered by the fixture's
// serial and refuse flags. A test calls Open, which returns only after the model list and the grid
// have arrived, then fills in the fields, calls the OK handler and runs the event loop until the
// answer is in. What was really sent is read back from the master's log of requests. Since
// requests are answered asynchronously, a check that depends on an answer must wait with SpinUntil
// first.
const std::wstring kGrid =
    L"<xml_ui version=\"1\"><param><item oid=\"M.IPAddr\" name=\"IP\" type=\"wstring\" value=\"\" ui=\"ipedit\"/>"
    L"<item oid=\"M.NetPort\" name=\"Port\" type=\"int\" value=\"\" ui=\"edit\"/>"
    L"<item oid=\"M.UserName\" name=\"User\" type=\"wstring\" value=\"\" ui=\"edit\"/></param></xml_ui>";
// Has a rate row in place of the address rows, which makes OK check the serial settings.
const std::wstring kSerialGrid =
    L"<xml_ui version=\"1\"><param><item oid=\"M.SerialPort\" name=\"Port\" type=\"wstring\" value=\"\" ui=\"edit\"/>"
    L"<item oid=\"M.BauRate\" name=\"Rate\" type=\"wstring\" value=\"\" ui=\"edit\"/></param></xml_ui>";

// The grid travels as text inside another XML document, so its brackets and quotes must be escaped
// or the outer parser would take them for its own elements. The input must hold no ampersand, as
// neither grid does, because one would pass through unchanged.
std::wstring Escape(const std::wstring &xml)
{
    std::wstring out;
    for (wchar_t c : xml)
        out += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : c == L'"' ? L"&quot;" : std::wstring(1, c);
    return out;
}

class HostDialog : public CentralFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the next statement already needs its master.
        CentralFixture::SetUp();
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            // Held for the whole answer, so a flag that a test changes under the same lock cannot
            // switch in the middle of a reply.
            std::lock_guard<std::mutex> g(lock);
            if (r.header.code == 0x2001) {
                std::wstring list;
                // Out of order, with one model twice and one starting with a dollar sign, so that
                // sorting, removing duplicates and hiding all have something to do.
                for (const wchar_t *m : {L"ORV 630V", L"CR-PGM3", L"CR-PGM3", L"$internal"})
                    list += L"<item><model>" + std::wstring(m) + L"</model></item>";
                return fake::Reply(0, L"<record><item type=\"RT_CREATOR\"><list>" + list + L"</list></item></record>");
            }
            if (r.header.code == 0x2002) {
                // The grid is sent under the model name "common" whatever model was asked for, so
                // a change of model reloads the same rows.
                const std::wstring grid = serial ? kSerialGrid : kGrid;
                return fake::Reply(0, L"<record><item type=\"RT_CREATOR\"><list><item model=\"common\"><xml>" +
                                          Escape(grid) + L"</xml></item></list></item></record>");
            }
            // Adding and modifying are refused alike; loading the models and the grid still
            // succeeds, so a dialog can be opened while refuse is set.
            if (r.header.code == 0x2006 || r.header.code == 0x2007)
                return refuse ? fake::Reply(fake::MasterStatus(0x1020), L"", L"E.1") : fake::Reply(0); // no right
            return fake::Reply(0);
        });
    }
    void TearDown() override
    {
        // The dialog goes first, while the fixture parts that its requests and hooks use still
        // exist.
        dialog.reset();
        CentralFixture::TearDown();
    }
    // Mode 1 adds a host and mode 2 modifies one. A further call replaces the dialog, so a
    // reference returned earlier is no longer valid after it.
    CCentralHostResDlg &Open(int mode, std::shared_ptr<CENTRAL_RESOURCE> host)
    {
        dialog = std::make_unique<CCentralHostResDlg>(mode, std::move(host));
        dialog->warn = [this](const std::wstring &key) { warnings.push_back(key); };
        // Keeps the ids that the dialog asks to leave out of the search, then answers with the
        // member addressTaken, which a test can change at any time before OK.
        dialog->addressTaken = [this](const std::wstring &, const std::set<std::wstring> &skip) {
            skips.push_back(skip);
            return addressTaken;
        };
        dialog->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        // The models, then the chosen model's grid.
        answers = 0;
        // Connected before show(), so that no answer can arrive uncounted.
        QObject::connect(dialog.get(), &CCentralHostResDlg::RequestDone, [this] { ++answers; });
        dialog->show();
        // The count is needed as well as Busy(), which could be false before the grid has been
        // asked for. EXPECT is used because gtest's ASSERT macros cannot return from a function
        // that has a result.
        EXPECT_TRUE(SpinUntil([&] { return answers >= 2 && !dialog->Busy(); }));
        return *dialog;
    }
    // Counts over the whole test, so a test that opens several dialogs must compare with the count
    // taken before.
    std::size_t Sent(std::uint32_t code)
    {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == code;
        return n;
    }
    // Later matches overwrite earlier ones, leaving the newest body; it stays empty if the code
    // was never sent.
    std::wstring LastBody(std::uint32_t code)
    {
        std::wstring body;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                body = r.body;
        return body;
    }
    std::mutex lock;
    bool serial = false, refuse = false, addressTaken = false;
    std::unique_ptr<CCentralHostResDlg> dialog;
    std::vector<std::wstring> warnings;
    // One entry for each time the dialog asked whether the address is in use.
    std::vector<std::set<std::wstring>> skips;
    int failures = 0, answers = 0;
};

TEST_F(HostDialog, ModelsOnceSortedWithoutHiddenOnesAndTheHostsModelSelected)
{
    struct Case {
        const wchar_t *model, *selected;
    };
    // A host without a model gets the first one in sorted order, while "orv" finds "ORV 630V", so
    // neither the case nor the full name has to match.
    for (const Case &c : {Case{L"", L"CR-PGM3"}, Case{L"orv", L"ORV 630V"}}) {
        auto host = Host(L"", L"Room");
        host->model = c.model;
        CCentralHostResDlg &d = Open(1, host);
        // Two of the four models answered remain: the repeated one counts once and $internal is
        // left out.
        ASSERT_EQ(d.ModelBox()->count(), 2);
        EXPECT_EQ(d.ModelBox()->itemText(0), QStringLiteral("CR-PGM3"));
        EXPECT_EQ(d.ModelBox()->itemText(1), QStringLiteral("ORV 630V"));
        EXPECT_EQ(d.ModelBox()->currentText(), QString::fromWCharArray(c.selected));
    }
}

TEST_F(HostDialog, AddingSendsOneHostWithANewIdAndItsControlString)
{
    auto host = std::make_shared<CENTRAL_RESOURCE>();
    CCentralHostResDlg &d = Open(1, host);
    EXPECT_EQ(host->type, RT_CREATOR);
    ASSERT_EQ(host->oid.rfind(L"RT_CREATOR.", 0), 0u) << "the id is made before the dialog shows";
    d.NameEdit()->setText(QStringLiteral("  Room 1 "));
    d.Grid()->SetValue({{L"M.IPAddr", L"127.0.0.2"}, {L"M.NetPort", L"5000"}, {L"M.UserName", L"op"}});
    ASSERT_TRUE(d.OnBnClickedOk());
    // A true result from the handler only means that the request went out; the dialog is accepted
    // when the master's answer arrives.
    ASSERT_TRUE(SpinUntil([&] { return d.result() == QDialog::Accepted; }));
    EXPECT_EQ(Sent(0x2006), 1u);
    EXPECT_EQ(Sent(0x2007), 0u);
    const std::wstring body = LastBody(0x2006);
    EXPECT_NE(body.find(host->oid), std::wstring::npos);
    EXPECT_NE(body.find(L"CR-PGM3://127.0.0.2:5000"), std::wstring::npos);
    EXPECT_EQ(host->name, L"Room 1");
    EXPECT_EQ(host->ctrlstring, L"CR-PGM3://127.0.0.2:5000");
    // Address and port are kept in the control string alone, so they cannot disagree with a second
    // copy in extra. The user name has no place there and stays.
    EXPECT_EQ(host->extra.count(L"M.IPAddr"), 0u) << "the connection keys left extra";
    EXPECT_EQ(host->extra.at(L"M.UserName"), L"op");
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0], std::set<std::wstring>{host->oid}) << "the host's own address does not count";
}

TEST_F(HostDialog, ModifyingShowsTheStoredValuesAndSends2007KeepingTheId)
{
    auto host = Host(L"RT_CREATOR.room1", L"Room 1");
    host->extra[L"M.UserName"] = L"op";
    CCentralHostResDlg &d = Open(2, host);
    EXPECT_EQ(host->oid, L"RT_CREATOR.room1");
    std::wstring address;
    d.Grid()->GetData(L"M.IPAddr", address);
    EXPECT_EQ(address, L"127.0.0.2") << "from the control string";
    // A model change reloads the grid and shows the stored values again.
    const std::size_t loads = Sent(0x2002);
    // Changing the index sends nothing by itself, so the load is called next; the exact count of
    // one more 0x2002 relies on this.
    d.ModelBox()->setCurrentIndex(1);
    d.LoadModelXmlUI();
    // Two answers came in during Open, so the third is the reloaded grid.
    ASSERT_TRUE(SpinUntil([&] { return answers == 3 && !d.Busy(); }));
    EXPECT_EQ(Sent(0x2002), loads + 1);
    std::wstring user;
    d.Grid()->GetData(L"M.UserName", user);
    EXPECT_EQ(user, L"op");
    d.ModelBox()->setCurrentIndex(0);
    ASSERT_TRUE(d.OnBnClickedOk());
    ASSERT_TRUE(SpinUntil([&] { return d.result() == QDialog::Accepted; }));
    EXPECT_EQ(Sent(0x2007), 1u);
    EXPECT_EQ(Sent(0x2006), 0u);
}

// The first row has a bad rate as well as a blank name, so its warning shows that the name is
// checked first. The bad rates fail on the parity letter, on the missing parts and on 9 data bits.
// An empty warning marks a row that is stopped without a warning key being compared.
TEST_F(HostDialog, ChecksInOrderAndNothingSentWhenOneFails)
{
    struct Case {
        const char *what;
        bool serialGrid;
        const wchar_t *name, *rate;
        bool taken;
        const wchar_t *warning; // null: sent
    };
    const Case cases[] = {
        {"empty name", true, L"  ", L"abc", false, L"IDS_ERROR_NAMEISEMPTY"},
        {"9600,x,8,1", true, L"R", L"9600,x,8,1", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {"abc", true, L"R", L"abc", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {"9600,n,9,1", true, L"R", L"9600,n,9,1", false, L"IDS_ERROR_COMBAUDRATE_INVALID"},
        {"address taken, stopped", false, L"R", L"", true, L""},
        {"9600,n,8,1", true, L"R", L"9600,n,8,1", false, nullptr},
        {"115200,e,7,2", true, L"R", L"115200,e,7,2", false, nullptr},
        {"no rate row", false, L"R", L"", false, nullptr},
    };
    for (const Case &c : cases) {
        // Set before Open, because the grid is fetched while the dialog opens.
        serial = c.serialGrid;
        addressTaken = c.taken;
        warnings.clear();
        CCentralHostResDlg &d = Open(1, Host(L"", L"x"));
        d.NameEdit()->setText(QString::fromWCharArray(c.name));
        if (c.serialGrid)
            d.Grid()->SetValue({{L"M.SerialPort", L"COM1"}, {L"M.BauRate", c.rate}});
        // The master's log grows through all the cases, so this case is judged by the difference.
        const std::size_t sent = Sent(0x2006);
        const bool posted = d.OnBnClickedOk();
        // True at once when a check failed, as nothing was posted; otherwise it waits for the
        // answer.
        ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); })) << c.what;
        if (!c.warning) {
            EXPECT_TRUE(posted) << c.what;
            EXPECT_EQ(Sent(0x2006), sent + 1) << c.what;
            continue;
        }
        EXPECT_FALSE(posted) << c.what;
        EXPECT_EQ(Sent(0x2006), sent) << c.what << ": nothing sent";
        if (*c.warning) {
            EXPECT_EQ(warnings, std::vector<std::wstring>{c.warning}) << c.what;
        }
        EXPECT_NE(d.result(), QDialog::Accepted) << c.what;
    }
}

TEST_F(HostDialog, ARefusalKeepsTheDialogOpenWithTheResultWindow)
{
    refuse = true;
    CCentralHostResDlg &d = Open(2, Host(L"RT_CREATOR.room1", L"Room 1"));
    ASSERT_TRUE(d.OnBnClickedOk());
    // The hook counts instead of opening a window, which would wait for someone to close it.
    ASSERT_TRUE(SpinUntil([&] { return failures == 1; }));
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

// Under a real window manager, the host dialog modal over the main window,
// as the pane runs it: the result window of a change the master refuses is
// mapped above the dialog, where the administrator sees it, not below the
// main window. Skipped without openbox or an X display (the program's _wm
// ctest entry has both).
TEST_F(HostDialog, UnderAWindowManagerARefusedChangesResultWindowIsAboveTheDialog)
{
    // The helper returns the reason why no window manager can be used; an empty string means that
    // one is running.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    // Built here and not through Open, which would replace showResourceFailure and so keep the
    // real result window from appearing.
    dialog = std::make_unique<CCentralHostResDlg>(2, Host(L"RT_CREATOR.room1", L"Room 1")); // its own result window
    dialog->warn = [this](const std::wstring &key) { warnings.push_back(key); };
    dialog->addressTaken = [](const std::wstring &, const std::set<std::wstring> &) { return false; };
    answers = 0;
    QObject::connect(dialog.get(), &CCentralHostResDlg::RequestDone, [this] { ++answers; });
    // Set before show(), since Qt does not apply a new modality to a window that is already
    // visible.
    dialog->setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return answers >= 2 && !dialog->Busy(); }));
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        dialog.get(), &mainWindow,
        [&] {
            {
                // The inner block releases the lock before OK is clicked; the master's handler
                // needs it to answer.
                std::lock_guard<std::mutex> g(lock);
                refuse = true;
            }
            EXPECT_TRUE(dialog->OnBnClickedOk());
        },
        QStringLiteral("central_host_refused_change.png"));
    EXPECT_TRUE(SpinUntil([&] { return !dialog->Busy(); }));
    EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the dialog open";
}

TEST_F(HostDialog, ChannelsComeBackOnlyAfterTheListsOk)
{
    auto host = Host(L"RT_CREATOR.room1", L"Room 1");
    host->light.resize(1);
    CCentralHostResDlg &d = Open(2, host);
    // Makes the same changes as the second hook below but returns false, as Cancel does. The
    // changed name is there to show that nothing beyond the item lists is taken over.
    d.runChannels = [](QWidget *, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
        clone->light.clear();
        clone->curtain.resize(2);
        clone->name = L"not taken";
        return false;
    };
    d.OnBnClickedCentralConfig();
    EXPECT_EQ(host->light.size(), 1u) << "Cancel";
    d.runChannels = [](QWidget *, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
        clone->light.clear();
        clone->curtain.resize(2);
        clone->name = L"not taken";
        return true;
    };
    d.OnBnClickedCentralConfig();
    EXPECT_TRUE(host->light.empty());
    EXPECT_EQ(host->curtain.size(), 2u);
    EXPECT_EQ(host->name, L"Room 1") << "only the item lists";
    // Closing the channel list alters the record in memory only; it goes to the master with the
    // host dialog's own OK.
    EXPECT_EQ(Sent(0x2007), 0u) << "nothing sent before OK";
}

TEST_F(HostDialog, LabelDoubleClicksCopyTheIdOrIdAndName)
{
    CCentralHostResDlg &d = Open(2, Host(L"RT_CREATOR.room1", L"Room 1"));
    auto *label = d.findChild<QLabel *>(QString::number(IDC_HOST_NAME_LABEL));
    ASSERT_TRUE(label);
    // The clipboard function expects a point in the dialog's coordinates, so the label's centre is
    // converted.
    const QPoint on = label->mapTo(&d, label->rect().center());
    d.CopyHostToClipboard(on, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("RT_CREATOR.room1"));
    // With true the id and the name are copied, separated by three tabs.
    d.CopyHostToClipboard(on, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("RT_CREATOR.room1\t\t\tRoom 1"));
    // A point outside the label empties the clipboard, so the text of the last copy does not
    // remain.
    d.CopyHostToClipboard(d.NameEdit()->mapTo(&d, QPoint(2, 2)), false);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

} // namespace
