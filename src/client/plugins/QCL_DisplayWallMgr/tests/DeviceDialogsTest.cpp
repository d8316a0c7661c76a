// The device dialogs of the wall configuration dialog against the fake
// master: the processor dialog's type list, online systems, logins and
// hand-over to the wall dialog.
#include "WallConfigSupport.h"

#include "device_dialogs/ProConfigDlg.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <plexa_os/Secrets.h>

#include <QDragMoveEvent>
#include <QTest>
#include <QTimer>
#include <QDropEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QAbstractButton>

#include <QLabel>
#include <QHeaderView>
#include <QListWidget>

#include <condition_variable>

#include <MsgBoxCapture.h>
#include <gtest/gtest.h>

#include <atomic>

#include <filesystem>
#include <map>
#include <thread>
#include <fstream>

using namespace wallcfg_test;
using wallmgr::CProConfigDlg;

namespace {

namespace fs = std::filesystem;

// The master's processor models and what 0x1009 answers.
class ProConfigTest : public WallConfigFixture {
protected:
    // The handler set here takes over the master's answers for the two codes this dialog's tests
    // steer, 0x2001 (models) and 0x1009 (online systems), and passes other requests on to the base
    // fixture's Handle(). It reads models and systems when a request arrives, so a test may change
    // them between two requests, while the dialog is not busy, and the next answer carries the new
    // values.
    void SetUp() override
    {
        // The base fixture comes first because master, which gets its handler below, is set up
        // there.
        WallConfigFixture::SetUp();
        // The process id and the test's name make the folder distinct per test and per process, so
        // test programs running side by side do not share a configuration file or a key file.
        dir = fs::temp_directory_path() / ("proconfig_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an aborted run with the same process id would bring in stored
        // logins or an old key; it is removed before the empty one is made.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the dialog finds a complete, empty configuration.
        std::ofstream(dir / "ServiceMgrConfig.xml") << "<?xml version=\"1.0\"?><result><config/></result>";
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2001) {
                std::wstring list;
                for (const auto &m : models)
                    list += L"<item><model>" + m + L"</model></item>";
                return fake::Reply(0, L"<record><item type=\"RT_PROCESSOR\"><list>" + list +
                                          L"</list></item></record>");
            }
            // The body is recorded before the answer is chosen, so a held, refused or failed
            // request still counts in systemRequests. The checks then run in a fixed order: hold,
            // systemsAnswer, systemsRefused, and last the normal answer with the systems text.
            if (r.header.code == 0x1009) {
                std::unique_lock<std::mutex> g(lock);
                systemRequests.push_back(r.body);
                // Waiting on the condition variable gives up the mutex, which lets
                // ReleaseSystems() take it from the test's thread. The predicate is tested before
                // the first wait, so a release that comes ahead of the request is not lost.
                if (holdSystems) // the master still asking the processor, until the test lets it answer
                    systemsReleased.wait(g, [this] { return releaseSystems; });
                // A code set in systemsAnswer goes out as it stands and has precedence over
                // systemsRefused. Both carry an empty body, so the dialog gets no list of systems
                // with them.
                if (systemsAnswer != 0)
                    return fake::Reply(systemsAnswer, L"", L"E.1");
                if (systemsRefused)
                    return fake::Reply(0x25, L"", L"E.1");
                return fake::Reply(0, L"<record>" + systems + L"</record>");
            }
            return Handle(r);
        });
    }
    // The order matters: a handler still waiting is let go first, then the processor dialog goes
    // before the base fixture is taken down, because it was built on *dlg. The folder is removed
    // last, when the dialog that was given its files is gone.
    void TearDown() override
    {
        ReleaseSystems(); // a held answer never outlives its test
        pro.reset();
        WallConfigFixture::TearDown();
        fs::remove_all(dir);
    }
    // Opens the processor dialog on the wall dialog, which is opened first if the test has none
    // yet, and returns once the dialog's opening request is answered. A second call builds a new
    // dialog on the same files before the old one is destroyed, which is how tests check what a
    // reopened dialog shows. The default argument stands for a new processor, a filled one for an
    // edited row.
    CProConfigDlg &OpenPro(PRO_CONFIG edited = {})
    {
        if (!dlg)
            Open(0);
        pro = std::make_unique<CProConfigDlg>(*dlg, std::move(edited));
        // The file paths and the two callbacks are replaced before show(), so the shown dialog
        // works on the test's folder and its notices land in lists instead of boxes that would
        // wait for a click.
        pro->configFile = dir / "ServiceMgrConfig.xml";
        pro->keyFile = dir / "secret.key";
        pro->message = [this](const std::wstring &key) { messages.push_back(key); };
        pro->showFailure = [this](std::uint64_t code) { failures.push_back(code); };
        pro->show();
        EXPECT_TRUE(SpinUntil([&] { return !pro->Busy(); }));
        return *pro;
    }
    // Chooses a type as the operator would. Setting the index from code does not send the combo
    // box's activated signal, and choosing the current entry again sends no change at all, so
    // OnTypeChanged() is called by hand. It resets the type's fields; address, port, rows, columns
    // and login have to be typed after this call. The ASSERT leaves only this helper, not the
    // calling test.
    void SelectType(const QString &text)
    {
        const int i = pro->TypeList()->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        pro->TypeList()->setCurrentIndex(i);
        pro->OnTypeChanged();
    }
    // Asks the processor's systems; where no address was typed, the
    // processor's address 127.0.0.1 is typed first (0.0.0.0 asks nothing).
    void GetSystems()
    {
        std::uint8_t a = 0, b = 0, c = 0, d = 0;
        pro->Address()->GetAddress(a, b, c, d);
        if ((a | b | c | d) == 0)
            pro->Address()->SetAddress(127, 0, 0, 1);
        // The request runs on after this call returns, so the helper spins until the dialog is
        // free; list, messages and failures may be read after that.
        pro->OnGetOnlineSystems();
        ASSERT_TRUE(SpinUntil([&] { return !pro->Busy(); }));
    }
    // Three distinct models, in the order the master tells them. The test of the add button waits
    // for a count of 3, so a change here must be made there too.
    std::vector<std::wstring> models{L"ORV 600T", L"ORV 620T", L"XYZ-1"};
    // The item elements of the 0x1009 answer, put inside its record element. Empty means a
    // successful answer that names no system, which is a different case from a refusal.
    std::wstring systems;
    // Answers 0x1009 with the code 0x25, unless systemsAnswer holds another one.
    bool systemsRefused = false;
    // Set: the systems' answer waits for ReleaseSystems().
    bool holdSystems = false;
    // Guarded by lock and not set back within a test: once released, later requests are answered
    // at once even with holdSystems still set.
    bool releaseSystems = false;
    std::condition_variable systemsReleased;
    // The flag changes under the mutex the waiting handler tests it with, so the wake-up cannot
    // fall between its test and its wait. TearDown() calls this in every test, also where nothing
    // is held.
    void ReleaseSystems()
    {
        std::lock_guard<std::mutex> g(lock);
        releaseSystems = true;
        systemsReleased.notify_all();
    }
    // The whole 64-bit answer code for 0x1009; 0 leaves the answer to systemsRefused and systems.
    std::uint64_t systemsAnswer = 0;
    // The bodies of the 0x1009 requests in order of arrival, appended under lock by the handler.
    // Tests read them once the dialog is no longer busy.
    std::vector<std::wstring> systemRequests;
    fs::path dir;
    std::unique_ptr<CProConfigDlg> pro;
    // The text keys the dialog hands to its message callback, not translated texts, so comparisons
    // hold in any language.
    std::vector<std::wstring> messages;
    // The codes given to showFailure. Input notices go to messages instead, so a test can tell by
    // the list which way a refusal was shown.
    std::vector<std::uint64_t> failures;
};

// The counterpart of the seeded type below: for XYZ-1 a successful but empty answer leaves the
// list empty, so Apply has no system to hand over and stops with the notice. The count of 0x2007
// requests shows that it stopped before the wall dialog was involved.
TEST_F(ProConfigTest, NotSeededTypeWithoutSystemsOffersNothing)
{
    OpenPro();
    SelectType(QStringLiteral("XYZ-1"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    GetSystems();
    EXPECT_EQ(pro->SystemList()->count(), 0);
    pro->OnApply();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"IDS_STR_SELECTONLINESYSTEM");
    EXPECT_EQ(Requests(0x2007), 0u) << "nothing handed to the wall dialog";
}

TEST_F(ProConfigTest, SeededTypeOffersHostSystemAndSplitsResolution)
{
    OpenPro();
    ASSERT_EQ(pro->TypeList()->currentText(), QStringLiteral("ORV 600T"));
    pro->Address()->SetAddress(10, 1, 2, 3);
    pro->PortEdit()->setText(QStringLiteral("5000"));
    GetSystems();
    ASSERT_EQ(pro->SystemList()->count(), 1);
    EXPECT_EQ(pro->SystemList()->itemText(0), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(pro->SystemConfigs()[0].commVersion, L"1.0");
    EXPECT_NE(pro->Details()->toPlainText().indexOf(QStringLiteral("1.0")), -1);
    EXPECT_EQ(systemRequests.size(), 1u);
    EXPECT_NE(systemRequests[0].find(L"ORV 600T://10.1.2.3:5000"), std::wstring::npos);

    // The master's answer replaces the seed; rows 0 keep the height, two
    // columns halve the width.
    systems = L"<item sysid=\"S1\" protocolVer=\"2.1\" width=\"3840\" height=\"2160\"/>";
    pro->RowsEdit()->setText(QStringLiteral("0"));
    pro->ColumnsEdit()->setText(QStringLiteral("2"));
    GetSystems();
    // Still one entry: the system the master names takes the place of the one offered for the
    // empty answer and is not added to it.
    ASSERT_EQ(pro->SystemConfigs().size(), 1u);
    const PRO_CONFIG &c = pro->SystemConfigs()[0];
    EXPECT_EQ(c.sysId, L"S1");
    // 3840 over 2 columns is 1920. The typed 0 rows is no divisor, so the height stays 2160, and
    // the 0 itself is kept in rows.
    EXPECT_EQ(c.unitWidth, 1920);
    EXPECT_EQ(c.unitHeight, 2160);
    EXPECT_EQ(c.rows, 0);
    EXPECT_EQ(c.columns, 2);
}

// The Q Series tells each screen's mosaic and whole size: the dialog shows
// its units (1 x 2 of 1920 x 1080 for a 3840 x 1080 screen), not the typed
// rows and columns, and a version where the processor names none.
TEST_F(ProConfigTest, AQSeriesScreenKeepsTheRowsAndColumnsTheProcessorReports)
{
    // Added before OpenPro(), because the dialog fetches the list of types while it opens.
    models.push_back(L"Q Series");
    OpenPro();
    SelectType(QStringLiteral("Q Series"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    pro->PortEdit()->setText(QStringLiteral("15606"));
    pro->RowsEdit()->setText(QStringLiteral("2"));
    pro->ColumnsEdit()->setText(QStringLiteral("2"));
    // Reported are 1 row and 2 columns, typed are 2 and 2. The reported ones give 3840 / 2 = 1920
    // by 1080 / 1 = 1080; the typed ones would give a height of 1080 / 2 = 540, which is why the
    // details are searched for "540" below.
    systems = L"<item sysid=\"1\" row=\"1\" column=\"2\" width=\"3840\" height=\"1080\"/>";
    GetSystems();
    ASSERT_EQ(pro->SystemConfigs().size(), 1u);
    const PRO_CONFIG &c = pro->SystemConfigs()[0];
    EXPECT_EQ(c.rows, 1);
    EXPECT_EQ(c.columns, 2);
    EXPECT_EQ(c.unitWidth, 1920);
    EXPECT_EQ(c.unitHeight, 1080);
    EXPECT_EQ(c.commVersion, L"1.0");
    const QString details = pro->Details()->toPlainText();
    EXPECT_NE(details.indexOf(QStringLiteral("1920")), -1) << details.toStdString();
    EXPECT_EQ(details.indexOf(QStringLiteral("540")), -1) << details.toStdString();
    EXPECT_NE(details.indexOf(QStringLiteral(": 1.0")), -1) << details.toStdString();

    // A screen that tells no mosaic takes the typed layout.
    systems = L"<item sysid=\"1\" width=\"3840\" height=\"2160\"/>";
    GetSystems();
    ASSERT_EQ(pro->SystemConfigs().size(), 1u);
    // With no row and column in the answer the typed 2 by 2 applies: 2160 / 2 rows = 1080.
    EXPECT_EQ(pro->SystemConfigs()[0].rows, 2);
    EXPECT_EQ(pro->SystemConfigs()[0].unitHeight, 1080);
}

// Every button and label of the processor dialog holds its whole text in
// the language shown ("Get online systems", "Save and close" were cut).
TEST_F(ProConfigTest, EveryButtonAndLabelHoldsItsWholeText)
{
    OpenPro();
    int checked = 0;
    for (QWidget *w : pro->findChildren<QWidget *>()) {
        QString text;
        int room = 0;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            text = b->text();
            room = b->width() - 6; // the skinned button's inner margins
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            text = l->text();
            room = l->contentsRect().width();
        }
        // isVisibleTo() asks whether the widget would show together with the dialog, so controls
        // the dialog has hidden on purpose are left out.
        if (text.isEmpty() || !w->isVisibleTo(pro.get()))
            continue;
        ++checked;
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
    }
    // Without a lower limit the test would also pass if the search found no widgets.
    EXPECT_GE(checked, 10);
}

// The read-only details take the skin's dark box, as the lists beside them.
TEST_F(ProConfigTest, TheDetailsBoxIsDarkAsTheListsBesideIt)
{
    OpenPro();
    pro->Details()->setPlainText(QStringLiteral("System id: 1"));
    const QImage box = pro->Details()->grab().toImage();
    // Eight pixels in from the lower right corner is clear of the frame and of the single line of
    // text at the top, so the pixel is plain background.
    const QColor inside = box.pixelColor(box.width() - 8, box.height() - 8);
    EXPECT_LT(inside.lightness(), 100) << inside.name().toStdString();
    const QColor text = pro->Details()->palette().color(QPalette::Text);
    EXPECT_GT(text.lightness(), inside.lightness() + 80) << "light text on the dark box";
}

// Each type is offered once, whatever the master's list repeats.
TEST_F(ProConfigTest, EachTypeIsListedOnce)
{
    models = {L"ORV 600T", L"SimProcessor", L"SimProcessor", L"ORV 600T"};
    OpenPro();
    EXPECT_EQ(pro->TypeList()->count(), 2);
    EXPECT_GE(pro->TypeList()->findText(QStringLiteral("SimProcessor")), 0);
}

// The address 0.0.0.0 (the fields' default, also after a change of type)
// names no processor: "Get online systems" there asks nothing and says why.
TEST_F(ProConfigTest, NoAddressAsksNothingAndSaysWhy)
{
    OpenPro();
    SelectType(QStringLiteral("ORV 600T"));
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro->Busy(); }));
    EXPECT_TRUE(systemRequests.empty()) << "nothing asked at 0.0.0.0";
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_ERROR_PROCESSORADDRESS"});
    EXPECT_EQ(pro->SystemList()->count(), 0);
    // The same dialog then asks once at a real address, which shows that the refusal left it
    // usable and that the missing request was due to the address.
    pro->Address()->SetAddress(10, 1, 2, 3);
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro->Busy(); }));
    EXPECT_EQ(systemRequests.size(), 1u);
}

