// The signal properties dialog under the offscreen platform against the
// fake master: the model lists per output, batch adds in one request, the
// input checks with nothing sent, the parameters kept across a model
// change, the stored section, output and id kept, processor-KVM signals
// read-only, the wall-name check, a refusal keeping the input, the last
// chosen model winning over a slow description, and the desktop-text
// preview (background modes, centred text, shrunk background, snapshot).
#include "SignalTestSupport.h"
#include "WmStacking.h"

#include "dialogs/SignalPropDlg.h"
#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <condition_variable>
#include <regex>

using namespace signaltest;
using namespace signalplugin;

namespace {

// Both TheModelListOfEachOutput and the fake master's 0x2001 reply use this table, so a name added
// here changes the expected lists there and the entries the dialog tests pick by text. Zed10
// stands before Zed2: the camera list (output 3) keeps this order, while outputs 7 and 5 must turn
// it round by comparing 2 with 10 as numbers.
const wchar_t *const kModels[] = {L"HDMI",  L"@HDMI@Foo", L"@VGA@Bar", L"$Hik",         L"GB28181",
                                  L"Zed10", L"Zed2",      L"@APP@Desk", L"@APPWEB@Text", L"Moravik Spoll",
                                  L"@IPVIDEO@Cam"};

// A description is itself XML but travels as the text of an <xml> element, so its markup has to be
// escaped once, or its tags would become elements of the reply. For example <item oid="A" becomes
// &lt;item oid=&quot;A&quot;.
std::wstring Escape(const std::wstring &xml)
{
    std::wstring out;
    for (wchar_t c : xml)
        out += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : c == L'"' ? L"&quot;" : std::wstring(1, c);
    return out;
}

// The value is left empty, so a value such as a1 that a test later finds in the grid came from the
// signal's own extra and not from the description.
std::wstring Item(const wchar_t *oid) { return L"<item oid=\"" + std::wstring(oid) + L"\" name=\"" + oid + L"\" type=\"wstring\" value=\"\" ui=\"edit\"/>"; }

// The description of a model: "HDMI" has A and B, the text model its
// font, colours and text, every other model A and C.
std::wstring DescriptionOf(const std::wstring &body)
{
    std::wstring items;
    if (body.find(L"@APPWEB@Text") != std::wstring::npos) {
        for (const wchar_t *oid : {L"Tirvo_Font", L"Tirvo_FontSize", L"Tirvo_TextColor", L"Tirvo_BgFlag",
                                   L"Tirvo_BgColor", L"Tirvo_BgImage", L"Tirvo_StrText"})
            items += Item(oid);
    } else if (body.find(L"model=\"HDMI\"") != std::wstring::npos || body.find(L">HDMI<") != std::wstring::npos) {
        // Both patterns need a quote or a bracket directly before HDMI, so a request for @HDMI@Foo
        // does not match and gets A and C. AModelChangeKeepsTheValuesOfTheKeysBothModelsHave rests
        // on that difference.
        items = Item(L"A") + Item(L"B");
    } else {
        items = Item(L"A") + Item(L"C");
    }
    return L"<xml_ui version=\"1\"><param>" + items + L"</param></xml_ui>";
}

// Runs the real dialog against scripted replies: the tests call the dialog's handlers directly,
// the lambda set in SetUp answers its requests, and message boxes and result windows are recorded
// instead of shown. A reply can be held back with holdDescriptions, which is handed over under
// lock and announced through changed.
class PropDialog : public StoreFixture {
protected:
    // Each stored signal serves a different path: s1 has its fields filled for the tests on
    // keeping values, output 18 lies outside the six offered types, 35 opens read-only and 36 has
    // the text preview. G is an empty group that the add tests save into.
    void FillStore() override
    {
        auto stored = Signal(L"RT_SIGNAL.HDMI.s1", L"Stored", 7);
        stored->model = L"HDMI";
        stored->Section = L"sec-1";
        stored->SoundChannels = 2;
        stored->AttachAudo = true;
        // A appears in the description of HDMI and of Foo, B in that of HDMI alone. A change from
        // HDMI to Foo must therefore keep a1 and drop b1.
        stored->extra = {{L"A", L"a1"}, {L"B", L"b1"}};
        auto app = Signal(L"RT_SIGNAL.APP.shutdown", L"TVK_DEFAULT_SHUTDOWN", 18);
        auto kvm = Signal(L"RT_SIGNAL.KVM.k", L"Kvm", 35);
        auto text = Signal(L"RT_SIGNAL.APPWEB.t", L"Banner", 36);
        text->model = L"@APPWEB@Text";
        // Colours are decimal numbers with blue in the high byte and red in the low one: 16711680
        // is 0xFF0000 and means RGB 0, 0, 255, while 16777215 is 0xFFFFFF, white.
        text->extra = {{L"Tirvo_StrText", L"Hello"}, {L"Tirvo_BgFlag", L"0"}, {L"Tirvo_BgColor", L"16711680"},
                       {L"Tirvo_TextColor", L"16777215"}, {L"Tirvo_FontSize", L"240"}};
        agent->byGroup[kRoot] = {Group(L"G", L"G"), stored, app, kvm, text};
        agent->byGroup[L"G"] = {};
    }
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        std::list<std::shared_ptr<TVK_RESOURCE>> warm;
        std::wstring root = kRoot;
        // The returned list is not used; the call is made for its effect on the local store before
        // a dialog opens.
        EnumLocalResourceByGroup(RT_SIGNAL, root, warm);
        // Picks the answer by request code: 0x2001 gets the model list, 0x2002 a description,
        // 0x2006 (add) and 0x2007 (change) the outcome set by refuse, and other codes a bare
        // success. The lambda captures the fixture, so the fixture has to outlive the last call to
        // it.
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2001) {
                std::wstring list;
                for (const wchar_t *m : kModels)
                    list += L"<item><model>" + std::wstring(m) + L"</model><type>RT_SIGNAL</type></item>";
                return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list>" + list + L"</list></item></record>");
            }
            if (r.header.code == 0x2002) {
                {
                    std::unique_lock<std::mutex> g(lock);
                    // Counted and announced before the wait, so a test can tell that a request has
                    // arrived while its answer is still held back.
                    ++described;
                    changed.notify_all();
                    // Waiting gives up the lock, which lets the test clear holdDescriptions. With
                    // nothing held the condition is true at once and there is no delay; after ten
                    // seconds the reply goes out even if nobody released it.
                    changed.wait_for(g, std::chrono::seconds(10), [&] { return !holdDescriptions; });
                }
                return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\"><list><item model=\"common\"><xml>" +
                                          Escape(DescriptionOf(r.body)) + L"</xml></item></list></item></record>");
            }
            // refuse is looked at for each save, so a test can have one dialog refused first and
            // accepted afterwards without installing another handler.
            if (r.header.code == 0x2006 || r.header.code == 0x2007)
                // the master's "you do not have the right"
                return refuse ? fake::Reply(fake::MasterStatus(0x1020), L"", L"E.1") : fake::Reply(0);
            return fake::Reply(0);
        });
        // A real modal box would wait for a click that never comes. The text is kept for the test
        // and 1 is returned as the user's answer.
        ReplaceMessageBoxes([this](const std::wstring &text, const std::wstring &) {
            messages.push_back(text);
            return 1;
        });
        ReplaceResourceErrorWindow([this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++refusals; });
    }
    void TearDown() override
    {
        {
            // A test that stopped at a failed assertion may have left the hold on. Releasing it
            // first keeps a waiting handler from delaying the teardown until its ten seconds are
            // up.
            std::lock_guard<std::mutex> g(lock);
            holdDescriptions = false;
            changed.notify_all();
        }
        // The dialog goes while the store, the master and the replaced windows are still in place,
        // so whatever it does on destruction still meets the test's own doubles.
        dialog.reset();
        // Both replacements capture this fixture and must be gone before it is.
        ReplaceMessageBoxes({});
        ReplaceResourceErrorWindow({});
        StoreFixture::TearDown();
    }
    // Calls OnInitDialog itself and never shows the dialog, then waits until the opening requests
    // are answered. A second call replaces the dialog, so a reference returned earlier is dangling
    // from then on.
    CSignalPropDlg &Open(int mode, const std::wstring &group, const std::wstring &signal)
    {
        dialog = std::make_unique<CSignalPropDlg>(mode, group, signal);
        dialog->OnInitDialog();
        Settle();
        return *dialog;
    }
    // Every request of the dialog answered and applied.
    void Settle() { EXPECT_TRUE(SpinUntil([&] { return !dialog->Busy(); })); }
    // Sets the entry and then calls the matching change handler by hand, as a user's choice would.
    // A failed ASSERT_GE leaves just this helper, so the calling test carries on with the old
    // selection. Any id other than kPropTypeCombo is handled as the model list.
    void Choose(int comboId, const QString &text)
    {
        CSUIComboBox *box = dialog->Combo(comboId);
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
        if (comboId == kPropTypeCombo)
            dialog->OnCbnSelchangeType();
        else
            dialog->OnCbnSelchangeModel();
        Settle();
    }
    void SaveAndClose()
    {
        // The count is taken before the click because it also rises for a refused save. Waiting
        // for saves + 1 therefore means answered, not accepted.
        const int saves = dialog->Saves();
        dialog->OnBnClickedSaveAndExit();
        // A save stopped by the input checks sends nothing and leaves the dialog idle, so there is
        // nothing to wait for. Callers tell the two outcomes apart through SentOf, LastSent or
        // result.
        if (dialog->Busy()) {
            ASSERT_TRUE(SpinUntil([&] { return dialog->Saves() == saves + 1 && !dialog->Busy(); }));
        }
    }
    // Goes through the requests in order and lets each match overwrite the one before, so the
    // newest body remains. The result is empty if no request had that code.
    std::wstring LastBody(std::uint32_t code)
    {
        std::wstring body;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                body = r.body;
        return body;
    }
    std::vector<std::wstring> Items(int comboId)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < dialog->Combo(comboId)->count(); ++i)
            out.push_back(dialog->Combo(comboId)->itemText(i).toStdWString());
        return out;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool holdDescriptions = false, refuse = false;
    // described counts from the start of the fixture and includes requests made while a dialog
    // opens, so a test compares it with a value taken after Open.
    int described = 0, refusals = 0;
    std::vector<std::wstring> messages;
    std::unique_ptr<CSignalPropDlg> dialog;
};

