// The streaming writer: for every record type and form it writes exactly the
// bytes the document tree saves, what it writes reads back field for field
// (non-ASCII, characters outside the BMP, every character XML escapes), and a
// text UTF-16 cannot carry is an error for its record, never a broken frame.
#include "TestRecords.h"

#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/StreamBuffer.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

using namespace rrtest;

namespace {

// Every character the writer treats apart: the five XML specials, tab, line
// feed, carriage return, other control characters, non-ASCII, CJK and a
// character outside the BMP.
const std::wstring kNasty = L"a&b<c>d\"e'f\tg\nh\ri\x01j\x1Fk Grüße 信号 \U0001F600 \U0010FFFF end";

std::u16string TreeUtf16(const pugi::xml_document &doc)
{
    struct Collect : pugi::xml_writer {
        std::string bytes;
        void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), size); }
    } w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16_le);
    std::u16string text(w.bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(uint8_t(w.bytes[2 * i]) | (uint8_t(w.bytes[2 * i + 1]) << 8));
    return text;
}

// The same writer run into a tree (saved as the wire saved it before) and
// into the stream.
template <class Write> void BothForms(const Write &write, std::u16string &tree, std::u16string &streamed, bool &ok)
{
    pugi::xml_document doc;
    write(rr::Out(doc.append_child("response")));
    tree = TreeUtf16(doc);
    rr::XmlStream stream(streamed);
    write(stream.Root("response"));
    ok = stream.Finish();
    EXPECT_EQ(stream.Error(), "");
}

std::string Utf8(const std::u16string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::set<int> AllTypeCodes()
{
    std::set<int> types;
    EnumResourceType(types);
    types.insert(0x7777);
    return types;
}

TVK_RESOURCE_PTR Filled(int type, const std::wstring &name)
{
    TVK_RESOURCE_PTR r = CreateResourceRecord(type, true);
    Populate(*r);
    r->type = type;
    r->name = name;
    return r;
}

} // namespace

namespace {

// The answer written through the tree (the wostream form) and streamed
// into a frame gives the same text.
template <class T> void ExpectSameBothWays(const char *what, T record, std::shared_ptr<std::wstring> end = nullptr)
{
    SCOPED_TRACE(what);
    CmdResultDetail<T> answer(3);
    answer.record = std::move(record);
    answer.start = std::make_shared<std::wstring>(L"2026-01-02 03:04:05");
    answer.end = std::move(end);
    std::wostringstream tree;
    answer.WriteXml(tree);
    auto *buffer = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(answer.WriteXml(*buffer));
    std::u16string streamed(reinterpret_cast<const char16_t *>(buffer->GetBuffer()), buffer->GetBufferSize() / 2);
    buffer->Release();
    EXPECT_EQ(Utf8(streamed), pugi::as_utf8(tree.str()));
}

} // namespace

// Every type, both forms, filled and empty: the stream's bytes are the
// tree's, and they read back to the same record.
TEST(StreamWriter, EveryRecordTypeWritesTheTreesBytesAndReadsBack)
{
    for (int type : AllTypeCodes()) {
        for (bool detail : {true, false}) {
            for (bool populated : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "type 0x" << std::hex << type << " detail " << detail << " populated " << populated);
                TYPED_RESOURCE_LIST list;
                list.type = type;
                list.detail = detail;
                TVK_RESOURCE_PTR original = populated ? Filled(type, kNasty) : CreateResourceRecord(type, true);
                original->type = type;
                list.entries = {original, nullptr};
                list.groups = {std::make_shared<GROUP_RESOURCE>()};
                list.groups.front()->oid = kNasty;

                std::u16string tree, streamed;
                bool ok = false;
                BothForms([&](rr::Out root) { xml_write_tresource_list(root.append_child("item"), list); }, tree,
                          streamed, ok);
                ASSERT_TRUE(ok) << Utf8(streamed).substr(Utf8(streamed).size() > 300 ? Utf8(streamed).size() - 300 : 0);
                ASSERT_EQ(Utf8(streamed), Utf8(tree));

                pugi::xml_document doc;
                ASSERT_TRUE(doc.load_buffer(streamed.data(), streamed.size() * 2, pugi::parse_default,
                                            pugi::encoding_utf16_le));
                TYPED_RESOURCE_LIST read;
                xml_read_tresource_list(doc.document_element().child("item"), read);
                ASSERT_EQ(read.entries.size(), 2u);
                ASSERT_TRUE(read.entries.front());
                const TVK_RESOURCE &back = *read.entries.front();
                EXPECT_EQ(RecordXml(back, type, detail), RecordXml(*original, type, detail));
                EXPECT_EQ(back.oid, original->oid);
                EXPECT_EQ(back.name, original->name);
                EXPECT_EQ(back.Section, original->Section);
                ASSERT_EQ(read.groups.size(), 1u);
                EXPECT_EQ(read.groups.front()->oid, kNasty);
            }
        }
    }
}

