// The table factory: one table object per resource type code. The typed table
// classes of the "tables" folder come first; every other code gets the
// generic table, which answers the queries and refuses the writes it cannot do.
#include "Engine_p.h"

namespace resdb {

// Defined by the tables folder, linked into the plug-in and into every test
// program of the library.
std::unique_ptr<CTVKResourceTable> CreateTypedTable(int typeCode);

std::unique_ptr<CTVKResourceTable> CreateResourceTable(int typeCode)
{
    if (auto typed = CreateTypedTable(typeCode))
        return typed;
    return std::make_unique<CTVKResourceTable>(typeCode);
}

} // namespace resdb
