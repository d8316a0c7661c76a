// The control configuration of one group of display units, LED units or
// sending boxes on one control line (CUBE_CONFIG), and what the wall
// configuration dialog builds from it: the control strings of the four line
// kinds (serial over the network "halvo", the network service "kandor",
// plain TCP and UDP), the unit keys, the COM number and the engine address
// lines. A plain value record; every operation is const and has no side
// effect, so it may be used on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CUBE_CONFIG {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t unitWidth = 0;
    std::int32_t unitHeight = 0;
    std::wstring serialSetting; // "9600,n,8,1"
    std::wstring comPort;       // "COM3"
    std::wstring sysId;
    std::wstring modelExtra;
    std::wstring ctrlType; // "halvo", "kandor", "tcp", "udp" (any case)
    std::wstring dispModel;
    std::wstring model;
    std::wstring modelAlias;
    std::uint8_t engineTransport = 0; // 0 TCP, 1 UDP
    std::uint32_t enginePort = 0;
    std::wstring engineAddresses; // one address per line
    std::int32_t port = 0;
    std::wstring host;

    // Writes the control string of the control type into out; leaves out as
    // it was for a type none of the four.
    void MakeCtrlStr(std::wstring &out) const;
    // The network-service form with the Ravond marker, whatever the type.
    void MakeRavondCtrlStr(std::wstring &out) const;
    // "<type>.<host>.<COM or SysID>.<row>x<column>.<model>" with / \ * : ? < > |
    // and space made '.'.
    std::wstring MakeCubeKey(int column, int row) const;
    // The number behind the first 'M' of the COM port name (0 without
    // digits); -1 when the name holds no 'M'.
    void GetComNumber(std::int32_t &out) const;
    // The engine addresses, one per line: empty lines skipped, each cut at
    // its first CR.
    std::vector<std::wstring> SplitLines() const;

    // The control string as MakeCtrlStr writes it into an empty text.
    std::wstring CtrlStr() const
    {
        std::wstring s;
        MakeCtrlStr(s);
        return s;
    }
};
