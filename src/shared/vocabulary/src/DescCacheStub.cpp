// Placeholder until the description-file codec is built in.
#include "DescCache_p.h"
namespace qsv_detail {
void ClearDescriptionCache() {}
}
