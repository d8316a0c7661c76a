// What the link reads from a joined master goes through the records library's
// readers (the same the master and the client use). The edge cases the link
// relies on, in one table: each case writes a record with the library's own
// writer, changes one value in the text and reads it back.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <set>
#include <typeinfo>
#include <sstream>

namespace {

// Sets the first attribute `name` under `root` (itself included) to `value`;
// false when there is none. An empty value with `drop` removes it.
bool SetAttr(pugi::xml_node root, const char *name, const char *value, bool drop = false)
{
    // The predicate selects the element that carries the attribute, not the attribute itself,
    // since pugixml removes an attribute through its owning node. The name is pasted into the
    // XPath unescaped, so it must be a plain attribute name.
    auto hit = root.select_node((std::string("descendant-or-self::*[@") + name + "]").c_str());
    if (!hit)
        return false;
    if (drop)
        return hit.node().remove_attribute(name);
    hit.node().attribute(name).set_value(value);
    return true;
}

// Searches the node itself and everything below it. With no match it gives a null node, which
// tests as false, so callers can use the result as a condition or loop on it until nothing is
// left.
pugi::xml_node ElementOf(pugi::xml_node root, const char *name)
{
    return root.select_node((std::string("descendant-or-self::") + name).c_str()).node();
}

// One table row. `what` is the text printed on failure; `holds` does the whole write, edit and
// read, and also returns false when the item to edit isn't in the written text, so a case can't
// pass without its edit.
struct Case {
    const char *what;
    std::function<bool()> holds;
};

// A resource message as the joined master writes it, read back as the link
// reads it.
TVKMSG_PTR ResourceMessageRoundTrip(const TVKMSG &m)
{
    // The text is UTF-16 and its length is passed in code units, not bytes. The code comes from
    // the original message, so the body is read as the same kind of message that was written.
    const std::u16string text = WriteMessageText(m);
    return ReadMessageBody(m.code, text.data(), text.size());
}

TVK_RESOURCE_PTR ResourceOf(const TVKMSG_PTR &m)
{
    // The cast gives null both for a failed read and for a message that holds no resource, so
    // callers need a single null check on the record.
    auto *r = dynamic_cast<MSG_RESOURCE *>(m.get());
    return r ? r->resource : nullptr;
}

// Fills the fields shared by the record types; the caller adds what is specific to one type. Cases
// compare against these values, such as oid "x", so change them together.
template <class Record> std::shared_ptr<Record> Header(int type)
{
    auto r = std::make_shared<Record>();
    r->oid = L"x";
    r->type = type;
    r->name = L"X";
    return r;
}

// One item of `type` in the given form, with `drop` elements removed, read
// back in the same form.
TVK_RESOURCE_PTR ItemRoundTrip(const TVK_RESOURCE &record, bool detail, std::initializer_list<const char *> drop = {})
{
    pugi::xml_document d;
    auto item = d.append_child("item");
    // The record's own type drives both the write here and the read below, so the caller must set
    // it first.
    xml_write_resource_record(rr::Out(item), detail, record.type, record);
    // Each search starts afresh after a removal, so repeated elements of one name all go. A name
    // that isn't found is skipped silently; the case's own expected values must show that the
    // removal happened.
    for (const char *name : drop)
        while (auto e = ElementOf(item, name))
            e.parent().remove_child(e);
    return xml_read_resource_record(item, detail, record.type);
}

TEST(JoinedRecordReaders, EdgeCasesThroughTheRecordsLibrary)
{
    // The lambdas capture nothing and build their own records and documents, so rows can be added,
    // removed or reordered freely.
    const Case cases[] = {
        {"a window without handle keeps 0xFFFFFFFF",
         [] {
             pugi::xml_document d;
             TVK_WINDOW w;
             w.handle = 5;
             auto item = d.append_child("item");
             xml_write_window(rr::Out(item), w);
             item.remove_attribute("handle");
             TVK_WINDOW r;
             xml_read_window(item, r);
             return r.handle == 0xFFFFFFFFu;
         }},
        {"a window with handle=\"\" reads 0",
         [] {
             pugi::xml_document d;
             TVK_WINDOW w;
             // The written 5 differs from the expected 0xFFFFFFFF, so the check can't pass on a
             // value that merely survived the round trip.
             w.handle = 5;
             auto item = d.append_child("item");
             xml_write_window(rr::Out(item), w);
             // The attribute stays present but empty. That is a different input from a missing
             // one: here the result is 0, in the case above 0xFFFFFFFF.
             item.attribute("handle").set_value("");
             TVK_WINDOW r;
             xml_read_window(item, r);
             return r.handle == 0u;
         }},
        {"SoundChannels \"12abc\" reads 12",
         [] {
             pugi::xml_document d;
             SIGNAL_RESOURCE s;
             s.oid = L"s";
             s.type = RT_SIGNAL;
             s.SoundChannels = 3;
             auto item = d.append_child("item");
             xml_write_resource_record(rr::Out(item), true, RT_SIGNAL, s);
             // Works whether the writer puts the value in an attribute or in a child element. The
             // written 3 is replaced by "12abc", and reading stops at the first non-digit, giving
             // 12; a 3 would mean the edit was not seen.
             if (!SetAttr(item, "SoundChannels", "12abc")) {
                 auto e = ElementOf(item, "SoundChannels");
                 if (!e)
                     return false;
                 e.text().set("12abc");
             }
             auto r = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(xml_read_resource_record(item, true, RT_SIGNAL));
             return r && r->SoundChannels == 12u;
         }},
        {"supportDoublePro \"1\" reads false",
         [] {
             pugi::xml_document d;
             WALL_RESOURCE w;
             w.oid = L"w";
             w.type = RT_WALL;
             // Written as true, so a false after reading can come only from how the text "1" is
             // taken, not from the value that was set.
             w.supportDoublePro = true;
             auto item = d.append_child("item");
             xml_write_resource_record(rr::Out(item), true, RT_WALL, w);
             if (!SetAttr(item, "supportDoublePro", "1"))
                 return false;
             auto r = std::dynamic_pointer_cast<WALL_RESOURCE>(xml_read_resource_record(item, true, RT_WALL));
             return r && !r->supportDoublePro;
         }},
        {"a \"clear\" set of WT_LSP, WT_DSP, WT_LSP reads {1, 2}",
         [] {
             MSG_CLEAR_WND m;
             m.oid = L"w";
             m.types = {1, 2};
             const std::u16string text = WriteMessageText(m);
             pugi::xml_document d;
             // The buffer size is in bytes, hence two per code unit. The encoding is named
             // outright, so pugixml doesn't have to detect it from the content.
             d.load_buffer(text.data(), text.size() * 2, pugi::parse_default, pugi::encoding_utf16_le);
             auto clear = ElementOf(d.document_element(), "clear");
             if (!clear)
                 return false;
             // Copies the first entry behind the existing two, so the list holds three entries
             // with one value repeated.
             auto extra = clear.append_copy(clear.first_child());
             (void)extra;
             std::ostringstream out;
             // Raw format adds no indentation, and the declaration is left out, so the saved bytes
             // start at the root element and can be copied straight back into UTF-16 units.
             d.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16_le);
             const std::string bytes = out.str();
             std::u16string again(bytes.size() / 2, u'\0');
             std::memcpy(again.data(), bytes.data(), again.size() * 2);
             auto read = ReadMessageBody(MESSAGE_CLEAR_WINDOW, again.data(), again.size());
             auto *c = dynamic_cast<MSG_CLEAR_WND *>(read.get());
             // The set alone would be {1, 2} even if no duplicate had been added. Counting three
             // elements in the edited document proves that the reader really met the repeat.
             return c && c->types == std::set<int32_t>{1, 2} && clear.select_nodes("*").size() == 3;
         }},
        {"a mode or central-control item of an add or modify message is read in full whatever its detail",
         [] {
             for (int code : {MESSAGE_ADD_RESOURCE, MESSAGE_MODIFY_RESOURCE}) {
                 MSG_RESOURCE mode(code);
                 // The message asks for the header form, so a `wallid` that comes back shows that
                 // the flag didn't limit the reading of this type.
                 mode.detail = false;
                 auto m = Header<MODE_RESOURCE>(RT_MODE);
                 m->wallid = L"w1";
                 mode.resource = m;
                 auto read = std::dynamic_pointer_cast<MODE_RESOURCE>(ResourceOf(ResourceMessageRoundTrip(mode)));
                 if (!read || read->wallid != L"w1")
                     return false;
                 MSG_RESOURCE central(code);
                 central.detail = false;
                 central.resource = Header<CENTRAL_RESOURCE>(RT_CREATOR);
                 // No extra field is compared here; the record's class is the evidence, as the
                 // cast fails on a plain header record.
                 if (!std::dynamic_pointer_cast<CENTRAL_RESOURCE>(ResourceOf(ResourceMessageRoundTrip(central))))
                     return false;
             }
             return true;
         }},
        {"a mode under a move message is read in header form",
         [] {
             MSG_RESOURCE_MOVE move;
             move.detail = false;
             move.resource = Header<MODE_RESOURCE>(RT_MODE);
             move.newgroupid = L"g2";
             auto read = ResourceOf(ResourceMessageRoundTrip(move));
             // Checking the oid first tells a header record apart from a failed read, which would
             // also fail the cast to MODE_RESOURCE.
             return read && read->oid == L"x" && !std::dynamic_pointer_cast<MODE_RESOURCE>(read);
         }},
        {"a split-screen item in header form is a full mode",
         [] {
             SPLIT_SCREEN_RESOURCE s;
             s.oid = L"x";
             s.type = RT_SPLIT_SCREEN;
             s.wallid = L"w1";
             auto read = ItemRoundTrip(s, false);
             // The header form yields the mode class and not the split-screen class, though the
             // type is RT_SPLIT_SCREEN. Code that casts by type alone would get null here; the
             // full form in the next case does give SPLIT_SCREEN_RESOURCE.
             return std::dynamic_pointer_cast<MODE_RESOURCE>(read) &&
                    !std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(read) &&
                    std::dynamic_pointer_cast<MODE_RESOURCE>(read)->wallid == L"w1";
         }},
        {"a full split-screen item without its sizes keeps 1 x 1 and 1920 x 1080",
         [] {
             SPLIT_SCREEN_RESOURCE s;
             s.oid = L"x";
             s.type = RT_SPLIT_SCREEN;
             s.row = 3;
             s.column = 4;
             s.unitwidth = 800;
             s.unitheight = 600;
             // The four written sizes all differ from the expected ones, so if an element were not
             // removed, its value, such as 3 for `row`, would come back and fail the case.
             auto read = std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(
                 ItemRoundTrip(s, true, {"row", "column", "unitwidth", "unitheight"}));
             return read && read->row == 1u && read->column == 1u && read->unitwidth == 1920u &&
                    read->unitheight == 1080u;
         }},
        {"an RT_LEDCELL item is header only, in both forms",
         [] {
             TVK_RESOURCE cell;
             cell.oid = L"x";
             cell.type = RT_LEDCELL;
             cell.name = L"X";
             for (bool detail : {false, true}) {
                 auto read = ItemRoundTrip(cell, detail);
                 // Compares the exact dynamic type. A dynamic_cast to TVK_RESOURCE would also
                 // accept a derived record and so could not show that the item is header only.
                 const TVK_RESOURCE *record = read.get();
                 if (!record || typeid(*record) != typeid(TVK_RESOURCE) || read->name != L"X")
                     return false;
             }
             return true;
         }},
        {"a bool child \"1\" reads true",
         [] {
             pugi::xml_document d;
             WND_SPATH_NODE hop;
             hop.src.oid = L"s";
             hop.src.type = RT_SIGNAL;
             WND_SPATH_ROUTE route;
             route.oid = L"m";
             route.type = RT_MATRIX;
             hop.routing.push_back(route);
             auto e = d.append_child("spathroad");
             xml_write_spathroad(rr::Out(e), {hop});
             auto mark = ElementOf(e, "enable-mark");
             if (!mark)
                 return false;
             mark.text().set("1");
             std::list<WND_SPATH_NODE> road;
             xml_read_spathroad(e, road);
             // The sizes are checked before front(), which is undefined on an empty list.
             return road.size() == 1 && road.front().routing.size() == 1 && road.front().routing.front().enableMark;
         }},
        {"isInput \"1\" reads false and \"TRUE\" true",
         [] {
             NERK_DEVICE_CHANNEL_PARAM p;
             p.deviceid = L"d";
             p.type = RT_NERK;
             p.params.emplace_back();
             p.params.back().isInput = true;
             // Returns 0 or 1 for the value read and -1 when the attribute or the single entry is
             // missing, so a broken setup isn't mistaken for false. The written value is true on
             // each call, so the 0 for "1" comes from the text.
             auto readAs = [&](const char *text) {
                 pugi::xml_document d;
                 auto item = d.append_child("item");
                 xml_write_device_channel_param(rr::Out(item), p);
                 if (!SetAttr(item, "isInput", text))
                     return -1;
                 NERK_DEVICE_CHANNEL_PARAM r;
                 xml_read_device_channel_param(item, r);
                 return r.params.size() == 1 ? int(r.params.front().isInput) : -1;
             };
             return readAs("1") == 0 && readAs("TRUE") == 1;
         }},
        {"a hop without inport keeps 0xFFFFFFFF",
         [] {
             pugi::xml_document d;
             WND_SPATH_NODE hop;
             WND_SPATH_ROUTE route;
             route.oid = L"m";
             route.type = RT_MATRIX;
             route.inport = 4;
             hop.routing.push_back(route);
             auto e = d.append_child("spathroad");
             xml_write_spathroad(rr::Out(e), {hop});
             auto inport = ElementOf(e, "inport");
             // The port may be written as an element or as an attribute; whichever is found is
             // removed. If neither exists the case fails, as nothing would have been tested.
             if (inport)
                 inport.parent().remove_child(inport);
             else if (!SetAttr(e, "inport", "", true))
                 return false;
             std::list<WND_SPATH_NODE> road;
             xml_read_spathroad(e, road);
             return road.size() == 1 && road.front().routing.size() == 1 &&
                    road.front().routing.front().inport == 0xFFFFFFFFu;
         }},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
}

} // namespace
