// xmlprotocol_node: the thin wrapper over pugixml under every request,
// response and pushed-message body of the master and the client.
//
// A node is a position in a document plus the protocol version. A root node
// owns the document; a sub-node (child()) is a view into its parent's tree and
// must not outlive it. Every "by name" operation finds the first child element
// of that name and appends an empty one when there is none, so a reader of an
// incomplete document reads empty strings and leaves numbers unchanged. No
// operation reports an error. Names and texts are wide strings; the document
// keeps UTF-8 and is saved as UTF-16LE without BOM or declaration.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace wire {

class CTVKStreamBuffer;

// Accessor on one child element, for one read or write of its text.
class PLEXA_API xmlprotocol_value {
public:
    explicit xmlprotocol_value(pugi::xml_node element) : element_(element) {}
    void set_text(std::wstring_view text);
    void read_int64(std::int64_t &target) const;
    void read_uint64(std::uint64_t &target) const;
    pugi::xml_node element() const { return element_; }

private:
    pugi::xml_node element_;
};

class PLEXA_API xmlprotocol_node {
public:
    xmlprotocol_node();
    xmlprotocol_node(pugi::xml_node element, std::uint32_t version) : version_(version), element_(element) {}
    xmlprotocol_node(xmlprotocol_node &&) noexcept;
    xmlprotocol_node &operator=(xmlprotocol_node &&) noexcept;
    xmlprotocol_node(const xmlprotocol_node &) = delete;
    xmlprotocol_node &operator=(const xmlprotocol_node &) = delete;
    ~xmlprotocol_node();

    // ---- documents ----
    // A new document whose only element is `name` with version="1".
    void create_root(std::wstring_view name);
    // Parses UTF-16LE text of `bytes` bytes (an odd last byte is ignored). The
    // node stands on the root element afterwards (null when nothing parsed); the
    // root's "version" attribute, when present, becomes the version.
    void load(const void *text, std::size_t bytes);
    void load_buffer(const void *text, std::size_t bytes) { load(text, bytes); }
    // Files (settings, hot keys, menus). load_file parses with the library's
    // encoding detection (a byte-order mark is honoured); false when the file
    // cannot be read or does not parse (the node then has no element).
    // save_file writes an XML declaration (version 1.0 only) and the tree
    // without indentation, UTF-8 without byte-order mark, atomically (a
    // temporary file renamed over the old one), mode 0644; false when it
    // could not be written.
    bool load_file(const std::filesystem::path &file);
    bool save_file(const std::filesystem::path &file) const;
    // Raw format, no declaration, UTF-16LE, no BOM.
    void save(pugi::xml_writer &writer) const;
    bool save_to_packet(CTVKStreamBuffer &buffer) const; // false when the buffer failed
    void save_to_string(std::wstring &text) const;
    void save_to_u16string(std::u16string &text) const;

    std::uint32_t version() const { return version_; }
    void set_version(std::uint32_t v) { version_ = v; }
    pugi::xml_node element() const { return element_; }
    explicit operator bool() const { return bool(element_); }

    // ---- navigation ----
    pugi::xml_node find_or_append(std::wstring_view name);
    xmlprotocol_node child(std::wstring_view name); // sub-node on the found/appended child
    xmlprotocol_value value(std::wstring_view name) { return xmlprotocol_value(find_or_append(name)); }
    bool has_attr(std::wstring_view name) const;

    // ---- child element readers ----
    void read_string(std::wstring_view name, std::wstring &target); // always assigns
    void read_uint64(std::wstring_view name, std::uint64_t &target);
    void read_uint(std::wstring_view name, std::uint32_t &target);
    void read_int(std::wstring_view name, std::int32_t &target);
    void read_ushort(std::wstring_view name, std::uint16_t &target);
    void read_uchar(std::wstring_view name, std::uint8_t &target);
    // "true" in any case or "1" is true, any other text false; unchanged without text.
    void read_bool(std::wstring_view name, bool &target);
    void read_string_set(std::wstring_view name, std::set<std::wstring> &target);

    // ---- own text and attributes ----
    std::wstring text() const; // first text/CDATA child of this element
    bool has_text() const;
    void read_attr_string(std::wstring_view name, std::wstring &target) const; // always assigns
    void read_attr_uint64(std::wstring_view name, std::uint64_t &target) const;
    void read_attr_uint(std::wstring_view name, std::uint32_t &target) const;
    void read_attr_int(std::wstring_view name, std::int32_t &target) const;
    // Flag attributes: "true" in any case is true, anything else (also "1")
    // false; missing or valueless leaves the target unchanged.
    void read_attr_flag(std::wstring_view name, bool &target) const;

    // ---- writers ----
    void write_string(std::wstring_view name, std::wstring_view value);
    void write_uint64(std::wstring_view name, std::uint64_t value);
    void write_int64(std::wstring_view name, std::int64_t value);
    void write_bool(std::wstring_view name, bool value);
    void write_attr_string(std::wstring_view name, std::wstring_view value);
    void write_attr_uint64(std::wstring_view name, std::uint64_t value);
    void write_attr_int64(std::wstring_view name, std::int64_t value);

    // ---- lists ----
    // Reads the "item" element children of this node's element into `list`, one
    // entry per item, in document order; readOne(itemNode, entry) fills an entry.
    // A container without any child node leaves the list as it was; children
    // that are not "item" elements are skipped.
    template <class List, class ReadOne> void read_item_list(List &list, ReadOne &&readOne)
    {
        if (!element_ || !element_.first_child())
            return;
        std::size_t n = 0;
        for (pugi::xml_node c = element_.child("item"); c; c = c.next_sibling("item"))
            ++n;
        list.resize(n);
        auto it = list.begin();
        for (pugi::xml_node c = element_.child("item"); c && it != list.end(); c = c.next_sibling("item"), ++it) {
            xmlprotocol_node item(c, version_);
            readOne(item, *it);
        }
    }

    // Reads a list element the way the LED data records count it: every child
    // node (elements of any name and text nodes alike) makes one entry. The
    // list is resized to that count (new entries default-made, surplus cut
    // from the end); then, from the first "item" child (appended when there
    // is none) over every following sibling node, each fills the next entry.
    // An element without any child node leaves the list as it was.
    template <class List, class ReadOne> void read_node_list(List &list, ReadOne &&readOne)
    {
        if (!element_ || !element_.first_child())
            return;
        std::size_t n = 0;
        for (pugi::xml_node c = element_.first_child(); c; c = c.next_sibling())
            ++n;
        pugi::xml_node first = element_.child("item");
        if (!first)
            first = element_.append_child("item");
        list.resize(n);
        auto it = list.begin();
        for (pugi::xml_node c = first; c && it != list.end(); c = c.next_sibling(), ++it) {
            xmlprotocol_node item(c, version_);
            readOne(item, *it);
        }
    }

private:
    std::uint32_t version_ = 0;
    pugi::xml_node element_;
    std::unique_ptr<pugi::xml_document> document_; // only a root node owns one
};

// Text forms shared by the readers (pugixml's conversions: blanks skipped,
// optional sign, 0x for hexadecimal, clamped to the target's range).
PLEXA_API bool TextIsTrueOrOne(const char *text);

} // namespace wire
