// The LED data XML (see LedXml.h).
#include "LedXml.h"

#include <cwchar>

#include <pugixml.hpp>

#include <sstream>

namespace ledsdk {

// ---- frames ---------------------------------------------------------------------------

void LoadText(Node &node, const std::wstring &text)
{
    // The node parses UTF-16LE; wide characters here are code points.
    std::u16string u16;
    u16.reserve(text.size());
    for (wchar_t c : text) {
        // Code points above 0xFFFF need a surrogate pair. For 0x1F600 the offset is 0xF600: its
        // upper part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(cp));
        }
    }
    std::string bytes;
    bytes.reserve(u16.size() * 2);
    // The low byte goes first, whatever the byte order of the host: 0x4E2D becomes 2D 4E. No byte
    // order mark is put in front.
    for (char16_t c : u16) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    node.load(bytes.data(), bytes.size());
}

// The root element is fixed and the caller names the one child below it. The callback fills that
// child before the tree is turned into text, so it must finish its writing before it returns.
std::wstring WriteDocument(const wchar_t *child, const std::function<void(Node &)> &write)
{
    Node root;
    root.create_root(L"VResource");
    Node sub = root.child(child);
    write(sub);
    std::wstring text;
    root.save_to_string(text);
    return text;
}

// The child name is fixed to "data" here, whereas WriteDocument takes it as an argument. Only
// documents written with that same name can be read back through this function.
void ReadDocument(const std::wstring &text, const std::function<void(Node &)> &read)
{
    Node root;
    LoadText(root, text);
    Node data = root.child(L"data");
    read(data);
}

std::wstring LoadXmlFileText(const std::wstring &path)
{
    std::string narrow;
    for (wchar_t c : path) // paths of this library are built from ASCII names and the host's folder
        narrow.push_back(static_cast<char>(c));
    pugi::xml_document doc;
    // A file that is missing or does not parse gives an empty string, which is the only sign of
    // failure the caller gets.
    if (!doc.load_file(narrow.c_str()))
        return {};
    // By default pugixml leaves the declaration and comments out of the tree, so the first child
    // is the root element. The node refers to memory owned by doc, which must therefore outlive
    // it.
    Node node(doc.first_child(), 1);
    std::wstring text;
    // The text is written anew from the parsed tree, so its spacing and layout may differ from
    // those of the file.
    node.save_to_string(text);
    return text;
}

// ---- numbers --------------------------------------------------------------------------

void WriteU32(Node &n, const wchar_t *name, std::uint32_t v) { n.write_uint64(name, v); }
// Signed values need the signed writer. Widened to an unsigned 64-bit number, -1 would be written
// as 18446744073709551615.
void WriteI32(Node &n, const wchar_t *name, std::int32_t v) { n.write_int64(name, v); }
void WriteU16(Node &n, const wchar_t *name, std::uint16_t v) { n.write_uint64(name, v); }

// ---- common records -------------------------------------------------------------------

void Write(Node &n, const LED_ROW_COL &v)
{
    WriteU16(n, L"row", v.row);
    WriteU16(n, L"col", v.col);
}
// Values are looked up by element name, so each name must match the one in the Write overload for
// the same record exactly, including its case. This holds for all the Write and Read pairs below.
void Read(Node &n, LED_ROW_COL &v)
{
    n.read_ushort(L"row", v.row);
    n.read_ushort(L"col", v.col);
}
void Write(Node &n, const LED_RESOLUTION &v)
{
    WriteU32(n, L"width", v.width);
    WriteU32(n, L"height", v.height);
}
void Read(Node &n, LED_RESOLUTION &v)
{
    n.read_uint(L"width", v.width);
    n.read_uint(L"height", v.height);
}
void Write(Node &n, const LED_AREA &v)
{
    // The position is signed and may be negative, while the size is unsigned; the reader keeps the
    // same split.
    WriteI32(n, L"x", v.x);
    WriteI32(n, L"y", v.y);
    WriteU32(n, L"width", v.width);
    WriteU32(n, L"height", v.height);
}
void Read(Node &n, LED_AREA &v)
{
    n.read_int(L"x", v.x);
    n.read_int(L"y", v.y);
    n.read_uint(L"width", v.width);
    n.read_uint(L"height", v.height);
}
// The date and the time are nested one level down as Value1 and Value2. The parts of the date are
// signed and those of the time unsigned, which decides the writer used here and the reader used
// below.
void Write(Node &n, const LED_SYSTEM_TIME &v)
{
    Node date = n.child(L"Value1");
    WriteI32(date, L"year", v.date.year);
    WriteI32(date, L"month", v.date.month);
    WriteI32(date, L"day", v.date.day);
    Node time = n.child(L"Value2");
    WriteU32(time, L"hour", v.time.hour);
    WriteU32(time, L"min", v.time.min);
    WriteU32(time, L"sec", v.time.sec);
}
void Read(Node &n, LED_SYSTEM_TIME &v)
{
    Node date = n.child(L"Value1");
    date.read_int(L"year", v.date.year);
    date.read_int(L"month", v.date.month);
    date.read_int(L"day", v.date.day);
    Node time = n.child(L"Value2");
    time.read_uint(L"hour", v.time.hour);
    time.read_uint(L"min", v.time.min);
    time.read_uint(L"sec", v.time.sec);
}

