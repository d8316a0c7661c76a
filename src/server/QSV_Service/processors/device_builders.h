// The builder table the path-finder front walks (one builder per resource
// type) and the processor builder behind it, which picks a processor's form
// by model (device_builders.cpp). Above the descriptor builders
// (path_descriptors.h) and the board builders (board_builders.h).
#pragma once

#include "path_descriptors.h"

#include <set>
#include <vector>

namespace qsv {

// One builder per resource type; a type without a builder adds nothing.
using DeviceBuilderFn = void (*)(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);
struct DeviceBuilderRow {
    int type;
    DeviceBuilderFn build;
};
const std::vector<DeviceBuilderRow> &SPathDeviceBuilders();
DeviceBuilderFn FindDeviceBuilder(int type);
// The types of the builder table, ascending.
std::set<int> GetBuilderTypes();

// The processor's graph devices by model (no driver binding: the finder
// binds after building).
void BuildProcessorNodes(const TVK_RESOURCE_PTR &record, IRuleSource &rules, DescriptorList &out);

} // namespace qsv
