// The record-level entry of the parameter-block codec: which model's
// description file and which parameter map each kind of record encodes with,
// against description files written into a per-test folder.
#include <QSV_ResourceRecords/ResourceDescFile.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/XMLDescribleFile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One 2-byte little-endian number whose default is `dflt`: the bytes tell
// which file was used and whether the record's map was.
std::string Description(int dflt)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<result><signal_type>9</signal_type>
  <record><paramIndex>1</paramIndex><paramCharNum>2</paramCharNum><paramType>1</paramType><paramName>level</paramName><paramDefaultValue>)" +
           std::to_string(dflt) + R"(</paramDefaultValue></record>
  <dialog><window win_type="define" title="t"><element>1</element><data>1</data><islittleendian>true</islittleendian></window></dialog>
</result>)";
}

class ResourceDescFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qsv-recdesc-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "Sig.xml") << Description(1);
        std::ofstream(dir / "Dev.xml") << Description(2);
        std::ofstream(dir / "KOPAEncdBox.xml") << Description(3);
        codec().ClearCache();
        oldFolder = codec().DescriptionFolder();
        codec().SetDescriptionFolder(dir.wstring() + L"/");
    }
    void TearDown() override
    {
        codec().SetDescriptionFolder(oldFolder);
        codec().ClearCache();
        fs::remove_all(dir);
    }
    static CXMLDescribleFile &codec() { return CXMLDescribleFile::GetInstance(); }
    fs::path dir;
    std::wstring oldFolder;
};

template <class R> std::shared_ptr<TVK_RESOURCE> Make(int type, const wchar_t *model, StringMap extra)
{
    auto r = std::make_shared<R>();
    r->type = type;
    if constexpr (requires(R & x) { x.model; })
        r->model = model;
    if constexpr (requires(R & x) { x.extra; })
        r->extra = std::move(extra);
    return r;
}

} // namespace

TEST_F(ResourceDescFile, EachKindOfRecordEncodesWithItsModelAndMap)
{
    const StringMap withLevel{{L"level", L"0x1234"}};
    struct Case {
        const char *name;
        std::shared_ptr<TVK_RESOURCE> record;
        int result;
        std::vector<unsigned char> appended;
    };
    const Case cases[] = {
        {"null", nullptr, -1, {}},
        {"signal: own model, own map", Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"Sig", withLevel), 0, {0x34, 0x12}},
        {"signal without the map: defaults", Make<SIGNAL_RESOURCE>(RT_SIGNAL, L"Sig", {}), 0, {1, 0}},
        {"short signal record: nothing", Make<BASE_SIGNAL_RESOURCE>(RT_SIGNAL, L"Sig", {}), 0, {}},
        {"processor: encoder-box model", Make<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Dev", withLevel), 0, {0x34, 0x12}},
        {"processor short form", Make<BASE_PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Sig", {}), 0, {3, 0}},
        {"processor type on another class", Make<TVK_DEVICE_RESOURCE>(RT_PROCESSOR, L"Dev", withLevel), 0, {}},
        {"device: own model", Make<TVK_DEVICE_RESOURCE>(RT_MATRIX, L"Dev", {}), 0, {2, 0}},
        {"derived device", Make<MDEVICE_RESOURCE>(RT_MDEVICE, L"$Dev", withLevel), 0, {0x34, 0x12}},
        {"device without description", Make<TVK_DEVICE_RESOURCE>(RT_DVS, L"None", withLevel), 5, {}},
        {"device with empty model", Make<TVK_DEVICE_RESOURCE>(RT_DVS, L"", withLevel), 5, {}},
        {"not a device", Make<GROUP_RESOURCE>(RT_GROUP, L"", {}), 0, {}},
        {"cube is no TVK_DEVICE_RESOURCE", Make<BASE_CUBE_RESOURCE>(RT_CUBE, L"Dev", withLevel), 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> block{0xEE};
        EXPECT_EQ(EncodeResourceByXMLDescFile(c.record, block), c.result);
        std::vector<unsigned char> expected{0xEE};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(block, expected); // appended to, never emptied
    }
}