// ---- sender records -------------------------------------------------------------------

void Write(Node &n, const LED_DEVICE_VERSION &v)
{
    n.write_string(L"type", v.type);
    n.write_string(L"pcb", v.pcb);
    n.write_string(L"pcba", v.pcba);
    n.write_string(L"fpga", v.fpga);
    n.write_string(L"software", v.software);
}

void WriteSenderUnion(Node &n, const std::list<LED_SENDER_INFO> &list)
{
    Node items = n.child(L"lstSenderInfo");
    for (const auto &s : list) {
        // append_child adds a new element on every call, so equal names become siblings, one per
        // sender. Wrapping the element with the list's version passes that version on to
        // everything written below the item.
        Node item(items.element().append_child("item"), items.version());
        // The identity is nested as senderId/id, while the address is a direct child of the item.
        // LED_SENDER_LINK uses the same shape.
        Node id = item.child(L"senderId");
        id.write_string(L"id", s.senderId);
        item.write_string(L"ip", s.ip);
        WriteU32(item, L"chanIn", s.chanIn);
        WriteU32(item, L"chanOut", s.chanOut);
    }
}

void Write(Node &n, const LED_NETWORK &v)
{
    n.write_string(L"mac", v.mac);
    n.write_string(L"ip", v.ip);
    n.write_string(L"mask", v.mask);
    n.write_string(L"gateway", v.gateway);
}
void Read(Node &n, LED_NETWORK &v)
{
    n.read_string(L"mac", v.mac);
    n.read_string(L"ip", v.ip);
    n.read_string(L"mask", v.mask);
    n.read_string(L"gateway", v.gateway);
}

void Write(Node &n, const LED_SIGNAL_PROP &v)
{
    WriteU16(n, L"channel", v.channel);
    // The spelling "pixerPerRow" is part of the XML in both directions. Changing it in only one of
    // the two functions would break the round trip.
    WriteU32(n, L"pixerPerRow", v.pixerPerRow);
    WriteU32(n, L"rows", v.rows);
    WriteChild(n, L"resol", v.resol);
    WriteU32(n, L"frameRate", v.frameRate);
}
void Read(Node &n, LED_SIGNAL_PROP &v)
{
    n.read_ushort(L"channel", v.channel);
    n.read_uint(L"pixerPerRow", v.pixerPerRow);
    n.read_uint(L"rows", v.rows);
    ReadChild(n, L"resol", v.resol);
    n.read_uint(L"frameRate", v.frameRate);
}

void Write(Node &n, const LED_OUTPUT_SIGNAL &v)
{
    WriteChild(n, L"signal", v.signal);
    WriteU32(n, L"mode", v.mode);
    // Each item pairs an input channel with a source and a destination area. The items keep the
    // order of the list in the record.
    Node list = n.child(L"lstSignalArea");
    for (const auto &a : v.lstSignalArea) {
        Node item(list.element().append_child("item"), list.version());
        WriteU32(item, L"inputChan", a.inputChan);
        WriteChild(item, L"srcArea", a.srcArea);
        WriteChild(item, L"dstArea", a.dstArea);
    }
}
void Read(Node &n, LED_OUTPUT_SIGNAL &v)
{
    ReadChild(n, L"signal", v.signal);
    n.read_uint(L"mode", v.mode);
    Node list = n.child(L"lstSignalArea");
    list.read_node_list(v.lstSignalArea, [](Node &item, LED_SIGNAL_AREA &a) {
        item.read_uint(L"inputChan", a.inputChan);
        ReadChild(item, L"srcArea", a.srcArea);
        ReadChild(item, L"dstArea", a.dstArea);
    });
}

