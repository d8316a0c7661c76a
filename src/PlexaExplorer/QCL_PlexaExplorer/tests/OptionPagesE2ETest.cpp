// The program's two option pages against the real master on free loopback
// ports: the server tab shows the master's options and an edit changes the
// master at once (Cancel does not undo it, a refused value shows the result
// dialog and the master's value again); the caption tab stores "#OSD" only
// at OK, with the description's settings and "Global", dropping a stored
// setting the description lacks, and keeps the dialog on its tab when the
// save fails; its choices are the signal outputs and the master's models.
#include "MasterFixture.h"

#include "ExplorerTestSupport.h"

#include "dialogs/CubeSynConfigDlg.h"
#include "dialogs/DlgPlayBackSet.h"
#include "dialogs/XmlConfigDlg.h"
#include "frame/HostServices.h"
#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "DemoDevices.h"
#include "DemoLedBox.h"
#include "LedSimulator.h"

#include <devtest/simulators.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QComboBox>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <stdlib.h>

namespace {

using explorer::CSysOptPageManager;
using explorer::OptionValues;

class OptionPagesE2E : public e2e::MasterSession {
protected:
    void SetUp() override
    {
        explorertest::App();
        ASSERT_NO_FATAL_FAILURE(e2e::MasterSession::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        CSysOptPageManager::GetInstance().ClearForTest();
        CloseErrorDialogs();
    }
    void TearDown() override
    {
        if (CSystemOptDlg *open = CSysOptPageManager::GetInstance().OpenDialog())
            open->reject();
        EXPECT_TRUE(Closed());
        CSysOptPageManager::GetInstance().ClearForTest();
        CloseErrorDialogs();
        e2e::MasterSession::TearDown();
    }
    static bool Closed()
    {
        return QTest::qWaitFor([] { return !CSysOptPageManager::GetInstance().OpenDialog(); }, 10000);
    }
    static CSystemOptDlg *OpenLoaded()
    {
        CSystemOptDlg *dlg = CSysOptPageManager::GetInstance().ShowOptionsDialog();
        EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->IsLoading(); }, 15000));
        return dlg;
    }
    static CErrorDlg *ShownErrorDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    static void CloseErrorDialogs()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
                d->close();
    }
    static void Type(COptXmlPage *grid, const std::wstring &oid, const std::wstring &text)
    {
        auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(oid));
        ASSERT_NE(row, nullptr) << e2e::Narrow(grid->XmlText());
        ASSERT_TRUE(grid->EditItem(row));
        row->Editor()->SetFieldText(text);
        ASSERT_TRUE(grid->EndEditItem());
    }
    static std::wstring Shown(COptXmlPage *grid, const std::wstring &oid)
    {
        std::wstring value;
        grid->GetData(oid, value);
        return value;
    }
    static std::wstring MasterValue(const std::wstring &oid)
    {
        std::list<DEVICE_OPTION_VALUE> values;
        std::wstring end;
        EXPECT_EQ(GetSysOption({oid}, values, end, e2e::kWaitMs), e2e::Master(0));
        return values.empty() ? L"<none>" : values.front().value;
    }
    // The stored caption record's entries in document order; empty without one.
    static std::vector<std::pair<std::wstring, std::wstring>> StoredCaption(const std::wstring &key = L"#OSD")
    {
        std::list<USER_CUSTOM_DATA> items;
        std::wstring end;
        EXPECT_EQ(LoadCustomData(explorer::kCaptionTable, {key}, &items, true, e2e::kWaitMs, &end), e2e::Master(0));
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        if (items.empty())
            return entries;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(e2e::Narrow(items.front().data).c_str()));
        for (pugi::xml_node item : doc.document_element().child("param").children("item"))
            entries.emplace_back(pugi::as_wide(item.attribute("name").value()),
                                 pugi::as_wide(item.attribute("value").value()));
        return entries;
    }

    // Runs the caption settings of a target, answering the dialog with `act`
    // (null: no dialog may show); the routine's result.
    static int RunCaption(const wchar_t *target, std::function<void(CXmlConfigDlg &)> act, bool *shown = nullptr)
    {
        explorertest::DialogAct<CXmlConfigDlg> dialog([&act](CXmlConfigDlg &d) {
            if (act)
                act(d);
            else
                d.reject();
        });
        const int result = explorer::RunDefaultCaptionSettings(target, nullptr);
        if (shown)
            *shown = dialog.Seen();
        return result;
    }

    explorertest::IsolatedDirs dirs;
};

} // namespace

namespace {

// One option of the master's description: its key, caption and description.
struct MasterOption {
    std::wstring oid, caption, description;
};

// The items and groups of a description, each once (a group's members are
// items of their own and listed there).
std::vector<MasterOption> OptionsOf(const std::wstring &xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(pugi::as_utf8(xml).c_str())) << e2e::Narrow(xml);
    std::vector<MasterOption> options;
    for (const char *section : {"param", "group", "radiogroup"})
        for (pugi::xml_node item : doc.document_element().child(section).children("item"))
            options.push_back({pugi::as_wide(item.attribute("oid").value()), pugi::as_wide(item.attribute("name").value()),
                               pugi::as_wide(item.child("desc").attribute("name").value())});
    return options;
}

// The texts of one of the program's language files beside the test, by key.
std::map<std::wstring, std::wstring> LanguageFile(const char *code)
{
    const std::string file = std::string(PLEXA_E2E_BIN_DIR) + "/lang/" + pugi::as_utf8(ProgramModuleName()) + "_" + code + ".xml";
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file.c_str())) << file;
    std::map<std::wstring, std::wstring> texts;
    for (pugi::xml_node item : doc.document_element().child("Lang").children("item"))
        texts.emplace(pugi::as_wide(item.attribute("oid").value()), pugi::as_wide(item.attribute("name").value()));
    return texts;
}

