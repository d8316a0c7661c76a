// Rows of the XML grid: the edit row's characters, masking and trimming,
// the date-time row's zones and its not-in-the-past refusal, the named
// pattern check and the editor rectangle helper.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SliderEditCtrl.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlUiModel.h>

#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QCL_SoftwareUI/ColorBar.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// Fixture for the skinned grid. Tests allocate their rows with new and hand them to this grid,
// then drive them through EditItem and EndEditItem, as a user opening and closing an in-place
// editor would.
class XmlGridRowsTest : public ::testing::Test {
protected:
    // The grid has to be shown, not just sized: Qt calls a child visible if its ancestors are
    // visible too, and the button row test asks isVisible() of buttons inside the grid.
    void SetUp() override
    {
        grid.resize(400, 300);
        grid.show();
    }
    // Runs even when an ASSERT has ended the test early, so a changed option or the fixed clock
    // does not leak into the next test of the process.
    void TearDown() override
    {
        ResetSysOptionsForTest();
        CDateTimeProperty::SetClockForTest(nullptr);
    }
    // Runs call and answers the texts of the message boxes it showed (each closed).
    std::vector<std::wstring> Boxes(const std::function<void()> &call)
    {
        std::vector<std::wstring> texts;
        QTimer closer;
        // Interval 0 fires on each turn of the event loop. A modal box blocks call() but runs a
        // loop of its own, so the timer still fires there and can close the box; without it call()
        // would not return.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The cast gives null for other kinds of modal window and when there is none, so those
            // turns do nothing.
            if (auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget())) {
                // The text is read first, because done() ends the box's loop and lets the code
                // that showed it carry on.
                texts.push_back(box->ShownText());
                box->done(QDialog::Accepted);
            }
        });
        closer.start();
        call();
        return texts;
    }
    // What typing text into the row's editor leaves in its field.
    std::wstring Typed(CEditProperty *row, const QString &text)
    {
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(grid.EditItem(row));
        CPropEditCtrl *edit = row->Editor();
        if (!edit)
            return L"<no editor>";
        auto *line = qobject_cast<QLineEdit *>(edit->Field());
        // The field opens with the row's present value, so it is emptied to leave nothing but the
        // typed characters in the result. Key clicks pass through the field's own input filter one
        // at a time, which is what the callers want to observe.
        line->clear();
        QTest::keyClicks(line, text);
        // Read before the editor is closed, while the field still exists. What was typed is not
        // taken into the row, so the row keeps its value.
        const std::wstring got = edit->FieldText();
        grid.EndEditItem(false);
        return got;
    }
    // Members are initialised in the order they are declared, and a QWidget needs the application
    // object to exist. This line must therefore stay above grid; the comma expression runs App()
    // and yields true.
    bool appReady = (uitest::App(), true);
    CMFCPropertyGridCtrlEx grid;
};

// Noon on a fixed day keeps the date-time test independent of the real clock. One day earlier is
// 2026-05-09 12:00:00, clearly in the past.
QDateTime FixedNow() { return QDateTime(QDate(2026, 5, 10), QTime(12, 0, 0), Qt::LocalTime); }

} // namespace

