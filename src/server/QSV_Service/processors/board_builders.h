// The processors built from their boards (board_builders.cpp): the Noxa5000
// family and RASK-41, and DYRK3000. The processor builder
// (device_builders.cpp) calls them by model; they use the common descriptor
// builders below them (path_descriptors.h).
#pragma once

#include "path_descriptors.h"

namespace qsv {

void BuildNoxa5000Nodes(const PROCESSOR_RESOURCE &record, IRuleSource &rules, DescriptorList &out);
void BuildDYRK3000Nodes(const PROCESSOR_RESOURCE &record, IRuleSource &rules, DescriptorList &out);

} // namespace qsv
