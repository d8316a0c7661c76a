// The writing side of the record XML: one handle type, `rr::Out`, through
// which every record writer of this library writes, either into a pugixml
// element (files, user-log details, tests, callers that still build a tree)
// or straight into UTF-16LE text (`rr::XmlStream`: answers and pushed
// messages, with no document tree in between).
//
// The streamed text is byte for byte what pugixml saves in raw mode without
// declaration: "<e a=\"v\"/>" for an element without content, the same
// escapes (attributes: '&', '<', '"' and control characters as "&#NN;";
// text: '&', '<', '>' and control characters but tab, line feed and return),
// a text ending at its first NUL. Unlike the tree, the stream refuses a text
// it cannot write as UTF-16 (a lone surrogate, a code point past U+10FFFF,
// broken UTF-8): that text is an error, never a broken frame. Inside a
// record opened with `XmlStream::Record` the error drops that record alone;
// elsewhere it fails the whole text.
//
// Writing order on a stream: an element's attributes come before its
// content, and once a writer goes back to an element above, the elements
// below it are closed. A write through a closed element's handle is a fault
// of the writer and fails the stream (`Failed`), so a writer that reaches
// back is caught by the tests that compare both forms.
//
// Where the text goes: a UTF-16 string, or the bytes of a frame buffer, as
// UTF-16LE (little-endian hosts write the characters in place; others
// through a text that is copied in at the end).
//
// Threads: an XmlStream and its handles belong to one thread.
#pragma once

#include <platform/export.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {
class CTVKStreamBuffer;
}

namespace rr {

class XmlStream;

class PLEXA_API Out {
public:
    Out() = default;
    // Writes into a pugixml element (implicit: every tree caller keeps working).
    Out(pugi::xml_node node) : node_(node) {}

    explicit operator bool() const { return stream_ ? true : static_cast<bool>(node_); }
    bool Streaming() const { return stream_ != nullptr; }

    // A new child element behind what the element holds.
    Out append_child(const char *name) const;
    // The named child: the existing one in a tree (appended when missing);
    // on a stream, always a new one (writers name each child once).
    Out Child(const char *name) const;

    // A child element that is one record of a list: on a stream, a text that
    // cannot be written inside it drops that child alone.
    void Record(const char *name, const std::function<void(Out)> &write) const;
    // `count` records of a list, one element `name` for each index in order:
    // what Record writes for index 0, 1, ... one after the other. On a
    // stream a long list is written by several threads at once, each into a
    // text of its own that is then copied in, in order; `write` is then
    // called on those threads, so it may read only what no one changes
    // meanwhile. The calling thread's secret mask holds on them too.
    void Records(const char *name, size_t count, const std::function<void(size_t, Out)> &write) const;

    // Attribute and text, from UTF-8 or from wide text (UTF-32 code points).
    void Attribute(const char *name, std::string_view utf8) const;
    void Attribute(const char *name, std::wstring_view text) const;
    // Text content; an empty text adds nothing.
    void Text(std::string_view utf8) const;
    void Text(std::wstring_view text) const;
    // A child element holding only this text: Child(name).Text(text) in one
    // step (on a stream the child is written whole and never stays open).
    void Leaf(const char *name, std::string_view utf8) const;
    void Leaf(const char *name, std::wstring_view text) const;

    // Runs a writer that only knows pugixml on this element: in a tree it gets
    // the element itself; on a stream a scratch element whose attributes and
    // children are then streamed here.
    void Tree(const std::function<void(pugi::xml_node)> &write) const;

    // The pugixml element (null on a stream).
    pugi::xml_node TreeNode() const { return node_; }

private:
    friend class XmlStream;
    Out(XmlStream *stream, uint64_t serial, uint32_t depth) : stream_(stream), serial_(serial), depth_(depth) {}

    mutable pugi::xml_node node_; // a handle: writing through it does not change the handle
    XmlStream *stream_ = nullptr;
    uint64_t serial_ = 0;
    uint32_t depth_ = 0;
};

class PLEXA_API XmlStream {
public:
    // Appends to `out` (which it does not own); the caller may reserve first.
    explicit XmlStream(std::u16string &out);
    // Appends UTF-16LE bytes straight to the frame behind the bytes already
    // in it, growing it by doubling (the caller may reserve first): an
    // answer is written once, with no text of its own to copy in. The
    // frame counts the bytes as they are written; after a failed stream it
    // may hold a part, which the caller takes back (CTVKStreamBuffer::Truncate).
    // A frame that cannot grow fails the stream and stays failed.
    explicit XmlStream(wire::CTVKStreamBuffer &frame);
    ~XmlStream();
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;

