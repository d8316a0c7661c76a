// The box dialog in process against the fake master: an add with its
// outputs bound to a wall and to free text (one 0x2006 with the record), the
// checks in their order (nothing sent), a modify that loads the bindings
// (a stored wall, a wall gone, free text), keeps the schedules and drops
// outputs past a lowered count, a row switched between its kinds, and a
// refused save that leaves the dialog open.
#include "DvsTestSupport.h"

#include "dialogs/DlgPDX.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace dvstest;
using namespace dvsplugin;

namespace {

// Drives the box dialog through its own widgets, with a table agent answering for the walls and
// the fake master recording what is sent. Tests get a dialog from Make, most set its inputs with
// Fill, and all but the case table's last part end in OnSave. OnSave only reports whether the
// checks passed; the master's answer arrives later through the event loop, so tests spin on the
// dialog's result or on the failure count. Warnings and failures are collected by the fixture
// through the dialog's hooks, and Record gives the record behind the request.
std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, const std::wstring &name)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = name;
    return w;
}

// Keeps the two message hooks' results in warnings and failures. The hooks capture the fixture, so
// a dialog must not outlive it; the tests hold theirs in local pointers.
class BoxDialog : public DvsFixture {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        // The plain pointer is kept so that a test can change the agent's answer after
        // registration.
        walls = new store_double::TableAgent(RT_WALL);
        // Two walls are needed so that a chosen or stored wall can differ from the default choice
        // at index 0.
        walls->records = {Wall(L"RT_WALL.first", L"First wall"), Wall(L"RT_WALL.demo", L"Demo wall")};
        RegisterLocalResourceAgent(walls);
    }
    std::unique_ptr<CDlgPDX> Make(std::shared_ptr<DVS_RESOURCE> box)
    {
        auto d = std::make_unique<CDlgPDX>(std::move(box));
        // Both hooks are replaced before the dialog is shown or saved, so a refusal is recorded
        // here and the test is not held up by a window.
        d->warn = [this](const std::wstring &key) { warnings.push_back(key); };
        d->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        return d;
    }
    // Sets the inputs as an operator would leave them. A null ip leaves the address blank,
    // otherwise it must have four parts, since all four are indexed. The count is turned into an
    // index: 4 selects index 3, and 0 gives -1, which is no selection in Qt. setText is not held
    // back by a validator, so bad ports such as "0" reach the checks in OnSave.
    static void Fill(CDlgPDX &d, const QString &name, const wchar_t *ip, const QString &port, int count)
    {
        d.NameEdit()->setText(name);
        d.IpEdit()->ClearAddress();
        if (ip) {
            const QStringList p = QString::fromWCharArray(ip).split('.');
            d.IpEdit()->SetAddress(p[0].toUInt(), p[1].toUInt(), p[2].toUInt(), p[3].toUInt());
        }
        d.PortEdit()->setText(port);
        d.CountBox()->setCurrentIndex(count - 1);
    }
    // Copies out the recorded requests with this code in the order received; an empty result means
    // none was sent.
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    store_double::TableAgent *walls = nullptr;
    std::vector<std::wstring> warnings;
    int failures = 0;
};

TEST_F(BoxDialog, AddSendsTheBoxWithItsOutputBindings)
{
    auto d = Make(nullptr);
    d->show();
    EXPECT_FALSE(d->Modifying());
    EXPECT_EQ(d->RowCount(), 0) << "no rows until a count is chosen";
    Fill(*d, "Box 1", L"127.0.0.1", "1020", 4);
    ASSERT_EQ(d->RowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(d->WallBox(i)) << "row " << i << " starts as a wall choice";
        EXPECT_EQ(d->WallBox(i)->count(), 2);
        EXPECT_EQ(d->RowLabel(i)->text(), QStringLiteral("Output %1 device:").arg(i + 1));
    }
    // findData gives -1 for an id not in the list; the assertion stops the test before that would
    // clear the selection.
    const int demo = d->WallBox(0)->findData(QStringLiteral("RT_WALL.demo"));
    ASSERT_GE(demo, 0);
    d->WallBox(0)->setCurrentIndex(demo);
    // The expected default is read from the list itself, so the test does not depend on the order
    // in which the walls are listed. Rows 1 and 3 are left alone and must both be stored with it.
    const std::wstring firstInStore = L"Wall:" + d->WallBox(1)->itemData(0).toString().toStdWString();
    // Index 1 is the free-text kind. The edit is fetched only after the switch, because the row
    // starts with a wall choice.
    d->KindBox(2)->setCurrentIndex(1);
    ASSERT_TRUE(d->OtherEdit(2));
    d->OtherEdit(2)->setText("projector");
    ASSERT_TRUE(d->OnSave());
    ASSERT_TRUE(SpinUntil([&] { return d->result() == QDialog::Accepted; }));
    ASSERT_EQ(RequestsWithCode(0x2006).size(), 1u);
    const std::wstring body = RequestsWithCode(0x2006)[0].body;
    const auto &r = *d->Record();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.oid.rfind(L"RT_DVS.", 0), 0u);
    // The prefix has 7 characters and a UUID at least 32 hex digits, so a full id has 39 or more.
    EXPECT_GT(r.oid.size(), 30u) << "a UUID after the prefix";
    EXPECT_EQ(r.type, RT_DVS);
    EXPECT_EQ(r.ctrlstring, L"127.0.0.1:1020");
    EXPECT_EQ(r.model, L"4");
    // Each key is 2000 plus the row, and the value's prefix tells the kind: row 2 with free text
    // gives "2002" and "Other:projector".
    const std::map<std::wstring, std::wstring> want = {{L"2000", L"Wall:RT_WALL.demo"},
                                                       {L"2001", firstInStore},
                                                       {L"2002", L"Other:projector"},
                                                       {L"2003", firstInStore}};
    EXPECT_EQ(r.extra, want);
    // The record alone would not prove what was sent, so the same values are looked for in the
    // request body the master received.
    for (const wchar_t *part : {L"127.0.0.1:1020", L"Wall:RT_WALL.demo", L"Other:projector", L"Box 1"})
        EXPECT_NE(body.find(part), std::wstring::npos) << QString::fromWCharArray(part).toStdString();
    EXPECT_EQ(body.find(L"RT_DVS.") != std::wstring::npos, true);
}

