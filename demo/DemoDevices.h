// The demo's device set, shared by the demo program of `make run` and the
// wall end-to-end tests: one simulated 600-family processor "ORV 600T" with
// two outputs of 1920 x 1080 side by side, a wall of 1 x 2 cells on those
// outputs, and a signal on the processor's input 5. The records are what a
// client sends to add them; the ids are the caller's (the demo keeps the
// ids of an earlier run, found by name).
#pragma once

#include "OrvSimulator.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace demo {

inline constexpr std::uint32_t kInput = 5;
inline constexpr std::int32_t kSignalOutput = 7; // HDMI
inline const wchar_t *kModel = L"ORV 600T";
inline const wchar_t *kSignalName = L"Demo input 5";
inline const wchar_t *kProcessorName = L"Demo ORV 600T";
inline const wchar_t *kWallName = L"Demo wall";

// The simulated processor: inputs 1 and 5, two outputs of 1920 x 1080 from
// the canvas origin (one system of 3840 x 1080).
inline orvsim::Config SimulatorConfig()
{
    orvsim::Config c;
    c.inputs = {{1, "DVI-I"}, {static_cast<int>(kInput), "HDMI"}};
    c.outputs = {{1, "DVI-I", 0, 0, 1920, 1080}, {2, "DVI-I", 1920, 0, 1920, 1080}};
    c.table0 = {1, 2};
    return c;
}

inline DISPLAY_OUTPUT Output(std::uint32_t slot, std::uint32_t column)
{
    DISPLAY_OUTPUT o;
    o.slot = slot;
    o.cube.x = column;
    o.cube.y = 0;
    return o;
}

inline std::wstring ControlString(int simulatorPort)
{
    return std::wstring(kModel) + L"://127.0.0.1:" + std::to_wstring(simulatorPort) + L"/SysId=1";
}

inline std::shared_ptr<SIGNAL_RESOURCE> SignalRecord(const std::wstring &oid, const std::wstring &name = kSignalName)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = oid;
    s->name = name;
    s->model = L"HDMI";
    s->output = kSignalOutput;
    return s;
}

// The processor on the simulator, with the signal feeding its input 5.
inline std::shared_ptr<PROCESSOR_RESOURCE> ProcessorRecord(const std::wstring &oid, const std::wstring &signalOid,
                                                           int simulatorPort,
                                                           const std::wstring &name = kProcessorName)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->type = RT_PROCESSOR;
    p->oid = oid;
    p->name = name;
    p->model = kModel;
    p->ctrlstring = ControlString(simulatorPort);
    p->row = 1;
    p->column = 2;
    p->unitwidth = 1920;
    p->unitheight = 1080;
    p->beginindex = {0, 0};
    p->endindex = {1, 0};
    p->display = {Output(1, 0), Output(2, 1)};
    SPATH_INPUT_DYNAMIC in;
    in.logicno = kInput;
    in.support = {kSignalOutput};
    in.headwater.push_back(SPATH_HEADWATER{signalOid, RT_SIGNAL, -1});
    p->inport.push_back(in);
    return p;
}

// The processor record names the echo card at 127.0.0.1 on that port: the
// preview service gives the card to the processor whose record names it,
// whatever other processor of the family is added later.
inline void NameEchoCard(PROCESSOR_RESOURCE &p, int cardPort)
{
    p.extra[KEY_ECHO_IP] = L"127.0.0.1";
    p.extra[KEY_ECHO_PORT] = std::to_wstring(cardPort);
}

inline bool NamesEchoCard(const PROCESSOR_RESOURCE &p, int cardPort)
{
    const auto ip = p.extra.find(KEY_ECHO_IP), port = p.extra.find(KEY_ECHO_PORT);
    return ip != p.extra.end() && ip->second == L"127.0.0.1" && port != p.extra.end() &&
           port->second == std::to_wstring(cardPort);
}

