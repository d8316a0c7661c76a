// The property edit control: number clamping, addresses, patterns, the
// multi-line field, the reset and choose buttons.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// The fixture offers a parent window of 400 by 300 and a factory for edit controls. What the tests
// change outside the control, the browser dialog and the system options with their pattern lists,
// belongs to the process and is put back after each test.
class PropEditCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        host.resize(400, 300);
    }
    void TearDown() override
    {
        // The dialog callbacks capture locals of the test body by reference. Those are gone once
        // the body ends, so the callback must not stay installed.
        CPropEditCtrl::SetBrowserDialog(nullptr);
        ResetSysOptionsForTest();
    }
    CPropEditCtrl *Make(int mode, const std::wstring &value, const std::wstring &min = {}, const std::wstring &max = {})
    {
        auto *edit = new CPropEditCtrl(&host);
        // The public fields are filled before Create, which builds the field from them. The
        // default set here is also the address that the range test expects in place of a bad one.
        edit->mode = mode;
        edit->valueText = value;
        edit->minText = min;
        edit->maxText = max;
        edit->defaultText = L"10.0.0.1";
        edit->Create(QRect(0, 0, 300, 28), &host, 3);
        return edit;
    }
    bool appReady = (uitest::App(), true); // before the first widget member
    QWidget host;
};

} // namespace

TEST_F(PropEditCtrlTest, NumbersAreClampedAsTheModeReadsThem)
{
    struct Case {
        int mode;
        // Whole mode drops the sign, so "-5" becomes 5. Read as unsigned, a minimum of -10 is a
        // huge number, so 5 is raised to it. "abc" has no number and ends at the minimum 1.5. A
        // value past a limit takes the limit's own text, "2" and not "2.000000". An empty limit
        // does not clamp, and text mode ignores both.
        std::wstring value, min, max, result;
    } cases[] = {
        {CPropEditCtrl::kWhole, L"-5", L"", L"", L"5"},
        {CPropEditCtrl::kWhole, L"-5", L"-10", L"", L"-10"}, // unsigned comparison
        {CPropEditCtrl::kWhole, L"7", L"1", L"5", L"5"},
        {CPropEditCtrl::kWhole, L"3", L"1", L"5", L"3"},
        {CPropEditCtrl::kDecimal, L"abc", L"1.5", L"", L"1.5"},
        {CPropEditCtrl::kDecimal, L"2.5", L"1.5", L"2", L"2"},
        {CPropEditCtrl::kDecimal, L"1.75", L"1.5", L"2", L"1.750000"}, // created as "%f"
        {CPropEditCtrl::kText, L"-5", L"1", L"2", L"-5"},
    };
    for (const Case &c : cases) {
        CPropEditCtrl *edit = Make(c.mode, c.value, c.min, c.max);
        std::wstring text, message;
        EXPECT_TRUE(edit->ValidateText(text, message));
        EXPECT_EQ(text, c.result) << QString::fromStdWString(c.value).toStdString() << " mode " << c.mode;
        EXPECT_TRUE(message.empty());
        delete edit;
    }
}

TEST_F(PropEditCtrlTest, AnAddressOutOfRangeGivesTheErrorTextAndTheDefault)
{
    const std::wstring error = getLangDesc(L"Dului", L"ERROR_IP_ADDRESS");
    // An empty error text would equal the empty message of a good address, and the comparison
    // below could no longer tell the two apart.
    ASSERT_FALSE(error.empty()) << "the Dului language file was not loaded";
    struct Case {
        std::wstring value;
        bool bad;
    } cases[] = {{L"192.168.1.300", true}, {L"10.0.0.1x", false}, {L"1.2.3", true}, {L"-1.2.3.4", true},
                 {L"255.255.255.255", false}};
    for (const Case &c : cases) {
        CPropEditCtrl *edit = Make(CPropEditCtrl::kIpAddress, c.value);
        std::wstring text, message;
        edit->ValidateText(text, message);
        EXPECT_EQ(message, c.bad ? error : L"") << QString::fromStdWString(c.value).toStdString();
        // A bad address is replaced by the control's default text, while a good one comes back
        // unchanged.
        EXPECT_EQ(text, c.bad ? L"10.0.0.1" : c.value);
        delete edit;
    }
}

TEST_F(PropEditCtrlTest, ThePatternCheckIsTheLastStepAndPassesWithoutAPattern)
{
    // Stores a pattern list under the key "five". It has no effect until a control names that key
    // in regexKey.
    ReplaceTVKRegex(L"five", {L"^5$"});
    CPropEditCtrl *edit = Make(CPropEditCtrl::kWhole, L"-5");
    std::wstring text, message;
    EXPECT_TRUE(edit->ValidateText(text, message)); // no list named: passes
    edit->regexKey = L"five";
    // "^5$" would not match the "-5" given at creation, so passing shows that the pattern sees the
    // converted text.
    EXPECT_TRUE(edit->ValidateText(text, message)); // checked after the clamping made it 5
    EXPECT_EQ(text, L"5");
    // No limits are set, so 8 stays 8 and the pattern refuses it. The check reads the field's
    // present text and not the value it was created with.
    edit->SetFieldText(L"8");
    EXPECT_FALSE(edit->ValidateText(text, message));
}