// The type on show is the ORV 600T, which gets a system of its own on an empty answer. A refused
// request must not do that: the list stays empty, and the code goes to showFailure once.
TEST_F(ProConfigTest, FailedRequestShowsFailureAndKeepsList)
{
    OpenPro();
    systemsRefused = true;
    GetSystems();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(pro->SystemList()->count(), 0);
    EXPECT_TRUE(pro->GetSystemsButton()->isEnabled()) << "the button is given back after the answer";
}

// A processor that does not answer the master's log-in: the dialog waits
// for the master's answer past the master's own asking (which takes some
// seconds), shows the processor's failure, not a master's silence, and
// names the processor's address.
TEST_F(ProConfigTest, AProcessorsTimeOutIsShownAsTheProcessorsWithItsAddress)
{
    OpenPro();
    SelectType(QStringLiteral("ORV 600T"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    pro->PortEdit()->setText(QStringLiteral("15701"));
    // The cast to 64 bits comes before the shift, as shifting a 32-bit value by 32 is undefined.
    // The result is 0x0002000100001002, and the test expects it back whole, upper half included.
    const std::uint64_t processorTimedOut = (std::uint64_t(0x20001) << 32) | 0x1002;
    // Hold and answer are set before the request goes out, because the handler reads them when it
    // arrives.
    holdSystems = true;
    systemsAnswer = processorTimedOut;
    pro->OnGetOnlineSystems();
    // The dialog gave up at 3 s while the master still asked the processor:
    // no failure may come before the master's answer, well past that.
    EXPECT_FALSE(SpinUntil([&] { return !failures.empty() || !pro->Busy(); }, 3500))
        << "the dialog gave up before the master answered";
    ReleaseSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro->Busy(); }, 30000));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front(), processorTimedOut) << std::hex << failures.front();
    // The text is built from the language text with host and port filled in, and the next line
    // checks the address itself, so a text without a place for it would be noticed.
    EXPECT_EQ(pro->FailureText(), ui::FormatLangText(Text(L"IDS_STR_PROCESSORSYSTEMSFAILED"), {L"127.0.0.1:15701"}));
    EXPECT_NE(pro->FailureText().find(L"127.0.0.1:15701"), std::wstring::npos);
}

// The processor's failure, shown in the dialog's own box: captioned as its
// other notices ("Information"), not with the dialog's name.
TEST_F(ProConfigTest, TheProcessorsFailureBoxIsCaptionedAsTheOtherNotices)
{
    OpenPro();
    SelectType(QStringLiteral("ORV 600T"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    pro->PortEdit()->setText(QStringLiteral("15701"));
    systemsAnswer = (std::uint64_t(0x20001) << 32) | 0x1002;
    // With no callback set the dialog falls back to its own message box, whose caption is the
    // subject here.
    pro->showFailure = nullptr;
    pro->OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro->Busy(); }, 30000));
    CMsgBoxDlg *box = nullptr;
    // The box is not handed to the caller, so it is looked for among the application's top-level
    // windows until a visible one turns up.
    ASSERT_TRUE(SpinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<CMsgBoxDlg *>(w); b && b->isVisible())
                box = b;
        return box != nullptr;
    }));
    EXPECT_EQ(box->windowTitle().toStdWString(), Text(L"IDS_INFORMATION"));
    EXPECT_NE(box->windowTitle().toStdWString(), pro->windowTitle().toStdWString());
    EXPECT_NE(box->ShownText().find(L"127.0.0.1:15701"), std::wstring::npos);
    // The box is closed by the test so that it is not left open when the dialog under it is
    // destroyed.
    box->close();
}

// The first type, ORV 600T, takes no login: its edits are disabled, and a name put in from code
// must not reach the request either. The ORV 620T enables both, and the values then go out as
// Username= and Password= pairs. Each request is looked at by its index, so the count is asserted
// before the body is read.
TEST_F(ProConfigTest, LoginEditsOnlyForLoginTypesAndNeverSentOtherwise)
{
    OpenPro();
    EXPECT_FALSE(pro->UserEdit()->isEnabled());
    EXPECT_FALSE(pro->PasswordEdit()->isEnabled());
    pro->UserEdit()->setText(QStringLiteral("ghost"));
    GetSystems();
    ASSERT_EQ(systemRequests.size(), 1u);
    EXPECT_EQ(systemRequests[0].find(L"ghost"), std::wstring::npos);
    EXPECT_EQ(systemRequests[0].find(L"Username"), std::wstring::npos);
    SelectType(QStringLiteral("ORV 620T"));
    EXPECT_TRUE(pro->UserEdit()->isEnabled());
    EXPECT_TRUE(pro->PasswordEdit()->isEnabled());
    EXPECT_EQ(pro->PasswordEdit()->echoMode(), QLineEdit::Password);
    pro->UserEdit()->setText(QStringLiteral("admin"));
    pro->PasswordEdit()->setText(QStringLiteral("pw"));
    GetSystems();
    ASSERT_EQ(systemRequests.size(), 2u);
    EXPECT_NE(systemRequests[1].find(L"Username=admin"), std::wstring::npos);
    EXPECT_NE(systemRequests[1].find(L"Password=pw"), std::wstring::npos);
}

// The login travels as key=value pairs joined by "&", so either sign inside a name would start or
// split a pair. Each of the two names is refused before a request is made and reported through
// showFailure, giving two failures and no request.
TEST_F(ProConfigTest, LoginTextThatWouldAddKeysIsRefusedBeforeSending)
{
    OpenPro();
    SelectType(QStringLiteral("ORV 620T"));
    for (const QString &bad : {QStringLiteral("ad&min"), QStringLiteral("a=b")}) {
        pro->UserEdit()->setText(bad);
        GetSystems();
    }
    EXPECT_TRUE(systemRequests.empty()) << "nothing reached the master";
    EXPECT_EQ(failures.size(), 2u) << "the refusal shows the failure window";
}