// Loads the program's texts in one language (the setting in a folder the
// test makes and removes); "en" puts back the tests' language.
void LoadProgramLanguage(const char *code)
{
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "explorer_lang_XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path config = fs::path(folder) / "lang.xml";
    std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << code
                          << "\"/></Lang></PlexaExplorer>";
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    explorer::LoadProgramTexts();
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace

// Every option the master registers has a caption and a description in each
// of the program's languages: the master gives the English, the language
// files each language's (the English one the master's words), and the
// server tab's description takes them.
TEST_F(OptionPagesE2E, EveryOptionOfTheMasterHasACaptionAndADescriptionInEachLanguage)
{
    std::wstring xml;
    ASSERT_EQ(GetSysOptionXmlUI(xml, e2e::kWaitMs), e2e::Master(0));
    const std::vector<MasterOption> options = OptionsOf(xml);
    ASSERT_FALSE(options.empty()) << e2e::Narrow(xml);
    for (const MasterOption &o : options) {
        SCOPED_TRACE(e2e::Narrow(o.oid));
        EXPECT_FALSE(o.caption.empty());
        EXPECT_NE(o.caption, o.oid);
        EXPECT_FALSE(o.description.empty());
    }
    for (const char *code : {"chs", "cht", "en"}) {
        SCOPED_TRACE(code);
        const std::map<std::wstring, std::wstring> texts = LanguageFile(code);
        auto text = [&texts](const std::wstring &key) {
            const auto it = texts.find(key);
            return it == texts.end() ? std::wstring() : it->second;
        };
        for (const MasterOption &o : options) {
            EXPECT_FALSE(text(L"SYSOPT." + o.oid).empty()) << "no caption of " << e2e::Narrow(o.oid);
            EXPECT_FALSE(text(L"SYSOPT_DESC." + o.oid).empty()) << "no description of " << e2e::Narrow(o.oid);
            if (std::string(code) == "en") {
                EXPECT_EQ(text(L"SYSOPT." + o.oid), o.caption);
                EXPECT_EQ(text(L"SYSOPT_DESC." + o.oid), o.description);
            }
        }
        // What the tab is given in that language: the language's texts, the
        // key on the description's last line, keys and values unchanged.
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage(code));
        const std::vector<MasterOption> shown = OptionsOf(IServerOptPage::InLanguage(xml));
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage("en"));
        ASSERT_EQ(shown.size(), options.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].oid, options[i].oid);
            EXPECT_EQ(shown[i].caption, text(L"SYSOPT." + options[i].oid));
            EXPECT_EQ(shown[i].description,
                      text(L"SYSOPT_DESC." + options[i].oid) + L"\n" + text(L"ID_SYSOPT_KEY") + L": " + options[i].oid);
        }
        EXPECT_EQ(IServerOptPage::ItemIds(IServerOptPage::InLanguage(xml)), IServerOptPage::ItemIds(xml));
    }
}

// The server tab names each row by its caption, never by its key; the box
// below describes the selected option and names its key last.
TEST_F(OptionPagesE2E, TheServerTabShowsCaptionsAndDescribesEachRow)
{
    std::wstring xml;
    ASSERT_EQ(GetSysOptionXmlUI(xml, e2e::kWaitMs), e2e::Master(0));
    const std::vector<MasterOption> options = OptionsOf(xml);
    ASSERT_FALSE(options.empty());
    std::set<std::wstring> keys;
    for (const MasterOption &o : options)
        keys.insert(o.oid);

    CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();
    for (const MasterOption &o : options) {
        SCOPED_TRACE(e2e::Narrow(o.oid));
        CMFCPropertyGridProperty *row = grid->FindRow(o.oid);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetName(), o.caption);
        // A group's row is a heading over its members and has no band text.
        if (row->IsGroup())
            continue;
        const std::wstring &described = row->GetDescription();
        EXPECT_NE(described.find(o.description), std::wstring::npos) << e2e::Narrow(described);
        EXPECT_TRUE(described.ends_with(L"Key: " + o.oid)) << e2e::Narrow(described);
    }
    for (const CMFCPropertyGridProperty *row : grid->VisibleRows())
        EXPECT_EQ(keys.count(row->GetName()), 0u) << "a row named by its key: " << e2e::Narrow(row->GetName());
    // The value is still the master's under its key.
    EXPECT_EQ(Shown(grid, L"MaxWarnCount"), MasterValue(L"MaxWarnCount"));
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
}

