// The matrix's text protocol, without sockets: the switch command, the
// cutting of received bytes into pushed "<RISC,...>" messages, and their
// reading. Fed by the tests and the fuzz entry as they are.
#pragma once

#include <QSV_DeviceControl/DeviceController.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace digibird {

// "<SWCH" then ",input,output" for every pair in map order, then ">".
std::string BuildSwitch(const devctl::MatrixSwitchMap &map);

inline constexpr std::size_t kMaxPendingBytes = 64 * 1024;

// Cuts whole messages out of received bytes: each "<RISC,...>" body (the
// text between "<RISC," and its ">") is appended to `bodies`. Returns the
// number of bytes consumed; the rest (the start of a message whose ">" has
// not come) is presented again with the next bytes. A start that more than
// kMaxPendingBytes leave unfinished is dropped (`dropped` set).
std::size_t CutMessages(const char *data, std::size_t size, std::vector<std::string> &bodies, bool &dropped);

// Signal id -> (key, value) pairs, as the host's UpdateResourceParamContent takes them.
using ParamMap = std::map<std::wstring, std::list<std::pair<std::wstring, std::wstring>>>;

struct PushedMessage {
    enum Kind { Other, StatusChanged, NameChanged, DeptChange, SignalChange } kind = Other;
    ParamMap params;            // StatusChanged, NameChanged
    std::set<std::wstring> ids; // SignalChange
};

// Reads one body (narrow text in the code page). Types are compared without
// case after spaces are trimmed.
PushedMessage ParseMessage(const std::string &body);

} // namespace digibird
