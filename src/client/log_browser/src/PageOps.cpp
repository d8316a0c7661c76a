// The log pages' operations over the client protocol library.
#include <QCL_LogBrowser/PageOps.h>

#include <QCL_LogBrowser/QueryReaders.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Response.h>

#include <pugixml.hpp>

#include <cwctype>
#include <sstream>

namespace logbrowser::pageops {
namespace {

// Carries out the log pages' operations: loading and deleting user logs, listing users, sending a
// command by its code, exporting, and fetching and showing the detail of a logged operation. Page
// XML passes through the readers of QueryReaders.cpp into parameter structures and on to the
// protocol library, and the reply goes back as XML text. A request refused here is answered with a
// response document, so the page gets a status as it would from a reply. Where a result is tested
// for failure, only its low 32 bits count. FetchLogDetail must run before ShowLogDetail, which
// picks its window from the fetched LogDetail.
bool Fails(std::uint64_t result) { return (result & 0xFFFFFFFFu) != 0; }

const std::wstring kLanguage = L"CHS";

// The "status" of a reply document; 0 for a reply without one (an empty
// reply is a success without records).
std::uint64_t ReplyStatus(const std::wstring &reply)
{
    if (reply.empty())
        return 0;
    pugi::xml_document doc;
    // A reply that does not parse also counts as 0, so GetMes hands it to the page as it came.
    if (!doc.load_string(pugi::as_utf8(reply).c_str()))
        return 0;
    const pugi::xml_node status = doc.document_element().child("status");
    return status ? status.text().as_ullong(0) : 0;
}

} // namespace

std::wstring ResponseDocument(std::uint64_t status)
{
    CmdResultDetail<std::list<TYPED_RESOURCE_LIST>> response(status);
    response.record.emplace_back();
    std::wostringstream out;
    response.WriteXml(out);
    return out.str();
}

std::wstring LoadLogXml(const std::wstring &pageXml)
{
    // The defaults go in first because the reader overwrites only what the page gives: without a
    // maxcount element, 100 records are asked for.
    QUERY_USERLOG_PARAM query = logbrowser::DefaultUserlogQuery();
    if (!logbrowser::ReadUserlogQuery(pageXml, query))
        return ResponseDocument(kRefusedByBrowser);
    std::wstring reply;
    QueryUserlogXmlSTL(query, &reply, kDefaultTimeoutMs);
    return reply;
}

std::wstring DeleteLogXml(const std::wstring &pageXml)
{
    // Only user, start time and end time are read into this condition; paging counts in the page's
    // text play no part.
    QUERY_USERLOG_PARAM condition;
    if (!logbrowser::ReadUserlogCondition(pageXml, condition))
        return ResponseDocument(kRefusedByBrowser);
    std::wstring reply;
    DeleteUserlogXmlSTL(condition, &reply, kDefaultTimeoutMs);
    return reply;
}

std::wstring LoadUserRes()
{
    const TVK_RES_TYPE type = 2; // RT_USER
    std::wstring reply;
    EnumResourceByTypeAsXML(&type, reply, false, kDefaultTimeoutMs);
    return reply;
}

// Reads hexadecimal with or without a prefix: "0x3009" and "3009" both give 12297. The output is
// written only on success.
bool ParseCommandCode(const std::wstring &text, std::uint32_t &code)
{
    size_t at = 0;
    if (text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
        at = 2;
    // A bare "0x" has no digits left and is refused. Eight digits fill 32 bits exactly, so the
    // multiplication below cannot overflow; leading zeros count towards the eight.
    if (at == text.size() || text.size() - at > 8)
        return false;
    std::uint32_t value = 0;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        unsigned digit = 0;
        if (c >= L'0' && c <= L'9')
            digit = unsigned(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = unsigned(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = unsigned(c - L'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    code = value;
    return true;
}

int ParseTimeout(const std::wstring &text)
{
    // Empty text, "0" and "12s" all end as 0 and so give the default.
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            value = 0;
            break;
        }
        value = value * 10 + (c - L'0');
        // Leaving at the limit keeps a long row of digits from overflowing the value; the
        // characters after that point are not looked at.
        if (value > kMaxTimeoutMs)
            return kMaxTimeoutMs;
    }
    return value == 0 ? kDefaultTimeoutMs : static_cast<int>(value);
}

std::wstring GetMes(const std::wstring &timeout, const std::wstring &code, const std::wstring &xml,
                    logbrowser::IExportUi &ui, const logbrowser::ExportOptions &options)
{
    // The page-side export codes, written exactly so; never sent.
    if (code == L"0x5007")
        return logbrowser::ExportWarnings(xml, ui, options);
    if (code == L"0x5008")
        return logbrowser::ExportEvents(xml, ui, options);
    if (code == L"0x5009")
        return logbrowser::ExportUserLogs(xml, ui, options);
    std::uint32_t command = 0;
    // From here the code is compared as a number, so "1002" and "0X1002" meet the session check
    // below just as "0x1002" does.
    if (!ParseCommandCode(code, command))
        return ResponseDocument(kRefusedByBrowser);
    // A page must not end or replace the session the client holds.
    if (command == 0x1002 || command == 0x1003)
        return ResponseDocument(kRefusedByBrowser);
    std::wstring reply;
    const std::uint64_t result = Request(static_cast<int>(command), xml, ParseTimeout(timeout), &reply);
    if (Fails(result))
        return ResponseDocument(result);
    // The transport succeeded; the master's own refusal is the reply's status.
    const std::uint64_t status = ReplyStatus(reply);
    // The reply is replaced by a bare response document with the full 64-bit status, the same form
    // a failed transport gives.
    if (Fails(status))
        return ResponseDocument(status);
    return reply;
}

std::uint64_t ReadStatusText(const std::wstring &text)
{
    // Leading white space skipped, digits up to the first other character; a
    // sign is no digit ("-5" reads 0); past 2^64-1 it stays there.
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - L'0');
        // Tested before multiplying, since unsigned arithmetic would wrap. With v at
        // 1844674407370955161, a digit 5 gives exactly 2^64-1 and passes, while a digit 6 stops
        // here.
        if (v > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        v = v * 10 + digit;
    }
    return v;
}

std::vector<std::wstring> LogDetailTexts(const std::vector<std::pair<std::wstring, std::wstring>> &rows, unsigned timeoutMs)
{
    // In each row, first is the command and second the key of its stored detail. The keys keep the
    // order of the rows, so one index serves both.
    std::vector<std::wstring> keys;
    for (const auto &row : rows)
        keys.push_back(row.second);
    // One text per row from the start: a row whose fetch fails keeps an empty text, and the others
    // do not shift.
    std::vector<std::wstring> texts(rows.size());
    if (keys.empty())
        return texts;
    GetErrorXmlStringsSTL(keys, timeoutMs, 12, [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
        if (i < texts.size() && (result & 0xFFFFFFFFu) == 0)
            texts[i] = logbrowser::RenderLogDetail(rows[i].first, detail);
        return true;
    });
    return texts;
}

LogDetail FetchLogDetail(const std::wstring &command, const std::wstring &recordId, const std::wstring &status,
                         int timeoutMs)
{
    LogDetail d;
    // The kind decides which list is created and which call fills it; the other list pointers stay
    // empty.
    d.kind = logbrowser::ResultKindOf(Str2TVKCmd(command.c_str()));
    // A negative timeout must not reach the cast: -1 would become 4294967295.
    const unsigned timeout = static_cast<unsigned>(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
    switch (d.kind) {
    case logbrowser::ResultKind::Mode:
        d.modes = std::make_shared<std::list<MODE_ERROR_INFO>>();
        d.fetchResult = GetModeErrorInfoSTL(recordId, *d.modes, timeout, &d.detailXml);
        break;
    case logbrowser::ResultKind::Window:
        d.windows = std::make_shared<std::list<WND_ERROR_INFO>>();
        d.fetchResult = GetWndErrorInfoSTL(recordId, *d.windows, timeout, &d.detailXml);
        break;
    case logbrowser::ResultKind::Resource:
        d.resources = std::make_shared<std::list<RESOURCE_ERROR_INFO>>();
        d.fetchResult = GetResourceErrorInfoSTL(recordId, *d.resources, timeout, &d.detailXml);
        break;
    case logbrowser::ResultKind::Device:
        d.devices = std::make_shared<std::list<OPERATION_ERROR_INFO>>();
        d.fetchResult = GetErrorInfoSTL(recordId, *d.devices, timeout, &d.detailXml);
        break;
    }
    // The status the page gave for the row is kept apart from fetchResult, which tells only how
    // the fetch went.
    d.pageStatus = ReadStatusText(status);
    return d;
}

// The window gets a raw pointer to the list. The returned pointer shares ownership of that list,
// so the caller can keep it alive after d is gone; it is empty when no detail window was shown.
std::shared_ptr<void> ShowLogDetail(const LogDetail &d, bool genericModal)
{
    if (!Fails(d.fetchResult)) {
        switch (d.kind) {
        case logbrowser::ResultKind::Mode: {
            // Static, so the address given to the window stays valid after this call returns.
            static const std::list<LOCAL_APP_ERROR_INFO> noApps;
            ShowErrorModeSUIWnd(d.fetchResult, d.modes.get(), &d.detailXml, &noApps, false, &kLanguage);
            return d.modes;
        }
        case logbrowser::ResultKind::Window:
            ShowErrorWallSUIWnd(d.fetchResult, d.windows.get(), &d.detailXml, false, &kLanguage);
            return d.windows;
        case logbrowser::ResultKind::Resource:
            ShowErrorResSUIWnd(d.fetchResult, d.resources.get(), &d.detailXml, false, &kLanguage);
            return d.resources;
        case logbrowser::ResultKind::Device:
            ShowErrorDeviceSUIWnd(d.fetchResult, d.devices.get(), &d.detailXml, false, &kLanguage);
            return d.devices;
        }
    }
    // Reached when the detail could not be fetched: the row's own status is shown instead, and a
    // status of 0 shows nothing.
    if ((d.pageStatus & 0xFFFFFFFFu) != 0)
        ShowErrorSUIWnd(&d.pageStatus, genericModal, &kLanguage);
    return {};
}

} // namespace logbrowser::pageops
