// The identifier rules and the presentation of a joined system's records.
#include "InterIds.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

using namespace interlink;

// Local adds the prefix unless the id already has it in upper, lower or mixed case, is the preview
// id, or is empty. Both matches are exact about length: PREVIEW_ID2 is an ordinary id and gets the
// prefix, and INTERTVK without its dot is no prefix, so Remote leaves it alone.
TEST(ConvertInterId, Table)
{
    struct Case {
        std::wstring in;
        Direction dir;
        std::wstring out;
    } cases[] = {
        {L"sig01", Direction::Local, L"INTERTVK.sig01"},
        {L"INTERTVK.sig01", Direction::Local, L"INTERTVK.sig01"},
        {L"intertvk.sig01", Direction::Local, L"intertvk.sig01"},
        {L"InterTvk.sig01", Direction::Local, L"InterTvk.sig01"},
        {L"PREVIEW_ID", Direction::Local, L"PREVIEW_ID"},
        {L"preview_id", Direction::Local, L"preview_id"},
        {L"", Direction::Local, L""},
        {L"PREVIEW_ID2", Direction::Local, L"INTERTVK.PREVIEW_ID2"},
        {L"INTERTVK.sig01", Direction::Remote, L"sig01"},
        {L"intertvk.sig01", Direction::Remote, L"sig01"},
        {L"sig01", Direction::Remote, L"sig01"},
        {L"INTERTVK.", Direction::Remote, L""},
        {L"INTERTVK", Direction::Remote, L"INTERTVK"},
    };
    // The wide input is narrowed character by character for the failure text, which loses nothing
    // as the ids are plain ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(ConvertInterId(c.in, c.dir), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(LocalizeResource, FullSignalShownAsNetworkVideo)
{
    SIGNAL_RESOURCE s;
    s.oid = L"sig1";
    s.type = RT_SIGNAL;
    s.output = 1; // HDMI
    // Changes the record in place: the output becomes 3 whatever it was, and the missing extras
    // are filled in.
    LocalizeResource(s, Direction::Local);
    EXPECT_EQ(s.oid, L"INTERTVK.sig1");
    EXPECT_EQ(s.output, 3);
    EXPECT_EQ(s.model, L"Moravik ZAND-01");
    EXPECT_EQ(s.extra[L"channel"], L"1");
    EXPECT_EQ(s.extra[L"StreamID"], L"1");
    EXPECT_EQ(s.extra[L"HostIp"], L"127.0.0.1");
}

// Defaults go only where the record has no value: channel stays 4, while the absent StreamID
// becomes 1.
TEST(LocalizeResource, SetValuesAreKept)
{
    SIGNAL_RESOURCE s;
    s.oid = L"sig1";
    s.extra[L"channel"] = L"4";
    LocalizeResource(s, Direction::Local);
    EXPECT_EQ(s.extra[L"channel"], L"4");
    EXPECT_EQ(s.extra[L"StreamID"], L"1");
}

TEST(LocalizeResource, BaseSignalOnlyOutputAndOthersOnlyTheId)
{
    BASE_SIGNAL_RESOURCE b;
    b.oid = L"s";
    b.output = 18;
    b.model = L"m";
    LocalizeResource(b, Direction::Local);
    EXPECT_EQ(b.output, 3);
    EXPECT_EQ(b.model, L"m");
    WALL_RESOURCE w;
    w.oid = L"w1";
    LocalizeResource(w, Direction::Local);
    EXPECT_EQ(w.oid, L"INTERTVK.w1");
    // The way back takes the prefix off again: w1, INTERTVK.w1, w1.
    LocalizeResource(w, Direction::Remote);
    EXPECT_EQ(w.oid, L"w1");
}

TEST(RootGroups, FivePresentedTypes)
{
    EXPECT_EQ(RootGroupOf(RT_SIGNAL), L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(RootGroupOf(RT_WALL), L"RT_WALL.ROOT.ID");
    EXPECT_EQ(RootGroupOf(RT_MDEVICE), L"RT_MDEVICE.ROOT.ID");
    EXPECT_EQ(RootGroupOf(RT_PROCESSOR), L"RT_PROCESSOR.ROOT.ID");
    EXPECT_EQ(RootGroupOf(RT_MDEVICE_LAYOUT), L"RT_MDEVICE_LAYOUT.ROOT.ID");
    // A type outside the five has no root group to be shown under.
    EXPECT_FALSE(IsPresentedType(RT_GROUP));
    EXPECT_FALSE(IsPresentedType(4));
}
