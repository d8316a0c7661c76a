// The resource objects of the dialog library: one factory per call for a
// type code (the kit's CreateResourceFactory under shared ownership), and
// the records the sheet edits, new or copied, never the store's own.
#pragma once

#include <QCL_PluginKit/ResourceFactory.h>

#include <memory>

namespace commontip {

// Always a factory: a code without a class of its own gets the base one.
std::shared_ptr<pluginkit::CResourceFactory> GetResourceFactory(int type);

} // namespace commontip
