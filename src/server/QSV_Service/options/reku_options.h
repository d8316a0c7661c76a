// The redundancy role and virtual address of this computer, read afresh on
// every read from the redundancy service's INI file ("REKUServer.INI" beside
// the master's executable; section "REKUSERVER", keys "enable", "localip",
// "virtualip", "peerip", "primer"). Values are cut at 63 characters as the
// service's own buffers do. Nothing is kept between reads.
#pragma once

#include <string>

namespace qsv {

// "REKU_PRIMARY", "REKU_STANDBY" or empty (redundancy switched off).
std::wstring RekuServerRole(const std::wstring &iniPath);
// The virtual address, or empty.
std::wstring RekuVirtualIp(const std::wstring &iniPath);
// The INI file the two options read.
std::wstring RekuIniPath();

} // namespace qsv
