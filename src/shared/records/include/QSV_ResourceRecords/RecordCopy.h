// Copies of resource records: a record handed to a caller that may change
// it, while the original stays with its owner (the lookup memo of the
// master's resource manager hands out such copies).
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

// A separate copy of a record, of the very class the record is (its typeid,
// not only the class its type code names); the header records a scene holds
// are copied too, so nothing of the copy is shared with the original. Null
// for a class defined outside this library, whose members cannot be known
// here: a caller that must not share the record then keeps none.
PLEXA_API TVK_RESOURCE_PTR CopyOfResource(const TVK_RESOURCE &record);
