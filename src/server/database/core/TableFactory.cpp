// The table factory: one table object per resource type code. The type-specific
// table classes (the "tables" folder) are added here as they are built; every
// other code gets the generic table.
#include "Engine_p.h"

namespace resdb {

std::unique_ptr<CTVKResourceTable> CreateResourceTable(int typeCode)
{
    switch (typeCode) {
    default:
        return std::make_unique<CTVKResourceTable>(typeCode);
    }
}

} // namespace resdb
