// The command-line scanner, the path variables, the install record and
// settings readers, and the trace.
#include "CommandLine.h"
#include "TestTree.h"
#include "Text.h"
#include "Trace.h"
#include "paths/PathVariables.h"
#include "record/InstallRecord.h"

#include <plexa_os/Paths.h>

#include <devtest/test_names.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>

using namespace purgel;
using purgeltest::TestTree;
using purgeltest::TraceCapture;
namespace fs = std::filesystem;

namespace {

// Collects the trace lines of one test.

} // namespace

// ---- Command line ---------------------------------------------------------------

struct SwitchCase {
    const wchar_t *line;
    bool silent;
    // The expected scan result. Keys are lower-cased and carry no leading dash or slash, and a
    // switch without a value maps to an empty string.
    std::map<std::wstring, std::wstring> table;
};

class PurgelCommandLineTable : public ::testing::TestWithParam<SwitchCase> {};

// Compares the whole table, so a stray extra key fails a case just as a missing one does. IsSilent
// is asked on the same table, which ties the silent flag to what the scanner really stored.
TEST_P(PurgelCommandLineTable, ScansSwitches)
{
    const SwitchCase &c = GetParam();
    const auto table = ScanCommandLine(c.line);
    EXPECT_EQ(IsSilent(table), c.silent) << std::string(Utf8FromWide(c.line));
    EXPECT_EQ(table, c.table) << std::string(Utf8FromWide(c.line));
}

// Only the exact key s means silent: "/Silent" is stored as silent and answers false. Quotes group
// blanks and are dropped, so -x:"a b c" gives a b c, and an unclosed quote takes the rest of the
// line. A lone dash or plain words add no key, and scanning goes on after them, as "- -s" shows.
INSTANTIATE_TEST_SUITE_P(
    Table, PurgelCommandLineTable,
    ::testing::Values(SwitchCase{L"/S", true, {{L"s", L""}}}, SwitchCase{L"-s:value", true, {{L"s", L"value"}}},
                      SwitchCase{L"-s", true, {{L"s", L""}}}, SwitchCase{L"/Silent", false, {{L"silent", L""}}},
                      SwitchCase{L"-x:\"a b c\" -S", true, {{L"x", L"a b c"}, {L"s", L""}}},
                      SwitchCase{L"-x:\"a b", false, {{L"x", L"a b"}}}, SwitchCase{L"-s:", true, {{L"s", L""}}},
                      SwitchCase{L"-S: -q", true, {{L"s", L""}, {L"q", L""}}},
                      SwitchCase{L"-k:v1 /T", false, {{L"k", L"v1"}, {L"t", L""}}}, SwitchCase{L"-", false, {}},
                      SwitchCase{L"plain words", false, {}}, SwitchCase{L"- -s", true, {{L"s", L""}}},
                      SwitchCase{L"", false, {}}),
    [](const auto &info) { return devtest::TestName(info.param.line); });

// ArgumentLine leaves out argv[0], so a count of 1 gives an empty line. The program path here
// holds both "/s" and "-s", which the scanner could otherwise take for the silent switch.
TEST(PurgelCommandLine, OwnPathIsNeverScanned)
{
    // An install folder named "s" would read as the switch in a whole line.
    char program[] = "/opt/s/x-s/Purgel";
    // Shaped like the array main receives: writable strings, closed by a null pointer that the
    // count does not include.
    char *argv[] = {program, nullptr};
    EXPECT_EQ(ArgumentLine(1, argv), L"");
    EXPECT_FALSE(IsSilent(ScanCommandLine(ArgumentLine(1, argv))));
    char arg[] = "-S";
    char *argv2[] = {program, arg, nullptr};
    EXPECT_TRUE(IsSilent(ScanCommandLine(ArgumentLine(2, argv2))));
}

// ---- Path variables ----------------------------------------------------------------