TEST_F(XmlGridRowsTest, EditRowsTakeTheCharactersOfTheirType)
{
    // For kText the accepted characters follow the type of the value: "-42" keeps its minus for
    // the int 3 but becomes "42" for the uint 3. For the other two kinds the kind decides:
    // "10.a0.-1 2" loses the a, the minus and the blank and leaves "10.0.12".
    struct Case {
        const char *what;
        QVariant value;
        int kind;
        QString typed;
        std::wstring kept;
    } cases[] = {
        {"a double takes exponent form", 1.5, CEditProperty::kText, "1e5", L"1e5"},
        {"a double refuses other letters", 1.5, CEditProperty::kText, "1x2a", L"12"},
        {"an unsigned refuses the minus sign", QVariant::fromValue<uint>(3), CEditProperty::kText, "-42", L"42"},
        {"a signed number takes it", 3, CEditProperty::kText, "-42", L"-42"},
        {"an address takes digits and dots only", QString("1.2.3.4"), CEditProperty::kIpAddress, "10.a0.-1 2",
         L"10.0.12"},
        {"an identifier takes braces, minus, letters and digits", QString(), CEditProperty::kIdentifier,
         "{aB-9}_ !", L"{aB-9}"},
        {"text takes anything", QString("x"), CEditProperty::kText, "a-1 .Z", L"a-1 .Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *row = new CEditProperty(L"Row", c.value);
        // Set before Typed opens the editor, since the kind decides which characters the field
        // takes.
        row->m_nEditKind = c.kind;
        grid.AddProperty(row);
        EXPECT_EQ(Typed(row, c.typed), c.kept);
        // DeleteProperty takes a reference to a base-class pointer, and a pointer variable of the
        // derived type does not bind to that, hence the cast. Each case starts with its own new
        // row.
        grid.DeleteProperty(reinterpret_cast<CMFCPropertyGridProperty *&>(row));
    }
    // A type without an editor (a 64-bit number) and a read-only row open none.
    auto *wide = new CEditProperty(L"Wide", QVariant::fromValue<qlonglong>(5));
    grid.AddProperty(wide);
    EXPECT_FALSE(grid.EditItem(wide));
    auto *locked = new CEditProperty(L"Locked", QString("x"));
    locked->SetReadOnly(true);
    grid.AddProperty(locked);
    EXPECT_FALSE(grid.EditItem(locked));
}

TEST_F(XmlGridRowsTest, PasswordsShowAsterisksAndBlanksAroundNumbersGo)
{
    auto *password = new CEditProperty(L"Password", QString("abc"));
    password->m_bPassword = true;
    grid.AddProperty(password);
    // One asterisk for each character: "abc" gives three.
    EXPECT_EQ(password->FormatProperty(), L"***");

    // The value is text that looks like a number, with blanks on both sides; the default has one
    // in front.
    auto *number = new CEditProperty(L"Number", QString("  42 "));
    number->m_varDefault = QString(" 7");
    grid.AddProperty(number);
    ASSERT_TRUE(grid.EditItem(number));
    EXPECT_EQ(number->Editor()->FieldText(), L"42");
    EXPECT_EQ(number->Editor()->defaultText, L"7");
    // Trimming reaches the stored value as well as the field, although this edit is closed without
    // being taken. The value stays a string and does not turn into the number 42.
    EXPECT_EQ(number->GetValue(), QVariant(QString("42")));
    grid.EndEditItem(false);
}

TEST_F(XmlGridRowsTest, AnEditTakesTheCheckedTextAndTellsTheGridOnce)
{
    auto *row = new CEditProperty(L"Level", QVariant(5));
    // The limits are given as text although the value is an int. They apply when the edit is
    // taken, not while typing.
    row->m_strMin = L"0";
    row->m_strMax = L"10";
    grid.AddProperty(row);
    int changes = 0;
    QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged, [&](CMFCPropertyGridProperty *) { ++changes; });
    ASSERT_TRUE(grid.EditItem(row));
    // Puts the text in directly instead of key by key, so the check made on closing is what gets
    // tested.
    row->Editor()->SetFieldText(L"12");
    EXPECT_TRUE(grid.EndEditItem());
    // 12 lies above the maximum of 10, so 10 is stored. The edit still counts as one change, and
    // the editor closes.
    EXPECT_EQ(row->GetValue(), QVariant(10)); // clamped
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(grid.EditItem(row));
    EXPECT_TRUE(grid.EndEditItem()); // unchanged: nothing said
    EXPECT_EQ(changes, 1);

    // A malformed address: the address message, the default put back.
    auto *ip = new CEditProperty(L"Address", QString("10.0.0.1"));
    ip->m_nEditKind = CEditProperty::kIpAddress;
    ip->m_varDefault = QString("10.0.0.9");
    grid.AddProperty(ip);
    ASSERT_TRUE(grid.EditItem(ip));
    // Digits and dots alone, so the character filter has nothing against it; the last part, 300,
    // is above 255 and fails the check made on closing.
    ip->Editor()->SetFieldText(L"192.168.1.300");
    // The message is modal, so the closing call has to run inside Boxes. It answers true: the
    // editor closes despite the bad address.
    const auto shown = Boxes([&] { EXPECT_TRUE(grid.EndEditItem()); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), getLangDesc(L"Dului", L"ERROR_IP_ADDRESS"));
    EXPECT_EQ(ip->GetValue(), QVariant(QString("10.0.0.9")));

    // A text the named patterns refuse: the value stays.
    ReplaceTVKRegex(L"digits", {L"^\\d+$"});
    auto *code = new CEditProperty(L"Code", QString("12"));
    code->SetRegexName(L"digits");
    grid.AddProperty(code);
    ASSERT_TRUE(grid.EditItem(code));
    code->Editor()->SetFieldText(L"12a");
    // A refused text also closes the editor with true, but unlike the address row it keeps the old
    // value and does not fall back to a default. No Boxes here, so nothing would close a message.
    EXPECT_TRUE(grid.EndEditItem());
    EXPECT_EQ(code->GetValue(), QVariant(QString("12")));
    ASSERT_TRUE(grid.EditItem(code));
    code->Editor()->SetFieldText(L"345");
    EXPECT_TRUE(grid.EndEditItem());
    EXPECT_EQ(code->GetValue(), QVariant(QString("345")));
}

