// Result trees: which entries make lines, the text rendering's prefixes,
// names from a counting stand-in store (looked up in one batch per type and
// remembered, misses included), window and mode results.
#include "LangSupport.h"

#include <QCL_LogBrowser/LogTexts.h>
#include <QCL_LogBrowser/ResultMakers.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/Format.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>

using namespace logbrowser;

namespace {

// Numeric type codes shared by the tests. They serve as the key of the fixture's agent map, as the
// type an agent answers for and as the type in the error records, so an agent and the records
// meant for it have to use the same constant. The tests build small error lists or logged details,
// render them through the makers or RenderLogDetail and compare the whole text, and the agents'
// counters show what was looked up on the way.
constexpr int kSignal = 3, kWall = 7, kProcessor = 0x1006, kMatrix = 0x1001;

// Answers from its own records and counts the batches it is asked.
class CountingAgent : public CTVKResourceAgent {
public:
    explicit CountingAgent(int type) : CTVKResourceAgent(type) {}
    // The search and enumeration calls find nothing and are not counted. Names can come only from
    // the two detail calls below, so a maker that looked names up by searching would show none.
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, TVK_RESOURCE_LIST *, unsigned,
                                 int *) override { return 0; }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override { return 0; }
    // Refuses without touching the output pointer, so no test here gets a user right from this
    // agent.
    bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &, std::shared_ptr<USER_RIGHT> &) override
    {
        return false;
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, TVK_RESOURCE_LIST &) override { return 0; }
    std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &) override { return 0; }
    // The look-up of one id has its own counter and leaves no trace in asked. On a miss the output
    // stays as the caller passed it, and the return value says only whether it then holds a
    // record.
    bool GetResourceDetail(const std::wstring &id, const std::wstring &, bool, TVK_RESOURCE_PTR &out) override
    {
        ++singles;
        auto it = records.find(id);
        if (it != records.end())
            out = it->second;
        return bool(out);
    }
    // Writes each id down in the order given, known or not, so a test sees misses and repeats too.
    // An unknown id adds nothing to the output: for p1 and p2 with only p1 on record, asked grows
    // by two and the output by one, so results cannot be matched to ids by position.
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &out) override
    {
        ++batches;
        for (const std::wstring *id : ids) {
            asked.push_back(*id);
            auto it = records.find(*id);
            if (it != records.end())
                out.push_back(it->second);
        }
    }
    // The record takes the agent's own type, so the caller gives only id and name. Adding an id
    // again replaces its record. A record of a derived type, such as a matrix with inputs, has to
    // be put into records directly.
    void Add(const std::wstring &id, const std::wstring &name)
    {
        records[id] = std::make_shared<TVK_RESOURCE>(id, GetResourceType(), name, 0);
    }
    std::map<std::wstring, TVK_RESOURCE_PTR> records;
    // Ids from the batch calls only, over the agent's whole life and without removing repeats. An
    // exact comparison therefore proves both that nothing else was asked and that nothing was
    // asked twice.
    std::vector<std::wstring> asked;
    // Counts calls, not ids: one batch with two ids raises batches by one.
    std::atomic<int> batches{0}, singles{0};
};

// Gives each test fresh agents for signals, walls and processors, registered as the local source
// of names, and clears the local store afterwards. Tests that need a matrix agent add it to the
// same map, which is enough for the clean-up to cover it.
class ResultMakers : public ::testing::Test {
protected:
    // Loads the English texts once for all tests of the fixture. Most expectations are built from
    // the loaded texts, but some in the log detail test spell out English words and depend on this
    // language.
    static void SetUpTestSuite() { logtest::LoadTexts("en"); }
    void SetUp() override
    {
        for (int type : {kSignal, kWall, kProcessor}) {
            agents[type] = std::make_unique<CountingAgent>(type);
            // Registration gets the raw pointer while the map keeps the ownership, so the agent
            // has to stay in the map until it is unregistered.
            RegisterLocalResourceAgent(agents[type].get());
        }
    }
    // Runs while the map still owns the agents, so each is unregistered before it is destroyed.
    // Walking the map instead of the fixed list of types also catches a matrix agent that a test
    // registered itself.
    void TearDown() override
    {
        for (auto &[type, agent] : agents)
            UnregisterLocalResourceAgent(agent.get());
        // The local store keeps the names a test looked up (misses too): the
        // next test, or this one again, counts its look-ups from an empty store.
        UninitTVKExplorerHelper();
    }
    // Reads the text the same way for each expectation, so a changed wording in the language file
    // does not break the tests, while a wrong key or a wrong argument does.
    static std::wstring D(const wchar_t *key) { return getLangDesc(L"DULUI", key); }
    static std::wstring Fill(const wchar_t *key, std::vector<ui::FormatArg> args)
    {
        return ui::FormatLangText(D(key), args);
    }
    // Takes the status words from the makers' own function. The tests thus check which status
    // stands on which line, not how a code is worded.
    static std::wstring S(std::uint64_t code) { return CErrorXMLMaker::GetStatusText(code); }
    // Makes a new maker for each call, so names remembered inside a maker do not carry over from
    // one call to the next; those in the local store do until TearDown. The maker gets the list's
    // address, so the list has to outlive it, and the true passed to Build asks for plain text
    // instead of XML.
    template <class Maker, class List> static std::wstring Text(const List &list)
    {
        Maker maker(&list);
        std::wostringstream out;
        maker.Build(out, true);
        return out.str();
    }
    // Makes a step without reason and without steps below it; tests that need either set it on the
    // returned record.
    static OPERATION_ERROR_INFO Op(int type, const std::wstring &id, const std::wstring &action, std::uint64_t status)
    {
        OPERATION_ERROR_INFO op;
        op.type = type;
        op.oid = id;
        op.action = action;
        op.status = status;
        return op;
    }
    // Owns the agents by type code. The unique pointers keep an agent's address fixed when the map
    // grows, which the registered raw pointers rely on.
    std::map<int, std::unique_ptr<CountingAgent>> agents;
};

