// Responses and user-operation log records: what every handled request ends
// with. The response's XML is the reply frame's body; the log record's XML is
// the "detail" text the user-operation log stores.
//
// Response document: root "response" version="1", "status" (unsigned
// decimal), then "start" and "end" when set, then "record" for the forms
// that carry a result. Saved raw, without declaration; into a frame as
// UTF-16LE without a byte-order mark, straight through the wire library's
// xmlprotocol_string_writer. An element without content is saved in
// pugixml's raw short form "<record/>": every reader of these bodies is an
// XML parser, to which "<record/>" and "<record />" are the same element.
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace wire {
class CTVKStreamBuffer;
}

// --- Record values inside "record" ---------------------------------------------
// A number or string becomes the element's text, a record its children and
// attributes, a list one "item" per entry; shared and owning pointers write
// what they point to (nothing when null). Handlers add overloads for their
// own result records.
PLEXA_API void xml_write_record_value(pugi::xml_node e, const std::wstring &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const TVK_RESOURCE &v); // header
PLEXA_API void xml_write_record_value(pugi::xml_node e, const ONLINE_USER_RESOURCE &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const OpStatTree &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const WndOpResult &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const WndOpresultIndex &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const WndOpResultTree &v);
PLEXA_API void xml_write_record_value(pugi::xml_node e, const std::wostringstream &v); // its text

template <class T>
requires std::is_arithmetic_v<T>
void xml_write_record_value(pugi::xml_node e, T v)
{
    if constexpr (std::is_same_v<T, bool>)
        e.append_child(pugi::node_pcdata).set_value(v ? "true" : "false");
    else
        e.append_child(pugi::node_pcdata).set_value(std::to_string(v).c_str());
}
template <class T> void xml_write_record_value(pugi::xml_node e, const std::shared_ptr<T> &p)
{
    if (p)
        xml_write_record_value(e, *p);
}
template <class T> void xml_write_record_value(pugi::xml_node e, const std::unique_ptr<T> &p)
{
    if (p)
        xml_write_record_value(e, *p);
}
template <class T> void xml_write_record_value(pugi::xml_node e, const WALL_WND_OPRESULT<T> &r)
{
    xml_write_wall_opresult_item(e, r);
}
template <class T> void xml_write_record_value(pugi::xml_node e, const MODE_WND_OPRESULT<T> &r)
{
    xml_write_mode_opresult(e, r);
}
template <class T> void xml_write_record_value(pugi::xml_node e, const std::list<T> &list)
{
    for (const auto &entry : list)
        xml_write_record_value(e.append_child("item"), entry);
}

// --- Responses ---------------------------------------------------------------------

class PLEXA_API CRespon {
public:
    CRespon() = default;
    explicit CRespon(uint64_t s) : status(s) {}
    CRespon(const CRespon &) = delete;
    CRespon &operator=(const CRespon &) = delete;
    virtual ~CRespon();

    virtual std::wostream &WriteXml(std::wostream &out) const;
    // Appends the body behind the header already in the buffer; false when
    // the buffer has failed (the reply is then incomplete).
    virtual bool WriteXml(wire::CTVKStreamBuffer &buffer) const;

    uint64_t status = 0;
    std::shared_ptr<std::wstring> start;
    std::shared_ptr<std::wstring> end;

protected:
    // Adds what follows "end" to the response element; nothing in the base.
    virtual void WriteRecord(pugi::xml_node response) const;

private:
    void BuildDocument(pugi::xml_document &doc) const;
};

template <class T> class CmdResultDetail : public CRespon {
public:
    CmdResultDetail() = default;
    explicit CmdResultDetail(uint64_t s) : CRespon(s) {}
    T record{};

protected:
    void WriteRecord(pugi::xml_node response) const override
    {
        xml_write_record_value(response.append_child("record"), record);
    }
};

// A response whose record is ready-made XML text, built by concatenation.
// recordText is copied as it stands and must be well-formed XML content: put
// outside text in with AppendErrorInfo or XmlEscape.
class PLEXA_API CMD_RESULT_NOT_SERIALIZE : public CRespon {
public:
    CMD_RESULT_NOT_SERIALIZE() = default;
    explicit CMD_RESULT_NOT_SERIALIZE(uint64_t s) : CRespon(s) {}
    ~CMD_RESULT_NOT_SERIALIZE() override;

    std::wostream &WriteXml(std::wostream &out) const override;
    bool WriteXml(wire::CTVKStreamBuffer &buffer) const override;

    // "<errorinfo>" + the escaped message + "</errorinfo>" into recordText:
    // an exception text may hold '<' or '&' and must not break the reply.
    void AppendErrorInfo(std::wstring_view message);

    std::wostringstream recordText;

private:
    std::wstring Text() const;
};

// The answer to a handler that threw.
inline constexpr uint64_t kStatusHandlerFailed = 0x00010001FFFFFFFFull;

// Text with '&', '<', '>', '"' and '\'' replaced by their XML entities.
PLEXA_API std::wstring XmlEscape(std::wstring_view text);

// --- User-operation log records ----------------------------------------------------

class PLEXA_API INNER_USERLOG {
public:
    INNER_USERLOG() = default;
    INNER_USERLOG(const INNER_USERLOG &) = delete;
    INNER_USERLOG &operator=(const INNER_USERLOG &) = delete;
    virtual ~INNER_USERLOG();

    // Saves the log document to path (UTF-8, with declaration); does nothing
    // in the base. Failures are not reported.
    virtual void SaveXml(const std::wstring &path) const;
    // The record as one SQL string literal; "''" in the base.
    virtual std::wostream &WriteQuoted(std::wostream &out) const;

    std::wstring UserID;
    std::wstring UserIP;
    uint64_t status = 0;
    int32_t command = 0;
    std::wstring Action;
    std::shared_ptr<std::wstring> StartTime;
    std::shared_ptr<std::wstring> EndTime;

protected:
    // Helpers for the derived records.
    static void SaveDocument(const pugi::xml_document &doc, const std::wstring &path);
    static std::wostream &Quote(std::wostream &out, std::wstring_view text);
    static std::wstring RawText(const pugi::xml_document &doc);
    pugi::xml_node BuildDocument(pugi::xml_document &doc) const; // returns "record"
};

template <class T> class TUSERLOG : public INNER_USERLOG {
public:
    void SaveXml(const std::wstring &path) const override
    {
        pugi::xml_document doc;
        xml_write_record_value(BuildDocument(doc), record);
        SaveDocument(doc, path);
    }
    std::wostream &WriteQuoted(std::wostream &out) const override
    {
        pugi::xml_document doc;
        xml_write_record_value(BuildDocument(doc), record);
        return Quote(out, RawText(doc));
    }

    T record{};
};

class PLEXA_API STRUSERLOG : public INNER_USERLOG {
public:
    ~STRUSERLOG() override;
    std::wostream &WriteQuoted(std::wostream &out) const override;
    std::wstring detail;
};
