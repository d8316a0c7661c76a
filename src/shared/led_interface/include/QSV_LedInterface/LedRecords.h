// The LED data records of the sending-box library: positions, sizes and
// areas, the sender's identity, union, network, clock and signal records,
// the wall layout records, the receiving-card and multifunction-card
// records, and the records the receiving-card exports exchange with a host.
//
// The wall itself, its receiving cards and their sender links are the
// records library's (LED_WALL_DESC, LED_RECVCARD, LED_SENDER_LINK: the same
// records the master reads from "CreateWall" values); the search result is
// its LED_SEARCH_DEVICE. Everything else lives here. Plain values, no
// behaviour: the XML forms are in LedXml.h, the byte forms in LedBinary.h.
#pragma once

#include <QSV_LedInterface/SendingBoxApi.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// ---- common ---------------------------------------------------------------------------
struct LED_ROW_COL {
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    bool operator==(const LED_ROW_COL &) const = default;
};
struct LED_RESOLUTION {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const LED_RESOLUTION &) const = default;
};
struct LED_AREA {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const LED_AREA &) const = default;
};
struct LED_DATE {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    bool operator==(const LED_DATE &) const = default;
};
struct LED_TIME {
    std::uint32_t hour = 0;
    std::uint32_t min = 0;
    std::uint32_t sec = 0;
    bool operator==(const LED_TIME &) const = default;
};
struct LED_SYSTEM_TIME {
    LED_DATE date;
    LED_TIME time;
    bool operator==(const LED_SYSTEM_TIME &) const = default;
};

// ---- sender ---------------------------------------------------------------------------
struct LED_DEVICE_VERSION {
    std::wstring type, pcb, pcba, fpga, software;
    bool operator==(const LED_DEVICE_VERSION &) const = default;
};
// One member of a sender union (SENDER_INFO of the manager).
struct LED_SENDER_INFO {
    std::wstring senderId;
    std::wstring ip;
    std::uint32_t chanIn = 0;
    std::uint32_t chanOut = 0;
    bool operator==(const LED_SENDER_INFO &) const = default;
};
using SENDER_INFO = LED_SENDER_INFO;
struct LED_NETWORK {
    std::wstring mac, ip, mask, gateway;
    bool operator==(const LED_NETWORK &) const = default;
};
struct LED_SIGNAL_PROP {
    std::uint16_t channel = 0;
    std::uint32_t pixerPerRow = 0;
    std::uint32_t rows = 0;
    LED_RESOLUTION resol;
    std::uint32_t frameRate = 0;
    bool operator==(const LED_SIGNAL_PROP &) const = default;
};
struct LED_SIGNAL_AREA {
    std::uint32_t inputChan = 0;
    LED_AREA srcArea;
    LED_AREA dstArea;
    bool operator==(const LED_SIGNAL_AREA &) const = default;
};
struct LED_OUTPUT_SIGNAL {
    LED_SIGNAL_PROP signal;
    std::uint32_t mode = 0;
    std::list<LED_SIGNAL_AREA> lstSignalArea;
    bool operator==(const LED_OUTPUT_SIGNAL &) const = default;
};
struct LED_IMAGE_FF {
    std::uint32_t still = 0, darkEnhanced = 0, reserved1 = 0, reserved2 = 0;
    bool operator==(const LED_IMAGE_FF &) const = default;
};
struct LED_TEST_PIC {
    std::uint32_t picType = 0;
    std::uint32_t len = 0;
    std::vector<std::uint8_t> picData;
    bool operator==(const LED_TEST_PIC &) const = default;
};
// The sender a display-parameter command addresses: its identity text and
// master/slave mode word (the wall id is not sent).
struct LED_SENDER_MODE {
    std::wstring senderIP;
    std::int32_t nMSMode = 0;
    std::wstring WallID;
};

