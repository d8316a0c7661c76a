// Hook between the library's stop call and the description-file cache.
#pragma once

namespace qsv_detail {
void ClearDescriptionCache();
}
