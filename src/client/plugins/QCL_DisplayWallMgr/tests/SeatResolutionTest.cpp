// The seat settings' resolution file: the file shipped beside the program,
// and the reading rules (only "item" children, defaults of missing values,
// polarities, integers out of range, unreadable files).
#include "seats/SeatResolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace wallmgr::seats;

namespace {

// Puts the process id in the file name, so two runs at the same time don't overwrite each other's
// input. The caller removes the file.
std::string WriteTemp(const std::string &name, const std::string &text)
{
    const auto path = std::filesystem::temp_directory_path() / ("seatres_" + std::to_string(::getpid()) + name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << text;
    return path.string();
}

TEST(SeatResolution, TheShippedFileHasTheModesAndTheirTimings)
{
    const SeatResolutionInfo info = ReadSeatResolution(PLEXA_RUNTIME_DIR "/SeatResolution.xml");
    const auto &normal = info.modes[SeatResolutionInfo::kNormal];
    // Fatal, because normal[11] below would read past the end of a shorter list.
    ASSERT_GE(normal.size(), 12u);
    EXPECT_FALSE(info.modes[SeatResolutionInfo::kHigh].empty());
    EXPECT_FALSE(info.modes[SeatResolutionInfo::kInterlaced].empty());
    const SingleResolutionData &hd = normal[11];
    EXPECT_EQ(hd.name, L"1920x1080");
    EXPECT_EQ(hd.hPix, 1920);
    EXPECT_EQ(hd.vPix, 1080);
    ASSERT_FALSE(hd.timings.empty());
    const auto &t = hd.timings.front();
    EXPECT_EQ(t.rate, 60);
    EXPECT_EQ(t.tpix, 2200);
    EXPECT_EQ(t.tline, 1125);
    EXPECT_EQ(t.hpol, 1);
    EXPECT_EQ(t.dis_sync, 8);
    // Total pixels per line must exceed the visible ones in each shipped timing: 2200 against 1920
    // leaves 280 for blanking.
    for (const auto &mode : info.modes)
        for (const auto &r : mode)
            for (const auto &x : r.timings) {
                EXPECT_GT(x.tpix, r.hPix) << "blanking in every line of " << r.hPix;
                EXPECT_GT(x.rate, 0);
            }
}

TEST(SeatResolution, ReadingRules)
{
    // The note and other elements are decoys that must not become entries, and item B has neither
    // sizes nor a Pixel element.
    const std::string path = WriteTemp("rules.xml", R"(<?xml version="1.0"?>
<R version="2"><PixelSettings>
  <NormalPixMode>
    <note/>
    <item name="A" hPix="10" vPix="20"><Pixel>
      <other/>
      <item dis_freq="60"><dis_tpix>99</dis_tpix><dis_hpol>TRUE</dis_hpol><dis_vpol>yes</dis_vpol></item>
      <item dis_freq="99999999999"><dis_tline>abc</dis_tline><dis_f0_bsize>7</dis_f0_bsize></item>
    </Pixel></item>
    <item name="B"/>
  </NormalPixMode>
</PixelSettings></R>)");
    const SeatResolutionInfo info = ReadSeatResolution(path);
    // Removed before the checks, so a failed ASSERT can't leave the file behind.
    std::filesystem::remove(path);
    const auto &normal = info.modes[SeatResolutionInfo::kNormal];
    // Only the "item" children are entries.
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0].name, L"A");
    ASSERT_EQ(normal[0].timings.size(), 2u);
    const auto &a = normal[0].timings[0];
    EXPECT_EQ(a.rate, 60);
    EXPECT_EQ(a.tpix, 99);
    EXPECT_EQ(a.hpol, 1) << "\"TRUE\" is true";
    EXPECT_EQ(a.vpol, 0) << "anything else is false";
    EXPECT_EQ(a.f0_bsize, 0) << "missing: 0";
    // The XML gives no such value here, yet 8 is expected, unlike f0_bsize, whose default is 0.
    EXPECT_EQ(a.dis_sync, 8);
    // 99999999999 is above the 32-bit maximum of 2147483647. The bad fields fall back one by one:
    // the entry stays in the list and its 7 is still read.
    const auto &b = normal[0].timings[1];
    EXPECT_EQ(b.rate, 0) << "out of the 32-bit range: the default";
    EXPECT_EQ(b.tline, 0) << "not a number: the default";
    EXPECT_EQ(b.f0_bsize, 7);
    EXPECT_EQ(normal[1].name, L"B");
    EXPECT_EQ(normal[1].hPix, 0);
    EXPECT_TRUE(normal[1].timings.empty());
    EXPECT_TRUE(info.modes[SeatResolutionInfo::kHigh].empty()) << "a missing mode element: an empty list";

    // The text stops inside a tag, so no mode may come back half filled.
    const std::string broken = WriteTemp("broken.xml", "<R><PixelSettings><NormalPixMode><item");
    const SeatResolutionInfo none = ReadSeatResolution(broken);
    std::filesystem::remove(broken);
    for (const auto &mode : none.modes)
        EXPECT_TRUE(mode.empty());
    // The loop binds to a member of the returned temporary, which keeps that result alive until
    // the loop ends.
    for (const auto &mode : ReadSeatResolution("/nonexistent/SeatResolution.xml").modes)
        EXPECT_TRUE(mode.empty());
}

} // namespace