// Builds three device lists in turn: all done, done steps above a failure, and failures with and
// without a device. The agents' records of what was asked run through all three, so the last check
// covers the whole test.
TEST_F(ResultMakers, DeviceTrees)
{
    const std::uint64_t bad = 0x50001'00001004ull;
    // A status counts as done when its low 32 bits are zero, whatever the high part holds:
    // 0x7'00000000 makes no line here, just like 0, while bad, with 0x1004 in its low half, does.
    std::list<OPERATION_ERROR_INFO> allGood = {Op(kProcessor, L"p", L"a", 0), Op(kProcessor, L"q", L"b", 0x7'00000000ull)};
    allGood.front().subroutine.push_back(Op(kProcessor, L"r", L"c", 0));
    // The title stays even when no entry is left below it, so an empty result is one line and not
    // an empty text.
    EXPECT_EQ(Text<CDevErrorXMLMaker>(allGood), D(L"IDS_STR_DEVICEOPERATION") + L"\r\n");
    // A step done stays as the path to a failure below it, as the result
    // window shows it, without its own words; a done step beside it goes.
    std::list<OPERATION_ERROR_INFO> path = allGood;
    // A reason on a step that was done must not show up: the expected text has no line for it,
    // although the step itself is kept as the path.
    path.front().reason = L"done as asked";
    // Puts the failure two levels down, p to r to s. Both p and r are done and stay only because
    // of s; q has nothing failed below it and drops out.
    path.front().subroutine.front().subroutine.push_back(Op(kProcessor, L"s", L"d", bad));
    const std::wstring processorText = DeviceType2LocalStr(kProcessor);
    // None of the three ids has a record, so the type's text stands in for the name. No kept node
    // has a sibling after it, so each level indents by two spaces and no bar is drawn.
    EXPECT_EQ(Text<CDevErrorXMLMaker>(path),
              D(L"IDS_STR_DEVICEOPERATION") + L"\r\n" +
                  L"┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {processorText, L"a", S(0)}) + L"\r\n" +
                  L"  ┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {processorText, L"c", S(0)}) + L"\r\n" +
                  L"    ┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {processorText, L"d", S(bad)}) + L"\r\n");

    agents[kProcessor]->Add(L"p1", L"Proc1");
    // Four failures at the top level: a known processor, a device of a type without an agent, and
    // two entries without a type, of which the last has no action either. p1 comes back below the
    // second entry to show that its name is used again without a new question.
    std::list<OPERATION_ERROR_INFO> two = {Op(kProcessor, L"p1", L"open", bad), Op(0x7777, L"x", L"send", bad)};
    two.front().subroutine.push_back(Op(kProcessor, L"p2", L"route", bad));
    two.back().subroutine.push_back(Op(kProcessor, L"p1", L"again", bad));
    two.push_back(Op(0, L"", L"CreateWindow", bad));
    two.push_back(Op(0, L"", L"", bad));
    const std::wstring typeText = DeviceType2LocalStr(kProcessor);
    // Stops the test if the type text is empty, because the expected lines would then be built
    // from an empty name and would agree with a rendering that lost it.
    ASSERT_FALSE(typeText.empty());
    // The client core names every type (an unknown one by its code's name),
    // so the action-only line stays for a core that gives no type text.
    const std::wstring unknownType = DeviceType2LocalStr(0x7777);
    ASSERT_FALSE(unknownType.empty());
    // The bar in front of a child shows that its parent has a sibling still to come. The corner
    // itself is the same for middle and last entries, so "┃ ┗━" below p1 means that another
    // top-level entry follows.
    const std::wstring expected =
        D(L"IDS_STR_DEVICEOPERATION") + L"\r\n" +                                                // title
        L"┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {L"Proc1", L"open", S(bad)}) + L"\r\n" +       // found
        L"┃ ┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {typeText, L"route", S(bad)}) + L"\r\n" +   // type text
        L"┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {unknownType, L"send", S(bad)}) + L"\r\n" +   // not found
        L"┃ ┗━" + Fill(L"IDS_STR_DEVICEOPERSTATUS", {L"Proc1", L"again", S(bad)}) + L"\r\n" +
        // The master's own refusal names no device: no device part.
        L"┗━" + Fill(L"IDS_STR_OPERSTATUS", {L"CreateWindow", S(bad)}) + L"\r\n" +
        // Nor an operation: its status alone, no empty operation part.
        L"┗━" + Fill(L"IDS_STR_SIGNALSTATUS", {S(bad)}) + L"\r\n";
    EXPECT_EQ(Text<CDevErrorXMLMaker>(two), expected);
    // The path's steps once each; p1 twice, p2 once: one batch each, the
    // second p1 from the maker's cache.
    EXPECT_EQ(agents[kProcessor]->asked, (std::vector<std::wstring>{L"p", L"r", L"s", L"p1", L"p2"}));
}

// The same tree written as XML: nested item elements, each with its line in the desc attribute and
// without the prefixes of the text form.
TEST_F(ResultMakers, XmlFormKeepsTheTree)
{
    // An entry with a type but an empty id. Its line is named by the type's text, unlike an entry
    // of type 0, which gets no device part at all.
    std::list<OPERATION_ERROR_INFO> one = {Op(0x7777, L"", L"act", 2)};
    CDevErrorXMLMaker maker(&one);
    std::wostringstream out;
    maker.Build(out, false);
    const std::wstring xml = out.str();
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the XML declaration.
    EXPECT_EQ(xml.rfind(L"<?xml", 0), 0u) << pugi::as_utf8(xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(xml).c_str()));
    EXPECT_EQ(pugi::as_wide(doc.child("item").attribute("desc").value()), D(L"IDS_STR_DEVICEOPERATION"));
    // One level of item inside the title's item stands for one level of indent in the text form.
    EXPECT_EQ(pugi::as_wide(doc.child("item").child("item").attribute("desc").value()),
              Fill(L"IDS_STR_DEVICEOPERSTATUS", {DeviceType2LocalStr(0x7777), L"act", S(2)}));
}

// One window whose road has three hops of mixed types, rendered twice by the same maker. It checks
// the order of the joined names, the batching by type and that the second rendering needs no
// further look-up.
TEST_F(ResultMakers, SignalNamesGroupedByTypeAndAskedOnce)
{
    agents[kSignal]->Add(L"s1", L"Cam1");
    agents[kSignal]->Add(L"s2", L"Cam2");
    agents[kProcessor]->Add(L"d1", L"Dev1");
    auto window = std::make_shared<TVK_BASE_WINDOW>();
    WND_SPATH_NODE hop1, hop2, hop3;
    hop1.src.type = kProcessor; // a higher type first in the road: still after the signals
    hop1.src.oid = L"d1";
    hop2.src.type = kSignal;
    hop2.src.oid = L"s2";
    hop3.src.type = 0; // no type: its first routed child with one stands in
    WND_SPATH_ROUTE untyped, typed;
    typed.type = kSignal;
    typed.oid = L"s1";
    // The first route has no type set and must be passed over, so the name for this hop comes from
    // the second one, s1. With only one route the test could not tell the first route from the
    // first typed one.
    hop3.routing = {untyped, typed};
    window->spathroad = {hop1, hop2, hop3};
    std::list<WND_ERROR_INFO> walls(1);
    // An empty wall id selects a line without a wall name, so the wall agent has no part in this
    // test.
    walls.front().oid = L"";
    walls.front().status = 5;
    walls.front().window.emplace_back();
    walls.front().window.back().status = 6;
    walls.front().window.back().window = window;
    walls.front().window.emplace_back();
    walls.front().window.back().status = 0; // a success: no line
    // The road runs d1, s2, s1. Signals come first and keep their road order, giving Cam2 and
    // Cam1, and the processor follows, so the names join to Cam2/Cam1/Dev1. Two spaces part the
    // names from the status. The window's indent has no bar because the wall is the only entry
    // under the title.
    const std::wstring expected = D(L"IDS_STR_WNDOPER") + L"\r\n" + L"┗━" +
                                  Fill(L"IDS_ERROR_MDEVICESTATUS", {S(5)}) + L"\r\n" + L"  ┗━Cam2/Cam1/Dev1  " +
                                  Fill(L"IDS_STR_SIGNALSTATUS", {S(6)}) + L"\r\n";
    CWndErrorXMLMaker maker(&walls);
    std::wostringstream out;
    maker.Build(out, true);
    EXPECT_EQ(out.str(), expected);
    // Looking the hops up one by one would give two calls here. Collecting the ids by type first
    // is what keeps it at one per type.
    EXPECT_EQ(agents[kSignal]->batches, 1); // both signal ids in one call
    EXPECT_EQ(agents[kProcessor]->batches, 1);
    std::wostringstream again;
    maker.Build(again, true);
    // The maker can be used again: the second text equals the first, so nothing from the first
    // Build is left over in the output.
    EXPECT_EQ(again.str(), expected);
    EXPECT_EQ(agents[kSignal]->batches, 1); // the maker remembers them
}

// A signal the user may not see is not in his store: the line says so
// (neither an empty name nor the hidden one), in both languages.
TEST_F(ResultMakers, ASignalTheUserMayNotSeeIsSaidSo)
{
    agents[kSignal]->Add(L"s1", L"Cam1");
    std::list<MODE_ERROR_INFO> modes(1);
    agents[kWall]->Add(L"w1", L"Wall One");
    modes.front().wallid = L"w1";
    modes.front().status = 4;
    // Two windows on the same wall: one whose only signal is hidden, and one where a visible
    // signal comes first. The second shows that a hidden hop is replaced in its place and does not
    // swallow the name beside it.
    for (const std::list<std::wstring> &ids : {std::list<std::wstring>{L"hidden"}, {L"s1", L"hidden"}}) {
        auto window = std::make_shared<TVK_BASE_WINDOW>();
        for (const std::wstring &id : ids) {
            WND_SPATH_NODE hop;
            hop.src.type = kSignal;
            hop.src.oid = id;
            window->spathroad.push_back(hop);
        }
        modes.front().open.emplace_back();
        modes.front().open.back().status = 7;
        modes.front().open.back().window = window;
    }
    // With an empty text the expectation would equal the very output this test rules out, a line
    // without a name, so the comparison would prove nothing.
    ASSERT_FALSE(D(L"IDS_STR_HIDDENSIGNAL").empty());
    const std::wstring status = L"  " + Fill(L"IDS_STR_SIGNALSTATUS", {S(7)}) + L"\r\n";
    // A mode has one level more than a window result: the title, the window operation, the wall
    // and then the windows, which therefore start with four spaces.
    EXPECT_EQ(Text<CModeErrorXMLMaker>(modes),
              D(L"IDS_STR_MODEEXECUTERESULT") + L"\r\n┗━" + D(L"IDS_STR_WNDOPER") + L"\r\n  ┗━" +
                  Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(4)}) + L"\r\n    ┗━" + D(L"IDS_STR_HIDDENSIGNAL") +
                  status + L"    ┗━Cam1/" + D(L"IDS_STR_HIDDENSIGNAL") + status);
}