class PurgelPathVariables : public ::testing::Test {
protected:
    // Saves all three variables before any is overwritten, so that TearDown can put back the
    // caller's environment. Later tests in the same process would otherwise run with a home inside
    // a tree that is gone.
    void SetUp() override
    {
        m_oldHome = Env("HOME");
        m_oldData = Env("XDG_DATA_HOME");
        m_oldConfig = Env("XDG_CONFIG_HOME");
        ::setenv("HOME", tree.home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", tree.dataHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", tree.configHome.c_str(), 1);
    }
    void TearDown() override
    {
        Restore("HOME", m_oldHome);
        Restore("XDG_DATA_HOME", m_oldData);
        Restore("XDG_CONFIG_HOME", m_oldConfig);
    }
    // Tells an unset variable (nullopt) from one set to an empty string. The value is copied at
    // once because a later setenv of the same name may invalidate the pointer getenv returned.
    static std::optional<std::string> Env(const char *name)
    {
        const char *v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    // A variable that was unset before the test is unset again, not left as an empty string, since
    // code that reads the environment can tell the two apart.
    static void Restore(const char *name, const std::optional<std::string> &v)
    {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Built with the fixture object, before SetUp runs, so its folders can be used there. It is
    // destroyed after TearDown, when the environment no longer points into it.
    TestTree tree;
    std::optional<std::string> m_oldHome, m_oldData, m_oldConfig;
};

TEST_F(PurgelPathVariables, ExpandsAsWritten)
{
    PathVariables table;
    const std::wstring desktop = WideFromPath(tree.desktop);
    const std::wstring apps = WideFromPath(tree.applications);
    // Taken from the running executable, so the expectation still holds if the test program is
    // renamed.
    const std::wstring program = WideFromPath(plexa::os::ExecutablePath().filename());
    // Folder variables end with their separator, so a name follows directly:
    // "%current_user_desktop%a.desktop" gives desktop/a.desktop. A doubled percent sign gives one,
    // so four give two. Names are case-sensitive, and an unknown one stays as written with its
    // signs. A percent sign that is never closed drops the rest: "keep %unclosed rest" becomes
    // "keep ". A known variable without a value, such as install_folder here, expands to nothing.
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"%current_user_desktop%a.desktop", desktop + L"/a.desktop"},
        {L"100%%", L"100%"},
        {L"%%%%", L"%%"},
        {L"%no_such_name%/x", L"%no_such_name%/x"},
        {L"%Current_User_Desktop%x", L"%Current_User_Desktop%x"},
        {L"keep %unclosed rest", L"keep "},
        {L"%install_folder%x", L"x"},
        {L"%uninstaller_fullname%", L"Purgel"},
        {L"%current_user_programs%", apps + L"/"},
        {L"%current_user_appdata%", WideFromPath(tree.dataHome) + L"/"},
        {L"%all_user_programs%", L"/usr/share/applications/"},
        {L"%all_user_appdata%", L"/var/lib/"},
        {L"[%all_user_desktop%]", L"[]"},
        {L"%cur_fullname%", program},
        {L"plain text", L"plain text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table.Expand(c.in), c.out) << Utf8FromWide(c.in);
}

TEST_F(PurgelPathVariables, FileNameWithoutExtension)
{
    PathVariables table;
    // Set replaces the built-in value with a function that supplies the text. Only cur_fullname is
    // replaced: cur_filename still comes from the real program path and does not turn into
    // "Purgel".
    table.Set(L"cur_fullname", [] { return std::wstring(L"Purgel.bin"); });
    EXPECT_EQ(table.Expand(L"%cur_fullname%"), L"Purgel.bin");
    // The test program's name has no extension: both give the file name.
    EXPECT_EQ(table.Expand(L"%cur_filename%"), WideFromPath(plexa::os::ExecutablePath().filename()));
}

// ---- Install record ---------------------------------------------------------------

TEST(PurgelInstallRecord, MissingFileIsEmptyAndSilent)
{
    // A missing file has a state of its own and is not reported by the reader. The trace line
    // about it is written later, by the check of the removal steps, so the reader must stay quiet.
    TestTree tree;
    TraceCapture trace;
    const InstallRecord r = ReadInstallRecord(tree.install / "install_record.dat");
    EXPECT_EQ(r.state, InstallRecord::State::Missing);
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(r.shortcuts.empty());
    EXPECT_TRUE(r.registry.empty());
    EXPECT_TRUE(r.uninstallName.empty());
    EXPECT_TRUE(trace.Lines().empty());
}

struct RecordCase {
    const char *name;
    const char *json;
    InstallRecord::State state;
    std::vector<std::wstring> files;
    std::vector<std::wstring> shortcuts;
    // Only the number of entries that survive parsing. Their fields are compared in
    // RegisterEntryWithoutItemIsTheDefaultValue.
    std::size_t registry;
    std::wstring uninstall;
    const char *trace; // a part of the trace written, or null for none
};

class PurgelRecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(PurgelRecordTable, Reads)
{
    const RecordCase &c = GetParam();
    // Must exist before the parse, because it can only collect lines written while it is alive.
    TraceCapture trace;
    const InstallRecord r = ParseInstallRecord(c.json);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.files, c.files);
    EXPECT_EQ(r.shortcuts, c.shortcuts);
    EXPECT_EQ(r.registry.size(), c.registry);
    EXPECT_EQ(r.uninstallName, c.uninstall);
    // A null trace is a strict expectation: the parse may write no line at all, not merely none of
    // the known messages.
    if (c.trace)
        EXPECT_TRUE(trace.Has(c.trace)) << c.name;
    else
        EXPECT_TRUE(trace.Lines().empty()) << c.name;
}

// Sections fail on their own. An element of the wrong type ends its section, keeps what was read
// before it and leaves the others alone: ["/i/a",["x"],"/i/b"] yields only /i/a, while shortcut
// still yields /s. A section that is an object instead of an array is skipped without a trace.
// Only text that is no JSON, or whose top level is no object, gives ParseFailed. Text that is no
// UTF-8 stays in the list as an empty path, which the tree check refuses later.
INSTANTIATE_TEST_SUITE_P(
    Table, PurgelRecordTable,
    ::testing::Values(RecordCase{"whole",
                                 R"({"file":["/i/a","/i/d"],"shortcut":["/h/D/p.desktop"],
            "register":[{"root_key":"HKEY_CURRENT_USER","sub_key":"S","item":"v","WOW6432Node":true}],
            "uninstall":{"reg_key_name":"Plexa"}})",
                                 InstallRecord::State::Read,
                                 {L"/i/a", L"/i/d"},
                                 {L"/h/D/p.desktop"},
                                 1,
                                 L"Plexa",
                                 nullptr},
                      RecordCase{"file is an object",
                                 R"({"file":{"a":"/i/a"},"shortcut":["/s"],"uninstall":{"reg_key_name":"U"}})",
                                 InstallRecord::State::Read,
                                 {},
                                 {L"/s"},
                                 0,
                                 L"U",
                                 nullptr},
                      RecordCase{"register's third element a number",
                                 R"({"register":[{"root_key":"A"},{"root_key":"B"},7,{"root_key":"C"}],
                       "uninstall":{"reg_key_name":"U"}})",
                                 InstallRecord::State::Read,
                                 {},
                                 {},
                                 2,
                                 L"U",
                                 "install_record.dat parse exception: "},
                      RecordCase{"an array where a string is expected",
                                 R"({"file":["/i/a",["x"],"/i/b"],"shortcut":["/s"]})",
                                 InstallRecord::State::Read,
                                 {L"/i/a"},
                                 {L"/s"},
                                 0,
                                 L"",
                                 "install_record.dat parse exception: "},
                      RecordCase{"Chinese folder names",
                                 "{\"file\":[\"/opt/\xe6\x98\xbe\xe7\xa4\xba\xe5\xa2\x99/\xe6\x96\x87\xe4\xbb\xb6\"]}",
                                 InstallRecord::State::Read,
                                 {L"/opt/显示墙/文件"},
                                 {},
                                 0,
                                 L"",
                                 nullptr},
                      RecordCase{"text up to its first NUL",
                                 R"({"file":["/i/a\u0000/etc/passwd"]})",
                                 InstallRecord::State::Read,
                                 {L"/i/a"},
                                 {},
                                 0,
                                 L"",
                                 nullptr},
                      RecordCase{"text that is no UTF-8",
                                 "{\"file\":[\"/i/\xff\"]}",
                                 InstallRecord::State::Read,
                                 {L""},
                                 {},
                                 0,
                                 L"",
                                 nullptr},
                      RecordCase{"not JSON",
                                 "{\"file\": [",
                                 InstallRecord::State::ParseFailed,
                                 {},
                                 {},
                                 0,
                                 L"",
                                 "install_record.dat parse failed: "},
                      RecordCase{"an array at the top",
                                 R"(["/i/a"])",
                                 InstallRecord::State::ParseFailed,
                                 {},
                                 {},
                                 0,
                                 L"",
                                 "install_record.dat parse failed: "}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "not JSON"
        // becomes not_JSON. Two case names must not become equal through this, since test names
        // have to be unique within the suite.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// An absent item reads as an empty string and an absent WOW6432Node as false, without dropping the
