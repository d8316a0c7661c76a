// Description-file cache and the parameter-block codec (see XMLDescribleFile.h).
#include <QSV_CommonHelper/XMLDescribleFile.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include "DescCache_p.h"
#include "TextUtil_p.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Log.h>

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

using qsv_detail::equalsNoCase;

namespace {

using FileInfo = CXMLDescribleFile::_tagIPVIDEO_XML_FILE_INFO;
using ParamInfo = CXMLDescribleFile::_tagIPVIDEO_XML_PARAM_INFO;
using WindowInfo = CXMLDescribleFile::_tagIPVIDEO_XML_WINDOW_INFO;

// Reads description files, which list numbered parameter records and windows, and uses them to
// turn named values into a byte block and back. LoadDescribleFile takes a description from the
// cache or parses and stores it, with FindBySignalType as the fallback when the file can't be
// loaded. Encoding and decoding both walk the data list of the define window, so its order and the
// record widths fix the block's layout. The cache belongs to one shared instance behind a
// reader-writer lock, and descriptions are not changed once stored.
void debugLine(const std::string &line) { plexa::os::Log(plexa::os::LogLevel::Debug, line); }

// pugixml returns an empty string, not null, for the text of a missing node, so callers can pass
// it straight in.
std::wstring wide(const char *utf8) { return shared::UTF8ToUTF16(std::string(utf8)); }
std::string utf8(const std::wstring &w) { return shared::UTF16ToUTF8(w); }

// Skips leading spaces and stops at the first character that isn't a digit: "12ab" gives 12, "-5"
// gives 0, and 4294967296 is held at 4294967295.
std::uint32_t readUnsigned(const std::wstring &text)
{
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < text.size() && qsv_detail::lowerAscii(text[i]) == L' ')
        ++i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + unsigned(text[i] - L'0');
        // Tested after each digit, so the 64-bit value can't overflow on a long text.
        if (v > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}

// A missing child reads as 0; where the difference matters, the caller tests for the child first.
std::uint32_t childUnsigned(pugi::xml_node n, const char *name)
{
    return readUnsigned(wide(n.child(name).text().get()));
}

// Declared ahead because readList uses it for its hex pieces.
std::int64_t readNumber(const std::wstring &text);

// Index lists: decimal pieces, or "0x.." (more than two characters) hex, as
// the protocol engine reads the same lists.
std::vector<std::uint32_t> readList(const std::wstring &text)
{
    std::vector<std::uint32_t> out;
    std::size_t start = 0;
    // Runs once per piece, the last one included; at the end of the text start becomes size + 1
    // and the loop stops. Empty pieces are dropped: "3,,0x1F" gives 3 and 31.
    while (start <= text.size()) {
        std::size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        const std::wstring piece = text.substr(start, comma - start);
        if (piece.size() > 2 && piece[0] == L'0' && (piece[1] == L'x' || piece[1] == L'X'))
            out.push_back(static_cast<std::uint32_t>(readNumber(piece)));
        else if (!piece.empty())
            out.push_back(readUnsigned(piece));
        start = comma + 1;
    }
    return out;
}

// The number rule: "0x.." (more than two characters) is unsigned 32-bit hex,
// anything else signed 64-bit decimal, saturating.
std::int64_t readNumber(const std::wstring &text)
{
    // "0xFF" gives 255. A bare "0x" has two characters, so it takes the decimal path and gives 0.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        std::uint64_t v = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const wchar_t c = qsv_detail::lowerAscii(text[i]);
            int d;
            if (c >= L'0' && c <= L'9')
                d = c - L'0';
            else if (c >= L'a' && c <= L'f')
                d = c - L'a' + 10;
            else
                break;
            v = v * 16 + unsigned(d);
            // Clamped as soon as 32 bits are exceeded, which also ends the loop before the 64-bit
            // value can overflow.
            if (v > 0xFFFFFFFFull) {
                v = 0xFFFFFFFFull;
                break;
            }
        }
        return static_cast<std::int64_t>(v);
    }
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    std::uint64_t v = 0;
    // The negative range reaches one further, so that the smallest 64-bit value can be read
    // exactly.
    const std::uint64_t limit = negative ? (std::uint64_t(INT64_MAX) + 1) : std::uint64_t(INT64_MAX);
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const unsigned d = unsigned(text[i] - L'0');
        // Tested before multiplying, so v never passes the limit. With v at 922337203685477580, a
        // next digit 7 still fits the positive limit, while 8 saturates.
        if (v > (limit - d) / 10) {
            v = limit;
            break;
        }
        v = v * 10 + d;
    }
    // Negated as unsigned, because negating the smallest value as signed would overflow.
    return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// Numbers 2 and 4 share the name "uint". An unknown number gives an empty name, which matches none
