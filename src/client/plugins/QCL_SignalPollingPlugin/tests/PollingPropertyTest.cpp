// The properties dialog in process: the default interval and its limits
// (180 clamped, the range text, the limits of an earlier dialog, fields and
// rows clamped on leaving them), the name's length, dropped signals and
// groups (every signal of the group and its sub-groups in the master's
// order, duplicates kept, anywhere on the dialog, only the signal
// plug-in's drags of this process), stored items whose signal went, rows
// keeping their own signal ids through a save, the rows a drop makes (a
// table: duplicates, a row already there, an empty group, other kinds), a
// row naming no signal, the name combo's entries, a modify of a list the
// store lost, and view mode.
#include "PollingTestSupport.h"

#include "dialogs/SignalPollingProperty.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>

#include <QComboBox>
#include <optional>
#include <QTest>
#include <QDropEvent>
#include <QSignalSpy>
#include <QStringListModel>

#include <MsgBoxCapture.h>

using namespace polltest;
using namespace pollplugin;

namespace {

// Opens the properties dialog over the fixture's stores and test master, works it through its
// widgets and public methods, and checks its rows, the notices told and the bodies of the requests
// it sends. Mode 0 views a list, mode 1 makes a new one and saves it with 0x2006, mode 2 modifies
// a stored one and saves it with 0x2007. Stored lists have to be in `pollings` before the dialog
// opens. Drops and saves report through `DropDone` and `SaveDone`, so the signal spies are set up
// before the action they wait for.
std::wstring Value(const CMFCPropertyGridProperty *row) { return row->GetValue().toString().toStdWString(); }

class PollingProperty : public PollingFixture {
protected:
    // The dialog gets the addresses of the fixture's limits and writes edited limits through them,
    // so it must not outlive the fixture. The last argument is true for view mode alone.
    std::unique_ptr<CSignalPollingProperty> Open(int mode, const std::wstring &id = L"")
    {
        auto d = std::make_unique<CSignalPollingProperty>(&minimum, &maximum, mode, id, mode == 0);
        d->show();
        return d;
    }
    // The drag the signal plug-in makes.
    static std::unique_ptr<CResourceDragData> SignalDrag(std::vector<std::shared_ptr<TVK_RESOURCE>> list)
    {
        return signalcommon::MakeSignalDragData(GetDragDropFormatFromHelper(signalcommon::kSignalDragKey), 3,
                                                std::move(list));
    }
    // Plays a drag in its real order: the enter first, and the drop only if the enter was
    // accepted. False therefore means refused at either step. `at` is in the target's coordinates.
    static bool Drop(QWidget *target, QMimeData *data, QPoint at = QPoint(5, 5))
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    std::vector<std::wstring> RowNames(const CSignalPollingProperty &d)
    {
        std::vector<std::wstring> names;
        for (auto *row : d.Rows())
            names.push_back(row->GetName());
        return names;
    }
    // The interval limits in seconds. They belong to the fixture and not to a dialog, which lets a
    // second dialog start from what the first one left.
    int minimum = 3, maximum = 7200;
};

TEST_F(PollingProperty, ANewListStartsAtTheClampedDefaultAndTheLimitsCarryOver)
{
    auto d = Open(1);
    EXPECT_EQ(d->DefaultEdit()->text(), QStringLiteral("180"));
    EXPECT_EQ(d->RangeText(), L"3 ~ 7200(s)");
    // `rfind` from position 0 can match only at the start, so 0 means that the id begins with this
    // prefix.
    EXPECT_EQ(d->Record().oid.rfind(L"RT_SIGNALPOLL.", 0), 0u);
    // A UUID has 32 hex digits, so the id is longer than prefix plus 30 whether or not hyphens and
    // braces are written.
    EXPECT_GT(d->Record().oid.size(), std::wstring(L"RT_SIGNALPOLL.").size() + 30) << "and a UUID";
    EXPECT_FALSE(d->MinEdit()->isVisible()) << "the limits are hidden";
    d->ShowLimits();
    EXPECT_TRUE(d->MinEdit()->isVisible());
    // Typed and not set with `setText`, because key presses also raise `textEdited`, which
    // `setText` does not. The limit passes through 2 and 20 on its way to 200.
    d->MinEdit()->selectAll();
    QTest::keyClicks(d->MinEdit(), QStringLiteral("200"));
    d->MaxEdit()->selectAll();
    QTest::keyClicks(d->MaxEdit(), QStringLiteral("300"));
    // The new limits are already in the fixture's variables while the dialog is still open; no OK
    // is needed.
    EXPECT_EQ(minimum, 200);
    EXPECT_EQ(maximum, 300);
    EXPECT_EQ(d->RangeText(), L"200 ~ 300(s)");
    d.reset();
    auto next = Open(1);
    EXPECT_EQ(next->DefaultEdit()->text(), QStringLiteral("200")) << "180 raised to the earlier dialog's minimum";
}

TEST_F(PollingProperty, FieldsAndRowsAreClampedOnLeavingThem)
{
    auto d = Open(1);
    struct Case {
        const char *typed, *expected;
    } cases[] = {{"1", "3"}, {"9000", "7200"}, {"60", "60"}};
    // With the range 3 to 7200, 1 is raised to 3, 9000 is lowered to 7200 and 60 stays. The 60
    // comes last because the row added below takes over what the field then holds.
    for (const Case &c : cases) {
        d->DefaultEdit()->setText(QString::fromLatin1(c.typed));
        // `setText` does not raise `editingFinished`, so leaving the field is signalled by hand.
        emit d->DefaultEdit()->editingFinished();
        EXPECT_EQ(d->DefaultEdit()->text(), QString::fromLatin1(c.expected)) << c.typed;
    }
    d->AddSignalRows({Signal(L"S1", L"Demo input 5")});
    CMFCPropertyGridProperty *row = d->Rows().front();
    EXPECT_EQ(Value(row), L"60") << "a new row takes the default field's value";
    row->SetValue(QStringLiteral("2"));
    // The grid's signal is sent by hand in place of an edit by the operator; the dialog answers it
    // by raising the row's 2 to the minimum of 3.
    emit d->Grid()->PropertyChanged(row);
    EXPECT_EQ(Value(row), L"3");
}

TEST_F(PollingProperty, NamesOfOneTo128CharactersPass)
{
    // 128 and 129 characters lie on either side of the limit. Length is judged after trimming:
    // three blanks count as empty and are refused, while "  P  " goes out as "P". That case has to
    // stay last, because the check after the loop reads the last request sent.
    struct Case {
        QString name;
        bool sent;
    } cases[] = {{QString(128, QLatin1Char('n')), true},
                 {QString(129, QLatin1Char('n')), false},
                 {QStringLiteral("   "), false},
                 {QStringLiteral("  P  "), true}};
    for (const Case &c : cases) {
        // Every case gets a dialog of its own, so no name or notice is left over from the case
        // before.
        auto d = Open(1);
        told.clear();
        const std::size_t before = RequestsWithCode(0x2006).size();
        QSignalSpy saved(d.get(), &CSignalPollingProperty::SaveDone);
        d->NameEdit()->setText(c.name);
        d->OnOK();
        if (c.sent) {
            ASSERT_TRUE(saved.wait(10000)) << c.name.size();
        }
        // A refused name is turned down inside `OnOK` before a request is made, so the unchanged
        // count can be read without waiting.
        EXPECT_EQ(RequestsWithCode(0x2006).size() - before, c.sent ? 1u : 0u) << c.name.size();
        EXPECT_EQ(told.empty(), c.sent) << c.name.size();
    }
    EXPECT_NE(RequestsWithCode(0x2006).back().body.find(L"name=\"P\""), std::wstring::npos) << "trimmed";
}

TEST_F(PollingProperty, DroppedGroupsAddEverySignalInTheMastersOrder)
{
    // The master lists a group's signals, then its sub-groups.
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        // Requests other than the listing of a group's content are answered as done, with no
        // record.
        if (r.header.code != 0x2003)
            return fake::Reply(0);
        // G1 holds signal S2 and two sub-groups: G2, and G1 itself. The second makes the tree a
        // loop, which has to be followed without asking forever.
        if (r.body.find(L"groupid=\"G1\"") != std::wstring::npos)
            return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" groupid=\"G1\" detail=\"false\"><list>"
                                  L"<item type=\"RT_SIGNAL\" oid=\"S2\" name=\"Demo input 1\"/></list><group>"
                                  L"<item type=\"RT_GROUP\" oid=\"G2\" name=\"Sub\"/>"
                                  L"<item type=\"RT_GROUP\" oid=\"G1\" name=\"Loop\"/></group></item></record>");
        // G2 holds S1 and has no sub-groups, so the walk ends here.
        if (r.body.find(L"groupid=\"G2\"") != std::wstring::npos)
            return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" groupid=\"G2\" detail=\"false\"><list>"
                                  L"<item type=\"RT_SIGNAL\" oid=\"S1\" name=\"Demo input 5\"/></list><group/></item>"
                                  L"</record>");
        return fake::Reply(0);
    });
    auto d = Open(1);
    QSignalSpy dropped(d.get(), &CSignalPollingProperty::DropDone);
    // A group between two copies of one signal, to show that its content lands at the group's own
    // place and that the repeated S3 is kept.
    auto data = SignalDrag({Signal(L"S3", L"Twin"), std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"G", 0u),
                            Signal(L"S3", L"Twin")});
    // Over the name edit, not the grid: the whole dialog takes the drop.
    ASSERT_TRUE(Drop(d.get(), data.get(), d->NameEdit()->geometry().center()));
    ASSERT_TRUE(dropped.wait(10000));
    // S3 gives Twin; G1 gives its own S2 (Demo input 1), then S1 (Demo input 5) from G2; the
    // second S3 gives Twin again.
    EXPECT_EQ(RowNames(*d), (std::vector<std::wstring>{L"Twin", L"Demo input 1", L"Demo input 5", L"Twin"}));
    // One request for G1 and one for G2: G1 found again inside itself is not asked a second time.
    EXPECT_EQ(RequestsWithCode(0x2003).size(), 2u) << "each group asked once";
    EXPECT_EQ(d->Grid()->GetCurSel(), d->Rows().front()) << "the first new row is selected";
}

