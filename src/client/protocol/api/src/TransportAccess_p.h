// How the request API reaches the process-wide connections that DllInit
// creates and DllUninit drops. The transport defines these two functions;
// each returns a shared reference (null before DllInit and after DllUninit),
// so a call that holds one stays valid while DllUninit runs.
#pragma once

#include "TVKConnections_p.h"

#include <memory>

namespace plexa::protocol {

std::shared_ptr<CTVKClient> RequestClient();
std::shared_ptr<CTVKMsgReceiver> MessageReceiver();

} // namespace plexa::protocol