TEST_F(XmlGridRowsTest, NamedPatternsAreSearchedNotMatchedWhole)
{
    // Each name holds a list of patterns, and one that is found is enough. "12a" passes "second"
    // because its other pattern fits, though ^x$ does not.
    ReplaceTVKRegex(L"anchored", {L"^\\d+$"});
    ReplaceTVKRegex(L"loose", {L"\\d+"});
    ReplaceTVKRegex(L"second", {L"^x$", L"^\\d+a$"});
    // The parenthesis is not closed, so this does not compile as a pattern. It refuses the text,
    // and in "brokenFirst" it does so although the valid pattern behind it would find "12".
    ReplaceTVKRegex(L"broken", {L"(\\d+"});
    ReplaceTVKRegex(L"brokenFirst", {L"(\\d+", L"\\d+"});
    // A name with an empty list sets no condition. The same goes for an unknown name, for an empty
    // name and for an empty text, which passes even "anchored", where at least one digit is asked
    // for.
    ReplaceTVKRegex(L"empty", {});
    ReplaceTVKRegex(L"alternation", {L"^(a|b)*$"});
    struct Case {
        std::wstring text, name;
        bool passes;
    } cases[] = {
        {L"12a", L"anchored", false}, {L"12", L"anchored", true}, {L"12a", L"loose", true},
        {L"abc", L"loose", false},    {L"12a", L"second", true},  {L"12a", L"unknown", true},
        {L"12a", L"empty", true},     {L"", L"anchored", true},   {L"12a", L"", true},
        {L"12", L"broken", false},    {L"12", L"brokenFirst", false},
        {std::wstring(200000, L'7'), L"anchored", true},
    };
    for (const Case &c : cases) {
        // Cut to 20 characters so that a failure does not print the text of 200000 digits.
        SCOPED_TRACE(QString::fromStdWString(c.text.substr(0, 20) + L" / " + c.name).toStdString());
        EXPECT_EQ(MatchesNamedRegex(c.text, c.name), c.passes);
    }
    // A long text against a pattern that an engine recursing per character
    // could not finish: the answer comes back (the match limit refuses it).
    EXPECT_FALSE(MatchesNamedRegex(std::wstring(1000000, L'a'), L"alternation"));
}

TEST_F(XmlGridRowsTest, TimeRowsShowLocalTimeAndHandOutUtc)
{
    // Eight hours east of UTC for this test.
    const QByteArray tz = qgetenv("TZ");
    // POSIX counts this offset westwards, so "CST-8" is eight hours ahead of UTC. The C library
    // takes the change up through tzset().
    qputenv("TZ", "CST-8");
    tzset();
    auto *row = new CDateTimeProperty(L"When", QString(), {}, 0, false);
    grid.AddProperty(row);
    row->SetValue(QString("2026-01-02 03:04:05"));
    // 03:04:05 UTC plus eight hours is 11:04:05. The row takes and returns UTC text, and converts
    // it for display.
    EXPECT_EQ(row->FormatProperty(), L"2026-01-02 11:04:05");
    EXPECT_EQ(row->GetValue(), QVariant(QString("2026-01-02 03:04:05")));
    // Text that cannot be read as a time is ignored; it neither clears the row nor resets it to
    // the present.
    row->SetValue(QString("not a time"));
    EXPECT_EQ(row->GetValue(), QVariant(QString("2026-01-02 03:04:05"))); // unchanged
    EXPECT_FALSE(row->HasButton());
    // A null array means the variable was not set at all. It is then removed again, because
    // setting it to an empty value would not restore the earlier state.
    if (tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    // The second call makes the C library drop the eight-hour zone for the tests that follow.
    tzset();
}

TEST_F(XmlGridRowsTest, ANotInThePastRowRefusesYesterdayAndStaysOpen)
{
    // The row takes its idea of now from this function, so yesterday is past whatever day the test
    // runs on. TearDown removes it.
    CDateTimeProperty::SetClockForTest(FixedNow);
    const QDateTime yesterday = FixedNow().addDays(-1);
    // The same edit runs with the flag on and off, so the refusal can be put down to the flag and
    // not to the date itself.
    for (bool notInThePast : {true, false}) {
        SCOPED_TRACE(notInThePast ? "not in the past" : "plain");
        auto *row = new CDateTimeProperty(L"Start", QString(), {}, 0, notInThePast);
        grid.AddProperty(row);
        ASSERT_TRUE(grid.EditItem(row));
        ASSERT_NE(row->Picker(), nullptr);
        EXPECT_EQ(row->Picker()->displayFormat(), QString(CDateTimeProperty::kFormat));
        row->Picker()->setDateTime(yesterday);
        bool ended = false;
        // Boxes returns the messages, so the answer of EndEditItem has to come out through a
        // captured variable.
        const auto shown = Boxes([&] { ended = grid.EndEditItem(); });
        if (notInThePast) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_TRUE(row->IsInPlaceEditing());
            EXPECT_NE(row->Picker(), nullptr);
            // The refused editor is still open with yesterday in it. Closing it without taking the
            // value avoids a second refusal and leaves the grid free for the next round.
            grid.EndEditItem(false);
        } else {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(row->FormatProperty(), yesterday.toString(CDateTimeProperty::kFormat).toStdWString());
            // The same moment as in the line above, but handed out in UTC while FormatProperty
            // shows local time.
            EXPECT_EQ(row->GetValue(), QVariant(yesterday.toUTC().toString(CDateTimeProperty::kFormat)));
        }
    }
}

TEST_F(XmlGridRowsTest, EditRectanglesAreCentredOnTheFontHeight)
{
    QWidget window;
    QFont font = window.font();
    // A size in pixels instead of points keeps the result the same at any screen resolution.
    font.setPixelSize(13);
    window.setFont(font);
    QRect rect(0, 100, 50, 30);
    CenterEditRectVertically(rect, &window);
    // The rectangle covers 100 to 129, as QRect counts its bottom row in. Eight pixels go from
    // each end, leaving 108 to 121, which is 14 rows for the 13 pixel font.
    EXPECT_EQ(rect.top(), 108);
    EXPECT_EQ(rect.bottom(), 129 - 8);
    // At 10 pixels it is lower than the text, so there is nothing to take off and it must come
    // back as it was.
    QRect small(0, 0, 50, 10);
    CenterEditRectVertically(small, &window);
    EXPECT_EQ(small, QRect(0, 0, 50, 10));
    // Without a window there is no font to measure, and the rectangle keeps the values from the
    // first call.
    CenterEditRectVertically(rect, nullptr);
    EXPECT_EQ(rect.top(), 108);
}

