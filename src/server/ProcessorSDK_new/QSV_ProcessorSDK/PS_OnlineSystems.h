// The systems (video walls) a processor reports when the master searches a
// network ("ENUMONLINESYSTEM"): the answer's flat field list read, by the
// processor type it names, into the master's online-system records.
//
// The fields are read in a fixed order per type (FieldReader): a key found
// drops every field before it; a key missing empties the reader. Counts the
// device gives never drive more work than the fields present.
#pragma once

#include "PS_Status.h"

#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstddef>
#include <list>
#include <string>
#include <vector>

namespace psdk {

class FieldReader {
public:
    explicit FieldReader(std::vector<ResultItem> fields) : fields_(std::move(fields)) {}
    // The first remaining field named `key` (exact): its value, and every
    // field up to it is dropped; false (and nothing left) when there is none.
    bool Consume(const std::wstring &key, std::wstring &value);
    // Consume as a number (0 when missing or unreadable).
    std::int64_t Number(const std::wstring &key);
    bool Empty() const { return at_ >= fields_.size(); }

private:
    std::vector<ResultItem> fields_;
    std::size_t at_ = 0;
};

// The text up to its last ".", then "." and the low 8 bits of `number`; a
// text without "." unchanged.
std::wstring ReplaceLastDottedPart(const std::wstring &text, std::int64_t number);
// "192.168." device id "." slot.
std::wstring MakeBoardAddress(const std::wstring &deviceId, const std::wstring &slot);

// False when the fields name no "Main.ProcessorType"; records are appended.
bool ParseOnlineSystems(std::vector<ResultItem> fields, std::list<PRO_ONLINESYS> &systems);

} // namespace psdk