TEST_F(PollingProperty, OnlyTheSignalPluginsDragsOfThisProcessAreTaken)
{
    auto d = Open(1);
    auto polling = signalcommon::MakeSignalDragData(DragFormat(), 6, {Polling(L"RT_SIGNALPOLL.a", L"A", 3, {})});
    QMimeData foreign;
    foreign.setData(QString::fromStdWString(L"application/x-other"), "12345678");
    EXPECT_FALSE(Drop(d.get(), polling.get())) << "another format";
    // The content is what the dialog takes elsewhere, signals of type 3; the format alone differs,
    // and that is enough for a refusal.
    auto signalsOfAnother = signalcommon::MakeSignalDragData(DragFormat(), 3, {Signal(L"S1", L"Demo input 5")});
    EXPECT_FALSE(Drop(d.get(), signalsOfAnother.get())) << "signals under another plug-in's format";
    EXPECT_FALSE(Drop(d.get(), &foreign)) << "plain data";
    EXPECT_TRUE(d->Rows().empty());
}

TEST_F(PollingProperty, RowsKeepTheirOwnSignalsThroughASave)
{
    // S4 and S3 are both named Twin, so a save that looked signals up by name could not tell them
    // apart. S-gone is an id the store does not know.
    pollings->records.push_back(
        Polling(L"RT_SIGNALPOLL.t", L"Twins", 7, {{L"S4", 9}, {L"S-gone", 5}, {L"S3", 4}}));
    auto d = Open(2, L"RT_SIGNALPOLL.t");
    // The field shows the list's own interval of 7, not the 180 a new list starts with.
    EXPECT_EQ(d->DefaultEdit()->text(), QStringLiteral("7"));
    ASSERT_EQ(d->Rows().size(), 2u) << "the item whose signal went shows no row";
    EXPECT_EQ(d->RowSignal(d->Rows()[0]), L"S4");
    EXPECT_EQ(d->RowSignal(d->Rows()[1]), L"S3");
    QSignalSpy saved(d.get(), &CSignalPollingProperty::SaveDone);
    d->OnOK();
    ASSERT_TRUE(saved.wait(10000));
    const auto sent = RequestsWithCode(0x2007);
    ASSERT_EQ(sent.size(), 1u);
    const std::wstring &body = sent.back().body;
    const auto s4 = body.find(L"S4"), s3 = body.find(L"S3");
    ASSERT_NE(s4, std::wstring::npos);
    ASSERT_NE(s3, std::wstring::npos);
    // The ids are compared by their position in the body: S4 was listed first and has to be sent
    // first.
    EXPECT_LT(s4, s3) << "in row order, each with its own id";
    EXPECT_EQ(body.find(L"S-gone"), std::wstring::npos) << "and the lost item is dropped";
}