// Follows a login through OK, the configuration file and a reopened dialog. The items are named
// after the model without its blank, ORV620T_USERNAME and ORV620T_PASSWORD; the name is stored as
// typed and the password sealed. The second dialog can show it again because it gets the same key
// file.
TEST_F(ProConfigTest, OkKeepsLoginWithSealedPasswordAndReopenShowsIt)
{
    systems = L"<item sysid=\"S1\" protocolVer=\"2\" width=\"1920\" height=\"1080\"/>";
    OpenPro();
    SelectType(QStringLiteral("ORV 620T"));
    pro->UserEdit()->setText(QStringLiteral("admin"));
    pro->PasswordEdit()->setText(QStringLiteral("s3cret"));
    GetSystems();
    ASSERT_EQ(pro->SystemList()->count(), 1);
    pro->OnOK();
    // OnOK() hands the processor to the wall dialog, whose request goes on after the call; Idle()
    // waits for it to end before file and request counts are read.
    ASSERT_TRUE(Idle());
    const std::wstring file = (dir / "ServiceMgrConfig.xml").wstring();
    std::wstring user, password;
    configitems::ReadConfigItemAt(file, L"ORV620T_USERNAME", L"", user);
    configitems::ReadConfigItemAt(file, L"ORV620T_PASSWORD", L"", password);
    EXPECT_EQ(user, L"admin");
    // rfind with start 0 matches only at the beginning, so the prefix has to open the value.
    EXPECT_EQ(password.rfind(L"enc1:", 0), 0u) << "the password is kept as a secret-box text";
    EXPECT_EQ(password.find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(Requests(0x2006), 1u) << "the new processor is added";

    OpenPro();
    SelectType(QStringLiteral("ORV 620T"));
    EXPECT_EQ(pro->UserEdit()->text(), QStringLiteral("admin"));
    EXPECT_EQ(pro->PasswordEdit()->text(), QStringLiteral("s3cret"));

    // A value that does not decrypt (altered, or written in the clear) reads as empty.
    for (const std::wstring &bad : {password.substr(0, password.size() - 2) + L"AA", std::wstring(L"plain")}) {
        ASSERT_TRUE(configitems::WriteConfigItemValueAt(file, L"ORV620T_PASSWORD", bad));
        OpenPro();
        SelectType(QStringLiteral("ORV 620T"));
        EXPECT_EQ(pro->PasswordEdit()->text(), QString());
        EXPECT_EQ(pro->UserEdit()->text(), QStringLiteral("admin"));
    }
}

// The edited row's values come up in the fields at once, but its system can be chosen only after
// the systems have been fetched. The stored id SYS-b and the listed sys-B differ in case alone and
// must meet. Leaving the row's type drops its values in favour of the defaults: 2 rows, port 0 and
// address 0.0.0.0.
TEST_F(ProConfigTest, EditingPreselectsTypeFieldsAndSystem)
{
    systems = L"<item sysid=\"A\"/><item sysid=\"sys-B\"/>";
    PRO_CONFIG edited;
    edited.model = L"XYZ-1";
    edited.host = L"10.0.0.9";
    edited.port = 37000; // five digits, kept whole
    edited.rows = 3;
    edited.columns = 4;
    edited.sysId = L"SYS-b";
    OpenPro(edited);
    EXPECT_EQ(pro->TypeList()->currentText(), QStringLiteral("XYZ-1"));
    EXPECT_EQ(pro->Address()->Text(), L"10.0.0.9");
    EXPECT_EQ(pro->PortEdit()->text(), QStringLiteral("37000"));
    EXPECT_EQ(pro->RowsEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(pro->ColumnsEdit()->text(), QStringLiteral("4"));
    GetSystems();
    EXPECT_EQ(pro->SystemList()->currentText(), QStringLiteral("sys-B")) << "found by its beginning, any case";
    // Another type shows the defaults.
    SelectType(QStringLiteral("ORV 600T"));
    EXPECT_EQ(pro->RowsEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(pro->PortEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(pro->Address()->Text(), L"0.0.0.0");
    EXPECT_EQ(pro->SystemList()->count(), 0) << "a type change empties the systems";
}

// The row arrives with a mask of six stars in place of its password. Taking the selection hands
// the mask on unchanged as long as the password edit was not typed into, and the new text once it
// was.
TEST_F(ProConfigTest, AStoredPasswordGoesBackMaskedUnlessTypedAgain)
{
    systems = L"<item sysid=\"S1\"/>";
    PRO_CONFIG edited;
    edited.model = L"ORV 620T";
    edited.host = L"127.0.0.1";
    edited.extra = {{L"Username", L"admin"}, {L"Password", L"******"}};
    OpenPro(edited);
    ASSERT_EQ(pro->TypeList()->currentText(), QStringLiteral("ORV 620T"));
    pro->UserEdit()->setText(QStringLiteral("admin"));
    GetSystems();
    PRO_CONFIG taken;
    ASSERT_TRUE(pro->TakeSelected(taken, false));
    // The lookup adds an empty value for a missing key, so a dropped password would fail the
    // comparison and not pass unseen.
    EXPECT_EQ(taken.extra[L"Password"], L"******");
    pro->PasswordEdit()->setText(QStringLiteral("new"));
    ASSERT_TRUE(pro->TakeSelected(taken, false));
    EXPECT_EQ(taken.extra[L"Password"], L"new");
}

// Apply hands on the chosen system and, after it, every other system the
// wall's processor map holds for the same processor (model and host).
TEST_F(ProConfigTest, ApplyAddsTheOtherSystemsOfTheSameProcessorFromTheWallsMap)
{
    auto second = Processor(L"ORV 600T-10.1.2.3", L"ORV 600T", L"10.1.2.3");
    second->strsysid = L"S2";
    second->ctrlstring = L"ORV 600T://10.1.2.3:5000/SysId=S2";
    AddLocal(RT_PROCESSOR, second);
    auto other = Processor(L"ORV 600T-10.9.9.9", L"ORV 600T", L"10.9.9.9");
    other->strsysid = L"S3";
    other->ctrlstring = L"ORV 600T://10.9.9.9:5000/SysId=S3";
    AddLocal(RT_PROCESSOR, other);
    systems = L"<item sysid=\"S1\" protocolVer=\"2\" width=\"3840\" height=\"1080\"/>";
    OpenPro();
    SelectType(QStringLiteral("ORV 600T"));
    pro->Address()->SetAddress(10, 1, 2, 3);
    pro->PortEdit()->setText(QStringLiteral("5000"));
    GetSystems();
    ASSERT_EQ(pro->SystemList()->count(), 1);
    // Set before OnApply(), because the wall dialog takes the reply as soon as it asks.
    answers = {ui::IDYES}; // the address is the stored processor's: asked first
    pro->OnApply();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(asked.size(), 1u);
    const auto stored = RequestsOf(0x2007);
    ASSERT_EQ(stored.size(), 1u);
    const auto records = RequestResources(stored[0].body);
    ASSERT_EQ(records.size(), 1u);
    auto processor = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(records.front());
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->strsysid, L"S1") << "the chosen system first";
    ASSERT_EQ(processor->lstdisplaydev.size(), 1u) << "the map's other system of this processor, not another host's";
    EXPECT_EQ(processor->lstdisplaydev.front().strsysid, L"S2");
    EXPECT_TRUE(pro->isVisible()) << "Apply keeps the dialog open";
}

// "Add/Change" at an address and port a stored processor has: unless the
// dialog was opened on that processor's row and its type stays, the wall
// dialog names the processor and asks, saying a change of type; "No"
// changes nothing and keeps the processor dialog open with what was entered.
TEST_F(ProConfigTest, AnAddressInUseNamesItsProcessorAndAsksBeforeChangingIt)
{
    auto demo = Processor(L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1");
    demo->name = L"Demo processor";
    demo->strsysid = L"S1";
    demo->ctrlstring = L"ORV 600T://127.0.0.1:15700/SysId=S1";
    AddLocal(RT_PROCESSOR, demo);
    models = {L"ORV 600T", L"ORV 300T"};
    systems = L"<item sysid=\"S1\" protocolVer=\"2\" width=\"3840\" height=\"1080\"/>";
    PRO_CONFIG demoRow;
    demoRow.model = L"ORV 600T";
    demoRow.host = L"127.0.0.1";
    demoRow.port = 15700;
    demoRow.sysId = L"S1";
    const std::wstring address = L"127.0.0.1:15700";
    // The first sentence is common to the three questions; each case adds its own second sentence,
    // about the processor alone or about the change of its type.
    const std::wstring named = ui::FormatLangText(Text(L"IDS_STR_ADDRESSINUSE"), {address, L"Demo processor", L"ORV 600T"});
    // One way into the question: onTheRow says whether the dialog is opened on the stored
    // processor's row, answer is what the operator replies, and stored whether a 0x2007 request
    // must follow. In the first case the reply is prepared but must not be asked for.
    struct Case {
        const char *name;
        bool onTheRow;
        QString type;
        int answer;
        std::wstring question; // empty: none
        bool stored;
    } cases[] = {
        {"its own row, its type", true, QStringLiteral("ORV 600T"), ui::IDYES, L"", true},
        {"another row, its type, yes", false, QStringLiteral("ORV 600T"), ui::IDYES,
         named + L" " + Text(L"IDS_STR_CHANGETHATPROCESSOR"), true},
        {"another type, no", false, QStringLiteral("ORV 300T"), ui::IDNO,
         named + L" " + ui::FormatLangText(Text(L"IDS_STR_CHANGETHATPROCESSORTYPE"), {L"ORV 600T", L"ORV 300T"}), false},
        {"its own row, another type, yes", true, QStringLiteral("ORV 300T"), ui::IDYES,
         named + L" " + ui::FormatLangText(Text(L"IDS_STR_CHANGETHATPROCESSORTYPE"), {L"ORV 600T", L"ORV 300T"}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answers = {c.answer};
        OpenPro(c.onTheRow ? demoRow : PRO_CONFIG{});
        // The type is chosen before address and port are typed, since a change of type sets both
        // back to their defaults.
        SelectType(c.type);
        pro->Address()->SetAddress(127, 0, 0, 1);
        pro->PortEdit()->setText(QStringLiteral("15700"));
        GetSystems();
        ASSERT_EQ(pro->SystemList()->count(), 1);
        // Requests() counts over the whole test, so each case compares with the count just before
        // its OnOK().
        const std::size_t stores = Requests(0x2007);
        pro->OnOK();
        ASSERT_TRUE(Idle());
        if (c.question.empty())
            EXPECT_TRUE(asked.empty());
        else
            EXPECT_EQ(asked, std::vector<std::wstring>{c.question});
        EXPECT_EQ(Requests(0x2007), stores + (c.stored ? 1 : 0));
        EXPECT_EQ(pro->isVisible(), !c.stored) << "a No keeps the processor dialog open";
        if (c.stored) {
            const auto sent = RequestResources(RequestsOf(0x2007).back().body);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent.front()->oid, L"RT_PROCESSOR.demo") << "the processor there is changed";
            EXPECT_EQ(sent.front()->name, L"Demo processor");
            EXPECT_EQ(dynamic_cast<BASE_PROCESSOR_RESOURCE &>(*sent.front()).model, c.type.toStdWString());
        }
        // The processor dialog goes before the wall dialog it was built on. With dlg empty, the
        // next OpenPro() opens a new wall dialog, and with storedProcessors cleared it does not
        // start from what this case stored.
        pro.reset();
        storedProcessors.clear();
        demo->model = L"ORV 600T"; // each case starts from the ORV 600T
        dlg.reset();
    }
}

// The question at an address in use, as the skinned box shows it: captioned
// "Confirm", as every question of the wall configuration is; a notice keeps
// the notice caption.
TEST_F(ProConfigTest, TheQuestionAtAnAddressInUseIsCaptionedConfirm)
{
    auto demo = Processor(L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1");
    demo->name = L"Demo processor";
    demo->strsysid = L"S1";
    demo->ctrlstring = L"ORV 600T://127.0.0.1:15700/SysId=S1";
    AddLocal(RT_PROCESSOR, demo);
    models = {L"ORV 600T"};
    systems = L"<item sysid=\"S1\" protocolVer=\"2\" width=\"3840\" height=\"1080\"/>";
    OpenPro();
    // Without the ask callback the wall dialog shows its own message box, so caption and text can
    // be read from it.
    dlg->ask = nullptr; // the dialog's own box
    SelectType(QStringLiteral("ORV 600T"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    pro->PortEdit()->setText(QStringLiteral("15700"));
    GetSystems();
    QString title, text;
    // The box is answered from a timer because it comes up inside OnOK(), before the test's next
    // statement. The timer has to be started before that call, and its ticks are handled while the
    // box is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                title = box->windowTitle();
                // simplified() turns line breaks and runs of blanks into single blanks, so the
                // search for the name does not depend on how the box wraps its text.
                text = QString::fromStdWString(box->ShownText()).simplified();
                // Stopped before the click, so that no later tick handles a second box or clicks
                // this one again.
                poll.stop();
                box->Button(CMsgBoxDlg::kNo)->click();
                return;
            }
    });
    poll.start();
    const std::size_t stores = Requests(0x2007);
    pro->OnOK();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(text.contains(QStringLiteral("Demo processor"))) << text.toStdString();
    EXPECT_EQ(title, QStringLiteral("Confirm"));
    EXPECT_EQ(Requests(0x2007), stores) << "No changes nothing";
    // The caption follows from the box's flags: the question icon gives "Confirm", a plain OK box
    // "Information".
    EXPECT_EQ(wallmgr::CWallConfigDlg::BoxCaption(ui::MB_OK), L"Information");
    EXPECT_EQ(wallmgr::CWallConfigDlg::BoxCaption(ui::MB_OK | ui::MB_ICONQUESTION), L"Confirm");
}

// A refusal of the processor dialog, as the skinned box shows it: a notice
// captioned "Information".
TEST_F(ProConfigTest, ARefusalIsCaptionedInformation)
{
    OpenPro();
    pro->message = nullptr; // the dialog's own box
    SelectType(QStringLiteral("XYZ-1"));
    pro->Address()->SetAddress(127, 0, 0, 1);
    GetSystems();
    const uitest::SeenBox told = uitest::NextBox([&] { pro->OnApply(); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(told.shown);
    EXPECT_EQ(told.caption, L"Information");
    EXPECT_EQ(told.text, wallmgr::Text(L"IDS_STR_SELECTONLINESYSTEM"));
    EXPECT_EQ(Requests(0x2007), 0u);
}

// Checks two plain functions without dialog or master. The four outputs lie on .2, .3, .2 and an
// empty address; all four are kept in the configuration, and ProConfigOnFirstHost() then keeps the
// two on .2, the address of the first. The echo address and port are cleared while the port 9
// stays.
TEST(ProConfigRecords, SystemOnTwoHostsGoesOnWithFirstHostOnly)
{
    PRO_CONFIG base;
    base.model = L"M";
    base.host = L"10.0.0.1";
    base.port = 9;
    base.echoIp = L"10.0.0.50";
    base.echoPort = 4;
    PRO_ONLINESYS s;
    s.sysid = L"S";
    s.display = {{L"10.0.0.2", L"o1", 0, 0, 1}, {L"10.0.0.3", L"o2", 0, 1, 2}, {L"10.0.0.2", L"", 1, 0, 3},
                 {L"", L"", 1, 1, 4}};
    const auto configs = wallmgr::ProConfigsOfSystems(base, {s});
    ASSERT_EQ(configs.size(), 1u);
    const auto &devs = configs[0].devices;
    ASSERT_EQ(devs.size(), 4u);
    // The third output has an address but no text and the fourth has neither, so the two fallbacks
    // are seen apart. The devices are reached by std::next, counted from 0.
    EXPECT_EQ(std::next(devs.begin(), 2)->ip, L"10.0.0.2") << "an empty second text takes the address";
    EXPECT_EQ(std::next(devs.begin(), 3)->host, L"10.0.0.1") << "an empty address takes the host";
    const PRO_CONFIG out = wallmgr::ProConfigOnFirstHost(configs[0]);
    EXPECT_EQ(out.host, L"10.0.0.2");
    EXPECT_EQ(out.devices.size(), 2u);
    EXPECT_TRUE(out.echoIp.empty());
    EXPECT_EQ(out.echoPort, 0);
    EXPECT_EQ(out.port, 9u);
    PRO_CONFIG none = configs[0];
    none.devices.clear();
    EXPECT_EQ(wallmgr::ProConfigOnFirstHost(none).host, L"10.0.0.1") << "no devices: unchanged";
}

// Takes the operator's way through the add button, where the wall dialog creates and owns the
// processor dialog. A new processor goes out as 0x2006, the code for adding, and not as the 0x2007
// of a stored one; the devices table then shows its one row.
TEST_F(ProConfigTest, AddButtonOpensDialogAndOkStoresOneRow)
{
    systems = L"<item sysid=\"S1\" protocolVer=\"2\" width=\"3840\" height=\"1080\"/>";
    Open(0);
    ASSERT_EQ(dlg->Kind(), wallmgr::CfgKind::Processor);
    dlg->OnAddDevice();
    CProConfigDlg *opened = dlg->ProConfigDialog();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isModal());
    // The dialog is made by OnAddDevice() and not by OpenPro(), so the test waits here itself
    // until the request has ended and the three models are listed.
    ASSERT_TRUE(SpinUntil([&] { return !opened->Busy() && opened->TypeList()->count() == 3; }));
    // Set only now, as the dialog did not exist earlier. An unexpected notice then ends up in the
    // list checked at the end instead of in a box.
    opened->message = [this](const std::wstring &key) { messages.push_back(key); };
    opened->Address()->SetAddress(127, 0, 0, 1);
    opened->OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !opened->Busy(); }));
    ASSERT_EQ(opened->SystemList()->count(), 1);
    opened->OnOK();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Requests(0x2006), 1u) << "the new processor is added";
    EXPECT_EQ(Requests(0x2007), 0u);
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    EXPECT_TRUE(messages.empty());
}

} // namespace

// ---- The display-device window and the drop of its outputs ----------------------------------------

namespace {

using wallmgr::CProDisplayDevDlg;
using wallmgr::ProOutputDragData;

// One processor with two systems for the list and drop tests. Its own system S0 covers 2 by 2
// cells and begins at column 1, row 0; S2 hangs in lstdisplaydev. A new object is made on each
// call, so a test may change its copy.
std::shared_ptr<PROCESSOR_RESOURCE> OutputsProcessor()
{
    auto p = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 2, 2);
    p->strsysid = L"S0";
    p->ctrlstring = L"ORV 600T://127.0.0.1:5000/SysId=S0";
    p->beginindex = {1, 0};
    // Positions count along the rows. With two columns, out-before at (0, 0) is position 0 and the
    // beginning at (1, 0) is position 1, so out-before is left out. out-a is 1, out-c at column 0
    // of row 1 is 2 and out-b is 3, and these stay. The names are deliberately not in the order of
    // the list.
    p->display = {Output(1, 0, 1, L"out-c"), Output(2, 0, 0, L"out-before"), Output(3, 1, 0, L"out-a"),
                  Output(4, 1, 1, L"out-b")};
    DISPLAY_DEVICE other;
    other.strsysid = L"S2";
    other.ctrlstring = L"ORV 600T://127.0.0.1:5000/SysId=S2";
    other.row = 1;
    other.column = 2;
    // Both outputs lie on the same cell and come in reverse order of name: the list has to show
    // both and sort them.
    other.display = {Output(7, 0, 0, L"z"), Output(8, 0, 0, L"y")};
    p->lstdisplaydev.push_back(other);
    return p;
}

// The dialog loads the plug-in's texts, once per process: from the test's
// language folder, as every fixture of this program sets it, or a test after
// this one would read the texts of no folder.
void ProDisplayDevTexts() { wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/"); }

// The list fills the window and each heading fits its column (the last one
// takes the rest of the row: no empty header beside it).
TEST(ProDisplayDev, TheListFillsTheWindowAndEachHeadingFits)
{
    uitest::App();
    ProDisplayDevTexts();
    CProDisplayDevDlg dlg(nullptr);
    dlg.show();
    dlg.Fill(OutputsProcessor().get(), L"S0");
    CSUIListCtrl *list = dlg.List();
    QHeaderView *header = list->header();
    int used = 0;
    for (int col = 0; col < list->GetHeaderItemCount(); ++col) {
        EXPECT_GE(list->columnWidth(col), header->sectionSizeHint(col)) << col;
        used += header->sectionSize(col);
    }
    EXPECT_EQ(used, header->width()) << "the sections fill the header";
    const QRect client = dlg.List()->parentWidget()->rect();
    EXPECT_LE(client.width() - list->geometry().width(), 24) << "the list fills the window's width";
    EXPECT_LE(client.height() - list->geometry().height(), 24) << "and its height";
    const int before = list->width();
    dlg.resize(dlg.width() + 100, dlg.height() + 50);
    // The list must take the whole 100 pixels of the wider window; a layout that shared them with
    // an empty margin would fail here.
    EXPECT_EQ(list->width(), before + 100) << "a wider window widens the list";
}

// Each column is as wide as its longest text: a long name anywhere in the
// list is shown whole, also after the window is resized, and a fill of
// short texts narrows the column again.
TEST(ProDisplayDev, EachColumnHoldsItsLongestTextWhole)
{
    uitest::App();
    ProDisplayDevTexts();
    CProDisplayDevDlg dlg(nullptr);
    dlg.show();
    auto p = OutputsProcessor();
    const std::wstring longName = L"out-b-of-a-rather-long-name-0123456789";
    // Replaces out-b, the fourth output, which sorts between out-a and out-c. A column measured
    // from its first or last row alone would be too narrow.
    std::next(p->display.begin(), 3)->ip = longName; // sorted into the middle of the list, not its last row
    dlg.Fill(p.get(), L"S0");
    CSUIListCtrl *list = dlg.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    const QFontMetrics metrics(list->font());
    const int longWidth = metrics.horizontalAdvance(QString::fromStdWString(longName));
    auto check = [&](const char *when) {
        EXPECT_GT(list->GetColumnWidth(1), longWidth) << when;
        for (int row = 0; row < list->GetItemCount(); ++row)
            for (int col = 0; col < list->GetHeaderItemCount(); ++col)
                EXPECT_FALSE(list->IsCellTextCut(row, col)) << when << ": row " << row << " col " << col;
    };
    check("after the fill");
    dlg.resize(dlg.width() + 40, dlg.height() + 20);
    check("after a resize");
    // A new processor object brings the short names back, and the column must follow the new
    // contents and not keep the widest text seen so far.
    dlg.Fill(OutputsProcessor().get(), L"S0");
    EXPECT_LT(list->GetColumnWidth(1), longWidth) << "short names narrow the column again";
}

// Fills one window over and over with different system ids and then drags rows out of the last
// filling. The checks after the loop rely on S0 being the last case, since they read its three
// rows.
TEST(ProDisplayDev, ListsOutputsByNameFromTheFirstPosition)
{
    uitest::App();
    ProDisplayDevTexts();
    CProDisplayDevDlg dlg(nullptr);
    dlg.show();
    ASSERT_EQ(dlg.List()->GetHeaderItemCount(), 5);
    const auto p = OutputsProcessor();
    struct Case {
        std::wstring sysId;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", {}},                                   // no system id: nothing
        {L"nope", {}},                               // no such system
        {L"s2", {L"y", L"z"}},                       // another system's list, every output, sorted
        {L"S0", {L"out-a", L"out-b", L"out-c"}},     // its own: "out-before" sits before (1, 0)
    };
    for (const Case &c : cases) {
        dlg.Fill(p.get(), c.sysId);
        ASSERT_EQ(dlg.List()->GetItemCount(), int(c.names.size())) << QString::fromStdWString(c.sysId).toStdString();
        for (int i = 0; i < int(c.names.size()); ++i) {
            // The first column numbers the rows from 1 in the sorted order and does not show
            // slots.
            EXPECT_EQ(dlg.List()->GetItemText(i, 0), std::to_wstring(i + 1));
            EXPECT_EQ(dlg.List()->GetItemText(i, 1), c.names[std::size_t(i)]);
        }
    }
    // Row-column as "%.2d-%.2d", slot and channel.
    EXPECT_EQ(dlg.List()->GetItemText(2, 2), L"01-00");
    EXPECT_EQ(dlg.List()->GetItemText(2, 3), L"1");
    // The caller owns the drag data, so it goes into a unique_ptr; in a real drag the QDrag takes
    // it over.
    std::unique_ptr<ProOutputDragData> data(dlg.MakeDragData(0));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->processorId, L"RT_PROCESSOR.p1");
    EXPECT_EQ(data->device.name, L"out-a");
    EXPECT_EQ(data->sysId, L"S0");
    // The last row (first in the processor's list) drags its own output.
    std::unique_ptr<ProOutputDragData> last(dlg.MakeDragData(2));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->device.name, L"out-c");
    EXPECT_EQ(last->device.slot, 1);
    // From() gives back the same object for the dialog's own payload and null for other MIME data,
    // which is how a drop target tells a foreign drag.
    EXPECT_EQ(ProOutputDragData::From(data.get()), data.get());
    QMimeData foreign;
    EXPECT_EQ(ProOutputDragData::From(&foreign), nullptr);
    dlg.Fill(nullptr, L"S0");
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    // Filling with no processor also drops what rows were dragged from, so no payload can be made
    // from an earlier filling.
    EXPECT_EQ(dlg.MakeDragData(0), nullptr);
}

