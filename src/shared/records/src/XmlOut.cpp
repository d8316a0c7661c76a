// The record writers' output handle and the UTF-16LE stream (see XmlOut.h).
#include <QSV_ResourceRecords/XmlOut.h>

#include "XmlValue_p.h"

#include <sstream>

namespace rr {

namespace {

// The escapes of pugixml's raw save: attributes take '"', '&', '<' and every
// control character; text takes '&', '<', '>' and the control characters but
// tab, line feed and carriage return. A control character is "&#NN;" with two
// decimal digits.
enum class Ctx { Attr, Text, Raw };

inline void Put(std::u16string &out, const char *ascii)
{
    while (*ascii)
        out.push_back(static_cast<char16_t>(*ascii++));
}

// One code point; false when UTF-16 cannot carry it.
inline bool PutCodePoint(std::u16string &out, char32_t cp, Ctx ctx)
{
    if (cp < 0x80 && ctx == Ctx::Raw) {
        out.push_back(static_cast<char16_t>(cp));
        return true;
    }
    if (cp < 0x80) {
        switch (cp) {
        case '&': Put(out, "&amp;"); return true;
        case '<': Put(out, "&lt;"); return true;
        case '>':
            if (ctx == Ctx::Text)
                Put(out, "&gt;");
            else
                out.push_back(u'>');
            return true;
        case '"':
            if (ctx == Ctx::Attr)
                Put(out, "&quot;");
            else
                out.push_back(u'"');
            return true;
        default: break;
        }
        if (cp < 32 && (ctx == Ctx::Attr || (cp != '\t' && cp != '\n' && cp != '\r'))) {
            const char16_t entity[] = {u'&', u'#', char16_t(u'0' + cp / 10), char16_t(u'0' + cp % 10), u';'};
            out.append(entity, 5);
            return true;
        }
        out.push_back(static_cast<char16_t>(cp));
        return true;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return true;
    }
    if (cp > 0x10FFFF)
        return false;
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    return true;
}

// Wide text up to its first NUL (the tree keeps a text as a C string).
bool PutWide(std::u16string &out, std::wstring_view text, Ctx ctx)
{
    for (wchar_t c : text) {
        if (c == 0)
            break;
        if (!PutCodePoint(out, static_cast<char32_t>(c), ctx))
            return false;
    }
    return true;
}

// UTF-8 up to its first NUL; false on a broken or overlong sequence or a
// code point UTF-16 cannot carry.
bool PutUtf8(std::u16string &out, std::string_view text, Ctx ctx)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c == 0)
            break;
        if (c < 0x80) {
            PutCodePoint(out, c, ctx);
            ++p;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < least || !PutCodePoint(out, cp, ctx))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

// --- Out ----------------------------------------------------------------------------

Out Out::append_child(const char *name) const
{
    if (stream_)
        return stream_->OpenChild(*this, name);
    return node_ ? Out(node_.append_child(name)) : Out();
}

Out Out::Child(const char *name) const
{
    if (stream_)
        return stream_->OpenChild(*this, name);
    if (!node_)
        return Out();
    pugi::xml_node c = node_.child(name);
    return Out(c ? c : node_.append_child(name));
}

void Out::Record(const char *name, const std::function<void(Out)> &write) const
{
    if (stream_)
        stream_->Record(*this, name, write);
    else if (node_)
        write(Out(node_.append_child(name)));
}

void Out::Attribute(const char *name, std::string_view utf8) const
{
    if (stream_)
        stream_->Attr(*this, name, utf8);
    else if (node_)
        node_.append_attribute(name).set_value(std::string(utf8).c_str());
}

void Out::Attribute(const char *name, std::wstring_view text) const
{
    if (stream_)
        stream_->Attr(*this, name, text);
    else if (node_)
        node_.append_attribute(name).set_value(U8(std::wstring(text)).c_str());
}

void Out::Text(std::string_view utf8) const
{
    if (utf8.empty())
        return;
    if (stream_)
        stream_->Content(*this, utf8);
    else if (node_)
        node_.append_child(pugi::node_pcdata).set_value(std::string(utf8).c_str());
}

void Out::Text(std::wstring_view text) const
{
    if (text.empty())
        return;
    if (stream_) {
        stream_->Content(*this, text);
        return;
    }
    if (!node_)
        return;
    node_.append_child(pugi::node_pcdata).set_value(U8(std::wstring(text)).c_str());
}

void Out::Tree(const std::function<void(pugi::xml_node)> &write) const
{
    if (!stream_) {
        if (node_)
            write(node_);
        return;
    }
    pugi::xml_document scratch;
    pugi::xml_node e = scratch.append_child("scratch");
    write(e);
    stream_->CopyTree(*this, e);
}

// --- XmlStream -----------------------------------------------------------------------

Out XmlStream::Root(const char *name)
{
    if (!open_.empty() || serial_ != 0) {
        Fault("a second root");
        return Out();
    }
    out_.push_back(u'<');
    Put(out_, name);
    open_.push_back({name, ++serial_, true});
    return Out(this, serial_, 0);
}

bool XmlStream::Finish()
{
    while (!open_.empty())
        EndTop();
    return !failed_;
}

void XmlStream::Record(const Out &parent, const char *name, const std::function<void(Out)> &write)
{
    if (!Reach(parent))
        return;
    const size_t bytes = out_.size();
    const size_t depth = open_.size();
    const bool startOpen = open_.back().startOpen;
    const bool outerError = textError_;
    textError_ = false;
    ++recordDepth_;
    write(OpenChild(parent, name));
    --recordDepth_;
    if (textError_ && !failed_) {
        if (open_.size() < depth) {
            Fault("a record closed an element above it");
        } else {
            out_.resize(bytes);
            open_.resize(depth);
            open_.back().startOpen = startOpen;
            ++dropped_;
        }
    }
    textError_ = outerError;
}

bool XmlStream::Reach(const Out &o)
{
    if (failed_)
        return false;
    if (o.depth_ >= open_.size() || open_[o.depth_].serial != o.serial_) {
        Fault("write through an element already closed");
        return false;
    }
    while (open_.size() > o.depth_ + 1)
        EndTop();
    return true;
}

void XmlStream::EndTop()
{
    Open &e = open_.back();
    if (e.startOpen) {
        out_.push_back(u'/');
        out_.push_back(u'>');
    } else {
        out_.push_back(u'<');
        out_.push_back(u'/');
        Put(out_, e.name.c_str());
        out_.push_back(u'>');
    }
    open_.pop_back();
}

void XmlStream::CloseStart(Open &e)
{
    if (e.startOpen) {
        out_.push_back(u'>');
        e.startOpen = false;
    }
}

Out XmlStream::OpenChild(const Out &parent, const char *name)
{
    if (!Reach(parent))
        return Out();
    CloseStart(open_.back());
    out_.push_back(u'<');
    Put(out_, name);
    open_.push_back({name, ++serial_, true});
    return Out(this, serial_, static_cast<uint32_t>(open_.size() - 1));
}

bool XmlStream::BeginAttr(const Out &o, const char *name)
{
    if (!Reach(o))
        return false;
    if (!open_.back().startOpen) {
        Fault((std::string("attribute ") + name + " after content").c_str());
        return false;
    }
    out_.push_back(u' ');
    Put(out_, name);
    out_.push_back(u'=');
    out_.push_back(u'"');
    return true;
}

bool XmlStream::BeginContent(const Out &o)
{
    if (!Reach(o))
        return false;
    CloseStart(open_.back());
    return true;
}

void XmlStream::Attr(const Out &o, const char *name, std::string_view utf8)
{
    if (!BeginAttr(o, name))
        return;
    if (!PutUtf8(out_, utf8, Ctx::Attr))
        TextError();
    out_.push_back(u'"');
}

void XmlStream::Attr(const Out &o, const char *name, std::wstring_view text)
{
    if (!BeginAttr(o, name))
        return;
    if (!PutWide(out_, text, Ctx::Attr))
        TextError();
    out_.push_back(u'"');
}

void XmlStream::Content(const Out &o, std::string_view utf8)
{
    if (utf8.empty() || utf8.front() == '\0' || !BeginContent(o))
        return;
    if (!PutUtf8(out_, utf8, Ctx::Text))
        TextError();
}

void XmlStream::Content(const Out &o, std::wstring_view text)
{
    if (text.empty() || text.front() == L'\0' || !BeginContent(o))
        return;
    if (!PutWide(out_, text, Ctx::Text))
        TextError();
}

void XmlStream::TextError()
{
    if (recordDepth_ > 0)
        textError_ = true;
    else
        Fault("a text UTF-16 cannot carry");
}

void XmlStream::Fault(const char *what)
{
    if (!failed_)
        error_ = std::string(what) + (open_.empty() ? std::string() : " in <" + open_.back().name + ">");
    failed_ = true;
}

void XmlStream::CopyTree(const Out &target, pugi::xml_node from)
{
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute())
        Attr(target, a.name(), std::string_view(a.value()));
    for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_element: CopyTree(OpenChild(target, c.name()), c); break;
        case pugi::node_pcdata: Content(target, std::string_view(c.value())); break;
        default: {
            // CDATA, comments and the like: as the tree saves them.
            if (!BeginContent(target))
                return;
            std::ostringstream raw;
            c.print(raw, "", pugi::format_raw, pugi::encoding_utf8);
            const std::string text = raw.str();
            // Copied as it stands: the tree's own escaping is in the text.
            if (!PutUtf8(out_, text, Ctx::Raw))
                TextError();
            break;
        }
        }
    }
}

} // namespace rr