// Calls ModelChoicesFor directly, with no dialog and no master. Of the cases below, the camera
// list alone contains Orv, the entry whose type is not RT_SIGNAL.
TEST(SignalPropModels, TheModelListOfEachOutput)
{
    std::vector<SUPPORTED_MODEL> models;
    for (const wchar_t *m : kModels) {
        SUPPORTED_MODEL s;
        s.model = m;
        s.type = RT_SIGNAL;
        models.push_back(s);
    }
    SUPPORTED_MODEL processor; // a plain name of another type is no signal model
    processor.model = L"Orv";
    processor.type = 2;
    models.push_back(processor);
    auto texts = [&](int output) {
        std::vector<std::wstring> out;
        for (const ModelChoice &c : ModelChoicesFor(output, models))
            out.push_back(c.text);
        return out;
    };
    struct Case {
        int output;
        std::vector<std::wstring> texts;
    } cases[] = {
        // Cameras: no "@" models, no "HDMI", "$" stripped.
        {3, {L"Hik", L"GB28181", L"Zed10", L"Zed2", L"Moravik Spoll", L"Orv"}},
        {36, {L"Text"}},
        // "@HDMI" models by their last part and the plain signal models, in
        // natural order, without "GB28181".
        {7, {L"$Hik", L"Foo", L"HDMI", L"Moravik Spoll", L"Zed2", L"Zed10"}},
        {5, {L"$Hik", L"Bar", L"HDMI", L"Moravik Spoll", L"Zed2", L"Zed10"}},
        {18, {L"Desk", L"Text"}}, // APP: "@APP" is in "@APPWEB@Text" too; no plain names
        {17, {}},        // BRELO: none of its own, no plain names
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(c.output), c.texts) << "output " << c.output;
    // The shown name begins after the second @, and later ones stay: a@b@c@d gives c@d. A name
    // without any @ comes back unchanged.
    EXPECT_EQ(AppWebDisplayName(L"@APPWEB@Text"), L"Text");
    EXPECT_EQ(AppWebDisplayName(L"a@b@c@d"), L"c@d");
    EXPECT_EQ(AppWebDisplayName(L"plain"), L"plain");
}

