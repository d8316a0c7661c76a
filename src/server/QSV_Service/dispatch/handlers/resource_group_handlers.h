// Handlers of the resource tree beyond plain enumeration and of the data the
// clients pass to the databases: the name search, the group refresh, copies
// into further groups and the query of the groups holding copies, scenes
// (entering one, adding and removing members), the adjustable parameters of
// windows and the resource property text. Also the walks that the add
// (0x2006), the add-or-replace (0x2017) and the copy (0x2013) share.
#pragma once

#include "handlers.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <memory>

namespace qsv {
class CResMatchMode;
}

namespace qsv::handlers {

void OnSearchResource(const RequestCall &, ResponseSlot &, UserLogSlot &);          // 0x2011
void OnCopyResourceToGroup(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0x2013
void OnQueryResourceCopy(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x2015
void OnEnterScene(const RequestCall &, ResponseSlot &, UserLogSlot &);              // 0x1019
void OnAddResourceToScene(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x2019
void OnRemoveResourceFromScene(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x2020
void OnGetAdjustableParamXmlUI(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x4014
void OnResProperty(const RequestCall &, ResponseSlot &, UserLogSlot &);             // 0xA0A0

// The lists of an add (addMode true) or a copy (false) go to their groups
// (an empty group id: the type's root group), all of them or, when one
// record is refused, none (the others answer kResUndoneWithOthers); the IP
// cameras among added or copied signals get their stream addresses sent to
// the processors. One result in all answers with that result, else 1 when
// any failed.
void AddResourcesToGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                          UserLogSlot &userLog, bool addMode);
// The same walk storing each record whether or not it exists (0x2017),
// record by record: a refused record leaves the others stored (the GB28181
// service publishes its catalogue in parts this way and drops a part stored
// in part instead of sending it again); answers 1 when any failed.
void UpdateResourcesInGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                             UserLogSlot &userLog);
// Sends the stream address of each IP camera of the list to the processor
// inputs it feeds ("SET_MORE"); the processors' answers are not looked at.
void UpdateUrlToProcessors(const TVK_RESOURCE_LIST &signals);
// The signals of a modify (`results` from `first` on are the change's, one
// per signal in order) whose stored record UpdateUrlToProcessors must read:
// all but those the change stored as other than an IP camera. Signals that
// were not stored, or of a linked system, or whose results do not line up
// one to one with the list, are all kept.
TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first);
// The same where the signals' results are the `count` from `first`, other
// records' results following them.
TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first,
                                  size_t count);
// The same for the processors of the list (their stored inputs): each input
// an IP camera feeds gets the camera's stream address.
void UpdateProcessorInputUrls(const TVK_RESOURCE_LIST &processors);

// "Resource-Match-Mode": created and registered with the system options by
// the dispatcher's start (once); the search reads its value.
void RegisterResMatchMode();
int CurrentMatchMode();

} // namespace qsv::handlers