void Write(Node &n, const LED_IMAGE_FF &v)
{
    WriteU32(n, L"still", v.still);
    WriteU32(n, L"darkEnhanced", v.darkEnhanced);
    WriteU32(n, L"reserved1", v.reserved1);
    WriteU32(n, L"reserved2", v.reserved2);
}
void Read(Node &n, LED_IMAGE_FF &v)
{
    n.read_uint(L"still", v.still);
    n.read_uint(L"darkEnhanced", v.darkEnhanced);
    n.read_uint(L"reserved1", v.reserved1);
    n.read_uint(L"reserved2", v.reserved2);
}

void Write(Node &n, const LED_TEST_PIC &v)
{
    WriteU32(n, L"picType", v.picType);
    // The length is taken from the record and not counted from picData, so whoever fills the
    // record must keep the two in step.
    WriteU32(n, L"len", v.len);
    Node data = n.child(L"picData");
    for (std::uint8_t b : v.picData) {
        Node item(data.element().append_child("item"), data.version());
        // to_string promotes the byte to an int, so 65 is written as the digits "65" and not as
        // the letter A.
        item.element().append_child(pugi::node_pcdata).set_value(std::to_string(b).c_str());
    }
}
void Read(Node &n, LED_TEST_PIC &v)
{
    n.read_uint(L"picType", v.picType);
    n.read_uint(L"len", v.len);
    Node data = n.child(L"picData");
    data.read_node_list(v.picData, [](Node &item, std::uint8_t &b) {
        // An item without text leaves b as it was handed in. Text is read as a decimal number, and
        // the cast keeps its low eight bits, so values belong in the range 0 to 255.
        if (pugi::xml_text t = item.element().text())
            b = static_cast<std::uint8_t>(t.as_uint(0));
    });
}

// The items go straight under n, so the caller must pass the list element itself and not its
// parent.
void WriteValueList(Node &n, const std::list<std::int32_t> &values)
{
    for (std::int32_t v : values) {
        Node item(n.element().append_child("item"), n.version());
        item.element().append_child(pugi::node_pcdata).set_value(std::to_string(v).c_str());
    }
}

// ---- wall layout ----------------------------------------------------------------------

void Write(Node &n, const LED_OUTPUT_LOC &v)
{
    WriteChild(n, L"location", v.location);
    WriteChild(n, L"scale", v.scale);
    Node cards = n.child(L"lstRecvcardConn");
    for (const auto &c : v.lstRecvcardConn) {
        Node item(cards.element().append_child("item"), cards.version());
        WriteChild(item, L"recvcardLcation", c.recvcardLcation);
        // The mask is written as the record holds it; it is not derived from the channel
        // connections listed below it.
        WriteU32(item, L"chanMask", c.chanMask);
        Node chans = item.child(L"lstChanConn");
        // The channels nest inside their own card. Two cards with two and no connections give two
        // card items, the first with two channel items and the second with none.
        for (const auto &ch : c.lstChanConn) {
            Node ci(chans.element().append_child("item"), chans.version());
            WriteU16(ci, L"chan", ch.chan);
            WriteChild(ci, L"connRecvcard", ch.connRecvcard);
            WriteU16(ci, L"connChan", ch.connChan);
        }
    }
}
void Read(Node &n, LED_OUTPUT_LOC &v)
{
    ReadChild(n, L"location", v.location);
    ReadChild(n, L"scale", v.scale);
    Node cards = n.child(L"lstRecvcardConn");
    cards.read_node_list(v.lstRecvcardConn, [](Node &item, LED_RECVCARD_CONN &c) {
        ReadChild(item, L"recvcardLcation", c.recvcardLcation);
        item.read_uint(L"chanMask", c.chanMask);
        Node chans = item.child(L"lstChanConn");
        // The inner list is read while the outer callback still handles its card, so the channels
        // end up in the card they were nested in. Neither lambda captures anything; both work only
        // on their arguments.
        chans.read_node_list(c.lstChanConn, [](Node &ci, LED_CHAN_CONN &ch) {
            ci.read_ushort(L"chan", ch.chan);
            ReadChild(ci, L"connRecvcard", ch.connRecvcard);
            ci.read_ushort(L"connChan", ch.connChan);
        });
    });
}