// of the types the codec handles.
const wchar_t *typeName(std::int32_t t)
{
    switch (t) {
    case 0: return L"string";
    case 1: return L"int";
    case 2: return L"uint";
    case 3: return L"UUID";
    case 4: return L"uint";
    default: return L"";
    }
}

// Numbers without a name give an empty text, which is still stored as an attribute.
const wchar_t *stdIdName(std::uint32_t v) { return v == 1 ? L"ip" : v == 2 ? L"port" : v == 3 ? L"decoder" : L""; }

const wchar_t *uiName(std::uint32_t v)
{
    switch (v) {
    case 1: return L"edit";
    case 2: return L"password";
    case 3: return L"slider";
    case 4: return L"combox";
    default: return L"";
    }
}

// ---- Charsets ------------------------------------------------------------------

std::string encodeText(const std::wstring &value, const std::wstring &charset)
{
    if (equalsNoCase(charset, L"UTF-8"))
        return shared::UTF16ToUTF8(value);
    // "gb2312" and the default both go through the code-page setting (GBK,
    // a superset of GB2312).
    return shared::UTF16ToAnsi(value);
}

// Must choose the charset just as encodeText does, or a string would not survive encoding and
// decoding.
std::wstring decodeText(const std::string &bytes, const std::wstring &charset)
{
    if (equalsNoCase(charset, L"UTF-8"))
        return shared::UTF8ToUTF16(bytes);
    return shared::AnsiToUTF16(bytes);
}

// A missing attribute and an empty one look the same here; hasAttr tells them apart.
std::wstring attr(const ParamInfo &p, const wchar_t *key)
{
    auto it = p.attributes.find(key);
    return it == p.attributes.end() ? std::wstring() : it->second;
}

bool hasAttr(const ParamInfo &p, const wchar_t *key) { return p.attributes.count(key) != 0; }

// ---- UUIDs ------------------------------------------------------------------------

