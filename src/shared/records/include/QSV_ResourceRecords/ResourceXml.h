// The resource XML frame and the record codecs.
//
// Every function works on the pugixml element that holds the value (the
// "current element"): writers append to it, readers read from it and never
// change the document. Nothing reports an error: missing or malformed values
// read as the defaults the value rules give (see XmlValue_p.h), so a reader
// survives any well-formed document. Parsing text into a document, and the
// error for text that is not XML, is ParseResourceDocument's job.
//
// The XML node wrapper of the protocol (xmlprotocol_node) holds one of these
// elements; its list and set members forward to the functions here.
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <pugixml.hpp>

#include <functional>
#include <string>

// --- Resource header -----------------------------------------------------------
PLEXA_API void xml_write_resource_base(rr::Out node, const TVK_RESOURCE &record);
PLEXA_API void xml_write_resource_base(rr::Out node, const TVK_RESOURCE_PTR &record);
PLEXA_API void xml_read_resource_base(pugi::xml_node node, TVK_RESOURCE &record);
PLEXA_API void xml_write_resource_type(rr::Out node, int type);
PLEXA_API void xml_read_resource_type(pugi::xml_node node, int &type);

// --- Typed lists and type dispatch ------------------------------------------
PLEXA_API void xml_write_tresource_list(rr::Out node, const TYPED_RESOURCE_LIST &list);
// The same with the list's "groupid" attribute after "type" and "detail".
PLEXA_API void xml_write_tresource_list_with_group(rr::Out node, const TYPED_RESOURCE_LIST_WITH_GROUP &list);
PLEXA_API void xml_read_tresource_list(pugi::xml_node node, TYPED_RESOURCE_LIST &list);
// The same for a list read while it is written, a page at a time, so that
// its records are never all held beside their text: `read` hands each page
// with the list's type to the writer it is given, then fills `groups` and
// returns the list's type (the type of every page). The text is byte for
// byte what xml_write_tresource_list_with_group writes for the list of
// those pages' records in order, with that type, groups and "detail".
using ResourcePageWriter = std::function<void(const TVK_RESOURCE_LIST &page, int type)>;
PLEXA_API void xml_write_tresource_list_with_group_in_pages(
    rr::Out node, const std::wstring &groupid, bool detail,
    const std::function<int(const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups)> &read);
// The same for a list of a type, with no "groupid": byte for byte what
// xml_write_tresource_list writes for the list of the pages' records.
PLEXA_API void xml_write_tresource_list_in_pages(
    rr::Out node, bool detail,
    const std::function<int(const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups)> &read);
// The child "list" with one "item" per entry, in the form (type, detail)
// selects. A null list writes an empty "list"; a null target reads nothing.
PLEXA_API void xml_write_resource(rr::Out node, bool detail, int type, const TVK_RESOURCE_LIST *entries);
PLEXA_API void xml_read_resource(pugi::xml_node node, bool detail, int type, TVK_RESOURCE_LIST *entries);
// One record into / from its element, in the form (type, detail) selects.
// The reader always returns a new record (never null).
PLEXA_API void xml_write_resource_record(rr::Out element, bool detail, int type, const TVK_RESOURCE &record);
PLEXA_API TVK_RESOURCE_PTR xml_read_resource_record(pugi::xml_node element, bool detail, int type);
// A record of the class the type code and form select, with its defaults
// (and the type code set). Header-only types give a plain TVK_RESOURCE.
PLEXA_API TVK_RESOURCE_PTR CreateResourceRecord(int type, bool detail);

// --- Generic lists and sets under a named child ------------------------------
PLEXA_API void xml_write_resource_list(rr::Out node, const char *name, const TVK_RESOURCE_LIST &list);
PLEXA_API void xml_read_resource_list(pugi::xml_node node, const char *name, TVK_RESOURCE_LIST &list);
PLEXA_API void xml_write_uint_set(rr::Out node, const char *name, const std::set<uint32_t> &set);
PLEXA_API void xml_read_uint_set(pugi::xml_node node, const char *name, std::set<uint32_t> &set);
PLEXA_API void xml_write_string_set(rr::Out node, const char *name, const std::set<std::wstring> &set);
PLEXA_API void xml_read_string_set(pugi::xml_node node, const char *name, std::set<std::wstring> &set);
PLEXA_API void xml_read_uint(pugi::xml_node node, const char *name, uint32_t &value);
PLEXA_API void xml_read_resource_type_child(pugi::xml_node node, const char *name, int &type);

// --- Composite request lists ---------------------------------------------------
using TYPED_LIST_WITH_GROUP_LIST = std::list<TYPED_RESOURCE_LIST_WITH_GROUP>;
PLEXA_API void xml_write_tresource_group_list(rr::Out node, const char *name, const TYPED_LIST_WITH_GROUP_LIST &lists);
PLEXA_API void xml_read_tresource_group_list(pugi::xml_node node, const char *name, TYPED_LIST_WITH_GROUP_LIST &lists);
PLEXA_API void xml_write_group_resources_list(rr::Out node, const char *name,
                                              const std::list<RESOURCE_GROUP_ITEM> &items);
PLEXA_API void xml_read_group_resources_list(pugi::xml_node node, const char *name,
                                             std::list<RESOURCE_GROUP_ITEM> &items);
PLEXA_API void xml_write_group_oid_list(rr::Out node, const char *name, const std::list<GROUP_OID_ITEM> &items);
PLEXA_API void xml_read_group_oid_list(pugi::xml_node node, const char *name, std::list<GROUP_OID_ITEM> &items);

