// Change records: after a successful change the library describes it in a
// "request" document and hands it to the master's replication function on the
// channel "RES_DATA", but only while the master reports its normal state. The
// library never reads change records and registers no receiver.
#pragma once

#include "Result_p.h"

#include <QSV_Database/ResDBTypes.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace resdb {

class Connection;

class ChangeRecord {
public:
    // Root "request" with version "1" and the child "command".
    explicit ChangeRecord(const wchar_t *command);

    pugi::xml_node root() const { return m_root; }
    // A text child (found first, appended when missing), as the protocol writes it.
    ChangeRecord &text(const char *name, const std::wstring &value);
    // The child "type" carrying the attribute "type" (the type's name).
    ChangeRecord &type(int code);
    std::wstring str() const;

private:
    pugi::xml_document m_doc;
    pugi::xml_node m_root;
};

// The gate: the write succeeded, the host exports both functions and says it
// is in its normal state.
bool ReplicationOn(TVKRESULT result);
// Sends the record on "RES_DATA" when the gate is open; nothing that happens
// here changes the write's result. Inside a batch of this thread the record
// waits for the batch's end.
void Replicate(TVKRESULT result, const ChangeRecord &record);

// The change records of a batch wait for its commit: taken from the thread
// at the batch's end and sent only once the commit that holds the batch
// succeeded, in the order of the commits (CGroupCommit::End's `stored`);
// dropped when the batch is cancelled, its release fails or its commit
// fails, so that the peer never applies a change the primary does not
// hold. Per thread: a batch is begun, written and ended on one thread.
void HoldChangeRecords();
std::vector<std::wstring> TakeHeldChangeRecords();
void SendChangeRecords(const std::vector<std::wstring> &texts);
void DropHeldChangeRecords();

// Builders for the record-carrying commands. The connection is used only to
// read the stored password hash of a user record, so a change record never
// carries a password as the client sent it.
void ReplicateTypedList(Connection &db, TVKRESULT result, const wchar_t *command, const std::wstring *user,
                        const TVK_RESOURCE_PTR &res, const std::wstring &groupId, bool detail);
void ReplicateDelete(Connection &db, TVKRESULT result, const std::wstring &user, const TVK_RESOURCE_PTR &res,
                     const std::wstring &groupId);
void ReplicateMove(TVKRESULT result, const TVK_RESOURCE_PTR &res, const std::wstring &groupId);

} // namespace resdb
