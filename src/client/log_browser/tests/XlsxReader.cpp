// The test's xlsx reader: zip central directory, raw inflate, the sheet,
// shared strings and styles XML.
#include "XlsxReader.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace xlsxtest {
namespace {

// Assembles the value lowest byte first, so the bytes 50 4B 05 06 give 0x06054b50. The uint8_t
// cast stops a byte of 0x80 or more from being sign-extended over the higher bits. The caller must
// keep at + 3 inside the buffer.
std::uint32_t U32(const std::string &b, size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string &b, size_t at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// The format writes control characters as "_xHHHH_".
std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A full escape is seven characters, so i + 6 must still be a valid index for the closing
        // underscore.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            const std::string hex = text.substr(i + 2, 4);
            // Text that only looks like an escape is copied unchanged, and stoi never sees digits
            // it would throw on.
            if (hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
                // Six here plus the loop's own step pass the whole escape: "_x000A_" becomes one
                // newline.
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// "B12" -> (11, 1)
std::pair<int, int> CellRef(const std::string &ref)
{
    int col = 0, row = 0;
    size_t i = 0;
    // Letters count from A = 1, with no zero digit: "AB" gives 1 * 26 + 2 = 28, returned as column
    // 27.
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        col = col * 26 + (ref[i] - 'A' + 1);
    for (; i < ref.size(); ++i)
        row = row * 10 + (ref[i] - '0');
    return {row - 1, col - 1};
}

} // namespace

int Sheet::rows() const
{
    // The highest used row plus one, so gaps count: a lone cell in row 4 gives 5, and no cells
    // give 0.
    int n = 0;
    for (const auto &[at, cell] : cells)
        n = std::max(n, at.first + 1);
    return n;
}

std::string ZipMember(const std::string &zipPath, const std::string &member, bool *found)
{
    if (found)
        *found = false;
    std::ifstream in(zipPath, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The end record takes at least 22 bytes; a shorter file would also make the subtraction below
    // wrap around.
    if (zip.size() < 22)
        return {};
    // The end record may be followed by an archive comment, so its signature is searched backwards
    // from the last place it fits.
    size_t eocd = zip.size() - 22;
    while (eocd > 0 && U32(zip, eocd) != 0x06054b50)
        --eocd;
    // The search also stops at offset 0 without a match, so the signature is tested once more.
    if (U32(zip, eocd) != 0x06054b50)
        return {};
    const std::uint16_t entries = U16(zip, eocd + 10);
    size_t at = U32(zip, eocd + 16);
    for (int i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        const std::uint16_t method = U16(zip, at + 10);
        const std::uint32_t csize = U32(zip, at + 20), usize = U32(zip, at + 24);
        const std::uint16_t nlen = U16(zip, at + 28), xlen = U16(zip, at + 30), clen = U16(zip, at + 32);
        const std::uint32_t local = U32(zip, at + 42);
        const std::string name = zip.substr(at + 46, nlen);
        // Moves to the next entry before the name test, so that continue needs no step of its own.
        at += 46 + nlen + xlen + clen;
        if (name != member)
            continue;
        // The local header has its own name and extra lengths, and the extra field can differ from
        // the central one. With a 24-byte name and no extra field the data starts at local + 54.
        const size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
        if (found)
            *found = true;
        if (method == 0)
            return zip.substr(data, csize);
        std::string out(usize, '\0');
        z_stream s{};
        // Negative window bits select raw deflate, since zip members carry no zlib header or
        // checksum.
        inflateInit2(&s, -15);
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.data() + data));
        s.avail_in = csize;
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = usize;
        // One call is enough because the output buffer already has the full size given in the
        // directory.
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        return out;
    }
    return {};
}

// Strings and styles are loaded before the cells, which refer to both by index. A missing or
// unparsable sheet returns with ok false; missing strings, styles or workbook only leave their
// fields at the defaults.
Sheet ReadFirstSheet(const std::string &path)
{
    Sheet sheet;
    bool found = false;
    const std::string xml = ZipMember(path, "xl/worksheets/sheet1.xml", &found);
    if (!found)
        return sheet;
    std::vector<std::string> strings;
    pugi::xml_document sst;
    const std::string sstText = ZipMember(path, "xl/sharedStrings.xml");
    if (sst.load_string(sstText.c_str()))
        for (pugi::xml_node si : sst.child("sst").children("si")) {
            // A shared string holds either one plain text or several formatted runs, which are
            // joined in order.
            std::string text = si.child("t").text().get();
            for (pugi::xml_node r : si.children("r"))
                text += r.child("t").text().get();
            // Empty strings are stored too, as a cell's index counts every entry.
            strings.push_back(Unescape(text));
        }
    // Styles: cellXfs -> (borderId, wrap); borders -> sides.
    struct Xf {
        int border = 0;
        bool wrap = false;
    };
    std::vector<Xf> xfs;
    std::vector<std::array<bool, 4>> borders;
    pugi::xml_document styles;
    const std::string stylesText = ZipMember(path, "xl/styles.xml");
    if (styles.load_string(stylesText.c_str())) {
        // The order left, top, right, bottom is relied on when the sides are copied to a cell. A
        // side is set when its style attribute exists.
        for (pugi::xml_node b : styles.child("styleSheet").child("borders").children("border"))
            borders.push_back({bool(b.child("left").attribute("style")), bool(b.child("top").attribute("style")),
                               bool(b.child("right").attribute("style")), bool(b.child("bottom").attribute("style"))});
        for (pugi::xml_node xf : styles.child("styleSheet").child("cellXfs").children("xf"))
            xfs.push_back({xf.attribute("borderId").as_int(), xf.child("alignment").attribute("wrapText").as_bool()});
    }
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return sheet;
    sheet.ok = true;
    pugi::xml_document book;
    const std::string bookText = ZipMember(path, "xl/workbook.xml");
    if (book.load_string(bookText.c_str()))
        sheet.name = book.child("workbook").child("sheets").child("sheet").attribute("name").value();
    // The range is 1-based and inclusive: min 2, max 4 fills the keys 1, 2 and 3.
    for (pugi::xml_node col : doc.child("worksheet").child("cols").children("col"))
        for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
            sheet.widths[c - 1] = col.attribute("width").as_double();
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            CellInfo info;
            const std::string type = c.attribute("t").value();
            if (type == "s") {
                const int index = c.child("v").text().as_int();
                if (index >= 0 && index < int(strings.size()))
                    info.text = strings[index];
            } else if (type == "inlineStr") {
                info.text = c.child("is").child("t").text().get();
            } else {
                info.text = c.child("v").text().get();
            }
            // A cell without a style attribute reads as 0 and so takes the first format.
            const int s = c.attribute("s").as_int();
            if (s >= 0 && s < int(xfs.size())) {
                info.wrap = xfs[s].wrap;
                if (xfs[s].border >= 0 && xfs[s].border < int(borders.size())) {
                    const auto &b = borders[xfs[s].border];
                    info.left = b[0];
                    info.top = b[1];
                    info.right = b[2];
                    info.bottom = b[3];
                }
            }
            // Cells without text are stored as well, which keeps their borders visible to the
            // caller.
            sheet.cells[CellRef(c.attribute("r").value())] = info;
        }
    return sheet;
}

} // namespace xlsxtest