// 36-character text -> 16 bytes in memory layout (first three groups little-endian).
bool parseUuid(const std::wstring &text, unsigned char out[16])
{
    // The dashes are checked by position first; the loop below then accepts nothing but hex
    // digits. out is written on success alone, so a failed call leaves the caller's bytes as they
    // were.
    if (text.size() != 36 || text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-')
        return false;
    unsigned char raw[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const wchar_t c = qsv_detail::lowerAscii(text[i]);
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else
            return false;
        // The first digit of a pair sets the whole byte and the second adds its low half, so raw
        // needs no initial value.
        if (k % 2 == 0)
            raw[k / 2] = static_cast<unsigned char>(d << 4);
        else
            raw[k / 2] = static_cast<unsigned char>(raw[k / 2] | d);
        ++k;
    }
    // A text starting "00112233-4455-6677" is stored as 33 22 11 00 55 44 77 66; the last eight
    // bytes keep their order.
    const unsigned char order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        out[i] = raw[order[i]];
    return true;
}

std::wstring formatUuid(const unsigned char mem[16])
{
    // The same table as in parseUuid works here because it merely swaps positions and so undoes
    // itself.
    const unsigned char order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::wstring out;
    static const wchar_t kHex[] = L"0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += L'-';
        const unsigned char b = mem[order[i]];
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// ---- Encoding and decoding one parameter ---------------------------------------------

void encodeOne(const FileInfo &info, std::uint32_t index, const ParamMap &params, std::vector<unsigned char> &block)
{
    // An index without a record, or whose record has no type, takes no space in the block;
    // decodeOne skips these indexes too.
    auto rec = info.records.find(index);
    if (rec == info.records.end() || !hasAttr(rec->second, L"type"))
        return;
    const ParamInfo &p = rec->second;
    const std::size_t width = p.width > 0 ? static_cast<std::size_t>(p.width) : 0;
    std::wstring value;
    // A given value wins even when it is empty; the default is used when the name is missing from
    // params.
    auto given = params.find(p.name);
    if (given != params.end())
        value = given->second;
    else
        value = attr(p, L"default");
    std::vector<unsigned char> field(width, 0);
    // An empty value still fills its whole width with zeros, so the fields after it keep their
    // offsets.
    if (value.empty()) {
        block.insert(block.end(), field.begin(), field.end());
        return;
    }
    const std::wstring type = attr(p, L"type");
    const bool little = info.defineWindow.littleEndian;
    if (equalsNoCase(type, L"int") || equalsNoCase(type, L"uint")) {
        // A choice may be given by its display text: with "1=NTSC" in the record, "NTSC" is
        // encoded as 1. Other values are read as numbers themselves.
        auto opt = p.options.find(value);
        const std::uint64_t n = static_cast<std::uint64_t>(readNumber(opt != p.options.end() ? opt->second : value));
        // At most 8 bytes carry the number. A wider field keeps zeros in the rest, and a narrower
        // one drops the high bytes.
        const std::size_t bytes = std::min<std::size_t>(width, 8);
        for (std::size_t i = 0; i < bytes; ++i) {
            const unsigned char b = static_cast<unsigned char>(n >> (8 * i));
            // With width 2, 258 is written as 02 01 when little-endian and as 01 02 otherwise.
            if (little)
                field[i] = b;
            else
                field[width - 1 - i] = b; // most significant byte first, as the decoder reads it
        }
    } else if (equalsNoCase(type, L"UUID")) {
        unsigned char mem[16] = {};
        parseUuid(value, mem); // an unparsable text encodes as the nil UUID
        // Big-endian blocks hold the 16 bytes reversed as a whole, not group by group; decodeOne
        // reverses them back.
        if (!little)
            std::reverse(mem, mem + 16);
        std::memcpy(field.data(), mem, std::min<std::size_t>(width, 16));
    } else if (equalsNoCase(type, L"string")) {
        std::string bytes = encodeText(value, attr(p, L"charsetType"));
        bytes.push_back('\0');
        // A text that fills the field loses its closing NUL: with width 4, "abcd" is written as
        // four bytes. decodeOne allows for that by stopping at the field's width.
        std::memcpy(field.data(), bytes.data(), std::min(width, bytes.size()));
    } else {
        return; // unknown type: nothing written
    }
    block.insert(block.end(), field.begin(), field.end());
}

// False when the field runs past the end of the block.
bool decodeOne(const FileInfo &info, std::uint32_t index, const std::vector<unsigned char> &block, std::size_t &offset,
               ParamMap &params)
{
    // Skipped indexes return true and leave the offset alone, so decoding goes on with the next
    // one.
    auto rec = info.records.find(index);
    if (rec == info.records.end() || !hasAttr(rec->second, L"type"))
        return true;
    const ParamInfo &p = rec->second;
    const std::wstring type = attr(p, L"type");
    const bool isNumber = equalsNoCase(type, L"int") || equalsNoCase(type, L"uint");
    const bool isUuid = equalsNoCase(type, L"UUID");
    const bool isString = equalsNoCase(type, L"string");
    // An unknown type consumes no bytes either.
    if (!isNumber && !isUuid && !isString)
        return true;
    const std::size_t width = p.width > 0 ? static_cast<std::size_t>(p.width) : 0;
    // The offset is compared first, because the subtraction would wrap if it lay past the end of
    // the block.
    if (block.size() < offset || block.size() - offset < width) {
        debugLine("Error{the source decoded data is invalid.}");
        return false;
    }
    const unsigned char *f = block.data() + offset;
    std::wstring value;
    if (isNumber) {
        std::uint64_t n = 0;
        const std::size_t bytes = std::min<std::size_t>(width, 8);
        for (std::size_t i = 0; i < bytes; ++i) {
            // Reads from the least significant byte up in either byte order: 01 02 in a big-endian
            // field of width 2 gives 258.
            const unsigned char b = info.defineWindow.littleEndian ? f[i] : f[width - 1 - i];
            n |= std::uint64_t(b) << (8 * i);
        }
        value = std::to_wstring(static_cast<std::int64_t>(n));
    } else if (isUuid) {
        // A field too narrow for a UUID yields an empty value but still advances the offset.
        if (width >= 16) {
            unsigned char mem[16];
            std::memcpy(mem, f, 16);
            if (!info.defineWindow.littleEndian)
                std::reverse(mem, mem + 16);
            value = formatUuid(mem);
        }
    } else {
        const unsigned char *end = static_cast<const unsigned char *>(std::memchr(f, 0, width));
        // The text ends at the first NUL or, without one, at the end of the field.
        const std::string bytes(reinterpret_cast<const char *>(f), end ? std::size_t(end - f) : width);
        value = decodeText(bytes, attr(p, L"charsetType"));
    }
    // emplace keeps a value that is already there, so names the caller has filled in are not
    // replaced by decoded ones.
    params.emplace(p.name, value);
    offset += width;
    return true;
}

// Decodes the define window's data list; false when the block was too short.
bool decodeBlock(const FileInfo &info, const std::vector<unsigned char> &block, ParamMap &params)
{
    // Without a data list there is nothing to read: this counts as success and leaves params
    // untouched.
    if (info.defineWindow.data.empty())
        return true;
    // Added before the fields, so a parameter of the same name can't replace it; a signal type
    // passed in by the caller stays.
    params.emplace(L"signal_type", std::to_wstring(info.signalType));
    std::size_t offset = 0;
    for (std::uint32_t index : info.defineWindow.data)
        if (!decodeOne(info, index, block, offset, params))
            return false; // later fields would be read from a shifted offset
    return true;
}

// Sets present so that a missing entry can be told from a value. DecodeParams insists on the
// entry, while EncodeParams goes on without it.
std::uint32_t signalTypeOf(const ParamMap &params, bool &present)
{
    auto it = params.find(L"signal_type");
    present = it != params.end();
    return present ? readUnsigned(it->second) : CXMLDescribleFile::kNoSignalType;
}

std::wstring executableDirNoSlash()
{
    std::wstring d = *GetModulePath();
    // The constructor adds a path that begins with a slash, so one at the end here would be
    // doubled.
    if (!d.empty() && d.back() == L'/')
        d.pop_back();
    return d;
}

// Hands out the parse result on request, so that LoadDescribleFile can log why a file failed.
bool loadDoc(pugi::xml_document &doc, const std::wstring &path, pugi::xml_parse_result *result = nullptr)
{
    const pugi::xml_parse_result r = doc.load_file(utf8(path).c_str());
    if (result)
        *result = r;
    return bool(r);
}

} // namespace

// ---- The cache ----------------------------------------------------------------------------

CXMLDescribleFile::CXMLDescribleFile() : m_folder(executableDirNoSlash() + L"/ProcessorProtocol/pyrn/") {}
CXMLDescribleFile::~CXMLDescribleFile() = default;

CXMLDescribleFile &CXMLDescribleFile::GetInstance()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static CXMLDescribleFile instance;
    return instance;
}