// A wall of 1 x 2 cells of 1920 x 1080 on the processor's two outputs.
inline std::shared_ptr<WALL_RESOURCE> WallRecord(const std::wstring &oid, const std::wstring &processorOid,
                                                 const std::wstring &name = kWallName)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->type = RT_WALL;
    w->oid = oid;
    w->name = name;
    w->row = 1;
    w->column = 2;
    w->unitwidth = 1920;
    w->unitheight = 1080;
    w->wallwidth = 3840;
    w->wallheight = 1080;
    WALL_PROCESSOR pro;
    pro.oid = processorOid;
    pro.beginindex = {0, 0};
    pro.endindex = {1, 0};
    pro.display = {Output(1, 0), Output(2, 1)};
    pro.master = true;
    pro.strsysid = L"1";
    w->pro.push_back(pro);
    return w;
}

inline const wchar_t *kModeName = L"Demo mode";

// A mode of the wall: the signal in one window per rectangle (by default
// one per unit), closing the display windows the wall holds.
inline std::shared_ptr<MODE_RESOURCE> ModeRecord(const std::wstring &oid, const std::wstring &wallOid,
                                                 const std::wstring &signalOid, const std::wstring &name = kModeName,
                                                 const std::vector<TVK_RECT> &rects = {{0, 0, 1920, 1080},
                                                                                       {1920, 0, 1920, 1080}})
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->type = RT_MODE;
    m->oid = oid;
    m->name = name;
    m->wallid = wallOid;
    m->windows.closedwndtype = {WT_DSP};
    for (const TVK_RECT &rect : rects) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = rect;
        WND_SPATH_NODE n;
        n.src.oid = signalOid;
        n.src.type = RT_SIGNAL;
        w.spathroad.push_back(n);
        m->windows.window.push_back(w);
    }
    return m;
}

} // namespace demo

namespace demo {

// ---- Q Series processor -------------------------------------------------
// A simulated Q Series processor on its HTTP/JSON simulator: screen 1 of
// 1 x 2 outputs of 1920 x 1080 and an HDMI input 5; a signal on that input
// and a wall of its own on the screen.

inline const wchar_t *kQSeriesName = L"Demo Q Series";
inline const wchar_t *kQSeriesSignalName = L"Q Series input 5";
inline const wchar_t *kQSeriesWallName = L"Q Series wall";
inline constexpr std::int32_t kQSeriesScreen = 1; // the wall's system id
inline constexpr std::int32_t kQSeriesHdmi = 5;   // the simulator's interface type for HDMI
inline const char *kQSeriesUser = "demo";
// The simulator's own login, known to whoever reads this file: a demo
// device, not a secret.
inline const char *kQSeriesPassword = "demo-q-series";

inline std::wstring QSeriesControlString(int port)
{
    const std::string password = kQSeriesPassword, user = kQSeriesUser;
    return L"Q Series://127.0.0.1:" + std::to_wstring(port) + L"/SysId=1&Username=" +
           std::wstring(user.begin(), user.end()) + L"&Password=" + std::wstring(password.begin(), password.end());
}

inline std::shared_ptr<PROCESSOR_RESOURCE> QSeriesRecord(const std::wstring &oid, const std::wstring &signalOid,
                                                         int port)
{
    auto p = ProcessorRecord(oid, signalOid, port, kQSeriesName);
    p->model = L"Q Series";
    p->ctrlstring = QSeriesControlString(port);
    return p;
}

} // namespace demo