// Every state "false" or "true" the master offers reads "No" or "Yes" in the
// user's language, in a switch and in a longer choice ("false", "2K", "4K"),
// in its row and in its help; the value stored stays the master's. The tab,
// one list of settings, has no heading over it (the developer settings'
// hidden group beside it make it no second one), and no row reads "MISC".
TEST_F(OptionPagesE2E, TheServerTabsSwitchesReadYesAndNo)
{
    std::wstring xml;
    ASSERT_EQ(GetSysOptionXmlUI(xml, e2e::kWaitMs), e2e::Master(0));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(xml).c_str()));
    // The page takes its title once, in the language loaded then: made here
    // in the tests' language, it keeps it for the later tests.
    static_cast<void>(explorer::ServerOptionPage());
    // The tests' language comes back whatever fails.
    struct BackToEnglish {
        ~BackToEnglish() { LoadProgramLanguage("en"); }
    } back;
    for (const char *code : {"chs", "cht", "en"}) {
        SCOPED_TRACE(code);
        const std::map<std::wstring, std::wstring> texts = LanguageFile(code);
        const std::wstring yes = texts.at(L"IDC_CHECK_YES"), no = texts.at(L"IDC_CHECK_NO");
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage(code));
        CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());
        CSystemOptDlg *dlg = OpenLoaded();
        ASSERT_EQ(dlg->Grids().size(), 1u);
        COptXmlPage *grid = dlg->Grids().front();
        int switches = 0, longer = 0;
        for (pugi::xml_node item : doc.document_element().child("param").children("item")) {
            std::set<std::string> choices;
            for (pugi::xml_node choice : item.child("option").children("item"))
                choices.insert(choice.attribute("oid").value());
            if (!choices.count("false") && !choices.count("true"))
                continue;
            const std::wstring oid = pugi::as_wide(item.attribute("oid").value());
            SCOPED_TRACE(e2e::Narrow(oid));
            CMFCPropertyGridProperty *row = grid->FindRow(oid);
            ASSERT_NE(row, nullptr);
            (choices.size() == 2 ? switches : longer) += 1;
            const std::wstring stored = Shown(grid, oid);
            if (stored == L"true" || stored == L"false") {
                EXPECT_EQ(row->FormatProperty(), stored == L"true" ? yes : no);
            }
            const std::wstring &help = row->GetDescription();
            EXPECT_EQ(help.find(L": true"), std::wstring::npos) << e2e::Narrow(help);
            EXPECT_EQ(help.find(L": false"), std::wstring::npos) << e2e::Narrow(help);
            if (std::string(code) == "en" && row->IsVisible()) {
                EXPECT_TRUE(help.find(L"Default: Yes") != std::wstring::npos ||
                            help.find(L"Default: No") != std::wstring::npos)
                    << e2e::Narrow(help);
            }
        }
        EXPECT_GT(switches, 0) << "the master lists switches";
        EXPECT_GT(longer, 0) << "and a longer choice with a state \"false\"";
        EXPECT_EQ(Shown(grid, L"EnableMergeEcho"), MasterValue(L"EnableMergeEcho"));
        for (CMFCPropertyGridProperty *row : grid->VisibleRows()) {
            EXPECT_NE(row->GetName(), L"MISC");
            EXPECT_FALSE(row->IsGroup() && row->GetParent() == nullptr)
                << "a heading over the one list: " << e2e::Narrow(row->GetName());
            const std::wstring value = row->FormatProperty();
            EXPECT_TRUE(value != L"true" && value != L"false") << e2e::Narrow(row->GetName());
        }
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        ASSERT_TRUE(Closed());
        CSysOptPageManager::GetInstance().ClearForTest();
    }
}

// Each choice the master offers reads the user's language: its own text
// ("SYSOPT_CHOICE.<key>.<choice>") in each language, "Yes" or "No" for a
// state, or a name that every language writes alike (a protocol, a size).
TEST_F(OptionPagesE2E, EveryChoiceOfTheMasterReadsTheUsersLanguage)
{
    const std::set<std::wstring> names = {L"TCP", L"UDP", L"DOVA", L"KOPA", L"2K", L"4K"};
    std::wstring xml;
    ASSERT_EQ(GetSysOptionXmlUI(xml, e2e::kWaitMs), e2e::Master(0));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(xml).c_str()));
    static_cast<void>(explorer::ServerOptionPage()); // its title in the tests' language
    struct BackToEnglish {
        ~BackToEnglish() { LoadProgramLanguage("en"); }
    } back;
    for (const char *code : {"chs", "cht", "en"}) {
        SCOPED_TRACE(code);
        const std::map<std::wstring, std::wstring> texts = LanguageFile(code);
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage(code));
        pugi::xml_document shown;
        ASSERT_TRUE(shown.load_string(pugi::as_utf8(IServerOptPage::InLanguage(xml)).c_str()));
        int translated = 0;
        for (pugi::xml_node item : doc.document_element().child("param").children("item")) {
            const std::string oid = item.attribute("oid").value();
            const pugi::xml_node own = shown.document_element().child("param").find_child_by_attribute("item", "oid", oid.c_str());
            for (pugi::xml_node choice : item.child("option").children("item")) {
                const std::wstring value = pugi::as_wide(choice.attribute("oid").value());
                SCOPED_TRACE(oid + " " + e2e::Narrow(value));
                const std::wstring caption = pugi::as_wide(
                    own.child("option").find_child_by_attribute("item", "oid", choice.attribute("oid").value()).attribute("name").value());
                if (value == L"true" || value == L"false") {
                    EXPECT_EQ(caption, texts.at(value == L"true" ? L"IDC_CHECK_YES" : L"IDC_CHECK_NO"));
                } else if (names.count(value)) {
                    EXPECT_TRUE(caption.empty() || caption == value) << e2e::Narrow(caption);
                } else {
                    const auto text = texts.find(L"SYSOPT_CHOICE." + pugi::as_wide(oid) + L"." + value);
                    ASSERT_NE(text, texts.end()) << "no text for the choice";
                    EXPECT_FALSE(text->second.empty());
                    EXPECT_EQ(caption, text->second);
                    ++translated;
                }
            }
        }
        EXPECT_GT(translated, 0);
    }
    // The grid shows the words and keeps the master's value.
    CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    COptXmlPage *grid = dlg->Grids().front();
    ASSERT_NE(grid->FindRow(L"UserLog"), nullptr);
    EXPECT_EQ(grid->FindRow(L"UserLog")->FormatProperty(), L"3 months");
    EXPECT_EQ(Shown(grid, L"UserLog"), MasterValue(L"UserLog"));
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
}

TEST_F(OptionPagesE2E, TheServerTabEditsTheMastersOptionsAtOnce)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();
    EXPECT_EQ(dlg->Tabs()->GetTabText(dlg->Tabs()->GetTabHandleByIndex(0)), explorer::QText(L"ID_SYSTEM_PAGE"));
    EXPECT_EQ(Shown(grid, L"MaxWarnCount"), MasterValue(L"MaxWarnCount"));
    EXPECT_NE(grid->FindRow(L"Wnd-Signal-Status"), nullptr);

    // The edit goes to the master off the UI thread and is there before OK.
    QSignalSpy settled(grid, &COptXmlPage::Settled);
    ASSERT_NO_FATAL_FAILURE(Type(grid, L"MaxWarnCount", L"1500"));
    ASSERT_TRUE(settled.wait(15000));
    EXPECT_EQ(MasterValue(L"MaxWarnCount"), L"1500");
    EXPECT_EQ(ShownErrorDialog(), nullptr);

    // A value the master refuses: the result dialog, and the master's value shown again.
    ASSERT_NO_FATAL_FAILURE(Type(grid, L"MaxWarnCount", L"12abc"));
    ASSERT_TRUE(settled.wait(15000));
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownErrorDialog() != nullptr; }, 5000));
    EXPECT_EQ(Shown(grid, L"MaxWarnCount"), L"1500");
    EXPECT_EQ(MasterValue(L"MaxWarnCount"), L"1500");

    // Cancel does not undo what was sent.
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(MasterValue(L"MaxWarnCount"), L"1500");
}

