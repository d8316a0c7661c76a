// Query readers of the log pages' XML texts, over the shared archive.
#include <QCL_LogBrowser/QueryReaders.h>

#include <QSV_Wire/XmlProtocolNode.h>

#include <cstdint>

namespace logbrowser {
namespace {

// Turns the XML text of a log page into the parameter structures for user log and warning or event
// queries. Each reader loads the text with LoadRecord, takes its "record" child and copies the
// elements it finds over the values already in the structure, so defaults must be set before
// reading. A false result means the text was refused and the structure is untouched.
std::u16string ToUtf16(const std::wstring &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        // A 32-bit wchar_t above 0xFFFF needs two UTF-16 units: 0x1F600 becomes 0xD83D and 0xDE00.
        // Where wchar_t has 16 bits, such pairs are already split and pass through the other
        // branch.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

bool LoadRecord(const std::wstring &text, wire::xmlprotocol_node &doc)
{
    // The archive does not tell a parse error: a text that is not a whole
    // XML document is refused here, so no query goes out with defaults.
    pugi::xml_document check;
    if (!check.load_string(pugi::as_utf8(text).c_str()) || !check.document_element())
        return false;
    const std::u16string utf16 = ToUtf16(text);
    // The length is given in bytes, not in characters.
    doc.load(utf16.data(), utf16.size() * sizeof(char16_t));
    return bool(doc);
}

void ReadCount(wire::xmlprotocol_node &record, const wchar_t *name, std::int32_t &target)
{
    // Starts from the caller's value, so that value comes back when nothing is read. Even -1
    // survives the way through unsigned and back.
    std::uint32_t value = static_cast<std::uint32_t>(target);
    record.read_uint(name, value);
    target = static_cast<std::int32_t>(value);
}

void ReadText(wire::xmlprotocol_node &record, const wchar_t *name, std::wstring &target)
{
    // An element without text keeps the caller's value, as a missing one does.
    pugi::xml_node element = record.element().child(pugi::as_utf8(name).c_str());
    if (element && element.first_child())
        record.read_string(name, target);
}

} // namespace

QUERY_USERLOG_PARAM DefaultUserlogQuery()
{
    QUERY_USERLOG_PARAM q;
    // Only the count is set here; the other fields keep what the structure itself starts with.
    q.maxcount = 100;
    return q;
}

QUERY_EVENT_PARAM DefaultWarnEventQuery()
{
    QUERY_EVENT_PARAM q;
    q.maxcount = 20;
    return q;
}

bool ReadUserlogQuery(const std::wstring &pageXml, QUERY_USERLOG_PARAM &query)
{
    wire::xmlprotocol_node doc;
    if (!LoadRecord(pageXml, doc))
        return false;
    wire::xmlprotocol_node record = doc.child(L"record");
    ReadText(record, L"user", query.user);
    ReadText(record, L"starttime", query.starttime);
    ReadText(record, L"endtime", query.endtime);
    ReadCount(record, L"beginrecord", query.beginrecord);
    ReadCount(record, L"maxcount", query.maxcount);
    ReadCount(record, L"totalcount", query.totalcount);
    return true;
}

// Takes the same page text as ReadUserlogQuery but leaves the three count fields of the condition
// alone.
bool ReadUserlogCondition(const std::wstring &pageXml, QUERY_USERLOG_PARAM &condition)
{
    wire::xmlprotocol_node doc;
    if (!LoadRecord(pageXml, doc))
        return false;
    wire::xmlprotocol_node record = doc.child(L"record");
    ReadText(record, L"user", condition.user);
    ReadText(record, L"starttime", condition.starttime);
    ReadText(record, L"endtime", condition.endtime);
    return true;
}

bool ReadWarnEventQuery(const std::wstring &pageXml, QUERY_EVENT_PARAM &query)
{
    wire::xmlprotocol_node doc;
    if (!LoadRecord(pageXml, doc))
        return false;
    wire::xmlprotocol_node record = doc.child(L"record");
    ReadText(record, L"starttime", query.starttime);
    ReadText(record, L"endtime", query.endtime);
    ReadCount(record, L"beginrecord", query.beginrecord);
    ReadCount(record, L"maxcount", query.maxcount);
    ReadCount(record, L"totalcount", query.totalcount);
    // The level is read as text, so an empty element keeps the caller's value, as with the times.
    ReadText(record, L"warnlevel", query.warnlevel);
    return true;
}

} // namespace logbrowser
