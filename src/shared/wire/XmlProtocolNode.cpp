// The XML node wrapper over pugixml.
#include <QSV_Wire/XmlProtocolNode.h>

#include <plexa_os/AtomicFile.h>

#include <sstream>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <cstring>
#include <strings.h>

namespace wire {

namespace {

// Raw output has no indentation or line breaks, and without a declaration the saved text starts at
// the document's own content.
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

std::string Name(std::wstring_view name) { return shared::UTF16ToUTF8(name.data(), name.size()); }
std::string Utf8Of(std::wstring_view text) { return shared::UTF16ToUTF8(text.data(), text.size()); }

// pugixml returns an empty string, not null, for an element without text, so strlen is valid here.
std::wstring TextOf(const pugi::xml_text &t) { return shared::UTF8ToUTF16(t.get(), std::strlen(t.get())); }

} // namespace

// Letter case is ignored for "true". Null, an empty string, "yes" and text with surrounding blanks
// all give false.
bool TextIsTrueOrOne(const char *text)
{
    return text && (strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
}

// ---------------------------------------------------------------- value

void xmlprotocol_value::set_text(std::wstring_view text)
{
    if (!element_)
        return;
    // A text node is added after whatever the element already holds; earlier text is not replaced.
    element_.append_child(pugi::node_pcdata).set_value(Utf8Of(text).c_str());
}

void xmlprotocol_value::read_int64(std::int64_t &target) const
{
    // The handle tests false when the element has no text, so target keeps the default its caller
    // put there.
    if (pugi::xml_text t = element_.text())
        target = t.as_llong(0);
}

void xmlprotocol_value::read_uint64(std::uint64_t &target) const
{
    if (pugi::xml_text t = element_.text())
        target = t.as_ullong(0);
}

// ---------------------------------------------------------------- node: documents

xmlprotocol_node::xmlprotocol_node() = default;
// The document lives on the heap and a move passes on only its pointer, so element_ and handles
// held by child nodes keep pointing at the same tree.
xmlprotocol_node::xmlprotocol_node(xmlprotocol_node &&) noexcept = default;
xmlprotocol_node &xmlprotocol_node::operator=(xmlprotocol_node &&) noexcept = default;
xmlprotocol_node::~xmlprotocol_node() = default;

// Replaces any earlier document, which ends the life of every node wrapper obtained from it.
// version_ mirrors the attribute written here, because child() hands it on.
void xmlprotocol_node::create_root(std::wstring_view name)
{
    document_ = std::make_unique<pugi::xml_document>();
    element_ = document_->append_child(Name(name).c_str());
    element_.append_attribute("version").set_value(1u);
    version_ = 1;
}

// Parses UTF-16LE bytes; an odd last byte is cut off as half a unit. Null or empty input leaves an
// empty document and a null element_. version_ keeps its former value when the root has no version
// attribute.
void xmlprotocol_node::load(const void *text, std::size_t bytes)
{
    document_ = std::make_unique<pugi::xml_document>();
    bytes &= ~std::size_t(1);
    if (text && bytes)
        document_->load_buffer(text, bytes, pugi::parse_default, pugi::encoding_utf16_le);
    element_ = document_->document_element();
    if (pugi::xml_attribute v = element_.attribute("version"))
        version_ = v.as_uint(0);
}

bool xmlprotocol_node::load_file(const std::filesystem::path &file)
{
    document_ = std::make_unique<pugi::xml_document>();
    // The old handle pointed into the document just replaced, so it is cleared before the early
    // return can leave it behind.
    element_ = pugi::xml_node();
    if (!document_->load_file(file.c_str(), pugi::parse_default, pugi::encoding_auto))
        return false;
    element_ = document_->document_element();
    if (pugi::xml_attribute v = element_.attribute("version"))
        version_ = v.as_uint(0);
    // A file that parses but has no root element also counts as a failure.
    return bool(element_);
}

bool xmlprotocol_node::save_file(const std::filesystem::path &file) const
{
    std::ostringstream text;
    if (document_) {
        // Without format_no_declaration, pugixml writes the XML declaration itself when it saves a
        // document. Printing a single element does not, hence the literal in the next branch.
        document_->save(text, "", pugi::format_raw, pugi::encoding_utf8);
    } else if (element_) {
        text << "<?xml version=\"1.0\"?>";
        element_.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    } else {
        return false;
    }
    // The text is complete in memory before the file is touched.
    return plexa::os::WriteFileAtomic(file, text.str());
}

// A node that owns a document writes all of it; one that only refers to an element writes that
// subtree. With neither, nothing is written.
void xmlprotocol_node::save(pugi::xml_writer &writer) const
{
    if (document_)
        document_->save(writer, "", kSaveFlags, pugi::encoding_utf16_le);
    else if (element_)
        element_.print(writer, "", kSaveFlags, pugi::encoding_utf16_le);
}

// Appends the XML behind what the buffer already holds, such as a header from AppendHeader; the
// body length is set later by FinishPacket. On failure the pieces already appended stay in the
// buffer until it is truncated or reset.
bool xmlprotocol_node::save_to_packet(CTVKStreamBuffer &buffer) const
{
    xmlprotocol_string_writer writer(&buffer);
    save(writer);
    // pugixml's writer interface returns nothing, so a failed append shows only in these flags
    // after the save.
    return !writer.Failed() && !buffer.Failed();
}

void xmlprotocol_node::save_to_u16string(std::u16string &text) const
{
    xml_bytes_writer w;
    save(w);
    text.assign(w.bytes.size() / 2, u'\0');
    // The low byte comes first whatever the host: 3D D8 gives 0xD83D.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(std::uint8_t(w.bytes[2 * i]) | (std::uint8_t(w.bytes[2 * i + 1]) << 8));
}

void xmlprotocol_node::save_to_string(std::wstring &text) const
{
    xml_bytes_writer w;
    if (document_)
        document_->save(w, "", kSaveFlags, pugi::encoding_utf8);
    else if (element_)
        element_.print(w, "", kSaveFlags, pugi::encoding_utf8);
    text = shared::UTF8ToUTF16(w.bytes);
}

// ---------------------------------------------------------------- navigation

pugi::xml_node xmlprotocol_node::find_or_append(std::wstring_view name)
{
    // A null element yields a null child, and pugixml calls on null handles do nothing, so readers
    // and writers need no check of their own.
    if (!element_)
        return {};
    const std::string n = Name(name);
    // With several children of one name, the first is taken.
    pugi::xml_node c = element_.child(n.c_str());
    if (!c)
        c = element_.append_child(n.c_str());
    return c;
}

// The result refers into this node's tree without owning it, so it must not outlive the document
// or a later load. A missing child is created.
xmlprotocol_node xmlprotocol_node::child(std::wstring_view name)
{
    return xmlprotocol_node(find_or_append(name), version_);
}

bool xmlprotocol_node::has_attr(std::wstring_view name) const { return bool(element_.attribute(Name(name).c_str())); }

// ---------------------------------------------------------------- child readers

void xmlprotocol_node::read_string(std::wstring_view name, std::wstring &target)
{
    // Unlike the number readers, this always overwrites target: a missing or empty child makes it
    // empty.
    target = TextOf(find_or_append(name).text());
}

void xmlprotocol_node::read_uint64(std::wstring_view name, std::uint64_t &target)
{
    // A missing child is appended empty and so has no text, which leaves target at the caller's
    // default. The other number readers work the same way.
    if (pugi::xml_text t = find_or_append(name).text())
        target = t.as_ullong(0);
}

void xmlprotocol_node::read_uint(std::wstring_view name, std::uint32_t &target)
{
    if (pugi::xml_text t = find_or_append(name).text())
        target = t.as_uint(0);
}

void xmlprotocol_node::read_int(std::wstring_view name, std::int32_t &target)
{
    if (pugi::xml_text t = find_or_append(name).text())
        target = t.as_int(0);
}

void xmlprotocol_node::read_ushort(std::wstring_view name, std::uint16_t &target)
{
    if (pugi::xml_text t = find_or_append(name).text())
        target = std::uint16_t(t.as_uint(0));
}

void xmlprotocol_node::read_uchar(std::wstring_view name, std::uint8_t &target)
{
    if (pugi::xml_text t = find_or_append(name).text())
        target = std::uint8_t(t.as_uint(0));
}

void xmlprotocol_node::read_bool(std::wstring_view name, bool &target)
{
    pugi::xml_text t = find_or_append(name).text();
    // Empty text leaves target alone; any other text sets it, so "0" or "no" gives false.
    if (t && *t.get())
        target = TextIsTrueOrOne(t.get());
}

void xmlprotocol_node::read_string_set(std::wstring_view name, std::set<std::wstring> &target)
{
    pugi::xml_node c = find_or_append(name);
    if (!c.first_child())
        return;
    // Items are added to what target already holds, and equal texts collapse into one entry. An
    // item without text adds an empty string.
    for (pugi::xml_node item = c.child("item"); item; item = item.next_sibling("item"))
        target.insert(TextOf(item.text()));
}

// ---------------------------------------------------------------- own text and attributes

std::wstring xmlprotocol_node::text() const { return TextOf(element_.text()); }

bool xmlprotocol_node::has_text() const { return bool(element_.text()); }

void xmlprotocol_node::read_attr_string(std::wstring_view name, std::wstring &target) const
{
    // An absent attribute reads as an empty value and clears target, whereas the numeric attribute
    // readers leave it unchanged.
    target = shared::UTF8ToUTF16(std::string(element_.attribute(Name(name).c_str()).value()));
}

void xmlprotocol_node::read_attr_uint64(std::wstring_view name, std::uint64_t &target) const
{
    if (pugi::xml_attribute a = element_.attribute(Name(name).c_str()))
        target = a.as_ullong(0);
}

void xmlprotocol_node::read_attr_uint(std::wstring_view name, std::uint32_t &target) const
{
    if (pugi::xml_attribute a = element_.attribute(Name(name).c_str()))
        target = a.as_uint(0);
}

void xmlprotocol_node::read_attr_int(std::wstring_view name, std::int32_t &target) const
{
    if (pugi::xml_attribute a = element_.attribute(Name(name).c_str()))
        target = a.as_int(0);
}

void xmlprotocol_node::read_attr_flag(std::wstring_view name, bool &target) const
{
    pugi::xml_attribute a = element_.attribute(Name(name).c_str());
    // Only "true", in any letter case, sets the flag; "1" gives false here, unlike in read_bool.
    if (a && *a.value())
        target = strcasecmp(a.value(), "true") == 0;
}

// ---------------------------------------------------------------- writers

void xmlprotocol_node::write_string(std::wstring_view name, std::wstring_view value)
{
    pugi::xml_node c = find_or_append(name);
    // Text is appended to an existing child, so each name should be written once: "5" and then "7"
    // would be saved as "57".
    if (c)
        c.append_child(pugi::node_pcdata).set_value(Utf8Of(value).c_str());
}

void xmlprotocol_node::write_uint64(std::wstring_view name, std::uint64_t value)
{
    write_string(name, shared::DecimalText16(value));
}

void xmlprotocol_node::write_int64(std::wstring_view name, std::int64_t value)
{
    write_string(name, shared::DecimalText16(value));
}

void xmlprotocol_node::write_bool(std::wstring_view name, bool value)
{
    write_string(name, value ? L"true" : L"false");
}

void xmlprotocol_node::write_attr_string(std::wstring_view name, std::wstring_view value)
{
    if (!element_)
        return;
    // No existing attribute is looked up, so a second call with the same name adds another one,
    // while the readers find the first.
    element_.append_attribute(Name(name).c_str()).set_value(Utf8Of(value).c_str());
}

void xmlprotocol_node::write_attr_uint64(std::wstring_view name, std::uint64_t value)
{
    write_attr_string(name, shared::DecimalText16(value));
}

void xmlprotocol_node::write_attr_int64(std::wstring_view name, std::int64_t value)
{
    write_attr_string(name, shared::DecimalText16(value));
}

} // namespace wire
