// The configuration-item writer against real files in a folder of the test.
#include <QCL_PluginKit/ConfigItemWriter.h>

#include <QSV_CommonHelper/ConfigItems.h>

#include <gtest/gtest.h>

#include "TempDir.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace config_writer_test {

namespace fs = std::filesystem;

// Runs the configuration-item writer on small XML files in a temporary folder and judges the
// outcome in two ways: Value asks the matching reader for one key, while Read returns the raw text
// of the file. The tests put a starting file in place, call the writer and compare both its answer
// and what is then on disk. Files that the writer must refuse are checked for unchanged text. The
// last test lets a second thread read while the writer works.
class ConfigItemWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    std::wstring Write(const std::string &name, const std::string &text)
    {
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the path is handed to the writer.
        std::ofstream(folder / name) << text;
        return (folder / name).wstring();
    }
    static std::string Read(const std::wstring &path)
    {
        std::ifstream in{fs::path(path)};
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::wstring Value(const std::wstring &path, const std::wstring &key)
    {
        // Starts as a text that no test writes, so a value left unset cannot pass for a stored
        // one.
        std::wstring v = L"<none>";
        configitems::ReadConfigItemAt(path, key, L"", v);
        return v;
    }
    // A folder of this test's own: copies of the program run at once (and
    // share a shuffle seed taken from the clock) never meet in it.
    TempDir dir;
    // Members are initialised in declaration order, so dir has to stay above folder.
    fs::path folder = dir.path();
};

TEST_F(ConfigItemWriter, AddsTheElementsAndTheItemToAFileWithoutThem)
{
    const std::wstring bare = Write("bare.xml", "<result/>");
    ASSERT_TRUE(pluginkit::SetConfigItemValueAt(bare, L"k", L"v"));
    EXPECT_EQ(Value(bare, L"k"), L"v");
    const std::wstring path = Write("a.xml", "<?xml version=\"1.0\"?>\n<!-- kept -->\n");
    ASSERT_TRUE(pluginkit::SetConfigItemValueAt(path, L"ProcessorIp", L"10.0.0.5"));
    EXPECT_EQ(Value(path, L"ProcessorIp"), L"10.0.0.5");
    EXPECT_NE(Read(path).find("<!-- kept -->"), std::string::npos) << "parsed in full, comments kept";
    // A second write changes the one item.
    ASSERT_TRUE(pluginkit::SetConfigItemValueAt(path, L"ProcessorIp", L"10.0.0.6"));
    EXPECT_EQ(Value(path, L"ProcessorIp"), L"10.0.0.6");
    const std::string text = Read(path);
    // First and last match coincide only with a single occurrence; the Value check above has
    // already ruled out none at all.
    EXPECT_EQ(text.find("ProcessorIp"), text.rfind("ProcessorIp")) << "one item of the key";
}

TEST_F(ConfigItemWriter, AMissingOrBrokenFileIsLeftAlone)
{
    const std::wstring missing = (folder / "missing.xml").wstring();
    EXPECT_FALSE(pluginkit::SetConfigItemValueAt(missing, L"k", L"v"));
    EXPECT_FALSE(fs::exists(missing));
    const std::wstring broken = Write("broken.xml", "<result><config>");
    EXPECT_FALSE(pluginkit::SetConfigItemValueAt(broken, L"k", L"v"));
    EXPECT_EQ(Read(broken), "<result><config>");
    const std::wstring other = Write("other.xml", "<other/>");
    EXPECT_FALSE(pluginkit::SetConfigItemValueAt(other, L"k", L"v")) << "a second root would break the file";
    EXPECT_EQ(Read(other), "<other/>");
    // Beside the program only: a name that leaves its folder writes nothing.
    const fs::path outside = fs::path(PLEXA_TEST_BIN_DIR).parent_path() / "plexa_config_writer_escape.xml";
    std::ofstream(outside) << "<result/>";
    EXPECT_FALSE(pluginkit::SetConfigItemValue(L"../" + outside.filename().wstring(), L"k", L"v"));
    EXPECT_EQ(Read(outside.wstring()), "<result/>");
    fs::remove(outside);
}

TEST_F(ConfigItemWriter, KeysAreData)
{
    const std::wstring path =
        Write("b.xml", "<result><config><item oid=\"a\" value=\"1\"/><item oid=\"b\" value=\"2\"/></config></result>");
    // A key that would change a query built from it finds only itself.
    for (const std::wstring key : {L"x' or '1'='1", L"a]", L"a'][@oid='b"}) {
        ASSERT_TRUE(pluginkit::SetConfigItemValueAt(path, key, L"new"));
        EXPECT_EQ(Value(path, key), L"new");
    }
    // Pasted between quotes in a query, the first key would be true for all items and the third
    // would close the predicate early; the old values show that neither item was touched.
    EXPECT_EQ(Value(path, L"a"), L"1");
    EXPECT_EQ(Value(path, L"b"), L"2");
}

TEST_F(ConfigItemWriter, AReaderNeverSeesAHalfWrittenFile)
{
    const std::wstring path = Write("c.xml", "<result><config/></result>");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string text = Read(path);
            ++reads;
            // The closing tag ends the file, so a read that meets an empty or cut-off file lacks
            // it.
            if (text.find("</result>") == std::string::npos)
                ++torn;
        }
    });
    // i % 7 cycles through k0 to k6: the first seven writes add items, the later ones replace
    // them.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pluginkit::SetConfigItemValueAt(path, L"k" + std::to_wstring(i % 7), std::wstring(500, L'x')));
    done = true;
    reader.join();
    // Without at least one read the zero below would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace config_writer_test
