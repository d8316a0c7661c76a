// Responses and user-operation log records: what every handled request ends
// with. The response's XML is the reply frame's body; the log record's XML is
// the "detail" text the user-operation log stores.
//
// Response document: root "response" version="1", "status" (unsigned
// decimal), then "start" and "end" when set, then "record" for the forms
// that carry a result. Saved raw, without declaration; into a frame as
// UTF-16LE without a byte-order mark, written element by element straight
// into the frame's bytes (the streaming writer of XmlOut.cpp), with no
// document tree in between. An element without content is saved in the
// short form "<record/>": every reader of these bodies is an XML parser, to
// which "<record/>" and "<record />" are the same element.
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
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
PLEXA_API void xml_write_record_value(rr::Out e, const std::wstring &v);
PLEXA_API void xml_write_record_value(rr::Out e, const TVK_RESOURCE &v); // header
PLEXA_API void xml_write_record_value(rr::Out e, const ONLINE_USER_RESOURCE &v);
PLEXA_API void xml_write_record_value(rr::Out e, const OpStatTree &v);
PLEXA_API void xml_write_record_value(rr::Out e, const WndOpResult &v);
PLEXA_API void xml_write_record_value(rr::Out e, const WndOpresultIndex &v);
PLEXA_API void xml_write_record_value(rr::Out e, const WndOpResultTree &v);
PLEXA_API void xml_write_record_value(rr::Out e, const std::wostringstream &v); // its text
// Typed lists of the enumeration answers.
PLEXA_API void xml_write_record_value(rr::Out e, const TYPED_RESOURCE_LIST &v);
PLEXA_API void xml_write_record_value(rr::Out e, const TYPED_RESOURCE_LIST_WITH_GROUP &v);

template <class T>
requires std::is_arithmetic_v<T>
void xml_write_record_value(rr::Out e, T v)
{
    if constexpr (std::is_same_v<T, bool>)
        e.Text(std::string_view(v ? "true" : "false"));
    else
        e.Text(std::string_view(std::to_string(v)));
}
// The generic forms, declared before the dispatch below so that it sees them
// for every element type.
template <class T> void xml_write_record_value(rr::Out e, const std::shared_ptr<T> &p);
template <class T> void xml_write_record_value(rr::Out e, const std::unique_ptr<T> &p);
template <class T> void xml_write_record_value(rr::Out e, const WALL_WND_OPRESULT<T> &r);
template <class T> void xml_write_record_value(rr::Out e, const MODE_WND_OPRESULT<T> &r);
template <class T> void xml_write_record_value(rr::Out e, const std::list<T> &list);

// Writes v through its own writer when it has one for rr::Out; a writer that
// still only takes a pugixml element gets one (a scratch element on a stream).
template <class T> void xml_write_record_any(rr::Out e, const T &v)
{
    if constexpr (requires { xml_write_record_value(e, v); })
        xml_write_record_value(e, v);
    else
        e.Tree([&](pugi::xml_node n) { xml_write_record_value(n, v); });
}
template <class T> void xml_write_record_value(rr::Out e, const std::shared_ptr<T> &p)
{
    if (p)
        xml_write_record_any(e, *p);
}
template <class T> void xml_write_record_value(rr::Out e, const std::unique_ptr<T> &p)
{
    if (p)
        xml_write_record_any(e, *p);
}
template <class T> void xml_write_record_value(rr::Out e, const WALL_WND_OPRESULT<T> &r)
{
    xml_write_wall_opresult_item(e, r);
}
template <class T> void xml_write_record_value(rr::Out e, const MODE_WND_OPRESULT<T> &r)
{
    xml_write_mode_opresult(e, r);
}
// One "item" per entry; on a stream an entry that cannot be written is left
// out alone.
template <class T> void xml_write_record_value(rr::Out e, const std::list<T> &list)
{
    for (const auto &entry : list)
        e.Record("item", [&](rr::Out item) { xml_write_record_any(item, entry); });
}

namespace rr {
// A cheap guess of the characters a record value takes in an answer.
template <class T> size_t SizeHintOf(const T &v)
{
    if constexpr (requires {
                      v.size();
                      requires std::is_arithmetic_v<typename T::value_type>;
                  }) {
        return 16 + v.size(); // a text
    } else if constexpr (requires {
                             v.begin();
                             v.size();
                         }) {
        size_t n = 16;
        for (const auto &entry : v)
            n += SizeHintOf(entry);
        return n;
    } else if constexpr (requires {
                             *v;
                             static_cast<bool>(v);
                         }) {
        return v ? SizeHintOf(*v) : 0;
    } else if constexpr (requires { v.entries.size(); }) {
        return 64 + v.entries.size() * 192;
    } else {
        return 64;
    }
}
} // namespace rr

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
    virtual void WriteRecord(rr::Out response) const;
    // Characters the answer is expected to take, to size the text once.
    virtual size_t SizeHint() const { return 256; }

private:
    void WriteResponse(rr::Out root) const;
};

template <class T> class CmdResultDetail : public CRespon {
public:
    CmdResultDetail() = default;
    explicit CmdResultDetail(uint64_t s) : CRespon(s) {}
    T record{};

protected:
    void WriteRecord(rr::Out response) const override { xml_write_record_any(response.append_child("record"), record); }
    size_t SizeHint() const override { return 256 + rr::SizeHintOf(record); }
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