// The folder must end with a separator, since file names are appended directly. Descriptions
// already cached stay until ClearCache.
void CXMLDescribleFile::SetDescriptionFolder(const std::wstring &folder)
{
    std::unique_lock lock(m_lock);
    m_folder = folder;
}

std::wstring CXMLDescribleFile::DescriptionFolder() const
{
    std::shared_lock lock(m_lock);
    // Returned as a copy made under the lock, so a later change of folder can't affect the
    // caller's text.
    return m_folder;
}

// Model names come from clients and devices: one that could name a file
// outside the description folder (a separator, "..", NUL) names none.
static bool safeFileName(const std::wstring &name)
{
    // The length 3 is needed to include the NUL in the searched set; without it the string would
    // end before that character.
    return !name.empty() && name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos;
}

std::wstring CXMLDescribleFile::fileForModel(const std::wstring &model) const
{
    // One leading "$" is dropped, so "$cam1" and "cam1" name the same file. The check comes
    // afterwards, so "$" alone is refused as an empty name.
    const std::wstring name = (!model.empty() && model[0] == L'$') ? model.substr(1) : model;
    // An empty path means the model was refused; callers must test for it before loading.
    if (!safeFileName(name))
        return std::wstring();
    return DescriptionFolder() + name + L".xml";
}