TEST_F(XmlGridRowsTest, CheckRowsTickOnlyForOneAndToggleOnDoubleClicks)
{
    auto *row = new CCheckBoxProp(L"Enabled", QString("1"));
    row->AllowEdit(false); // as the builders make them
    grid.AddProperty(row);
    EXPECT_TRUE(row->IsChecked());
    // The row compares with the text "1"; other words for yes, such as "true", leave it clear.
    row->SetValue(QString("true"));
    EXPECT_FALSE(row->IsChecked());
    row->SetValue(QString("1"));
    EXPECT_TRUE(row->IsChecked());
    EXPECT_FALSE(grid.EditItem(row)); // no editor

    std::vector<QString> reported;
    QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged,
                     [&](CMFCPropertyGridProperty *p) { reported.push_back(p->GetValue().toString()); });
    // repaint() paints at once, unlike update(), so GetRect gives usable positions on the next
    // line.
    grid.viewport()->repaint(); // lays the check box out
    const QRect r = row->GetRect();
    // The three points are near the left end of the row, near the right end and in the middle of
    // the name column: a double click toggles anywhere along the row, not just on the box.
    for (QPoint at : {QPoint(r.left() + 5, r.center().y()), QPoint(r.right() - 5, r.center().y()),
                      QPoint(r.left() + grid.GetLeftColumnWidth() / 2, r.center().y())})
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    // The row starts at "1", so three toggles give 0, 1, 0. The signal comes after the change,
    // since the handler reads the new value from the row.
    EXPECT_EQ(reported, (std::vector<QString>{"0", "1", "0"}));
    EXPECT_FALSE(row->IsChecked());
    // Space toggles too.
    EXPECT_TRUE(row->PushChar(L' '));
    EXPECT_EQ(reported.back(), QString("1"));
    EXPECT_TRUE(row->PushChar(L'x'));
    // Three double clicks and one space make four. The x is answered with true as well, but it
    // changes nothing and reports nothing.
    EXPECT_EQ(reported.size(), 4u);
}