// A signal of the list that could not be read is no gone signal: its row is
// not shown, the dialog says why, and the list is not saved without it.
TEST_F(PollingProperty, ASignalThatCouldNotBeReadKeepsTheListFromBeingSaved)
{
    pollings->records.push_back(
        Polling(L"RT_SIGNALPOLL.t", L"Twins", 7, {{L"S4", 9}, {L"S-unread", 5}, {L"S3", 4}}));
    // Makes reading this id fail, which differs from the id being absent: an absent signal is
    // dropped at the next save, while an unread one may still exist and must not be lost.
    signals_->unread.insert(L"S-unread");
    auto d = Open(2, L"RT_SIGNALPOLL.t");
    ASSERT_EQ(d->Rows().size(), 2u);
    // The notice comes at opening, before the operator has changed anything.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.back().find(L"1 signals of this polling list could not be read"), std::wstring::npos)
        << QString::fromStdWString(told.back()).toStdString();
    EXPECT_FALSE(d->Button(kIdOk)->isEnabled());
    // Called directly, past the disabled button, so the refusal has to come from `OnOK` itself. It
    // adds the second notice.
    d->OnOK();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told.back().find(L"is not saved"), std::wstring::npos);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x2007).empty()) << "nothing stored";
}

TEST_F(PollingProperty, ARowNamingNoSignalRefusesOkAndIsSelected)
{
    auto d = Open(1);
    d->NameEdit()->setText(QStringLiteral("P"));
    d->AddSignalRows({Signal(L"S1", L"Demo input 5")});
    // The add button makes a row with the default interval of 180 and no signal id; such a row
    // cannot be saved.
    d->OnAddRow();
    ASSERT_EQ(d->Rows().size(), 2u);
    EXPECT_EQ(Value(d->Rows()[1]), L"180");
    // Row 0 is selected beforehand, so finding row 1 selected afterwards shows that the refusal
    // pointed at the incomplete row.
    d->Grid()->SetCurSel(d->Rows()[0]);
    d->OnOK();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(d->Grid()->GetCurSel(), d->Rows()[1]);
    EXPECT_TRUE(RequestsWithCode(0x2006).empty());
    // Chosen in the combo, the row takes that entry's id.
    d->Grid()->ShowComboAtLeft(d->Rows()[1], d->Grid()->LeftCombo());
    // Looked up by id, since the text Twin would fit S3 as well.
    const int twin = d->Combo()->findData(QStringLiteral("S4"));
    ASSERT_GE(twin, 0);
    d->Combo()->setCurrentIndex(twin);
    // Qt raises `activated` for a choice by the user and not for `setCurrentIndex`, so it is
    // raised here by hand.
    emit d->Combo()->activated(twin);
    EXPECT_EQ(d->Rows()[1]->GetName(), L"Twin");
    EXPECT_EQ(d->RowSignal(d->Rows()[1]), L"S4") << "not the other signal of that name";
}

