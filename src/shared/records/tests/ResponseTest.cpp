// Responses and user-log records: the envelope, the record forms, the
// ready-made error text and the SQL literal of the log.
#include <QSV_ResourceRecords/Response.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Writes through the wide stream form of WriteXml. Tests compare this text directly, while
// FrameText() covers the byte form.
template <class R> std::wstring Text(const R &r)
{
    std::wostringstream out;
    r.WriteXml(out);
    return out.str();
}

// The frame form: UTF-16LE bytes appended to a buffer, decoded for comparison.
std::wstring FrameText(const CRespon &r, size_t *bytes = nullptr)
{
    // The buffer is given back with Release() below, not deleted. The size and the bytes must
    // therefore be read before that call.
    auto *buffer = new wire::CTVKStreamBuffer();
    // EXPECT rather than ASSERT: a fatal assertion can only be used in a function returning void,
    // and going on also lets the buffer be released.
    EXPECT_TRUE(r.WriteXml(*buffer));
    // Two bytes make one code unit. Each is put together with the low byte first, so 3C 00 becomes
    // 0x003C, the character "<", whatever the byte order of the machine.
    std::u16string u16(buffer->GetBufferSize() / 2, u'\0');
    for (size_t i = 0; i < u16.size(); ++i)
        u16[i] = char16_t(buffer->GetBuffer()[2 * i] | (buffer->GetBuffer()[2 * i + 1] << 8));
    if (bytes)
        *bytes = buffer->GetBufferSize();
    buffer->Release();
    return shared::U16StringToWide(u16);
}

TEST(Response, EnvelopeForms)
{
    struct Case {
        const char *name;
        // Returns the base class although most cases build a derived response. The expected record
        // elements thus also prove that writing through the base reaches the derived class.
        std::function<std::unique_ptr<CRespon>()> make;
        const wchar_t *expected;
    };
    // The times are optional pointers: a response that leaves them unset, like the bare one, has
    // no start or end element. The texts are copied as they are, with or without a fraction of a
    // second.
    auto times = [](CRespon &r) {
        r.start = std::make_shared<std::wstring>(L"2024-01-02 03:04:05");
        r.end = std::make_shared<std::wstring>(L"2024-01-02 03:04:06.7");
    };
    const Case cases[] = {
        {"bare", [] { return std::make_unique<CRespon>(); }, L"<response version=\"1\"><status>0</status></response>"},
        {"failed handler status", [] { return std::make_unique<CRespon>(kStatusHandlerFailed); },
         L"<response version=\"1\"><status>281483566645247</status></response>"},
        {"uint record",
         [] {
             // The status is written as a decimal number: 0x0001000100000000 is 2^48 + 2^32, which
             // gives 281479271677952.
             auto r = std::make_unique<CmdResultDetail<unsigned int>>(0x0001000100000000ull);
             r->record = 5;
             return r;
         },
         L"<response version=\"1\"><status>281479271677952</status><record>5</record></response>"},
        {"times before record",
         [&] {
             auto r = std::make_unique<CmdResultDetail<std::wstring>>();
             // The signs < and & must be escaped, while the letter ü stays as it is. The times are
             // set after the record but have to appear before it.
             r->record = L"a<b & ü";
             times(*r);
             return r;
         },
         L"<response version=\"1\"><status>0</status><start>2024-01-02 03:04:05</start>"
         L"<end>2024-01-02 03:04:06.7</end><record>a&lt;b &amp; ü</record></response>"},
        {"empty list: short form", [] { return std::make_unique<CmdResultDetail<TVK_RESOURCE_LIST>>(); },
         L"<response version=\"1\"><status>0</status><record/></response>"},
        {"list of headers",
         [] {
             auto r = std::make_unique<CmdResultDetail<TVK_RESOURCE_LIST>>();
             r->record.push_back(std::make_shared<TVK_RESOURCE>(L"w1", 7, L"Wall", 2));
             // A null entry is not skipped: it becomes an empty <item/>, so the list keeps its
             // number of entries.
             r->record.push_back(nullptr);
             return r;
         },
         L"<response version=\"1\"><status>0</status><record><item type=\"RT_WALL\" oid=\"w1\" name=\"Wall\" "
         L"Section=\"\" order=\"-1\" kvmID=\"2\"/><item/></record></response>"},
        {"not serialized, empty record text",
         [&] {
             // With no text collected the record element is missing altogether, whereas an empty
             // resource list still writes <record/>.
             auto r = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(1);
             times(*r);
             return r;
         },
         L"<response version=\"1\"><status>1</status><start>2024-01-02 03:04:05</start>"
         L"<end>2024-01-02 03:04:06.7</end></response>"},
        {"not serialized, record copied",
         [] {
             auto r = std::make_unique<CMD_RESULT_NOT_SERIALIZE>();
             // Text streamed in here goes into the record unchanged, so the tags stay tags.
             // Whoever fills it has to supply finished XML.
             r->recordText << L"<errorinfo>x</errorinfo>";
             return r;
         },
         L"<response version=\"1\"><status>0</status><record><errorinfo>x</errorinfo></record></response>"},
        {"error info escaped",
         [] {
             auto r = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(kStatusHandlerFailed);
             // The counterpart of the case above: this call escapes its argument, including both
             // kinds of quotes, and adds the errorinfo element itself.
             r->AppendErrorInfo(L"bad <input> & 'q' \"z\"");
             return r;
         },
         L"<response version=\"1\"><status>281483566645247</status><record><errorinfo>bad &lt;input&gt; &amp; "
         L"&apos;q&apos; &quot;z&quot;</errorinfo></record></response>"},
    };
    for (const auto &c : cases) {
        auto r = c.make();
        EXPECT_EQ(Text(*r), c.expected) << c.name;
        // The frame form carries the same text.
        EXPECT_EQ(FrameText(*r), c.expected) << c.name;
        // Every form is well-formed XML.
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(shared::UTF16ToUTF8(c.expected).c_str())) << c.name;
    }
}