// Each character alone, as attribute and as text: the stream escapes it as
// the tree does, and the parser gives it back.
TEST(StreamWriter, EveryCharacterIsEscapedAsTheTreeDoesAndReadsBack)
{
    std::vector<wchar_t> chars;
    for (wchar_t c = 1; c < 0x80; ++c)
        chars.push_back(c);
    for (wchar_t c : {0xA0, 0x7FF, 0x800, 0x4FE1, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF})
        chars.push_back(c);
    for (wchar_t c : chars) {
        SCOPED_TRACE(testing::Message() << "code point 0x" << std::hex << static_cast<uint32_t>(c));
        const std::wstring text = std::wstring(L"x") + c + L"y";
        std::u16string tree, streamed;
        bool ok = false;
        std::u16string units;
        for (wchar_t w : text) {
            const auto cp = static_cast<char32_t>(w);
            if (cp >= 0x10000) {
                units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                units += char16_t(cp);
            }
        }
        const std::string utf8 = Utf8(units);
        BothForms(
            [&](rr::Out root) {
                root.Attribute("a", std::wstring_view(text));
                root.append_child("t").Text(std::wstring_view(text));
                // A leaf, whose plain text is written whole at once, from
                // wide text and from UTF-8.
                root.Leaf("lw", std::wstring_view(text));
                root.Leaf("lu", std::string_view(utf8));
            },
            tree, streamed, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(streamed, tree);
        pugi::xml_document doc;
        ASSERT_TRUE(
            doc.load_buffer(streamed.data(), streamed.size() * 2, pugi::parse_default, pugi::encoding_utf16_le));
        std::wstring attr, body;
        attr = pugi::as_wide(doc.document_element().attribute("a").value());
        body = pugi::as_wide(doc.document_element().child("t").text().get());
        EXPECT_EQ(pugi::as_wide(doc.document_element().child("lw").text().get()), body);
        EXPECT_EQ(pugi::as_wide(doc.document_element().child("lu").text().get()), body);
        // The parser folds a carriage return in text into a line feed, and
        // white space in attributes into blanks, as XML asks.
        std::wstring wantText = text, wantAttr = text;
        if (c == L'\r')
            wantText = L"x\ny";
        EXPECT_EQ(body, wantText);
        if (c != L'\t' && c != L'\n' && c != L'\r') {
            EXPECT_EQ(attr, wantAttr);
        }
    }
}

// A lone surrogate or a code point past U+10FFFF in a record: that record is
// left out, its neighbours and the frame stay whole.
TEST(StreamWriter, TextUtf16CannotCarryDropsItsRecordOnly)
{
    for (wchar_t bad : {wchar_t(0xD800), wchar_t(0xDC00), wchar_t(0xDFFF), wchar_t(0x110000)}) {
        SCOPED_TRACE(testing::Message() << "code point 0x" << std::hex << static_cast<uint32_t>(bad));
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = RT_SIGNAL;
        list->detail = true;
        list->entries = {Filled(RT_SIGNAL, L"first"), Filled(RT_SIGNAL, std::wstring(L"bad") + bad),
                         Filled(RT_SIGNAL, L"third")};
        list->entries.back()->Section = std::wstring(L"sec") + bad; // an attribute too
        list->entries.push_back(Filled(RT_SIGNAL, L"fourth"));

        CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>> answer;
        answer.record.push_back(std::move(list));
        auto *buffer = new wire::CTVKStreamBuffer();
        ASSERT_TRUE(answer.WriteXml(*buffer));
        const auto *bytes = reinterpret_cast<const char16_t *>(buffer->GetBuffer());
        std::u16string text(bytes, buffer->GetBufferSize() / 2);
        buffer->Release();

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(text.data(), text.size() * 2, pugi::parse_default, pugi::encoding_utf16_le))
            << Utf8(text);
        TYPED_RESOURCE_LIST read;
        xml_read_tresource_list(doc.document_element().child("record").child("item"), read);
        std::vector<std::wstring> names;
        for (const auto &r : read.entries)
            names.push_back(r ? r->name : L"(null)");
        EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"fourth"}));
        for (size_t i = 0; i < text.size(); ++i) {
            const bool high = text[i] >= 0xD800 && text[i] < 0xDC00;
            const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
            if (high) {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) << i;
                ++i;
            } else {
                ASSERT_FALSE(low) << "unpaired unit at " << i;
            }
        }
    }
}

