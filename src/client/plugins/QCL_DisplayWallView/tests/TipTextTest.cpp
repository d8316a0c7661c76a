// The signal-path tip text in one table of window records written by hand,
// the devices answered from the test's own list.
#include "../wall_window/WndSPathTip.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

using namespace wallview;

namespace {

// Turns hand-made window records into tip text and compares it with the expected string. Hop and
// Road make the signal roads, Window wraps them, and Store holds the devices that the roads name
// by id. Build wires a fresh WND_SPATH_TIP to the store and to short fixed labels, and only then
// hands it the window. Most rows compare the whole text, so spacing, wrapping and line ends count
// too.
constexpr int kProcessor = 4102, kMatrix = 4097, kCube = 4103;

// One signal kind is written to both ends of the hop. The default 7 is also what the expected
// texts pass to SignalOutput2Str, so a change here must be made there too.
WND_SPATH_ROUTE Hop(const std::wstring &id, int type, std::uint32_t in, std::uint32_t out, int signal = 7)
{
    WND_SPATH_ROUTE h;
    h.oid = id;
    h.type = type;
    h.inport = in;
    h.inportoutput = signal;
    h.outport = out;
    h.outportoutput = signal;
    return h;
}

// With the default arguments the road ends at no device (type 0, empty id, channel all ones), so
// the expected lines come from the hops alone. The end's kind is fixed at 7 to match Hop.
WND_SPATH_NODE Road(const std::wstring &signal, std::list<WND_SPATH_ROUTE> hops, int destType = 0,
                    std::uint32_t destChannel = 0xFFFFFFFFu, const std::wstring &dest = L"")
{
    WND_SPATH_NODE r;
    r.src.oid = signal;
    r.src.type = RT_SIGNAL;
    r.dest.oid = dest;
    r.dest.type = destType;
    r.dest.channel = destChannel;
    r.dest.channeloutput = 7;
    r.routing = std::move(hops);
    return r;
}

struct Store {
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> records;
    // std::move is only a cast here: r is still intact when its oid is read as the key. A second
    // record with the same id replaces the first.
    void Add(std::shared_ptr<TVK_RESOURCE> r) { records[r->oid] = std::move(r); }
    template <class T> std::shared_ptr<T> Device(const std::wstring &id, int type, const std::wstring &name)
    {
        auto d = std::make_shared<T>();
        d->oid = id;
        d->type = type;
        d->name = name;
        Add(d);
        return d;
    }
};

// Finds records by id alone and ignores the type asked for, which lets a hop to U1 carry a type
// other than that of its record. An unknown id yields null. The lambdas hold references to the
// store, which outlives the local tip.
std::wstring Build(Store &store, const TVK_WINDOW &window, const std::wstring &wall = L"W")
{
    WND_SPATH_TIP tip;
    tip.lookups.find = [&](int, const std::wstring &id) {
        auto it = store.records.find(id);
        return it == store.records.end() ? nullptr : it->second;
    };
    // This copies the function, so find must be assigned first.
    tip.lookups.findDetail = tip.lookups.find;
    // One-letter labels keep the expected lines short. Keys that are not listed give "C", so a
    // stray "C" in a result points to a label without an entry here.
    tip.lookups.text = [](const std::wstring &key) {
        if (key == L"IDS_STR_COMMAND")
            return std::wstring(L"Command: %s");
        if (key == L"IDS_STR_SIGNALNETWORK")
            return std::wstring(L"Network signal: %s");
        if (key == L"IDS_STR_PROCESSOR")
            return std::wstring(L"P");
        if (key == L"IDS_STR_CUBE")
            return std::wstring(L"U");
        if (key == L"IDS_STR_MATRIX")
            return std::wstring(L"M");
        if (key == L"IDS_STR_MODEL")
            return std::wstring(L"Model");
        return std::wstring(L"C");
    };
    tip.lookups.extraName = [](const std::wstring &key) { return key; };
    tip.SetWindow(window, wall);
    return tip.Text();
}

TVK_WINDOW Window(int type, std::list<WND_SPATH_NODE> roads = {}, const std::wstring &command = L"")
{
    TVK_WINDOW w;
    w.type = type;
    w.spathroad = std::move(roads);
    w.command = command;
    return w;
}

TEST(TipText, Table)
{
    Store store;
    store.Device<PROCESSOR_RESOURCE>(L"P1", kProcessor, L"proc");
    store.Device<MATRIX_RESOURCE>(L"M1", kMatrix, L"matrix");
    auto unit = store.Device<NDECOLLATOR_RESOURCE>(L"U1", kCube, L"unit");
    (void)unit;
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"W";
    wall->type = RT_WALL;
    WALL_CELL_ENTRY cell;
    cell.oid = L"U1";
    // The place is printed row first with two digits: x 3 and y 1 become "01-03" in the
    // display-unit row of the table.
    cell.index.x = 3;
    cell.index.y = 1;
    wall->lsp.push_back(cell);
    store.Add(wall);
    auto net = std::make_shared<SIGNAL_RESOURCE>();
    net->oid = L"NET";
    net->type = RT_SIGNAL;
    net->name = L"camera";
    // Both values begin with "secret", so the single search at the end of the test covers both
    // spellings of the key.
    net->extra[L"Password"] = L"secret";
    net->extra[L"passwd"] = L"secret2";
    net->extra[L"HostIp"] = L"10.0.0.9";
    store.Add(net);
    auto cmdSignal = std::make_shared<SIGNAL_RESOURCE>();
    cmdSignal->oid = L"CMD";
    cmdSignal->type = RT_SIGNAL;
    cmdSignal->extra[L"command"] = L"play 3";
    store.Add(cmdSignal);

    // The port is stored in encoded form, and the expected text shows it decoded, as plain 15.
    const std::uint32_t p15 = static_cast<std::uint32_t>(EncodeDSPChannel(0, 15));
    const std::wstring hdmi = SignalOutput2Str(7);

    // Six roads share input 2 and differ only in the output, so they gather on one port entry and
    // test its wrapping.
    std::list<WND_SPATH_NODE> sixOut;
    for (std::uint32_t o = 1; o <= 6; ++o)
        sixOut.push_back(Road(L"S", {Hop(L"M1", kMatrix, 2, o)}));
    // Here each road has its own input, so each needs a line of its own. The processor road is
    // added last although its line is expected first: the order of the text follows the kind of
    // device, not the order of the roads.
    std::list<WND_SPATH_NODE> many;
    for (std::uint32_t i = 1; i <= 40; ++i)
        many.push_back(Road(L"S", {Hop(L"M1", kMatrix, i, 1)}));
    many.push_back(Road(L"S", {Hop(L"P1", kProcessor, p15, p15)}));

    struct Case {
        const char *name;
        TVK_WINDOW window;
        std::wstring text;
        bool contains = false;
    };
    // The road ending at P1 appears under WT_DSP and again under WT_LSP, so the window type alone
    // accounts for the missing line. The audio row has no hops: its command comes from the extra
    // fields of the signal the road starts at.
    const std::vector<Case> cases = {
        {"no roads gives an empty text", Window(WT_DSP), L""},
        {"a video-processing window gives its command", Window(WT_DVP, {}, L"run"), L"Command: run"},
        {"an audio window without a command takes its signal's", Window(WT_DAP, {Road(L"CMD", {})}), L"Command: play 3"},
        {"two roads through one processor port to two outputs: one line, both outputs",
         Window(WT_DSP, {Road(L"S", {Hop(L"M1", kMatrix, 2, 5)}), Road(L"S", {Hop(L"M1", kMatrix, 2, 6)})}),
         L"M:matrix:    2(" + hdmi + L")-->5(" + hdmi + L")6(" + hdmi + L")\n"},
        {"six outputs wrap after the fifth", Window(WT_DSP, sixOut),
         L"M:matrix:    2(" + hdmi + L")-->1(" + hdmi + L")2(" + hdmi + L")3(" + hdmi + L")4(" + hdmi + L")5(" + hdmi +
             L")\n   6(" + hdmi + L")\n"},
        {"the road's processor end gives its channel",
         Window(WT_DSP, {Road(L"S", {}, kProcessor, p15, L"P1")}), L"P:proc:    15(" + hdmi + L")\n"},
        {"a display-unit window lists no processor channel of its own",
         Window(WT_LSP, {Road(L"S", {}, kProcessor, p15, L"P1")}), L""},
        {"display units are named by their place on the wall",
         Window(WT_DSP, {Road(L"S", {Hop(L"U1", 61446, 1, 2)})}), L"U:01-03:    1(" + hdmi + L")-->2(" + hdmi + L")\n"},
        {"after 35 port lines the map closes", Window(WT_DSP, many), L"......\n......\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring got = Build(store, c.window);
        if (c.contains)
            EXPECT_NE(got.find(c.text), std::wstring::npos) << std::string(got.begin(), got.end());
        else
            EXPECT_EQ(got, c.text);
    }

    // The line limit: 35 lines, then the closing dots, and the processor map
    // after it writes its first device and closes too.
    const std::wstring limited = Build(store, Window(WT_DSP, many));
    // The processors first (one line), then the matrix: 40 port lines and the dots.
    EXPECT_EQ(std::count(limited.begin(), limited.end(), L'\n'), 1 + 40 + 2);
    EXPECT_NE(limited.find(L"P:proc:"), std::wstring::npos);

    // A network window lists its signal's details but no password.
    const std::wstring network = Build(store, Window(WT_DNP, {Road(L"NET", {})}));
    EXPECT_NE(network.find(L"Network signal: camera"), std::wstring::npos);
    EXPECT_NE(network.find(L"10.0.0.9"), std::wstring::npos);
    EXPECT_EQ(network.find(L"secret"), std::wstring::npos) << "\"Password\" and \"passwd\" are left out";
}

} // namespace
