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
#include <sstream>

namespace {

// Sets the first attribute `name` under `root` (itself included) to `value`;
// false when there is none. An empty value with `drop` removes it.
bool SetAttr(pugi::xml_node root, const char *name, const char *value, bool drop = false)
{
    auto hit = root.select_node((std::string("descendant-or-self::*[@") + name + "]").c_str());
    if (!hit)
        return false;
    if (drop)
        return hit.node().remove_attribute(name);
    hit.node().attribute(name).set_value(value);
    return true;
}

pugi::xml_node ElementOf(pugi::xml_node root, const char *name)
{
    return root.select_node((std::string("descendant-or-self::") + name).c_str()).node();
}

struct Case {
    const char *what;
    std::function<bool()> holds;
};

TEST(JoinedRecordReaders, EdgeCasesThroughTheRecordsLibrary)
{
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
             w.handle = 5;
             auto item = d.append_child("item");
             xml_write_window(rr::Out(item), w);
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
             d.load_buffer(text.data(), text.size() * 2, pugi::parse_default, pugi::encoding_utf16_le);
             auto clear = ElementOf(d.document_element(), "clear");
             if (!clear)
                 return false;
             auto extra = clear.append_copy(clear.first_child());
             (void)extra;
             std::ostringstream out;
             d.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16_le);
             const std::string bytes = out.str();
             std::u16string again(bytes.size() / 2, u'\0');
             std::memcpy(again.data(), bytes.data(), again.size() * 2);
             auto read = ReadMessageBody(MESSAGE_CLEAR_WINDOW, again.data(), again.size());
             auto *c = dynamic_cast<MSG_CLEAR_WND *>(read.get());
             return c && c->types == std::set<int32_t>{1, 2} && clear.select_nodes("*").size() == 3;
         }},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
}

} // namespace