// The "Type" list is the shared table of offered signal types, which the
// wall manager's chooser names when it says which type can feed an input.
TEST_F(PropDialog, TheTypeListIsTheSharedTableOfOfferedTypes)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
    std::vector<int> codes;
    for (int i = 0; i < d.Combo(kPropTypeCombo)->count(); ++i)
        codes.push_back(d.Combo(kPropTypeCombo)->itemData(i).toInt());
    // Compared as ordered vectors, so the sequence in the list has to match the shared table as
    // well as its contents.
    EXPECT_EQ(codes, std::vector<int>(std::begin(pluginkit::kSignalDialogOutputs),
                                      std::end(pluginkit::kSignalDialogOutputs)));
    EXPECT_EQ(d.Control(kPropTypeLabel) ? qobject_cast<QLabel *>(d.Control(kPropTypeLabel))->text() : QString(),
              QStringLiteral("Type"));
}

TEST_F(PropDialog, ABatchOfThreeGoesOutInOneRequestWithTheirOwnIds)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
    EXPECT_EQ(Items(kPropTypeCombo),
              (std::vector<std::wstring>{L"HDMI", L"HDMI-4K", L"VGA", L"DRGB", L"DP", L"IPVIDEO"}));
    EXPECT_TRUE(d.Control(kPropSaveContinue)->isEnabled());
    d.Edit(kPropNameEdit)->setText(QStringLiteral("Cam"));
    Choose(kPropModelCombo, QStringLiteral("HDMI"));
    d.Check(kPropBatchCheck)->setChecked(true);
    // Called by hand after the box is ticked; this handler is what opens the two bound fields for
    // input.
    d.OnBnClickedBatch();
    EXPECT_TRUE(d.Edit(kPropBatchFrom)->isEnabled());
    d.Edit(kPropBatchFrom)->setText(QStringLiteral("1"));
    d.Edit(kPropBatchTo)->setText(QStringLiteral("3"));
    // Tests compare with a count taken just before the save, so the result does not depend on
    // earlier requests.
    const std::size_t before = SentOf(0x2006);
    SaveAndClose();
    EXPECT_EQ(SentOf(0x2006), before + 1) << "one request";
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const std::wstring body = LastBody(0x2006);
    for (const wchar_t *name : {L"Cam1", L"Cam2", L"Cam3"})
        EXPECT_NE(body.find(name), std::wstring::npos) << QString::fromWCharArray(name).toStdString();
    const std::wregex id(L"RT_SIGNAL\\.HDMI\\.[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    // A set drops repeats: three signals sharing one id would leave a size of 1, and an id written
    // twice in the body still counts once.
    std::set<std::wstring> ids;
    for (std::wsregex_iterator it(body.begin(), body.end(), id), end; it != end; ++it)
        ids.insert(it->str());
    EXPECT_EQ(ids.size(), 3u) << "every signal its own id";
    EXPECT_NE(body.find(L"\"G\""), std::wstring::npos) << "into the dialog's group";
    ASSERT_EQ(d.LastSent().size(), 3u);
    EXPECT_EQ(d.LastSent().front()->model, L"HDMI");
}

