// Responses and user-operation log records (see Response.h).
#include <QSV_ResourceRecords/Response.h>

#include "XmlValue_p.h"

#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/SysCalls.h>

#include <fstream>

using namespace rr;

namespace {

constexpr unsigned kRaw = pugi::format_raw | pugi::format_no_declaration;

struct Collect : pugi::xml_writer {
    std::string bytes;
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), size); }
};

std::wstring SaveWide(const pugi::xml_document &doc)
{
    Collect w;
    doc.save(w, "", kRaw, pugi::encoding_utf8);
    return W(w.bytes.c_str());
}

} // namespace

// --- Record values ------------------------------------------------------------------

void xml_write_record_value(Out e, const std::wstring &v)
{
    if (!v.empty())
        e.Text(v);
}

void xml_write_record_value(Out e, const TVK_RESOURCE &v) { xml_write_resource_base(e, v); }

void xml_write_record_value(Out e, const ONLINE_USER_RESOURCE &v) { xml_write_online_user(e, v); }

void xml_write_record_value(Out e, const OpStatTree &v) { xml_write_opstat_item(e, v); }

void xml_write_record_value(Out e, const WndOpResult &v) { xml_write_opresult(e, v); }

void xml_write_record_value(Out e, const WndOpresultIndex &v) { xml_write_opresult(e, v); }

void xml_write_record_value(Out e, const WndOpResultTree &v) { xml_write_opresult_tree(e, v); }

void xml_write_record_value(Out e, const std::wostringstream &v) { xml_write_record_value(e, v.str()); }

void xml_write_record_value(Out e, const TYPED_RESOURCE_LIST &v) { xml_write_tresource_list(e, v); }

void xml_write_record_value(Out e, const TYPED_RESOURCE_LIST_WITH_GROUP &v)
{
    xml_write_tresource_list_with_group(e, v);
}

std::wstring XmlEscape(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// --- CRespon ---------------------------------------------------------------------------

CRespon::~CRespon() = default;

void CRespon::WriteRecord(Out) const {}

void CRespon::WriteResponse(Out root) const
{
    root.Attribute("version", std::string_view("1"));
    WUInt(root, "status", status);
    if (start)
        WText(root, "start", *start);
    if (end)
        WText(root, "end", *end);
    WriteRecord(root);
}

std::wostream &CRespon::WriteXml(std::wostream &out) const
{
    pugi::xml_document doc;
    WriteResponse(doc.append_child("response"));
    return out << SaveWide(doc);
}

// Straight into the frame as UTF-16LE, no document tree and no text of its
// own: an answer of many records is written once. A record whose text
// cannot be written is left out; any other failure fails the whole answer,
// and the frame is given back as it was (a frame that could not grow stays
// failed).
bool CRespon::WriteXml(wire::CTVKStreamBuffer &buffer) const
{
    const auto start = buffer.GetBufferSize();
    // The hint is a low guess. Reserved pages that are never written are
    // never faulted in, so four times the hint costs address space only and
    // spares a large answer the copies of growing.
    if (buffer.Reserve(std::uint64_t(SizeHint()) * 4 * 2))
        AdviseLargeBlock(buffer.GetBuffer() + start, buffer.Capacity() - start);
    return StreamIntoFrame(buffer, "response", [this](Out root) { WriteResponse(root); });
}

// --- CMD_RESULT_NOT_SERIALIZE ------------------------------------------------------------

CMD_RESULT_NOT_SERIALIZE::~CMD_RESULT_NOT_SERIALIZE() = default;

void CMD_RESULT_NOT_SERIALIZE::AppendErrorInfo(std::wstring_view message)
{
    recordText << L"<errorinfo>" << XmlEscape(message) << L"</errorinfo>";
}

std::wstring CMD_RESULT_NOT_SERIALIZE::Text() const
{
    std::wstring text = L"<response version=\"1\"><status>" + std::to_wstring(status) + L"</status>";
    // start and end are the dispatcher's own time texts; they are escaped all
    // the same so the reply stays well-formed whatever they hold.
    if (start)
        text += L"<start>" + XmlEscape(*start) + L"</start>";
    if (end)
        text += L"<end>" + XmlEscape(*end) + L"</end>";
    const std::wstring record = recordText.str();
    if (!record.empty())
        text += L"<record>" + record + L"</record>";
    text += L"</response>";
    return text;
}

std::wostream &CMD_RESULT_NOT_SERIALIZE::WriteXml(std::wostream &out) const { return out << Text(); }

bool CMD_RESULT_NOT_SERIALIZE::WriteXml(wire::CTVKStreamBuffer &buffer) const
{
    return buffer.AppendUtf16(shared::WideToU16String(Text()));
}

// --- User-log records ---------------------------------------------------------------------

INNER_USERLOG::~INNER_USERLOG() = default;

void INNER_USERLOG::SaveXml(const std::wstring &) const {}

std::wostream &INNER_USERLOG::WriteQuoted(std::wostream &out) const { return out << L"''"; }

pugi::xml_node INNER_USERLOG::BuildDocument(pugi::xml_document &doc) const
{
    pugi::xml_node root = CreateRootElement(doc, "response");
    WUInt(root, "status", status);
    return root.append_child("record");
}

void INNER_USERLOG::SaveDocument(const pugi::xml_document &doc, const std::wstring &path)
{
    std::ofstream file(shared::UTF16ToUTF8(path), std::ios::binary | std::ios::trunc);
    if (!file)
        return;
    doc.save(file, "", pugi::format_raw, pugi::encoding_utf8);
}

std::wstring INNER_USERLOG::RawText(const pugi::xml_document &doc) { return SaveWide(doc); }

std::wostream &INNER_USERLOG::Quote(std::wostream &out, std::wstring_view text)
{
    out << L'\'';
    for (wchar_t c : text) {
        if (c == L'\'')
            out << L'\'';
        out << c;
    }
    return out << L'\'';
}

STRUSERLOG::~STRUSERLOG() = default;

std::wostream &STRUSERLOG::WriteQuoted(std::wostream &out) const { return Quote(out, detail); }