TEST_F(PollingProperty, DroppedRowsNameTheirSignalsUntilTheComboChoosesAnother)
{
    auto d = Open(1);
    d->AddSignalRows({Signal(L"S1", L"Demo input 5"), Signal(L"S3", L"Twin")});
    d->OnAddRow();
    // Kept over the choice below: a choice changes the row's name and id but leaves the row object
    // in place.
    const auto rows = d->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(d->RowSignal(rows[0]), L"S1");
    EXPECT_EQ(d->RowSignal(rows[1]), L"S3");
    EXPECT_EQ(d->RowSignal(rows[2]), L"") << "an added row names none";
    // A dropped row chosen again in the combo names the choice, not the drop.
    d->Grid()->ShowComboAtLeft(rows[0], d->Grid()->LeftCombo());
    const int twin = d->Combo()->findData(QStringLiteral("S4"));
    ASSERT_GE(twin, 0);
    d->Combo()->setCurrentIndex(twin);
    emit d->Combo()->activated(twin);
    EXPECT_EQ(d->RowSignal(rows[0]), L"S4");
    // The neighbour also reads Twin but keeps S3; the choice of S4 touched row 0 alone.
    EXPECT_EQ(d->RowSignal(rows[1]), L"S3");
}

TEST_F(PollingProperty, DroppedSignalsMakeTheSameRowsAndSave)
{
    // Each drop onto a list holding `present` (ids of its stored items):
    // the rows after it in order (name, id, seconds), the first new row
    // selected, and the ids a save sends in that order.
    struct Row {
        std::wstring name, id, seconds;
        // Compares name, id and seconds, which lets whole vectors of rows be compared in one step.
        bool operator==(const Row &) const = default;
    };
    struct Case {
        const char *what;
        // Stored items as id and seconds. An empty vector also means that the case opens a new
        // list instead of modifying a stored one.
        std::vector<std::pair<std::wstring, std::uint32_t>> present;
        std::vector<std::shared_ptr<TVK_RESOURCE>> dropped;
        std::vector<Row> rows;
        // For the empty group nothing is new, and 0 is the row that was there before.
        std::size_t firstNew; // index of the row selected after the drop
    } cases[] = {
        {"a group with duplicates",
         {},
         {Signal(L"S3", L"Twin"), Signal(L"S1", L"Demo input 5"), Signal(L"S3", L"Twin"), Signal(L"S4", L"Twin")},
         {{L"Twin", L"S3", L"180"}, {L"Demo input 5", L"S1", L"180"}, {L"Twin", L"S3", L"180"}, {L"Twin", L"S4", L"180"}},
         0},
        {"one row already present",
         {{L"S1", 9}},
         {Signal(L"S2", L"Demo input 1"), Signal(L"S1", L"Demo input 5")},
         {{L"Demo input 5", L"S1", L"9"}, {L"Demo input 1", L"S2", L"7"}, {L"Demo input 5", L"S1", L"7"}},
         1},
        {"an empty group", {{L"S1", 9}}, {}, {{L"Demo input 5", L"S1", L"9"}}, 0},
        {"other kinds left out",
         {},
         {Polling(L"RT_SIGNALPOLL.x", L"X", 3, {}), Signal(L"S2", L"Demo input 1"), nullptr},
         {{L"Demo input 1", L"S2", L"180"}},
         0},
    };
    // New rows take the dialog's default interval: 180 in a new list, 7 in the stored one, whose
    // present S1 keeps its 9. Dropping S1 onto it therefore gives two rows for S1, one of 9 and
    // one of 7 seconds, with the first new row at index 1.
    for (const Case &c : cases) {
        const bool modify = !c.present.empty();
        if (modify)
            pollings->records.push_back(Polling(L"RT_SIGNALPOLL.d", L"Drop", 7, c.present));
        auto d = Open(modify ? 2 : 1, modify ? L"RT_SIGNALPOLL.d" : L"");
        d->NameEdit()->setText(QStringLiteral("P"));
        QSignalSpy dropped(d.get(), &CSignalPollingProperty::DropDone);
        // Signals need no request to the master, so `DropDone` has been raised by the time this
        // returns and is counted without waiting. It is raised for an empty drop too.
        d->DropResources(c.dropped);
        ASSERT_EQ(dropped.count(), 1) << c.what;
        std::vector<Row> rows;
        for (auto *row : d->Rows())
            rows.push_back({row->GetName(), d->RowSignal(row), Value(row)});
        EXPECT_TRUE(rows == c.rows) << c.what;
        EXPECT_EQ(d->Grid()->GetCurSel(), d->Rows()[c.firstNew]) << c.what;
        const std::size_t before = RequestsWithCode(modify ? 0x2007 : 0x2006).size();
        QSignalSpy saved(d.get(), &CSignalPollingProperty::SaveDone);
        d->OnOK();
        ASSERT_TRUE(saved.wait(10000)) << c.what;
        const auto sent = RequestsWithCode(modify ? 0x2007 : 0x2006);
        ASSERT_EQ(sent.size(), before + 1) << c.what;
        // The search moves forward through the body. Going one past each hit makes a repeated id
        // match its next occurrence: for S3, S1, S3, S4 the second S3 has to stand after S1.
        std::size_t at = 0;
        for (const Row &r : c.rows) {
            at = sent.back().body.find(r.id, at);
            ASSERT_NE(at, std::wstring::npos) << c.what << ": " << QString::fromStdWString(r.id).toStdString();
            ++at;
        }
        // The modify cases share one list id, so this case's record must go before the next one
        // adds its own.
        if (modify)
            pollings->records.pop_back();
    }
}

