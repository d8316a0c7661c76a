// The "Config.ini" integer reader.
#include "ConfigIni_p.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace plexa::protocol;

TEST(ConfigIni, ReadsKeysWithDefaultsForWhatIsMissing)
{
    const auto dir = std::filesystem::temp_directory_path() / ("cfgini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "Config.ini";
    {
        std::ofstream out(file);
        out << "[TIMEOUT]\r\nheart = 250\r\nKeepAlive=abc\r\n[kvm]\nPrintKvmTime=1\n";
    }
    EXPECT_EQ(ReadIniInt(file, "TIMEOUT", "heart", 5000), 250);
    EXPECT_EQ(ReadIniInt(file, "TIMEOUT", "KeepAlive", 7), 0); // not a number
    EXPECT_EQ(ReadIniInt(file, "KVM", "PrintKvmTime", 0), 1);  // section in any case
    EXPECT_EQ(ReadIniInt(file, "TIMEOUT", "missing", 5000), 5000);
    EXPECT_EQ(ReadIniInt(dir / "none.ini", "TIMEOUT", "heart", 5000), 5000);
    std::filesystem::remove_all(dir);
}