// A value typed and confirmed as an administrator confirms it: Return in
// the box, then OK; or OK straight from the open box; or a click elsewhere.
// Each reaches the master.
TEST_F(OptionPagesE2E, ATypedServerOptionIsKeptByReturnByOkAndByLeavingTheBox)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::ServerOptionPage());
    struct Case {
        const char *name;
        const wchar_t *value;
        bool pressReturn;
        bool clickAway;
    };
    for (const Case &c : {Case{"Return, then OK", L"1601", true, false}, Case{"OK from the open box", L"1602", false, false},
                          Case{"a click on the grid's empty space, then OK", L"1603", false, true}}) {
        SCOPED_TRACE(c.name);
        CSystemOptDlg *dlg = OpenLoaded();
        ASSERT_EQ(dlg->Grids().size(), 1u);
        COptXmlPage *grid = dlg->Grids().front();
        dlg->show();
        auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(L"MaxWarnCount"));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(grid->EditItem(row));
        QWidget *box = row->GetInPlaceWnd();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        auto *line = qobject_cast<QLineEdit *>(box);
        if (!line)
            line = box->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, QString::fromWCharArray(c.value));
        QSignalSpy settled(grid, &COptXmlPage::Settled);
        if (c.pressReturn) {
            QTest::keyClick(line, Qt::Key_Return);
            EXPECT_FALSE(row->IsInPlaceEditing()) << "Return ends the edit";
            ASSERT_TRUE(settled.wait(15000));
            EXPECT_EQ(MasterValue(L"MaxWarnCount"), c.value);
        }
        if (c.clickAway) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, grid->viewport()->height() - 3));
            EXPECT_FALSE(row->IsInPlaceEditing()) << "leaving the box ends the edit";
        }
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(Closed());
        EXPECT_EQ(MasterValue(L"MaxWarnCount"), c.value);
        EXPECT_EQ(ShownErrorDialog(), nullptr);
    }
}

TEST_F(OptionPagesE2E, TheCaptionTabStoresTheRecordOnlyAtOk)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::CaptionOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();
    EXPECT_EQ(ShownErrorDialog(), nullptr) << "no record yet is no failure";
    // First use: the description's defaults.
    EXPECT_EQ(Shown(grid, L"OffsetX"), L"32");
    EXPECT_EQ(Shown(grid, L"DOVAWND.FontColor"), L"16777215");
    EXPECT_EQ(Shown(grid, L"SignalOutput"), L"IPVIDEO");

    ASSERT_NO_FATAL_FAILURE(Type(grid, L"OffsetX", L"40"));
    EXPECT_TRUE(StoredCaption().empty()) << "an edit sends nothing";
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());

    const auto stored = StoredCaption();
    std::vector<std::wstring> names;
    for (const auto &[name, value] : stored)
        names.push_back(name);
    std::vector<std::wstring> expected = explorer::CaptionOids();
    expected.push_back(L"Global");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "all eleven and Global, in ascending order";
    const OptionValues byName(stored.begin(), stored.end());
    EXPECT_EQ(byName.at(L"Global"), L"true");
    EXPECT_EQ(byName.at(L"OffsetX"), L"40");
}

namespace {

// The master's signal models as its model descriptions hold them: beside the
// schema's own ("HDMI", "GB28181" and the "@" entries), names that sort
// naturally, hidden ones and one holding a quote and a "<".
class CaptionModelsE2E : public OptionPagesE2E {
protected:
    std::string SeedSql() const override
    {
        std::string sql;
        for (const char *model : {"Cam10", "Cam9", "$hidden", "a@b", "Q\"<x>"})
            sql += std::string("INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ('RT_SIGNAL', '") + model +
                   "', '<xml_ui version=\"1\"><param/></xml_ui>');";
        return sql;
    }
    static std::vector<std::wstring> Choices(COptXmlPage *grid, const std::wstring &oid)
    {
        std::vector<std::wstring> choices;
        CMFCPropertyGridProperty *row = grid->FindRow(oid);
        EXPECT_NE(row, nullptr) << e2e::Narrow(oid);
        for (int i = 0; row && i < row->GetOptionCount(); ++i)
            choices.push_back(row->GetOption(i));
        return choices;
    }
};

} // namespace

TEST_F(CaptionModelsE2E, TheCaptionTabOffersTheSignalOutputsAndTheMastersModels)
{
    CSysOptPageManager::GetInstance().AddPage(&explorer::CaptionOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    ASSERT_EQ(dlg->Grids().size(), 1u);
    COptXmlPage *grid = dlg->Grids().front();
    EXPECT_EQ(ShownErrorDialog(), nullptr);

    // Every signal output but the unknown one, in code order.
    std::set<int> codes;
    EnumSignalOutput(codes);
    std::vector<std::wstring> outputs;
    for (int code : codes)
        if (code != 0)
            outputs.emplace_back(SignalOutput2Str(code));
    ASSERT_FALSE(outputs.empty());
    const std::vector<std::wstring> offered = Choices(grid, L"SignalOutput");
    EXPECT_EQ(offered, outputs);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), L"UNKNOWN"), 0);

    // The master's models in natural order ("Cam10" after "Cam9"), without
    // names holding "@" or starting with "$"; the odd name as it is.
    EXPECT_EQ(Choices(grid, L"SignalModel"),
              (std::vector<std::wstring>{L"Cam9", L"Cam10", L"GB28181", L"HDMI", L"Q\"<x>"}));
    OptionValues shown;
    grid->GetData(shown);
    EXPECT_EQ(shown.size(), 11u) << "the odd name adds no row and takes none away";

    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(StoredCaption().size(), 12u);
}