// Outside any record the same text fails the whole answer (the dispatcher then
// answers the handler-failed status), and never yields a broken frame.
TEST(StreamWriter, TextOutsideARecordFailsTheAnswer)
{
    CmdResultDetail<std::wstring> answer;
    answer.record = std::wstring(L"x") + wchar_t(0xD800);
    auto *buffer = new wire::CTVKStreamBuffer();
    EXPECT_FALSE(answer.WriteXml(*buffer));
    EXPECT_EQ(buffer->GetBufferSize(), 0u);
    buffer->Release();

    std::u16string text;
    rr::XmlStream stream(text);
    rr::Out root = stream.Root("r");
    root.Text(std::string_view("\xED\xA0\x80")); // a surrogate in UTF-8
    EXPECT_FALSE(stream.Finish());
}

// A writer that goes back to an element already closed is caught instead of
// writing misplaced text.
TEST(StreamWriter, WritingThroughAClosedElementFailsTheStream)
{
    std::u16string text;
    rr::XmlStream stream(text);
    rr::Out root = stream.Root("r");
    rr::Out first = root.append_child("a");
    root.append_child("b");
    first.Attribute("late", std::string_view("1"));
    EXPECT_FALSE(stream.Finish());

    std::u16string text2;
    rr::XmlStream stream2(text2);
    rr::Out root2 = stream2.Root("r");
    root2.append_child("a");
    root2.Attribute("after-content", std::string_view("1"));
    EXPECT_FALSE(stream2.Finish());
}

// The response writer streams the same bytes as the tree it replaced,
// including records that only a tree writer knows.
TEST(StreamWriter, ResponsesWriteTheTreesBytes)
{
    std::list<std::unique_ptr<TYPED_RESOURCE_LIST>> lists;
    for (int type : {RT_SIGNAL, RT_MODE, RT_USER, RT_WALL}) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = type;
        list->detail = type != RT_WALL;
        list->entries = {Filled(type, kNasty), Filled(type, L"b")};
        lists.push_back(std::move(list));
    }
    ExpectSameBothWays("typed lists", std::move(lists), std::make_shared<std::wstring>(kNasty));
}