    // The root element (once).
    Out Root(const char *name);
    // Closes every open element; true when the text is whole and sound.
    bool Finish();

    bool Failed() const { return failed_; }
    // What failed first, for the log ("" while sound).
    const std::string &Error() const { return error_; }
    size_t DroppedRecords() const { return dropped_; }

    // Where the characters go: [cur, end) is the room left in the block
    // being written; `Grow` makes more (the escaping writers use it).
    struct Room {
        char16_t *cur = nullptr;
        char16_t *end = nullptr;
        XmlStream *owner = nullptr;
        void Push(char16_t c)
        {
            if (cur != end || owner->Grow(1))
                *cur++ = c;
        }
        // Room for `units` characters at once; false when the stream failed.
        bool Ensure(size_t units) { return size_t(end - cur) >= units || owner->Grow(units); }
    };

private:
    friend class Out;
    // An open element. Its name lies in `names_` (one block for every
    // open name, kept across elements: opening one copies its name there
    // without an allocation of its own, closing it writes it from there).
    struct Open {
        uint32_t nameAt = 0;
        uint32_t nameLength = 0;
        uint64_t serial = 0;
        bool startOpen = true; // "<name ..." written, '>' not yet
    };

    // False when the handle's element is no longer open; closes the elements
    // below it.
    bool Reach(const Out &o);
    bool ReachDeeper(const Out &o);
    // Counts an element as open, its start tag written as far as its name.
    void Push(const char *name, size_t length);
    std::string_view NameOf(const Open &e) const { return {names_.data() + e.nameAt, e.nameLength}; }
    void EndTop();
    void CloseStart(Open &e);
    Out OpenChild(const Out &parent, const char *name);
    // ' name="' written when the element still takes attributes.
    bool BeginAttr(const Out &o, const char *name);
    // The start tag closed when the element takes content.
    bool BeginContent(const Out &o);
    void Attr(const Out &o, const char *name, std::string_view utf8);
    void Attr(const Out &o, const char *name, std::wstring_view text);
    void Content(const Out &o, std::string_view utf8);
    void Content(const Out &o, std::wstring_view text);
    template <class Text> void Leaf(const Out &parent, const char *name, Text text);
    // A record's element: a text error inside `write` removes what it wrote
    // and counts the record as dropped instead of failing the stream.
    void Record(const Out &parent, const char *name, const std::function<void(Out)> &write);
    void Records(const Out &parent, const char *name, size_t count,
                 const std::function<void(size_t, Out)> &write);
    // Content that another stream wrote as the children of its root, copied
    // into the parent's element.
    void CopyContent(const Out &parent, std::u16string_view content, size_t dropped);
    void TextError();
    void Fault(const char *what);
    void CopyTree(const Out &target, pugi::xml_node from);

    // The text's target: more room for at least `units` characters; false
    // (and the stream failed) when there is none.
    bool Grow(size_t units);
    // Characters written so far, and going back to such a count.
    size_t Written() const { return size_t(room_.cur - base_); }
    void Rewind(size_t units);
    // Counts what was written as the target's own (the text's length, the
    // frame's bytes in use).
    void Settle();

    std::u16string *text_ = nullptr;
    wire::CTVKStreamBuffer *frame_ = nullptr;
    std::u16string own_;       // the text copied into a frame that cannot be written in place
    size_t start_ = 0;         // what the target held before: characters of text_, bytes of frame_
    size_t committed_ = 0;     // characters the frame already counts in use
    char16_t *base_ = nullptr; // the stream's first character in the current block
    Room room_;
    std::vector<Open> open_;
    std::string names_; // the open elements' names, one after the other
    uint64_t serial_ = 0;
    bool failed_ = false;
    bool textError_ = false;
    int recordDepth_ = 0;
    size_t dropped_ = 0;
    std::string error_;
};

} // namespace rr