TEST_F(PropDialog, BatchBoundsAndAudioAreCheckedBeforeAnythingIsSent)
{
    // Both bounds belong to the batch and the number is appended without padding: 0 to 999 gives
    // 1000 signals, the last one S999, and 1 to 1 gives the single S1.
    struct Case {
        const char *from, *to;
        bool audio;
        const char *channels;
        int sentSignals; // 0: refused
        const wchar_t *lastName;
    } cases[] = {
        {"5", "3", false, "0", 0, L""},        // upper below lower
        {"0", "999", false, "0", 1000, L"S999"}, // the largest batch, in one request
        {"1", "1", true, "0", 0, L""},         // audio without channels
        {"1", "1", false, "4", 1, L"S1"},      // audio off sends no channels
        {"1", "2", true, "2", 2, L"S2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        // The messages pile up over the whole fixture, while each refused case expects exactly
        // one.
        messages.clear();
        CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
        d.Edit(kPropNameEdit)->setText(QStringLiteral("S"));
        d.Check(kPropBatchCheck)->setChecked(true);
        d.Edit(kPropBatchFrom)->setText(QString::fromLatin1(c.from));
        d.Edit(kPropBatchTo)->setText(QString::fromLatin1(c.to));
        d.Check(kPropAudioCheck)->setChecked(c.audio);
        d.Edit(kPropChannelsEdit)->setText(QString::fromLatin1(c.channels));
        const std::size_t before = SentOf(0x2006);
        SaveAndClose();
        if (c.sentSignals == 0) {
            EXPECT_EQ(SentOf(0x2006), before);
            ASSERT_EQ(messages.size(), 1u);
            // The refusal of the bounds carries a number that can be looked for; the one for
            // missing channels is checked by its count alone.
            if (std::string(c.from) == "5") {
                EXPECT_NE(messages[0].find(L"(5)"), std::wstring::npos) << "the bounds filled in";
            }
            EXPECT_NE(d.result(), QDialog::Accepted);
            continue;
        }
        EXPECT_EQ(SentOf(0x2006), before + 1);
        ASSERT_EQ(d.LastSent().size(), static_cast<std::size_t>(c.sentSignals));
        EXPECT_EQ(d.LastSent().back()->name, c.lastName);
        // The 2 repeats the channels of the one accepted case with audio. Another such case with a
        // different number needs this expectation changed too.
        EXPECT_EQ(d.LastSent().front()->SoundChannels, c.audio ? 2u : 0u) << "every copy carries the channels";
        EXPECT_EQ(d.LastSent().back()->SoundChannels, c.audio ? 2u : 0u);
    }
}

TEST_F(PropDialog, AModelChangeKeepsTheValuesOfTheKeysBothModelsHave)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.HDMI.s1");
    EXPECT_EQ(d.CurrentModel(), L"HDMI");
    EXPECT_EQ(d.Edit(kPropChannelsEdit)->text(), QStringLiteral("2")) << "the stored channel count";
    std::wstring a;
    d.Grid()->GetData(L"A", a);
    EXPECT_EQ(a, L"a1");
    // The list shows the last part of the name, Foo, whereas CurrentModel returns the full
    // @HDMI@Foo that identifies the model.
    Choose(kPropModelCombo, QStringLiteral("Foo"));
    EXPECT_EQ(d.CurrentModel(), L"@HDMI@Foo");
    ASSERT_NE(d.Working(), nullptr);
    // The stored {A: a1, B: b1} meets a description with A and C, which leaves {A: a1} plus a new
    // key C.
    EXPECT_EQ(d.Working()->extra.at(L"A"), L"a1") << "a key both have keeps the old value";
    EXPECT_EQ(d.Working()->extra.count(L"B"), 0u) << "the old model's own key is gone";
    EXPECT_EQ(d.Working()->extra.count(L"C"), 1u);
}