// The other answer records the library writes: the stream gives the tree's
// bytes for each (an attribute written after content would fail here).
TEST(StreamWriter, EveryAnswerRecordOfTheLibraryWritesTheTreesBytes)
{
    ONLINE_USER_RESOURCE user;
    user.oid = kNasty;
    ExpectSameBothWays("online user", user);
    ExpectSameBothWays("window option", std::list<WINDOW_OPTION>(2));
    ExpectSameBothWays("device option", std::list<DEVICE_OPTION_PARAM>(2));
    ExpectSameBothWays("get device option", std::list<GET_DEVICE_OPTION_PARAM>(1));
    ExpectSameBothWays("window xml", std::list<WND_XML_PARAM>(1));
    ExpectSameBothWays("get window xml", std::list<GET_WND_XML_PARAM>(1));
    ExpectSameBothWays("get window", std::list<GET_WND_PARAM>(1));
    RESOURCE_OPRESULT op;
    op.resource.oid = kNasty;
    op.status = 7;
    ExpectSameBothWays("op result", std::list<RESOURCE_OPRESULT>{op});
    ExpectSameBothWays("online status", std::list<DEVICE_ONLINESTATUS>(2));
    OpStatTree stat;
    stat.action = kNasty;
    stat.subroutine.resize(2);
    ExpectSameBothWays("op stat", std::list<OpStatTree>{stat});
    ExpectSameBothWays("window result", std::list<WndOpResult>(2));
    ExpectSameBothWays("window result tree", std::list<WndOpResultTree>(1));
    ExpectSameBothWays("text", kNasty);
    ExpectSameBothWays("number", 42);
    ExpectSameBothWays("flag", true);
    ExpectSameBothWays("headers", TVK_RESOURCE_LIST{Filled(RT_SIGNAL, kNasty), nullptr});
}

namespace {

// A list of records in which some cannot be written: long enough that the
// frame grows inside a record that is then dropped.
void WriteMixedList(rr::Out root)
{
    const std::wstring longText(20000, L'x');
    for (int i = 0; i < 6; ++i) {
        root.Record("item", [&](rr::Out item) {
            item.Attribute("n", std::string_view(std::to_string(i)));
            item.append_child("long").Text(std::wstring_view(longText));
            item.append_child("nasty").Text(std::wstring_view(kNasty));
            if (i % 2 == 1)
                item.append_child("bad").Text(std::wstring_view(std::wstring(L"late") + wchar_t(0xD800)));
        });
    }
}

std::u16string FrameText(wire::CTVKStreamBuffer &frame, size_t from)
{
    std::u16string text((frame.GetBufferSize() - from) / 2, u'\0');
    const std::uint8_t *bytes = frame.GetBuffer() + from;
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

} // namespace

// Written straight into a frame behind the bytes already in it (a packet
// header, or an odd prefix that cannot take characters in place), the text
// is the text the string form gives, the dropped records included: the frame
// grows inside a record that is then taken back whole.
TEST(StreamWriter, StreamedIntoAFrameBehindItsBytesGivesTheSameText)
{
    std::u16string text;
    {
        rr::XmlStream stream(text);
        WriteMixedList(stream.Root("response"));
        ASSERT_TRUE(stream.Finish());
        EXPECT_EQ(stream.DroppedRecords(), 3u);
    }
    for (size_t prefix : {size_t(0), size_t(36), size_t(37)}) {
        SCOPED_TRACE(testing::Message() << "prefix " << prefix);
        auto *frame = new wire::CTVKStreamBuffer();
        const std::string before(prefix, '\x5A');
        if (prefix) {
            ASSERT_TRUE(frame->Append(before.data(), static_cast<std::uint32_t>(prefix)));
        }
        {
            rr::XmlStream stream(*frame);
            WriteMixedList(stream.Root("response"));
            ASSERT_TRUE(stream.Finish()) << stream.Error();
            EXPECT_EQ(stream.DroppedRecords(), 3u);
        }
        EXPECT_FALSE(frame->Failed());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(frame->GetBuffer()), prefix), before);
        EXPECT_EQ(FrameText(*frame, prefix), text);
        frame->Release();
    }
}

