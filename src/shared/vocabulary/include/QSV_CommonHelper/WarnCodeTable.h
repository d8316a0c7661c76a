// Names of device warning codes per device kind, read from the warning-code
// file "warncode/tvk_warn_code_<language>.xml" (root "WARN_CODE", one element
// per kind: "RT_PROCESSOR", "RT_MATRIX", "RT_DVS", "RT_CREATOR", each holding
// "item" elements with "code" and "name"). The master and the client core
// read the same file.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PLEXA_API CWarnCodeTable {
public:
    static CWarnCodeTable &GetInstance();
    // Replaces the lists from the file; a file that cannot be read leaves them.
    void Load(const std::wstring &path);
    // "warncode/tvk_warn_code_<language>.xml" in directory (which ends with
    // a separator); the language lower-cased. A language holding a separator,
    // "..", or more than 255 characters loads nothing.
    void LoadLanguage(const std::wstring &directory, const std::wstring &language);
    // The name of the first entry with the code in the list of the type
    // (processor, matrix, codec box, central control); empty otherwise.
    std::wstring Lookup(int type, std::uint32_t code);
    // As Lookup, without a copy: the stored text, valid until the next load.
    const wchar_t *LookupText(int type, std::uint32_t code);

private:
    std::mutex m_lock;
    std::vector<std::pair<std::uint32_t, std::wstring>> m_lists[4];
};