// Signals the master could not list are no empty choice: the dialog says
// so with the reason, in the interface's language; once they can be read,
// the add button's list holds them and nothing is said.
TEST_F(PollingProperty, SignalsTheMasterCouldNotListAreSaidWithTheReason)
{
    // Two numbers packed into one answer: 0x10001 in the upper 32 bits and 0x25 in the lower.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        // The answer is changed under the store's lock, and the block releases it before the
        // dialog opens and reads the signals.
        std::lock_guard<std::mutex> g(signals_->lock);
        signals_->typeAnswer = failed;
    }
    auto d = Open(1);
    // The expected text is built with the dialog's own key and the same failure value, so the
    // reason is compared as well. The check of the beginning below then pins down the language.
    EXPECT_EQ(told, std::vector<std::wstring>{ReadFailureText(
                        pollplugin::Text(L"IDS_STR_UNREAD_SIGNAL", L"The signals could not be read from the master: %s"),
                        failed)});
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().rfind(L"The signals could not be read from the master: ", 0), 0u);
    EXPECT_EQ(d->Combo()->count(), 0);
    {
        std::lock_guard<std::mutex> g(signals_->lock);
        signals_->typeAnswer = 0;
    }
    told.clear();
    // The add button reads the signals again, so the failure at opening does not last: the combo
    // goes from 0 to 4 entries.
    d->OnAddRow();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(d->Combo()->count(), 4);
}

