// What the client shows for each system option: a caption and a description
// in English, written into the option description (xml_ui) beside the key as
// the item's "name" and its "desc" element's "name". The client puts its own
// language's texts over them where it has them; the key and the value are
// never changed by these texts.
#pragma once

#include <span>
#include <string>

namespace qsv {

struct OptionText {
    const wchar_t *oid;
    const wchar_t *caption;
    const wchar_t *description;
};

// Every option's texts, in one table.
std::span<const OptionText> OptionTexts();
// The texts of one key (compared exactly); null when the table lacks it.
const OptionText *FindOptionText(const std::wstring &oid);

} // namespace qsv