// Long texts whose plain runs cross the end of the room the writer made
// (the stream grows in the middle of a run), with escapes, non-ASCII and a
// NUL between the runs, through the wide and the UTF-8 entries, into a text
// and into a frame: the tree's bytes each time.
TEST(StreamWriter, LongTextsWithRunsAcrossGrowthGiveTheTreesBytes)
{
    const std::wstring run(3000, L'p');
    const std::vector<std::wstring> cases = {
        run,
        run + L"&" + run + L"<" + run,
        L"\x01" + run + L"\"" + run + L"\x1F",
        run + L" Gr\u00FC\u00DFe \u4FE1\u53F7 \U0001F600 " + run,
        run + std::wstring(1, L'\0') + L"after the end",
        L"&&&&<<<<>>>>\"\"\"\"" + run + L"&",
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::wstring &text = cases[i];
        const std::string utf8 = Utf8([&] {
            std::u16string u;
            for (wchar_t c : text) {
                const auto cp = static_cast<char32_t>(c);
                if (cp >= 0x10000) {
                    u += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                    u += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    u += char16_t(cp);
                }
            }
            return u;
        }());
        const auto write = [&](rr::Out root) {
            root.Attribute("w", std::wstring_view(text));
            root.Attribute("u", std::string_view(utf8));
            root.append_child("w").Text(std::wstring_view(text));
            root.append_child("u").Text(std::string_view(utf8));
            root.Leaf("lw", std::wstring_view(text));
            root.Leaf("lu", std::string_view(utf8));
        };
        std::u16string tree, streamed;
        bool ok = false;
        BothForms(write, tree, streamed, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(streamed, tree);
        auto *frame = new wire::CTVKStreamBuffer();
        {
            rr::XmlStream stream(*frame);
            write(stream.Root("response"));
            EXPECT_TRUE(stream.Finish()) << stream.Error();
        }
        EXPECT_EQ(FrameText(*frame, 0), tree);
        frame->Release();
    }
}

// An answer that fails leaves the frame as it was: a text that cannot be
// written outside a record takes back what was written (and the frame stays
// usable); a frame that cannot grow past its limit stays failed.
TEST(StreamWriter, AFailedAnswerGivesTheFrameBackAsItWas)
{
    CmdResultDetail<std::list<std::wstring>> answer;
    answer.record = {std::wstring(30000, L'y'), std::wstring(L"z") + wchar_t(0xDFFF)};
    CmdResultDetail<std::wstring> broken;
    broken.record = std::wstring(30000, L'y') + wchar_t(0xDFFF);

    auto *frame = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(frame->AppendHeader(1, 2, 3));
    EXPECT_FALSE(broken.WriteXml(*frame));
    EXPECT_EQ(frame->GetBufferSize(), wire::kHeaderSize);
    EXPECT_FALSE(frame->Failed());
    ASSERT_TRUE(answer.WriteXml(*frame)); // the bad entry alone is left out
    const std::u16string written = FrameText(*frame, wire::kHeaderSize);
    EXPECT_NE(written.find(u"<item>yyy"), std::u16string::npos);
    EXPECT_EQ(written.find(u"<item>z"), std::u16string::npos);
    frame->Release();

    frame = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(frame->AppendHeader(1, 2, 3));
    frame->SetSizeLimit(wire::kHeaderSize + 20000);
    EXPECT_FALSE(answer.WriteXml(*frame));
    EXPECT_TRUE(frame->Failed());
    frame->Release();
}

// An enumeration answer of many signals, brief and detailed, each written
// behind a packet header into one frame that is kept and reset between
// answers, as a session's replies are: the tree's bytes every time, also
// where the block still holds a longer answer's bytes behind the new one.
TEST(StreamWriter, ALargeEnumerationAnswerInAReusedFrameGivesTheTreesBytes)
{
    constexpr int kSignals = 3000;
    using Lists = std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>;
    auto answerOf = [](bool detail) {
        auto answer = std::make_unique<CmdResultDetail<Lists>>(0);
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = RT_SIGNAL;
        list->detail = detail;
        for (int i = 0; i < kSignals; ++i) {
            // Names of every length class, some with text the writer escapes.
            const std::wstring name = i % 97 == 0 ? kNasty + std::to_wstring(i)
                                                  : L"Signal " + std::wstring(size_t(i % 40), L'x') + std::to_wstring(i);
            TVK_RESOURCE_PTR r = Filled(RT_SIGNAL, name);
            r->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            if (auto *s = dynamic_cast<BASE_SIGNAL_RESOURCE *>(r.get())) {
                s->output = i % 8;
                s->online = i % 3 == 0;
            }
            list->entries.push_back(std::move(r));
        }
        answer->record.push_back(std::move(list));
        answer->start = std::make_shared<std::wstring>(L"2026-01-02 03:04:05");
        answer->end = std::make_shared<std::wstring>(L"2026-01-02 03:04:06.17");
        return answer;
    };
    auto treeText = [](const CRespon &answer) {
        std::wostringstream tree;
        answer.WriteXml(tree);
        return pugi::as_utf8(tree.str());
    };
    const std::string header(wire::kHeaderSize, '\x5A');
    auto *frame = new wire::CTVKStreamBuffer();
    for (bool detail : {true, false, true}) {
        SCOPED_TRACE(detail ? "detailed" : "brief");
        auto answer = answerOf(detail);
        frame->Reset();
        ASSERT_TRUE(frame->Append(header.data(), static_cast<std::uint32_t>(header.size())));
        ASSERT_TRUE(answer->WriteXml(*frame));
        const std::u16string streamed = FrameText(*frame, header.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(frame->GetBuffer()), header.size()), header);
        const std::string text = Utf8(streamed);
        size_t records = 0;
        for (size_t at = text.find(" oid=\"RT_SIGNAL.bench"); at != std::string::npos;
             at = text.find(" oid=\"RT_SIGNAL.bench", at + 1))
            ++records;
        EXPECT_EQ(records, size_t(kSignals));
        EXPECT_EQ(text, treeText(*answer));
    }
    frame->Release();
}

