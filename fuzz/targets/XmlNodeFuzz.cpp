// libFuzzer entry for the XML node wrapper under every request, response and
// pushed-message body: the input is taken as UTF-16LE text, loaded, read with
// every kind of reader a handler uses (elements, attributes, item lists,
// sets), then saved. Checked: saving is stable (what was saved loads and saves
// to the same text), and readers on a node that did not parse do nothing
// harmful. (The node is read before it is saved: readers append the
// elements they miss, as they do in the master.)
#include "FuzzSupport.h"

#include <QSV_Wire/XmlProtocolNode.h>

#include <cstdio>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::wstring name;
    std::uint32_t id = 0;
    std::int32_t x = 0;
    bool flag = false;
};

void ReadEverything(wire::xmlprotocol_node &root)
{
    std::wstring s;
    std::uint64_t u64 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    std::uint16_t u16 = 0;
    std::uint8_t u8 = 0;
    bool b = false;
    std::set<std::wstring> names;
    root.read_attr_string(L"version", s);
    root.read_attr_uint64(L"id", u64);
    root.read_attr_uint(L"type", u32);
    root.read_attr_int(L"x", i32);
    root.read_attr_flag(L"detail", b);
    (void)root.has_attr(L"action");
    (void)root.text();
    wire::xmlprotocol_node record = root.child(L"record");
    record.read_string(L"name", s);
    record.read_uint64(L"id", u64);
    record.read_uint(L"type", u32);
    record.read_int(L"x", i32);
    record.read_ushort(L"port", u16);
    record.read_uchar(L"level", u8);
    record.read_bool(L"enable", b);
    record.read_string_set(L"users", names);
    std::int64_t v64 = 0;
    record.value(L"time").read_int64(v64);
    record.value(L"size").read_uint64(u64);
    std::vector<Entry> entries;
    record.child(L"list").read_item_list(entries, [](wire::xmlprotocol_node &item, Entry &e) {
        item.read_string(L"name", e.name);
        item.read_uint(L"id", e.id);
        item.read_attr_int(L"x", e.x);
        item.read_attr_flag(L"flag", e.flag);
        std::list<Entry> inner;
        item.child(L"children").read_item_list(inner, [](wire::xmlprotocol_node &i, Entry &f) {
            i.read_string(L"name", f.name);
        });
    });
    // Writers on what was read: a handler answers on the same kind of node.
    record.write_string(L"echo", s);
    record.write_uint64(L"n", entries.size());
    record.write_attr_int64(L"count", std::int64_t(names.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    wire::xmlprotocol_node root;
    root.load(data, size);
    ReadEverything(root); // also on a node that did not parse

    if (!root)
        return 0;
    // The first save may still differ from later ones in form only (an element
    // written with empty text prints as a start and end tag, which loads back
    // as an empty element); from the second save on the text must be fixed.
    std::u16string first;
    root.save_to_u16string(first);
    wire::xmlprotocol_node again;
    again.load(first.data(), first.size() * 2);
    Check(bool(again), "saved text loads again");
    std::u16string second;
    again.save_to_u16string(second);
    wire::xmlprotocol_node third;
    third.load(second.data(), second.size() * 2);
    std::u16string third_text;
    third.save_to_u16string(third_text);
    if (second != third_text) {
        std::fprintf(stderr, "second save: %s\nthird save:  %s\n", fuzzsupport::Narrow(second).c_str(),
                     fuzzsupport::Narrow(third_text).c_str());
        Check(false, "saving is stable");
    }
    std::wstring wide;
    again.save_to_string(wide);
    Check(wide.size() <= second.size(), "wide text is no longer than the UTF-16 text");
    return 0;
}
