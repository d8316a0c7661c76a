// Option descriptions ("xml_ui"): the items, groups and radio groups with
// their types, ranges, defaults and editor kinds that devices, channels,
// windows and the system describe their options with, read and written as
// the shared option-description records (QSV_DriverInterface).
//
// Document: root "xml_ui" (version 1) with the sections "param" (items),
// "group" and "radiogroup", one "item" element per record. Booleans are
// "true"/"false" (read without regard to case; other texts are false); an
// attribute or element that is missing or empty leaves the field's default.
// A section or list ("option", "list", "relateditems", "relatedcommands")
// holds its first "item" child and every element after it; "delaytime" is
// an unsigned number (hexadecimal after "0x").
//
// Plain functions without state; any thread.
#pragma once

#include <QSV_DriverInterface/PropertyRecords.h>

#include <platform/export.h>

#include <filesystem>
#include <list>
#include <string>

// The oids of the output-count and input-count items of a channel parameter
// description, and option keys the shared resource dialogs use.
PLEXA_EXTERN_C const wchar_t CHANNELOUTPUTS[];     // "Outputs"
PLEXA_EXTERN_C const wchar_t CHANNELINPUTS[];      // "Inputs"
PLEXA_EXTERN_C const wchar_t oidOutSignalOutput[]; // "OutSignalOutput"
PLEXA_EXTERN_C const wchar_t oidInSignalOutput[];  // "InSignalOutput"

// One parsed description, each list in document order.
struct XMLUI_DESCRIPTION {
    std::list<PROPERTY_GROUP> groups;
    std::list<PROPERTY_ITEM> params;
    std::list<PROPERTY_RADIOGROUP> radiogroups;
};

// Empties the lists and fills them from the sections of the text's first
// element (whatever its name); a text that does not parse leaves them empty.
PLEXA_API void ReadXmlUI(const std::wstring &text, XMLUI_DESCRIPTION &description);
// The element-level form of the reader, for a caller that keeps the parsed
// document (the XML grid prints it again): empties the lists and fills them
// from the sections under the element `pugiNode` (a pugi::xml_node_struct*,
// kept opaque as for the writer below); a null element leaves them empty.
PLEXA_API void ReadXmlUISections(void *pugiNode, XMLUI_DESCRIPTION &description);
// The description as one line of XML without declaration; every field is
// written, "default", "min" and "max" only when not empty.
PLEXA_API void WriteXmlUI(const XMLUI_DESCRIPTION &description, std::wstring &out);

// The element-level form of the writer, for documents whose root is not
// "xml_ui" (the plug-ins' option and hot-key files: root "result"). The
// sections chosen by the bits below are written in the order param, group,
// radiogroup with the same field list as WriteXmlUI.
enum : unsigned {
    kXmlUIParams = 1,
    kXmlUIGroups = 2,
    kXmlUIRadioGroups = 4,
    kXmlUIAllSections = 7,
};
// Appends the sections under the element `pugiNode` (a pugi::xml_node_struct*,
// kept opaque so this header needs no XML library); a section of the same
// name already there is appended to, not doubled.
PLEXA_API void WriteXmlUISections(const XMLUI_DESCRIPTION &description, void *pugiNode, unsigned sections);
// A one-line document without declaration: root `rootName` with "version"
// "1" and the chosen sections.
PLEXA_API void WriteXmlUIElement(const XMLUI_DESCRIPTION &description, const std::wstring &rootName,
                                 unsigned sections, std::wstring &out);

// Puts the calling module's language texts into the description: every
// group's, item's and radio group's name is the text of its oid, its desc
// text the text of its desc key, every option's text the text of its key
// (empty where the module has no text). A text that does not parse becomes
// an empty description.
PLEXA_EXTERN_C void ReplaceXmlUI(std::wstring &text);
// The same with the language texts of the named module.
PLEXA_API void ReplaceXmlUIForModule(std::wstring &text, const std::wstring &module);

// Completes a channel parameter description: an "Inputs" item (value 16)
// and, with addOutputs, an "Outputs" item (value 1) where missing, an
// existing one of editor "flag" turned into "edit"; then the items of the
// oids listed are removed. The text is rewritten (indented by tabs, with an
// XML declaration) only when an item was added or removed; an empty text or
// one that does not parse stays as it is.
PLEXA_EXTERN_C void CheckXmlUI(std::wstring &text, bool addOutputs, const std::list<std::wstring> *removeOids);

// Whether the close-window tip is shown: the value of the item
// "WALLBool_CloseWnd" of the option file "optconfig.xml" in
// "plugins/.displaywallview/" beside the program ("true" in any case or
// "1"). True when the file is missing; false when it does not load, lacks
// the item or holds another value.
PLEXA_EXTERN_C bool GetCloseWindowTipFromOptConfigFile();
// The same for a given option file.
PLEXA_API bool GetCloseWindowTipFromFile(const std::filesystem::path &file);