void CXMLDescribleFile::store(const std::wstring &path, const Description &d)
{
    // Stored under the path actually parsed and the file's own signal type.
    std::unique_lock lock(m_lock);
    // A later file with the same signal type replaces the earlier one in m_byType, while both
    // remain in m_byPath.
    m_byPath[path] = d;
    if (d->signalType != kNoSignalType)
        m_byType[d->signalType] = d;
}

// Descriptions handed out earlier stay valid, since their holders share ownership.
void CXMLDescribleFile::ClearCache()
{
    std::unique_lock lock(m_lock);
    m_byPath.clear();
    m_byType.clear();
}

// Tries the cache, then the file, then a search by signal type. Returns 0 with out set, or 5.
int CXMLDescribleFile::LoadDescribleFile(std::uint32_t signalType, const std::wstring &path, Description &out)
{
    {
        // The shared lock covers the lookup alone and is released before parsing. Two threads may
        // therefore parse the same file, and the later store wins.
        std::shared_lock lock(m_lock);
        auto it = m_byPath.find(path);
        if (it != m_byPath.end()) {
            out = it->second;
            return 0;
        }
    }
    pugi::xml_document doc;
    pugi::xml_parse_result result;
    if (loadDoc(doc, path, &result)) {
        auto info = std::make_shared<FileInfo>();
        ParseDescribleFile(doc, *info);
        // Filled completely before it is shared; from here on other threads may read it, so it
        // must not be changed.
        out = info;
        store(path, out);
        return 0;
    }
    // The description found may come from another file. It is cached under that file's path, so
    // the next call for this path tries to load it again.
    if (FindBySignalType(signalType, path, out) == 0)
        return 0;
    // Gives the reason the requested file failed, not the outcome of the search.
    debugLine(std::string("description file ") + utf8(path) + ": " + result.description());
    return 5;
}

// Returns 5 without a usable type and -1 when no file matches; LoadDescribleFile turns both into
// 5.
int CXMLDescribleFile::FindBySignalType(std::uint32_t signalType, const std::wstring & /*path*/, Description &out)
{
    if (signalType == kNoSignalType)
        return 5;
    {
        std::shared_lock lock(m_lock);
        auto it = m_byType.find(signalType);
        if (it != m_byType.end()) {
            out = it->second;
            return 0;
        }
    }
    // After a cache miss the folder's files are loaded one by one until a signal type matches; of
    // several matching files, the first listed wins.
    std::list<std::wstring> files;
    GetFileList(DescriptionFolder(), L"*.xml", files);
    for (const auto &file : files) {
        pugi::xml_document doc;
        if (!loadDoc(doc, file))
            continue;
        // Checked before the full parse, so files of other types cost no more than loading their
        // XML.
        if (readUnsigned(wide(doc.child("result").child("signal_type").text().get())) != signalType)
            continue;
        auto info = std::make_shared<FileInfo>();
        ParseDescribleFile(doc, *info);
        out = info;
        store(file, out);
        return 0;
    }
    return -1;
}

