// The readers of the preview port's command bodies (UTF-16 XML text): the
// start request of 0x8001 and the ids of a pull (0x90001). A body that is no
// XML reads as an empty request. Kept apart from the command server so the
// readers can be exercised on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vps {

// The parsed start request.
struct StartRequest {
    std::wstring oid;
    std::wstring info;
    int channel = -1;
    int width = 0;
    int height = 0;
};
StartRequest ReadStartRequest(const char16_t *text, std::uint32_t chars);
// The ids of a pull request, in document order.
std::vector<std::wstring> ReadPullIds(const char16_t *text, std::uint32_t chars);

} // namespace vps
