// A viewer admitted on a connection as the command port admits one after a
// valid session ticket, with a master double that lets him see every id but
// those named hidden (a ticket the double does not know: `known` false).
#pragma once

#include "VPS_TransmitMgr.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pvtest {

inline const std::wstring kViewerTicket(32, L'a');

inline void AdmitViewer(vps::CTransmitMgr &mgr, vps::CRemoteClient *connection, std::set<std::wstring> hidden = {})
{
    mgr.SetTicketChecker([hidden](const std::wstring &ticket, const std::vector<std::wstring> &ids) {
        vps::TicketAnswer answer;
        answer.valid = ticket == kViewerTicket;
        answer.name = L"viewer";
        answer.oid = L"RT_USER.viewer";
        for (const std::wstring &id : ids)
            answer.visible[id] = !hidden.count(id);
        return answer;
    });
    if (connection)
        connection->Admit(
            std::make_shared<const vps::ViewerIdentity>(vps::ViewerIdentity{kViewerTicket, L"viewer", L"RT_USER.viewer"}));
}

} // namespace pvtest