TEST_F(OptionPagesE2E, AStoredSettingTheDescriptionLacksIsDroppedAtTheNextOk)
{
    std::wstring end;
    const std::wstring record = explorer::WriteCaptionRecord({{L"OffsetY", L"50"}, {L"Old", L"x"}});
    ASSERT_EQ(SaveCustomData(explorer::kCaptionTable, {USER_CUSTOM_DATA{L"#OSD", record}}, e2e::kWaitMs, &end),
              e2e::Master(0));
    CSysOptPageManager::GetInstance().AddPage(&explorer::CaptionOptionPage());
    CSystemOptDlg *dlg = OpenLoaded();
    COptXmlPage *grid = dlg->Grids().front();
    EXPECT_EQ(Shown(grid, L"OffsetY"), L"50");
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Closed());
    const auto stored = StoredCaption();
    const OptionValues byName(stored.begin(), stored.end());
    EXPECT_EQ(byName.count(L"Old"), 0u);
    EXPECT_EQ(byName.at(L"OffsetY"), L"50");
    EXPECT_EQ(byName.size(), 12u);
}

TEST_F(OptionPagesE2E, AFailedSaveKeepsTheDialogOnTheCaptionTab)
{
    struct OtherPage : ISysOptTabBasePage {
        void Reset() override {}
        std::int32_t Apply() override { return ++applied, 1; }
        std::int32_t SetValue(const wchar_t *, const wchar_t *) override { return 1; }
        std::wstring &GetValue(std::wstring &out, const wchar_t *) override { return out = L""; }
        std::wstring &GetTitle(std::wstring &out) override { return out = L"other"; }
        std::wstring &GetXmlUI(std::wstring &out) override { return out = L"<xml_ui><param/></xml_ui>"; }
        int applied = 0;
    } other;
    CSysOptPageManager::GetInstance().AddPage(&explorer::CaptionOptionPage());
    CSysOptPageManager::GetInstance().AddPage(&other);
    CSystemOptDlg *dlg = OpenLoaded();
    COptXmlPage *caption = dlg->GridOf(&explorer::CaptionOptionPage());
    ASSERT_NE(caption, nullptr);
    const int captionIndex = caption == dlg->Grids()[0] ? 0 : 1;
    dlg->Tabs()->SelectTab(dlg->Tabs()->GetTabHandleByIndex(1 - captionIndex));
    master.Kill();
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownErrorDialog() != nullptr; }, 15000));
    EXPECT_EQ(CSysOptPageManager::GetInstance().OpenDialog(), dlg);
    EXPECT_EQ(dlg->Tabs()->GetTabIndexByHandle(dlg->Tabs()->GetSelectedTab()), captionIndex);
    // The pages after the caption page were not applied.
    EXPECT_EQ(other.applied, captionIndex == 0 ? 0 : 1);
    dlg->reject();
    ASSERT_TRUE(Closed());
}


