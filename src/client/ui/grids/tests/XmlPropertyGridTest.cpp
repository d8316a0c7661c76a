// The XML property grid: rows by UI kind, root keys, value exchange, change
// handling with the owner message, and the developer gestures.
#include "UiTestSupport.h"
#include "XmlUiTestDoc.h"

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUITextDlg.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QCL_SoftwareUI/XmlUiModel.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {
// Calls into the baud-rate export. The count is process-wide, so a test that checks it has to zero
// it before loading its rows.
std::atomic<int> g_baudAsked{0};
}

// The client program's export as the baud-rate rows find it.
extern "C" __attribute__((visibility("default"))) void GetBaudRate(std::shared_ptr<std::list<std::wstring>> *out)
{
    // Counted on each call and not just on the first, so a row that asks needlessly shows up in
    // the total.
    ++g_baudAsked;
    // Built on the first call and shared by later ones, so callers receive the same list object.
    // The order matters: the builders test expects 1048576 as option 0 and 9600 as option 4. The
    // out pointer is written without a null check, so a caller must pass a real one.
    static auto rates = std::make_shared<std::list<std::wstring>>(
        std::list<std::wstring>{L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1", L"9600,n,8,1"});
    *out = rates;
}

namespace {

using ValueMap = std::map<std::wstring, std::wstring>;

// Each test gets a fresh owner window and grid. The owner plays the parent dialog: it records
// every property change the grid reports and returns the answer the test has chosen. The message
// box hook is different, being static on the grid class, so it has to be undone by hand.
class XmlGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(500, 600);
        grid = new CXMLPropertyGridCtrl(nullptr, &owner);
        // The grid's control id. It comes back as the wParam of the change message, where the
        // change test expects 77.
        ui::SetCtrlId(grid, 77);
        grid->setGeometry(0, 0, 480, 580);
        owner.show();
        // The lParam is a pointer to the grid's item array, so the array is copied while the
        // message is being handled. Tests can then look at it after the edit has returned.
        owner.onMessage = [this](const uitest::MessageOwner::Message &m) {
            if (m.message == AFX_WM_PROPERTY_CHANGED)
                sent.push_back(*reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m.lParam));
        };
        // Reads the member when the message arrives, not when the lambda is made, so a test can
        // change the answer between two edits.
        owner.reply = [this](const uitest::MessageOwner::Message &) { return answer; };
    }
    // Tests install message box hooks that capture their own local variables by reference. Without
    // this reset the static hook would outlive those variables and the next test could call into
    // them.
    void TearDown() override { CXMLPropertyGridCtrl::ReplaceMessageBox(nullptr); }
    void Load(const std::wstring &text)
    {
        // UpdateXML takes a string it may modify (an empty update leaves the caller's string
        // empty), so a copy is passed and the argument stays const.
        std::wstring t = text;
        // An ASSERT in a helper returns from the helper alone. The calling test carries on, with
        // the failure recorded.
        ASSERT_EQ(grid->UpdateXML(t), 1);
        grid->AdjustLayout();
    }
    // Gives null when no row has the oid; the builders test relies on this for a kind that makes
    // no row.
    CMFCPropertyGridProperty *Row(const std::wstring &oid) const { return grid->FindRow(oid); }
    // Null means either that there is no such row or that it is of another class, so a single null
    // check covers both the lookup and the row kind.
    template <class T> T *RowAs(const std::wstring &oid) const { return dynamic_cast<T *>(Row(oid)); }
    // Lists hidden top-level rows as well, in grid order. Tests that care about visibility have to
    // filter for themselves.
    std::vector<std::wstring> TopCaptions() const
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < grid->GetPropertyCount(); ++i)
            names.push_back(grid->GetProperty(i)->GetName());
        return names;
    }
    // Commits a new text into an edit row as a typed edit does.
    void Type(const std::wstring &oid, const std::wstring &text)
    {
        auto *row = RowAs<CEditProperty>(oid);
        ASSERT_NE(row, nullptr);
        // The order is fixed: the row's editor is there to be written to once editing has begun,
        // and ending the edit commits the text. The owner message has been sent by the time
        // EndEditItem returns, so tests check the recorded changes straight afterwards.
        ASSERT_TRUE(grid->EditItem(row));
        row->Editor()->SetFieldText(text);
        ASSERT_TRUE(grid->EndEditItem());
    }
    // Keeps the order of the message. Tests expecting several oids sort the result first, so they
    // pin down which items are sent but not their sequence.
    static std::vector<std::wstring> Oids(const PROPERTY_ITEM_ARRAY &items)
    {
        std::vector<std::wstring> oids;
        for (const auto &i : items)
            oids.push_back(i.oid);
        return oids;
    }

    // Must stay the first member. Members are initialised in declaration order, and the comma
    // expression makes the application object exist before the owner widget below is constructed;
    // Qt does not allow a widget without one.
    bool appReady = (uitest::App(), true);
    uitest::MessageOwner owner;
    CXMLPropertyGridCtrl *grid = nullptr;
    // One entry per change message, oldest first. It is not cleared within a test, so after
    // several edits the latest is at the back.
    std::vector<PROPERTY_ITEM_ARRAY> sent;
    // What the owner returns for a message. With 1 the grid leaves related rows alone; with 0 it
    // asks the enumeration callback for their values.
    std::intptr_t answer = 1;
};

} // namespace

