// Runs every request reader of the master over one request body; shared by
// the mangled-input test and the fuzz entry.
#pragma once

#include <cstddef>
#include <string>

namespace svctest {

// Loads `xml` through its UTF-16LE form and hands its "record" (and the
// other elements the handlers start from) to every reader. Returns the
// largest number of entries any top-level list received.
size_t RunAllReaders(const std::wstring &xml);
// The same for raw UTF-16LE bytes.
size_t RunAllReadersOnBytes(const void *data, size_t bytes);

} // namespace svctest
