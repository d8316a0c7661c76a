// The request exchange shared by every exported request function.
#include "Exchange_p.h"

#include "TransportAccess_p.h"

#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>
#include "Text_p.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <cwctype>

namespace plexa::protocol::api {

namespace {

// Releases the packet buffer whatever happens after it was made.
struct BufferRef {
    wire::CTVKStreamBuffer *p = new wire::CTVKStreamBuffer;
    ~BufferRef() { p->Release(); }
};

int WaitArgument(std::uint32_t timeoutMs)
{
    return timeoutMs > std::uint32_t(INT_MAX) ? -1 : int(timeoutMs); // -1: no limit
}

bool BlankText(const std::u16string &text)
{
    for (char16_t c : text)
        if (c != 0 && !std::iswspace(wint_t(c)))
            return false;
    return true;
}

// The reply's 64-bit status, when its text is a plain decimal number.
bool ReadStatus(Node &root, std::uint64_t &status)
{
    pugi::xml_node s = root.element().child("status");
    if (!s)
        return false;
    const char *t = s.text().get();
    while (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n')
        ++t;
    if (*t < '0' || *t > '9')
        return false;
    std::uint64_t v = 0;
    for (; *t >= '0' && *t <= '9'; ++t) {
        const std::uint64_t d = std::uint64_t(*t - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    while (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n')
        ++t;
    if (*t != 0)
        return false;
    status = v;
    return true;
}

// The root of a parsed reply; false for a document without an element.
bool RootOf(pugi::xml_document &doc, Node &root)
{
    pugi::xml_node element = doc.document_element();
    if (!element)
        return false;
    root = Node(element, element.attribute("version").as_uint(0));
    return true;
}

// Parses the reply once, straight from the UTF-16 text as it came (no
// conversion copy in between); false when the text is broken or cut off,
// which must not pass for an answer. `root` views `doc`.
bool ParseReply(const std::u16string &text, pugi::xml_document &doc, Node &root)
{
    std::u16string_view body(text);
    if (const auto nul = body.find(u'\0'); nul != std::u16string_view::npos)
        body = body.substr(0, nul);
    return doc.load_buffer(body.data(), body.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16) &&
           RootOf(doc, root);
}

// The same for a reply made ready on its way in: parsed where it lies.
bool ParseReply(wire::Utf8Text &text, pugi::xml_document &doc, Node &root)
{
    // The terminator is parsed too, as pugixml parses its own converted text.
    return doc.load_buffer_inplace(text.data.get(), text.size + 1, pugi::parse_default, pugi::encoding_utf8) &&
           RootOf(doc, root);
}

} // namespace

bool Initialised() { return RequestClient() != nullptr; }

bool LoadWide(Node &node, const std::wstring &text)
{
    std::wstring body = text;
    const auto nul = body.find(L'\0');
    if (nul != std::wstring::npos)
        body.resize(nul);
    const std::u16string u16 = apitext::WideToUtf16(body);
    // The node keeps whatever parsed before an error; a broken or cut-off
    // document must not pass for an answer, so it is checked on its own.
    pugi::xml_document check;
    if (!check.load_buffer(u16.data(), u16.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le))
        return false;
    node.load(u16.data(), u16.size() * sizeof(char16_t));
    return bool(node.element());
}

std::uint64_t Exchange(const RequestSpec &request, const BuildFn &build, const ReadFn &read)
{
    // The shared reference keeps the client alive while this call waits, even
    // when DllUninit drops the global one meanwhile.
    std::shared_ptr<CTVKClient> client = RequestClient();
    if (!client)
        return kNotInitialised;
    return Exchange(*client, request, build, read);
}

namespace {

// Counts what a body writer would be handed.
class ByteCounter : public pugi::xml_writer {
public:
    void write(const void *, size_t size) override { bytes += size; }
    std::uint64_t bytes = 0;
};

} // namespace

std::uint64_t PrintedBytes(pugi::xml_node node)
{
    ByteCounter counter;
    // As the node's save writes a body (raw, no declaration, UTF-16LE).
    node.print(counter, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16_le);
    return counter.bytes;
}

std::uint64_t BodyBytes(const BuildFn &build)
{
    Node doc;
    doc.create_root(L"request");
    if (build)
        build(doc);
    ByteCounter counter;
    doc.save(counter);
    return counter.bytes;
}

namespace {

// The packet of one request into `buffer`; false when it cannot be built.
bool BuildPacket(const RequestSpec &request, const BuildFn &build, std::uint32_t id, wire::CTVKStreamBuffer &buffer)
{
    Node doc;
    doc.create_root(L"request");
    if (build)
        build(doc);
    return buffer.AppendHeader(request.marker, id, request.code) && doc.save_to_packet(buffer) &&
           buffer.FinishPacket();
}

// The status, the end and the records of a reply that parse(doc, root) parses.
template <class Parse> std::uint64_t ReadParsed(const RequestSpec &request, const Parse &parse, const ReadFn &read)
{
    try {
        pugi::xml_document parsed;
        Node root;
        std::uint64_t status = 0;
        if (!parse(parsed, root) || !ReadStatus(root, status))
            return kUnreadableReply;
        const bool hasEnd = bool(root.element().child("end"));
        std::wstring end;
        root.read_string(L"end", end);
        if (request.end && (hasEnd || !request.keepEndWhenMissing))
            *request.end = std::move(end);
        if (CarriesRecords(status) && read)
            read(root);
        return status;
    } catch (...) {
        return kBuilderFault;
    }
}

// What an exchange answers once its wait ended with `result` and `reply`.
std::uint64_t ReadReply(const RequestSpec &request, std::uint64_t result, const std::u16string &reply,
                        const ReadFn &read)
{
    if (ResultStatus(result) != 0)
        return result;
    if (request.timeoutMs == 0)
        return kOk; // sent, nothing awaited
    if (request.rawReply)
        *request.rawReply = shared::U16StringToWide(reply);
    if (request.documentForm) {
        if (reply == shared::WideToU16String(LostConnectionResponse()))
            return MakeResult(kModuleProtocol, kStatusConnectionLost);
        if (reply == shared::WideToU16String(CancelledResponse()))
            return MakeResult(kModuleProtocol, kStatusCancelled);
        return result;
    }
    if (BlankText(reply))
        return result; // nothing awaited, or an empty answer: no records
    return ReadParsed(request, [&](pugi::xml_document &doc, Node &root) { return ParseReply(reply, doc, root); },
                      read);
}

// The same for a reply taken ready for the parser (no raw text, no document form).
std::uint64_t ReadReply(const RequestSpec &request, std::uint64_t result, wire::Utf8Text &reply, const ReadFn &read)
{
    if (ResultStatus(result) != 0)
        return result;
    if (request.timeoutMs == 0)
        return kOk;
    if (reply.blank)
        return result;
    if (request.beforeParse) {
        try {
            request.beforeParse(reply);
        } catch (...) {
            return kBuilderFault;
        }
    }
    if (request.parsedText)
        request.parsedText->assign(reply.data.get(), reply.size);
    return ReadParsed(request, [&](pugi::xml_document &doc, Node &root) { return ParseReply(reply, doc, root); },
                      read);
}

} // namespace

std::uint64_t Exchange(CTVKClient &connection, const RequestSpec &request, const BuildFn &build, const ReadFn &read)
{
    CTVKClient *client = &connection;
    if (!client->IsConnected(3))
        return MakeResult(kModuleProtocol, kStatusNotConnected);

    // Only the forms that hand the text over need it as it came; the others
    // take it ready for the parser.
    const bool asCame = request.rawReply || request.documentForm;
    std::u16string reply;
    wire::Utf8Text parsable;
    if (request.keptBlock && !asCame)
        parsable = std::move(*request.keptBlock);
    std::uint64_t result = kUnreadableReply;
    try {
        const std::uint32_t id = client->NextRequestId();
        BufferRef buffer;
        if (!BuildPacket(request, build, id, *buffer.p))
            return kBuilderFault;
        if (request.requestId)
            *request.requestId = id;
        const int wait = WaitArgument(request.timeoutMs);
        result = asCame ? client->SendAndWait(id, buffer.p, wait, &reply)
                        : client->SendAndWait(id, buffer.p, wait, &parsable);
    } catch (...) {
        return kBuilderFault;
    }
    if (asCame)
        return ReadReply(request, result, reply, read);
    const std::uint64_t read8 = ReadReply(request, result, parsable, read);
    // A block made to be written into again goes back for the next reply.
    if (request.keptBlock && parsable.data && parsable.capacity > 0)
        *request.keptBlock = std::move(parsable);
    return read8;
}

void ExchangeMany(std::size_t count, unsigned inFlight, const RequestSpec &request, const IndexedBuildFn &build,
                  const IndexedReadFn &read, const DoneFn &done)
{
    if (count == 0)
        return;
    std::shared_ptr<CTVKClient> client = RequestClient();
    std::uint64_t refusal = 0;
    if (!client)
        refusal = kNotInitialised;
    else if (!client->IsConnected(3))
        refusal = MakeResult(kModuleProtocol, kStatusNotConnected);
    else if (request.timeoutMs == 0 || request.requestId || request.end || request.rawReply || request.documentForm)
        refusal = kArgumentRefused; // a form that waits for a status document, and nothing shared between answers
    if (refusal != 0) {
        for (std::size_t i = 0; i < count; ++i)
            if (!done(i, refusal))
                return;
        return;
    }
    inFlight = std::max(1u, inFlight);
    const std::chrono::milliseconds limit(WaitArgument(request.timeoutMs) < 0 ? 24LL * 3600 * 1000
                                                                              : std::int64_t(request.timeoutMs));
    struct Slot {
        std::uint32_t id = 0;
        std::uint64_t result = 0; // non-zero: ended before its wait (not built, not sent)
        std::chrono::steady_clock::time_point deadline;
        wire::Utf8Text reply;
        PendingRequests::Entry entry;
    };
    std::deque<std::unique_ptr<Slot>> waiting; // in the order of their indexes
    std::size_t next = 0, oldest = 0;
    // Forgets every entry still registered (a stop, or the end of a fault).
    auto forgetAll = [&] {
        for (auto &slot : waiting)
            if (slot->result == 0)
                client->Forget(slot->id, slot->entry);
    };
    try {
        while (oldest < count) {
            // Every free place of the window is filled in one buffer: the
            // master reads the batch in one read and this side writes it in
            // one call.
            const std::size_t first = waiting.size();
            BufferRef batch;
            for (; next < count && waiting.size() < inFlight; ++next) {
                auto slot = std::make_unique<Slot>();
                slot->id = client->NextRequestId();
                slot->entry.reply8 = &slot->reply;
                bool built = false;
                try {
                    BufferRef one;
                    built = BuildPacket(request, [&](Node &root) { build(next, root); }, slot->id, *one.p) &&
                            batch.p->Append(one.p->GetBuffer(), one.p->GetBufferSize());
                } catch (...) {
                }
                if (built)
                    client->Expect(slot->id, slot->entry);
                else
                    slot->result = kBuilderFault;
                waiting.push_back(std::move(slot));
            }
            if (batch.p->GetBufferSize() > 0) {
                const std::uint64_t sent = client->Send(batch.p);
                const auto deadline = std::chrono::steady_clock::now() + limit;
                for (std::size_t i = first; i < waiting.size(); ++i) {
                    Slot &slot = *waiting[i];
                    if (slot.result != 0)
                        continue;
                    slot.deadline = deadline;
                    if (ResultStatus(sent) != 0) {
                        client->Forget(slot.id, slot.entry);
                        slot.result = sent;
                    }
                }
            }
            // The oldest, then every one after it answered already, before
            // the window is filled again.
            do {
                Slot &slot = *waiting.front();
                std::uint64_t result = slot.result;
                if (result == 0) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        slot.deadline - std::chrono::steady_clock::now());
                    const auto wait = std::max(left, std::chrono::milliseconds::zero());
                    result = ReadReply(request, client->Await(slot.id, slot.entry, wait), slot.reply,
                                       [&](Node &root) { read(oldest, root); });
                }
                if (!done(oldest, result)) {
                    waiting.pop_front();
                    forgetAll();
                    return;
                }
                waiting.pop_front();
                ++oldest;
            } while (!waiting.empty() &&
                     (waiting.front()->result != 0 || client->Answered(waiting.front()->entry)));
        }
    } catch (...) {
        forgetAll();
        throw;
    }
}

std::uint64_t RawExchange(std::uint32_t code, std::u16string_view body, std::uint32_t timeoutMs, std::wstring *reply)
{
    std::shared_ptr<CTVKClient> client = RequestClient();
    if (!client)
        return kNotInitialised;
    try {
        const std::uint32_t id = client->NextRequestId();
        BufferRef buffer;
        if (!buffer.p->AppendHeader(0, id, code) || !buffer.p->AppendUtf16(body) || !buffer.p->FinishPacket())
            return kBuilderFault;
        return client->SendAndWait(id, buffer.p, WaitArgument(timeoutMs), reply);
    } catch (...) {
        return kBuilderFault;
    }
}

} // namespace plexa::protocol::api