TEST_F(PropDialog, ModifyKeepsTheIdTheStoredSectionAndTheChannels)
{
    // This table is global and outlives the fixture, so the entry is taken out again at the end of
    // the test.
    g_mapSection[RT_SIGNAL] = {L"sec-1", L"sec-2"};
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.HDMI.s1");
    EXPECT_FALSE(d.Control(kPropSaveContinue)->isVisible());
    d.Combo(kPropSectionCombo)->setCurrentIndex(0); // the empty section
    d.Edit(kPropNameEdit)->setText(QStringLiteral("Renamed"));
    SaveAndClose();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(d.LastSent().size(), 1u);
    const auto &sent = *d.LastSent().front();
    EXPECT_EQ(sent.oid, L"RT_SIGNAL.HDMI.s1");
    // Choosing the empty entry does not clear the section: the stored sec-1 is what goes out.
    EXPECT_EQ(sent.Section, L"sec-1");
    EXPECT_EQ(sent.SoundChannels, 2u);
    EXPECT_EQ(sent.extra.at(L"B"), L"b1");
    const std::wstring body = LastBody(0x2007);
    EXPECT_NE(body.find(L"RT_SIGNAL.HDMI.s1"), std::wstring::npos);
    EXPECT_NE(body.find(L"Renamed"), std::wstring::npos);
    g_mapSection.erase(RT_SIGNAL);
}

TEST_F(PropDialog, AStoredOutputOutsideTheSixIsShownAndKept)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.APP.shutdown");
    // The six offered types plus the stored one, which is added so that opening and saving the
    // signal does not turn it into another type.
    EXPECT_EQ(d.Combo(kPropTypeCombo)->count(), 7);
    EXPECT_EQ(d.Combo(kPropTypeCombo)->currentText(), QStringLiteral("APP"));
    SaveAndClose();
    ASSERT_EQ(d.LastSent().size(), 1u);
    EXPECT_EQ(d.LastSent().front()->output, 18) << "still APP";
    EXPECT_EQ(d.LastSent().front()->name, L"TVK_DEFAULT_SHUTDOWN");
}

