// The client's own settings file, "PlexaExplorer.xml" beside the program:
// recent user names, the language ("Lang"/"language", which the language
// library reads on its own), the lists of external tools and the options the
// plug-ins keep. All plug-ins of a process share one in-memory copy behind
// one lock; every change writes the whole file again (temporary file renamed
// over the old one under a lock on "<file>.lock").
//
// The root element is "PlexaExplorer"; each child is a section (a null
// section means "config") holding "item" elements with "oid" and "value".
// Sections and oids are compared as data; a section name that is not a valid
// element name does nothing. A file that does not parse reads as empty and is
// set aside as "PlexaExplorer.xml.bad-<seconds>" before the next save.
//
// Any thread may call. Texts are NUL-terminated.
#pragma once

#include <platform/export.h>

#include <map>
#include <string>

using OidValueMap = std::map<std::wstring, std::wstring>;

// value: in, the default; out, the value. The first read of (section, oid)
// caches what it found (the default when the file lacks the item); later
// reads return the cache until a write changes it.
PLEXA_EXTERN_C void GetOidValueFromXML(const wchar_t *oid, std::wstring &value, const wchar_t *section);
// A non-empty map: each key read as above. An empty map: every item of the
// section, oid -> value (the first of equal oids wins), not cached.
PLEXA_EXTERN_C void GetOidFromXML(OidValueMap &values, const wchar_t *section);
// The item element as XML text with a line end; text unchanged when missing.
PLEXA_EXTERN_C void GetOidAllValueFromXML(const wchar_t *oid, std::wstring &text, const wchar_t *section);
// Sets the item's value, creating root, section and item ("oid" before
// "value") as needed, then saves. Null oid or value: nothing.
PLEXA_EXTERN_C void PushOidValue2XML(const wchar_t *oid, const wchar_t *value, const wchar_t *section);
// Each pair in key order, then one save; an empty map: nothing.
PLEXA_EXTERN_C void PushOid2XML(const OidValueMap &values, const wchar_t *section);
// Removes the section's first item whose "value" equals value exactly.
PLEXA_EXTERN_C void DeleteNodeByValue(const wchar_t *section, const wchar_t *value);

// Lists (external tools): the section's first "item" (oid = list name) holds
// an element named after the list, holding one "item" per entry; entries are
// indexed by their "value" text.
// Appends an entry with the attributes; true when its "value" was new.
PLEXA_EXTERN_C bool PushOidValue2XML_EX(const OidValueMap &attributes, const wchar_t *section, const wchar_t *listName);
// Indexes the list's entries (creating the path), then saves.
PLEXA_EXTERN_C void GetItems(const wchar_t *section, const wchar_t *listName);
// Removes the indexed entry whose value matches without regard to case.
PLEXA_EXTERN_C bool DeleteItem(const wchar_t *value);

// Points the configuration at another file and forgets everything loaded
// (tests; default: beside the program).
PLEXA_API void SetExplorerConfigFileForTest(const std::wstring &path);
