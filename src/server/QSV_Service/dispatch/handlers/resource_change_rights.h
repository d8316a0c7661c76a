// What a change request touches that not every caller may change, and the
// one check of rights every change handler of the resource tree makes
// before it changes anything.
#pragma once

#include "resource_handlers_p.h"

#include <string>

namespace qsv::handlers {

// What a change request touches that not every caller may change: user
// accounts (by record or by a group of the user tree), the administrator's
// own record, application commands, walls and devices, and stored
// resources the caller's account does not let it see.
struct ChangeReach {
    explicit ChangeReach(const INNER_ONLINE_USER_RESOURCE *caller) : view(caller) {}
    CallerView view;
    bool users = false;
    bool walls = false; // walls, their mirrors and layouts, and devices (a signal's input is a device's port)
    bool administrator = false;
    bool appCommands = false;
    bool hidden = false;
    bool deviceAddresses = false; // a device's "HostIp", "Port" or control string set or changed
    bool badAddress = false;      // one that is not a bare host or a port number
    bool cameraAddress = false;   // a camera's stream address or credentials set or changed
    // The first value whose masked credential the request would send to
    // another address than the stored one's (MovedMaskedSecret).
    std::wstring movedSecret;
    // A modify may change the caller's own password with his old one (see
    // OwnPasswordOnly); set by the modify handler only.
    bool ownPasswordAllowed = false;
    bool wrongOldPassword = false; // a record's "oldpassword" does not verify
};

// Adds what the records of one list reach. `listType` is the type the
// request gives a list of records (0 when none).
void Reach(ChangeReach &reach, int listType, const TVK_RESOURCE_LIST &records);

// The one check of rights every change handler makes before it changes
// anything; true when the request was refused (and answered).
bool RefuseChange(const RequestCall &call, const ChangeReach &reach, ResponseSlot &response, UserLogSlot &userLog);

// The opening every change handler goes through: the request's "record"
// (a request without one is answered as invalid), the records it names
// (`read` fills the reach), then the rights those records need. False when
// the request was answered and the handler only returns.
template <class Read>
bool OpenChange(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, Read &&read)
{
    if (!call.user) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"no user");
        return false;
    }
    svc::Node root;
    pugi::xml_node record = RecordOf(call, root);
    if (!record) {
        AnswerStatus(response, &userLog, MakeMasterResult(kResInvalidRequest), L"no record in the request");
        return false;
    }
    ChangeReach reach(call.user.get());
    read(record, reach);
    return !RefuseChange(call, reach, response, userLog);
}

} // namespace qsv::handlers