TEST_F(XmlGridRowsTest, AMultiChoiceTextTicksTheItemsItNames)
{
    // "A;; B" ticks B: the empty piece is passed over and the blank before B is dropped. In "A; ;
    // B" the middle piece is a single blank, and B after it stays unticked.
    struct Case {
        QString text;
        std::vector<bool> ticked; // A, B, C
    } cases[] = {
        {"A;; B", {true, true, false}},
        {"A; ; B", {true, false, false}},
        {"C", {false, false, true}},
        {"", {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto *row = new CCheckBoxComboBoxPropertyEx(L"Days", c.text);
        for (const wchar_t *o : {L"A", L"B", L"C"})
            row->AddOption(o);
        grid.AddProperty(row);
        ASSERT_TRUE(grid.EditItem(row));
        auto *combo = qobject_cast<CSUICheckComboBox *>(row->GetComboWnd());
        ASSERT_NE(combo, nullptr);
        // Opens the list the way the row's button does; the ticks are read after this call.
        row->OnClickButton(QPoint());
        std::vector<bool> ticked;
        for (const QString item : {"A", "B", "C"})
            ticked.push_back(combo->GetCheck(combo->findText(item)));
        EXPECT_EQ(ticked, c.ticked);
        combo->hidePopup();
        // Closing writes the ticked items back.
        row->OnCloseCombo();
        // The editor is closed before the row is deleted, and combo is not touched after this
        // point.
        grid.EndEditItem(false);
        grid.DeleteProperty(reinterpret_cast<CMFCPropertyGridProperty *&>(row));
    }
}

TEST_F(XmlGridRowsTest, RadioRowsShowTheirValueByType)
{
    auto *radio = new CRadioGroupListProperty(L"Mode");
    grid.AddProperty(radio);
    // Both floating types show six decimals and integers none. An unsigned char gives an empty
    // text, and a bool, which the row has no format for, gives the error text. 2.5 and 1.25 are
    // exact in binary, so no rounding shows.
    struct Case {
        QVariant value;
        std::wstring text;
    } cases[] = {
        {2.5, L"2.500000"},
        {QVariant::fromValue<float>(1.25f), L"1.250000"},
        {7, L"7"},
        {QVariant::fromValue<uint>(9), L"9"},
        {QString("Auto"), L"Auto"},
        {QVariant::fromValue<uchar>(0), L""},
        {true, L"*** error ***"},
    };
    // One row takes all the types in turn, so the text must follow the value set last and not the
    // type it had before.
    for (const Case &c : cases) {
        radio->SetValue(c.value);
        EXPECT_EQ(radio->FormatProperty(), c.text);
    }
    radio->SetValue(QString("Auto"));
    radio->AddOption(L"Auto");
    radio->AddOption(L"Manual");
    EXPECT_TRUE(grid.EditItem(radio));
    grid.EndEditItem(false);
    radio->SetReadOnly(true);
    EXPECT_FALSE(grid.EditItem(radio));
}

TEST_F(XmlGridRowsTest, ThePortRowAsksForThePortsOfTheGridsAddress)
{
    std::vector<std::wstring> asked;
    CPropComListCtrl::SetPortSource([&](const std::wstring &address) {
        // The source may be called on a worker thread. Going through qApp makes the append happen
        // on the GUI thread, which also reads asked. The address is captured by value because the
        // reference may be gone by then.
        QMetaObject::invokeMethod(qApp, [&, address] { asked.push_back(address); });
        return std::list<std::wstring>{L"COM3", L"COM4"};
    });
    PROPERTY_NODE addressNode, portNode, hiddenNode;
    addressNode.kind = portNode.kind = hiddenNode.kind = PROPERTY_NODE::kItem;
    addressNode.oid = L"M.IPAddr";
    addressNode.value = L"10.0.0.5";
    addressNode.encodedValue = L"ZXh0cmE=";
    portNode.oid = L"Port";
    hiddenNode.oid = L"Secret";
    hiddenNode.ui = L"HIDE";
    hiddenNode.value = L"kept";
    // The last argument carries the address of the node as a number. The oid that names the value
    // in the collected map comes from there, not from the row's caption.
    auto *address = new CEditProperty(L"Address", QString("10.0.0.5"), {}, reinterpret_cast<std::uintptr_t>(&addressNode));
    auto *hidden = new CVPropertyGridPropertyBase(L"Secret", QString("kept"), {}, reinterpret_cast<std::uintptr_t>(&hiddenNode));
    auto *port = new CButtonComboBoxPropertyEx(L"Port", QString("COM1"), {}, reinterpret_cast<std::uintptr_t>(&portNode));
    // The port row needs its grid to find out which address to ask about.
    port->m_pOwnerGrid = &grid;
    grid.AddProperty(address);
    grid.AddProperty(hidden);
    hidden->Show(false);
    grid.AddProperty(port);

    std::map<std::wstring, std::wstring> values;
    CollectGridValues(&grid, values);
    // The address row yields two entries, the second built from its oid and the encoded value. The
    // hidden row is collected too. Port comes out empty although its row shows COM1, because its
    // node holds no value.
    EXPECT_EQ(values, (std::map<std::wstring, std::wstring>{{L"M.IPAddr", L"10.0.0.5"},
                                                            {L"tvk_M.IPAddr_base64", L"ZXh0cmE="},
                                                            {L"Secret", L"kept"},
                                                            {L"Port", L""}}));

    int changes = 0;
    QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged, [&](CMFCPropertyGridProperty *) { ++changes; });
    ASSERT_TRUE(grid.EditItem(port));
    auto *chooser = qobject_cast<CPropComListCtrl *>(port->GetInPlaceWnd());
    ASSERT_NE(chooser, nullptr);
    // Waits up to 500 times 10 ms, about five seconds. qWait keeps the event loop running, so the
    // answer and the queued append can arrive; a plain sleep would block both.
    for (int i = 0; i < 500 && chooser->IsWaiting(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(chooser->IsWaiting());
    // Asked once, with the address held by the other row.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"10.0.0.5"}));
    chooser->Combo()->setCurrentIndex(chooser->Combo()->findText("COM4"));
    EXPECT_TRUE(grid.EndEditItem());
    EXPECT_EQ(port->GetValue(), QVariant(QString("COM4")));
    EXPECT_EQ(changes, 1);
    // The source writes to the local asked, so it has to be taken out before this test returns.
    CPropComListCtrl::SetPortSource(nullptr);
}

TEST_F(XmlGridRowsTest, RealRowsHandTheEditorScaledNumbers)
{
    // The editor works in whole millionths: 0.5 becomes 500000. 0.0000015 would be 1.5 and arrives
    // as 1, so the fraction is cut off and not rounded.
    struct Case {
        double value, minimum, maximum;
        int v, lo, hi;
    } cases[] = {
        {1.0, 0.5, 2.5, 1000000, 500000, 2500000},
        {0.0000015, 0, 1, 1, 0, 1000000},
        {0.3, 0, 1, 300000, 0, 1000000},
        {2.3, 0, 10, 2300000, 0, 10000000},
    };
    for (const Case &c : cases) {
        // This row is not added to a grid; the numbers can be asked for without opening an editor.
        CFloatSliderEditPropperty row(L"Gain", c.value);
        row.SetLimits(c.minimum, c.maximum, c.value);
        int v = 0, lo = 0, hi = 0, def = 0;
        row.EditorNumbers(v, lo, hi, def);
        EXPECT_EQ(v, c.v) << c.value;
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
    // A typed 0.3 comes back as 0.3.
    auto *row = new CFloatSpinEditProperty(L"Gain", 1.0);
    row->SetLimits(0, 10, 1);
    grid.AddProperty(row);
    ASSERT_TRUE(grid.EditItem(row));
    auto *popup = qobject_cast<CSliderEditCtrl *>(row->GetInPlaceWnd());
    ASSERT_NE(popup, nullptr);
    // Six decimals, one for each digit of the millionth scale.
    EXPECT_EQ(popup->Edit()->text(), QString("1.000000"));
    popup->Edit()->setText("0.3");
    EXPECT_TRUE(grid.EndEditItem());
    EXPECT_EQ(row->GetValue(), QVariant(0.3));
}

TEST_F(XmlGridRowsTest, NumbersOutsideTheLimitsAreRefusedAsTheRowSays)
{
    int changes = 0;
    QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged, [&](CMFCPropertyGridProperty *) { ++changes; });
    auto *spin = new CSpinEditProperty(L"Count", QVariant(5));
    spin->SetLimits(0, 10, 5);
    grid.AddProperty(spin);
    ASSERT_TRUE(grid.EditItem(spin));
    auto *popup = qobject_cast<CSliderEditCtrl *>(spin->GetInPlaceWnd());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Slider(), nullptr);
    ASSERT_NE(popup->Spin(), nullptr);
    popup->Edit()->setText("12");
    bool ended = false;
    // The spin row answers an out-of-range number with a message, then closes and keeps the old
    // value. The slider row further down does the opposite: it refuses to close and keeps the
    // typed text.
    const auto shown = Boxes([&] { ended = grid.EndEditItem(); });
    EXPECT_TRUE(ended);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), getLangDesc(ui::CurrentResourceModuleName(), L"IDS_OUT_OF_RANGE_STR"));
    EXPECT_EQ(spin->GetValue(), QVariant(5));
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(grid.EditItem(spin));
    EXPECT_TRUE(grid.EndEditItem()); // the old value again: reported
    // Taking the same 5 again counts as a change for this row, while the slider row stays silent
    // when its value is the same. Listeners cannot assume that a report means a new value.
    EXPECT_EQ(changes, 1);

    auto *slider = new CSliderEditPropperty(L"Level", QVariant(5));
    slider->SetLimits(0, 10, 5);
    grid.AddProperty(slider);
    ASSERT_TRUE(grid.EditItem(slider));
    // Fetched anew, since the pointer from the spin row belongs to an editor that has been closed.
    popup = qobject_cast<CSliderEditCtrl *>(slider->GetInPlaceWnd());
    ASSERT_NE(popup->Slider(), nullptr);
    EXPECT_EQ(popup->Spin(), nullptr);
    popup->Edit()->setText("12");
    EXPECT_FALSE(grid.EndEditItem()); // stays open
    EXPECT_TRUE(slider->IsInPlaceEditing());
    popup->Edit()->setText("7");
    EXPECT_TRUE(grid.EndEditItem());
    EXPECT_EQ(slider->GetValue(), QVariant(7));
    // One report from the spin row and one for the 7; the refused 12 added none.
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(grid.EditItem(slider));
    EXPECT_TRUE(grid.EndEditItem()); // unchanged: nothing reported
    EXPECT_EQ(changes, 2);
}