// One document holds an item of each kind, and the checks below show which row class, edit kind
// and starting value each description turns into. Values that do not fit their type are included
// on purpose, to pin down how they are converted.
TEST_F(XmlGridTest, BuildersMakeTheRowOfEachKind)
{
    // Zeroed before the load because the rows ask for their rates while they are being built.
    g_baudAsked = 0;
    Load(XmlUiTestDoc(L"<item oid=\"multi\" ui=\"multiedit\"/>"
             L"<item oid=\"uuid\" ui=\"ipedit\" type=\"uuid\"/>"
             L"<item oid=\"ip\" ui=\"ipedit\"/>"
             L"<item oid=\"url\" ui=\"editurl\" url=\"http://127.0.0.1/p\"/>"
             L"<item oid=\"ro\" ui=\"readonly\" value=\"x\"/>"
             L"<item oid=\"pw\" ui=\"password\" value=\"abc\"/>"
             L"<item oid=\"big\" type=\"int\" value=\"4294967297\"/>"
             L"<item oid=\"junk\" type=\"int\" value=\"12abc\"/>"
             L"<item oid=\"gain\" ui=\"slider\" type=\"float\" value=\"0.5\"><min>0</min><max>1</max></item>"
             L"<item oid=\"colour\" ui=\"colorpicker\" value=\"16711680\"/>"
             L"<item oid=\"baud\" ui=\"baudrate\"/>"
             L"<item oid=\"baud2\" ui=\"baudrate\"><option><item oid=\"4800\" name=\"4800\"/></option></item>"
             L"<item oid=\"tick\" ui=\"checkbox\" value=\"true\"/>"
             L"<item oid=\"tick1\" ui=\"checkbox\" value=\"1\"/>"
             L"<item oid=\"go\" ui=\"button\"><option><item oid=\"a\" name=\"Apply now\"/></option></item>"
             L"<item oid=\"combo\" ui=\"combox\" type=\"int\" value=\"2\"><option><item oid=\"2\" name=\"Two\"/>"
             L"</option></item>"
             L"<item oid=\"port\" ui=\"comboport\"/>"
             L"<item oid=\"unknown\" ui=\"nothing-known\"/>"
             L"<item oid=\"when\" ui=\"timeedit\" value=\"2026-01-02 03:04:05\"/>"
             L"<item oid=\"spin\" ui=\"spin\" type=\"int\" value=\"3\"><min>0</min><max>10</max></item>"
             L"<item oid=\"bar\" ui=\"hsrollbar\" value=\"5\"><min>0</min><max>10</max></item>"
             L"<item oid=\"com\" ui=\"comlist\"/>"
             L"<item oid=\"days\" ui=\"checkbox_combox\"/>"));
    EXPECT_EQ(RowAs<CEditProperty>(L"multi")->m_nEditKind, CEditProperty::kMultiLine);
    EXPECT_EQ(RowAs<CEditProperty>(L"uuid")->m_nEditKind, CEditProperty::kIdentifier);
    EXPECT_EQ(RowAs<CEditProperty>(L"ip")->m_nEditKind, CEditProperty::kIpAddress);
    EXPECT_TRUE(RowAs<CEditProperty>(L"url")->m_bUrlEdit);
    // The edit field belongs to the in-place editor, so the row has to be in editing before the
    // field can be examined. The field is read-only: a URL row gets its text from the page dialog,
    // not from typing.
    ASSERT_TRUE(grid->EditItem(Row(L"url")));
    EXPECT_TRUE(qobject_cast<QLineEdit *>(RowAs<CEditProperty>(L"url")->Editor()->Field())->isReadOnly());
    // False closes the editor without taking over its text.
    grid->EndEditItem(false);
    EXPECT_FALSE(Row(L"ro")->IsAllowEdit());
    EXPECT_TRUE(Row(L"pw")->IsAllowEdit());
    // Three characters show as three stars, while the row itself remains editable.
    EXPECT_EQ(Row(L"pw")->FormatProperty(), L"***");
    // An int value keeps its low 32 bits: 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(Row(L"big")->GetValue(), QVariant(1));
    // Conversion stops at the first character that is not a digit, so "12abc" gives 12 and not an
    // error or zero.
    EXPECT_EQ(Row(L"junk")->GetValue(), QVariant(12));
    EXPECT_DOUBLE_EQ(RowAs<CFloatSliderEditPropperty>(L"gain")->Default(), 0.5);
    // 16711680 is 0xFF0000. In the Windows colour order, 0x00BBGGRR, the high byte is blue, so
    // this value is pure blue and not red.
    EXPECT_EQ(RowAs<CMFCPropertyGridColorPropertyEx>(L"colour")->GetColor(), 0xFF0000u); // blue byte
    auto *baud = Row(L"baud");
    // The item has no options of its own, so the five rates come from the GetBaudRate export, in
    // the order of that list.
    ASSERT_EQ(baud->GetOptionCount(), 5);
    EXPECT_EQ(baud->GetOption(0), L"1048576,n,8,1");
    EXPECT_EQ(baud->GetOption(4), L"9600,n,8,1");
    EXPECT_EQ(Row(L"baud2")->GetOptionCount(), 1);
    EXPECT_EQ(g_baudAsked.load(), 1); // the row with options of its own did not ask
    // A checkbox is ticked by "1"; the word "true" leaves it unticked.
    EXPECT_FALSE(RowAs<CCheckBoxProp>(L"tick")->IsChecked());
    EXPECT_TRUE(RowAs<CCheckBoxProp>(L"tick1")->IsChecked());
    // The button takes its caption from the name of its option, not from its own oid.
    EXPECT_EQ(RowAs<CButtonProperty>(L"go")->m_strCaption, L"Apply now");
    // The item says type int, but a drop-down holds the option's name as its value, so its node is
    // turned into a string. Value 2 matches the option with oid 2 and the row holds "Two".
    EXPECT_EQ(CXMLPropertyGridCtrl::NodeOf(Row(L"combo"))->type, L"string");
    EXPECT_EQ(Row(L"combo")->GetValue(), QVariant(QString("Two")));
    EXPECT_FALSE(Row(L"combo")->IsAllowEdit()); // a pure drop-down list
    // This kind builds no row at all, unlike an unknown kind, which falls back to a plain edit
    // row.
    EXPECT_EQ(Row(L"port"), nullptr);
    EXPECT_NE(RowAs<CEditProperty>(L"unknown"), nullptr);
    EXPECT_NE(RowAs<CDateTimeProperty>(L"when"), nullptr);
    EXPECT_NE(RowAs<CSpinEditProperty>(L"spin"), nullptr);
    EXPECT_NE(RowAs<CHsrollBarProperty>(L"bar"), nullptr);
    EXPECT_NE(RowAs<CButtonComboBoxPropertyEx>(L"com"), nullptr);
    EXPECT_NE(RowAs<CCheckBoxComboBoxPropertyEx>(L"days"), nullptr);
}