// A mode's window of a signal at a matrix input, named by where it enters
// (no id; the matrix and its input as the first hop): the signal the
// matrix's record lists there when the user may see it, else said to be one
// he may not see; never an empty name.
TEST_F(ResultMakers, ASignalAtAMatrixInputIsNamedWhenTheUserMaySeeIt)
{
    // Not among the agents SetUp makes, so it is registered here. Being in the map, it is
    // unregistered by TearDown like the others.
    agents[kMatrix] = std::make_unique<CountingAgent>(kMatrix);
    RegisterLocalResourceAgent(agents[kMatrix].get());
    agents[kSignal]->Add(L"m3", L"Matrix input 3");
    agents[kWall]->Add(L"w1", L"Wall One");
    // Built by hand because the inputs exist only on the matrix type; the agent's Add would store
    // a plain resource without them. Type and id have to match what the window's route asks for.
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"mx";
    matrix->type = kMatrix;
    matrix->name = L"Matrix";
    // Input 1 carries a signal without a record and input 3 one with a record. Number 3 is the
    // second entry of the list, so the input is found by its logicno and not by its position.
    for (const auto &[number, signal] : {std::pair<std::uint32_t, std::wstring>{1, L"hidden"}, {3, L"m3"}}) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = number;
        in.headwater.push_back(SPATH_HEADWATER{signal, kSignal, -1});
        matrix->inport.push_back(in);
    }
    agents[kMatrix]->records[L"mx"] = matrix;
    std::list<MODE_ERROR_INFO> modes(1);
    modes.front().wallid = L"w1";
    modes.front().status = 4;
    // Asks for input 3 before input 1, the reverse of their order in the record, so the expected
    // lines follow the windows and not the matrix's list.
    for (std::uint32_t input : {3u, 1u}) {
        auto window = std::make_shared<TVK_BASE_WINDOW>();
        WND_SPATH_NODE hop;
        // The hop's source has a type but no id; the route below it, with matrix id and input
        // number, is all there is to find the name by.
        hop.src.type = kSignal;
        WND_SPATH_ROUTE through;
        through.oid = L"mx";
        through.type = kMatrix;
        through.inport = input;
        hop.routing.push_back(through);
        window->spathroad.push_back(hop);
        modes.front().open.emplace_back();
        modes.front().open.back().status = 7;
        modes.front().open.back().window = window;
    }
    const std::wstring status = L"  " + Fill(L"IDS_STR_SIGNALSTATUS", {S(7)}) + L"\r\n";
    EXPECT_EQ(Text<CModeErrorXMLMaker>(modes),
              D(L"IDS_STR_MODEEXECUTERESULT") + L"\r\n┗━" + D(L"IDS_STR_WNDOPER") + L"\r\n  ┗━" +
                  Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(4)}) + L"\r\n    ┗━Matrix input 3" + status +
                  L"    ┗━" + D(L"IDS_STR_HIDDENSIGNAL") + status);
}

