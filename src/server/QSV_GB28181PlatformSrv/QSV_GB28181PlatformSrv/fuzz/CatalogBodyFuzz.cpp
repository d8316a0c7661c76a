// Fuzz entry catalog_body: a MESSAGE body through the declared-encoding
// conversion and the Catalog answer reader, as the catalogue worker reads it.
#include "GBPS_CatalogReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    auto record = gbps::ReadCatalogBody(gbps::DecodeCatalogBody(body));
    std::size_t n = 0;
    for (const auto &item : record->DeviceList)
        n += item.DeviceID.size() + item.Name.size();
    (void)n;
    return 0;
}