TEST(Response, FrameIsUtf16LeWithoutBom)
{
    CRespon r;
    size_t bytes = 0;
    FrameText(r, &bytes);
    auto *buffer = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(r.WriteXml(*buffer));
    // Eighteen bytes are the nine characters of "<response" at two bytes each. The length is given
    // explicitly because a plain C string would end at the first zero byte. A byte order mark
    // would take the first two bytes and fail the comparison.
    const std::string head(reinterpret_cast<const char *>(buffer->GetBuffer()), 18);
    EXPECT_EQ(head, std::string("<\0r\0e\0s\0p\0o\0n\0s\0e\0", 18));
    buffer->Release();

    // Characters outside the BMP become surrogate pairs in the ready-made text too.
    CMD_RESULT_NOT_SERIALIZE n;
    // U+1F600 needs the two UTF-16 units D83D and DE00. FrameText() decodes them again, so finding
    // the character shows that the pair survived intact.
    n.AppendErrorInfo(L"\U0001F600");
    EXPECT_NE(FrameText(n).find(L"\U0001F600"), std::wstring::npos);
}

TEST(UserLog, QuotedLiterals)
{
    // The base record has nothing to log and still yields a valid empty SQL literal, two quotes. A
    // log record with an empty detail gives the same.
    INNER_USERLOG base;
    std::wostringstream b;
    base.WriteQuoted(b);
    EXPECT_EQ(b.str(), L"''");

    STRUSERLOG empty;
    std::wostringstream e;
    empty.WriteQuoted(e);
    EXPECT_EQ(e.str(), L"''");

    STRUSERLOG s;
    // Each quote inside the text is doubled and one is added at both ends, so it's 'x' becomes
    // 'it''s ''x'''.
    s.detail = L"it's 'x'";
    std::wostringstream q;
    s.WriteQuoted(q);
    EXPECT_EQ(q.str(), L"'it''s ''x'''");

    TUSERLOG<TVK_RESOURCE_LIST> log;
    log.status = 7;
    log.StartTime = std::make_shared<std::wstring>(L"t"); // not part of the document
    // The apostrophes stay plain characters in the XML attributes and are doubled only for SQL, so
    // o'1 becomes o''1. Reading the literal back in SQL gives the original document.
    log.record.push_back(std::make_shared<TVK_RESOURCE>(L"o'1", 3, L"O'Neil", 0));
    std::wostringstream l;
    log.WriteQuoted(l);
    EXPECT_EQ(l.str(), L"'<response version=\"1\"><status>7</status><record><item type=\"RT_SIGNAL\" oid=\"o''1\" "
                       L"name=\"O''Neil\" Section=\"\" order=\"-1\" kvmID=\"0\"/></record></response>'");
}