// The order is by name with case: "a" is a prefix and comes first, then "aB" before "ab", as the
// capital B has the lower code. The three outputs named "b" stay in the order of the processor's
// list, slots 5, 6 and 7. Equal names cannot be told apart in the list, so the slot is read from
// each row's drag data.
TEST(ProDisplayDev, OutputsOfOneNameKeepTheProcessorsOrder)
{
    uitest::App();
    ProDisplayDevTexts();
    CProDisplayDevDlg dlg(nullptr);
    dlg.show();
    auto p = OutputsProcessor();
    // Begins at the first cell, so that none of the six outputs is left out as lying before the
    // start.
    p->beginindex = {0, 0};
    // Names that share a prefix, one the prefix of another, and three of one
    // name told apart by their slots.
    p->display = {Output(5, 0, 0, L"b"), Output(1, 0, 1, L"ab"), Output(6, 1, 0, L"b"), Output(2, 1, 1, L"a"),
                  Output(7, 0, 0, L"b"), Output(3, 0, 0, L"aB")};
    dlg.Fill(p.get(), L"S0");
    const std::vector<std::pair<std::wstring, int>> expected = {{L"a", 2}, {L"aB", 3}, {L"ab", 1},
                                                                {L"b", 5}, {L"b", 6},  {L"b", 7}};
    ASSERT_EQ(dlg.List()->GetItemCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        EXPECT_EQ(dlg.List()->GetItemText(i, 1), expected[std::size_t(i)].first) << i;
        std::unique_ptr<ProOutputDragData> data(dlg.MakeDragData(i));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->device.slot, expected[std::size_t(i)].second) << i;
    }
}

// Drops outputs on the cells of a wall and reads the result from the current wall's processor
// entries. Nothing has to be sent to the master for these checks, as a drop changes the wall being
// edited at once.
class OutputDropTest : public WallConfigFixture {
protected:
    QPoint Cell(int column, int row) { return dlg->Grid().CellRect(column, row).center(); }
    // Each output gets slot 5, so in these tests name and channel make the difference. The device
    // and the system id are locals passed by address: the drop must copy what it keeps before it
    // returns.
    void Drop(const std::wstring &processorId, const std::wstring &name, std::uint32_t channel, int column, int row)
    {
        PRO_DISPLAY_DEVICE d{name, 0, 0, 5, std::int32_t(channel)};
        const std::wstring sys = L"S0";
        dlg->DropProcessorOutput(processorId, &d, &sys, Cell(column, row));
    }
    // Gives the wall's own entry for a processor, not a copy, or null while no output of it has
    // been dropped. Tests hold on to the pointer to see what a further drop does to the same
    // entry.
    const WALL_PROCESSOR *Entry(const std::wstring &id)
    {
        for (const auto &p : dlg->CurrentWall()->pro)
            if (p.oid == id)
                return &p;
        return nullptr;
    }
    // Opens a new wall of the given size and turns to the processor kind, as a drop in another
    // kind changes nothing.
    void OpenWall(std::uint32_t rows = 2, std::uint32_t columns = 2)
    {
        Open(1, Wall(L"RT_WALL.w", L"W", rows, columns));
        dlg->SelectKind(wallmgr::CfgKind::Processor);
    }
};

// The drop lands on (1, 1), yet the new entry reaches from 0 to 1 in both directions, the whole 2
// by 2 wall; the end index is inclusive. The output keeps its own cell in cube, and the system id
// comes from the drag.
TEST_F(OutputDropTest, FirstDropMakesAnEntryOverTheWholeWall)
{
    OpenWall();
    Drop(L"RT_PROCESSOR.p1", L"o1", 1, 1, 1);
    const WALL_PROCESSOR *e = Entry(L"RT_PROCESSOR.p1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->beginindex.x, 0u);
    EXPECT_EQ(e->endindex.x, 1u);
    EXPECT_EQ(e->endindex.y, 1u);
    EXPECT_TRUE(e->master);
    EXPECT_EQ(e->strsysid, L"S0");
    ASSERT_EQ(e->display.size(), 1u);
    EXPECT_EQ(e->display.front().ip, L"o1");
    EXPECT_EQ(e->display.front().cube.x, 1u);
    EXPECT_EQ(e->display.front().slot, 5u);
}

// Two rules for a processor of this kind: an output has one cell, so o2 dropped on (1, 0) leaves
// (0, 0), and a cell has one output, so o3 replaces o2 there. The list holds one entry after each
// step.
TEST_F(OutputDropTest, NonBarvoMovesAnOutputAndReplacesACell)
{
    OpenWall();
    Drop(L"RT_PROCESSOR.p1", L"o2", 2, 0, 0);
    Drop(L"RT_PROCESSOR.p1", L"o2", 2, 1, 0);
    const WALL_PROCESSOR *e = Entry(L"RT_PROCESSOR.p1");
    ASSERT_EQ(e->display.size(), 1u) << "the binding on the first cell is gone";
    EXPECT_EQ(e->display.front().cube.x, 1u);
    Drop(L"RT_PROCESSOR.p1", L"o3", 3, 1, 0);
    ASSERT_EQ(e->display.size(), 1u) << "the occupied cell takes the new output";
    EXPECT_EQ(e->display.front().ip, L"o3");
}

// With "Barvo" in the processor's id neither rule applies: o1 stays on both (0, 0) and (1, 0), and
// o2 joins it on (1, 0), which makes three bindings. The fourth drop repeats the third exactly and
// adds nothing.
TEST_F(OutputDropTest, BarvoKeepsSeveralCellsAndOneBindingPerSameDrop)
{
    OpenWall();
    const std::wstring id = L"RT_PROCESSOR.Barvo-1";
    Drop(id, L"o1", 1, 0, 0);
    Drop(id, L"o1", 1, 1, 0);
    Drop(id, L"o2", 2, 1, 0);
    Drop(id, L"o2", 2, 1, 0);
    EXPECT_EQ(Entry(id)->display.size(), 3u);
}

// Four ways to drop nothing are kept apart by changing one thing at a time: a point off the cells,
// no device, and a valid drop in the cube kind. The number of entries must be the same at the end.
TEST_F(OutputDropTest, NothingChangesOutsideTheKindOrTheCells)
{
    OpenWall();
    const auto before = dlg->CurrentWall()->pro.size();
    PRO_DISPLAY_DEVICE d{L"o1", 0, 0, 1, 1};
    dlg->DropProcessorOutput(L"RT_PROCESSOR.p1", &d, nullptr, QPoint(-50, -50));
    dlg->DropProcessorOutput(L"RT_PROCESSOR.p1", nullptr, nullptr, Cell(0, 0));
    dlg->SelectKind(wallmgr::CfgKind::Cube);
    dlg->DropProcessorOutput(L"RT_PROCESSOR.p1", &d, nullptr, Cell(0, 0));
    EXPECT_EQ(dlg->CurrentWall()->pro.size(), before);
}

// Goes the whole way from a double click on a table row to a bound output. The order of the two
// rows is not assumed; the row of S0 is recognised by its three outputs, against two for S2.
TEST_F(OutputDropTest, DoubleClickOpensTheOutputsOfTheRowsSystem)
{
    AddLocal(RT_PROCESSOR, OutputsProcessor());
    OpenWall();
    // One row per system of the processor: its own (S0) and S2.
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    std::vector<int> counts;
    int ownRow = -1;
    for (int row = 0; row < 2; ++row) {
        dlg->OnDeviceRowDoubleClick(row);
        ASSERT_NE(dlg->DisplayDevDialog(), nullptr);
        counts.push_back(dlg->DisplayDevDialog()->List()->GetItemCount());
        if (counts.back() == 3)
            ownRow = row;
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{2, 3}));
    ASSERT_GE(ownRow, 0);
    // Opened once more, because the loop may have ended on the row of S2 and one window serves
    // both rows.
    dlg->OnDeviceRowDoubleClick(ownRow);
    CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
    EXPECT_TRUE(devices->isVisible());
    // A drag of its first row dropped on cell (0, 0) binds the output there.
    std::unique_ptr<ProOutputDragData> data(devices->MakeDragData(0));
    ASSERT_TRUE(data);
    // The events are sent by hand, in the order Qt uses: enter, move, drop. They only refer to the
    // payload, so data has to live until the drop has been handled.
    QDragEnterEvent enter(Cell(0, 0), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->Canvas(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The point (1, 1) lies in the canvas's margin. The drag stays accepted as a whole, but this
    // position is refused, and the move over the cell must be accepted again afterwards.
    QDragMoveEvent outside(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->Canvas(), &outside);
    EXPECT_FALSE(outside.isAccepted()) << "no drop offered outside the cells";
    QDragMoveEvent over(Cell(0, 0), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->Canvas(), &over);
    EXPECT_TRUE(over.isAccepted());
    QDropEvent drop(QPointF(Cell(0, 0)), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->Canvas(), &drop);
    const WALL_PROCESSOR *e = Entry(L"RT_PROCESSOR.p1");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->display.size(), 1u);
    EXPECT_EQ(e->display.front().ip, L"out-a");
    devices->HideAndForget();
    EXPECT_FALSE(devices->isVisible());
    // The same object is expected to come back, filled anew, so hiding it must not delete it.
    dlg->OnDeviceRowDoubleClick(ownRow);
    EXPECT_EQ(dlg->DisplayDevDialog(), devices) << "the window is kept for the next use";
    EXPECT_TRUE(devices->isVisible());
}

// "Display devices" names the processor's address with its port, numbers
// each output as the processor does (its slot on a board of one output, its
// channel on a board of several), and opens clear of the devices table and
// the cells, whatever room the screen has beside the dialog.
TEST_F(OutputDropTest, DisplayDevicesNameTheAddressAndPortAndOpenClearOfTheTable)
{
    auto p = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 1, 3);
    p->strsysid = L"S0";
    p->ctrlstring = L"ORV 600T://127.0.0.1:15700/SysId=S0";
    // Slot 4 and channel 3 differ on purpose: the output column must show 3 for this board, while
    // the other two show their slots.
    DISPLAY_OUTPUT boardChannel = Output(4, 2, 0, L"10.0.0.5");
    boardChannel.channel = 3;
    p->display = {Output(1, 0, 0, L""), Output(2, 1, 0, L"127.0.0.1"), boardChannel};
    AddLocal(RT_PROCESSOR, p);
    OpenWall(1, 3);
    // In the screen's upper left corner the dialog leaves no room on its left.
    dlg->move(dlg->screen()->availableGeometry().topLeft());
    dlg->OnDeviceRowDoubleClick(0);
    CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->List()->GetItemCount(), 3);
    // Rows by slot (the list is ordered by name): address and output.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> bySlot;
    for (int r = 0; r < 3; ++r)
        bySlot[devices->List()->GetItemText(r, 3)] = {devices->List()->GetItemText(r, 1),
                                                    devices->List()->GetItemText(r, 4)};
    using Row = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(bySlot[L"1"], (Row{L"127.0.0.1:15700", L"1"})) << "no address of its own";
    EXPECT_EQ(bySlot[L"2"], (Row{L"127.0.0.1:15700", L"2"})) << "on the processor's host";
    EXPECT_EQ(bySlot[L"4"], (Row{L"10.0.0.5", L"3"})) << "a board of its own address, its channel";
    // This screen has no room beside the dialog: over the walls list.
    const QRect table(dlg->DeviceList()->mapToGlobal(QPoint()), dlg->DeviceList()->size());
    // Both rectangles are in screen coordinates, and frameGeometry() counts the window's frame
    // too, so a title bar over the table would also fail.
    EXPECT_FALSE(devices->frameGeometry().intersects(table)) << "the devices table stays in sight";
}