namespace demo {

// ---- Protocol-described processor ---------------------------------------
// A processor whose protocol is described in ProcessorProtocol/
// SimProcessor.xml, on its simulator: one output of 1920 x 1080, a wall of
// 1 x 1 on it and a signal on its input 5.

inline const wchar_t *kDescribedName = L"Demo described processor";
inline const wchar_t *kDescribedSignalName = L"Described input 5";
inline const wchar_t *kDescribedWallName = L"Described processor wall";

// The login its protocol's LOGIN command carries (the control string's
// "User" and "Password"): a control string without them leaves the command
// without its values, and the driver logs a failed login at every start.
// The simulator's own, a demo device's, not a secret.
inline const wchar_t *kDescribedUser = L"demo";
inline const wchar_t *kDescribedPassword = L"demo-described";

inline std::wstring DescribedControlString(int port)
{
    return L"SimProcessor://127.0.0.1:" + std::to_wstring(port) + L"/SysId=1&User=" + kDescribedUser +
           L"&Password=" + kDescribedPassword;
}

inline std::shared_ptr<PROCESSOR_RESOURCE> DescribedRecord(const std::wstring &oid, const std::wstring &signalOid,
                                                           int port)
{
    auto p = ProcessorRecord(oid, signalOid, port, kDescribedName);
    p->model = L"SimProcessor";
    p->ctrlstring = DescribedControlString(port);
    // Three outputs side by side: output 1 feeds its own wall, outputs 2
    // and 3 the LED wall's sending box.
    p->column = 3;
    p->endindex = {2, 0};
    p->display = {Output(1, 0), Output(2, 1), Output(3, 2)};
    return p;
}

inline std::shared_ptr<WALL_RESOURCE> DescribedWallRecord(const std::wstring &oid, const std::wstring &processorOid)
{
    auto w = WallRecord(oid, processorOid, kDescribedWallName);
    w->column = 1;
    w->wallwidth = 1920;
    w->pro.front().endindex = {0, 0};
    w->pro.front().display = {Output(1, 0)};
    return w;
}

} // namespace demo

namespace demo {

// ---- Power distribution box -----------------------------------------------
// A box of the UDP family (the master picks the family by the port, 6666)
// with ten outlets, on its simulator at 127.0.0.1.

inline const wchar_t *kPowerBoxName = L"Demo power distribution box";
inline constexpr int kPowerBoxPort = 6666;

inline std::wstring PowerBoxControlString() { return L"127.0.0.1:" + std::to_wstring(kPowerBoxPort); }

inline constexpr int kPowerBoxOutlets = 10;

// As the box's dialog stores one: the outlet count in the model, each
// outlet's binding in the extra under the dialog's value ids (2000 on), as
// "kind:text" ("Other:Outlet 1" ...), so the "Switch" window shows ten.
inline std::shared_ptr<DVS_RESOURCE> PowerBoxRecord(const std::wstring &oid)
{
    auto d = std::make_shared<DVS_RESOURCE>();
    d->type = RT_DVS;
    d->oid = oid;
    d->name = kPowerBoxName;
    d->model = std::to_wstring(kPowerBoxOutlets);
    d->ctrlstring = PowerBoxControlString();
    for (int i = 0; i < kPowerBoxOutlets; ++i)
        d->extra[std::to_wstring(2000 + i)] = L"Other:Outlet " + std::to_wstring(i + 1);
    return d;
}

} // namespace demo