TEST_F(OptionPagesE2E, TheCaptionSettingsOfATargetAreStoredUnderItsKey)
{
    struct Case {
        const wchar_t *target;
        const wchar_t *key;
        const wchar_t *global;
    } cases[] = {{nullptr, L"#OSD", L"true"}, {L"wall1", L"wall1#OSD", L"false"}};
    for (const Case &c : cases) {
        const int result = RunCaption(c.target, [](CXmlConfigDlg &d) {
            std::wstring offset;
            d.Grid()->GetData(L"OffsetX", offset);
            EXPECT_EQ(offset, L"32") << "first use: the defaults";
            EXPECT_EQ(d.windowTitle(), explorer::QText(L"ID_DEFAULT_OSD_CONFIG"));
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(result, 1) << e2e::Narrow(c.key);
        const auto stored = StoredCaption(c.key);
        const OptionValues byName(stored.begin(), stored.end());
        ASSERT_TRUE(byName.count(L"Global")) << e2e::Narrow(c.key);
        EXPECT_EQ(byName.at(L"Global"), c.global);
        for (const std::wstring &oid : explorer::CaptionOids())
            EXPECT_TRUE(byName.count(oid)) << e2e::Narrow(oid);
        EXPECT_EQ(byName.at(L"Font.Red"), L"255");
        EXPECT_EQ(byName.at(L"Background.Red"), L"0");
    }
}

TEST_F(OptionPagesE2E, ACancelledCaptionDialogSavesNothingAndARefusedLoadShowsNoDialog)
{
    bool shown = false;
    EXPECT_EQ(RunCaption(L"wall2", nullptr, &shown), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(StoredCaption(L"wall2#OSD").empty());

    master.Kill();
    shown = false;
    EXPECT_EQ(RunCaption(L"wall2", nullptr, &shown), 0);
    EXPECT_FALSE(shown);
    EXPECT_NE(ShownErrorDialog(), nullptr);
}

namespace {

// A 2 x 3 wall on the master without display devices, and the local store
// answering it (the client core's store is not connected in these tests).
class CubeSyncE2E : public OptionPagesE2E {
protected:
    // The tests put a wall agent of their own into the client core's store
    // and take it out again, which leaves the wall store with no agent at
    // all: the next test starts from fresh stores.
    void TearDown() override
    {
        OptionPagesE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    std::string SeedSql() const override
    {
        return "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, "
               "UINTID) VALUES ('RT_WALL.w1', 'w1', 2, 3, 1920, 1080, 'RT_WALL.ROOT.ID', 5760, 2160, 81001);";
    }
    struct OneWall : CLocalResourceAgent {
        std::shared_ptr<TVK_RESOURCE> wall;
        std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *,
                                     std::list<std::shared_ptr<TVK_RESOURCE>> *, unsigned, int *) override
        {
            return 0;
        }
        std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                      std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
        {
            return 0;
        }
        bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &,
                          std::shared_ptr<USER_RIGHT> &) override
        {
            return false;
        }
        std::uint64_t EnumResourceByGroup(const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &) override
        {
            return 0;
        }
        std::uint64_t EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override
        {
            out = {wall};
            return 0;
        }
        bool GetResourceDetail(const std::wstring &, const std::wstring &, bool,
                               std::shared_ptr<TVK_RESOURCE> &out) override
        {
            out = wall;
            return true;
        }
        void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                    std::list<std::shared_ptr<TVK_RESOURCE>> &) override
        {
        }
        TVK_RES_TYPE GetResourceType() override { return RT_WALL; }
    };
};

} // namespace

// The client offers Apply for a wall it lists with a display unit; the
// master, whose record of the wall has no LED cabinet, refuses, and the
// dialog says why beside Apply rather than in a result window.
TEST_F(CubeSyncE2E, TheMastersRefusalForAWallWithoutLedCabinetsIsExplainedInTheDialog)
{
    OneWall agent;
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->type = RT_WALL;
    wall->oid = L"RT_WALL.w1";
    wall->name = L"w1";
    wall->row = 2;
    wall->column = 3;
    wall->lsp.push_back({L"RT_CUBE.c1", {0, 0}});
    agent.wall = wall;
    RegisterLocalResourceAgent(&agent);
    {
        CCubeSynConfigDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dlg.Units()->count(), 7);
        ASSERT_TRUE(dlg.ApplyButton()->isEnabled());
        dlg.Units()->setCurrentIndex(dlg.Units()->findText(QStringLiteral("01-02")));
        QSignalSpy applied(&dlg, &CCubeSynConfigDlg::Applied);
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(applied.wait(15000));
        EXPECT_TRUE(explorer::RequestFailed(applied.front().front().toULongLong()))
            << "the master's wall has no LED cabinet to take the option";
        EXPECT_TRUE(dlg.Note()->isVisible());
        EXPECT_EQ(dlg.Note()->GetText(), ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_NOT_LED"), {L"w1"}));
        EXPECT_EQ(ShownErrorDialog(), nullptr) << "the note says it";
        EXPECT_TRUE(dlg.isVisible());
    }
    UnregisterLocalResourceAgent(&agent);
}

namespace {

// A wall of 3 x 4 with its first display unit on the master: a cube whose
// identifier names the LED family without being an LED cabinet of the
// sending-box library, so the master takes the option itself and keeps the
// start index in the wall record.
class CubeSyncOnCubesE2E : public CubeSyncE2E {
protected:
    std::string SeedSql() const override
    {
        return "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, "
               "UINTID) VALUES ('RT_WALL.w1', 'w1', 3, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 3240, 81001);"
               "INSERT INTO RT_CUBE (OID, NAME, MODEL, CTRLSTRING, GROUPID) VALUES ('RT_CUBE.LED1', 'c1', 'LED', '', "
               "'RT_CUBE.ROOT.ID');"
               "INSERT INTO WALL_CUBE_INFO (OID, CUBE_ID, X, Y) VALUES ('RT_WALL.w1', 'RT_CUBE.LED1', 0, 0);";
    }
    // The wall as the master holds it.
    static std::shared_ptr<WALL_RESOURCE> MasterWall()
    {
        const TVK_RES_TYPE type = RT_WALL;
        TVK_RESOURCE_PTR out;
        std::wstring end;
        EXPECT_EQ(GetResourceDetailByIDSTL(&type, L"RT_WALL.w1", out, e2e::kWaitMs, end), e2e::Master(0));
        auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(out);
        EXPECT_NE(wall, nullptr);
        return wall;
    }
    // Opens the dialog on the master's wall, chooses `unit` and applies it.
    void ApplyUnit(OneWall &agent, const QString &unit)
    {
        agent.wall = MasterWall();
        ASSERT_NE(agent.wall, nullptr);
        CCubeSynConfigDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dlg.Units()->count(), 13);
        const int entry = unit.isEmpty() ? 0 : dlg.Units()->findText(unit);
        ASSERT_GE(entry, 0) << unit.toStdString();
        dlg.Units()->setCurrentIndex(entry);
        QSignalSpy applied(&dlg, &CCubeSynConfigDlg::Applied);
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(applied.wait(15000));
        EXPECT_FALSE(explorer::RequestFailed(applied.front().front().toULongLong()))
            << std::hex << applied.front().front().toULongLong();
        EXPECT_EQ(ShownErrorDialog(), nullptr);
    }
};

} // namespace

TEST_F(CubeSyncOnCubesE2E, TheChosenUnitBecomesTheWallsStartIndexOnTheMaster)
{
    OneWall agent;
    RegisterLocalResourceAgent(&agent);
    ASSERT_NO_FATAL_FAILURE(ApplyUnit(agent, QStringLiteral("02-03")));
    std::shared_ptr<WALL_RESOURCE> wall = MasterWall();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->syncStartIndex.y, 2u);
    EXPECT_EQ(wall->syncStartIndex.x, 3u);

    // Opened again on the master's record: the unit is chosen; broadcast clears it.
    agent.wall = wall;
    {
        CCubeSynConfigDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(dlg.Units()->currentText(), QStringLiteral("02-03"));
    }
    ASSERT_NO_FATAL_FAILURE(ApplyUnit(agent, QString()));
    wall = MasterWall();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(wall->syncStartIndex.y), -1);
    EXPECT_EQ(static_cast<std::int32_t>(wall->syncStartIndex.x), -1);
    UnregisterLocalResourceAgent(&agent);
}