TEST_F(PollingProperty, TheNameComboListsTheStoresSignalsWithTheirIds)
{
    auto d = Open(1);
    // What the combo's own one-at-a-time insertion makes of the store's list.
    std::list<std::shared_ptr<TVK_RESOURCE>> listed;
    EnumLocalResourceByType(3, listed);
    // A plain combo filled by `addItem` serves as the reference for order, texts and ids.
    QComboBox expected;
    for (const auto &s : listed)
        expected.addItem(QString::fromStdWString(s->name), QString::fromStdWString(s->oid));
    // Adding to an empty combo makes its first entry the current one, so the choice is taken back
    // to match a dialog just opened.
    expected.setCurrentIndex(-1);
    // Opened nothing is chosen; the add button's new row (no name) shows
    // the combo at the first entry starting with its empty name.
    auto same = [&](const char *when, std::optional<int> current) {
        ASSERT_EQ(d->Combo()->count(), expected.count()) << when;
        ASSERT_GT(expected.count(), 0);
        for (int i = 0; i < expected.count(); ++i) {
            EXPECT_EQ(d->Combo()->itemText(i), expected.itemText(i)) << when << i;
            EXPECT_EQ(d->Combo()->itemData(i), expected.itemData(i)) << when << i;
        }
        if (current) {
            EXPECT_EQ(d->Combo()->currentIndex(), *current) << when;
        }
    };
    same("opened", -1);
    d->OnAddRow(); // filled again, not added to
    // Every text starts with the empty string, so the expected entry is the first one. An equal
    // count also shows that the refill replaced the old entries.
    same("after the add button", expected.findText(QString(), Qt::MatchStartsWith));
    // A combo given a model of another kind is filled one entry at a time,
    // as before.
    d->Combo()->setModel(new QStringListModel(d->Combo()));
    expected.setModel(new QStringListModel(&expected));
    for (const auto &s : listed)
        expected.addItem(QString::fromStdWString(s->name), QString::fromStdWString(s->oid));
    expected.setCurrentIndex(-1);
    d->OnAddRow();
    same("another model", std::nullopt);
}