// The place of "Display devices": right of the dialog, else left of it, as
// far left as the screen's room lets it.
TEST(DisplayDevicesPlace, BesideTheDialogWhereTheScreenHasRoomElseAsFarLeftAsItCan)
{
    const QSize window(360, 400);
    const QRect dialog(100, 50, 1000, 600);
    struct Case {
        const char *name;
        QRect room;
        QPoint topLeft;
    } cases[] = {
        {"room on the right", QRect(0, 0, 1920, 1080), QPoint(1108, 50)},
        {"room on the left only", QRect(-600, 0, 1720, 1080), QPoint(-268, 50)},
        {"no room beside", QRect(0, 0, 1280, 800), QPoint(0, 50)},
        {"no screen", QRect(), QPoint(1108, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect place = wallmgr::DisplayDevicesPlace(dialog, window, c.room);
        EXPECT_EQ(place.topLeft(), c.topLeft);
        EXPECT_EQ(place.size(), window);
    }
}

// A row's drag released over a cell that no window took (the platform's drag
// and drop delivered no drop there) binds the output all the same; a drag a
// window took, or one released beside the cells or over another window,
// binds nothing more.
TEST_F(OutputDropTest, AReleaseOverACellThatNoWindowTookBindsTheOutput)
{
    AddLocal(RT_PROCESSOR, OutputsProcessor());
    OpenWall(1, 2);
    dlg->move(0, 0);
    // The points below are turned into screen coordinates, so the window has to be in its place
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    CProDisplayDevDlg *devices = nullptr;
    for (int row = 0; row < dlg->DeviceList()->GetItemCount(); ++row) {
        dlg->OnDeviceRowDoubleClick(row);
        devices = dlg->DisplayDevDialog();
        if (devices && devices->List()->GetItemCount() == 3)
            break;
    }
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->List()->GetItemCount(), 3);
    const QPoint cell = dlg->Canvas()->mapToGlobal(Cell(0, 0));
    std::unique_ptr<ProOutputDragData> payload(devices->MakeDragData(0));
    ASSERT_TRUE(payload);
    // The window of the outputs over the cell: a release there is its own.
    devices->move(cell - QPoint(20, 20));
    devices->DragEnded(Qt::IgnoreAction, *payload, cell);
    EXPECT_EQ(Entry(L"RT_PROCESSOR.p1"), nullptr) << "released over the window of the outputs";
    // Moved 40 pixels below the dialog, the window no longer covers the cell in the remaining
    // steps.
    devices->move(dlg->geometry().bottomLeft() + QPoint(0, 40));
    // Any action but IgnoreAction says that a window has taken the drop, so its own handler has
    // already dealt with it.
    devices->DragEnded(Qt::CopyAction, *payload, cell);
    EXPECT_EQ(Entry(L"RT_PROCESSOR.p1"), nullptr) << "a drop a window took is not bound twice";
    devices->DragEnded(Qt::IgnoreAction, *payload, dlg->Canvas()->mapToGlobal(QPoint(2, 2)));
    EXPECT_EQ(Entry(L"RT_PROCESSOR.p1"), nullptr) << "released beside the cells";
    devices->DragEnded(Qt::IgnoreAction, *payload, cell);
    const WALL_PROCESSOR *e = Entry(L"RT_PROCESSOR.p1");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->display.size(), 1u);
    EXPECT_EQ(e->display.front().ip, L"out-a");
    EXPECT_EQ(e->display.front().cube.x, 0u);
}

// The display-device window goes with the wall dialog: closed or hidden, the
// dialog takes the window off the screen with it.
TEST_F(OutputDropTest, ClosingTheWallDialogHidesItsDisplayDevices)
{
    AddLocal(RT_PROCESSOR, OutputsProcessor());
    OpenWall();
    for (const bool byClose : {true, false}) {
        dlg->show();
        dlg->OnDeviceRowDoubleClick(0);
        CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
        ASSERT_NE(devices, nullptr);
        ASSERT_TRUE(devices->isVisible());
        if (byClose)
            dlg->close();
        else
            dlg->hide();
        EXPECT_FALSE(devices->isVisible()) << (byClose ? "closed" : "hidden");
        // Hiding alone is not enough: the window must also drop its processor, so that no drag can
        // be made from a list that belongs to a dialog no longer shown.
        EXPECT_EQ(devices->MakeDragData(0), nullptr) << "the processor is forgotten";
    }
}

// A control text longer than the table's room: the columns stay inside the
// table (no sideways scrolling) and the cut cell's tooltip holds the whole
// text; a wall name longer than the walls pane has its name as tooltip.
TEST_F(OutputDropTest, ACutControlTextAndWallNameShowTheirWholeTextAsTooltip)
{
    auto p = OutputsProcessor();
    p->strsysid = L"S0-the-system-of-the-control-room-processor";
    p->ctrlstring = L"ORV 600T://127.0.0.1:5000/SysId=" + p->strsysid;
    p->lstdisplaydev.clear();
    AddLocal(RT_PROCESSOR, p);
    // Added before the dialog opens, which is when the walls list is filled.
    walls.push_back(Wall(L"RT_WALL.long", L"Described processor wall of the hall", 1, 2));
    OpenWall();
    CSUIListCtrl *table = dlg->DeviceList();
    ASSERT_EQ(table->GetItemCount(), 1);
    int used = 0;
    for (int col = 0; col < table->GetHeaderItemCount(); ++col)
        used += table->columnWidth(col);
    EXPECT_LE(used, table->viewport()->width()) << "the columns stay inside the table";
    EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QString control = QString::fromStdWString(table->GetItemText(0, 3));
    ASSERT_TRUE(control.contains(QStringLiteral("control-room"))) << control.toStdString();
    EXPECT_EQ(dlg->DeviceCellTip(0, 3), control) << "the cut cell's tooltip holds its whole text";
    EXPECT_TRUE(dlg->DeviceCellTip(0, 0).isEmpty()) << "a cell showing its whole text has no tooltip";
    // A row that does not exist gives an empty tip and is not looked up.
    EXPECT_TRUE(dlg->DeviceCellTip(5, 3).isEmpty());
    QListWidget *names = dlg->WallsList();
    EXPECT_EQ(names->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    bool found = false;
    for (int i = 0; i < names->count(); ++i)
        if (names->item(i)->text() == QStringLiteral("Described processor wall of the hall")) {
            found = true;
            EXPECT_EQ(names->item(i)->toolTip(), names->item(i)->text());
        }
    // Tells a wall that is missing from the list apart from one whose tooltip is wrong, since the
    // loop checks nothing if the name is not found.
    EXPECT_TRUE(found);
}

// A drop reaches the widget Qt's drag and drop gives it to: the deepest
// widget under the point, or its first ancestor that takes drops.
TEST_F(OutputDropTest, ADragOfTwoOutputsOfOneAddressDroppedWhereQtDeliversItBindsEachCell)
{
    AddLocal(RT_PROCESSOR, OutputsProcessor());
    OpenWall(1, 2);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // Sends enter, move and drop for one payload to the receiver under a canvas point. The point
    // is turned into dialog coordinates to find the widget and then into that widget's own, which
    // is what an event's position is given in.
    const auto deliver = [&](QMimeData *data, QPoint canvasPoint) {
        const QPoint inDialog = dlg->Canvas()->mapTo(dlg.get(), canvasPoint);
        QWidget *target = dlg->childAt(inDialog);
        // Climbs from the deepest widget to the first that accepts drops; null means that no
        // widget up to the dialog does.
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        ASSERT_NE(target, nullptr) << "no widget takes drops under the cell";
        const QPoint p = target->mapFrom(dlg.get(), inDialog);
        QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted()) << target->metaObject()->className();
        QDragMoveEvent over(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &over);
        ASSERT_TRUE(over.isAccepted()) << target->metaObject()->className();
        QDropEvent drop(QPointF(p), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    };
    // Two outputs of one address and channel, told apart by their slots, as
    // the text processors describe theirs.
    PRO_DISPLAY_DEVICE first{L"127.0.0.1", 0, 0, 1, 0}, second{L"127.0.0.1", 1, 0, 2, 0};
    ProOutputDragData a(L"RT_PROCESSOR.p1", first, L"S0"), b(L"RT_PROCESSOR.p1", second, L"S0");
    deliver(&a, Cell(0, 0));
    deliver(&b, Cell(1, 0));
    const WALL_PROCESSOR *e = Entry(L"RT_PROCESSOR.p1");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->display.size(), 2u) << "each cell keeps its own output";
    std::map<std::uint32_t, std::uint32_t> slotOfColumn;
    for (const DISPLAY_OUTPUT &o : e->display)
        slotOfColumn[o.cube.x] = o.slot;
    EXPECT_EQ(slotOfColumn, (std::map<std::uint32_t, std::uint32_t>{{0, 1}, {1, 2}}));
}

} // namespace

// ---- The display-unit dialog ----------------------------------------------------------------------

