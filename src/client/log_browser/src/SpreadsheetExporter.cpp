// The workbook writer over libxlsxwriter: cells, widths, borders and wrap
// flags are kept per sheet until Close writes them in one pass, row by row
// and left to right (the order that numbers the shared strings and the
// formats in the file).
#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_LogBrowser/LogTexts.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/Format.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <random>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

#include <pugixml.hpp>

namespace logbrowser {
namespace {

namespace fs = std::filesystem;

// Shared by the exporters of this process; the atomic increment gives each attempt at a temporary
// name its own number, even from several threads.
std::atomic<unsigned> g_tempCounter{0};

// Tells the temporary files of two processes apart.
unsigned TempTag()
{
    // Drawn once, on the first call, so the tag stays the same for the life of the process.
    static const unsigned tag = std::random_device{}();
    return tag;
}

// The result is a temporary: a c_str() taken from it holds until the end of the full expression,
// which covers the library calls in Close.
std::string Utf8(const std::wstring &text) { return pugi::as_utf8(text); }

// "A1" -> (row 0, column 0); false for anything that is not a cell of the
// sheet.
bool ParseCell(const std::wstring &name, std::int32_t &row, std::int32_t &column)
{
    size_t i = 0;
    std::int64_t col = 0;
    for (; i < name.size() && ((name[i] >= L'A' && name[i] <= L'Z') || (name[i] >= L'a' && name[i] <= L'z')); ++i) {
        col = col * 26 + (std::towupper(name[i]) - L'A' + 1);
        // Tested inside the loop, so a long run of letters stops here before the number can
        // overflow; the row digits below are treated alike.
        if (col > kMaxColumns)
            return false;
    }
    // Letters alone, digits alone and an empty name all end here.
    if (i == 0 || i == name.size())
        return false;
    std::int64_t r = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return false;
        r = r * 10 + (name[i] - L'0');
        if (r > kMaxRows)
            return false;
    }
    // Rows count from 1 in the name, so "A0" is refused.
    if (r < 1)
        return false;
    row = static_cast<std::int32_t>(r - 1);
    column = static_cast<std::int32_t>(col - 1);
    return true;
}

// The one line style tested wins over the weight; with other styles the weight alone decides, and
// a weight without a case gives the thin border.
std::uint8_t BorderStyle(std::int32_t lineStyle, std::int32_t weight)
{
    if (lineStyle == -4142) // none
        return LXW_BORDER_NONE;
    switch (weight) {
    case 1:
        return LXW_BORDER_HAIR;
    case -4138:
        return LXW_BORDER_MEDIUM;
    case 4:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

} // namespace

// Runs apply on each cell of a rectangle with zero-based, inclusive bounds, creating absent rows
// and cells on the way. Bounds in the wrong order touch nothing.
template <class Apply>
void CSpreadsheetExporter::EachCell(Sheet &sheet, std::int32_t row0, std::int32_t row1, std::int32_t col0,
                                    std::int32_t col1, Apply apply)
{
    if (row0 > row1 || col0 > col1)
        return;
    // A row stores its cells from column 0 on, so reaching column 5 needs six cells even if the
    // range starts at 5. Cells already there keep their content when the row grows.
    const std::size_t width = static_cast<std::size_t>(col1) + 1;
    // The iterator stays on the first stored row not below the current one, so it serves both as
    // lookup and as insertion hint. With rows 2 and 5 stored and a range of 2 to 4, row 2 is
    // found, then 3 and 4 are inserted in front of 5.
    auto it = sheet.rows.lower_bound(row0);
    for (std::int32_t row = row0; row <= row1; ++row, ++it) {
        if (it == sheet.rows.end() || it->first != row)
            it = sheet.rows.emplace_hint(it, row, Row{});
        Row &cells = it->second;
        if (cells.size() < width)
            cells.resize(width);
        for (std::int32_t col = col0; col <= col1; ++col)
            apply(cells[static_cast<std::size_t>(col)]);
    }
}

CSpreadsheetExporter::CSpreadsheetExporter(MessageFn message, std::wstring module)
    : m_message(std::move(message)), m_module(std::move(module))
{
    if (m_module.empty())
        m_module = ProgramTextModule();
}

// An exporter destroyed before a successful Close takes its temporary file with it.
CSpreadsheetExporter::~CSpreadsheetExporter() { Drop(); }

// Returns to the closed state and discards what was collected. CreateWorkbook starts with it and
// Close ends with it, on success as well as on failure.
void CSpreadsheetExporter::Drop()
{
    // An empty m_temp means there is no file to delete; a failed removal is ignored through the
    // error code.
    if (!m_temp.empty()) {
        std::error_code ec;
        fs::remove(fs::path(m_temp), ec);
        m_temp.clear();
    }
    m_sheets.clear();
    m_range = {};
    m_rowCount = m_columnCount = -1;
    m_open = false;
}

// The detail is put into the text only when there is one. Without a message callback nothing is
// shown, and the caller's false result is the only sign.
void CSpreadsheetExporter::Error(const std::wstring &key, const std::wstring &detail)
{
    std::wstring text = getLangDesc(m_module, key);
    if (!detail.empty())
        text = ui::FormatLangText(text, {detail});
    if (m_message)
        m_message(text, kMsgOk);
}

// Replaces the last extension or adds one: "logs.d/report.xls" becomes "logs.d/report.xlsx". The
// name is split off first, so a dot in a folder name is not taken for an extension.
std::wstring CSpreadsheetExporter::WorkbookPath(const std::wstring &chosen)
{
    const size_t slash = chosen.find_last_of(L'/');
    const size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring name = chosen.substr(nameAt);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return chosen.substr(0, nameAt) + name + L".xlsx";
}

bool CSpreadsheetExporter::CreateWorkbook(const std::wstring &path, std::int32_t &version)
{
    // A workbook still open is discarded here, not saved.
    Drop();
    version = 12;
    m_target = WorkbookPath(path);
    const fs::path target(m_target);
    std::error_code ec;
    if (fs::exists(target, ec)) {
        // Opening for reading can succeed on a directory, hence the second test.
        std::ifstream probe(target);
        if (!probe || fs::is_directory(target, ec)) {
            Error(L"IDS_ERROR_CLOSEFILEBEFOREOPEN");
            return false;
        }
        // Without a callback nobody can agree, so an existing target is then refused, as with any
        // answer other than kAnswerOk.
        probe.close();
        // The old file stays until the new one is complete (Close renames).
        if (!m_message || m_message(getLangDesc(m_module, L"IDS_STR_FILE_REPLACE"), kMsgOkCancelQuestion) != kAnswerOk)
            return false;
    }
    // A temporary name in the same folder, so the final rename stays on one
    // file system; made now so a folder that takes no file fails here.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path temp;
    // Each round takes the next counter value. For "report.xlsx", tag 77 and counter 0 the leaf is
    // ".report.xlsx.77.0.part".
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended: GCC 12 warns falsely on "." + a temporary string.
        std::string leaf(1, '.');
        leaf.append(target.filename().string()).append(1, '.').append(std::to_string(TempTag()));
        leaf.append(1, '.').append(std::to_string(g_tempCounter++)).append(".part");
        temp = folder / leaf;
        if (!fs::exists(temp, ec))
            break;
    }
    {
        // The inner block closes the stream again before Close has the library write to the same
        // name.
        std::ofstream create(temp, std::ios::binary | std::ios::trunc);
        if (!create) {
            Error(L"IDS_ERROR_ERRORINFOTIPS", fs::path(folder).wstring());
            return false;
        }
    }
    // Set only once the file exists, so the failure returns above leave the exporter closed.
    m_temp = temp.wstring();
    m_open = true;
    return true;
}

// Only the sheet added last can be edited. The pointer must not be kept across Drop, which clears
// the sheets.
CSpreadsheetExporter::Sheet *CSpreadsheetExporter::Current()
{
    return m_open && !m_sheets.empty() ? &m_sheets.back() : nullptr;
}

void CSpreadsheetExporter::AddSheet(const std::wstring &name)
{
    if (!m_open)
        return;
    m_sheets.push_back(Sheet{name, {}, {}});
    // The range becomes the whole sheet.
    m_range = Range{true, 0, 0, kMaxRows - 1, kMaxColumns - 1};
    // Makes the next SetCell measure the new range.
    m_rowCount = m_columnCount = -1;
}

// The corners may come in any order: "C5" and "A2" give rows 1 to 4 and columns 0 to 2. If a name
// does not parse or there is no sheet, the default Range replaces the former selection.
void CSpreadsheetExporter::SelectRange(const std::wstring &first, const std::wstring &last)
{
    m_rowCount = m_columnCount = -1;
    Range r;
    std::int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    if (Current() && ParseCell(first, r0, c0) && ParseCell(last, r1, c1)) {
        r = Range{true, std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
    }
    m_range = r;
}

// Both ends belong to the range, hence the + 1; an invalid range counts as empty.
std::int32_t CSpreadsheetExporter::RowCount() { return m_range.valid ? m_range.row1 - m_range.row0 + 1 : 0; }

std::int32_t CSpreadsheetExporter::ColumnCount() { return m_range.valid ? m_range.col1 - m_range.col0 + 1 : 0; }

// Widths belong to whole columns, so the rows of the range play no part; a later call replaces the
// earlier width.
void CSpreadsheetExporter::SetColumnWidth(std::int32_t width)
{
    Sheet *sheet = Current();
    if (!sheet || !m_range.valid)
        return;
    for (std::int32_t c = m_range.col0; c <= m_range.col1; ++c)
        sheet->widths[c] = width;
}

// Row and column count from 1 within the selected range, not within the sheet. With a range
// starting at B3, row 2 and column 1 reach B4.
bool CSpreadsheetExporter::SetCell(std::int32_t row, std::int32_t column, const std::wstring &text)
{
    // A negative count means not measured yet. Code that changes m_range must reset both counts,
    // as SelectRange, AddSheet and Drop do, or the check below uses the old size.
    if (m_rowCount < 0 || m_columnCount < 0) {
        m_rowCount = RowCount();
        m_columnCount = ColumnCount();
    }
    Sheet *sheet = Current();
    if (!sheet || row < 1 || column < 1 || m_rowCount < row || m_columnCount < column) {
        if (m_message)
            m_message(ui::FormatLangText(getLangDesc(m_module, L"IDS_ERROR_ROWCOLOVERFLOW_SET"),
                                         {static_cast<long long>(row), static_cast<long long>(column),
                                          static_cast<long long>(m_rowCount), static_cast<long long>(m_columnCount),
                                          static_cast<long long>(row), static_cast<long long>(column)}),
                      kMsgOk);
        return false;
    }
    const std::int32_t at = m_range.row0 + row - 1, col = m_range.col0 + column - 1;
    // Overlong text keeps kMaxCellChars - 1 characters plus the ellipsis, so it ends exactly at
    // the limit; the library refuses longer strings, which would make Close fail. Borders and wrap
    // of the cell stay as they are.
    EachCell(*sheet, at, at, col, col, [&text](Cell &cell) {
        // wchar_t holds one code point here, as the format counts them.
        if (text.size() > kMaxCellChars)
            cell.text = text.substr(0, kMaxCellChars - 1) + L"…";
        else
            cell.text = text;
        cell.hasText = true;
    });
    return true;
}

// The low 16 bits carry the line style and the high 16 bits the weight: 0x00040001 splits into
// style 1 and weight 4, giving LXW_BORDER_THICK.
void CSpreadsheetExporter::SetBorder(std::int32_t index, std::int32_t styleAndWeight, std::int32_t)
{
    Sheet *sheet = Current();
    if (!sheet || !m_range.valid)
        return;
    const std::int32_t rows = RowCount(), columns = ColumnCount();
    // A single row or column has no inner edge.
    if ((index == kInsideHorizontal && rows == 1) || (index == kInsideVertical && columns == 1))
        return;
    if (index < kEdgeLeft || index > kInsideHorizontal)
        return;
    // The casts to 16 bits restore the sign, without which the negative values tested in
    // BorderStyle would not match.
    const std::uint8_t style = BorderStyle(static_cast<std::int16_t>(styleAndWeight & 0xFFFF),
                                           static_cast<std::int16_t>((styleAndWeight >> 16) & 0xFFFF));
    const Range r = m_range;
    auto each = [sheet](std::int32_t row0, std::int32_t row1, std::int32_t col0, std::int32_t col1, auto apply) {
        EachCell(*sheet, row0, row1, col0, col1, apply);
    };
    switch (index) {
    case kEdgeLeft:
        each(r.row0, r.row1, r.col0, r.col0, [style](Cell &c) { c.left = style; });
        break;
    case kEdgeTop:
        each(r.row0, r.row0, r.col0, r.col1, [style](Cell &c) { c.top = style; });
        break;
    case kEdgeBottom:
        each(r.row1, r.row1, r.col0, r.col1, [style](Cell &c) { c.bottom = style; });
        break;
    case kEdgeRight:
        each(r.row0, r.row1, r.col1, r.col1, [style](Cell &c) { c.right = style; });
        break;
    // Two cells share each inner edge, so both get it. For columns 1 to 3 the right side is set on
    // 1 and 2 and the left side on 2 and 3; the outer edges stay untouched.
    case kInsideVertical:
        each(r.row0, r.row1, r.col0, r.col1 - 1, [style](Cell &c) { c.right = style; });
        each(r.row0, r.row1, r.col0 + 1, r.col1, [style](Cell &c) { c.left = style; });
        break;
    case kInsideHorizontal:
        each(r.row0, r.row1 - 1, r.col0, r.col1, [style](Cell &c) { c.bottom = style; });
        each(r.row0 + 1, r.row1, r.col0, r.col1, [style](Cell &c) { c.top = style; });
        break;
    default:
        break;
    }
}

// Any value but zero turns wrapping on, and zero turns it off again for the whole range.
void CSpreadsheetExporter::SetWrapText(std::int32_t flag)
{
    Sheet *sheet = Current();
    if (!sheet || !m_range.valid)
        return;
    EachCell(*sheet, m_range.row0, m_range.row1, m_range.col0, m_range.col1,
             [wrap = flag != 0](Cell &cell) { cell.wrap = wrap; });
}

// The file is written in one pass by Close, so that the target is never a
// half-written workbook; Save only answers whether there is one to write.
bool CSpreadsheetExporter::Save() { return m_open; }

// Returns true only after the finished file has taken the target's name. A failure on the way
// drops the temporary file and the collected sheets, and leaves an existing target as it was.
bool CSpreadsheetExporter::Close(const std::wstring &)
{
    if (!m_open)
        return false;
    const std::string temp = fs::path(m_temp).string();
    lxw_workbook *book = workbook_new(temp.c_str());
    if (!book) {
        Error(L"IDS_ERROR_ERRORINFOTIPS", L"workbook");
        Drop();
        return false;
    }
    using FormatKey = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, bool>;
    // Cells with equal borders and wrap share one format. The book owns the formats, so these
    // pointers end with workbook_close.
    std::map<FormatKey, lxw_format *> formats;
    auto formatOf = [&](const Cell &c) -> lxw_format * {
        const FormatKey key{c.left, c.top, c.right, c.bottom, c.wrap};
        // A cell without border and wrap needs no format; null selects the default one.
        if (key == FormatKey{0, 0, 0, 0, false})
            return nullptr;
        auto it = formats.find(key);
        if (it != formats.end())
            return it->second;
        lxw_format *f = workbook_add_format(book);
        if (c.left)
            format_set_left(f, c.left);
        if (c.top)
            format_set_top(f, c.top);
        if (c.right)
            format_set_right(f, c.right);
        if (c.bottom)
            format_set_bottom(f, c.bottom);
        if (c.wrap)
            format_set_text_wrap(f);
        formats.emplace(key, f);
        return f;
    };
    // Keeps the first failure for the message; later ones do not overwrite it.
    std::wstring failure;
    for (const Sheet &sheet : m_sheets) {
        // A null name lets the library number the sheet itself. It returns null for a name it
        // rejects, such as a duplicate, and the message then shows that name.
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.empty() ? nullptr : Utf8(sheet.name).c_str());
        if (!ws) {
            failure = sheet.name;
            break;
        }
        for (const auto &[column, width] : sheet.widths)
            worksheet_set_column(ws, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
        for (const auto &[at, cells] : sheet.rows) {
            const auto row = static_cast<lxw_row_t>(at);
            for (std::size_t column = 0; column < cells.size(); ++column) {
                const Cell &cell = cells[column];
                lxw_format *f = formatOf(cell);
                const auto col = static_cast<lxw_col_t>(column);
                lxw_error e = LXW_NO_ERROR;
                // Empty text with a format is written as a blank, so its border survives. Cells
                // that only fill the gap in front of a range have neither and are left out.
                if (cell.hasText && !cell.text.empty())
                    e = worksheet_write_string(ws, row, col, Utf8(cell.text).c_str(), f);
                else if (f)
                    e = worksheet_write_blank(ws, row, col, f);
                if (e != LXW_NO_ERROR && failure.empty())
                    failure = pugi::as_wide(lxw_strerror(e));
            }
        }
    }
    // Runs after a failure too, since it also frees the book; the temporary file is written here.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR && failure.empty())
        failure = pugi::as_wide(lxw_strerror(closed));
    if (!failure.empty()) {
        Error(L"IDS_ERROR_ERRORINFOTIPS", failure);
        Drop();
        return false;
    }
    std::error_code ec;
    // Must follow workbook_close, when the content is complete; the rename replaces an existing
    // target.
    fs::rename(fs::path(m_temp), fs::path(m_target), ec);
    if (ec) {
        Error(L"IDS_ERROR_ERRORINFOTIPS", pugi::as_wide(ec.message()));
        Drop();
        return false;
    }
    // The file now bears the target's name, so Drop has nothing left to delete and just resets the
    // state.
    m_temp.clear();
    Drop();
    return true;
}

} // namespace logbrowser