namespace demo {

// ---- Room equipment on the central-control host ---------------------------
// A central-control host on 127.0.0.1 with the room's lights, curtains,
// screens, loudspeakers and air conditioner. The master takes the hosts'
// byte commands from CentralCmd.xml beside it, read at its start (the demo
// writes kRoomCommands there when there is no such file); the host answers
// from its fixed port 8932 to the master's 7999.

inline const wchar_t *kRoomHostName = L"Demo room equipment";
inline const wchar_t *kRoomModel = L"CR-PGM3";

// Every command is three bytes: the kind, the action and the unit (0x10 for
// unit 1, 0x11 for unit 2 ...); an air conditioner's set value adds the
// temperature above its range's minimum to the third byte instead. The state
// query "A0B1" answers the lights' states.
inline const char *kRoomCommands = R"(<?xml version="1.0" encoding="UTF-8"?>
<root><CentralCmd><CR-POWER8>
  <light>
    <item baseCmd="A0B1" count="2" action="CTRL_LIGHT_COMM_GET_STATUS_ALL"/>
    <item baseCmd="0A0110" count="3" indexByte="2" action="CTRL_LIGHT_COMM_ON"/>
    <item baseCmd="0A0210" count="3" indexByte="2" action="CTRL_LIGHT_COMM_OFF"/>
    <item baseCmd="0A0310" count="3" indexByte="2" action="CTRL_LIGHT_COMM_SET_VALUE"/>
  </light>
  <curtain>
    <item baseCmd="0C0110" count="3" indexByte="2" action="CTRL_CURTAIN_OPEN"/>
    <item baseCmd="0C0210" count="3" indexByte="2" action="CTRL_CURTAIN_CLOSE"/>
    <item baseCmd="0C0310" count="3" indexByte="2" action="CTRL_CURTAIN_PAUSE"/>
  </curtain>
  <volume>
    <item baseCmd="0D0110" count="3" indexByte="2" action="CTRL_VOLUME_ON"/>
    <item baseCmd="0D0210" count="3" indexByte="2" action="CTRL_VOLUME_OFF"/>
    <item baseCmd="0D0310" count="3" indexByte="2" action="CTRL_VOLUME_UP"/>
    <item baseCmd="0D0410" count="3" indexByte="2" action="CTRL_VOLUME_DOWN"/>
    <item baseCmd="0D0510" count="3" indexByte="2" action="CTRL_VOLUME_MUTE"/>
    <item baseCmd="0D0610" count="3" indexByte="2" action="CTRL_VOLUME_UNMUTE"/>
    <item baseCmd="0D0710" count="3" indexByte="2" action="CTRL_VOLUME_SET_VALUE"/>
  </volume>
  <AC>
    <item baseCmd="0E0010" count="3" indexByte="2" action="CTRL_AC_SELECT"/>
    <item baseCmd="0E0110" count="3" indexByte="2" action="CTRL_AC_ON"/>
    <item baseCmd="0E0210" count="3" indexByte="2" action="CTRL_AC_OFF"/>
    <item baseCmd="0E4400" count="3" indexByte="2" action="CTRL_AC_SET_VALUE"><tmode>0</tmode></item>
    <item baseCmd="0E4500" count="3" indexByte="2" action="CTRL_AC_SET_VALUE"><tmode>1</tmode></item>
    <item baseCmd="0E0510" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_COOL"/>
    <item baseCmd="0E0610" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_HEAT"/>
  </AC>
</CR-POWER8></CentralCmd></root>
)";

inline std::wstring RoomControlString(int port)
{
    return std::wstring(kRoomModel) + L"://127.0.0.1:" + std::to_wstring(port);
}

template <class Item> Item RoomItem(const std::wstring &hostOid, const wchar_t *key, int channel, const wchar_t *name)
{
    Item i;
    i.oid = hostOid + L"-" + key;
    i.channel = channel;
    i.name = name;
    return i;
}

// Whether a stored room host is this demo's (an earlier run's record with
// the screen among the screens is set up again).
inline bool RoomHostIsCurrent(const CENTRAL_RESOURCE &c, int port)
{
    return c.ctrlstring == RoomControlString(port) && c.screen.empty() && c.curtain.size() == 2;
}

inline std::shared_ptr<CENTRAL_RESOURCE> RoomHostRecord(const std::wstring &oid, int port)
{
    auto r = std::make_shared<CENTRAL_RESOURCE>();
    r->type = RT_CREATOR;
    r->oid = oid;
    r->name = kRoomHostName;
    r->model = kRoomModel;
    r->ctrlstring = RoomControlString(port);
    r->light = {RoomItem<CENTRAL_LIGHIT_INFO>(oid, L"light1", 1, L"Ceiling lights"),
                RoomItem<CENTRAL_LIGHIT_INFO>(oid, L"light2", 2, L"Wall lights"),
                RoomItem<CENTRAL_LIGHIT_INFO>(oid, L"light3", 3, L"Console lights")};
    // The projection screen rolls up and down on the curtain commands (unit
    // 0x11): the client's central control has no page of screens.
    r->curtain = {RoomItem<CENTRAL_CURTAIN_INFO>(oid, L"curtain1", 1, L"Window curtain"),
                  RoomItem<CENTRAL_CURTAIN_INFO>(oid, L"curtain2", 2, L"Projection screen")};
    auto speakers = RoomItem<CENTRAL_VOLUME_INFO>(oid, L"volume1", 1, L"Room loudspeakers");
    speakers.value = 40;
    r->volume = {speakers};
    auto ac = RoomItem<CENTRAL_AC_INFO>(oid, L"ac1", 1, L"Air conditioner");
    ac.value = 22;
    r->AC = {ac};
    return r;
}

} // namespace demo