TEST_F(BoxDialog, TheChecksRefuseInTheirOrderAndSendNothing)
{
    struct Case {
        const char *what;
        QString name;
        const wchar_t *ip;
        QString port;
        int count;
        // The text key the one expected warning must carry.
        const wchar_t *key;
    };
    // All cases but the last have a single fault, so the key shows which check refused. The last
    // has two, and its single warning shows that checking stops at the first.
    const Case cases[] = {
        {"empty name", "", L"127.0.0.1", "1020", 4, L"IDS_STR_NAME_EMPTY"},
        {"blank address", "Box", nullptr, "1020", 4, L"IDS_STR_IP_EMPTY"},
        {"address 0.0.0.0", "Box", L"0.0.0.0", "1020", 4, L"IDS_STR_IP_EMPTY"},
        {"no port", "Box", L"127.0.0.1", "", 4, L"IDS_STR_PORT_EMPTY"},
        {"port 0", "Box", L"127.0.0.1", "0", 4, L"IDS_STR_PORT_ERROR"},
        {"port 70000", "Box", L"127.0.0.1", "70000", 4, L"IDS_STR_PORT_ERROR"},
        {"no count", "Box", L"127.0.0.1", "1020", 0, L"IDS_STR_OUTPUT_COUNT_EMPTY"},
        {"name and port both bad: the name first", "", L"127.0.0.1", "0", 4, L"IDS_STR_NAME_EMPTY"},
    };
    for (const Case &c : cases) {
        auto d = Make(nullptr);
        Fill(*d, c.name, c.ip, c.port, c.count);
        // Cleared after the inputs are set, so only what OnSave reports is counted.
        warnings.clear();
        EXPECT_FALSE(d->OnSave()) << c.what;
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_EQ(warnings[0], c.key) << c.what;
    }
    // Gives anything queued by a refused save its turn before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x2006).empty());
    // The port edit takes digits only, at most five.
    auto d = Make(nullptr);
    // Five digits are enough for 65535 but also admit 70000, so the range still has to be checked
    // on saving.
    EXPECT_EQ(d->PortEdit()->maxLength(), 5);
    d->PortEdit()->setFocus();
    d->PortEdit()->clear();
    // Unlike setText, insert validates the result and rejects it whole, so not even the "12"
    // stays.
    d->PortEdit()->insert("12a");
    EXPECT_EQ(d->PortEdit()->text(), QString()) << "a letter is refused";
}