void Write(Node &n, const LED_RECVCARD_ZONE &v)
{
    Node list = n.child(L"lstLocation");
    for (const auto &l : v.lstLocation) {
        Node item(list.element().append_child("item"), list.version());
        // This element is "recvcardId", while LED_RECVCARD below uses "recvcardid". XML names are
        // case-sensitive, so the two records cannot share one spelling.
        Node id = item.child(L"recvcardId");
        id.write_uint64(L"id", l.recvcardId);
        WriteChild(item, L"location", l.location);
    }
}

void Write(Node &n, const LED_CELL_CONF &v)
{
    WriteU32(n, L"cellType", v.cellType);
    WriteChild(n, L"resol", v.resol);
    WriteU16(n, L"recvcardNumX", v.recvcardNumX);
    WriteU16(n, L"recvcardNumY", v.recvcardNumY);
}
void Read(Node &n, LED_CELL_CONF &v)
{
    n.read_uint(L"cellType", v.cellType);
    ReadChild(n, L"resol", v.resol);
    n.read_ushort(L"recvcardNumX", v.recvcardNumX);
    n.read_ushort(L"recvcardNumY", v.recvcardNumY);
}

void Write(Node &n, const LED_SENDER_LINK &v)
{
    Node id = n.child(L"senderId");
    id.write_string(L"id", v.senderId);
    n.write_string(L"ip", v.ip);
    WriteU32(n, L"commChannel", v.commChannel);
}
void Read(Node &n, LED_SENDER_LINK &v)
{
    Node id = n.child(L"senderId");
    id.read_string(L"id", v.senderId);
    n.read_string(L"ip", v.ip);
    n.read_uint(L"commChannel", v.commChannel);
}

void Write(Node &n, const LED_RECVCARD &v)
{
    Node id = n.child(L"recvcardid");
    id.write_uint64(L"id", v.recvcardId);
    // The record keeps row and col as plain members, but the XML groups them. The temporary gives
    // them that shape, and its initializer order must stay row, then col.
    WriteChild(n, L"location", LED_ROW_COL{v.row, v.col});
    WriteChild(n, L"mainSender", v.mainSender);
    WriteChild(n, L"backupSender", v.backupSender);
}
void Read(Node &n, LED_RECVCARD &v)
{
    Node id = n.child(L"recvcardid");
    id.read_uint64(L"id", v.recvcardId);
    // The temporary starts from the record's present values, so a part that the read does not set
    // comes back unchanged when it is copied over below.
    LED_ROW_COL location{v.row, v.col};
    ReadChild(n, L"location", location);
    v.row = location.row;
    v.col = location.col;
    ReadChild(n, L"mainSender", v.mainSender);
    ReadChild(n, L"backupSender", v.backupSender);
}

void Write(Node &n, const LED_WALL_DESC &v)
{
    WriteU32(n, L"number", v.number);
    n.write_string(L"name", v.name);
    Node mf = n.child(L"mfcard");
    // The card's identity and address are flat members of the wall record. Going through
    // LED_MFCARD_INFO gives them the same nested form as the cards in LED_WALL_MFCARDS.
    Write(mf, LED_MFCARD_INFO{v.mfcardId, v.mfcardIp});
    WriteChild(n, L"scale", LED_ROW_COL{v.rows, v.cols});
    WriteChild(n, L"resol", LED_RESOLUTION{v.width, v.height});
    // All cards in the record are written as they stand; their number is not compared with rows
    // times cols.
    Node cards = n.child(L"lstRecvcard");
    for (const auto &c : v.recvcards) {
        Node item(cards.element().append_child("item"), cards.version());
        Write(item, c);
    }
}
void Read(Node &n, LED_WALL_DESC &v)
{
    n.read_uint(L"number", v.number);
    n.read_string(L"name", v.name);
    Node mf = n.child(L"mfcard");
    LED_MFCARD_INFO card{v.mfcardId, v.mfcardIp};
    Read(mf, card);
    // The strings were copied into card before the read, so they can be moved back: card is not
    // used again after this.
    v.mfcardId = std::move(card.mfcardid);
    v.mfcardIp = std::move(card.ip);
    LED_ROW_COL scale{v.rows, v.cols};
    ReadChild(n, L"scale", scale);
    v.rows = scale.row;
    v.cols = scale.col;
    LED_RESOLUTION resol{v.width, v.height};
    ReadChild(n, L"resol", resol);
    v.width = resol.width;
    v.height = resol.height;
    Node cards = n.child(L"lstRecvcard");
    // Read is overloaded, so its bare name would not tell a template which version is meant. The
    // lambda's parameter types select the one for LED_RECVCARD.
    cards.read_node_list(v.recvcards, [](Node &item, LED_RECVCARD &c) { Read(item, c); });
}