// entry. The second entry shows the same tolerance for a missing root and sub key.
TEST(PurgelInstallRecord, RegisterEntryWithoutItemIsTheDefaultValue)
{
    const InstallRecord r = ParseInstallRecord(
        R"({"register":[{"root_key":"HKEY_CURRENT_USER","sub_key":"Software\\TAVEK"},{"item":"x","WOW6432Node":false}]})");
    // An assertion, not an expectation, because the lines below index both elements.
    ASSERT_EQ(r.registry.size(), 2u);
    EXPECT_EQ(r.registry[0].rootKey, L"HKEY_CURRENT_USER");
    EXPECT_EQ(r.registry[0].subKey, L"Software\\TAVEK");
    EXPECT_EQ(r.registry[0].item, L"");
    EXPECT_FALSE(r.registry[0].wow6432Node);
    EXPECT_EQ(r.registry[1].item, L"x");
}

TEST(PurgelInstallRecord, ReadsTheFile)
{
    TestTree tree;
    tree.WriteRecord(R"({"file":["/a"]})");
    const InstallRecord r = ReadInstallRecord(tree.install / "install_record.dat");
    EXPECT_EQ(r.state, InstallRecord::State::Read);
    EXPECT_EQ(r.files, std::vector<std::wstring>{L"/a"});
}