namespace {

using wallmgr::CCubeConfigDlg;

// The ports FakeGetSeriPort() gives out. A plain function cannot reach a fixture's members, so the
// list is global; the fixtures that use it fill it again before each test.
std::shared_ptr<std::list<std::wstring>> g_ports = std::make_shared<std::list<std::wstring>>();

// Stands in for the host's function of that name. The dialog gets it as a bare pointer and calls
// it with its own idea of the signature, so the parameters here must match exactly. The five
// entries are what the line setting list is expected to hold.
void FakeGetBaudRate(std::shared_ptr<std::list<std::wstring>> *out)
{
    *out = std::make_shared<std::list<std::wstring>>(
        std::list<std::wstring>{L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1", L"9600,n,8,1"});
}
// Hands out the shared list itself and ignores the second argument.
void FakeGetSeriPort(std::shared_ptr<std::list<std::wstring>> *out, const std::wstring &) { *out = g_ports; }
bool FakeIsStelk() { return true; }
// The rectangle has its corner at (10, 20) and is 300 by 200, so its far corner is (310, 220); the
// tool's --pos argument below is made of these four numbers.
void FakeMainRect(QRect *r) { *r = QRect(10, 20, 300, 200); }

// Puts the display-unit dialog between a fake master, which tells the models, and fake host
// functions, which tell line settings, ports and the main window. Notices, failures and conflict
// questions are collected in lists, so a test can see which of the three stopped a save.
class CubeConfigTest : public WallConfigFixture {
protected:
    void SetUp() override
    {
        WallConfigFixture::SetUp();
        *g_ports = {L"COM1", L"COM3", L"COMX"};
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2001) {
                std::wstring list;
                for (const auto &[model, mode] : models)
                    list += L"<item><model>" + model + L"</model><modeltype>" + model + L"</modeltype><controlmode>" +
                            mode + L"</controlmode><width>1920</width><height>1080</height></item>";
                for (const auto &model : unnamed)
                    list += L"<item><model>" + model + L"</model><type>RT_CUBE</type></item>";
                return fake::Reply(0, L"<record><item type=\"RT_CUBE\"><list>" + list + L"</list></item></record>");
            }
            // Counted before the refusal below, so a search the master turns down still counts.
            // When it is not refused, the request goes on to Handle() for its answer.
            if (r.header.code == 0x1007) {
                std::lock_guard<std::mutex> g(lock);
                ++systemRefreshes;
            }
            if ((r.header.code == 0x1007 || r.header.code == 0x1011) && searchNotServed)
                return fake::Reply((std::uint64_t(0x10001) << 32) | 0x1004);
            return Handle(r);
        });
    }
    void TearDown() override
    {
        cube.reset();
        WallConfigFixture::TearDown();
    }
    // Builds the dialog with its callbacks replaced before it is shown and waits for the opening
    // requests. A second call replaces the dialog; messages and conflicts go on collecting over
    // both.
    CCubeConfigDlg &OpenCube(CUBE_CONFIG config = {}, bool ravond = false)
    {
        if (!dlg)
            Open(0);
        cube = std::make_unique<CCubeConfigDlg>(*dlg, std::move(config), ravond);
        // Looks the host's functions up by name and gives null for an unknown one, as a symbol
        // lookup does. withSeriPort is read at the time of the lookup, so a test switches the
        // function off before it opens the dialog.
        cube->hostSymbol = [this](const char *name) -> void * {
            const std::string n = name;
            if (n == "GetBaudRate")
                return reinterpret_cast<void *>(&FakeGetBaudRate);
            if (n == "GetSeriPort" && withSeriPort)
                return reinterpret_cast<void *>(&FakeGetSeriPort);
            if (n == "IsStelk")
                return reinterpret_cast<void *>(&FakeIsStelk);
            if (n == "GetMainWindowRect")
                return reinterpret_cast<void *>(&FakeMainRect);
            return nullptr;
        };
        cube->message = [this](const std::wstring &key) { messages.push_back(key); };
        cube->showFailure = [this](std::uint64_t code) { failures.push_back(code); };
        // Notes the control string and answers for the operator: true means that the conflict is
        // turned down. It is asked on each save that has passed the input checks, so the list also
        // shows which saves got that far.
        cube->conflictRefused = [this](const std::wstring &ctrl, const std::set<std::wstring> &) {
            conflicts.push_back(ctrl);
            return refuseConflict;
        };
        cube->show();
        EXPECT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
        return *cube;
    }
    // The entry is found by its code, not by its translated text. ResetForMode() is called by hand
    // and rebuilds the model list for the new type, so the model has to be chosen after this.
    void ChooseType(int code)
    {
        auto *c = cube->Combo(wallmgr::kCubeCmbCtrlType);
        c->setCurrentIndex(c->findData(code));
        cube->ResetForMode();
    }
    void Choose(int id, const QString &text)
    {
        auto *c = cube->Combo(id);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        // The model's dependent fields are filled by OnModelChanged(), which a choice made from
        // code has to call itself.
        if (id == wallmgr::kCubeCmbModel)
            cube->OnModelChanged();
    }
    QStringList Items(int id)
    {
        QStringList out;
        for (int i = 0; i < cube->Combo(id)->count(); ++i)
            out << cube->Combo(id)->itemText(i);
        return out;
    }
    // A serial entry ready to save.
    void FillSerial()
    {
        ChooseType(wallmgr::kCtrlSerial);
        cube->RefreshSerialPorts();
        ASSERT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
        Choose(wallmgr::kCubeCmbComPort, QStringLiteral("COM3"));
        cube->Combo(wallmgr::kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
        Choose(wallmgr::kCubeCmbModel, QStringLiteral("HAlvo-DLP"));
    }
    // Pairs of model and control kind as the master answers them: one serial model, and three
    // network ones of which the network list leaves out the L-MT.
    std::vector<std::pair<std::wstring, std::wstring>> models{
        {L"HAlvo-DLP", L"HAlvo"}, {L"DLP-N", L"KANDOR"}, {L"LCD-L-MT", L"KANDOR"}, {L"KXL-P3L5-L", L"KANDOR"}};
    // Models the master names without a control kind (its display-unit models).
    std::vector<std::wstring> unnamed;
    bool withSeriPort = true;
    bool refuseConflict = false;
    // Atomic because the master's handler reads it without taking lock while the test sets it.
    std::atomic<bool> searchNotServed{false};
    int systemRefreshes = 0;
    std::unique_ptr<CCubeConfigDlg> cube;
    std::vector<std::wstring> messages, conflicts;
    std::vector<std::uint64_t> failures;
};

// Checks which controls and models go with each type. The network types show the system list and
// hide the port, the serial type does the reverse, and the model lists have no entry in common
// because each of these models names its kind.
TEST_F(CubeConfigTest, NewEntryOpensInTheNetworkTypeOnTheLocalHost)
{
    OpenCube();
    EXPECT_EQ(cube->CtrlCode(), wallmgr::kCtrlNetwork);
    EXPECT_EQ(cube->LineAddress()->Text(), L"127.0.0.1");
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdLinePort)->text(), QStringLiteral("5800")) << "no Kandor default: 5800";
    EXPECT_EQ(Items(wallmgr::kCubeCmbSetting).size(), 5) << "the host's five line settings";
    // Network types list every model but the serial ones and the L-MT one.
    EXPECT_EQ(Items(wallmgr::kCubeCmbModel), (QStringList{QStringLiteral("DLP-N"), QStringLiteral("KXL-P3L5-L")}));
    EXPECT_FALSE(cube->Control(wallmgr::kCubeCmbComPort)->isVisible());
    EXPECT_TRUE(cube->Control(wallmgr::kCubeCmbSystem)->isVisible());
    ChooseType(wallmgr::kCtrlSerial);
    EXPECT_EQ(Items(wallmgr::kCubeCmbModel), QStringList{QStringLiteral("HAlvo-DLP")});
    EXPECT_TRUE(cube->Control(wallmgr::kCubeCmbComPort)->isVisible());
    EXPECT_FALSE(cube->Control(wallmgr::kCubeCmbSystem)->isVisible());
}

// The master answers display-unit models without a control kind: such a
// model is offered for the serial line and the network types alike, and a
// serial entry of it builds the serial control string.
TEST_F(CubeConfigTest, AModelWithoutControlKindIsOfferedForEveryLineType)
{
    unnamed = {L"DLP"};
    OpenCube();
    EXPECT_EQ(Items(wallmgr::kCubeCmbModel),
              (QStringList{QStringLiteral("DLP"), QStringLiteral("DLP-N"), QStringLiteral("KXL-P3L5-L")}));
    ChooseType(wallmgr::kCtrlSerial);
    EXPECT_EQ(Items(wallmgr::kCubeCmbModel), (QStringList{QStringLiteral("DLP"), QStringLiteral("HAlvo-DLP")}));
}

// Such a model is driven over the line chosen: its entry's control string is
// built for that line, never left empty.
TEST_F(CubeConfigTest, AModelWithoutControlKindTakesTheKindOfTheChosenLine)
{
    unnamed = {L"DLP"};
    OpenCube();
    ChooseType(wallmgr::kCtrlSerial);
    cube->RefreshSerialPorts();
    ASSERT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
    Choose(wallmgr::kCubeCmbComPort, QStringLiteral("COM3"));
    cube->Combo(wallmgr::kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("DLP"));
    // Save and continue keeps the dialog open for the second entry; the last save uses save and
    // exit.
    ASSERT_TRUE(cube->SaveAndContinue());
    ChooseType(wallmgr::kCtrlNetwork);
    // A network entry needs a chosen system, so one is put into the list by hand instead of being
    // searched for.
    cube->Combo(wallmgr::kCubeCmbSystem)->addItem(QStringLiteral("7"));
    cube->Combo(wallmgr::kCubeCmbSystem)->setCurrentIndex(0);
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("DLP"));
    ASSERT_TRUE(cube->SaveAndExit());
    ASSERT_TRUE(Idle());
    // The port name COM3 gives COM=3. The serial string has the port 5962 and the network one
    // 5800, the values shown where the master names no default.
    EXPECT_EQ(conflicts, (std::vector<std::wstring>{L"HAlvo://127.0.0.1:5962/COM=3&setting=9600,n,8,1",
                                                    L"Kandor://127.0.0.1:5800/SysID=7&&MsgPort="}));
    std::vector<std::wstring> stored;
    for (const auto &request : RequestsOf(0x2007))
        for (const auto &unit : RequestResources(request.body))
            if (auto cubeUnit = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(unit))
                stored.push_back(cubeUnit->ctrlstring);
    EXPECT_EQ(stored, conflicts) << "the master is given the same control strings";
}

// A changed entry without a host shows the default server's host of its
// kind; a serial line without a port shows 5962, a network one the Kandor
// default's port.
TEST_F(CubeConfigTest, AChangedEntryWithoutHostTakesTheDefaultsHost)
{
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x9001 && r.body.find(L"KANDOR") != std::wstring::npos)
            return fake::Reply(0, L"<record><item oid=\"KANDOR\" value=\"Kandor://10.0.0.2:5805\"/>"
                                  L"<item oid=\"HALVO\" value=\"HAlvo://10.0.0.3\"/></record>");
        if (r.header.code == 0x2001)
            return fake::Reply(0, L"<record><item type=\"RT_CUBE\"><list><item><model>HAlvo-DLP</model>"
                                  L"<controlmode>HAlvo</controlmode></item><item><model>DLP-N</model>"
                                  L"<controlmode>KANDOR</controlmode></item></list></item></record>");
        return Handle(r);
    });
    const struct {
        const char *what;
        const wchar_t *ctrlType, *model;
        int code;
        std::wstring host;
        QString port;
    } cases[] = {
        {"serial", L"HAlvo", L"HAlvo-DLP", wallmgr::kCtrlSerial, L"10.0.0.3", QStringLiteral("5962")},
        {"network", L"KANDOR", L"DLP-N", wallmgr::kCtrlNetwork, L"10.0.0.2", QStringLiteral("5805")},
    };
    for (const auto &c : cases) {
        CUBE_CONFIG changed;
        changed.ctrlType = c.ctrlType;
        changed.model = c.model;
        // Host and port are emptied explicitly, which makes this a changed entry that lacks them
        // and not a new one with its starting values.
        changed.host.clear();
        changed.port = 0;
        changed.comPort = L"COM2";
        OpenCube(changed);
        EXPECT_EQ(cube->CtrlCode(), c.code) << c.what;
        EXPECT_EQ(cube->LineAddress()->Text(), c.host) << c.what;
        EXPECT_EQ(cube->Edit(wallmgr::kCubeEdLinePort)->text(), c.port) << c.what;
    }
}

// The two protocol models offer their supported resolutions in a list of
// their own: the first is read into the unit size at once, another chosen
// replaces it and the information text; a model without any keeps the
// size the master gave.
TEST_F(CubeConfigTest, ProtocolModelsOfferTheirResolutionsInAList)
{
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2001)
            return fake::Reply(
                0, L"<record><item type=\"RT_CUBE\"><list>"
                   L"<item><model>PARVO345-Protocol</model><controlmode>KANDOR</controlmode><width>800</width>"
                   L"<height>600</height><CubeResolutionLst><item width=\"1920\" height=\"1080\"/>"
                   L"<item width=\"1400\" height=\"1050\"/></CubeResolutionLst></item>"
                   L"<item><model>PARVO740-Protocol</model><controlmode>KANDOR</controlmode><width>1024</width>"
                   L"<height>768</height></item></list></item></record>");
        return Handle(r);
    });
    OpenCube();
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("PARVO345-Protocol"));
    auto *list = cube->Combo(wallmgr::kCubeCmbRes);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(cube->Control(wallmgr::kCubeEdWidth)->isVisible()) << "the typed size gives way to the list";
    EXPECT_EQ(Items(wallmgr::kCubeCmbRes), (QStringList{QStringLiteral("1920*1080"), QStringLiteral("1400*1050")}));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdWidth)->text(), QStringLiteral("1920"));
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdHeight)->text(), QStringLiteral("1080"));
    list->setCurrentIndex(1);
    // Setting the index from code does not send activated, which a choice by the operator would,
    // so the signal is sent by hand.
    emit list->activated(1);
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdWidth)->text(), QStringLiteral("1400"));
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdHeight)->text(), QStringLiteral("1050"));
    auto *info = qobject_cast<QPlainTextEdit *>(cube->Control(wallmgr::kCubeEdInfo));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->toPlainText().indexOf(QStringLiteral("1400")), -1) << info->toPlainText().toStdString();
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("PARVO740-Protocol"));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdWidth)->text(), QStringLiteral("1024")) << "no list: the master's size stays";
    EXPECT_EQ(cube->Edit(wallmgr::kCubeEdHeight)->text(), QStringLiteral("768"));
}

// A serial line drives one unit: the 3 typed into the rows is brought down to 1 by 1 when the
// entry is saved, and a single unit goes to the master.
TEST_F(CubeConfigTest, SerialEntryIsHandedOverAsOneUnitAndStored)
{
    OpenCube();
    FillSerial();
    EXPECT_EQ(Items(wallmgr::kCubeCmbComPort).size(), 3);
    cube->Edit(wallmgr::kCubeEdRows)->setText(QStringLiteral("3"));
    ASSERT_TRUE(cube->SaveAndExit());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(cube->Config().rows, 1);
    EXPECT_EQ(cube->Config().columns, 1);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0], L"HAlvo://127.0.0.1:5962/COM=3&setting=9600,n,8,1");
    const auto stored = RequestsOf(0x2007);
    ASSERT_EQ(stored.size(), 1u);
    const auto units = RequestResources(stored[0].body);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(dlg->CubeConfigs().size(), 1u);
}