// ---- multifunction cards ------------------------------------------------------------
struct LED_MFCARD_INFO {
    std::wstring mfcardid;
    std::wstring ip;
    bool operator==(const LED_MFCARD_INFO &) const = default;
};
struct LED_WALL_MFCARDS {
    std::uint32_t id = 0;
    std::list<LED_MFCARD_INFO> list;
};
struct LED_TIMER {
    std::uint32_t id = 0, onoff = 0, switchNum = 0, status = 0, everyday = 0;
    LED_DATE date;
    std::int32_t week = 0;
    LED_TIME time;
    bool operator==(const LED_TIMER &) const = default;
};
// One entry of a warning or monitoring list: a code and its text.
struct LED_CODED_TEXT {
    std::uint32_t code = 0;
    std::wstring text;
    bool operator==(const LED_CODED_TEXT &) const = default;
};

// ---- wall layout ----------------------------------------------------------------------
struct LED_CHAN_CONN {
    std::uint16_t chan = 0;
    LED_ROW_COL connRecvcard;
    std::uint16_t connChan = 0;
    bool operator==(const LED_CHAN_CONN &) const = default;
};
struct LED_RECVCARD_CONN {
    LED_ROW_COL recvcardLcation;
    std::uint32_t chanMask = 0;
    std::list<LED_CHAN_CONN> lstChanConn;
    bool operator==(const LED_RECVCARD_CONN &) const = default;
};
struct LED_OUTPUT_LOC {
    LED_ROW_COL location;
    LED_ROW_COL scale;
    std::list<LED_RECVCARD_CONN> lstRecvcardConn;
    bool operator==(const LED_OUTPUT_LOC &) const = default;
};
struct LED_RECVCARD_LOCATION {
    std::uint64_t recvcardId = 0;
    LED_ROW_COL location;
    bool operator==(const LED_RECVCARD_LOCATION &) const = default;
};
struct LED_RECVCARD_ZONE {
    std::list<LED_RECVCARD_LOCATION> lstLocation;
};
struct LED_CELL_CONF {
    std::uint32_t cellType = 0;
    LED_RESOLUTION resol;
    std::uint16_t recvcardNumX = 0;
    std::uint16_t recvcardNumY = 0;
    bool operator==(const LED_CELL_CONF &) const = default;
};
struct LED_VALUE_PAIR {
    std::uint32_t Value1 = 0;
    std::uint32_t Value2 = 0;
};
// The wall of the manager's names (LED_WALL_INFO / RECVCARD_CONN / SENDER_ROUTE).
using LED_WALL_INFO = LED_WALL_DESC;

// ---- receiving cards ------------------------------------------------------------------
struct LED_COLOR_TEMP {
    std::uint16_t mode = 0, brightR = 0, brightG = 0, brightB = 0;
    bool operator==(const LED_COLOR_TEMP &) const = default;
};
struct LED_GAMMA_PARAM {
    std::int32_t gamma = 0, paraA = 0, paraC = 0, offsetK = 0;
    bool operator==(const LED_GAMMA_PARAM &) const = default;
};
struct LED_RGB_DOTS {
    std::list<std::uint16_t> lstrgbDots;
    std::uint16_t checksum = 0;
    bool operator==(const LED_RGB_DOTS &) const = default;
};
struct LED_GAMMA {
    std::uint32_t mode = 0;
    std::list<LED_GAMMA_PARAM> lstparams;
    LED_RGB_DOTS data;
    bool operator==(const LED_GAMMA &) const = default;
};
struct LED_SCAN_PARAM {
    std::uint16_t clkFreqDivCtrl = 0, scanLines = 0, minFieldWidth = 0, minOEWidth = 0, grayLevel = 0, lumiMode = 0,
                  ledComWidth = 0, ledVerComNum = 0, lineBlankTime = 0, scanMode = 0, reflashRate = 0, priority = 0,
                  reserved1 = 0, reserved2 = 0;
    bool operator==(const LED_SCAN_PARAM &) const = default;
};
// The scan record's fields in wire and document order.
struct LedScanField {
    const wchar_t *name;
    std::uint16_t LED_SCAN_PARAM::*field;
};
inline constexpr LedScanField kLedScanFields[] = {
    {L"clkFreqDivCtrl", &LED_SCAN_PARAM::clkFreqDivCtrl},
    {L"scanLines", &LED_SCAN_PARAM::scanLines},
    {L"minFieldWidth", &LED_SCAN_PARAM::minFieldWidth},
    {L"minOEWidth", &LED_SCAN_PARAM::minOEWidth},
    {L"grayLevel", &LED_SCAN_PARAM::grayLevel},
    {L"lumiMode", &LED_SCAN_PARAM::lumiMode},
    {L"ledComWidth", &LED_SCAN_PARAM::ledComWidth},
    {L"ledVerComNum", &LED_SCAN_PARAM::ledVerComNum},
    {L"lineBlankTime", &LED_SCAN_PARAM::lineBlankTime},
    {L"scanMode", &LED_SCAN_PARAM::scanMode},
    {L"reflashRate", &LED_SCAN_PARAM::reflashRate},
    {L"priority", &LED_SCAN_PARAM::priority},
    {L"reserved1", &LED_SCAN_PARAM::reserved1},
    {L"reserved2", &LED_SCAN_PARAM::reserved2},
};