TEST_F(XmlGridTest, RowsShowTheDescriptionsOfTheirItems)
{
    // Each row kind carries its item's description text, with the range and
    // default the node added to it, and a second update does the same.
    const std::wstring text =
        XmlUiTestDoc(L"<item oid=\"level\" type=\"int\" value=\"3\"><min>0</min><max>10</max>"
                     L"<desc oid=\"\" name=\"Level of the lamp\"/></item>"
                     L"<item oid=\"spin\" ui=\"spin\" type=\"int\" value=\"3\"><min>1</min><max>9</max>"
                     L"<desc oid=\"\" name=\"Steps\"/></item>"
                     L"<item oid=\"tick\" ui=\"checkbox\" value=\"1\"><desc oid=\"\" name=\"Ticks it\"/></item>"
                     L"<item oid=\"ga\"/><item oid=\"gb\"/>",
                     L"<item oid=\"A\"><list><item oid=\"ga\"/></list></item>"
                     L"<item oid=\"B\"><list><item oid=\"gb\"/></list></item>",
                     L"<item oid=\"choice\" value=\"A\"><desc oid=\"\" name=\"Pick one\"/>"
                     L"<list><item>A</item><item>B</item></list></item>");
    // The second round replaces the rows of the first, so they are looked up again by oid each
    // time and no row pointer is kept across a load.
    for (int round = 0; round < 2; ++round) {
        Load(text);
        ASSERT_NE(Row(L"level"), nullptr);
        const std::wstring &level = Row(L"level")->GetDescription();
        // Only the end of the range text is matched, ": 10" for a maximum of 10 and ": 9" for the
        // spin row below, so the wording in front of the number is left open.
        EXPECT_NE(level.find(L": 10"), std::wstring::npos) << QString::fromStdWString(level).toStdString();
        EXPECT_NE(level.find(L"Level of the lamp"), std::wstring::npos) << QString::fromStdWString(level).toStdString();
        EXPECT_NE(Row(L"spin")->GetDescription().find(L"Steps"), std::wstring::npos);
        EXPECT_NE(Row(L"spin")->GetDescription().find(L": 9"), std::wstring::npos);
        EXPECT_NE(Row(L"tick")->GetDescription().find(L"Ticks it"), std::wstring::npos);
        ASSERT_NE(Row(L"choice"), nullptr);
        EXPECT_NE(Row(L"choice")->GetDescription().find(L"Pick one"), std::wstring::npos);
    }
}

TEST_F(XmlGridTest, RootKeysFileTheirRows)
{
    Load(XmlUiTestDoc(L"<item oid=\"a\" value=\"1\"/>"));
    std::wstring named = XmlUiTestDoc(L"<item oid=\"n\" value=\"2\"/>");
    // The form with a key files its rows beside those of the default key instead of replacing
    // them.
    ASSERT_EQ(grid->UpdateXML(L"Second", named), 1);
    EXPECT_EQ(TopCaptions().back(), L"Second");
    // Two updates under one named key keep its group row where it was.
    std::wstring other = XmlUiTestDoc(L"<item oid=\"o\" value=\"3\"/>");
    grid->UpdateXML(L"Third", other);
    std::wstring again = XmlUiTestDoc(L"<item oid=\"n\" value=\"4\"/>");
    grid->UpdateXML(L"Second", again);
    const auto captions = TopCaptions();
    // One group from the default key plus "Second" and "Third". Updating "Second" again neither
    // added a fourth row nor moved it behind "Third".
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1], L"Second");
    EXPECT_EQ(captions[2], L"Third");
    ValueMap second;
    grid->GetData(L"Second", second);
    // Only the new "n" is left under the key: the second update replaced the earlier value 2 with
    // 4, and rows of other keys are not mixed in.
    EXPECT_EQ(second, (ValueMap{{L"n", L"4"}}));
    // A key never built (and the default key) collects every top-level row.
    ValueMap all, never;
    grid->GetData(all);
    grid->GetData(L"never built", never);
    EXPECT_EQ(all, (ValueMap{{L"a", L"1"}, {L"n", L"4"}, {L"o", L"3"}}));
    EXPECT_EQ(never, all);
    // The empty key: a named key for UpdateXML, the default key for GetData/SetValue.
    std::wstring empty = XmlUiTestDoc(L"<item oid=\"e\" value=\"5\"/>");
    grid->UpdateXML(L"", empty);
    EXPECT_EQ(TopCaptions().back(), L"");
    ValueMap viaEmpty;
    grid->GetData(L"", viaEmpty);
    EXPECT_EQ(viaEmpty.count(L"a"), 1u);
    EXPECT_EQ(viaEmpty.count(L"e"), 1u);
    // Row "a" was filed under the default key, so its change to 9 shows that the empty key reaches
    // those rows too.
    grid->SetValue(L"", {{L"a", L"9"}});
    std::wstring a;
    EXPECT_EQ(grid->GetData(L"a", a), 1);
    EXPECT_EQ(a, L"9");
    // A second update under the default key clears every key.
    Load(XmlUiTestDoc(L"<item oid=\"z\" value=\"1\"/>"));
    EXPECT_EQ(TopCaptions().size(), 1u);
    ValueMap left;
    grid->GetData(L"Second", left);
    // "Second" was forgotten with the reload, so asking for it now behaves like a key never built
    // and collects every top-level row, here just "z".
    EXPECT_EQ(left, (ValueMap{{L"z", L"1"}}));
    // An empty text under the default key empties the grid and the caller's string.
    std::wstring nothing = L"";
    grid->UpdateXML(nothing);
    EXPECT_EQ(grid->GetPropertyCount(), 0);
    EXPECT_TRUE(nothing.empty());
}

