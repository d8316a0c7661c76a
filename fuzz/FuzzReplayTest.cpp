// Replays one fuzz entry's seed corpus inside the normal test build: every
// file of the corpus folder, and every prefix of the small ones (a stream cut
// short is the commonest bad input), goes through LLVMFuzzerTestOneInput. An
// entry stops the program on a broken invariant, so a crash here names the
// file in the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FUZZ_REPLAY_SUITE, EveryCorpusFileAndItsPrefixesRun)
{
    const std::filesystem::path dir = FUZZ_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no seed files in " << dir;
    constexpr std::size_t kPrefixesUpTo = 1024;
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        if (bytes.size() <= kPrefixesUpTo)
            for (std::size_t n = 0; n < bytes.size(); ++n)
                LLVMFuzzerTestOneInput(bytes.data(), n);
    }
}
