// Test client of the master (see master_client.h).
#include "master_client.h"

#include <plexa_os/Secrets.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#ifndef PLEXA_BENCH_SUPPORT
#include <gtest/gtest.h>
#endif

namespace fs = std::filesystem;

namespace qsvtest {

// Turns UTF-8 into the UTF-16 text that WireClient::Encode takes for a packet body. The bytes are
// not validated: the lead byte alone decides how many bytes a character takes, and a sequence cut
// off by the end of the string yields whatever bits were read.
std::u16string ToU16(const std::string &utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        // The lead byte gives the number of continuation bytes, and the mask below keeps its
        // payload bits. For C3 A9, extra is 1, C3 & 1F leaves 3, and (3 << 6) | 29 gives E9, the
        // letter é.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        // Characters beyond 16 bits need a surrogate pair: 1F600 less 10000 is F600, whose upper
        // bits 3D give D83D and whose low ten bits 200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The reverse of ToU16, from the raw body bytes, low byte first. An odd last byte is dropped.
std::string FromU16Bytes(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            char32_t lo = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            // Joins the pair again: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600. The extra
            // step of i passes over the second unit, which the loop would otherwise encode as a
            // character of its own.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// A plain text search, not an XML parse: an opening tag with attributes is not found, the text
// ends at the first closing tag of that name, and entities stay encoded. An element that is
// present but empty gives an empty string, not nothing.
std::optional<std::string> ElementText(const std::string &xml, const std::string &name)
{
    const std::string open = "<" + name + ">";
    auto a = xml.find(open);
    if (a == std::string::npos)
        return std::nullopt;
    a += open.size();
    auto b = xml.find("</" + name + ">", a);
    if (b == std::string::npos)
        return std::nullopt;
    return xml.substr(a, b - a);
}

// Counts matches that do not overlap, so "aa" occurs once in "aaa". The searched text must not be
// empty, because the position moves on by its length.
size_t CountOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

namespace {
Reply ReplyOfBytes(const std::uint32_t (&words)[9], const std::string &body)
{
    Reply r;
    r.received = true;
    r.code = words[2];
    r.requestId = words[1];
    r.xml = FromU16Bytes(body);
    // A body without a status element leaves status unset, which tells it apart from status 0. The
    // number is decimal and 64 bits wide, as Master() builds it: Master(5) equals 281479271677957.
    // Text that does not start with a number makes stoull throw.
    if (auto s = ElementText(r.xml, "status"))
        r.status = std::stoull(*s);
    return r;
}
} // namespace

Reply ReplyOf(const std::optional<Packet> &p) { return p ? ReplyOfBytes(p->words, p->body) : Reply{}; }

Reply ReplyOf(const std::optional<PacketRef> &p)
{
    // The body is copied out of the receive block here, so the Reply stays valid after the next
    // read.
    return p ? ReplyOfBytes(p->words, std::string(p->body, p->bodyBytes)) : Reply{};
}

namespace {
// The values go into the XML unescaped, so callers pass text without markup characters.
std::string LoginBody(const std::string &name, const std::string &password, const std::string &agent)
{
    return "<request version=\"1\"><name>" + name + "</name><pwd>" + password + "</pwd><User-Agent>" + agent +
           "</User-Agent></request>";
}
} // namespace

// A failed send, a time-out and a closed connection all come back as a Reply whose received is
// false.
Reply MasterClient::Request(std::uint32_t code, const std::string &body, int timeoutMs)
{
    return ReplyOf(RequestPacket(code, body, timeoutMs));
}

// Copies header words and body, so the packet outlives the receive block that RequestInPlace
// points into.
std::optional<Packet> MasterClient::RequestPacket(std::uint32_t code, const std::string &body, int timeoutMs)
{
    std::optional<PacketRef> in = RequestInPlace(code, body, timeoutMs);
    if (!in)
        return std::nullopt;
    Packet p;
    std::copy(std::begin(in->words), std::end(in->words), std::begin(p.words));
    p.body.assign(in->body, in->bodyBytes);
    return p;
}

std::optional<PacketRef> MasterClient::RequestInPlace(std::uint32_t code, const std::string &body, int timeoutMs)
{
    const std::uint32_t id = m_nextId++;
    if (!m_wire.SendRaw(WireClient::Encode(id, code, ToU16(body))))
        return std::nullopt;
    // Keep-alive frames may come in between.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is fixed once, so skipped keep-alives use up the time-out and do not restart
    // it.
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The cast drops fractions of a millisecond: with 0.4 ms left the count is 0, which is
        // raised to 1.
        auto p = m_wire.ReadInPlace(static_cast<int>(std::max<long long>(1, left.count())));
        if (!p)
            return {};
        // A packet of code 1 counts as the answer only when it carries this request's id. Packets
        // of other codes are returned whatever their id, so one request at a time may be
        // outstanding on a connection.
        if (p->words[2] == 1 && p->words[1] != id)
            continue;
        return p;
    }
    return {};
}

Reply MasterClient::Login(const std::string &name, const std::string &password, const std::string &agent)
{
    return Request(0x1002, LoginBody(name, password, agent));
}

Reply MessageClient::Login(const std::string &name, const std::string &password)
{
    if (!m_wire.SendRaw(WireClient::Encode(1, 0x1002, ToU16(LoginBody(name, password, "test-msg")))))
        return {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
    while (std::chrono::steady_clock::now() < until) {
        auto p = m_wire.Read(10000);
        if (!p)
            return {};
        // Whatever arrives before the login reply is dropped and will not show up in a later
        // ReadNext.
        if (p->words[2] == 0x1002)
            return ReplyOf(p);
    }
    return {};
}

std::optional<Reply> MessageClient::ReadNext(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto p = m_wire.Read(static_cast<int>(std::max<long long>(1, left.count())));
        if (!p)
            return std::nullopt;
        if (p->words[2] != 1)
            return ReplyOf(p);
    }
    return std::nullopt;
}

// Messages come back in order of arrival, including those before the awaited one. A time-out or
// close also ends the list, so a caller checks the last entry to know whether the code arrived.
std::vector<Reply> MessageClient::ReadUntil(std::uint32_t code, int timeoutMs)
{
    std::vector<Reply> out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto p = ReadNext(static_cast<int>(std::max<long long>(1, left.count())));
        if (!p)
            break;
        const bool last = code != 0 && p->code == code;
        out.push_back(std::move(*p));
        if (last)
            break;
    }
    return out;
}

// Names, permissions and group are placed in the SQL as they are and must not contain quotes. The
// OID is built from the name, so each seeded user needs a different one.
std::string SeedUserSql(const std::string &name, const std::string &password, bool allowRepeat,
                        const std::vector<std::string> &permissions, const std::string &group)
{
    // Shared by all calls in the process, so every row gets its own UINTID: 70000, then 70001 and
    // so on.
    static std::uint32_t next = 70000;
    std::string rights;
    // Without permissions the column holds an empty string, not an empty VResource element.
    if (!permissions.empty()) {
        rights = "<VResource><VData>";
        for (const auto &p : permissions)
            rights += "<item>" + p + "</item>";
        rights += "</VData></VResource>";
    }
    // A seeded user's hash names its own iteration count, which the master's
    // check uses: a low count keeps a test that seeds dozens of users from
    // spending seconds of CPU on hashing (the administrator's hash, made by
    // the master itself, keeps the full count).
    constexpr int kSeedHashIterations = 1000;
    return "INSERT INTO RT_USER (OID, NAME, PASSWORD, PRIORITY, ALLOWREPEAT, PERMISSIONS, GROUPID, UINTID) VALUES "
           "('RT_USER." +
           name + "', '" + name + "', '" + plexa::os::HashPassword(password, kSeedHashIterations) + "', 1, '" +
           (allowRepeat ? "true" : "false") + "', '" + rights + "', '" + group + "', " + std::to_string(next++) + ");";
}

MasterRun::MasterRun() = default;

MasterRun::~MasterRun()
{
    // A master that a signal the test never sent ended (a crash) fails the
    // test, with what it wrote, even when every check before had passed.
    if (const int signal = service.UnaskedEndSignal()) {
        const std::string output = service.Output();
        constexpr std::size_t kTail = 4000;
        // Only the last 4000 bytes are shown: of 10000 bytes, the text from byte 6000 on.
        const std::string text = "the master ended on signal " + std::to_string(signal) + " (" +
                                 ::strsignal(signal) + ") before the test ended; the end of its output:\n" +
                                 (output.size() > kTail ? output.substr(output.size() - kTail) : output);
#ifdef PLEXA_BENCH_SUPPORT
        std::cerr << text << "\n";
#else
        ADD_FAILURE() << text;
#endif
    }
    // Comes after the signal check, so that ending the master here cannot be taken for a crash.
    // The wait lets it exit before the members are destroyed, service first and then dir, which it
    // refers to.
    service.Type("q");
    service.WaitExit(20000);
}

bool MasterRun::Start(const std::string &extraServerItems)
{
    ServiceProcess::PrepareRuntime(dir, withLedLibrary);
    const fs::path bin = PLEXA_RUNTIME_DIR;
    std::error_code ec;
    // PrepareRuntime copied ResDB/ without the inter-system link; a test adds it here.
    for (const auto &lib : extraResDB)
        if (!fs::copy_file(lib, dir.path() / "ResDB" / lib.filename(), fs::copy_options::overwrite_existing, ec))
            return false;
    // The resource database creates its file from the schema beside the executable.
    for (const auto &e : fs::directory_iterator(bin))
        if (e.is_regular_file() && e.path().extension() == ".sql")
            fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    // Appends to the copy in the run's folder. This has to follow the .sql copying above, which
    // overwrites existing files and would discard the seed, and precede the launch, when the
    // database is created from the schema.
    if (!seedSql.empty()) {
        std::ofstream schema(dir.path() / "QSV_Database.sql", std::ios::app | std::ios::binary);
        schema << "\n" << seedSql << "\n";
        if (!schema)
            return false;
    }
    // Runs after all copying, so the hook can remove any copied file. The configuration is written
    // later, for each launch.
    if (prepared)
        prepared();
    // A port chosen free can be bound by another program before the master
    // binds it: such a master is replaced on new ports.
    port = LaunchOnFreePorts([&](int p) -> ServiceProcess * {
        // Written anew for each attempt because the port differs. An attempt counts as started
        // only once the exit prompt appears in the output within 30 seconds; a null result reports
        // it as failed.
        ServiceProcess::WriteConfig(dir, p, extraServerItems, mgrItems);
        return service.StartWith({"-console"}, env) && service.WaitForOutput("Press q or Q to exit.", 30000)
                   ? &service
                   : nullptr;
    });
    return port != 0;
}

} // namespace qsvtest
