// Device addresses the master connects to. A stored record names a device
// by host and port ("HostIp" and "Port" extra values, or a "host:port"
// control string); whatever builds a URL or opens a socket from them takes
// them only when the host is a bare host name or address and the port is a
// number, so that a stored value cannot turn a request into one for another
// path, user or host ("10.0.0.5/admin?x#", "user@host").
#pragma once

#include <string>

namespace qsv {

// A host name or IPv4 address: not empty, at most 253 characters, no ':',
// '/', '?', '#', '@', '\\', blank or control character.
bool IsBareHost(const std::wstring &host);
// Decimal digits only, 1 to 65535 (ParsePortText of the records library).
bool IsPortText(const std::wstring &port);
// "host:port" with a bare host and a port as above; the parts on success.
bool SplitHostPort(const std::wstring &address, std::wstring &host, int &port);

} // namespace qsv