TEST_F(PropEditCtrlTest, ReturnInAMultiLineFieldBreaksAtTheCaret)
{
    host.show();
    auto *edit = new CPropEditCtrl(&host);
    edit->mode = CPropEditCtrl::kMultiLine;
    edit->valueText = std::wstring(400, L'a');
    edit->Create(QRect(0, 0, 300, 28), &host, 3);
    auto *field = qobject_cast<QPlainTextEdit *>(edit->Field());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Focus may arrive only after events are processed, and the move hangs on it, so the geometry
    // is checked after the wait. In a host of 400 by 300 the top is 300 - 76 = 224 and the width
    // 400 - 20 = 380.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    // The focused field moves to the bottom of its parent, 76 pixels high.
    EXPECT_EQ(edit->geometry(), QRect(2, 300 - 76, 400 - 20, 76));
    QTextCursor c = field->textCursor();
    c.setPosition(300);
    field->setTextCursor(c);
    QTest::keyClick(field, Qt::Key_Return);
    const std::wstring text = edit->FieldText();
    // The break adds two characters to the 400 in the control's text, which uses "\r\n". The
    // editor itself counts a break as one position, so the caret moves only from 300 to 301.
    EXPECT_EQ(text.size(), 402u);
    EXPECT_EQ(text.substr(300, 2), L"\r\n");
    EXPECT_EQ(field->textCursor().position(), 301);
}

TEST_F(PropEditCtrlTest, TheResetButtonRestoresTheDefaultAndTellsTheRow)
{
    auto *edit = new CPropEditCtrl(&host);
    edit->mode = CPropEditCtrl::kText;
    edit->valueText = L"typed";
    edit->defaultText = L"fallback";
    edit->resetButton = true;
    int told = 0;
    // Called when the control changes its value, in place of a grid row.
    edit->ownerUpdate = [&] { ++told; };
    edit->Create(QRect(0, 0, 300, 28), &host, 3);
    ASSERT_NE(edit->Button(), nullptr);
    // The button takes the right part, the field the rest.
    EXPECT_EQ(edit->Button()->geometry().right(), 299);
    EXPECT_EQ(edit->Field()->geometry().right() + 1, edit->Button()->geometry().left());
    // One click changes the visible text and the stored value together and calls ownerUpdate
    // exactly once.
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_EQ(edit->FieldText(), L"fallback");
    EXPECT_EQ(edit->valueText, L"fallback");
    EXPECT_EQ(told, 1);
}

TEST_F(PropEditCtrlTest, TheChooseButtonAddsTheEncodedValueOnce)
{
    struct Case {
        // An empty value adds no parameter. Otherwise it follows "?", or "&" when the address
        // already has a query. The value is percent-encoded, so its own "&", "=" and "#" cannot be
        // taken for parts of the address: "a&b=c#d" becomes a%26b%3Dc%23d.
        std::wstring url, value, asked;
    } cases[] = {
        {L"http://127.0.0.1/pick", L"", L"http://127.0.0.1/pick"},
        {L"http://127.0.0.1/pick", L"a&b=c#d", L"http://127.0.0.1/pick?value=a%26b%3Dc%23d"},
        {L"http://127.0.0.1/pick?kind=x", L"v 1", L"http://127.0.0.1/pick?kind=x&value=v%201"},
    };
    for (const Case &c : cases) {
        std::vector<std::wstring> urls;
        // This stands in for the real dialog and is installed anew in each pass, because it
        // captures that pass's list. Returning true accepts the choice: the result goes to the
        // field and the value, the payload to payloadText.
        CPropEditCtrl::SetBrowserDialog([&](const std::wstring &url, QWidget *, const QRect &rect, std::wstring &result,
                                            std::wstring &payload) {
            urls.push_back(url);
            EXPECT_EQ(rect.size(), QSize(1050, 600));
            result = L"chosen";
            payload = L"extra";
            return true;
        });
        auto *edit = new CPropEditCtrl(&host);
        edit->browseButton = true;
        edit->urlText = c.url;
        edit->valueText = c.value;
        edit->Create(QRect(0, 0, 300, 28), &host, 3);
        edit->OnButtonClicked();
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0], c.asked);
        EXPECT_EQ(edit->valueText, L"chosen");
        EXPECT_EQ(edit->FieldText(), L"chosen");
        EXPECT_EQ(edit->payloadText, L"extra");
        delete edit;
    }
    // Read-only: the dialog is not asked.
    int asked = 0;
    CPropEditCtrl::SetBrowserDialog([&](const std::wstring &, QWidget *, const QRect &, std::wstring &, std::wstring &) {
        ++asked;
        return false;
    });
    auto *edit = new CPropEditCtrl(&host);
    edit->browseButton = true;
    edit->readOnly = true;
    edit->urlText = L"http://127.0.0.1/pick";
    edit->Create(QRect(0, 0, 300, 28), &host, 3);
    // The handler is called directly, past the disabled button, so this shows that the handler
    // itself honours readOnly.
    edit->OnButtonClicked();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(edit->Button()->isEnabled());
}