TEST_F(XmlGridTest, LayoutChoicesOfTheTopLevel)
{
    // One group shown as its children.
    grid->SetIsShowGrouIfOneGroup(false);
    Load(XmlUiTestDoc(L"<item oid=\"a\" value=\"1\"/><item oid=\"b\" value=\"2\"/>",
             L"<item oid=\"G\"><list><item oid=\"a\"/><item oid=\"b\"/></list></item>"));
    // With the setting off and a single group, the group row is left out and its two items move up
    // to the top level.
    EXPECT_EQ(TopCaptions(), (std::vector<std::wstring>{L"a", L"b"}));
    std::wstring b;
    EXPECT_EQ(grid->GetData(L"B", b), 1); // case ignored
    EXPECT_EQ(b, L"2");
    grid->SetIsShowGrouIfOneGroup(true);
    // A MISC group of "hide" items only is hidden; "hide" values are collected, never applied.
    Load(XmlUiTestDoc(L"<item oid=\"h\" ui=\"hide\" value=\"secret\"/>"));
    // The group row still exists and still counts; it is merely invisible. Code that needs to know
    // what the user sees has to check IsVisible and not the row count.
    ASSERT_EQ(grid->GetPropertyCount(), 1);
    EXPECT_FALSE(grid->GetProperty(0)->IsVisible());
    grid->SetValue({{L"h", L"changed"}});
    ValueMap values;
    grid->GetData(values);
    EXPECT_EQ(values, (ValueMap{{L"h", L"secret"}}));
    // One ordinary item beside the hidden one is enough to make the group visible again.
    Load(XmlUiTestDoc(L"<item oid=\"h\" ui=\"hide\"/><item oid=\"v\"/>"));
    EXPECT_TRUE(grid->GetProperty(0)->IsVisible());
    // Children ordered 10, 9, "", -1 show "", 9, 10, -1.
    Load(XmlUiTestDoc(L"<item oid=\"ten\" index=\"10\"/><item oid=\"nine\" index=\"9\"/><item oid=\"none\"/>"
             L"<item oid=\"last\" index=\"-1\"/>",
             L"<item oid=\"G\"><list><item oid=\"ten\"/><item oid=\"nine\"/><item oid=\"none\"/><item oid=\"last\"/>"
             L"</list></item>"));
    CMFCPropertyGridProperty *g = grid->GetProperty(0);
    std::vector<std::wstring> order;
    for (int i = 0; i < g->GetSubItemsCount(); ++i)
        order.push_back(g->GetSubItem(i)->GetName());
    // Indexes are ordered as numbers, since as text "10" would come before "9". An item without an
    // index goes first and -1 goes last, whatever the others hold.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"none", L"nine", L"ten", L"last"}));
}