TEST_F(XmlGridRowsTest, ButtonRowsFollowTheirRowAndReportEachPress)
{
    // Low enough that the group and the twelve rows after it do not all fit, which the checks on
    // hidden buttons rely on.
    grid.resize(400, 200);
    auto *group = new CVPropertyGridPropertyBase(L"Actions", 0, false);
    auto *inGroup = new CButtonProperty(L"Apply", QString());
    group->AddSubItem(inGroup);
    grid.AddProperty(group);
    std::vector<CButtonProperty *> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(new CButtonProperty(L"Row " + std::to_wstring(i), QString()));
        grid.AddProperty(rows.back());
    }
    grid.AdjustLayout();
    // Layout and painting come first; the buttons are looked at after both have run.
    grid.viewport()->repaint();
    ASSERT_NE(inGroup->Button(), nullptr);
    EXPECT_TRUE(inGroup->Button()->isVisible());
    // The button is a real child widget and not painted with the row, so folding the group has to
    // hide it explicitly.
    group->Expand(false);
    grid.AdjustLayout();
    EXPECT_FALSE(inGroup->Button()->isVisible());
    group->Expand(true);
    grid.AdjustLayout();
    EXPECT_TRUE(inGroup->Button()->isVisible());
    // Buttons whose bottom lies 10 or more pixels below the list are hidden.
    const int listBottom = grid.GetListRect().bottom();
    for (CButtonProperty *row : rows) {
        // A row may have no button at this point, and then there is nothing to compare.
        if (!row->Button())
            continue;
        const QRect b = row->Button()->geometry();
        // With the list ending at 190, a button ending at 199 is still shown and one ending at 200
        // is hidden. A partly covered button may thus remain visible.
        EXPECT_EQ(row->Button()->isVisible(), b.bottom() < listBottom + 10) << b.bottom() << " " << listBottom;
    }
    // Makes sure the rows really run past the list; otherwise the loop above could pass without
    // meeting a hidden button.
    EXPECT_FALSE(rows.back()->Button() && rows.back()->Button()->isVisible());

    int presses = 0;
    QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged, [&](CMFCPropertyGridProperty *p) {
        EXPECT_EQ(p, rows.front());
        ++presses;
    });
    ASSERT_NE(rows.front()->Button(), nullptr);
    QTest::mouseClick(rows.front()->Button(), Qt::LeftButton);
    // The second press reports again though no value has changed: for this row the signal means
    // pressed, not changed.
    QTest::mouseClick(rows.front()->Button(), Qt::LeftButton);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(grid.GetCurSel(), rows.front());
    // The row's value is empty and the button carries the row's name.
    EXPECT_EQ(rows.front()->Button()->text(), QString("Row 0"));
    EXPECT_FALSE(grid.EditItem(rows.front()));
}

