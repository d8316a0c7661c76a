// The record in which a client describes one processor system while a wall
// is configured: model, address, echo source, output grid and where its
// outputs sit on the wall. A value type; copies are deep.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

class BASE_PROCESSOR_RESOURCE;

// One display output of a processor system.
struct PRO_DEVICE {
    std::wstring host;
    std::wstring ip;
    std::int32_t y = 0;
    std::int32_t x = 0;
    // slot * 256 + (channel & 0xFF); -1 for an output of the processor host.
    std::int32_t channel = -1;
    bool operator==(const PRO_DEVICE &) const = default;
};

class PLEXA_API PRO_CONFIG {
public:
    // Fills the record from a processor resource; nothing for null. The
    // devices are appended (normalising twice lists them twice); a control
    // string without a port keeps the current port.
    void Normalize(const BASE_PROCESSOR_RESOURCE *processor);
    // The model in lower case with / \ * : ? < > | and space made '.', "-"
    // and the host, and "-" and the system id for a multi-system model.
    void MakeProKey(std::wstring &out) const;
    // "<rows>x<columns>, <host>:sysid=<sysId>"
    void MakeInfo(std::wstring &out) const;
    // "<unitWidth> x <unitHeight>"
    void GetPixInfo(std::wstring &out) const;
    // "<model>://<host>:<port>/sysid=<sysId>"
    void MakeCtrlStr(std::wstring &out) const;

    std::wstring model;
    std::wstring dispModel;
    std::wstring host = L"127.0.0.1";
    std::uint32_t port = 0;
    std::wstring echoIp;
    std::int32_t echoPort = 0;
    std::int32_t beginX = -1;
    std::int32_t beginY = -1;
    std::int32_t endX = -1;
    std::int32_t endY = -1;
    std::wstring sysId;
    std::wstring commVersion;
    std::wstring note;
    std::int32_t unitWidth = 0;
    std::int32_t unitHeight = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::list<PRO_DEVICE> devices;
    std::list<PRO_DEVICE> otherDevices;
    std::map<std::wstring, std::wstring> extra;
};