namespace {

// The playback dialog on the real master. A signal's record segments come
// from the resource database's property export, which no database of this
// tree has: the master answers success with the document unchanged, so the
// dialog finds no segment. A refusal comes from a session the master has
// not logged in.
class PlaybackE2E : public e2e::MasterSession {
protected:
    void SetUp() override
    {
        explorertest::App();
        ASSERT_NO_FATAL_FAILURE(e2e::MasterSession::SetUp());
        CDlgPlayBackSet::ReplaceRequester({});
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
                d->close();
        e2e::MasterSession::TearDown();
    }
    std::string SeedSql() const override
    {
        return "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('RT_SIGNAL.rec1', 'rec1', 'RT_SIGNAL.ROOT.ID');";
    }
    static bool ErrorShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                return true;
        return false;
    }
    // Opens the dialog on the signal, queries and hands the day count to check.
    static void Query(const std::function<void(CDlgPlayBackSet &)> &check)
    {
        std::int64_t begin = 1699920000, end = 1699920000 + 86400;
        CDlgPlayBackSet dlg(L"RT_SIGNAL.rec1", L"main", &begin, &end);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.QueryButton(), Qt::LeftButton);
        QTreeWidgetItem *root = dlg.Tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->childCount(), 0);
        EXPECT_TRUE(dlg.isVisible());
        check(dlg);
    }
};

} // namespace

TEST_F(PlaybackE2E, ARefusedSegmentQueryShowsTheResultDialog)
{
    ASSERT_NO_FATAL_FAILURE(Connect()); // not logged in
    std::wstring text = CDlgPlayBackSet::QueryDocument(1, 2, 86400);
    ASSERT_TRUE(explorer::RequestFailed(ZORQ_ResPropity(L"RT_SIGNAL.rec1", text, e2e::kWaitMs)))
        << "the master refuses a session that has not logged in";
    ASSERT_NO_FATAL_FAILURE(Query([](CDlgPlayBackSet &) { EXPECT_TRUE(ErrorShown()) << "the refusal is shown"; }));
}

TEST_F(PlaybackE2E, WithoutAVideoPlatformTheMasterAnswersNoSegments)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_NO_FATAL_FAILURE(Query([](CDlgPlayBackSet &) { EXPECT_FALSE(ErrorShown()); }));
}

namespace {

// The demo's LED wall on the real master with the sending-box library bound
// and the LED sending-box simulator at the demo's address and the boxes'
// fixed port 5001 (so each test runs again inside a network namespace of
// its own, the master with it): the box connected, the LED wall made there
// and its two cabinets and the wall added through the master, as the demo
// does.
class CubeSyncOnTheLedWallE2E : public CubeSyncE2E {
protected:
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild()) {
            outer = true;
            if (!devtest::NamespacesAvailable())
                GTEST_SKIP() << "network namespaces are not available here";
            devtest::RunSelfInNamespace();
            return;
        }
        devtest::BringLoopbackUp();
        ASSERT_TRUE(demo::AddDemoLedBox(led));
        master.withLedLibrary = true;
        ASSERT_NO_FATAL_FAILURE(CubeSyncE2E::SetUp());
        const std::string ip = demo::kLedSenderIp;
        const std::u16string connect = u"<request version=\"1\"><record><Value1>1</Value1><Value2>" +
                                       std::u16string(ip.begin(), ip.end()) + u"</Value2></record></request>";
        std::wstring reply;
        ASSERT_EQ(plexa::protocol::ResultStatus(
                      RequestXML(0x6004, connect.c_str(), static_cast<unsigned>(connect.size()), e2e::kWaitMs, &reply)),
                  0u)
            << e2e::Narrow(reply);
        DEVICE_OPTION_VALUE create;
        create.oid = L"CreateWall";
        create.value = demo::LedWallDefinition();
        std::wstring end;
        ASSERT_EQ(plexa::protocol::ResultStatus(LedSetWallOption({create}, end, e2e::kWaitMs)), 0u);
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", {demo::LedCabinetRecord(0), demo::LedCabinetRecord(1)}, end,
                                   e2e::kWaitMs),
                  e2e::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::LedWallRecord(kLedWall, L"")}, end, e2e::kWaitMs),
                  e2e::Master(0));
    }
    void TearDown() override
    {
        if (outer)
            return;
        CubeSyncE2E::TearDown();
        led.Stop();
    }
    std::string SeedSql() const override { return {}; }
    static std::shared_ptr<WALL_RESOURCE> MasterWall()
    {
        const TVK_RES_TYPE type = RT_WALL;
        TVK_RESOURCE_PTR out;
        std::wstring end;
        EXPECT_EQ(GetResourceDetailByIDSTL(&type, kLedWall, out, e2e::kWaitMs, end), e2e::Master(0));
        return std::dynamic_pointer_cast<WALL_RESOURCE>(out);
    }
    static constexpr const wchar_t *kLedWall = L"RT_WALL.e2e-demo-led";

    bool outer = false;
    ledsim::LedSimulator led;
};

} // namespace

