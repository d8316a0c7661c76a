// A small reader of the workbooks the exports write: the cells of the first
// sheet (shared strings resolved) and each cell's border sides and wrap
// flag from the styles. Enough to check what the writer put where.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace xlsxtest {

struct CellInfo {
    std::string text;
    bool left = false, top = false, right = false, bottom = false, wrap = false;
};

struct Sheet {
    bool ok = false;
    std::string name;
    std::map<std::pair<int, int>, CellInfo> cells; // (row, column), 0-based
    std::map<int, double> widths;                  // column -> width
    int rows() const;
};

// The named member of a zip file, inflated; empty when missing.
std::string ZipMember(const std::string &zipPath, const std::string &member, bool *found = nullptr);
Sheet ReadFirstSheet(const std::string &path);

} // namespace xlsxtest