// Adds to what info already holds, so it expects a fresh one. A missing signal_type element reads
// as 0.
void CXMLDescribleFile::ParseDescribleFile(const pugi::xml_document &doc, _tagIPVIDEO_XML_FILE_INFO &info)
{
    const pugi::xml_node result = doc.child("result");
    info.signalType = readUnsigned(wide(result.child("signal_type").text().get()));
    for (pugi::xml_node rec : result.children("record")) {
        // Windows refer to records by index, so a record without one could not be reached.
        if (!rec.child("paramIndex"))
            continue;
        const std::uint32_t index = childUnsigned(rec, "paramIndex");
        if (info.records.count(index))
            continue; // the first record of an index counts
        ParamInfo p;
        // The width sizes a field of the encoded block: a description file
        // cannot ask for more than a block can hold.
        const std::uint32_t width = childUnsigned(rec, "paramCharNum");
        if (width > kDescMaxFieldBytes)
            debugLine("description file: field width " + std::to_string(width) + " capped");
        // Capped while still unsigned, so a huge width can't turn negative in the cast.
        p.width = static_cast<std::int32_t>(std::min<std::uint32_t>(width, kDescMaxFieldBytes));
        p.name = wide(rec.child("paramName").text().get());
        p.rawType = static_cast<std::int32_t>(childUnsigned(rec, "paramType"));
        auto &a = p.attributes;
        if (rec.child("paramName"))
            a.emplace(L"oid", p.name);
        // An unknown type number stores an empty "type", so the attribute then exists without
        // naming a type.
        if (rec.child("paramType"))
            a.emplace(L"type", typeName(p.rawType));
        const struct {
            const char *child;
            const wchar_t *key;
        } optional[] = {{"paramMaxValue", L"max"},
                        {"paramMinValue", L"min"},
                        {"paramDefaultValue", L"default"},
                        {"paramNumValue", L"numValue"},
                        {"paramStringValue", L"stringValue"},
                        {"paramItemArray", L"option"},
                        {"paramCalc", L"calc"}};
        // Empty texts are not stored, so for these keys hasAttr means that there is a value.
        for (const auto &o : optional) {
            const std::wstring text = wide(rec.child(o.child).text().get());
            if (!text.empty())
                a.emplace(o.key, text);
        }
        if (rec.child("paramStdId"))
            a.emplace(L"StdIdType", stdIdName(childUnsigned(rec, "paramStdId")));
        if (rec.child("paramUIType"))
            a.emplace(L"ui", uiName(childUnsigned(rec, "paramUIType")));
        if (rec.child("paramCharsetName"))
            a.emplace(L"charsetType", wide(rec.child("paramCharsetName").text().get()));
        // "0=PAL,1=NTSC": display text -> number; a later pair replaces an earlier one.
        const std::wstring items = wide(rec.child("paramItemArray").text().get());
        std::size_t pos = 0;
        for (;;) {
            // For "0=PAL,1=NTSC" the first "=" is at 1 and the comma at 5, which stores "PAL" with
            // number "0"; the next round starts at 6.
            const std::size_t eq = items.find(L'=', pos);
            if (eq == std::wstring::npos)
                break;
            const std::size_t comma = items.find(L',', eq);
            const std::wstring number = items.substr(pos, eq - pos);
            const std::wstring text =
                items.substr(eq + 1, comma == std::wstring::npos ? std::wstring::npos : comma - eq - 1);
            p.options[text] = number;
            if (comma == std::wstring::npos)
                break;
            pos = comma + 1;
        }
        info.records.emplace(index, std::move(p));
    }
    for (pugi::xml_node win : result.child("dialog").children("window")) {
        const std::wstring kind = wide(win.attribute("win_type").value());
        // Three kinds have a member of their own besides the entry in windows; for other kinds the
        // pointer is null.
        WindowInfo *named = equalsNoCase(kind, L"define")    ? &info.defineWindow
                            : equalsNoCase(kind, L"adjust")  ? &info.adjustWindow
                            : equalsNoCase(kind, L"caption") ? &info.captionWindow
                                                             : nullptr;
        if (kind.empty()) {
            debugLine("description file: window without a win_type skipped");
            continue;
        }
        // A window lacking one of the three children is skipped whole, so no window is kept with
        // its byte order unstated.
        if (!win.child("element") || !win.child("data") || !win.child("islittleendian")) {
            debugLine("description file: window without element, data or islittleendian skipped");
            continue;
        }
        const auto elements = readList(wide(win.child("element").text().get()));
        const auto data = readList(wide(win.child("data").text().get()));
        // Writes the same content to the named member, if there is one, and to the map entry,
        // which is created on first use.
        for (WindowInfo *target : {named, &info.windows[kind]}) {
            if (target == nullptr)
                continue;
            target->title = wide(win.attribute("title").value());
            // Repeated windows of one kind add to the lists, while title and byte order come from
            // the last one.
            target->elements.insert(target->elements.end(), elements.begin(), elements.end());
            target->data.insert(target->data.end(), data.begin(), data.end());
            // A text other than "true", in either case, means big-endian.
            target->littleEndian = equalsNoCase(wide(win.child("islittleendian").text().get()), L"true");
        }
    }
}

