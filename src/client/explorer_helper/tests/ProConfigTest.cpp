// The processor configuration record.
#include <QCL_PlexaExplorerHelper/ProConfig.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

namespace {

TEST(ProConfig, DefaultsKeysAndTexts)
{
    // System options outlive a test, so the record is checked against their defaults.
    ResetSysOptionsForTest();
    PRO_CONFIG c;
    std::wstring text;
    c.MakeProKey(text);
    EXPECT_EQ(text, L"-127.0.0.1");
    c.MakeCtrlStr(text);
    EXPECT_EQ(text, L"://127.0.0.1:0/sysid=");
    c.MakeInfo(text);
    EXPECT_EQ(text, L"0x0, 127.0.0.1:sysid=");
    // A null processor leaves the record as it was.
    c.Normalize(nullptr);
    c.MakeInfo(text);
    EXPECT_EQ(text, L"0x0, 127.0.0.1:sysid=");

    c.model = L"Proc A/1";
    c.host = L"Host.Example";
    c.sysId = L"2";
    c.MakeProKey(text);
    // The model is put in lower case with the space and slash turned into dots, so "Proc A/1"
    // becomes "proc.a.1". The host keeps its spelling.
    EXPECT_EQ(text, L"proc.a.1-Host.Example"); // not a multi-system model
    c.unitWidth = 1920;
    c.unitHeight = 1080;
    c.GetPixInfo(text);
    EXPECT_EQ(text, L"1920 x 1080");
}

TEST(ProConfig, NormalizeFromAProcessor)
{
    BASE_PROCESSOR_RESOURCE p;
    p.model = L"ProcX";
    p.dispModel = L"Proc X";
    p.ctrlstring = L"ProcX://Proc-Host/sysid=3";
    p.row = 2;
    p.column = 4;
    p.unitwidth = 1920;
    p.unitheight = 1080;
    p.beginindex = {1, 2};
    p.endindex = {4, 3};
    p.commversion = L"v2";
    p.extra = {{KEY_ECHO_IP, L"10.0.0.50"}, {KEY_ECHO_PORT, L"554"}};
    p.display = {{L"proc-HOST", {0, 1}, 0, 0}, {L"10.0.0.10", {1, 1}, 2, 0x1F3}};
    PRO_CONFIG c;
    // A port set beforehand shows whether Normalize overwrites it.
    c.port = 77;
    c.Normalize(&p);
    EXPECT_EQ(c.host, L"Proc-Host");
    EXPECT_EQ(c.port, 77u); // no port in the control string
    EXPECT_EQ(c.sysId, L"3");
    EXPECT_EQ(c.echoIp, L"10.0.0.50");
    EXPECT_EQ(c.echoPort, 554);
    EXPECT_EQ(c.beginX, 1);
    EXPECT_EQ(c.endY, 3);
    EXPECT_EQ(c.extra.size(), 2u);
    // The device stores the cell with its parts swapped: {0, 1} becomes 1, 0. The last field packs
    // two numbers, the second cut to its low byte: 2 * 256 + (0x1F3 & 0xFF) = 512 + 243 = 755.
    EXPECT_EQ(c.devices, (std::list<PRO_DEVICE>{{L"Proc-Host", L"proc-HOST", 1, 0, -1},
                                                {L"Proc-Host", L"10.0.0.10", 1, 1, 2 * 256 + 0xF3}}));
    p.ctrlstring = L"ProcX://Proc-Host:5000/sysid=3";
    c.Normalize(&p);
    EXPECT_EQ(c.port, 5000u);
    // Normalize adds devices without clearing the list, so a second call gives 2 + 2 = 4; use a
    // new record for a fresh list.
    EXPECT_EQ(c.devices.size(), 4u); // appended again
    PRO_CONFIG copy = c;
    EXPECT_EQ(copy.devices, c.devices);
    PRO_CONFIG moved = std::move(copy);
    EXPECT_EQ(moved.devices.size(), 4u);
}

} // namespace
