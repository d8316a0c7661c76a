// The record writers' output handle and the UTF-16LE stream (see XmlOut.h).
#include <QSV_ResourceRecords/XmlOut.h>

#include "XmlValue_p.h"

#include <QSV_Wire/StreamBuffer.h>
#include <plexa_os/SysCalls.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <type_traits>

namespace rr {

namespace {

// The escapes of pugixml's raw save: attributes take '"', '&', '<' and every
// control character; text takes '&', '<', '>' and the control characters but
// tab, line feed and carriage return. A control character is "&#NN;" with two
// decimal digits.
enum class Ctx { Attr, Text, Raw };

using Room = XmlStream::Room;

// Element and attribute names and the escapes, written with one room check
// for the whole text (names go out several times per record).
inline char16_t *Widen(char16_t *to, const char *ascii, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<char16_t>(ascii[i]);
    return to + n;
}

inline void Put(Room &out, const char *ascii, size_t n)
{
    if (!out.Ensure(n))
        return; // the stream has failed: nothing more is written
    out.cur = Widen(out.cur, ascii, n);
}

inline void Put(Room &out, const char *ascii) { Put(out, ascii, std::strlen(ascii)); }

// "<name" of a child, behind its parent's start tag (closed first when it
// still takes attributes).
inline void PutStartTag(Room &out, bool &parentStartOpen, const char *name, size_t n)
{
    if (out.Ensure(n + 2)) {
        char16_t *w = out.cur;
        if (parentStartOpen)
            *w++ = u'>';
        *w++ = u'<';
        out.cur = Widen(w, name, n);
    }
    parentStartOpen = false;
}

inline void PutEndTag(Room &out, const char *name, size_t n)
{
    if (!out.Ensure(n + 3))
        return;
    char16_t *w = out.cur;
    *w++ = u'<';
    *w++ = u'/';
    w = Widen(w, name, n);
    *w++ = u'>';
    out.cur = w;
}

// True for a character below the surrogates that is written as it is in
// every context: nothing at or above '?' but the surrogates needs an escape,
// and below it only the controls, '"', '&', '<' and '>' do.
inline bool Plain(char32_t cp)
{
    if (cp > 0x3E)
        return cp < 0xD800;
    return cp >= 0x20 && cp != '"' && cp != '&' && cp != '<' && cp != '>';
}

// One code point; false when UTF-16 cannot carry it.
inline bool PutCodePoint(Room &out, char32_t cp, Ctx ctx)
{
    if (cp < 0x80 && ctx == Ctx::Raw) {
        out.Push(static_cast<char16_t>(cp));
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
                out.Push(u'>');
            return true;
        case '"':
            if (ctx == Ctx::Attr)
                Put(out, "&quot;");
            else
                out.Push(u'"');
            return true;
        default: break;
        }
        if (cp < 32 && (ctx == Ctx::Attr || (cp != '\t' && cp != '\n' && cp != '\r'))) {
            out.Push(u'&');
            out.Push(u'#');
            out.Push(char16_t(u'0' + cp / 10));
            out.Push(char16_t(u'0' + cp % 10));
            out.Push(u';');
            return true;
        }
        out.Push(static_cast<char16_t>(cp));
        return true;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;
    if (cp < 0x10000) {
        out.Push(static_cast<char16_t>(cp));
        return true;
    }
    if (cp > 0x10FFFF)
        return false;
    cp -= 0x10000;
    out.Push(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.Push(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    return true;
}

// Wide text up to its first NUL (the tree keeps a text as a C string). Runs
// of plain characters are copied into room made once for the rest of the
// text, with no bound check per character; the rest goes one at a time.
bool PutWide(Room &out, std::wstring_view text, Ctx ctx)
{
    const wchar_t *p = text.data();
    const wchar_t *const end = p + text.size();
    while (p < end) {
        if (!out.Ensure(size_t(end - p)))
            return true; // the stream has failed: nothing more is written
        char16_t *w = out.cur;
        while (p < end && Plain(static_cast<char32_t>(*p)))
            *w++ = static_cast<char16_t>(*p++);
        out.cur = w;
        if (p == end)
            break;
        const auto cp = static_cast<char32_t>(*p++);
        if (cp == 0)
            break;
        if (!PutCodePoint(out, cp, ctx))
            return false;
    }
    return true;
}

// UTF-8 up to its first NUL; false on a broken or overlong sequence or a
// code point UTF-16 cannot carry.
bool PutUtf8(Room &out, std::string_view text, Ctx ctx)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // A run of plain ASCII goes straight into room made for the rest
        // (never more UTF-16 units than UTF-8 bytes).
        if (*p < 0x80 && *p != 0 && (Plain(*p) || ctx == Ctx::Raw)) {
            if (!out.Ensure(size_t(end - p)))
                return true; // the stream has failed: nothing more is written
            char16_t *w = out.cur;
            while (p < end && *p < 0x80 && *p != 0 && (Plain(*p) || ctx == Ctx::Raw))
                *w++ = static_cast<char16_t>(*p++);
            out.cur = w;
            continue;
        }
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

// A block of several MiB asks for huge pages before it is written: the
// profile of a 100,000-signal answer showed the first touch of each 4 KiB
// page (a page fault apiece) above the writing itself.
void AdviseLargeBlock(void *block, std::size_t bytes)
{
    constexpr std::size_t kLarge = std::size_t(4) << 20;
    if (bytes >= kLarge)
        plexa::os::AdviseHugePages(block, bytes);
}

bool StreamIntoFrame(wire::CTVKStreamBuffer &frame, const char *root, const std::function<void(Out)> &write)
{
    const auto start = static_cast<std::uint32_t>(frame.GetBufferSize());
    bool written = false;
    try {
        XmlStream stream(frame);
        write(stream.Root(root));
        written = stream.Finish();
    } catch (...) {
        written = false;
    }
    if (!written && !frame.Failed())
        frame.Truncate(start);
    return written && !frame.Failed();
}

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

void Out::Records(const char *name, size_t count, const std::function<void(size_t, Out)> &write) const
{
    if (stream_) {
        stream_->Records(*this, name, count, write);
        return;
    }
    if (!node_)
        return;
    for (size_t i = 0; i < count; ++i)
        write(i, Out(node_.append_child(name)));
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

void Out::Leaf(const char *name, std::string_view utf8) const
{
    if (stream_)
        stream_->Leaf(*this, name, utf8);
    else if (Out c = Child(name))
        c.Text(utf8);
}

void Out::Leaf(const char *name, std::wstring_view text) const
{
    if (stream_)
        stream_->Leaf(*this, name, text);
    else if (Out c = Child(name))
        c.Text(text);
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

// Answers nest a few levels deep: room for them at once, so the open-element
// stack of a short answer (the version query, a status) is allocated once
// instead of growing one level at a time.
constexpr std::size_t kStreamUsualDepth = 8;

XmlStream::XmlStream(std::u16string &out) : text_(&out), start_(out.size())
{
    room_.owner = this;
    open_.reserve(kStreamUsualDepth);
    names_.reserve(kStreamUsualDepth * 16);
}

XmlStream::XmlStream(wire::CTVKStreamBuffer &frame) : frame_(&frame), start_(frame.GetBufferSize())
{
    room_.owner = this;
    open_.reserve(kStreamUsualDepth);
    names_.reserve(kStreamUsualDepth * 16);
    // In place only where the characters' bytes are the wire's bytes, at an
    // even offset; elsewhere through a text appended at the end.
    if (std::endian::native != std::endian::little || start_ % 2 != 0)
        text_ = &own_;
}

XmlStream::~XmlStream()
{
    if (text_ && text_ != &own_)
        Settle();
}

bool XmlStream::Grow(size_t units)
{
    if (failed_)
        return false;
    const size_t used = Written();
    if (text_) {
        const size_t start = text_ == &own_ ? 0 : start_;
        const size_t size = std::max({start + used + units, text_->size() * 2, start + 256});
        text_->resize(size);
        base_ = text_->data() + start;
    } else {
        // The frame counts what is written before it may move it.
        frame_->Advance(static_cast<std::uint32_t>((used - committed_) * 2));
        committed_ = used;
        const std::uint8_t *before = frame_->GetBuffer();
        if (!frame_->Room(std::uint64_t(units) * 2)) {
            Fault("the frame cannot grow");
            return false;
        }
        std::uint8_t *block = frame_->GetBuffer();
        if (block != before)
            AdviseLargeBlock(block + frame_->GetBufferSize(), frame_->Capacity() - frame_->GetBufferSize());
        base_ = reinterpret_cast<char16_t *>(block + start_);
        room_.end = base_ + (frame_->Capacity() - start_) / 2;
        room_.cur = base_ + used;
        return true;
    }
    room_.cur = base_ + used;
    room_.end = text_->data() + text_->size();
    return true;
}

void XmlStream::Rewind(size_t units)
{
    room_.cur = base_ + units;
    if (frame_ && !text_ && committed_ > units) {
        frame_->Truncate(static_cast<std::uint32_t>(start_ + units * 2));
        committed_ = units;
    }
}

void XmlStream::Settle()
{
    const size_t used = Written();
    if (text_) {
        const size_t start = text_ == &own_ ? 0 : start_;
        text_->resize(start + used);
        base_ = text_->data() + start;
        room_.cur = room_.end = base_ + used;
    } else if (frame_) {
        frame_->Advance(static_cast<std::uint32_t>((used - committed_) * 2));
        committed_ = used;
    }
}

Out XmlStream::Root(const char *name)
{
    if (!open_.empty() || serial_ != 0) {
        Fault("a second root");
        return Out();
    }
    const size_t n = std::strlen(name);
    if (room_.Ensure(n + 1)) {
        *room_.cur++ = u'<';
        room_.cur = Widen(room_.cur, name, n);
    }
    Push(name, n);
    return Out(this, serial_, 0);
}

void XmlStream::Push(const char *name, size_t length)
{
    const auto at = static_cast<uint32_t>(names_.size());
    names_.append(name, length);
    open_.push_back({at, static_cast<uint32_t>(length), ++serial_, true});
}

bool XmlStream::Finish()
{
    while (!open_.empty())
        EndTop();
    Settle();
    if (!failed_ && frame_ && text_ == &own_) {
        if (!frame_->AppendUtf16(own_))
            Fault("the frame cannot grow");
        own_.clear();
    }
    return !failed_;
}

void XmlStream::Record(const Out &parent, const char *name, const std::function<void(Out)> &write)
{
    if (!Reach(parent))
        return;
    const size_t written = Written();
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
            Rewind(written);
            open_.resize(depth);
            open_.back().startOpen = startOpen;
            names_.resize(open_.back().nameAt + open_.back().nameLength);
            ++dropped_;
        }
    }
    textError_ = outerError;
}

namespace {

// Below this many records a list is written on the calling thread: starting
// a thread costs about what a few thousand records take to write.
constexpr size_t kParallelRecords = 8192;
constexpr size_t kRecordsPerWriter = 4096;
constexpr unsigned kMaxWriters = 4;
constexpr size_t kSampleRecords = 256;

// The blocks of the writers of the last large list, kept for the next one
// (at most one per writer but the caller's): a fresh block of a list of
// 100,000 records is megabytes the kernel fills with zeros as each page is
// first written, which cost more of such a list than any one field's
// writing. A session keeps its own reply block across replies for the same
// reason.
class SharePool {
public:
    wire::CTVKStreamBuffer *Take()
    {
        {
            std::lock_guard lock(mutex_);
            if (count_ > 0)
                return std::exchange(kept_[--count_], nullptr);
        }
        return new wire::CTVKStreamBuffer();
    }
    void Give(wire::CTVKStreamBuffer *frame)
    {
        if (frame->Exclusive() && frame->Capacity() <= kLargestKeptBytes) {
            frame->Reset();
            std::lock_guard lock(mutex_);
            if (count_ < kKept) {
                kept_[count_++] = frame;
                return;
            }
        }
        frame->Release();
    }

private:
    static constexpr size_t kKept = kMaxWriters - 1;
    // A block of a list far larger than usual goes back to the system.
    static constexpr std::uint32_t kLargestKeptBytes = 64u << 20;
    std::mutex mutex_;
    wire::CTVKStreamBuffer *kept_[kKept] = {};
    size_t count_ = 0;
};

SharePool &Pool()
{
    // Never destroyed: a writer may give a block back while the library's
    // statics are torn down at exit.
    static SharePool *pool = new SharePool();
    return *pool;
}

// What one writer thread wrote: its records as the children of a root of
// its own, whose tags are cut off when the text is copied in. It is written
// into a frame block rather than a text: the block grows without filling
// what it adds, and a large one asks for huge pages, as an answer's does.
struct Share {
    Share() : frame(Pool().Take()) {}
    ~Share() { Pool().Give(frame); }
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;
    std::u16string_view Text() const
    {
        return {reinterpret_cast<const char16_t *>(frame->GetBuffer()), frame->GetBufferSize() / 2};
    }
    wire::CTVKStreamBuffer *frame;
    size_t dropped = 0;
    bool sound = false;
    std::string error;
};

constexpr char16_t kShareOpen[] = u"<s>";
constexpr char16_t kShareClose[] = u"</s>";

std::u16string_view ShareContent(std::u16string_view t)
{
    const std::u16string_view open(kShareOpen), close(kShareClose);
    if (t.size() < open.size() + close.size() || t.substr(0, open.size()) != open ||
        t.substr(t.size() - close.size()) != close)
        return {}; // "<s/>": no record
    return t.substr(open.size(), t.size() - open.size() - close.size());
}

} // namespace

void XmlStream::Records(const Out &parent, const char *name, size_t count,
                        const std::function<void(size_t, Out)> &write)
{
    // One writer, this thread, for a short list (or a machine of one core).
    const size_t writers =
        count < kParallelRecords
            ? 1
            : std::max<size_t>(1, std::min<size_t>({kMaxWriters, size_t(plexa::os::UsableCpuCount()),
                                                    count / kRecordsPerWriter}));
    const size_t per = (count + writers - 1) / writers;
    std::vector<Share> shares(writers - 1);
    const bool masked = ScopedSecretMask::Active();
    auto writeShare = [&](size_t w) {
        Share &share = shares[w - 1];
        try {
            std::optional<ScopedSecretMask> mask;
            if (masked)
                mask.emplace();
            XmlStream own(*share.frame);
            Out root = own.Root("s");
            const size_t begin = w * per, end = std::min(count, (w + 1) * per);
            for (size_t i = begin; i < end; ++i) {
                root.Record(name, [&](Out o) { write(i, o); });
                // Room for the whole share at once, from the size of its
                // first records: one block faulted in as huge pages instead
                // of every doubling's.
                if (i == begin + kSampleRecords)
                    own.room_.Ensure(own.Written() / kSampleRecords * (end - i) / 16 * 17);
            }
            share.sound = own.Finish();
            share.dropped = own.DroppedRecords();
            share.error = own.Error();
        } catch (const std::exception &e) {
            share.error = e.what();
        } catch (...) {
            share.error = "a record writer failed";
        }
    };
    {
        std::vector<std::jthread> threads;
        size_t started = 1;
        try {
            for (; started < writers; ++started)
                threads.emplace_back(writeShare, started);
        } catch (const std::system_error &) {
            // No thread to be had: the shares left are written here.
        }
        // The first share goes straight into this stream meanwhile.
        for (size_t i = 0; i < per; ++i)
            Record(parent, name, [&](Out o) { write(i, o); });
        for (size_t w = started; w < writers; ++w)
            writeShare(w);
    }
    for (const Share &share : shares) {
        if (!share.sound) {
            if (!failed_)
                Fault(share.error.empty() ? "a record writer failed" : share.error.c_str());
            return;
        }
        CopyContent(parent, ShareContent(share.Text()), share.dropped);
    }
}

void XmlStream::CopyContent(const Out &parent, std::u16string_view content, size_t dropped)
{
    if (!Reach(parent))
        return;
    dropped_ += dropped;
    if (content.empty())
        return;
    CloseStart(open_.back());
    if (!room_.Ensure(content.size()))
        return;
    std::memcpy(room_.cur, content.data(), content.size() * sizeof(char16_t));
    room_.cur += content.size();
}

// Most writes go to the element opened last: that case is decided without
// a call.
inline bool XmlStream::Reach(const Out &o)
{
    if (!failed_ && o.depth_ + 1 == open_.size() && open_.back().serial == o.serial_)
        return true;
    return ReachDeeper(o);
}

bool XmlStream::ReachDeeper(const Out &o)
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
    const Open &e = open_.back();
    if (e.startOpen)
        Put(room_, "/>", 2);
    else
        PutEndTag(room_, names_.data() + e.nameAt, e.nameLength);
    names_.resize(e.nameAt);
    open_.pop_back();
}

void XmlStream::CloseStart(Open &e)
{
    if (e.startOpen) {
        room_.Push(u'>');
        e.startOpen = false;
    }
}

Out XmlStream::OpenChild(const Out &parent, const char *name)
{
    if (!Reach(parent))
        return Out();
    const size_t n = std::strlen(name);
    PutStartTag(room_, open_.back().startOpen, name, n);
    Push(name, n);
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
    const size_t n = std::strlen(name);
    if (room_.Ensure(n + 3)) {
        char16_t *w = room_.cur;
        *w++ = u' ';
        w = Widen(w, name, n);
        *w++ = u'=';
        *w++ = u'"';
        room_.cur = w;
    }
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
    if (!PutUtf8(room_, utf8, Ctx::Attr))
        TextError();
    room_.Push(u'"');
}

void XmlStream::Attr(const Out &o, const char *name, std::wstring_view text)
{
    if (!BeginAttr(o, name))
        return;
    if (!PutWide(room_, text, Ctx::Attr))
        TextError();
    room_.Push(u'"');
}

void XmlStream::Content(const Out &o, std::string_view utf8)
{
    if (utf8.empty() || utf8.front() == '\0' || !BeginContent(o))
        return;
    if (!PutUtf8(room_, utf8, Ctx::Text))
        TextError();
}

void XmlStream::Content(const Out &o, std::wstring_view text)
{
    if (text.empty() || text.front() == L'\0' || !BeginContent(o))
        return;
    if (!PutWide(room_, text, Ctx::Text))
        TextError();
}

// What OpenChild, Content and the closing of the child write, without the
// child on the stack of open elements: most record fields are such elements.
template <class Text> void XmlStream::Leaf(const Out &parent, const char *name, Text text)
{
    if (!Reach(parent))
        return;
    const size_t n = std::strlen(name);
    if (text.empty() || text.front() == 0) {
        PutStartTag(room_, open_.back().startOpen, name, n);
        Put(room_, "/>", 2);
        return;
    }
    // Most leaves are a short plain text (a flag, a number, a name): the
    // whole element is written into room made once, and only a text with a
    // character to escape or convert goes on through the writers below from
    // that character on. A record of a long list is a dozen such leaves.
    bool &startOpen = open_.back().startOpen;
    if (room_.Ensure(2 * n + 6 + text.size())) {
        char16_t *w = room_.cur;
        if (startOpen)
            *w++ = u'>';
        startOpen = false;
        *w++ = u'<';
        w = Widen(w, name, n);
        *w++ = u'>';
        size_t i = 0;
        for (; i < text.size(); ++i) {
            const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
            if (!Plain(c) || (std::is_same_v<Text, std::string_view> && c >= 0x80))
                break;
            w[i] = static_cast<char16_t>(c);
        }
        w += i;
        if (i == text.size()) {
            *w++ = u'<';
            *w++ = u'/';
            w = Widen(w, name, n);
            *w++ = u'>';
            room_.cur = w;
            return;
        }
        room_.cur = w;
        text.remove_prefix(i);
    } else {
        PutStartTag(room_, startOpen, name, n);
        room_.Push(u'>');
    }
    bool sound = true;
    if constexpr (std::is_same_v<Text, std::string_view>)
        sound = PutUtf8(room_, text, Ctx::Text);
    else
        sound = PutWide(room_, text, Ctx::Text);
    if (!sound)
        TextError();
    PutEndTag(room_, name, n);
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
        error_ = std::string(what) + (open_.empty() ? std::string() : " in <" + std::string(NameOf(open_.back())) + ">");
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
            if (!PutUtf8(room_, text, Ctx::Raw))
                TextError();
            break;
        }
        }
    }
}

} // namespace rr
