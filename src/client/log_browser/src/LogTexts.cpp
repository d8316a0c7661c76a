// Log texts: resource type, action and action result texts.
#include <QCL_LogBrowser/LogTexts.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <cwctype>
#include <iterator>

namespace logbrowser {
namespace {

// Maps resource type numbers, command names and status values to keys of the language texts, which
// getLangDesc looks up in the module the caller names. The two constant tables are the only data
// here, so the calls share no changing state and need no order. A type without a row falls back to
// a general key, while a command outside the table gives an empty text, which ActionText in
// ResultMakers.cpp replaces with the command's name.
struct TypeKey {
    int type;
    const wchar_t *key;
};

// The numbers lie in two ranges, 1 to 7 and 0x1001 to 0x1008, so the table is searched by value,
// not indexed.
constexpr TypeKey kTypeKeys[] = {
    {1, L"IDS_RESOURCETYPE_GROUP"},          {2, L"IDS_RESOURCETYPE_USER"},
    {3, L"IDS_RESOURCETYPE_SIGNAL"},         {4, L"IDS_RESOURCETYPE_MODE"},
    {5, L"IDS_RESOURCETYPE_PLAN"},           {6, L"IDS_RESOURCETYPE_SIGNALPOOL"},
    {7, L"IDS_RESOURCETYPE_WALL"},           {0x1001, L"IDS_RESOURCETYPE_MATRIX"},
    {0x1002, L"IDS_RESOURCETYPE_MDEVICE"},   {0x1003, L"IDS_RESOURCETYPE_DVS"},
    {0x1004, L"IDS_RESOURCETYPE_NDECOLLATOR"}, {0x1005, L"IDS_RESOURCETYPE_DISTRIBUTOR"},
    {0x1006, L"IDS_RESOURCETYPE_PROCESSOR"}, {0x1007, L"IDS_RESOURCETYPE_CUBE"},
    {0x1008, L"IDS_RESOURCETYPE_PREVIEW"},
};

// Each entry serves twice: as the command name to compare with and as the key of its text.
constexpr const wchar_t *kActionNames[] = {
    L"COMMAND_KEEP_LIFE", L"COMMAND_GET_TVK_VERSION", L"COMMAND_USER_LOGIN", L"COMMAND_USER_LOGOUT",
    L"COMMAND_ENUM_ONLINE_USER", L"COMMAND_QUERY_CUBEHARDWAREINFO", L"COMMAND_QUERY_PROHARDWAREINFO",
    L"COMMAND_ENUM_KXLONLINESYSTEM", L"COMMAND_ENUM_COM_LIST", L"COMMAND_ENUM_PROONLINESYSTEM", L"COMMAND_SET_LOOP",
    L"COMMAND_SWITCH_MATRIX", L"COMMAND_START_ECHO", L"COMMAND_QUERY_SUPPORTEDMODEL",
    L"COMMAND_QUERY_RESOURCE_XML_UI", L"COMMAND_ENUM_BASE_RESOURCE_BY_GROUP", L"COMMAND_ENUM_ALL_BASE_RESOURCE",
    L"COMMAND_QUERY_RESOURCE", L"COMMAND_ADD_RESOURCE", L"COMMAND_MODIFY_RESOURCE", L"COMMAND_DELETE_RESOURCE",
    L"COMMAND_MOVE_RESOURCE", L"COMMAND_ENUM_BASE_RESOURCE_BY_BATCH", L"COMMAND_SEARCH_RESOURCE",
    L"COMMAND_CREATE_WINDOW", L"COMMAND_MOVE_WINDOW", L"COMMAND_CLOSE_WINDOW", L"COMMAND_ENUM_ALL_WINDOW",
    L"COMMAND_GET_SPATHROAD", L"COMMAND_GET_WINDOW_PARAM_XML_UI", L"COMMAND_SET_WINDOW_PARAM",
    L"COMMAND_APPLY_MODE", L"COMMAND_APPLY_MODE2", L"COMMAND_REPLACED_WINDOW", L"COMMAND_SET_WINDOW_OPTION",
    L"COMMAND_GET_WINDOW_PARAM", L"COMMAND_GET_CHANNEL_PARAM_XML_UI", L"COMMAND_SET_CHANNEL_PARAM",
    L"COMMAND_SAVE_PARAM_FILE", L"COMMAND_LOAD_PARAM_FILE", L"COMMAND_DELETE_PARAM_FILE",
    L"COMMAND_ENUM_PARAM_FILE", L"COMMAND_ENUM_DEVICE_OPTION", L"COMMAND_GET_DEVICE_OPTION",
    L"COMMAND_SET_DEVICE_OPTION", L"COMMAND_GET_DEVICE_OPTION_XML_UI", L"COMMAND_GET_CHANNEL_PARAM",
    L"COMMAND_QUERY_WARN", L"COMMAND_DELETE_WARN", L"COMMAND_QUERY_EVENT", L"COMMAND_DELETE_EVENT",
    L"COMMAND_QUERY_USER_LOG", L"COMMAND_DELETE_USER_LOG", L"COMMAND_GET_ERR_XMLSTRING",
    L"COMMAND_QUERY_VERSION_STATUS", L"COMMAND_GET_SYSOPTION", L"COMMAND_SET_SYSOPTION", L"COMMAND_SAVE_USER_DATA",
    L"COMMAND_LOAD_USER_DATA", L"COMMAND_DELETE_USER_DATA", L"COMMAND_GET_SYSOPTION_XML_UI",
    L"COMMAND_GET_USER_RIGHT", L"COMMAND_SET_USER_RIGHT",
};
// Adding or removing a name stops the build until this number is changed too.
static_assert(std::size(kActionNames) == 63);


} // namespace

const std::wstring &ProgramTextModule() { return ProgramModuleName(); }

std::wstring GetResourceTypeText(int type, const std::wstring &module)
{
    // Stays when no row matches, as for type 8. TypeText in ResultMakers.cpp asks for type 0 to
    // recognise this fallback text, so 0 must stay out of the table.
    const wchar_t *key = L"IDS_RESOURCETYPE_UNKNOWN";
    for (const TypeKey &k : kTypeKeys)
        if (k.type == type)
            key = k.key;
    return getLangDesc(module, key);
}

std::wstring GetActionText(const std::wstring &command, const std::wstring &module)
{
    for (const wchar_t *name : kActionNames)
        if (IsSameTextNoCase(command, name))
            return getLangDesc(module, name);
    return {};
}

std::wstring GetActionResultText(std::uint32_t status, const std::wstring &module)
{
    // Zero gives no text at all. 1 has a key of its own, and 5 or 0x80000000 get the general error
    // text.
    if (status == 0)
        return {};
    return getLangDesc(module, status == 1 ? L"ERR_32CODE_SUCCESS_ERROR" : L"ERR_32CODE_ERROR");
}

const wchar_t *const *ActionTextNames(std::size_t &count)
{
    // The caller gets the static table itself: it stays valid for the whole run and is not to be
    // freed.
    count = std::size(kActionNames);
    return kActionNames;
}

} // namespace logbrowser
