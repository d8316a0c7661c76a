// Factories made per call (see ResourceObjects.h).
#include "ResourceObjects.h"

namespace commontip {

std::shared_ptr<pluginkit::CResourceFactory> GetResourceFactory(int type)
{
    return std::shared_ptr<pluginkit::CResourceFactory>(pluginkit::CreateResourceFactory(type));
}

} // namespace commontip