TEST_F(PollingProperty, AModifyOfAListTheStoreLostCannotSave)
{
    auto d = Open(2, L"RT_SIGNALPOLL.lost");
    EXPECT_EQ(told.size(), 1u) << "the list could not be found";
    EXPECT_FALSE(d->Button(kIdOk)->isEnabled());
    d->NameEdit()->setText(QStringLiteral("X"));
    QSignalSpy saved(d.get(), &CSignalPollingProperty::SaveDone);
    // Goes past the disabled button to show that `OnOK` itself refuses, even with a valid name
    // typed in.
    d->OnOK();
    // Waits and drains the queue first, so that a save begun by mistake would have been sent by
    // the time the requests are counted.
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x2007).empty()) << "an empty record never reaches the master";
    EXPECT_EQ(saved.count(), 0) << "no save was tried";
    EXPECT_EQ(resourceFailures, 0);
}

TEST_F(PollingProperty, ViewModeDisablesEverythingAndTakesNoDrop)
{
    auto d = Open(0, L"RT_SIGNALPOLL.a");
    ASSERT_EQ(d->Rows().size(), 2u);
    for (QWidget *w : std::initializer_list<QWidget *>{d->NameEdit(), d->DefaultEdit(), d->Button(kIdOk),
                                                       d->Button(kIdAdd), d->Button(kIdUp), d->Button(kIdDown),
                                                       d->Button(kIdRemove)})
        EXPECT_FALSE(w->isEnabled());
    for (auto *row : d->Rows())
        EXPECT_FALSE(row->IsEnabled());
    // The very data a new list accepts, so the refusal comes from view mode and not from the drag.
    auto data = SignalDrag({Signal(L"S1", L"Demo input 5")});
    EXPECT_FALSE(Drop(d.get(), data.get()));
}

TEST_F(PollingProperty, UpDownAndRemoveWorkOnTheSelectedRow)
{
    auto d = Open(2, L"RT_SIGNALPOLL.a");
    ASSERT_EQ(RowNames(*d), (std::vector<std::wstring>{L"Demo input 5", L"Demo input 1"}));
    // The selection travels with the row. Demo input 1 moves up and down again and is still the
    // selected row, so it is the one that `RemoveRow` takes out.
    d->Grid()->SetCurSel(d->Rows()[1]);
    d->MoveUp();
    EXPECT_EQ(RowNames(*d), (std::vector<std::wstring>{L"Demo input 1", L"Demo input 5"}));
    d->MoveDown();
    EXPECT_EQ(RowNames(*d), (std::vector<std::wstring>{L"Demo input 5", L"Demo input 1"}));
    d->RemoveRow();
    EXPECT_EQ(RowNames(*d), std::vector<std::wstring>{L"Demo input 5"});
    // After the last row is removed the selection falls on the row that remains, so the buttons
    // still have a row to work on.
    EXPECT_EQ(d->Grid()->GetCurSel(), d->Rows().front());
}

// The dialog's notices, shown for real, are captioned "Information": a
// polling list that is gone, then a name refused.
TEST_F(PollingProperty, ANoticeIsCaptionedInformation)
{
    pollplugin::ReplaceMessageBoxes({}); // the plug-in's own box
    // Declared outside the lambda, because the dialog is made inside it and has to live on after
    // its notice is closed.
    std::unique_ptr<CSignalPollingProperty> gone;
    // The notice appears while the dialog is being constructed, so the opening itself is the
    // action during which the box is caught and closed with OK.
    const uitest::SeenBox missing = uitest::NextBox([&] { gone = Open(0, L"RT_SIGNALPOLL.none"); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(missing.shown);
    EXPECT_EQ(missing.caption, L"Information");
    EXPECT_EQ(missing.text, L"The polling list could not be found.");
    gone.reset();
    auto d = Open(1); // a new list
    d->NameEdit()->setText(QString());
    // An empty name is refused with a notice from inside `OnOK`, so that call is the action here.
    const uitest::SeenBox refused = uitest::NextBox([&] { d->OnOK(); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(refused.shown);
    EXPECT_EQ(refused.caption, L"Information");
    EXPECT_EQ(refused.text, L"The name must have 1 to 128 characters.");
    EXPECT_TRUE(RequestsWithCode(0x2006).empty() && RequestsWithCode(0x2007).empty()) << "nothing is sent";
}

} // namespace