// A list long enough to be written in shares on several threads: the same
// bytes as the tree, a record with a text UTF-16 cannot carry dropped alone
// wherever it lies, and the caller's secret mask held in every share.
TEST(StreamWriter, AListWrittenInSharesGivesTheTreesBytesMaskedAsTheCallersThread)
{
    constexpr int kSignals = 10000;
    const std::set<int> bad = {5, kSignals / 2 + 3, kSignals - 2}; // in the first, a middle and the last share
    auto list = std::make_unique<TYPED_RESOURCE_LIST>();
    list->type = RT_SIGNAL;
    list->detail = true;
    for (int i = 0; i < kSignals; ++i) {
        const std::wstring name = i % 97 == 0 ? kNasty + std::to_wstring(i) : L"Signal " + std::to_wstring(i);
        TVK_RESOURCE_PTR r = Filled(RT_SIGNAL, bad.count(i) ? name + wchar_t(0xD800) : name);
        r->oid = L"RT_SIGNAL.s" + std::to_wstring(i);
        if (auto *s = dynamic_cast<SIGNAL_RESOURCE *>(r.get()))
            s->extra[L"Password"] = L"secret-of-" + std::to_wstring(i);
        list->entries.push_back(std::move(r));
    }
    CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>> answer(0);
    answer.record.push_back(std::move(list));
    auto streamed = [&] {
        auto *frame = new wire::CTVKStreamBuffer();
        EXPECT_TRUE(answer.WriteXml(*frame));
        std::string text = Utf8(FrameText(*frame, 0));
        frame->Release();
        return text;
    };
    auto treeWithout = [&](const std::set<int> &left) {
        // The tree keeps what the stream drops: compare with a list without those.
        CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>> kept(0);
        auto copy = std::make_unique<TYPED_RESOURCE_LIST>(*answer.record.front());
        int i = 0;
        copy->entries.remove_if([&](const TVK_RESOURCE_PTR &) { return left.count(i++) > 0; });
        kept.record.push_back(std::move(copy));
        std::wostringstream tree;
        kept.WriteXml(tree);
        return pugi::as_utf8(tree.str());
    };

    const std::string clear = streamed();
    EXPECT_EQ(clear, treeWithout(bad));
    EXPECT_NE(clear.find("secret-of-9999"), std::string::npos);
    ScopedSecretMask mask;
    const std::string masked = streamed();
    EXPECT_EQ(masked.find("secret-of-"), std::string::npos);
    size_t records = 0;
    for (size_t at = masked.find(" oid=\"RT_SIGNAL.s"); at != std::string::npos;
         at = masked.find(" oid=\"RT_SIGNAL.s", at + 1))
        ++records;
    EXPECT_EQ(records, size_t(kSignals) - bad.size());
}