// --- Device channel parameters ---------------------------------------------------
// One device on its "item": attributes "deviceid" and "type", a "params" child
// with one "item" per channel ("channelDevID", "channel", "channelType",
// "isInput", a "value" child of option items). Modes, messages and the
// channel-parameter requests share this form.
PLEXA_API void xml_write_device_channel_param(rr::Out item, const NERK_DEVICE_CHANNEL_PARAM &param);
PLEXA_API void xml_read_device_channel_param(pugi::xml_node item, NERK_DEVICE_CHANNEL_PARAM &param);

// --- Signal-path ports ------------------------------------------------------------
PLEXA_API void xml_write_inport_list(rr::Out node, const char *name, const std::vector<SPATH_INPUT_DYNAMIC> &ports);
PLEXA_API void xml_read_inport_list(pugi::xml_node node, const char *name, std::vector<SPATH_INPUT_DYNAMIC> &ports);
PLEXA_API void xml_write_outport_list(rr::Out node, const char *name, const std::vector<SPATH_OUTPUT_STATIC> &ports);
PLEXA_API void xml_read_outport_list(pugi::xml_node node, const char *name, std::vector<SPATH_OUTPUT_STATIC> &ports);

// --- User rights -------------------------------------------------------------------
PLEXA_API void xml_write_user_right(rr::Out element, const USER_RIGHT &right);
PLEXA_API std::shared_ptr<WALL_RIGHT> xml_read_wall_right(pugi::xml_node element);
PLEXA_API std::shared_ptr<RESOURCE_RIGHT> xml_read_resource_right(pugi::xml_node element);
PLEXA_API void xml_read_user_right_change_list(pugi::xml_node node, const char *name,
                                               std::list<USER_RIGHT_CHANGE> &changes);

// --- Windows ------------------------------------------------------------------------
PLEXA_API void xml_write_base_window(rr::Out element, const TVK_BASE_WINDOW &window);
PLEXA_API void xml_read_base_window(pugi::xml_node element, TVK_BASE_WINDOW &window);
PLEXA_API void xml_write_window(rr::Out element, const TVK_WINDOW &window);
// The reverse of xml_write_window; the master never reads this form, the
// client library and tests do.
PLEXA_API void xml_read_window(pugi::xml_node element, TVK_WINDOW &window);
PLEXA_API void xml_write_spathroad(rr::Out element, const std::list<WND_SPATH_NODE> &road);
PLEXA_API void xml_read_spathroad(pugi::xml_node element, std::list<WND_SPATH_NODE> &road);
PLEXA_API void xml_write_polling_info(rr::Out element, const std::list<WND_POLLING_INFO> &list);
PLEXA_API void xml_read_polling_info(pugi::xml_node element, std::list<WND_POLLING_INFO> &list);
PLEXA_API void xml_write_osd(rr::Out element, const TVK_WND_OSD &osd);
PLEXA_API void xml_read_osd(pugi::xml_node element, TVK_WND_OSD &osd);
PLEXA_API void xml_write_create_param(rr::Out element, const CREATE_WND_PARAM &param);
PLEXA_API void xml_read_create_param(pugi::xml_node element, CREATE_WND_PARAM &param);
PLEXA_API void xml_read_create_param_list(pugi::xml_node listElement, std::list<WndCreateParmInner> &params);
PLEXA_API void xml_read_move_param(pugi::xml_node element, INNER_MOVE_WND_PARAM &param);
PLEXA_API void xml_read_replace_param(pugi::xml_node element, INNER_REPLACED_WND_PARAM &param);
PLEXA_API void xml_read_close_param(pugi::xml_node element, CLOSE_WND_PARAM &param);
PLEXA_API void xml_write_mode_window(rr::Out element, const MODE_WINDOW &window);
PLEXA_API void xml_read_mode_window(pugi::xml_node element, MODE_WINDOW &window);
PLEXA_API void xml_write_opstat_list(rr::Out node, const char *name, const std::list<OpStatTree> &list);
PLEXA_API void xml_write_opstat_item(rr::Out element, const OpStatTree &stat);
PLEXA_API void xml_write_opresult_tree(rr::Out element, const WndOpResultTree &result);
PLEXA_API void xml_write_tree_list(rr::Out listElement, const std::list<WndOpResultTreePtr> &results);
PLEXA_API void xml_write_opresult(rr::Out element, const WndOpResult &result);
PLEXA_API void xml_write_opresult(rr::Out element, const WndOpresultIndex &result);
PLEXA_API void xml_write_opresult(rr::Out element, const WndOpResultTreePtr &result);

template <class T> void xml_write_wall_opresult_item(rr::Out item, const WALL_WND_OPRESULT<T> &r);
template <class T> void xml_write_wall_opresults(rr::Out listElement, const std::list<WALL_WND_OPRESULT<T>> &results);
template <class T> void xml_write_mode_opresult(rr::Out item, const MODE_WND_OPRESULT<T> &r);

// --- Documents -------------------------------------------------------------------------
// Parses text (UTF-8, or UTF-16/32 with a byte-order mark) into doc. Returns
// false, with a message, for text that is not well-formed XML or has no root
// element; the document is then empty.
PLEXA_API bool ParseResourceDocument(pugi::xml_document &doc, const void *data, size_t bytes,
                                     std::string *error = nullptr);
PLEXA_API bool ParseResourceDocument(pugi::xml_document &doc, const std::wstring &text, std::string *error = nullptr);
// Starts a document whose root is name with version="1"; returns the root.
PLEXA_API pugi::xml_node CreateRootElement(pugi::xml_document &doc, const char *name);
// Raw text, no declaration, no indentation.
PLEXA_API std::wstring SaveToWString(const pugi::xml_document &doc);
PLEXA_API std::string SaveToUtf8(const pugi::xml_document &doc);

#include <QSV_ResourceRecords/ResourceXml_impl.h>