// Value1 and Value2 are plain numbers here, whereas LED_SYSTEM_TIME uses the same two names for
// nested elements. The record type decides which form applies.
void Read(Node &n, LED_VALUE_PAIR &v)
{
    n.read_uint(L"Value1", v.Value1);
    n.read_uint(L"Value2", v.Value2);
}

// ---- receiving cards ------------------------------------------------------------------

void Write(Node &n, const LED_COLOR_TEMP &v)
{
    WriteU16(n, L"mode", v.mode);
    WriteU16(n, L"brightR", v.brightR);
    WriteU16(n, L"brightG", v.brightG);
    WriteU16(n, L"brightB", v.brightB);
}
void Read(Node &n, LED_COLOR_TEMP &v)
{
    n.read_ushort(L"mode", v.mode);
    n.read_ushort(L"brightR", v.brightR);
    n.read_ushort(L"brightG", v.brightG);
    n.read_ushort(L"brightB", v.brightB);
}


// One table supplies the element name and the member for writing and reading alike. A field added
// to it reaches both functions at once, but it has to be a 16-bit unsigned member like the others.
void Write(Node &n, const LED_SCAN_PARAM &v)
{
    for (const auto &f : kLedScanFields)
        WriteU16(n, f.name, v.*(f.field));
}
void Read(Node &n, LED_SCAN_PARAM &v)
{
    for (const auto &f : kLedScanFields)
        n.read_ushort(f.name, v.*(f.field));
}

void Write(Node &n, const LED_GAMMA &v)
{
    WriteU32(n, L"mode", v.mode);
    Node params = n.child(L"lstparams");
    for (const auto &p : v.lstparams) {
        Node item(params.element().append_child("item"), params.version());
        WriteI32(item, L"gamma", p.gamma);
        WriteI32(item, L"paraA", p.paraA);
        WriteI32(item, L"paraC", p.paraC);
        WriteI32(item, L"offsetK", p.offsetK);
    }
    Node data = n.child(L"data");
    // The dots form a list of their own inside "data", and the checksum is written beside that
    // list, not in it.
    Node dots = data.child(L"lstrgbDots");
    for (std::uint16_t d : v.data.lstrgbDots) {
        Node item(dots.element().append_child("item"), dots.version());
        item.element().append_child(pugi::node_pcdata).set_value(std::to_string(d).c_str());
    }
    // The checksum is copied from the record and not computed from the dots, so code that changes
    // the dots has to update it as well.
    WriteU16(data, L"checksum", v.data.checksum);
}

} // namespace ledsdk