// The heading over loose items: none when they are the one list shown (a
// group hidden beside them, such as developer settings, does not count), and
// the grid's own text in its language, never the bare key "MISC", when they
// stand beside other groups.
TEST_F(XmlGridTest, LooseItemsGetNoBareMiscHeading)
{
    const std::wstring loose = L"<item oid=\"a\" value=\"1\"/><item oid=\"b\" value=\"2\"/><item oid=\"d\" value=\"3\"/>";
    // Unlike TopCaptions this skips invisible rows, because the test is about what the user sees
    // at the top level.
    auto shownTop = [this] {
        std::vector<std::wstring> names;
        for (int i = 0; i < grid->GetPropertyCount(); ++i)
            if (grid->GetProperty(i)->IsVisible())
                names.push_back(grid->GetProperty(i)->GetName());
        return names;
    };
    grid->SetIsShowGrouIfOneGroup(false);
    // Item "d" is claimed by the developer group, which stays hidden, so the loose items "a" and
    // "b" form the one visible list and are shown without a heading.
    Load(XmlUiTestDoc(loose, L"<item oid=\"@Develop-Debug\"><list><item oid=\"d\"/></list></item>"));
    EXPECT_EQ(shownTop(), (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_NE(Row(L"d"), nullptr) << "the hidden group keeps its rows";
    std::wstring d;
    EXPECT_EQ(grid->GetData(L"d", d), 1);
    EXPECT_EQ(d, L"3");
    // Beside a group that shows, the loose items are headed by the grid's text.
    const std::wstring heading = ui::LibText(L"MISC", L"");
    ASSERT_FALSE(heading.empty()) << "the library's language has the heading";
    ASSERT_NE(heading, L"MISC");
    Load(XmlUiTestDoc(loose, L"<item oid=\"G\" name=\"Group\"><list><item oid=\"d\"/></list></item>"));
    // Now "d" sits in a visible group, so the loose items need a heading to set them apart, and
    // they come after the named group.
    EXPECT_EQ(shownTop(), (std::vector<std::wstring>{L"Group", heading}));
    grid->SetIsShowGrouIfOneGroup(true);
    Load(XmlUiTestDoc(loose));
    // With the setting on, a lone group keeps its heading even though nothing stands beside it.
    EXPECT_EQ(shownTop(), (std::vector<std::wstring>{heading}));
}

TEST_F(XmlGridTest, ReadOnlyAndFinalUpdate)
{
    Load(XmlUiTestDoc(L"<item oid=\"t\" value=\"x\"/><item oid=\"c\" ui=\"comboxedit\"><option><item oid=\"1\"/></option>"
             L"</item><item oid=\"r\" ui=\"readonly\"/>"));
    grid->FinalUpdate(); // nothing selected: nothing happens
    EXPECT_TRUE(sent.empty());
    auto *t = RowAs<CEditProperty>(L"t");
    ASSERT_TRUE(grid->EditItem(t));
    t->Editor()->SetFieldText(L"typed");
    // The row is still in editing here. FinalUpdate commits the pending text and sends the message
    // without the test ending the edit itself.
    grid->FinalUpdate(); // commits and reports
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().front().value, L"typed");
    // The row is in no special state of its own: the grid-wide switch blocks editing, closes any
    // open editor and makes further EditItem calls fail.
    grid->SetReadOnly(1); // applies at once, the editor goes
    EXPECT_FALSE(t->IsAllowEdit());
    EXPECT_FALSE(t->IsInPlaceEditing());
    EXPECT_TRUE(t->IsReadOnly());
    EXPECT_FALSE(grid->EditItem(t));
    grid->SetReadOnly(0);
    EXPECT_TRUE(t->IsAllowEdit());
    // Lifting the switch gives each row back its own rule: the editable combo allows editing
    // again, while the row declared read-only still refuses.
    EXPECT_TRUE(Row(L"c")->IsAllowEdit());
    EXPECT_FALSE(Row(L"r")->IsAllowEdit());
}

TEST_F(XmlGridTest, ValuesComeOutAsTheRowsHoldThem)
{
    Load(XmlUiTestDoc(L"<item oid=\"page\" ui=\"editurl\" url=\"http://127.0.0.1/pick\" value=\"old.png\"/>"
             L"<item oid=\"x1\" value=\"1\"/><item oid=\"x2\" value=\"2\"/><item oid=\"y1\" value=\"3\"/>",
             L"<item oid=\"GX\"><list><item oid=\"x1\"/><item oid=\"x2\"/></list></item>"
             L"<item oid=\"GY\"><list><item oid=\"y1\"/></list></item>",
             L"<item oid=\"R\" value=\"GX\"><list><item>GX</item><item>GY</item></list></item>"));
    ValueMap values;
    grid->GetData(values);
    // R is set to GX, so the values of that group come out and "y1", which belongs to the unchosen
    // GY, is missing. "page" is in no group and is collected regardless.
    EXPECT_EQ(values, (ValueMap{{L"R", L"GX"}, {L"x1", L"1"}, {L"x2", L"2"}, {L"page", L"old.png"}}));
    // The page dialog's second text goes under "tvk_" + oid + "_base64".
    CPropEditCtrl::SetBrowserDialog([](const std::wstring &, QWidget *, const QRect &, std::wstring &result,
                                       std::wstring &payload) {
        result = L"new.png";
        payload = L"cGF5bG9hZA==";
        return true;
    });
    auto *page = RowAs<CEditProperty>(L"page");
    ASSERT_TRUE(grid->EditItem(page));
    // The click runs the dialog hook before it returns, so the new text is already in the editor
    // when EndEditItem commits it.
    page->Editor()->OnButtonClicked();
    grid->EndEditItem();
    // The hook is static, so it is taken out again here; the fixture's TearDown resets only the
    // message box.
    CPropEditCtrl::SetBrowserDialog(nullptr);
    values.clear();
    grid->GetData(values);
    EXPECT_EQ(values[L"page"], L"new.png");
    EXPECT_EQ(values[L"tvk_page_base64"], L"cGF5bG9hZA==");
    // Choosing the other member shows its rows and hides the first one's.
    auto *radio = Row(L"R");
    ASSERT_TRUE(grid->EditItem(radio));
    // The value is set directly and the change is then announced by hand. It is the announcement
    // that runs the grid's change handling.
    radio->SetValue(QString("GY"));
    grid->OnPropertyChanged(radio);
    // False again, so the editor's text is not written back over the choice just made.
    grid->EndEditItem(false);
    values.clear();
    grid->GetData(values);
    EXPECT_EQ(values.count(L"x1"), 0u);
    EXPECT_EQ(values[L"y1"], L"3");
    EXPECT_EQ(values[L"R"], L"GY");
    EXPECT_FALSE(Row(L"x1")->IsVisible());
    EXPECT_TRUE(Row(L"y1")->IsVisible());
}

TEST_F(XmlGridTest, AChangeReachesTheOwnerWithWhatItDragsAlong)
{
    Load(XmlUiTestDoc(L"<item oid=\"a\" value=\"1\"><delaytime>250</delaytime></item><item oid=\"b\" value=\"2\"/>"
             L"<item oid=\"c\" value=\"3\" supportrelatedgroup=\"false\"/><item oid=\"m\" value=\"4\"/>"
             L"<item oid=\"m2\" value=\"5\"/>",
             L"<item oid=\"G\" associate=\"true\"><list><item oid=\"a\"/><item oid=\"b\"/><item oid=\"c\"/></list>"
             L"</item>"));
    // The group is marked associate, so a change to one member sends the group and the other
    // members along. "c" opts out with supportrelatedgroup, which leaves G, a and b.
    Type(L"a", L"10");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::wstring> oids = Oids(sent[0]);
    std::sort(oids.begin(), oids.end());
    EXPECT_EQ(oids, (std::vector<std::wstring>{L"G", L"a", L"b"}));
    for (const auto &i : sent[0])
        if (i.oid == L"a") {
            EXPECT_EQ(i.value, L"10");
            EXPECT_EQ(i.oldValue, L"1");
            // The item's delaytime travels with its change, so the owner learns it from the
            // message.
            EXPECT_EQ(i.delayTime, 250u);
        } else if (i.oid == L"b") {
            EXPECT_EQ(i.value, L"2");
            // "b" was only dragged along, so its old and new values are equal. An owner can tell
            // the edited item by the difference between the two.
            EXPECT_EQ(i.oldValue, L"2");
        }
    EXPECT_EQ(owner.messages.back().wParam, 77u);
    // Unsupported related group: the row alone. MISC is not listed as a group.
    Type(L"c", L"30");
    EXPECT_EQ(Oids(sent.back()), (std::vector<std::wstring>{L"c"}));
    // Loose items have no associated group, so "m" goes out alone and its neighbour "m2" is not
    // listed.
    Type(L"m", L"40");
    EXPECT_EQ(Oids(sent.back()), (std::vector<std::wstring>{L"m"}));
    std::wstring m;
    grid->GetData(L"m", m);
    EXPECT_EQ(m, L"40");
}

TEST_F(XmlGridTest, AMarkedChangeAsksFirst)
{
    Load(XmlUiTestDoc(L"<item oid=\"w\" value=\"1\"><showwarntips>true</showwarntips></item>"));
    std::vector<std::wstring> asked;
    // Captured by reference, so changing it later makes the same hook answer No for the first edit
    // and Yes for the second.
    int reply = ui::IDNO;
    CXMLPropertyGridCtrl::ReplaceMessageBox([&](const std::wstring &text, unsigned) {
        asked.push_back(text);
        return reply;
    });
    // The edit itself is accepted and ends normally. The question comes while the change is
    // handled, and on No the old value 1 is restored and the owner hears nothing.
    Type(L"w", L"2");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Row(L"w")->GetValue(), QVariant(QString("1"))); // put back
    reply = ui::IDYES;
    Type(L"w", L"3");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].front().value, L"3");
}