// A share that cannot be written fails the whole answer, as a failure of
// the calling thread's part does: the frame's limit is met inside a share.
TEST(StreamWriter, AListPassingTheFramesLimitInAShareFailsTheAnswer)
{
    auto list = std::make_unique<TYPED_RESOURCE_LIST>();
    list->type = RT_SIGNAL;
    for (int i = 0; i < 10000; ++i)
        list->entries.push_back(Filled(RT_SIGNAL, L"Signal " + std::to_wstring(i)));
    CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>> answer(0);
    answer.record.push_back(std::move(list));
    auto *whole = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(answer.WriteXml(*whole));
    const std::uint32_t size = static_cast<std::uint32_t>(whole->GetBufferSize());
    whole->Release();
    // Room for the first share and most of the rest, not for all of it.
    auto *frame = new wire::CTVKStreamBuffer();
    frame->SetSizeLimit(size - 64);
    EXPECT_FALSE(answer.WriteXml(*frame) && !frame->Failed());
    frame->Release();
}

// A record writer that throws on another thread fails the stream with what
// it said, instead of ending the process or losing the failure.
TEST(StreamWriter, ARecordWriterThatThrowsInAShareFailsTheStream)
{
    constexpr size_t kRecords = 10000;
    std::u16string text;
    rr::XmlStream stream(text);
    rr::Out list = stream.Root("list");
    list.Records("item", kRecords, [&](size_t i, rr::Out item) {
        if (i == kRecords - 1)
            throw std::runtime_error("writer broke");
        item.Attribute("n", std::to_string(i));
    });
    EXPECT_FALSE(stream.Finish());
    EXPECT_NE(stream.Error().find("writer broke"), std::string::npos) << stream.Error();
}

// The writers' blocks are kept from one large list for the next: a list
// written after a longer one, and after a writer that failed, holds only its
// own records.
TEST(StreamWriter, AListWrittenInSharesAfterOthersHoldsOnlyItsOwnRecords)
{
    auto answerOf = [](const std::wstring &prefix) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = RT_SIGNAL;
        for (int i = 0; i < 10000; ++i)
            list->entries.push_back(Filled(RT_SIGNAL, prefix + std::to_wstring(i)));
        auto answer = std::make_unique<CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>>>(0);
        answer->record.push_back(std::move(list));
        return answer;
    };
    auto streamed = [](const auto &answer) {
        auto *frame = new wire::CTVKStreamBuffer();
        EXPECT_TRUE(answer->WriteXml(*frame));
        std::string text = Utf8(FrameText(*frame, 0));
        frame->Release();
        return text;
    };
    const auto shortNames = answerOf(L"S");
    std::wostringstream tree;
    shortNames->WriteXml(tree);
    const std::string expected = pugi::as_utf8(tree.str());
    EXPECT_EQ(streamed(shortNames), expected);
    streamed(answerOf(L"A much longer name of a signal, written before "));
    EXPECT_EQ(streamed(shortNames), expected);
    {
        std::u16string text;
        rr::XmlStream stream(text);
        rr::Out list = stream.Root("list");
        list.Records("item", 10000, [&](size_t i, rr::Out item) {
            if (i == 9999)
                throw std::runtime_error("writer broke");
            item.Attribute("n", std::to_string(i));
        });
        EXPECT_FALSE(stream.Finish());
    }
    EXPECT_EQ(streamed(shortNames), expected);
}