TEST_F(PropDialog, AProcessorKvmSignalOpensReadOnlyEvenFromModify)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.KVM.k");
    // The dialog was asked for kModify and changed the mode itself on finding a signal of output
    // 35.
    EXPECT_EQ(d.OpenMode(), CSignalPropDlg::kView);
    for (int id : {kPropSaveClose, kPropModelCombo, kPropTypeCombo, kPropNameEdit, kPropAudioCheck, kPropPtzCheck})
        EXPECT_FALSE(d.Control(id)->isEnabled()) << id;
    // Open does not show the dialog, so the question is whether the button would be visible once
    // its dialog is.
    EXPECT_FALSE(d.Control(kPropSaveContinue)->isVisibleTo(&d));
    EXPECT_FALSE(d.Control(kPropSaveClose)->isVisibleTo(&d));
    const std::size_t before = SentOf(0x2007);
    // Calls the save handler directly, past the disabled button, so the handler has to turn the
    // save down on its own.
    SaveAndClose();
    EXPECT_EQ(SentOf(0x2007), before);
}

TEST_F(PropDialog, AMissingStoredSignalLeavesNothingToSave)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.gone");
    EXPECT_EQ(d.Working(), nullptr);
    EXPECT_FALSE(d.Control(kPropSaveClose)->isEnabled());
    // With no working signal the handler must return before touching one, and no change request
    // may go out.
    SaveAndClose();
    EXPECT_EQ(SentOf(0x2007), 0u);
}

TEST_F(PropDialog, TheWallModelNeedsAWallOfThatName)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
    d.Edit(kPropNameEdit)->setText(QStringLiteral("Wall feed"));
    // The signal is called Wall feed and the fixture sets up no wall of that name, so the check
    // for this model has to stop the save.
    Choose(kPropModelCombo, QStringLiteral("Moravik Spoll"));
    const std::size_t before = SentOf(0x2006);
    SaveAndClose();
    EXPECT_EQ(SentOf(0x2006), before) << "nothing sent";
    ASSERT_EQ(messages.size(), 1u);
    // Looked up by its text id, so the expectation follows the language file instead of fixing the
    // wording.
    EXPECT_EQ(messages[0], Text(L"IDS_STR_WALLNAME_INVALID"));
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(PropDialog, ARefusalShowsTheResultWindowAndKeepsTheInput)
{
    refuse = true;
    CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
    d.Edit(kPropNameEdit)->setText(QStringLiteral("Dup"));
    SaveAndClose();
    EXPECT_EQ(refusals, 1);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Edit(kPropNameEdit)->text(), QStringLiteral("Dup"));
    EXPECT_TRUE(d.Control(kPropSaveClose)->isEnabled());
    // Accepted now: save and continue empties the name for the next one.
    refuse = false;
    d.OnBnClickedContinue();
    // 2 because the refused save above was the first one counted.
    ASSERT_TRUE(SpinUntil([&] { return d.Saves() == 2 && !d.Busy(); }));
    EXPECT_TRUE(d.Edit(kPropNameEdit)->text().isEmpty());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Combo(kPropTypeCombo)->currentText(), QStringLiteral("HDMI"));
}