// Rows under a hidden group take no place in the list (the rows after them
// follow the last shown row).
TEST_F(XmlGridRowsTest, RowsUnderAHiddenGroupTakeNoPlace)
{
    auto *hidden = new CVPropertyGridPropertyBase(L"Hidden", 0, false);
    hidden->AddSubItem(new CEditProperty(L"Inner", QString("x")));
    auto *first = new CEditProperty(L"First", QString("1"));
    auto *after = new CEditProperty(L"After", QString("2"));
    grid.AddProperty(first);
    grid.AddProperty(hidden);
    grid.AddProperty(after);
    hidden->Show(false, true);
    grid.AdjustLayout();
    // The inner row was not hidden itself; it follows its group and gets an empty rectangle.
    EXPECT_TRUE(hidden->GetSubItem(0)->GetRect().isEmpty());
    // Exactly one row height apart. If the hidden group or its inner row still took space, the gap
    // would be two or three.
    EXPECT_EQ(after->GetRect().top() - first->GetRect().top(), grid.GetRowHeight());
}

// ---- The exported colour row ----

namespace {

// A plain (platform) grid in a window, with the exported colour row under a
// text row.
class ColorRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(460, 320);
        plain = new CMFCPropertyGridCtrl(&host);
        plain->setGeometry(0, 0, 440, 300);
        plain->AddProperty(new CMFCPropertyGridProperty(L"Text", QVariant(QStringLiteral("abc"))));
        // Colours here keep red in the lowest byte, so 0x0000FF is red, while the row's text puts
        // red first and reads "ff0000".
        row = new CVColorProperty(L"Colour", 0x0000FF, nullptr, L"The fill colour");
        plain->AddProperty(row);
        QObject::connect(plain, &CMFCPropertyGridCtrl::PropertyChanged, plain,
                         [this](CMFCPropertyGridProperty *p) { changes.push_back(p); });
        host.show();
        host.activateWindow();
        // Focus and key events need an active window, and activation is up to the window system,
        // so it is waited for. If it fails here, googletest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // 60 pixels into the value column, past the colour swatch, which takes about one row height at
    // its left end.
    QPoint ValueCell() const { return QPoint(plain->GetLeftColumnWidth() + 60, row->GetRect().center().y()); }
    QPoint ButtonCell() const { return row->GetButtonRect().center(); }
    // Mouse events of a scroll area arrive at its viewport, and the cell positions are in viewport
    // coordinates.
    void Click(QPoint at) { QTest::mouseClick(plain->viewport(), Qt::LeftButton, {}, at); }
    // Keeps a picture of the grid (and of the pop-up when one is open).
    void Keep(const char *name, QWidget *w)
    {
        // save() does not create directories, and mkpath also succeeds when the path is already
        // there.
        QDir().mkpath(QStringLiteral(PLEXA_GRIDS_ARTIFACT_DIR));
        EXPECT_TRUE(w->grab().save(QStringLiteral(PLEXA_GRIDS_ARTIFACT_DIR "/") + QLatin1String(name)));
    }

    bool appReady = (uitest::App(), true);
    QWidget host;
    CMFCPropertyGridCtrl *plain = nullptr;
    CVColorProperty *row = nullptr;
    std::vector<CMFCPropertyGridProperty *> changes;
};

} // namespace

TEST_F(ColorRowTest, IsThePlatformColourRowWithTheDefaultButtonFlagOff)
{
    EXPECT_NE(dynamic_cast<CMFCPropertyGridColorProperty *>(row), nullptr);
    // The row is first taken as the common base class, so the cast asks the real object whether it
    // is one of the extended rows.
    EXPECT_EQ(dynamic_cast<CMFCPropertyGridPropertyEx *>(static_cast<CMFCPropertyGridProperty *>(row)), nullptr);
    EXPECT_FALSE(row->IsDefaultButton());
    row->EnableDefaultButton(true);
    EXPECT_TRUE(row->IsDefaultButton());
    EXPECT_EQ(row->FormatProperty(), L"ff0000");
    EXPECT_TRUE(row->HasButton());
}

TEST_F(ColorRowTest, TypedHexBecomesTheColourInTheNarrowerEdit)
{
    Click(ValueCell());
    auto *edit = qobject_cast<QLineEdit *>(row->GetInPlaceWnd());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("ff0000"));
    // The platform colour row's rectangle, 4 pixels lower and 68 pixels shorter.
    const QRect r = row->GetRect();
    EXPECT_EQ(edit->geometry().top(), r.top() + 2 + 4);
    EXPECT_EQ(edit->geometry().left(), plain->GetListRect().left() + plain->GetLeftColumnWidth() + r.height() + 4);
    // With the button starting at 400, the edit would end at 331: one pixel before the button and
    // 68 more.
    EXPECT_EQ(edit->geometry().right(), row->GetButtonRect().left() - 1 - 68);
    // Only hexadecimal digits go in.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("0g0z0b"));
    // g and z are dropped, which leaves four digits instead of six.
    EXPECT_EQ(edit->text(), QStringLiteral("000b"));
    QTest::keyClick(edit, Qt::Key_Return);
    plain->EndEditItem(true);
    // The digits are read in pairs from the left, with a missing pair taken as 0. They are not
    // read as one number, which would have put 0b into another channel.
    EXPECT_EQ(row->GetColor(), 0x000B00u); // red 0x00, green 0x0b, blue 0
    // Return and the explicit EndEditItem both ask to finish the edit, yet the change is reported
    // once.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], row);
    EXPECT_TRUE(row->IsValueChanged());
    // The swatch shows the new colour.
    const QImage shot = plain->viewport()->grab().toImage();
    // Samples the middle of the swatch: half a row height into the value column, just past the
    // dividing line.
    EXPECT_EQ(QColor(shot.pixel(plain->GetLeftColumnWidth() + 1 + r.height() / 2, r.center().y())), QColor(0, 0x0b, 0));
    Keep("colour-row-edited.png", plain);
}