// Nine 16-bit brightness values of one card or mode.
struct LED_BRIGHT_BLOCK {
    std::uint16_t values[9] = {};
    bool operator==(const LED_BRIGHT_BLOCK &) const = default;
};
// Dot correction of one card: a block, then groups of a value and blocks.
struct LED_DOT_GROUP {
    std::uint16_t value = 0;
    std::list<LED_BRIGHT_BLOCK> blocks;
};
struct LED_DOT_ADJUST {
    std::uint64_t recvcardId = 0;
    LED_BRIGHT_BLOCK block;
    std::list<LED_DOT_GROUP> groups;
};
struct LED_CHANNEL_STATUS {
    std::uint16_t channel = 0;
    std::uint16_t status = 0;
    bool operator==(const LED_CHANNEL_STATUS &) const = default;
};
struct LED_RECVCARD_INFO {
    std::uint64_t recvcardId = 0;
    std::uint32_t datagpNum = 0;
    LED_RESOLUTION resol;
    LED_RESOLUTION modResol;
    std::uint16_t modNum = 0;
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    bool operator==(const LED_RECVCARD_INFO &) const = default;
};
// One data group of a card: two 16-bit values, in wire order.
struct LED_DATAGP {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    bool operator==(const LED_DATAGP &) const = default;
};

// ---- several cards in one call --------------------------------------------------------
// The all-cards identity: every receiving card behind a sender.
inline constexpr std::uint64_t kAllRecvcards = ~0ull;

// One target of a multi-target set: a card, the senders that reach it (main
// first; the per-item step uses at most two) and the value to set.
template <class V> struct LED_MULTI_TARGET {
    std::uint64_t recvcardId = 0;
    std::list<LED_SENDER_MODE> senders;
    V value{};
};
// One card that succeeded (status always 0; text left empty by the loops).
struct LED_MULTI_RESULT {
    std::uint64_t recvcardId = 0;
    std::uint32_t status = 0;
    std::wstring text;
    bool operator==(const LED_MULTI_RESULT &) const = default;
};
// Connection address -> sender identity, ascending by address.
using LED_SENDER_MAP = std::map<std::wstring, std::wstring>;

// The manager's names of the wall's card and route records.
using RECVCARD_CONN = LED_RECVCARD;
using SENDER_ROUTE = LED_SENDER_LINK;

// A card addressed by the multi-card exports: its number (all bits set: every
// card behind the box), its routes in order of preference (identifier and
// channel; the address comes from the export's address map) and the payload
// of the set operations (a test-picture number or a clip window).
struct RECVCARD_TARGET {
    std::uint64_t recvcardid = 0;
    std::list<SENDER_ROUTE> senders;
    std::uint32_t picture = 0;
    LED_AREA clip;
};
// The options of one card (SetRecvcardOption's entries, GetMultiRecvcardOption's answers).
struct RECVCARD_OPTIONS {
    std::uint64_t recvcardid = 0;
    std::list<DEVICE_OPTION_VALUE> items;
};
// A value read from one card by a multi-card export.
template <class T> struct RECVCARD_VALUE {
    std::uint64_t recvcardid = 0;
    T value{};
};
// The reply of a set that answers per card: the reply number and its text.
struct LED_REPLY {
    std::uint32_t number = 0;
    std::wstring text;
    bool operator==(const LED_REPLY &) const = default;
};