// A group's list, and a type's, read and written a page at a time: for every cut into
// pages (none at all, one record each, uneven ones, one page, a last page
// of one) the same bytes as the list written whole, on the stream and in
// the tree, a record UTF-16 cannot carry dropped alone in whichever page it
// lies, the groups after the records and the type from the pages.
TEST(StreamWriter, AListWrittenInPagesGivesTheBytesOfTheListWrittenWhole)
{
    constexpr size_t kRecords = 2500;
    TYPED_RESOURCE_LIST_WITH_GROUP whole;
    whole.type = RT_SIGNAL;
    whole.detail = true;
    whole.groupid = L"RT_GROUP.catalogue&<x>";
    for (size_t i = 0; i < kRecords; ++i) {
        std::wstring name = L"Camera " + std::to_wstring(i);
        if (i % 311 == 0)
            name += kNasty;
        if (i == 1500)
            name += wchar_t(0xD800); // dropped from the text
        TVK_RESOURCE_PTR r = Filled(RT_SIGNAL, name);
        r->oid = L"RT_SIGNAL.page" + std::to_wstring(i);
        whole.entries.push_back(std::move(r));
    }
    whole.entries.push_back(nullptr); // an empty item, as the whole list writes it
    whole.groups = {Filled(RT_GROUP, L"sub one"), Filled(RT_GROUP, L"sub two")};

    for (const bool empty : {false, true}) {
        TYPED_RESOURCE_LIST_WITH_GROUP reference;
        reference.type = whole.type;
        reference.detail = true;
        reference.groupid = whole.groupid;
        reference.groups = whole.groups;
        if (!empty)
            reference.entries = whole.entries;
        std::u16string wantTree, wantStream;
        bool wantOk = false;
        BothForms([&](rr::Out o) { xml_write_tresource_list_with_group(o.append_child("item"), reference); }, wantTree,
                  wantStream, wantOk);
        ASSERT_TRUE(wantOk);
        // The list of a type, which carries no group id.
        TYPED_RESOURCE_LIST typed;
        typed.type = reference.type;
        typed.detail = true;
        typed.entries = reference.entries;
        typed.groups = reference.groups;
        std::u16string wantTypedTree, wantTypedStream;
        BothForms([&](rr::Out o) { xml_write_tresource_list(o.append_child("item"), typed); }, wantTypedTree,
                  wantTypedStream, wantOk);
        ASSERT_TRUE(wantOk);
        if (!empty) {
            EXPECT_NE(wantStream.find(u"Camera 1499"), std::u16string::npos);
            EXPECT_EQ(wantStream.find(u"Camera 1500"), std::u16string::npos);
        }
        for (const size_t perPage : {size_t(1), size_t(7), size_t(1024), kRecords, kRecords + 1, kRecords + 5}) {
            SCOPED_TRACE(testing::Message() << (empty ? "no records, " : "") << perPage << " a page");
            size_t pagesHanded = 0;
            auto read = [&](const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups) {
                TVK_RESOURCE_LIST page;
                for (const auto &r : reference.entries) {
                    page.push_back(r);
                    if (page.size() == perPage) {
                        write(page, RT_SIGNAL);
                        ++pagesHanded;
                        page.clear();
                    }
                }
                if (!page.empty()) {
                    write(page, RT_SIGNAL);
                    ++pagesHanded;
                }
                groups = reference.groups;
                return RT_SIGNAL;
            };
            std::u16string tree, streamed;
            bool ok = false;
            BothForms(
                [&](rr::Out o) {
                    xml_write_tresource_list_with_group_in_pages(o.append_child("item"), whole.groupid, true, read);
                },
                tree, streamed, ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(pagesHanded, empty ? 0u : 2 * ((kRecords + 1 + perPage - 1) / perPage));
            EXPECT_EQ(Utf8(streamed), Utf8(wantStream));
            EXPECT_EQ(Utf8(tree), Utf8(wantTree));

            pagesHanded = 0;
            std::u16string typedTree, typedStreamed;
            BothForms([&](rr::Out o) { xml_write_tresource_list_in_pages(o.append_child("item"), true, read); },
                      typedTree, typedStreamed, ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(pagesHanded, empty ? 0u : 2 * ((kRecords + 1 + perPage - 1) / perPage));
            EXPECT_EQ(Utf8(typedStreamed), Utf8(wantTypedStream));
            EXPECT_EQ(Utf8(typedTree), Utf8(wantTypedTree));
        }
    }
}