// "Cube sync" → "Apply" on the demo's LED wall: the sending box has no
// synchronisation setting, so the library refuses it without asking the box
// (present, gone or silent alike). The note beside Apply names the wall and gives
// the master's reason, the result window opens, the user log's row keeps
// the refused setting, the wall keeps no start unit and nothing reached the
// box. Once in Chinese.
TEST_F(CubeSyncOnTheLedWallE2E, TheLedControllersRefusalIsShownLoggedAndNothingIsKept)
{
    if (outer)
        return;
    OneWall agent;
    RegisterLocalResourceAgent(&agent);
    const std::string ip = demo::kLedSenderIp;
    const struct {
        const char *what;
        std::function<void()> fail;
        bool chinese;
    } cases[] = {
        {"the box answers", [] {}, false},
        {"the box answers, in Chinese", [] {}, true},
        {"the box is gone",
         [&] {
             ledsim::Faults f;
             f.dropConnection = true;
             led.SetFaults(ip, f);
             led.Refuse(ip, true);
         },
         false},
        {"the box is silent",
         [&] {
             led.Refuse(ip, false);
             ledsim::Faults f;
             f.delayMs = 60000;
             led.SetFaults(ip, f);
         },
         false},
    };
    const std::shared_ptr<WALL_RESOURCE> before = MasterWall();
    ASSERT_NE(before, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.chinese)
            LoadProgramLanguage("chs");
        c.fail();
        led.ClearLog();
        agent.wall = MasterWall();
        ASSERT_NE(agent.wall, nullptr);
        {
            CCubeSynConfigDlg dlg;
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            ASSERT_EQ(dlg.Units()->count(), 3) << "broadcast and the two cabinets";
            ASSERT_TRUE(dlg.ApplyButton()->isEnabled());
            dlg.Units()->setCurrentIndex(dlg.Units()->findText(QStringLiteral("01-02")));
            QSignalSpy applied(&dlg, &CCubeSynConfigDlg::Applied);
            QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
            ASSERT_TRUE(applied.wait(15000));
            const std::uint64_t result = applied.front().front().toULongLong();
            EXPECT_TRUE(explorer::RequestFailed(result)) << std::hex << result;
            std::wstring reason;
            TVKStatus2StrEx(13, 0xA0001, reason);
            ASSERT_FALSE(reason.empty());
            EXPECT_TRUE(dlg.Note()->isVisible());
            EXPECT_EQ(dlg.Note()->GetText(),
                      ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_FAILED"), {demo::kLedWallName, reason}));
            if (c.chinese) {
                const std::wstring note = dlg.Note()->GetText();
                EXPECT_TRUE(std::any_of(note.begin(), note.end(), [](wchar_t ch) { return ch >= 0x4E00 && ch < 0xA000; }))
                    << "the note in Chinese: " << e2e::Narrow(note);
            } else {
                EXPECT_NE(dlg.Note()->GetText().find(L"does not have this setting"), std::wstring::npos)
                    << e2e::Narrow(dlg.Note()->GetText());
            }
            EXPECT_NE(ShownErrorDialog(), nullptr) << "the result window opens as well";
            CloseErrorDialogs();
        }
        if (c.chinese)
            LoadProgramLanguage("en");
        // The user log keeps the refused setting.
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT rows;
        std::wstring end;
        ASSERT_EQ(QueryUserlogSTL(q, &rows, e2e::kWaitMs, &end) & 0xFFFFFFFFu, 0u);
        bool logged = false;
        for (const auto &row : rows.log) {
            if (!row || (row->status & 0xFFFFFFFFu) == 0 || row->action != L"COMMAND_SET_DEVICE_OPTION")
                continue;
            std::list<OPERATION_ERROR_INFO> items;
            std::wstring detail;
            GetErrorInfoSTL(row->endtime, items, e2e::kWaitMs, &detail);
            logged = logged || (detail.find(L"KXL3_SynchronizeMode") != std::wstring::npos &&
                                detail.find(std::to_wstring((std::uint64_t(0xA0001) << 32) | 13)) != std::wstring::npos);
        }
        EXPECT_TRUE(logged);
        // Nothing kept, nothing sent.
        const std::shared_ptr<WALL_RESOURCE> after = MasterWall();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->syncStartIndex.x, before->syncStartIndex.x);
        EXPECT_EQ(after->syncStartIndex.y, before->syncStartIndex.y);
        EXPECT_TRUE(led.Frames().empty()) << "the box is not asked";
    }
    UnregisterLocalResourceAgent(&agent);
}

namespace {

// The wall of plain cubes whose start unit the master keeps in the wall's
// record, with the record's store refusing a change of the start unit (a
// trigger in the test's own database).
class CubeSyncStoreRefusesE2E : public CubeSyncOnCubesE2E {
protected:
    std::string SeedSql() const override
    {
        return CubeSyncOnCubesE2E::SeedSql() +
               "CREATE TRIGGER e2e_keep_sync BEFORE UPDATE ON RT_WALL WHEN NEW.SYNC_X IS NOT OLD.SYNC_X OR "
               "NEW.SYNC_Y IS NOT OLD.SYNC_Y BEGIN SELECT RAISE(ABORT, 'kept by the test'); END;";
    }
};

} // namespace

// The store cannot keep the chosen start unit: Apply fails, the note beside
// it gives the store's refusal as the master's reason and the result window
// opens, the user log's row keeps the same status, and the wall's start
// unit is what it was.
TEST_F(CubeSyncStoreRefusesE2E, AStartUnitTheStoreCannotKeepIsRefusedAndSaidSo)
{
    OneWall agent;
    RegisterLocalResourceAgent(&agent);
    agent.wall = MasterWall();
    ASSERT_NE(agent.wall, nullptr);
    const auto before = MasterWall()->syncStartIndex;
    std::uint64_t result = 0;
    {
        CCubeSynConfigDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.Units()->setCurrentIndex(dlg.Units()->findText(QStringLiteral("02-03")));
        QSignalSpy applied(&dlg, &CCubeSynConfigDlg::Applied);
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(applied.wait(15000));
        result = applied.front().front().toULongLong();
        EXPECT_TRUE(explorer::RequestFailed(result)) << std::hex << result;
        std::wstring reason;
        TVKStatus2StrEx(static_cast<unsigned>(result & 0xFFFFFFFFu), static_cast<unsigned>(result >> 32), reason);
        EXPECT_TRUE(dlg.Note()->isVisible());
        EXPECT_EQ(dlg.Note()->GetText(), ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_FAILED"), {L"w1", reason}));
        EXPECT_NE(dlg.Note()->GetText().find(L"resource database"), std::wstring::npos)
            << "the store's refusal: " << e2e::Narrow(dlg.Note()->GetText());
        EXPECT_NE(ShownErrorDialog(), nullptr) << "the result window opens as well";
        CloseErrorDialogs();
    }
    QUERY_USERLOG_PARAM q;
    q.maxcount = 10000;
    QUERYUSERLOGRESULT rows;
    std::wstring end;
    ASSERT_EQ(QueryUserlogSTL(q, &rows, e2e::kWaitMs, &end) & 0xFFFFFFFFu, 0u);
    bool logged = false;
    for (const auto &row : rows.log)
        logged = logged || (row && row->action == L"COMMAND_SET_DEVICE_OPTION" && row->status == result);
    EXPECT_TRUE(logged) << "the user log's row of the refused setting";
    const std::shared_ptr<WALL_RESOURCE> after = MasterWall();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->syncStartIndex.x, before.x);
    EXPECT_EQ(after->syncStartIndex.y, before.y);
    UnregisterLocalResourceAgent(&agent);
}