// Under a real window manager, the signal properties modal over the main
// window, as the pane runs them: the result window of a save the master
// refuses is mapped above the dialog, where the operator sees it, not below
// the main window. An add and a change. Skipped without openbox or an X
// display (the program's _wm ctest entry has both).
TEST_F(PropDialog, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheDialog)
{
    // The function returns the reason why the test cannot run; an empty string means that a window
    // manager is there.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    ReplaceResourceErrorWindow({}); // the real result window
    refuse = true;                  // set before any save is sent
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {L"QCL_SignalPlugin"});
    QWidget mainWindow;
    // A failed assertion inside the helper would otherwise end just the helper, and the cases
    // would run without a proper main window.
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    const struct {
        const char *name;
        int mode;
        const wchar_t *group, *signal;
    } cases[] = {
        {"signal_properties_refused_add", CSignalPropDlg::kAdd, L"G", L""},
        {"signal_properties_refused_change", CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.HDMI.s1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialog = std::make_unique<CSignalPropDlg>(c.mode, c.group, c.signal);
        // Set before show, because Qt does not apply a changed modality to a window that is
        // already visible.
        dialog->setWindowModality(Qt::ApplicationModal); // as exec() runs it
        dialog->show();
        Settle();
        dialog->Edit(kPropNameEdit)->setText(QStringLiteral("Dup"));
        const int saves = dialog->Saves();
        uitest::ExpectResultWindowAbove<CErrorDlg>(
            dialog.get(), &mainWindow, [&] { dialog->OnBnClickedSaveAndExit(); },
            QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(SpinUntil([&] { return dialog->Saves() == saves + 1 && !dialog->Busy(); }));
        EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the dialog open";
        // Destroyed before the next case builds its own dialog and before the local main window
        // goes out of scope.
        dialog.reset();
    }
}

TEST_F(PropDialog, TheLastChosenModelWinsOverASlowDescription)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kAdd, L"G", L"");
    {
        // Held after Open has settled; a hold set earlier would also catch a description asked for
        // during opening, and Settle would be left waiting for it.
        std::lock_guard<std::mutex> g(lock);
        holdDescriptions = true;
    }
    const int asked = described;
    // Choose cannot be used here: it settles after each choice, which would wait for the very
    // reply that is being held.
    auto choose = [&](const char *text) {
        d.Combo(kPropModelCombo)->setCurrentIndex(d.Combo(kPropModelCombo)->findText(QString::fromLatin1(text)));
        d.OnCbnSelchangeModel();
    };
    choose("Foo");
    ASSERT_TRUE(SpinUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        return described == asked + 1;
    })) << "the first description is on its way";
    EXPECT_FALSE(d.Control(kPropSaveClose)->isEnabled()) << "no save while the grid is loading";
    choose("Zed2");
    // Both choices are made while the reply for Foo is still outstanding, so the dialog has to
    // remember the latest and forget Zed2.
    choose("HDMI");
    {
        std::lock_guard<std::mutex> g(lock);
        holdDescriptions = false;
        changed.notify_all();
    }
    Settle();
    EXPECT_EQ(d.CurrentModel(), L"HDMI");
    // B occurs in HDMI's description and not in Foo's, so finding it shows that the late reply for
    // Foo did not fill the grid.
    EXPECT_NE(d.Grid()->FindRow(L"B"), nullptr) << "the grid shows the last model's description";
    // One request for Foo and one for HDMI make asked + 2; a request for Zed2 would have made it
    // asked + 3.
    EXPECT_EQ(described, asked + 2) << "the choices in between were never asked for";
    EXPECT_TRUE(d.Control(kPropSaveClose)->isEnabled());
}

TEST_F(PropDialog, TheTreeCommandsOpenTheDialog)
{
    std::vector<std::pair<int, std::wstring>> opened;
    // The replacement notes the mode and title instead of running the dialog modally. It refers to
    // the local vector, so it is removed before the test ends.
    ReplaceSignalPropDialogOpener(
        [&](CSignalPropDlg &d) { opened.emplace_back(d.OpenMode(), d.windowTitle().toStdWString()); });
    EXPECT_TRUE(ShowSignalPropertyDialog(1, L"", L"G", nullptr));
    EXPECT_TRUE(ShowSignalPropertyDialog(2, L"RT_SIGNAL.HDMI.s1", kRoot, nullptr));
    EXPECT_FALSE(ShowSignalPropertyDialog(2, L"x", L"ZORQ.G1", nullptr)) << "an outside platform's signal";
    ReplaceSignalPropDialogOpener({});
    // Still two after three calls: the refused command never got as far as the opener.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, 1);
    EXPECT_EQ(opened[1].first, 2);
}

// ---- The desktop-text preview --------------------------------------------------------------------------

QImage Solid(int w, int h, QColor c)
{
    QImage i(w, h, QImage::Format_RGB888);
    i.fill(c);
    return i;
}

std::wstring Base64Jpeg(const QImage &image)
{
    std::wstring out;
    Save2JpegBase64(&image, out);
    return out;
}

// Allows each channel to be up to 23 off, which leaves room for JPEG losses: a blue of 232 passes
// for 255, one of 231 does not.
bool Near(QColor a, QColor b) { return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24; }

TEST_F(PropDialog, TheTextSignalOpensWithItsPreviewAndSavesItsPicture)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.APPWEB.t");
    ASSERT_TRUE(d.PreviewShown());
    const QImage &bitmap = d.PreviewBitmap();
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_LT(d.Grid()->height(), d.Control(kPropGridFrame)->height() - bitmap.height() + 4) << "the grid gives way";
    d.DrawTextPreview();
    // Mode 0 fills with the background colour 0x00FF0000 (blue) and draws
    // white text in the middle.
    EXPECT_TRUE(Near(bitmap.pixelColor(2, 2), QColor(0, 0, 255))) << bitmap.pixelColor(2, 2).name().toStdString();
    // The box around the text starts inside out, so without any text pixel right stays at -1 and
    // the assertion below catches it. Red tells text from background here: the blue fill has none,
    // white strokes have 255.
    int left = bitmap.width(), right = -1, top = bitmap.height(), bottom = -1;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixelColor(x, y).red() > 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "text pixels present";
    EXPECT_LE(std::abs((left + right) / 2 - bitmap.width() / 2), 4) << "centred across";
    EXPECT_LE(std::abs((top + bottom) / 2 - bitmap.height() / 2), 6) << "centred down";
    SaveAndClose();
    ASSERT_EQ(d.LastSent().size(), 1u);
    // The stored signal has no Image key; the save adds it. Since JPEG changes pixels, the decoded
    // picture is compared by size.
    const std::wstring image = d.LastSent().front()->extra.at(L"Image");
    QImage decoded;
    LoadImageFromBase64(image.c_str(), static_cast<int>(image.size()), &decoded);
    EXPECT_EQ(decoded.size(), bitmap.size()) << "the JPEG of the preview";
}