TEST(UserLog, OpStatListAndSaveXml)
{
    TUSERLOG<std::list<OpStatTree>> log;
    log.status = 0x0001000100001015ull;
    OpStatTree stat;
    stat.action = L"opt";
    stat.detail = L"value=5";
    stat.status = 1;
    log.record.push_back(stat);

    // Process id and test name keep the directory apart from those of other test runs going on at
    // the same time.
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("userlog_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    const auto file = dir / "log.xml";
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before SaveXml opens the same path.
        std::ofstream(file) << "old content that is longer than the document will be, to show truncation............";
    }
    log.SaveXml(shared::UTF8ToUTF16(file.string()));
    std::ifstream in(file, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    // rfind with position 0 can match only at the start, so this is a prefix test. The saved file
    // has an XML declaration and no surrounding SQL quotes, unlike WriteQuoted.
    EXPECT_EQ(
        saved.rfind("<?xml version=\"1.0\"?><response version=\"1\"><status>281479271682069</status><record><item", 0),
        0u)
        << saved;
    EXPECT_NE(saved.find("opt"), std::string::npos);
    EXPECT_EQ(saved.find("old content"), std::string::npos);

    // An unwritable path is not reported and changes nothing.
    log.SaveXml(shared::UTF8ToUTF16((dir / "missing" / "x.xml").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

} // namespace

#include <QSV_ResourceRecords/ParamRecords.h>

namespace {

TEST(ParamRecords, WindowOptionInResponseAndBack)
{
    CmdResultDetail<WINDOW_OPTION> r;
    r.record.wallid = L"wall";
    // Larger than 2147483647, the highest signed 32-bit value, so the handle must be written and
    // read back as unsigned.
    r.record.handle = 4000000000u;
    r.record.list = {1, 2};
    // The three empty texts leave no attributes. The portlink must still return to its own field,
    // which is checked after reading.
    r.record.option = DEVICE_OPTION_VALUE{L"Mute", L"on", L"", L"", L"", L"p1"};
    const std::wstring text = Text(r);
    EXPECT_EQ(text, L"<response version=\"1\"><status>0</status><record wallid=\"wall\" handle=\"4000000000\"><list>"
                    L"<item>1</item><item>2</item></list><option oid=\"Mute\" value=\"on\" portlink=\"p1\"/></record>"
                    L"</response>");
    pugi::xml_document doc;
    // ASSERT, because the steps below read from the parsed document and mean nothing if parsing
    // failed.
    ASSERT_TRUE(doc.load_string(shared::UTF16ToUTF8(text).c_str()));
    WINDOW_OPTION back;
    xml_read_window_option(doc.child("response").child("record"), back);
    EXPECT_EQ(back.wallid, L"wall");
    EXPECT_EQ(back.handle, 4000000000u);
    EXPECT_EQ(back.list, (std::list<uint32_t>{1, 2}));
    EXPECT_EQ(back.option.portlink, L"p1");
}

TEST(ParamRecords, ResourceResultsInUserLog)
{
    TUSERLOG<std::list<RESOURCE_OPRESULT>> log;
    RESOURCE_OPRESULT one;
    // Each result has its own status, added as the last attribute of its item. The log's status is
    // left at its default and appears as 0 in the envelope, so the two cannot be confused.
    one.status = 0x0001000100001015ull;
    one.resource = TVK_RESOURCE(L"s", 3, L"n", 0);
    log.record.push_back(one);
    std::wostringstream q;
    log.WriteQuoted(q);
    EXPECT_EQ(q.str(),
              L"'<response version=\"1\"><status>0</status><record><item type=\"RT_SIGNAL\" oid=\"s\" name=\"n\" "
              L"Section=\"\" order=\"-1\" kvmID=\"0\" status=\"281479271682069\"/></record></response>'");
    // Freshly created parameter records must already hold these defaults, since nothing is
    // assigned before the checks.
    DISPLAY_INFO d;
    EXPECT_EQ(d.dis_sync, 8);
    EXPECT_EQ(PROC_SWITCH_PARAM().toMode, L"AnyMode");
}

} // namespace
