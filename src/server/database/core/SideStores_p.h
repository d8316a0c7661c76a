// The side stores of the resource database: model descriptions (XML_UI),
// matrix scripts (MATRIX_SCRIPT), custom data (CUSTOM_DATA), signal parameter
// files (PARAM_TABLE, SIGNAL_PARAM_FILE), user rights, scene membership,
// output link info, KVM function codes and the parent-group query. Each takes
// the caller's batch connection or null (a connection of its own for the call);
// writes run atomically and send their change record on success.
#pragma once

#include "Db_p.h"
#include "Result_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Database/ResDBTypes.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace resdb {

// A resource type code as the tables store it ("RT_SIGNAL" ...).
inline std::wstring typeName(int type) { return ResourceType2Str(type); }

using ModelMap = std::map<int, std::list<std::wstring>>;
using XmlUIKeys = std::list<std::pair<int, std::wstring>>;
using XmlUIMap = std::map<int, TEXT_PAIR_LIST>;

// --- model descriptions, matrix scripts, custom data -----------------------
TVKRESULT EnumTVKModel(Connection *handle, const std::set<int> &types, ModelMap &out);
TVKRESULT GetXmlUI(Connection *handle, const XmlUIKeys &keys, XmlUIMap &out);
void UpdateXmlUI(Connection *handle, int type, const std::wstring &model, const std::wstring &xml, TVKRESULT &result);
void DeleteXmlUI(Connection *handle, int type, const std::wstring &model, TVKRESULT &result);
TVKRESULT GetMatrixScript(Connection *handle, TEXT_PAIR_LIST &list);
void UpdateMatrixScript(Connection *handle, const std::wstring &model, const std::wstring &script, TVKRESULT &result);
void DeleteMatrixScript(Connection *handle, const std::wstring &model, TVKRESULT &result);
// owner: the account that stored the value (empty: the system's own); a
// rewrite of the key by another owner makes the key that owner's. BYTES
// counts the key and the value (UTF-8), what the row holds.
void UpdateCustomData(Connection *handle, const std::wstring &key, const std::wstring &data, TVKRESULT &result,
                      const std::wstring &owner = {});
// What one read of custom data may answer: the rows it would read hold at
// most this many bytes of keys and values (UTF-8), counted from the stored
// sizes before any value is read; a read of more answers kAnswerTooLarge
// and reads nothing. Read whole into wide text, a tree and the UTF-16
// answer, a value costs the master about ten times its size while it is
// answered.
inline constexpr std::uint64_t kCustomDataAnswerBytes = std::uint64_t(4) << 20;
TVKRESULT GetCustomData(Connection *handle, TEXT_PAIR_LIST &list, bool exact);
// What `owner` keeps: its keys and the bytes of their rows (keys and values,
// UTF-8); of those, the bytes of `key` (all bits set when the owner does not
// hold it); the owner of `key` where any holds it (`keyStored`); and the
// bytes free on the database's drive for an unprivileged writer (0 when
// unknown). The counts come from the owner's index, never the values.
TVKRESULT CustomDataUsage(Connection *handle, const std::wstring &owner, const std::wstring &key, std::uint64_t &keys,
                          std::uint64_t &bytes, std::uint64_t &keyBytes, std::uint64_t &freeBytes,
                          std::wstring &keyOwner, bool &keyStored);
// Every value `owner` stored (an account's delete takes them with it).
void DeleteCustomDataOf(Connection &db, const std::wstring &owner);
// prefix: every key that begins with `key` (the key itself included).
void DeleteCustomData(Connection *handle, const std::wstring &key, TVKRESULT &result, bool prefix);

// --- signal parameter files ---------------------------------------------------
void UpdateSignalParam(Connection *handle, const std::wstring &file, const std::wstring &signalId,
                       const DEVICE_CHANNEL_KEY &key, const PARAM_CONTENT_LIST &params, TVKRESULT &result);
TVKRESULT LoadSignalParam(Connection *handle, const std::wstring &signalId, const DEVICE_CHANNEL_KEY &key,
                          std::wstring &file, PARAM_CONTENT_LIST &params);
void DeleteParamFile(Connection *handle, const std::wstring &file, int output, TVKRESULT &result);
TVKRESULT EnumParamFile(Connection *handle, std::list<std::wstring> &files);

// --- rights, scenes, links, KVM codes, parent groups ---------------------------
TVKRESULT GetUserRight(Connection *handle, const std::wstring &userId, int kind, const std::wstring &groupId,
                       std::shared_ptr<USER_RIGHT> &right);
TVKRESULT SetUserRight(Connection *handle, const std::wstring &userId, const std::list<USER_RIGHT_PTR> &grant,
                       const std::list<USER_RIGHT_PTR> &revoke);
// These answer {0x1000} without a connection and {0x1001} when the read or
// write failed (a scene change then changed no member and lists none).
[[nodiscard]] TVKRESULT AddRes2Scene(Connection *handle, const std::wstring &sceneId,
                                     const TVK_RESOURCE_LIST &resources, std::list<TYPED_RESOURCE_LIST> &results);
[[nodiscard]] TVKRESULT RemoveResFromScene(Connection *handle, const std::wstring &sceneId,
                                           const TVK_RESOURCE_LIST &resources, std::list<TYPED_RESOURCE_LIST> &results);
[[nodiscard]] TVKRESULT EnumOutputLinkInfo(const std::wstring &deviceId, OUTPUT_LINK_MAP &links);
// 0 whether or not a code is stored (the answer is then empty).
[[nodiscard]] TVKRESULT GetKVMCodeFromDB(const KVM_KEY_MAP &request, KVM_KEY_MAP &answer);
// 0 when stored; {0x1000} without a connection, {0x1001} when the write failed.
TVKRESULT SetKVMCodeToDB(const KVM_KEY_MAP &request);
[[nodiscard]] TVKRESULT QueryResourceParentGroup(Connection *handle, TVK_RESOURCE_LIST &resources,
                                   std::list<PARENT_GROUP_ENTRY> &entries);

// LIKE pattern text with '%', '_' and the escape character escaped (ESCAPE '\').
std::wstring EscapeLike(const std::wstring &text);
// Leading decimal integer of a text (blanks, sign, digits); 0 when none.
int TextToInt(const std::wstring &text);

} // namespace resdb