// Spoils one field of a valid entry at a time and expects the notice for just that field. None of
// the four may reach the conflict question, which is why conflicts holds a single entry after the
// last part, where the operator turns a valid entry down.
TEST_F(CubeConfigTest, RefusedInputKeepsTheDialogAndHandsNothingOver)
{
    struct Case {
        const char *what;
        std::function<void()> change;
        std::wstring message;
    } cases[] = {
        {"a line setting the parser refuses",
         [&] { cube->Combo(wallmgr::kCubeCmbSetting)->setCurrentText(QStringLiteral("fast")); },
         L"IDS_ERROR_SELECTBAUDRATE"},
        {"a port name without a number", [&] { Choose(wallmgr::kCubeCmbComPort, QStringLiteral("COMX")); },
         L"IDS_STR_SELECTCOMPORT"},
        {"no port", [&] { cube->Combo(wallmgr::kCubeCmbComPort)->setCurrentIndex(-1); }, L"IDS_STR_SELECTCOMPORT"},
        {"no model", [&] { cube->Combo(wallmgr::kCubeCmbModel)->setCurrentIndex(-1); }, L"IDS_ERROR_SELECTCUBETYPE"},
    };
    OpenCube();
    for (const Case &c : cases) {
        // Run again in each round, so the field spoiled by the case before is valid once more.
        FillSerial();
        messages.clear();
        c.change();
        EXPECT_FALSE(cube->SaveAndExit()) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message) << c.what;
    }
    // A conflict the operator turns down.
    FillSerial();
    refuseConflict = true;
    EXPECT_FALSE(cube->SaveAndExit());
    EXPECT_EQ(conflicts.size(), 1u);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Requests(0x2007), 0u);
    EXPECT_TRUE(cube->isVisible());
}

// Where the host does not offer GetSeriPort, the port list stays empty, and an otherwise complete
// serial entry stops at the notice for the port.
TEST_F(CubeConfigTest, WithoutTheSerialPortExportAPortCannotBeChosen)
{
    withSeriPort = false;
    OpenCube();
    ChooseType(wallmgr::kCtrlSerial);
    cube->RefreshSerialPorts();
    ASSERT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
    EXPECT_EQ(cube->Combo(wallmgr::kCubeCmbComPort)->count(), 0);
    cube->Combo(wallmgr::kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("HAlvo-DLP"));
    EXPECT_FALSE(cube->SaveAndExit());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_STR_SELECTCOMPORT"});
}

// Choosing the type puts its own address into the line address and turns the tool button off. The
// saved control string names RaVondType, and the entry goes without a system id, so no system has
// to be chosen first.
TEST_F(CubeConfigTest, RavondSetsItsAddressAndControlString)
{
    OpenCube();
    ChooseType(wallmgr::kCtrlRavond);
    EXPECT_TRUE(cube->Ravond());
    EXPECT_EQ(cube->LineAddress()->Text(), L"172.16.129.152");
    EXPECT_FALSE(cube->Control(wallmgr::kCubeBtnTool)->isEnabled());
    Choose(wallmgr::kCubeCmbModel, QStringLiteral("KXL-P3L5-L"));
    ASSERT_TRUE(cube->EngineRowsShown());
    EXPECT_TRUE(cube->SaveAndContinue());
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_NE(conflicts[0].find(L"RaVondType"), std::wstring::npos) << QString::fromStdWString(conflicts[0]).toStdString();
    EXPECT_TRUE(cube->Config().sysId.empty()) << "engine entries carry no SysID";
    EXPECT_EQ(cube->Config().engineTransport, 255) << "no transport chosen";
    EXPECT_TRUE(cube->isVisible()) << "save and continue keeps the dialog open";
}

// Two special cases for an opened entry of the L-MT model: the current entry is the built-in
// KXL-P3L5D, and the list holds the L-MT although the network types leave it out. The control kind
// is written in lower case and must be recognised. Choosing the type afresh ends the first case,
// as the list is then built for a new choice.
TEST_F(CubeConfigTest, OpenedEntryShowsTheBuiltInModelAndItsOwnLMtModel)
{
    CUBE_CONFIG c;
    c.ctrlType = L"kandor";
    c.model = L"LCD-L-MT";
    c.host = L"10.0.0.7";
    c.port = 5801;
    OpenCube(c);
    EXPECT_EQ(cube->Combo(wallmgr::kCubeCmbModel)->currentText(), QStringLiteral("KXL-P3L5D"));
    EXPECT_TRUE(Items(wallmgr::kCubeCmbModel).contains(QStringLiteral("LCD-L-MT")));
    EXPECT_EQ(cube->LineAddress()->Text(), L"10.0.0.7");
    ChooseType(wallmgr::kCtrlNetwork);
    EXPECT_FALSE(Items(wallmgr::kCubeCmbModel).contains(QStringLiteral("KXL-P3L5D")));
}

// Runs the start twice: first with an empty tool folder, where only the online systems are
// refreshed, then with a small script in place of the tool that writes its arguments to a file.
TEST_F(CubeConfigTest, ConfigurationToolStartsWithItsArgumentsOrNotAtAll)
{
    const fs::path dir = fs::temp_directory_path() / ("kandortool_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt";
    OpenCube();
    cube->toolFolder = dir;
    cube->StartKandorConfig();
    ASSERT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
    EXPECT_EQ(systemRefreshes, 1) << "the online systems are refreshed without the tool";
    {
        // The inner block closes the script before it is made executable and started; a file still
        // open for writing cannot be executed. It writes to a .tmp file and renames it at the end,
        // so args.txt, once it exists, holds all the arguments.
        std::ofstream script(dir / "KandorConfig");
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << out.string() << ".tmp'; done\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(dir / "KandorConfig", fs::perms::owner_all);
    cube->StartKandorConfig();
    // Waits for both the file and the dialog, as the refresh follows the start of the tool and the
    // count of 2 below needs it to have ended.
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(out) && !cube->Busy(); }));
    std::ifstream in(out);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    EXPECT_EQ(args, (std::vector<std::string>{"--Stelk", "--pos=10,20,310,220"}));
    EXPECT_EQ(systemRefreshes, 2);
    fs::remove_all(dir);
}

// A master that does not search the network service for online systems says
// so, and the dialog shows that answer instead of an empty list alone; the
// detection then asks for a system as it does with none listed.
TEST_F(CubeConfigTest, ASearchTheMasterDoesNotCarryOutIsShownAsSuch)
{
    searchNotServed = true;
    OpenCube();
    // The same number as in the handler, 0x0001000100001004, so the test sees that the answer
    // arrives whole and is not replaced by an empty list.
    const std::uint64_t notServed = (std::uint64_t(0x10001) << 32) | 0x1004;
    cube->RefreshOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !cube->Busy(); }));
    EXPECT_EQ(failures, std::vector<std::uint64_t>{notServed});
    EXPECT_EQ(cube->Combo(wallmgr::kCubeCmbSystem)->count(), 0);
    cube->AutoDetectModel();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_STR_SELECTONLINESYSTEM"});
}

// The button is the one that opens the processor dialog elsewhere; the kind chosen before decides
// which dialog it opens.
TEST_F(CubeConfigTest, AddButtonOpensTheUnitDialogInTheCubeKind)
{
    Open(0);
    dlg->SelectKind(wallmgr::CfgKind::Cube);
    dlg->OnAddDevice();
    ASSERT_NE(dlg->CubeConfigDialog(), nullptr);
    EXPECT_TRUE(dlg->CubeConfigDialog()->isModal());
}

} // namespace

// ---- The LED wall offset dialog ------------------------------------------------------------------

namespace {

class LedOffsetTest : public WallConfigFixture {};

// Tries four refused sizes, then one accepted. Empty and 0 are refused for both sizes, "0x" for
// the height, and with both empty the focus goes to the width, which shows that it is checked
// first. The offsets follow another rule: left empty, they are stored as 0.
TEST_F(LedOffsetTest, ChecksWidthBeforeHeightAndStoresEmptyOffsetsAsZero)
{
    auto wall = Wall(L"RT_WALL.led", L"LED", 1, 2);
    wall->wallwidth = 640;
    wall->wallheight = 480;
    wall->offset_x = 5;
    wall->offset_y = 6;
    Open(1, wall);
    std::vector<std::wstring> messages;
    struct Case {
        QString width, height;
        int focus;
    } refused[] = {{"", "", wallmgr::kLedOffEdWidth}, {"0", "100", wallmgr::kLedOffEdWidth},
                   {"100", "", wallmgr::kLedOffEdHeight}, {"100", "0x", wallmgr::kLedOffEdHeight}};
    for (const Case &c : refused) {
        dlg->OnLedOffset();
        auto *off = dlg->LedOffsetDialog();
        ASSERT_NE(off, nullptr);
        // Set in each round, because the dialog is fetched anew after OnLedOffset().
        off->message = [&](const std::wstring &key) { messages.push_back(key); };
        EXPECT_EQ(off->Edit(wallmgr::kLedOffEdWidth)->text(), QStringLiteral("640"));
        off->Edit(wallmgr::kLedOffEdWidth)->setText(c.width);
        off->Edit(wallmgr::kLedOffEdHeight)->setText(c.height);
        messages.clear();
        off->OnOK();
        EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_STR_INPUT_EMPTY"});
        // A widget has the focus only in an active window, and some platforms do not activate a
        // test's window; the check then counts as passed.
        EXPECT_TRUE(off->Edit(c.focus)->hasFocus() || !off->isActiveWindow());
        EXPECT_TRUE(off->isVisible());
        off->reject(); // Cancel: the wall keeps its values
        // Read after each cancel, so a value written to the wall before the checks were over would
        // be noticed.
        EXPECT_EQ(dlg->CurrentWall()->wallwidth, 640u);
        EXPECT_EQ(dlg->CurrentWall()->offset_x, 5u);
    }
    dlg->OnLedOffset();
    auto *off = dlg->LedOffsetDialog();
    off->Edit(wallmgr::kLedOffEdWidth)->setText(QStringLiteral("1280"));
    off->Edit(wallmgr::kLedOffEdHeight)->setText(QStringLiteral("720"));
    off->Edit(wallmgr::kLedOffEdX)->clear();
    off->Edit(wallmgr::kLedOffEdY)->clear();
    off->OnOK();
    EXPECT_EQ(dlg->CurrentWall()->wallwidth, 1280u);
    EXPECT_EQ(dlg->CurrentWall()->wallheight, 720u);
    EXPECT_EQ(dlg->CurrentWall()->offset_x, 0u);
    EXPECT_EQ(dlg->CurrentWall()->offset_y, 0u);
}

} // namespace

// ---- The sending-box dialog ----------------------------------------------------------------------

namespace {

using wallmgr::CSendBoxConfigDlg;

// A model with equal width and height, which is enough where a test asks only whether the size is
// 0. A size of 0 is used for the custom models, whose resolution the operator types.
SUPPORTED_MODEL LedModel(const std::wstring &model, const std::wstring &kind, std::uint32_t w = 128)
{
    SUPPORTED_MODEL m;
    m.model = model;
    m.modeltype = kind;
    m.controlmode = L"KANDOR";
    m.width = w;
    m.height = w;
    return m;
}

// Gives the sending-box dialog its models directly and not through the master, so opening it needs
// no wait. Stores still go to the fake master and are waited for with Idle().
class SendBoxTest : public WallConfigFixture {
protected:
    void TearDown() override
    {
        box.reset();
        WallConfigFixture::TearDown();
    }
    CSendBoxConfigDlg &OpenBox(CUBE_CONFIG config = CSendBoxConfigDlg::NewEntry())
    {
        *g_ports = {L"COM1", L"COM3"};
        if (!dlg)
            Open(0);
        // The kind of P3-1600 is written in lower case, and the tests expect it beside Custom(S)
        // in the list for the 1600 box, so kinds must be compared without regard to case. P4-660
        // belongs to another box and must not appear there.
        box = std::make_unique<CSendBoxConfigDlg>(
            *dlg,
            std::list<SUPPORTED_MODEL>{LedModel(L"P3-1600", L"led-nova1600"), LedModel(L"P4-660", L"LED-NOVA660"),
                                       LedModel(L"Custom(S)", L"LED-NOVA1600", 0)},
            std::move(config));
        box->hostSymbol = [](const char *name) -> void * {
            const std::string n = name;
            if (n == "GetBaudRate")
                return reinterpret_cast<void *>(&FakeGetBaudRate);
            if (n == "GetSeriPort")
                return reinterpret_cast<void *>(&FakeGetSeriPort);
            return nullptr;
        };
        box->message = [this](const std::wstring &key) { messages.push_back(key); };
        box->show();
        return *box;
    }
    // The box is chosen by its code and OnBoxChosen() called by hand; it fills the model list, so
    // the model comes after it.
    void ChooseBox(int code)
    {
        auto *c = box->Combo(wallmgr::kSbCmbBox);
        c->setCurrentIndex(c->findData(code));
        box->OnBoxChosen();
    }
    QStringList Models()
    {
        QStringList out;
        for (int i = 0; i < box->Combo(wallmgr::kSbCmbModel)->count(); ++i)
            out << box->Combo(wallmgr::kSbCmbModel)->itemText(i);
        return out;
    }
    std::unique_ptr<CSendBoxConfigDlg> box;
    std::vector<std::wstring> messages;
};

// Takes one entry from the network to the serial line, saves it and opens it again. The stored
// kind is LED-NOVA1600 although the master's model wrote it in lower case, and that kind is what
// lets the reopened dialog find box 8.
TEST_F(SendBoxTest, NewBoxOnTheNetworkWithTheModelsOfItsKind)
{
    OpenBox();
    EXPECT_EQ(box->ControlWay(), 0);
    EXPECT_EQ(box->Address()->Text(), L"127.0.0.1");
    EXPECT_EQ(box->Edit(wallmgr::kSbEdPort)->text(), QStringLiteral("5200"));
    ChooseBox(8);
    EXPECT_EQ(Models(), (QStringList{QStringLiteral("Custom(S)"), QStringLiteral("P3-1600")}));
    box->Combo(wallmgr::kSbCmbModel)->setCurrentIndex(box->Combo(wallmgr::kSbCmbModel)->findText("P3-1600"));
    box->OnModelChanged();
    EXPECT_FALSE(box->Edit(wallmgr::kSbEdWidth)->isEnabled()) << "only the custom models take a typed resolution";
    // Switching the control way keeps the box model and clears the port and setting.
    box->ChooseControlWay(1);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbBox)->currentData().toInt(), 8);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbComPort)->currentIndex(), -1);
    EXPECT_TRUE(box->Combo(wallmgr::kSbCmbSetting)->currentText().isEmpty());
    EXPECT_FALSE(box->Address()->isEnabled());
    box->RefreshSerialPorts();
    ASSERT_TRUE(SpinUntil([&] { return !box->Busy(); }));
    box->Combo(wallmgr::kSbCmbComPort)->setCurrentIndex(box->Combo(wallmgr::kSbCmbComPort)->findText("COM3"));
    box->Combo(wallmgr::kSbCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    // Chosen again after the change of control way; the test goes on from a model known to be set
    // and not from what the change left.
    box->Combo(wallmgr::kSbCmbModel)->setCurrentIndex(box->Combo(wallmgr::kSbCmbModel)->findText("P3-1600"));
    box->OnModelChanged();
    ASSERT_TRUE(box->SaveAndExit());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(box->Config().ctrlType, L"HAlvo");
    EXPECT_EQ(box->Config().modelAlias, L"LED-NOVA1600");
    EXPECT_EQ(box->Config().dispModel, L"LED-NOVA1600");
    EXPECT_EQ(box->Config().host, L"127.0.0.1") << "the disabled address is still stored";
    EXPECT_EQ(Requests(0x2007), 1u);
    // Reopening the entry chooses the 1600 box again.
    const CUBE_CONFIG saved = box->Config();
    OpenBox(saved);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbBox)->currentData().toInt(), 8);
    EXPECT_EQ(box->ControlWay(), 1);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbComPort)->currentText(), QStringLiteral("COM3"));
}