// Both failures name the same id without a record. The rendered text is ignored on purpose, since
// only the traffic to the agent matters: a miss that was not remembered would put the id into
// asked a second time.
TEST_F(ResultMakers, UnknownIdsAreAskedOnce)
{
    std::list<OPERATION_ERROR_INFO> list = {Op(kProcessor, L"ghost", L"a", 3), Op(kProcessor, L"ghost", L"b", 3)};
    Text<CDevErrorXMLMaker>(list);
    EXPECT_EQ(agents[kProcessor]->asked, (std::vector<std::wstring>{L"ghost"}));
}

// How the wall's id selects its line, followed by direct calls of the name look-up with a record
// already in the caller's slot.
TEST_F(ResultMakers, WallLines)
{
    agents[kWall]->Add(L"w1", L"Wall One");
    // The preview id is matched without regard to case and an empty id has its own text, both
    // without a name. Other ids are looked up, and one without a record is written as <not found>
    // instead of being left empty.
    const struct {
        std::wstring id;
        std::wstring line;
    } cases[] = {
        {L"preview_id", Fill(L"IDS_ERROR_PREVIEWSTATUS", {S(9)})},
        {L"PREVIEW_ID", Fill(L"IDS_ERROR_PREVIEWSTATUS", {S(9)})},
        {L"", Fill(L"IDS_ERROR_MDEVICESTATUS", {S(9)})},
        {L"w1", Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(9)})},
        {L"w-unknown", Fill(L"IDS_STR_WALLNAMESTATUS", {L"<not found>", S(9)})},
    };
    for (const auto &c : cases) {
        std::list<WND_ERROR_INFO> walls(1);
        walls.front().oid = c.id;
        walls.front().status = 9;
        EXPECT_EQ(Text<CWndErrorXMLMaker>(walls), D(L"IDS_STR_WNDOPER") + L"\r\n┗━" + c.line + L"\r\n")
            << pugi::as_utf8(c.id);
    }
    // Starts with a record of another wall, so the next check proves that a miss clears the slot.
    // Otherwise the caller would go on with the old wall's data under the new id.
    std::shared_ptr<TVK_RESOURCE> slot = std::make_shared<TVK_RESOURCE>(L"old", kWall, L"old", 0);
    EXPECT_EQ(CWndErrorXMLMaker::GetWallName(L"w-unknown", slot), L"<not found>");
    EXPECT_FALSE(slot);
    // A hit fills the same slot again after the miss, so one slot can be passed along a list of
    // walls.
    EXPECT_EQ(CWndErrorXMLMaker::GetWallName(L"w1", slot), L"Wall One");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->oid, L"w1");
}