TEST_F(ColorRowTest, ARowThatDoesNotAllowTextEditingOpensNoEditor)
{
    row->AllowEdit(false);
    Click(ValueCell());
    EXPECT_EQ(row->GetInPlaceWnd(), nullptr);
    EXPECT_FALSE(row->IsInPlaceEditing());
    // The direct call is refused too, so the rule sits in the row or grid and not in the mouse
    // handling.
    EXPECT_FALSE(plain->EditItem(row));
}

TEST_F(ColorRowTest, ThePopupsRightEdgeMeetsTheButtonAndAChoiceReachesTheRow)
{
    row->EnableAutomaticButton(L"Automatic", 0x808080);
    row->EnableOtherButton(L"Other...");
    Click(ValueCell());
    ASSERT_TRUE(row->IsInPlaceEditing());
    Click(ButtonCell());
    // A QPointer turns null when its object is destroyed, so the wait at the end can tell that the
    // popup is gone without touching a dead pointer.
    QPointer<CMFCColorPopupMenuEx> popup = row->GetPopup();
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(row->IsButtonDown());
    // right() and bottom() name the last pixel inside the rectangle, so 1 is added to get the
    // outer corner. The popup hangs below it, with the right edges in line.
    const QPoint corner = plain->viewport()->mapToGlobal(
        QPoint(row->GetButtonRect().right() + 1, row->GetButtonRect().bottom() + 1));
    EXPECT_EQ(popup->geometry().right() + 1, corner.x());
    EXPECT_EQ(popup->geometry().top(), corner.y());
    Keep("colour-row-popup.png", popup);
    Keep("colour-row-open.png", plain);
    // The palette's green cell, after the automatic cell.
    CMFCColorBarEx *bar = popup->GetMenuBar();
    const auto &cells = bar->Cells();
    const auto green = std::find_if(cells.begin(), cells.end(), [](const CMFCToolBarColorButtonEx &c) {
        // The automatic and other cells carry colours of their own, so they are ruled out before
        // comparing.
        return !c.automatic && !c.other && c.color == 0x00FF00u;
    });
    ASSERT_NE(green, cells.end());
    QTest::mouseClick(bar, Qt::LeftButton, {}, green->rect.center());
    EXPECT_EQ(row->GetColor(), 0x00FF00u);
    EXPECT_EQ(row->FormatProperty(), L"00ff00");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), row);
    // The popup is not destroyed within the click itself, so the loop has to run until it is; the
    // limit is 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 20000));
    EXPECT_EQ(row->GetPopup(), nullptr);
    EXPECT_FALSE(row->IsButtonDown());
}

TEST_F(ColorRowTest, TheSelectedNameCellTakesTheSystemColours)
{
    plain->SetCurSel(row);
    plain->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain->hasFocus(); }, 20000));
    const QRect r = row->GetRect();
    // Near the right end of the name column, to hit background instead of the letters of the name.
    const QPoint inName(r.left() + plain->GetLeftColumnWidth() - 4, r.center().y());
    QImage shot = plain->viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(inName)), QApplication::palette().highlight().color());
    Keep("colour-row-selected.png", plain);
    plain->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plain->hasFocus(); }, 20000));
    shot = plain->viewport()->grab().toImage();
    // Still selected but without focus, the cell changes to the button colour, so a picture taken
    // before the focus moved would not do.
    EXPECT_EQ(QColor(shot.pixel(inName)), QApplication::palette().button().color());
}

TEST_F(XmlGridRowsTest, TheExportedColourRowIsNoSkinnedRowInASkinnedGrid)
{
    auto *first = new CVPropertyGridPropertyBase(L"First", QVariant(1));
    auto *colour = new CVColorProperty(L"Colour", 0x0000FF);
    grid.AddProperty(first);
    grid.AddProperty(colour);
    grid.SetCurSel(colour);
    // The skinned grid accepts this row and lets it be selected, but it opens no editor for it.
    EXPECT_FALSE(grid.EditItem(colour));
    EXPECT_EQ(colour->GetInPlaceWnd(), nullptr);
    // F4 opens nothing; Down moves as from no selection, to the first row.
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(colour->GetInPlaceWnd(), nullptr);
    EXPECT_EQ(colour->GetPopup(), nullptr);
    // Selected again so that Down starts from the colour row, whatever the F4 key did to the
    // selection.
    grid.SetCurSel(colour);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetCurSel(), first);
}
