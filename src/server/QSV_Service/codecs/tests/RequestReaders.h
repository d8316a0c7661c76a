// Runs every request reader of the master over one request body; shared by
// the mangled-input test and the fuzz entry.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace svctest {

// What the readers answered for one body: whether it loaded at all (a body
// with no element reads as nothing: the handler's error), and each reader's
// number of entries, in the order they ran (a reader of one record is not
// listed); the user-data table name read from the root.
struct ReaderAnswers {
    bool loaded = false;
    std::vector<std::pair<std::string, size_t>> entries;
    std::wstring userDataTable;

    size_t Most() const;                       // the largest list
    size_t Of(const std::string &reader) const; // 0 for a reader that did not run
};

// Loads `xml` through its UTF-16LE form and hands its "record" (and the
// other elements the handlers start from) to every reader.
ReaderAnswers ReadAll(const std::wstring &xml);
ReaderAnswers ReadAllOnBytes(const void *data, size_t bytes);

// The same, returning the largest number of entries any top-level list received.
size_t RunAllReaders(const std::wstring &xml);
// The same for raw UTF-16LE bytes.
size_t RunAllReadersOnBytes(const void *data, size_t bytes);

} // namespace svctest