// Three walls in one mode: one without a record, one with failures and one that succeeded. The
// unknown wall gets a text of its own without id or status, and the walls after it are still
// rendered.
TEST_F(ResultMakers, ModeGoesOnAfterAnUnknownWall)
{
    agents[kWall]->Add(L"w2", L"Second");
    std::list<MODE_ERROR_INFO> modes(3);
    auto it = modes.begin();
    it->wallid = L"missing";
    it->status = 4;
    ++it;
    it->wallid = L"w2";
    it->status = 4;
    // No window is attached to these entries, so their lines hold the status alone, without names
    // and without the two spaces that would part them.
    it->open.emplace_back();
    it->open.back().status = 7;
    it->close.emplace_back();
    it->close.back().status = 8;
    ++it;
    it->wallid = L"w2";
    it->status = 0; // success: no line
    // Within a wall the opened windows come before the closed ones, here status 7 before 8. The
    // third entry names the same wall as the second but adds nothing, since its status is 0.
    const std::wstring expected = D(L"IDS_STR_MODEEXECUTERESULT") + L"\r\n" + L"┗━" + D(L"IDS_STR_WNDOPER") +
                                  L"\r\n" + L"  ┗━" + D(L"IDS_ERROR_DISPLAYWALLNOTEXIST") + L"\r\n" + L"  ┗━" +
                                  Fill(L"IDS_STR_WALLNAMESTATUS", {L"Second", S(4)}) + L"\r\n" + L"    ┗━" +
                                  Fill(L"IDS_STR_SIGNALSTATUS", {S(7)}) + L"\r\n" + L"    ┗━" +
                                  Fill(L"IDS_STR_SIGNALSTATUS", {S(8)}) + L"\r\n";
    EXPECT_EQ(Text<CModeErrorXMLMaker>(modes), expected);
}

// A mode's close that was done, with a device step that failed under it
// (a matrix without a release command keeps showing the signal): the
// result window shows the close's line as the path to that step, and so
// does the user log. A close done whose steps were all done has no line,
// and its signal's name is not looked up.
TEST_F(ResultMakers, AModesCloseDoneKeepsItsLineAboveAFailedDeviceStep)
{
    agents[kWall]->Add(L"w1", L"Wall One");
    agents[kSignal]->Add(L"s1", L"Cam1");
    agents[kSignal]->Add(L"s2", L"Cam2");
    agents[kMatrix] = std::make_unique<CountingAgent>(kMatrix);
    RegisterLocalResourceAgent(agents[kMatrix].get());
    agents[kMatrix]->Add(L"mx", L"Matrix");
    // The high half is the same in all three; only the low half tells done from failed. A close
    // with the first value would have no line by itself.
    const std::uint64_t done = 0x10001'00000000ull, refused = 0x10001'00001012ull, noRelease = 0x10001'00003014ull;
    // Makes a window whose road is the one signal given. The signals' names show which windows
    // were rendered and, through the agent, which were looked up.
    auto named = [](const wchar_t *signal) {
        auto window = std::make_shared<TVK_BASE_WINDOW>();
        WND_SPATH_NODE hop;
        hop.src.type = kSignal;
        hop.src.oid = signal;
        window->spathroad.push_back(hop);
        return window;
    };
    std::list<MODE_ERROR_INFO> modes(1);
    MODE_ERROR_INFO &mode = modes.front();
    mode.wallid = L"w1";
    // The low half is 1, so the wall counts as failed and gets its line.
    mode.status = 0x10001'00000001ull;
    mode.open.emplace_back();
    mode.open.back().status = refused;
    mode.open.back().window = named(L"s1");
    // Done, with the matrix's step refused under it.
    mode.close.emplace_back();
    mode.close.back().status = done;
    mode.close.back().window = named(L"s2");
    // The close itself is done, so only this failed step keeps its line. The next close has the
    // same step with a done status and differs in nothing else but its signal.
    mode.close.back().statustree = {Op(kMatrix, L"mx", L"ReleaseDevice", noRelease)};
    // Done, its steps done: no line, no look-up.
    mode.close.emplace_back();
    mode.close.back().status = done;
    mode.close.back().window = named(L"s-done");
    mode.close.back().statustree = {Op(kMatrix, L"mx", L"ReleaseDevice", done)};
    // The close's line states its own status, done, and the failure stands one level deeper with
    // the device's name. The done close leaves no trace between or after them.
    EXPECT_EQ(Text<CModeErrorXMLMaker>(modes),
              D(L"IDS_STR_MODEEXECUTERESULT") + L"\r\n┗━" + D(L"IDS_STR_WNDOPER") + L"\r\n  ┗━" +
                  Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(mode.status)}) + L"\r\n    ┗━Cam1  " +
                  Fill(L"IDS_STR_SIGNALSTATUS", {S(refused)}) + L"\r\n    ┗━Cam2  " +
                  Fill(L"IDS_STR_SIGNALSTATUS", {S(done)}) + L"\r\n      ┗━" +
                  Fill(L"IDS_STR_DEVICEOPERSTATUS", {L"Matrix", L"ReleaseDevice", S(noRelease)}) + L"\r\n");
    // Deciding which lines stay has to come before the names are collected, or s-done would be
    // asked here as well.
    EXPECT_EQ(agents[kSignal]->asked, (std::vector<std::wstring>{L"s1", L"s2"}));
}