// A custom model comes with 0 by 0 and opens the size edits. Saving before a size is typed is
// refused with a notice; 64 by 32 then passes and is stored as the unit size.
TEST_F(SendBoxTest, AResolutionOfZeroIsRefused)
{
    OpenBox();
    ChooseBox(8);
    box->Combo(wallmgr::kSbCmbModel)->setCurrentIndex(box->Combo(wallmgr::kSbCmbModel)->findText("Custom(S)"));
    box->OnModelChanged();
    EXPECT_TRUE(box->Edit(wallmgr::kSbEdWidth)->isEnabled());
    EXPECT_FALSE(box->SaveAndExit());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_ERROR_RESOLUTIONZERO"});
    box->Edit(wallmgr::kSbEdWidth)->setText(QStringLiteral("64"));
    box->Edit(wallmgr::kSbEdHeight)->setText(QStringLiteral("32"));
    EXPECT_TRUE(box->SaveAndContinue());
    EXPECT_EQ(box->Config().unitWidth, 64);
    EXPECT_TRUE(box->isVisible());
}

// A box the master refuses to store: the refusal is shown with the
// master's answer and the dialog stays open with the entry; once the master
// takes it, the dialog closes.
TEST_F(SendBoxTest, ARefusedSaveShowsTheMastersAnswerAndKeepsTheDialogOpen)
{
    OpenBox();
    ChooseBox(8);
    box->Combo(wallmgr::kSbCmbModel)->setCurrentIndex(box->Combo(wallmgr::kSbCmbModel)->findText("P3-1600"));
    box->OnModelChanged();
    refuseStores = true;
    ASSERT_TRUE(box->SaveAndExit());
    ASSERT_TRUE(Idle());
    ASSERT_EQ(results.size(), 1u) << "the refusal is shown";
    // The master's code stands in the lower 32 bits; the upper half is masked off and not
    // compared.
    EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x25u) << "with the master's answer";
    EXPECT_TRUE(box->isVisible()) << "not closed as if saved";
    // 0 is the result of a dialog that has not been finished, so it was neither accepted nor
    // rejected in between.
    EXPECT_EQ(box->result(), 0);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbModel)->currentText(), QStringLiteral("P3-1600")) << "the entry is kept";
    // Save and continue refused likewise keeps the entry for mending.
    ASSERT_TRUE(box->SaveAndContinue());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(box->Combo(wallmgr::kSbCmbModel)->currentText(), QStringLiteral("P3-1600"));
    refuseStores = false;
    ASSERT_TRUE(box->SaveAndExit());
    ASSERT_TRUE(Idle());
    // Still the two refusals from before: a successful store adds no further box.
    EXPECT_EQ(results.size(), 2u);
    EXPECT_FALSE(box->isVisible()) << "stored: closed";
    EXPECT_EQ(box->result(), static_cast<int>(QDialog::Accepted));
}

} // namespace

// ---- The LED unit dialog -------------------------------------------------------------------------

namespace {

using wallmgr::CLEDConfigDlg;

class LedConfigTest : public WallConfigFixture {
protected:
    void TearDown() override
    {
        led.reset();
        WallConfigFixture::TearDown();
    }
    // Opens the LED dialog with six models that cover its controller types. An "@" in the kind
    // joins several kinds: P3-all belongs to W5, Y4 and Y6 and is offered for each, P2-usb for Y4
    // and Y6.
    CLEDConfigDlg &OpenLed(CUBE_CONFIG config = {})
    {
        if (!dlg)
            Open(0);
        std::list<SUPPORTED_MODEL> models{LedModel(L"P2-net", L"LED"), LedModel(L"P2-usb", L"LED-Y4@LED-Y6"),
                                          LedModel(L"P3-all", L"LED-W5@LED-Y4@LED-Y6"),
                                          LedModel(L"P4-660", L"LED-NOVA660"), LedModel(L"P5-4in1", L"LED-NOVA4IN1"),
                                          LedModel(L"Custom(N)", L"LED", 0)};
        led = std::make_unique<CLEDConfigDlg>(*dlg, models, std::move(config));
        // Only the line settings are offered by the host here, so no serial port can be found; the
        // cases that expect the notice for the port rely on that.
        led->hostSymbol = [](const char *name) -> void * {
            return std::string(name) == "GetBaudRate" ? reinterpret_cast<void *>(&FakeGetBaudRate) : nullptr;
        };
        led->message = [this](const std::wstring &key) { messages.push_back(key); };
        led->show();
        return *led;
    }
    QStringList Models()
    {
        QStringList out;
        for (int i = 0; i < led->Combo(wallmgr::kLedCmbModel)->count(); ++i)
            out << led->Combo(wallmgr::kLedCmbModel)->itemText(i);
        return out;
    }
    // Chooses by name and runs the follow-up by hand. The model has to be in the list of the
    // current type, so ChooseType() goes before it.
    void Model(const QString &name)
    {
        auto *c = led->Combo(wallmgr::kLedCmbModel);
        c->setCurrentIndex(c->findText(name));
        led->OnModelChanged();
    }
    std::unique_ptr<CLEDConfigDlg> led;
    std::vector<std::wstring> messages;
};

// Type 0 takes the models whose kind is plain "LED", and the longer kinds that merely begin with
// it stay out. The address is shown but cannot be typed.
TEST_F(LedConfigTest, NewEntryInTheNetworkTypeWithTheNetworkModels)
{
    OpenLed();
    EXPECT_EQ(led->CtrlCode(), 0);
    EXPECT_EQ(led->Address()->Text(), L"127.0.0.1");
    EXPECT_FALSE(led->Address()->isEnabled());
    EXPECT_EQ(Models(), (QStringList{QStringLiteral("Custom(N)"), QStringLiteral("P2-net")}));
    Model(QStringLiteral("Custom(N)"));
    EXPECT_TRUE(led->Edit(wallmgr::kLedEdWidth)->isEnabled()) << "only the custom models take a typed resolution";
}

// P3-all names LED-W5 first, yet it is stored as LED-Y4, because the alias follows the chosen type
// 3 and not the order in the model's list. The alias is then what brings type 3 back when the
// entry is opened again.
TEST_F(LedConfigTest, UsbModelsAreStoredUnderTheirAliasAndReopenTheUsbType)
{
    OpenLed();
    led->ChooseType(3);
    EXPECT_EQ(Models(), (QStringList{QStringLiteral("P2-usb"), QStringLiteral("P3-all")}));
    EXPECT_EQ(led->Edit(wallmgr::kLedEdRows)->text(), QStringLiteral("1"));
    Model(QStringLiteral("P3-all"));
    led->Edit(wallmgr::kLedEdSysId)->setText(QStringLiteral("5"));
    ASSERT_TRUE(led->SaveAndExit());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(led->Config().modelAlias, L"LED-Y4");
    EXPECT_EQ(led->Config().dispModel, L"LED-Y4");
    EXPECT_EQ(Requests(0x2007), 1u);
    CUBE_CONFIG saved = led->Config();
    saved.host = L"10.1.1.9";
    OpenLed(saved);
    EXPECT_EQ(led->CtrlCode(), 3);
    EXPECT_EQ(led->Address()->Text(), L"10.1.1.9") << "an existing entry shows its own host";
}

// An LED unit the master refuses to store keeps the dialog open, the
// master's answer shown.
TEST_F(LedConfigTest, ARefusedSaveShowsTheMastersAnswerAndKeepsTheDialogOpen)
{
    OpenLed();
    led->ChooseType(3);
    Model(QStringLiteral("P3-all"));
    led->Edit(wallmgr::kLedEdSysId)->setText(QStringLiteral("5"));
    refuseStores = true;
    ASSERT_TRUE(led->SaveAndExit());
    ASSERT_TRUE(Idle());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x25u);
    EXPECT_TRUE(led->isVisible());
    EXPECT_EQ(led->result(), 0);
    refuseStores = false;
    ASSERT_TRUE(led->SaveAndExit());
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(led->isVisible());
    EXPECT_EQ(led->result(), static_cast<int>(QDialog::Accepted));
}

// An entry stored under the kind a model is offered as opens in that kind's
// controller type with its model chosen.
TEST_F(LedConfigTest, AStoredAliasReopensItsControllerType)
{
    const struct {
        const wchar_t *alias, *model;
        int code;
    } cases[] = {
        {L"LED-Y4", L"P2-usb", 3}, {L"LED-Y6", L"P2-usb", 4}, {L"LED-W5", L"P3-all", 5}, {L"LED-NOVA660", L"P4-660", 7}};
    for (const auto &c : cases) {
        CUBE_CONFIG stored;
        stored.model = c.model;
        stored.modelAlias = c.alias;
        stored.dispModel = c.alias;
        stored.host = L"10.1.1.9";
        OpenLed(stored);
        EXPECT_EQ(led->CtrlCode(), c.code) << QString::fromStdWString(c.alias).toStdString();
        EXPECT_EQ(led->Combo(wallmgr::kLedCmbModel)->currentText(), QString::fromStdWString(c.model))
            << QString::fromStdWString(c.alias).toStdString();
    }
}

// A resolution typed for a custom model rebuilds the information text with
// the typed numbers; a model of fixed resolution keeps its own.
TEST_F(LedConfigTest, ATypedResolutionRebuildsTheInformationText)
{
    OpenLed();
    Model(QStringLiteral("Custom(N)"));
    auto *info = qobject_cast<QPlainTextEdit *>(led->findChild<QPlainTextEdit *>());
    ASSERT_NE(info, nullptr);
    QLineEdit *width = led->Edit(wallmgr::kLedEdWidth), *height = led->Edit(wallmgr::kLedEdHeight);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("640"));
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("360"));
    EXPECT_NE(info->toPlainText().indexOf(QStringLiteral("640")), -1) << info->toPlainText().toStdString();
    EXPECT_NE(info->toPlainText().indexOf(QStringLiteral("360")), -1) << info->toPlainText().toStdString();
    Model(QStringLiteral("P2-net"));
    const QString fixed = info->toPlainText();
    EXPECT_EQ(fixed.indexOf(QStringLiteral("640")), -1) << "another model shows its own resolution";
}

// Goes through the save checks of several types in one dialog, each case with one thing missing. A
// case with an empty message must save. The order in which the fields are set follows what resets
// what: type, model, then the typed fields.
TEST_F(LedConfigTest, RefusedEntriesByType)
{
    struct Case {
        int code;
        const char *model;
        QString sysId, rows;
        std::wstring message; // empty: saved
    } cases[] = {
        {7, "P4-660", "1", "1", L"IDS_STR_SELECTCOMPORT"},     // 660 without a port
        {6, "P5-4in1", "1", "1", L""},                          // 4-in-1 saves without one
        {6, "P5-4in1", "1", "", L"IDS_ERROR_ROWCOLZERO"},       // serial kinds start at 0 rows
        {0, "P2-net", "", "1", L"IDS_ERROR_SYSID_EMPTY"},       // every type but serial needs a SysID
        {1, nullptr, "", "1", L"IDS_STR_SELECTCOMPORT"},        // the serial type reads no SysID
        {0, "Custom(N)", "1", "1", L"IDS_ERROR_RESOLUTIONZERO"}, // a typed resolution of 0
    };
    OpenLed();
    for (const Case &c : cases) {
        // Run before each case, as the new type rebuilds the model list and resets the rows. That
        // is what makes the case with empty rows start from the type's own 0.
        led->ChooseType(c.code);
        if (c.model)
            Model(QString::fromUtf8(c.model));
        led->Edit(wallmgr::kLedEdSysId)->setText(c.sysId);
        // Empty means that rows and columns are left as the type set them, not that the edits are
        // cleared.
        if (!c.rows.isEmpty()) {
            led->Edit(wallmgr::kLedEdRows)->setText(c.rows);
            led->Edit(wallmgr::kLedEdColumns)->setText(c.rows);
        }
        // Cleared just before the save, so the comparison sees the notices of this case alone.
        messages.clear();
        const bool saved = led->SaveAndContinue();
        if (c.message.empty()) {
            EXPECT_TRUE(saved) << c.code << " " << c.model;
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_FALSE(saved) << c.code;
            EXPECT_EQ(messages, std::vector<std::wstring>{c.message}) << c.code;
        }
    }
}

} // namespace
