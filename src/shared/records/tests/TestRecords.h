// Test helpers: records of every class filled with non-default values
// (non-ASCII texts, every optional list and map non-empty), and XML text of
// one record in a given form.
#pragma once

#include <QSV_ResourceRecords/ResourceXml.h>

#include <string>

namespace rrtest {

// A text with Latin, CJK and a character outside the BMP, made distinct by tag.
std::wstring Text(const wchar_t *tag);

// Sets every field of every class the record is (found with dynamic_cast).
void Populate(TVK_RESOURCE &record);

// The "item" element of one record written in the form (type, detail).
std::string RecordXml(const TVK_RESOURCE &record, int type, bool detail);

// Parses text or fails the test.
pugi::xml_node ParseOrFail(pugi::xml_document &doc, const std::string &text);

} // namespace rrtest
