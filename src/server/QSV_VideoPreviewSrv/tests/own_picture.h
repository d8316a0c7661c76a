// A picture of a plug-in's own class as the tests hand it to agents and the
// merger: not frame-backed, no reference counting, bytes the plug-in may
// reuse after the call.
#pragma once

#include <QSV_VideoImage/VideoImage.h>

#include <vector>

namespace pvtest {

class OwnPicture final : public IVideoImage {
public:
    long AddRef() override { return 1; }
    long Release() override { return 1; }
    VideoImageDesc *GetDescriptor() override { return &desc; }
    std::uint8_t *GetData() override { return bytes.data(); }
    std::int32_t GetDataLength() override { return static_cast<std::int32_t>(bytes.size()); }
    VideoImageDesc desc{};
    std::vector<std::uint8_t> bytes;
};

} // namespace pvtest
