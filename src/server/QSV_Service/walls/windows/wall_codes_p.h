// Result codes of the wall's window requests and signal output kinds that
// several of its files use (one definition, so the files can share a unity batch). A file
// that answers with a different code under one of these names keeps it
// file-local and compiles on its own (walls/CMakeLists.txt).
#pragma once

#include <cstdint>

namespace qsv {

inline constexpr uint32_t kLocked = 0x3000;
inline constexpr uint32_t kNoSuchWnd = 0x3001;
inline constexpr uint32_t kNoRight = 0x3002;
inline constexpr uint32_t kNotPlaced = 0x3007;
inline constexpr uint32_t kOffWall = 0x3010;
inline constexpr uint32_t kInPreview = 0x4006;
inline constexpr uint32_t kNoFinder = 0x1003;
inline constexpr uint32_t kDeviceOffline = 0x1005;
inline constexpr uint32_t kWallNotFound = 0x2011;

// A port number that names no port, and a window style not given.
inline constexpr uint32_t kNoPort = 0xFFFFFFFFu;
inline constexpr uint32_t kStyleUnset = 0x80000000u;

// The preview resource type (RT_PREVIEW).
inline constexpr int32_t kPreviewType = 4104;

// Signal output kinds.
inline constexpr int32_t kOutIpVideo = 3;
inline constexpr int32_t kOutBrelo = 17;
inline constexpr int32_t kOutApp = 18;
inline constexpr int32_t kOutAudio = 19;
inline constexpr int32_t kOutBilx = 21;
inline constexpr int32_t kOutputAppWeb = 36;
inline constexpr int32_t kOutIpVideo4K = 129;

} // namespace qsv