TEST_F(XmlGridTest, ARadioChoiceListsItsAutoSetMembersAndWarnsOnce)
{
    Load(XmlUiTestDoc(L"<item oid=\"x1\" value=\"1\"/><item oid=\"y1\" value=\"3\"/><item oid=\"y2\" value=\"4\"/>",
             L"<item oid=\"GX\"><list><item oid=\"x1\"/></list></item>"
             L"<item oid=\"GY\"><warn oid=\"warn.key\" desc=\"Careful\"/><list><item oid=\"y1\" autoset=\"true\"/>"
             L"<item oid=\"y2\" ui=\"hide\"/></list></item>",
             L"<item oid=\"R\" value=\"GX\"><list><item>GX</item><item>GY</item></list></item>"));
    std::vector<std::wstring> asked;
    CXMLPropertyGridCtrl::ReplaceMessageBox([&](const std::wstring &text, unsigned) {
        asked.push_back(text);
        return ui::IDOK;
    });
    auto *radio = Row(L"R");
    radio->SetValue(QString("GY"));
    // Called directly on the radio row, which is how the test stands in for a user's choice.
    grid->OnPropertyChanged(radio);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::wstring> oids = Oids(sent[0]);
    std::sort(oids.begin(), oids.end());
    // Of the members of GY only the one marked autoset joins the message. "y2" is left out, and
    // the group itself is not listed.
    EXPECT_EQ(oids, (std::vector<std::wstring>{L"R", L"y1"}));
    // The box shows the warning's description text and not its key, and it appears once for the
    // choice.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"Careful"}));
    EXPECT_FALSE(Row(L"y2")->IsVisible()); // "hide" member: hidden, its value kept
    ValueMap values;
    grid->GetData(values);
    EXPECT_EQ(values[L"y2"], L"4");
    // Set by program: no warning.
    grid->SetValue({{L"R", L"GX"}});
    grid->SetValue({{L"R", L"GY"}});
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Row(L"y1")->IsVisible());
}

namespace {
int g_enumerations = 0;
// Stands in for the host's enumeration callback: it fills in one value for every id asked for, so
// a row the grid refreshed is easy to recognise.
int EnumerateForTest(const std::list<std::wstring> &ids, std::map<std::wstring, std::wstring> &values, void *)
{
    ++g_enumerations;
    for (const std::wstring &id : ids)
        values[id] = L"from host";
    return 0;
}
} // namespace

TEST_F(XmlGridTest, AnOwnerThatAnswersZeroGetsTheRelatedValuesFilledIn)
{
    // The counter outlives the test, so it starts from zero here.
    g_enumerations = 0;
    grid->SetEnumer(EnumerateForTest, nullptr);
    Load(XmlUiTestDoc(L"<item oid=\"a\" value=\"1\"><relateditems><item>b</item></relateditems></item>"
             L"<item oid=\"b\" value=\"2\"/>"));
    answer = 1;
    // The owner returns 1 for this edit, so the callback is not run and "b" keeps its 2.
    Type(L"a", L"5");
    EXPECT_EQ(g_enumerations, 0);
    EXPECT_EQ(Row(L"b")->GetValue(), QVariant(QString("2")));
    answer = 0;
    // The same edit with the answer 0: the grid asks the callback once for the related items and
    // writes the result into row "b".
    Type(L"a", L"6");
    EXPECT_EQ(g_enumerations, 1);
    EXPECT_EQ(Row(L"b")->GetValue(), QVariant(QString("from host")));
}