TEST_F(PropDialog, BackgroundModesAndTheStoredPictureShrunkToThePreview)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.APPWEB.t");
    ASSERT_TRUE(d.PreviewShown());
    // The test edits the working signal in place instead of typing into the grid, so it has to
    // call ParseTextPreview and DrawTextPreview itself after each change.
    auto &extra = const_cast<SIGNAL_RESOURCE *>(d.Working())->extra;
    struct Case {
        const wchar_t *flag;
        int mode;
    } cases[] = {{L"2", 2}, {L"Tirvo_Transparent", 2}, {L"Tirvo_PureColor", 0}, {L"1", 1}, {L"Tirvo_Pic", 1}, {L"odd", 1}};
    // A mode can be given as a number or by name, and an unknown flag such as odd falls back to
    // mode 1.
    for (const Case &c : cases) {
        extra[L"Tirvo_BgFlag"] = c.flag;
        d.ParseTextPreview();
        EXPECT_EQ(d.PreviewStyle().bgMode, c.mode) << QString::fromWCharArray(c.flag).toStdString();
    }
    // Mode 1 without a picture leaves the bitmap's earlier content.
    extra[L"Tirvo_BgFlag"] = L"0";
    // With the text emptied nothing is drawn over the background, so the pixels sampled from here
    // on show the fill or the picture alone.
    extra[L"Tirvo_StrText"] = L"";
    d.ParseTextPreview();
    d.DrawTextPreview();
    extra[L"Tirvo_BgFlag"] = L"1";
    d.ParseTextPreview();
    d.DrawTextPreview();
    // Mode 0 painted blue first and mode 1 had no picture to paint, so blue here means that the
    // earlier content was left standing.
    EXPECT_TRUE(Near(d.PreviewBitmap().pixelColor(3, 3), QColor(0, 0, 255)));
    // A stored picture larger than the preview comes back at its size and
    // is drawn in mode 1.
    const QSize preview = d.PreviewBitmap().size();
    extra[L"Tirvo_BgImage"] = L"bg.png";
    extra[L"tvk_Tirvo_BgImage_base64"] = Base64Jpeg(Solid(preview.width() * 3, preview.height() * 3, Qt::green));
    d.ParseTextPreview();
    QImage stored;
    const std::wstring &text = extra[L"tvk_Tirvo_BgImage_base64"];
    LoadImageFromBase64(text.c_str(), static_cast<int>(text.size()), &stored);
    // ParseTextPreview writes the shrunk picture back under the same key: what went in at three
    // times the preview's width and height is read back at the preview's size.
    EXPECT_EQ(stored.size(), preview);
    d.DrawTextPreview();
    EXPECT_TRUE(Near(d.PreviewBitmap().pixelColor(preview.width() / 2, preview.height() / 2), QColor(0, 255, 0)));
    // An unreadable picture is left as it was.
    extra[L"tvk_Tirvo_BgImage_base64"] = L"!!!";
    d.ParseTextPreview();
    EXPECT_EQ(extra[L"tvk_Tirvo_BgImage_base64"], L"!!!");
}

TEST_F(PropDialog, AnotherTypeHidesThePreview)
{
    CSignalPropDlg &d = Open(CSignalPropDlg::kModify, kRoot, L"RT_SIGNAL.APPWEB.t");
    ASSERT_TRUE(d.PreviewShown());
    // The stored signal begins as a text signal with its preview open, so this checks that the
    // preview is taken away and the grid gets its description area back.
    Choose(kPropTypeCombo, QStringLiteral("VGA"));
    EXPECT_FALSE(d.PreviewShown());
    EXPECT_TRUE(d.Grid()->IsDescriptionArea());
}

} // namespace