TEST_F(BoxDialog, ModifyLoadsTheBindingsKeepsTheSchedulesAndDropsOutputsPastTheCount)
{
    auto box = Box(L"RT_DVS.box1", L"Box 1");
    // A weekly schedule whose day mask 34 is Monday (2) plus Friday (32).
    box->timedOn = {true, 1, 1700000000, 34};
    // One output for each way of loading: a listed wall, a wall the agent does not have, free
    // text, and free text left empty.
    box->extra = {{L"2000", L"Wall:RT_WALL.demo"},
                  {L"2001", L"Wall:RT_WALL.gone"},
                  {L"2002", L"Other:projector"},
                  {L"2003", L"Other:"}};
    auto d = Make(box);
    EXPECT_TRUE(d->Modifying());
    EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("Box 1"));
    EXPECT_EQ(d->IpEdit()->Text(), L"127.0.0.1");
    EXPECT_EQ(d->PortEdit()->text(), QStringLiteral("1020"));
    ASSERT_EQ(d->RowCount(), 4);
    ASSERT_TRUE(d->WallBox(0));
    EXPECT_EQ(d->WallBox(0)->currentData().toString(), QStringLiteral("RT_WALL.demo"));
    ASSERT_TRUE(d->WallBox(1));
    EXPECT_EQ(d->WallBox(1)->currentIndex(), 0) << "a wall gone: the first wall";
    // The missing wall is not added to the list as an entry of its own.
    EXPECT_EQ(d->WallBox(1)->count(), 2);
    ASSERT_TRUE(d->OtherEdit(2));
    EXPECT_EQ(d->OtherEdit(2)->text(), QStringLiteral("projector"));
    // An empty text after "Other:" still makes a free-text row, not a wall choice.
    ASSERT_TRUE(d->OtherEdit(3));

    // Switching the stored wall's row to "other" shows an empty edit, back
    // again the stored wall.
    d->KindBox(0)->setCurrentIndex(1);
    ASSERT_TRUE(d->OtherEdit(0));
    EXPECT_TRUE(d->OtherEdit(0)->text().isEmpty());
    d->KindBox(0)->setCurrentIndex(0);
    ASSERT_TRUE(d->WallBox(0));
    EXPECT_EQ(d->WallBox(0)->currentData().toString(), QStringLiteral("RT_WALL.demo"));

    // Index 1 means two outputs, so the four rows become two.
    d->CountBox()->setCurrentIndex(1);
    ASSERT_EQ(d->RowCount(), 2);
    EXPECT_TRUE(d->WallBox(0) && d->WallBox(1)) << "rebuilt rows start as wall choices";
    ASSERT_TRUE(d->OnSave());
    ASSERT_TRUE(SpinUntil([&] { return d->result() == QDialog::Accepted; }));
    ASSERT_EQ(RequestsWithCode(0x2007).size(), 1u);
    const auto &r = *d->Record();
    EXPECT_EQ(r.oid, L"RT_DVS.box1") << "a modify keeps its id";
    // Keys 2002 and 2003 must be gone from the record, not merely hidden in the dialog.
    ASSERT_EQ(r.extra.size(), 2u);
    EXPECT_EQ(r.extra.count(L"2000"), 1u);
    EXPECT_EQ(r.extra.count(L"2001"), 1u);
    EXPECT_TRUE(r.timedOn.enable) << "the schedules travel back unchanged";
    EXPECT_EQ(r.timedOn.week, 34);
}

// Walls the master could not list are no empty choice: the dialog says so
// with the reason as it opens, and refuses to save while a row binds a
// wall, since the stored binding would be lost; nothing is sent.
TEST_F(BoxDialog, WallsTheMasterCouldNotListAreSaidAndKeepTheStoredBindings)
{
    // The parts combine to 0x1000100000025, a non-zero status and so a failure.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        // The lock covers only the change of the answer and is released before the dialog is built
        // and asks for the walls.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = failed;
    }
    auto box = Box(L"RT_DVS.box1", L"Box 1");
    box->extra = {{L"2000", L"Wall:RT_WALL.demo"}, {L"2001", L"Other:projector"}};
    auto d = Make(box);
    d->show();
    const std::wstring sentence = ReadFailureText(Text(L"IDS_STR_UNREAD_WALL", L""), failed);
    // The warning may come only once the event loop runs after show, so it is waited for.
    ASSERT_TRUE(SpinUntil([&] { return !warnings.empty(); }));
    EXPECT_EQ(warnings, std::vector<std::wstring>{sentence}) << "said once, whatever the rows";
    // The expected sentence is built by the program's own helpers; this pins its actual wording.
    EXPECT_EQ(sentence.rfind(L"The walls could not be read from the master: ", 0), 0u);
    ASSERT_GE(d->RowCount(), 2);
    warnings.clear();
    // Row 0 is bound to a wall, which is enough to refuse the whole save, although row 1 is free
    // text.
    EXPECT_FALSE(d->OnSave());
    EXPECT_EQ(warnings, std::vector<std::wstring>{sentence});
    EXPECT_TRUE(RequestsWithCode(0x2007).empty()) << "nothing is sent";
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = 0;
    }
}

TEST_F(BoxDialog, ARefusedSaveKeepsTheDialogOpenWithTheResultWindow)
{
    auto d = Make(nullptr);
    d->show();
    Fill(*d, "Box 1", L"127.0.0.1", "1020", 1);
    // Status 1 stands for a refusal by the master.
    Answer(fake::Reply(1));
    // True even here: the inputs pass the checks, and the refusal arrives later through the
    // failure hook.
    ASSERT_TRUE(d->OnSave());
    ASSERT_TRUE(SpinUntil([&] { return failures == 1; }));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("Box 1")) << "values stay as typed";
}

} // namespace