namespace ledsdk {

// ---- field tables of the card records ------------------------------------------------

namespace {
// The card's fields are split over two tables because the two nested resolutions are written
// between them. Merging the tables would change the order of the elements.
constexpr LedFieldEntry<LED_RECVCARD_INFO> kRecvcardInfoFields[] = {
    {L"recvcardId", &LED_RECVCARD_INFO::recvcardId},
    {L"datagpNum", &LED_RECVCARD_INFO::datagpNum},
};
constexpr LedFieldEntry<LED_RECVCARD_INFO> kRecvcardInfoTail[] = {
    {L"modNum", &LED_RECVCARD_INFO::modNum},
    {L"rows", &LED_RECVCARD_INFO::rows},
    {L"cols", &LED_RECVCARD_INFO::cols},
};
constexpr LedFieldEntry<LED_CHANNEL_STATUS> kChannelFields[] = {
    {L"channel", &LED_CHANNEL_STATUS::channel},
    {L"status", &LED_CHANNEL_STATUS::status},
};
constexpr LedFieldEntry<LED_TIMER> kTimerFlags[] = {
    {L"id", &LED_TIMER::id},
    {L"onoff", &LED_TIMER::onoff},
    {L"switchNum", &LED_TIMER::switchNum},
    {L"status", &LED_TIMER::status},
    {L"everyday", &LED_TIMER::everyday},
};
// A table for a single field keeps "week" in its place between the nested date and time; in the
// table above it would be written before the date.
constexpr LedFieldEntry<LED_TIMER> kTimerWeek[] = {{L"week", &LED_TIMER::week}};
constexpr LedFieldEntry<LED_DATE> kDateFields[] = {
    {L"year", &LED_DATE::year},
    {L"month", &LED_DATE::month},
    {L"day", &LED_DATE::day},
};
constexpr LedFieldEntry<LED_TIME> kTimeFields[] = {
    {L"hour", &LED_TIME::hour},
    {L"min", &LED_TIME::min},
    {L"sec", &LED_TIME::sec},
};

// Handing on the list's version makes the new item write its content under the same version as its
// parent.
Node AppendItem(Node &list) { return Node(list.element().append_child("item"), list.version()); }
} // namespace

// The elements come out as recvcardId, datagpNum, resol, modResol, modNum, rows, cols.
void Write(Node &n, const LED_RECVCARD_INFO &v)
{
    WriteFields(n, v, kRecvcardInfoFields);
    WriteChild(n, L"resol", v.resol);
    WriteChild(n, L"modResol", v.modResol);
    WriteFields(n, v, kRecvcardInfoTail);
}

// There is no enclosing list element here: the items are appended to n itself. A second call on
// the same node adds to the items already there instead of replacing them.
void WriteChannelList(Node &n, const std::list<LED_CHANNEL_STATUS> &list)
{
    for (const auto &c : list) {
        Node item = AppendItem(n);
        WriteFields(item, c, kChannelFields);
    }
}

// The card's identity sits one level down ("mfcardid" holding "id"), its
// address beside it; the wall record's "mfcard" has the same shape.
void Write(Node &n, const LED_MFCARD_INFO &v)
{
    Node mfId = n.child(L"mfcardid");
    mfId.write_string(L"id", v.mfcardid);
    n.write_string(L"ip", v.ip);
}
void Read(Node &n, LED_MFCARD_INFO &v)
{
    Node mfId = n.child(L"mfcardid");
    mfId.read_string(L"id", v.mfcardid);
    n.read_string(L"ip", v.ip);
}

void Write(Node &n, const LED_WALL_MFCARDS &v)
{
    // This number belongs to the wall entry; the identity of each card is a string inside its own
    // item.
    WriteU32(n, L"id", v.id);
    Node list = n.child(L"list");
    for (const auto &c : v.list) {
        Node item = AppendItem(list);
        Write(item, c);
    }
}

void Read(Node &n, LED_WALL_MFCARDS &v)
{
    n.read_uint(L"id", v.id);
    Node list = n.child(L"list");
    list.read_item_list(v.list, [](Node &item, LED_MFCARD_INFO &card) { Read(item, card); });
}

// The elements come out as the five flags from id to everyday, then date, week and time. Read uses
// the same tables, so a name changed in one of them changes for both directions.
void Write(Node &n, const LED_TIMER &v)
{
    WriteFields(n, v, kTimerFlags);
    Node date = n.child(L"date");
    WriteFields(date, v.date, kDateFields);
    WriteFields(n, v, kTimerWeek);
    Node time = n.child(L"time");
    WriteFields(time, v.time, kTimeFields);
}

void Read(Node &n, LED_TIMER &v)
{
    ReadFields(n, v, kTimerFlags);
    Node date = n.child(L"date");
    ReadFields(date, v.date, kDateFields);
    ReadFields(n, v, kTimerWeek);
    Node time = n.child(L"time");
    ReadFields(time, v.time, kTimeFields);
}

void ReadNumberList(Node &n, std::list<std::uint32_t> &values)
{
    n.read_item_list(values, [](Node &item, std::uint32_t &v) {
        // The base is fixed at 10, so "010" gives 10 and not the octal 8. Parsing stops at the
        // first character that is not a digit: "12ab" gives 12, and text without a leading number
        // gives 0.
        v = static_cast<std::uint32_t>(std::wcstoul(item.text().c_str(), nullptr, 10));
    });
}

} // namespace ledsdk