// ---- Remover settings ----------------------------------------------------------------

TEST(PurgelRemoverConfig, ShippedDocument)
{
    // The document compiled into the program.
    const std::string shipped = TestTree::Read(fs::path(PURGEL_SOURCE_DIR) / "art" / "config.json");
    // Read from the source tree, so a change to config.json needs the matching change here. The
    // empty executor list means that the shipped settings start no command.
    const RemoverConfig c = ParseRemoverConfig(shipped);
    EXPECT_EQ(c.productName, L"Plexa");
    EXPECT_EQ(c.setupVersion, L"2.0.0.0");
    EXPECT_EQ(c.optionTitle, L"Uninstall Plexa");
    EXPECT_EQ(c.progressTitle, L"Uninstall Plexa");
    EXPECT_EQ(c.finishTitle, L"Uninstall Plexa");
    EXPECT_TRUE(c.executors.empty());
}

TEST(PurgelRemoverConfig, Table)
{
    {
        // A section that is absent is no error: the titles stay empty and nothing is traced. Only
        // a value of the wrong type, as in the third block, is reported.
        TraceCapture trace;
        const RemoverConfig c = ParseRemoverConfig(R"({"core":{"product_name":"P"}})");
        EXPECT_EQ(c.productName, L"P");
        EXPECT_EQ(c.optionTitle, L"");
        EXPECT_TRUE(trace.Lines().empty());
    }
    {
        const RemoverConfig c = ParseRemoverConfig(
            R"({"executor":[{"cmd":"%all_user_appdata%x","working_dir":"/w","parameter":"-a \"b c\""},
                            {"cmd":"y","wait_exit":true}]})");
        ASSERT_EQ(c.executors.size(), 2u);
        // Parsing keeps variables and quotes as written. Expansion and splitting belong to
        // ExecuteCmd, so the raw text must come through unchanged.
        EXPECT_EQ(c.executors[0].cmd, L"%all_user_appdata%x");
        EXPECT_EQ(c.executors[0].workingDir, L"/w");
        EXPECT_EQ(c.executors[0].parameter, L"-a \"b c\"");
        EXPECT_FALSE(c.executors[0].waitExit);
        EXPECT_TRUE(c.executors[1].waitExit);
    }
    {
        TraceCapture trace;
        // The title is an array, which ends the ui section before finish_dialog is reached. The
        // core section and the executor list are read regardless, so one bad title costs only the
        // titles.
        const RemoverConfig c = ParseRemoverConfig(
            R"({"core":{"product_name":"P"},"ui":{"option_dialog":{"title":["x"]},"finish_dialog":{"title":"F"}},
                "executor":[{"cmd":"a"}]})");
        EXPECT_EQ(c.productName, L"P");
        EXPECT_EQ(c.finishTitle, L""); // the section ended at the bad title
        EXPECT_EQ(c.executors.size(), 1u);
        EXPECT_TRUE(trace.Has("uninstaller config json parse exception: "));
    }
    {
        TraceCapture trace;
        // Broken JSON is traced as "parse failed" and leaves every field at its default, while a
        // wrong type inside valid JSON is traced as "parse exception".
        const RemoverConfig c = ParseRemoverConfig("{");
        EXPECT_EQ(c.productName, L"");
        EXPECT_TRUE(trace.Has("uninstaller config json parse failed: "));
    }
}