// ---- Codec operations ------------------------------------------------------------------------

int CXMLDescribleFile::EncodeParams(const std::wstring &model, const ParamMap &params,
                                    std::vector<unsigned char> &block)
{
    if (model.empty())
        return 5;
    bool present = false;
    // A missing signal type is accepted here; it just rules out the fallback search when the
    // model's file can't be loaded.
    const std::uint32_t type = signalTypeOf(params, present);
    const std::wstring file = fileForModel(model);
    Description d;
    if (file.empty() || LoadDescribleFile(type, file, d) != 0)
        return 5;
    // Fields are appended in data order behind what block already holds. Parameters that were not
    // given are encoded from their defaults.
    for (std::uint32_t index : d->defineWindow.data)
        encodeOne(*d, index, params, block);
    return 0;
}

int CXMLDescribleFile::DecodeParams(const std::wstring &model, const std::vector<unsigned char> &block,
                                    ParamMap &params)
{
    bool present = false;
    const std::uint32_t type = signalTypeOf(params, present);
    // params is input as well as output: it must already hold signal_type, or nothing is decoded.
    if (model.empty() || !present)
        return 5;
    const std::wstring file = fileForModel(model);
    Description d;
    if (file.empty() || LoadDescribleFile(type, file, d) != 0)
        return 5;
    // When the block is too short, the values decoded before that point stay in params.
    return decodeBlock(*d, block, params) ? 0 : kDescBlockTruncated;
}

int CXMLDescribleFile::DecodeParamsXML(const std::wstring &model, const std::vector<unsigned char> &block,
                                       std::wstring &xml)
{
    if (model.empty())
        return 5;
    const std::wstring file = fileForModel(model);
    Description d;
    // No signal type is passed, so the description must come from the model's own file or its
    // cache entry.
    if (file.empty() || LoadDescribleFile(kNoSignalType, file, d) != 0)
        return 5;
    // Success without output: xml keeps what it held.
    if (d->defineWindow.data.empty())
        return 0;
    // A separate map, so the XML shows values from this block alone.
    ParamMap decoded;
    const bool complete = decodeBlock(*d, block, decoded);

    pugi::xml_document doc;
    pugi::xml_node result = doc.append_child("result");
    // param takes the values and their choices, while group takes a list of references to them by
    // name.
    pugi::xml_node param = result.append_child("param");
    pugi::xml_node group = result.append_child("group");
    group.append_attribute("oid") = utf8(d->defineWindow.title).c_str();
    group.append_attribute("autoset") = "true";
    pugi::xml_node list = group.append_child("item").append_child("list");
    const auto &elements = d->defineWindow.elements;
    for (std::uint32_t index : d->defineWindow.data) {
        auto rec = d->records.find(index);
        if (rec == d->records.end())
            continue;
        const ParamInfo &p = rec->second;
        auto value = decoded.find(p.name);
        // Parameters that gave no value, such as those after the end of a short block, get no
        // item.
        if (value == decoded.end())
            continue;
        pugi::xml_node item = param.append_child("item");
        for (const wchar_t *key : {L"oid", L"type", L"ui"})
            if (hasAttr(p, key))
                item.append_attribute(utf8(key).c_str()) = utf8(attr(p, key)).c_str();
        item.append_attribute("value") = utf8(value->second).c_str();
        // A parameter in the data list but not among the window's elements is still written, with
        // its ui set to "hide". One without a ui attribute is left as it is.
        if (std::find(elements.begin(), elements.end(), index) == elements.end() && item.attribute("ui"))
            item.attribute("ui") = "hide";
        // Choices in the order of their number text; the first of a number counts.
        std::map<std::wstring, std::wstring> choices;
        // Parsed again from the raw text because p.options is keyed by display text. Sorting here
        // is by characters, so "10" comes before "2".
        const std::wstring options = attr(p, L"option");
        std::size_t start = 0;
        while (start <= options.size()) {
            std::size_t comma = options.find(L',', start);
            if (comma == std::wstring::npos)
                comma = options.size();
            std::wstring piece = options.substr(start, comma - start);
            start = comma + 1;
            // Leading "=" signs are dropped: "=PAL" becomes the choice "PAL" with an empty name.
            while (!piece.empty() && piece[0] == L'=')
                piece.erase(0, 1);
            if (piece.empty())
                continue;
            const std::size_t eq = piece.find(L'=');
            choices.emplace(piece.substr(0, eq), eq == std::wstring::npos ? std::wstring() : piece.substr(eq + 1));
        }
        for (const auto &[number, text] : choices) {
            pugi::xml_node choice = item.append_child("item");
            choice.append_attribute("oid") = utf8(number).c_str();
            choice.append_attribute("name") = utf8(text).c_str();
        }
        for (const wchar_t *key : {L"default", L"min", L"max"})
            if (hasAttr(p, key))
                item.append_child(utf8(key).c_str()).text() = utf8(attr(p, key)).c_str();
        pugi::xml_node entry = list.append_child("item");
        entry.append_attribute("oid") = utf8(p.name).c_str();
        entry.append_attribute("autoset") = "true";
    }
    std::ostringstream text;
    doc.save(text, "\t", pugi::format_default | pugi::format_no_declaration);
    xml = wide(text.str().c_str());
    // A short block still yields XML with the values read so far, and the code tells the caller
    // that it is incomplete.
    return complete ? 0 : kDescBlockTruncated;
}