TEST_F(XmlGridTest, RelatedCommandsAreListedOnce)
{
    Load(XmlUiTestDoc(L"<item oid=\"a\" value=\"1\"><relatedcommands><item>a</item><item>b</item><item>G</item>"
             L"</relatedcommands></item><item oid=\"b\" value=\"2\"/><item oid=\"c\" value=\"3\"/>",
             L"<item oid=\"G\"><list><item oid=\"a\"/><item oid=\"b\"/><item oid=\"c\"/></list></item>"));
    Type(L"a", L"9");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::wstring> oids = Oids(sent[0]);
    std::vector<std::wstring> sorted = oids;
    std::sort(sorted.begin(), sorted.end());
    // "a" is both the changed item and a related command, and "b" is named directly and again
    // through G, yet each appears once. "c" is not named at all and comes in only as a member of
    // G.
    EXPECT_EQ(sorted, (std::vector<std::wstring>{L"G", L"a", L"b", L"c"}));
    for (const auto &i : sent[0])
        if (i.oid == L"a") {
            EXPECT_EQ(i.value, L"9"); // the change wins over the command entry
        }
}

TEST_F(XmlGridTest, AButtonActionThatChangesNothingSendsNothing)
{
    Load(XmlUiTestDoc(L"<item oid=\"e\" value=\"same\"><default>same</default></item>"));
    auto *row = RowAs<CEditProperty>(L"e");
    ASSERT_TRUE(grid->EditItem(row));
    // The row already holds its default, "same", so the button action ends with the value it began
    // with. The grid compares old and new and sends no message.
    grid->OnClickButton(QPoint());
    EXPECT_TRUE(sent.empty());
    grid->EndEditItem(false);
}

TEST_F(XmlGridTest, ControlDoubleClickShowsTheDescriptionWithPasswordsMasked)
{
    auto showAndRead = [&] {
        std::wstring shown = L"<none>";
        QTimer::singleShot(0, [&] {
            if (CSUITextDlg *dlg = CSUITextDlg::Current()) {
                shown = dlg->Text();
                dlg->accept();
            }
        });
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        return shown;
    };
    // An empty grid still opens the dialog, with an empty text.
    EXPECT_EQ(showAndRead(), L"");
    Load(XmlUiTestDoc(L"<item oid=\"user\" value=\"operator\"/><item oid=\"pw\" ui=\"password\" value=\"s3cret\"/>"));
    const std::wstring shown = showAndRead();
    EXPECT_EQ(shown.find(L"s3cret"), std::wstring::npos);
    EXPECT_NE(shown.find(L"operator"), std::wstring::npos);
    EXPECT_NE(shown.find(L"\n"), std::wstring::npos);
    EXPECT_NE(grid->DescriptionForDisplay().find(L"\r\n"), std::wstring::npos); // what the dialog was given
    // The plain text keeps the value.
    EXPECT_NE(grid->XmlText().find(L"s3cret"), std::wstring::npos);
}