// Two separate checks: a resource result, which takes its name from the record itself and not from
// an agent, and the choice of result kind by command code.
TEST_F(ResultMakers, ResourceLinesAndKinds)
{
    std::list<RESOURCE_ERROR_INFO> list(2);
    list.front().status = 0x1006;
    list.front().resource.name = L"R1";
    list.back().status = 0;
    EXPECT_EQ(Text<CResErrorXMLMaker>(list), D(L"IDS_STR_RESOURCEOPER") + L"\r\n┗━" +
                                                 Fill(L"IDS_ERROR_RESOURCESTATUS", {L"R1", S(0x1006)}) + L"\r\n");
    // The codes of one kind do not form a range: 0x2015 is a device result between 0x2014 and
    // 0x2016, which are resource results. Codes without a kind of their own, 0 among them, fall
    // back to Device, so a new command needs its own entry to be shown otherwise.
    const std::pair<int, ResultKind> kinds[] = {
        {0x3009, ResultKind::Mode},     {0x3013, ResultKind::Mode},     {0x3022, ResultKind::Mode},
        {0x3001, ResultKind::Window},   {0x3012, ResultKind::Window},   {0x3014, ResultKind::Device},
        {0x2005, ResultKind::Resource}, {0x2009, ResultKind::Resource}, {0x2004, ResultKind::Device},
        {0x3020, ResultKind::Device},   {0x200A, ResultKind::Device},   {0, ResultKind::Device},
        // The other changes the master logs with one result per record.
        {0x2013, ResultKind::Resource}, {0x2014, ResultKind::Resource}, {0x2016, ResultKind::Resource},
        {0x2017, ResultKind::Resource}, {0x2015, ResultKind::Device},
    };
    for (const auto &[code, kind] : kinds)
        EXPECT_EQ(ResultKindOf(code), kind) << std::hex << code;
}