void CXMLDescribleFile::GetParamValues(const std::wstring &name, ParamMap &params)
{
    pugi::xml_document doc;
    // Reads the file anew, bypassing the cache. The name is used as given, without dropping a "$",
    // and is checked before it becomes a path.
    if (!safeFileName(name) || !loadDoc(doc, DescriptionFolder() + name + L".xml"))
        return;
    FileInfo info;
    ParseDescribleFile(doc, info);
    params.emplace(L"signal_type", std::to_wstring(info.signalType));
    // Raw type 0, the string type, takes stringValue and the others numValue; a missing one gives
    // an empty text. Names already in params keep their values.
    for (const auto &[index, p] : info.records)
        params.emplace(p.name, attr(p, p.rawType != 0 ? L"numValue" : L"stringValue"));
}

// ---- Exported entry points -------------------------------------------------------------------

int DeocodeResourceByXMLDescFile(const std::wstring &model, const std::vector<unsigned char> &block, ParamMap &params)
{
    // Empty input gives -1, which callers can tell from the 5 returned when there is no usable
    // description.
    if (model.empty() || block.empty())
        return -1;
    return CXMLDescribleFile::GetInstance().DecodeParams(model, block, params);
}

int DeocodeResourceByXMLDescFileXML(const std::wstring &model, const std::vector<unsigned char> &block,
                                    std::wstring &xml)
{
    if (model.empty() || block.empty())
        return -1;
    return CXMLDescribleFile::GetInstance().DecodeParamsXML(model, block, xml);
}

void GetIPVideoParamFromXML(const std::wstring &name, ParamMap &params)
{
    CXMLDescribleFile::GetInstance().GetParamValues(name, params);
}

int EncodeParamsByXMLDescFile(const std::wstring &model, const ParamMap &params, std::vector<unsigned char> &block)
{
    // No check of its own: EncodeParams returns 5 for an empty model.
    return CXMLDescribleFile::GetInstance().EncodeParams(model, params, block);
}

namespace qsv_detail {
// The next request reads the description files from disk again.
void ClearDescriptionCache() { CXMLDescribleFile::GetInstance().ClearCache(); }
} // namespace qsv_detail
