// Warning and event stores the tests make themselves (the service keeps one
// of each); one definition for the test files that share a unity batch.
#pragma once

#include "log_stores.h"

namespace qsvtest {

class WarnStore : public qsv::CWarnManager {};
class EventStore : public qsv::CEventManager {};

} // namespace qsvtest