namespace demo {

// ---- LED wall ---------------------------------------------------------------
// An LED wall of 1 x 2 cabinets driven over the network: a sending box on
// its simulator at kLedSenderIp (the boxes' fixed command port 5001) with
// two receiving cards, holding the LED wall number kLedWallNumber. Each
// cabinet is a display unit whose control string names that wall number;
// the sending-box library in the master finds the box by the wall it made
// there ("CreateWall"). No search is needed: the demo connects the box by
// its address (the boxes' search is a LAN broadcast).

inline const wchar_t *kLedWallName = L"Demo wall (LED)";
inline const char *kLedSenderIp = "127.0.0.61";
inline const char *kLedSenderId = "DEMO0001-S";
inline constexpr std::uint32_t kLedWallNumber = 6;
inline constexpr std::uint64_t kLedCards[] = {0x101, 0x102};

inline std::wstring LedCabinetId(int column) { return L"LED.demo-cabinet-" + std::to_wstring(column + 1); }

inline std::wstring LedControlString()
{
    const std::string ip = kLedSenderIp;
    return L"LED://" + std::wstring(ip.begin(), ip.end()) + L"/Wall=" + std::to_wstring(kLedWallNumber);
}

// The LED wall as the sending box keeps it (the "CreateWall" value of the
// wall option request): the two cards on the box's channel 0.
inline std::wstring LedWallDefinition()
{
    const std::string ip = kLedSenderIp, id = kLedSenderId;
    std::wstring cards;
    for (std::size_t i = 0; i < std::size(kLedCards); ++i)
        cards += L"<item><recvcardid><id>" + std::to_wstring(kLedCards[i]) + L"</id></recvcardid><row>0</row><col>" +
                 std::to_wstring(i) + L"</col><mainSender><senderId><id>" + std::wstring(id.begin(), id.end()) +
                 L"</id></senderId><ip>" + std::wstring(ip.begin(), ip.end()) +
                 L"</ip><commChannel>0</commChannel></mainSender></item>";
    return L"<VResource version=\"1\"><data><number>" + std::to_wstring(kLedWallNumber) +
           L"</number><name>Demo wall (LED)</name><scale><row>1</row><col>2</col></scale><lstRecvcard>" + cards +
           L"</lstRecvcard></data></VResource>";
}

inline std::shared_ptr<CUBE_RESOURCE> LedCabinetRecord(int column)
{
    auto c = std::make_shared<CUBE_RESOURCE>();
    c->type = RT_CUBE;
    c->oid = LedCabinetId(column);
    c->name = L"LED cabinet " + std::to_wstring(column + 1);
    c->model = L"LED";
    c->dispModel = L"LED cabinet";
    c->ctrlstring = LedControlString();
    return c;
}

// A wall of 1 x 2 LED cabinets of 1920 x 1080 (the demo wall's shape),
// the sending box fed by outputs 2 and 3 of the described processor (none
// without it).
inline std::shared_ptr<WALL_RESOURCE> LedWallRecord(const std::wstring &oid, const std::wstring &processorOid)
{
    auto w = WallRecord(oid, processorOid, kLedWallName);
    if (processorOid.empty())
        w->pro.clear();
    else
        w->pro.front().display = {Output(2, 0), Output(3, 1)};
    for (int column = 0; column < 2; ++column)
        w->lsp.push_back({LedCabinetId(column), {static_cast<std::uint32_t>(column), 0}});
    return w;
}

} // namespace demo

namespace demo {

// ---- GB28181 decoder ------------------------------------------------------
// The simulated decoder of the GB28181 service behind the demo's decoder
// matrix, as the service knows it: it registers under this id and keeps
// alive.
inline const char *kGbDecoderSipId = "34020000001180000001";

} // namespace demo