// Reads through the accessor the program itself uses, so it also fails if the embedded document is
// missing or cannot be parsed.
TEST(PurgelRemoverConfig, ProcessWideSettingsComeFromTheResource)
{
    EXPECT_EQ(TheRemoverConfig().productName, L"Plexa");
}

// ---- Trace and text --------------------------------------------------------------------

TEST(PurgelTrace, LongMessageWrittenWholeAsOneLine)
{
    TraceCapture trace;
    const std::string longText(5000, 'x');
    // 5000 characters, so a formatter with a small fixed buffer would cut the text and lose the
    // error number after it.
    DebugTrace("remove file failed: %s err=%d\n", longText, 13);
    DebugTrace(L"wide %s\n", std::wstring(3000, L'显'));
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Purgel: remove file failed: " + longText + " err=13\n");
    // The character takes three bytes in UTF-8. The fixed part is 14 bytes with its newline, so
    // the line measures 14 + 9000 = 9014 bytes, which proves that nothing was cut in the wide path
    // either.
    EXPECT_EQ(lines[1].size(), std::string("Purgel: wide \n").size() + 3000 * 3);
    EXPECT_EQ(lines[1].substr(0, 13), "Purgel: wide ");
}

// Uses no TraceCapture, so the line goes through the normal output. The prefix and the single
// newline are part of the comparison.
TEST(PurgelTrace, GoesToStandardError)
{
    ::testing::internal::CaptureStderr();
    DebugTrace("no install_record.dat: nothing removed\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Purgel: no install_record.dat: nothing removed\n");
}

TEST(PurgelText, Utf8RoundTripAndRefusals)
{
    // The last character lies above U+FFFF. It fits one wchar_t on Linux, where the type has 32
    // bits, and takes four bytes in UTF-8.
    EXPECT_EQ(WideFromUtf8("a\xe6\x98\xbe\xf0\x9f\x98\x80"), L"a显\U0001F600");
    EXPECT_EQ(Utf8FromWide(L"a显\U0001F600"), "a\xe6\x98\xbe\xf0\x9f\x98\x80");
    // Malformed input is refused as a whole: the result is empty, with no partial text and no
    // replacement character.
    for (const char *bad : {"\xc0\xaf", "\xe6\x98", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\x80"})
        EXPECT_EQ(WideFromUtf8(bad), L"") << bad;
}