TEST_F(XmlGridTest, TenControlRightClicksShowTheDeveloperRows)
{
    // The click count is shared by all grids in the process, so a second grid is needed to show
    // that the count and the effect are separate things.
    auto *second = new CXMLPropertyGridCtrl(nullptr, &owner);
    second->setGeometry(0, 0, 300, 300);
    second->show();
    std::wstring text = XmlUiTestDoc(L"<item oid=\"v\"/>", L"<item oid=\"@Develop-Tools\"><list><item oid=\"d\"/></list></item>");
    Load(text);
    text = XmlUiTestDoc(L"<item oid=\"v\"/>", L"<item oid=\"@Develop-Tools\"><list><item oid=\"d\"/></list></item>");
    second->UpdateXML(text);
    auto devRow = [](CXMLPropertyGridCtrl *g) { return g->FindRow(L"@Develop-Tools"); };
    EXPECT_FALSE(devRow(grid)->IsVisible());
    // Bring the process-wide count to one before a multiple of ten.
    while (CXMLPropertyGridCtrl::DeveloperClicks() % 10 != 9)
        QTest::mouseClick(second->viewport(), Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_FALSE(devRow(second)->IsVisible());
    // The tenth click lands on the other grid. The rows appear in the grid that took this click,
    // though it received only one, and stay hidden in the one that took the rest.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(devRow(grid)->IsVisible());
    EXPECT_FALSE(devRow(second)->IsVisible());
    delete second;
}

TEST_F(XmlGridTest, RowsAreTheFontHeightPlusTwelve)
{
    Load(XmlUiTestDoc(L"<item oid=\"a\"/>"));
    // Measured from the grid's own font instead of a fixed number: a font height of 16 gives rows
    // of 28.
    EXPECT_EQ(grid->GetRowHeight(), QFontMetrics(grid->font()).height() + 12);
}

TEST_F(XmlGridTest, PlainRowsShowTheirValues)
{
    Load(XmlUiTestDoc(L"<item oid=\"Name\" name=\"Name\" value=\"Lobby wall\"><desc oid=\"d1\" name=\"Shown\"/></item>"
                      L"<item oid=\"Source\" value=\"rtsp://127.0.0.1/a\"/>"));
    EXPECT_EQ(Row(L"Name")->FormatProperty(), L"Lobby wall");
    EXPECT_EQ(Row(L"Source")->FormatProperty(), L"rtsp://127.0.0.1/a");
}

namespace {

// Pixels of a rectangle within a few steps of a colour (text is drawn
// smoothed: only the glyphs' full-coverage pixels carry the pen exactly).
int PixelsNear(const QImage &image, const QRect &r, const QColor &colour, int tolerance = 6)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            n += uitest::Near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(XmlGridTest, DisabledRowsAreGrayedTheStripAndGroupNamesFillAsTheLookSays)
{
    Load(XmlUiTestDoc(L"<item oid=\"MWMWMW\" value=\"HHHHHH\"/><item oid=\"WMWMWM\" value=\"HHHHHH\"/>",
                      L"<item oid=\"Group\"><list><item oid=\"MWMWMW\"/><item oid=\"WMWMWM\"/></list></item>"));
    CMFCPropertyGridProperty *on = Row(L"MWMWMW"), *off = Row(L"WMWMWM");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    CMFCPropertyGridProperty *group = on->GetParent();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->IsGroup());
    // The colours lie much further apart than the matching tolerance, so a pixel found near one of
    // them cannot be mistaken for another.
    const QColor text(200, 0, 0), back(240, 240, 200), groupBack(0, 150, 0), gray(0, 0, 180);
    grid->m_clrText = text;
    grid->m_clrBackground = back;
    grid->m_clrGroupBackground = groupBack;
    grid->m_clrGray = gray;
    // Only one of the two rows is disabled. They hold the same value and similar names, so a
    // difference in the picture comes from that state.
    off->Enable(false);
    // No row may be selected, since a selection would be drawn in colours of its own and disturb
    // the pixel checks.
    grid->SetCurSel(nullptr);
    // The x position where the name column ends and the value column begins. The two cells below
    // keep off this line and off the first and last pixel row.
    const int border = grid->GetListRect().left() + grid->GetLeftColumnWidth();
    const auto nameCell = [&](CMFCPropertyGridProperty *row) {
        return QRect(QPoint(grid->GetListRect().left(), row->GetRect().top() + 1), QPoint(border - 1, row->GetRect().bottom() - 1));
    };
    const auto valueCell = [&](CMFCPropertyGridProperty *row) {
        return QRect(QPoint(border + 1, row->GetRect().top() + 1), row->GetRect().bottomRight() - QPoint(0, 1));
    };

    // The classic look: a disabled row writes its name and value grayed,
    // an enabled one in the grid's text colour; the group's name runs over
    // the whole row on the list background, not the group colour.
    grid->SetVSDotNetLook(false);
    QImage shot = grid->viewport()->grab().toImage();
    EXPECT_GT(PixelsNear(shot, nameCell(on), text), 0);
    EXPECT_EQ(PixelsNear(shot, nameCell(on), CMFCPropertyGridCtrl::GrayedTextColor()), 0);
    EXPECT_GT(PixelsNear(shot, nameCell(off), CMFCPropertyGridCtrl::GrayedTextColor()), 0);
    EXPECT_GT(PixelsNear(shot, valueCell(off), CMFCPropertyGridCtrl::GrayedTextColor()), 0);
    EXPECT_EQ(PixelsNear(shot, nameCell(off), text), 0);
    EXPECT_EQ(PixelsNear(shot, valueCell(off), text), 0);
    const QRect groupRow = group->GetRect();
    // Sampled near the right edge, where the short group name does not reach, so the pixel is
    // background and not text.
    EXPECT_TRUE(uitest::Near(shot.pixel(groupRow.right() - 4, groupRow.center().y()), back));
    EXPECT_EQ(PixelsNear(shot, groupRow.adjusted(0, 1, 0, -1), groupBack), 0);
    EXPECT_TRUE(uitest::Near(shot.pixel(grid->GetListRect().left() + 2, on->GetRect().center().y()), back));

    // The Visual-Studio look: the group row and the strip left of each
    // row's name take the group background; the values stay on the list's.
    grid->SetVSDotNetLook(true);
    shot = grid->viewport()->grab().toImage();
    // The last pixel column of the strip, which is one row height wide per level plus one more. At
    // level 1 with rows of 28 it is 2 * 28 - 1 = 55 pixels right of the row's left edge. Both rows
    // are members of the same group, so one value serves for both.
    const int stripRight = on->GetRect().left() + (on->GetHierarchyLevel() + 1) * on->GetRect().height() - 1;
    for (CMFCPropertyGridProperty *row : {on, off}) {
        EXPECT_TRUE(uitest::Near(shot.pixel(grid->GetListRect().left() + 1, row->GetRect().center().y()), groupBack));
        EXPECT_TRUE(uitest::Near(shot.pixel(stripRight, row->GetRect().center().y()), groupBack));
        // Two pixels further on the strip colour has ended, which fixes the strip's width from
        // both sides.
        EXPECT_FALSE(uitest::Near(shot.pixel(stripRight + 2, row->GetRect().center().y()), groupBack));
        EXPECT_TRUE(uitest::Near(shot.pixel(row->GetRect().right() - 2, row->GetRect().center().y()), back));
    }
    EXPECT_TRUE(uitest::Near(shot.pixel(groupRow.right() - 4, groupRow.center().y()), groupBack));
    EXPECT_GT(PixelsNear(shot, nameCell(off), CMFCPropertyGridCtrl::GrayedTextColor()), 0);

    // Without a group background the strip is the grid's gray.
    grid->m_clrGroupBackground = QColor();
    shot = grid->viewport()->grab().toImage();
    EXPECT_TRUE(uitest::Near(shot.pixel(grid->GetListRect().left() + 1, on->GetRect().center().y()), gray));
    EXPECT_TRUE(uitest::Near(shot.pixel(groupRow.right() - 4, groupRow.center().y()), gray));

    // A picture to look at (under xvfb-run it is the real X server's drawing).
    grid->m_clrGroupBackground = groupBack;
    grid->SetCurSel(on);
    // Saving does not create folders, so the directory is made first; mkpath also adds missing
    // parents and succeeds if it is already there.
    QDir().mkpath(QStringLiteral(PLEXA_GRIDS_ARTIFACT_DIR));
    EXPECT_TRUE(grid->grab().save(QStringLiteral(PLEXA_GRIDS_ARTIFACT_DIR "/xml_grid_disabled_and_strip.png")));
}