// A logged row's detail as the user-log window and the exports show it: a
// change that succeeded names its records (type and name, the id when the
// master had no name for it) and an option's new value; a failure shows its
// reasons, per element or in the master's words; a row that counts one
// user's many failures says how many and until when; a log-in its client.
TEST_F(ResultMakers, LogDetailNamesWhatChangedAndWhyItFailed)
{
    agents[kWall]->Add(L"w1", L"Wall One");
    // The details carry statuses as decimal text, so the codes are turned into digits here and
    // checked further down as hexadecimal numbers through S. The literal 1125904201809920 in the
    // first case is 0x0004000100000000: its low half is zero, so it means done as well.
    const std::wstring ok = std::to_wstring(0x0001000100000000ull);
    const std::wstring refused = std::to_wstring(0x0001000100001012ull);
    const std::wstring wallFailed = std::to_wstring(0x0001000100003008ull);
    const std::wstring notDone = std::to_wstring(0x0001000100001006ull);
    const std::wstring someFailed = std::to_wstring(0x0001000100000001ull);
    const std::wstring storeFailed = std::to_wstring(0x0001000100001000ull);
    const std::wstring undone = std::to_wstring(0x0001000100002019ull);
    // The label names the case in a failing test's output and also picks out the one row that is
    // checked in parts, so the comparison in the loop has to change along with it.
    struct Case {
        const char *what;
        const wchar_t *command;
        std::wstring detail;
        std::wstring text;
    };
    // The response's status decides the form: done lists the changed records, anything else gives
    // the title for that command and the reasons below it. Reasons come from the items when there
    // are some, else from the errorinfo words, else from a fixed text saying there are none. A cut
    // note is appended as a last line without a prefix, so it does not look like one of the
    // reasons. Details that are not XML, as for log-in and log-out, are taken as plain words.
    const Case cases[] = {
        {"a processor added", L"COMMAND_ADD_RESOURCE",
         L"<response version=\"1\"><status>" + ok + L"</status><record><item type=\"RT_PROCESSOR\" "
         L"oid=\"RT_PROCESSOR.p\" name=\"Demo ORV\" status=\"1125904201809920\"/><item type=\"RT_WALL\" "
         L"oid=\"RT_WALL.w\" name=\"Site wall\" status=\"1125904201809920\"/></record></response>",
         D(L"IDS_STR_LOG_CHANGED") + L"\r\n┗━" + Fill(L"IDS_STR_LOG_RECORD", {L"Processor", L"Demo ORV"}) +
             L"\r\n┗━" + Fill(L"IDS_STR_LOG_RECORD", {L"Display wall", L"Site wall"}) + L"\r\n"},
        {"room equipment added: its type by name, not its code", L"COMMAND_ADD_RESOURCE",
         L"<response><status>" + ok + L"</status><record><item type=\"RT_CREATOR\" oid=\"RT_CREATOR.c\" "
         L"name=\"Demo room equipment\"/></record></response>",
         D(L"IDS_STR_LOG_CHANGED") + L"\r\n┗━" + Fill(L"IDS_STR_LOG_RECORD", {L"Central-control host", L"Demo room equipment"}) +
             L"\r\n"},
        {"a user deleted: the id", L"COMMAND_DELETE_RESOURCE",
         L"<response><status>" + ok + L"</status><record><item type=\"RT_USER\" oid=\"RT_USER.u\" name=\"\"/>"
         L"</record></response>",
         D(L"IDS_STR_LOG_CHANGED") + L"\r\n┗━" + Fill(L"IDS_STR_LOG_RECORD", {L"User", L"RT_USER.u"}) + L"\r\n"},
        {"an option set", L"COMMAND_SET_SYSOPTION",
         L"<response><status>" + ok + L"</status><record><item type=\"RT_NOTSUPPORTED\"><action>value=end-match"
         L"</action><oid>Resource-Match-Mode</oid></item></record></response>",
         D(L"IDS_STR_LOG_CHANGED") + L"\r\n┗━" +
             Fill(L"IDS_STR_LOG_OPTION", {L"Resource-Match-Mode", L"value=end-match"}) + L"\r\n"},
        {"a refusal in words", L"COMMAND_GET_SYSOPTION_LIST",
         L"<response><status>" + refused + L"</status><record><errorinfo>too many items in one request"
         L"</errorinfo></record></response>",
         D(L"IDS_STR_DEVICEOPERATION") + L"\r\n┗━too many items in one request\r\n"},
        {"a refusal in words, as the record's text", L"COMMAND_DELETE_RESOURCE",
         L"<response><status>" + refused + L"</status><record>&lt;errorinfo&gt;not allowed to change walls or "
         L"devices &amp;c&lt;/errorinfo&gt;</record></response>",
         D(L"IDS_STR_RESOURCEDELETE") + L"\r\n┗━not allowed to change walls or devices &c\r\n"},
        // The deletions the store refused, as the master logs them: the
        // request's status "some failed" and each record's own result.
        {"a deletion from a group the store refused", L"COMMAND_DELETE_RESOURCE_BY_GROUP",
         L"<response><status>" + someFailed + L"</status><record><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s\" "
         L"name=\"Lobby\" status=\"" + storeFailed + L"\"/><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.t\" "
         L"name=\"\" status=\"" + undone + L"\"/></record></response>",
         D(L"IDS_STR_RESOURCEDELETE") + L"\r\n┗━" +
             Fill(L"IDS_ERROR_RESOURCESTATUS", {L"Lobby", S(0x0001000100001000ull)}) + L"\r\n┗━" +
             Fill(L"IDS_ERROR_RESOURCESTATUS", {L"RT_SIGNAL.t", S(0x0001000100002019ull)}) + L"\r\n"},
        {"a deletion with its group the store refused", L"COMMAND_DELETE_RESOURCE_PAIRS",
         L"<response><status>" + someFailed + L"</status><record><item type=\"RT_PROCESSOR\" "
         L"oid=\"RT_PROCESSOR.p\" name=\"Demo ORV\" status=\"" + storeFailed + L"\"/></record></response>",
         D(L"IDS_STR_RESOURCEDELETE") + L"\r\n┗━" +
             Fill(L"IDS_ERROR_RESOURCESTATUS", {L"Demo ORV", S(0x0001000100001000ull)}) + L"\r\n"},
        {"a failure that names nothing and gives no words", L"COMMAND_DELETE_RESOURCE",
         L"<response><status>" + someFailed + L"</status><record/></response>",
         D(L"IDS_STR_RESOURCEDELETE") + L"\r\n┗━" + D(L"IDS_STR_LOG_NOREASON") + L"\r\n"},
        {"a refused window, per wall", L"COMMAND_CREATE_WINDOW",
         L"<response><status>" + refused + L"</status><record><item oid=\"w1\" status=\"" + wallFailed +
             L"\"><window><item handle=\"4294967295\" status=\"" + wallFailed + L"\" type=\"WT_DSP\"/></window>"
             L"</item></record></response>",
         D(L"IDS_STR_WNDOPER") + L"\r\n┗━" + Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(0x0001000100003008ull)}) +
             L"\r\n  ┗━" + Fill(L"IDS_STR_SIGNALSTATUS", {S(0x0001000100003008ull)}) + L"\r\n"},
        {"a refused window whose device gave its words", L"COMMAND_CREATE_WINDOW",
         L"<response><status>" + refused + L"</status><record><item oid=\"w1\" status=\"" + notDone +
             L"\"><window><item handle=\"7\" status=\"" + notDone + L"\" type=\"WT_DSP\"><statustree><item "
             L"type=\"RT_MATRIX\"><action>SwitchMatrix</action><status>" + notDone + L"</status><oid>m9</oid>"
             L"<reason>decoder output 1: the GB28181 service answered: Camera 1 was not played: a &lt;b&gt;."
             L"</reason><subroutine/></item></statustree></item></window></item></record></response>",
         D(L"IDS_STR_WNDOPER") + L"\r\n┗━" + Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(0x0001000100001006ull)}) +
             L"\r\n  ┗━" + Fill(L"IDS_STR_SIGNALSTATUS", {S(0x0001000100001006ull)}) + L"\r\n    ┗━" +
             Fill(L"IDS_STR_DEVICEOPERSTATUS", {DeviceType2LocalStr(kMatrix), L"SwitchMatrix",
                                                S(0x0001000100001006ull)}) +
             L"\r\n      ┗━decoder output 1: the GB28181 service answered: Camera 1 was not played: a <b>.\r\n"},
        {"one user's many failures", L"COMMAND_UNKNOWN",
         L"<collapsed count=\"19950\" first=\"2024-05-01 10:00:00.1\" last=\"2024-05-01 10:05:00.9\" "
         L"lastaction=\"COMMAND_UNKNOWN\"/>",
         L""},
        {"a log-in", L"COMMAND_USER_LOGIN", L"PlexaExplorer 5", Fill(L"IDS_STR_LOG_CLIENT", {L"PlexaExplorer 5"})},
        {"a log-out's words: no client program", L"COMMAND_USER_LOGOUT", L"admin", L"admin\r\n"},
        {"a refusal the master had to cut: what it kept, and that it was cut", L"COMMAND_GET_SYSOPTION_LIST",
         L"<response><status>" + refused + L"</status><record><errorinfo>too many items in one request"
         L"</errorinfo></record><cut kept=\"5000\" of=\"9000000\"/></response>",
         D(L"IDS_STR_DEVICEOPERATION") + L"\r\n┗━too many items in one request\r\n" +
             Fill(L"IDS_STR_LOG_CUT", {L"5000", L"9000000"}) + L"\r\n"},
        {"a row an earlier version cut", L"COMMAND_CREATE_WINDOW",
         L"<response><status>" + refused + L"</status><record><item oid=\"w1\" status=\"" + wallFailed +
             L"\"><window><item handle=\"4294967295\" status=\"" + wallFailed + L"\" type=\"WT_DSP\"/></window>"
             L"</item></record><cut kept=\"4000\"/></response>",
         D(L"IDS_STR_WNDOPER") + L"\r\n┗━" + Fill(L"IDS_STR_WALLNAMESTATUS", {L"Wall One", S(0x0001000100003008ull)}) +
             L"\r\n  ┗━" + Fill(L"IDS_STR_SIGNALSTATUS", {S(0x0001000100003008ull)}) + L"\r\n" +
             Fill(L"IDS_STR_LOG_CUT_OLD", {L"4000"}) + L"\r\n"},
        {"nothing stored", L"COMMAND_ADD_RESOURCE", L"", L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring text = RenderLogDetail(c.command, c.detail);
        // This row's text contains times, which are not compared here; only its beginning and its
        // end part are. Its expected text in the table is therefore left empty and unused.
        if (std::string(c.what) == "one user's many failures") {
            EXPECT_EQ(text.find(L"19950 failed or refused requests of this user from "), 0u)
                << std::string(text.begin(), text.end());
            EXPECT_NE(text.find(L"(the last: COMMAND_UNKNOWN)."), std::wstring::npos);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
    // The rows that count many requests say what they count: an account's
    // log-ins, or its refusals by action (by the action's text, its code's
    // name where the texts have none).
    const auto act = [](const wchar_t *code) {
        const std::wstring text = GetActionText(code);
        return text.empty() ? std::wstring(code) : text;
    };
    // One kind of successful request only, so the action is named in the sentence itself.
    const std::wstring logins = RenderLogDetail(
        L"COMMAND_USER_LOGIN", L"<collapsed kind=\"done\" count=\"6450\" first=\"2024-05-01 10:00:00.1\" "
                               L"last=\"2024-05-01 10:05:00.9\" lastaction=\"COMMAND_USER_LOGIN\"><action "
                               L"name=\"COMMAND_USER_LOGIN\" count=\"6450\"/></collapsed>");
    EXPECT_EQ(logins.find(L"6450 successful requests \"" + act(L"COMMAND_USER_LOGIN") + L"\" of this user"),
              0u)
        << std::string(logins.begin(), logins.end());
    // Guards against the sentence for refusals being used for successes, which carry the same
    // counts and times.
    EXPECT_EQ(logins.find(L"failed"), std::wstring::npos);
    // The three counts add up to the total of 40: 10, 29 and 1. The entry with an empty name
    // stands for the remaining actions and is shown with the text for others.
    const std::wstring refusals = RenderLogDetail(
        L"COMMAND_GET_USER_DATA",
        L"<collapsed kind=\"refused\" count=\"40\" first=\"2024-05-01 10:00:00.1\" last=\"2024-05-01 10:05:00.9\" "
        L"lastaction=\"COMMAND_GET_USER_DATA\"><action name=\"COMMAND_DELETE_RESOURCE\" count=\"10\"/><action "
        L"name=\"COMMAND_GET_USER_DATA\" count=\"29\"/><action name=\"\" count=\"1\"/></collapsed>");
    EXPECT_EQ(refusals.find(L"40 failed or refused requests of this user from "), 0u)
        << std::string(refusals.begin(), refusals.end());
    const std::vector<std::wstring> actionLines = {
        Fill(L"IDS_STR_LOG_COLLAPSED_ACTION", {act(L"COMMAND_DELETE_RESOURCE"), std::wstring(L"10")}),
        Fill(L"IDS_STR_LOG_COLLAPSED_ACTION", {act(L"COMMAND_GET_USER_DATA"), std::wstring(L"29")}),
        Fill(L"IDS_STR_LOG_COLLAPSED_ACTION", {D(L"IDS_STR_LOG_COLLAPSED_OTHERS"), std::wstring(L"1")})};
    // Each line is searched with its corner and its line end, so a count must match as a whole,
    // but the order of the lines is left open.
    for (const std::wstring &line : actionLines)
        EXPECT_NE(refusals.find(L"┗━" + line + L"\r\n"), std::wstring::npos)
            << std::string(line.begin(), line.end()) << "\n" << std::string(refusals.begin(), refusals.end());
}

// The rendering of deeper trees: a middle node with a following sibling
// keeps the bar for its children's children.
TEST(TreeText, DeepPrefixes)
{
    pugi::xml_document doc;
    // Returns the new node so that the tree can be built downwards; leaves ignore the result.
    auto add = [](pugi::xml_node parent, const char *desc) {
        pugi::xml_node n = parent.append_child("item");
        n.append_attribute("desc") = desc;
        return n;
    };
    pugi::xml_node root = add(doc, "T");
    pugi::xml_node a = add(root, "a");
    pugi::xml_node a1 = add(a, "a1");
    add(a1, "a1x");
    add(a, "a2");
    add(root, "b");
    // For a1x the prefix has two bars: the first because b follows a, the second because a2
    // follows a1. The line of a2 has only the first, and b, the last entry, has none. The root is
    // written without a prefix.
    EXPECT_EQ(RenderTreeText(root), L"T\r\n┗━a\r\n┃ ┗━a1\r\n┃ ┃ ┗━a1x\r\n┃ ┗━a2\r\n┗━b\r\n");
    // A null node gives an empty text, not an empty line.
    EXPECT_EQ(RenderTreeText(pugi::xml_node()), L"");
}

} // namespace
