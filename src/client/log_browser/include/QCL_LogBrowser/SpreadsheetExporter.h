// CSpreadsheetExporter: the user-log export's workbook writer. The calls keep
// the order of a spreadsheet application's automation (create the workbook,
// add a sheet, select a range, then widths, cells, borders and wrapping on
// that range, save, close), over a workbook held in memory that Close writes
// as an .xlsx file with libxlsxwriter.
//
// Nothing appears under the chosen name before Close has written the whole
// workbook: it is written to a temporary file in the same folder and renamed
// over the chosen name, so a cancelled or failed export leaves no half file
// and keeps a file it was asked to replace. Failures are told through the
// message function (the skinned message box in the client). One thread uses
// an exporter.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace logbrowser {

// Message box types and answers as the client's message box takes them.
inline constexpr unsigned kMsgOk = 0x0;
// An OK box that tells, not warns: the box's information icon instead of
// the error icon a bare OK box carries.
inline constexpr unsigned kMsgOkInformation = 0x0 | 0x40;
inline constexpr unsigned kMsgOkCancelQuestion = 0x1 | 0x20;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

// The border indexes of a range.
enum : std::int32_t {
    kEdgeLeft = 7, kEdgeTop = 8, kEdgeBottom = 9, kEdgeRight = 10, kInsideVertical = 11, kInsideHorizontal = 12
};
// Line style 1 (continuous) in the low 16 bits, weight 2 (thin) in the high.
inline constexpr std::int32_t kThinContinuous = 1 | (2 << 16);

// The sheet's capacity and a cell's longest text.
inline constexpr std::int32_t kMaxRows = 1048576;
inline constexpr std::int32_t kMaxColumns = 16384;
inline constexpr std::size_t kMaxCellChars = 32767;

class PLEXA_API CSpreadsheetExporter {
public:
    // text, type (kMsgOk ...) -> answer (kAnswerOk ...).
    using MessageFn = std::function<int(const std::wstring &text, unsigned type)>;
    // Language module of the exporter's texts; empty: the program's.
    explicit CSpreadsheetExporter(MessageFn message, std::wstring module = {});
    ~CSpreadsheetExporter(); // an unfinished workbook is dropped
    CSpreadsheetExporter(const CSpreadsheetExporter &) = delete;
    CSpreadsheetExporter &operator=(const CSpreadsheetExporter &) = delete;

    // The target is path with its last extension replaced by ".xlsx" (added
    // when the name has none); version receives 12. An existing target asks
    // "IDS_STR_FILE_REPLACE" (OK/Cancel); Cancel, an unreadable target or a
    // folder that cannot take the file fail with a message.
    bool CreateWorkbook(const std::wstring &path, std::int32_t &version);
    void AddSheet(const std::wstring &name);
    // Cell names as "A1" and "H1"; a name that is not a cell of the sheet
    // selects nothing (every SetCell then fails).
    void SelectRange(const std::wstring &first, const std::wstring &last);
    void SetColumnWidth(std::int32_t width);
    // 1-based within the selected range. Outside it: the message
    // "IDS_ERROR_ROWCOLOVERFLOW_SET", nothing written, false. A text longer
    // than a cell holds is cut and ends with "…".
    bool SetCell(std::int32_t row, std::int32_t column, const std::wstring &text);
    void SetBorder(std::int32_t index, std::int32_t styleAndWeight, std::int32_t colour);
    void SetWrapText(std::int32_t flag);
    // True while a workbook is open (Close writes it); false before
    // CreateWorkbook succeeded and after Close.
    bool Save();
    // Writes the workbook and puts it under the target name. False (with a
    // message) when that failed; the target is then unchanged.
    bool Close(const std::wstring &path);
    std::int32_t RowCount();
    std::int32_t ColumnCount();

    const std::wstring &TargetPath() const { return m_target; }
    // The target for a chosen path (the extension rule above).
    static std::wstring WorkbookPath(const std::wstring &chosen);

private:
    struct Cell {
        std::wstring text;
        bool hasText = false;
        bool wrap = false;
        std::uint8_t left = 0, top = 0, right = 0, bottom = 0;
    };
    // The cells a row was given, by column (0-based), grown to the right-most
    // column touched; rows by number (0-based), in order. A range call walks
    // its rows once, so a cell costs no search of the whole sheet.
    using Row = std::vector<Cell>;
    struct Sheet {
        std::wstring name;
        std::map<std::int32_t, Row> rows;
        std::map<std::int32_t, double> widths;
    };
    struct Range {
        bool valid = false;
        std::int32_t row0 = 0, col0 = 0, row1 = -1, col1 = -1;
    };

    // Calls apply(cell) for every cell of rows row0..row1, columns
    // col0..col1 of the sheet, in row then column order.
    template <class Apply>
    static void EachCell(Sheet &sheet, std::int32_t row0, std::int32_t row1, std::int32_t col0, std::int32_t col1,
                         Apply apply);
    void Error(const std::wstring &key, const std::wstring &detail = {});
    Sheet *Current();
    void Drop();

    MessageFn m_message;
    std::wstring m_module;
    std::int32_t m_rowCount = -1;
    std::int32_t m_columnCount = -1;
    Range m_range;
    std::vector<Sheet> m_sheets;
    bool m_open = false;
    std::wstring m_target;
    std::wstring m_temp;
};

} // namespace logbrowser
