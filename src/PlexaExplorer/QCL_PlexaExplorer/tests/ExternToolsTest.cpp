// The external tools dialog on a copy of PlexaExplorer.xml: the checks of
// Add and Modify with their messages and focus, Delete and add again, a
// Modify that keeps what it did not touch, a Modify whose write fails
// keeping the old tool, and OK ending only the changed tool's own running
// copy before the restart.
#include "ExplorerTestSupport.h"

#include "dialogs/ExternToolDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <future>

namespace {

using explorer::QText;

// Answers every skinned message box with `button` and keeps the texts and captions.
class Boxes : public QObject {
public:
    explicit Boxes(int button) : m_button(button)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<CMsgBoxDlg *>(w);
                    box && box->isVisible() && !box->property("plexaTestAnswered").toBool()) {
                    // One answer per box: it may still show at the next tick.
                    box->setProperty("plexaTestAnswered", true);
                    // The box breaks long texts into lines: compared without blanks.
                    texts.push_back(QString::fromStdWString(box->ShownText()).remove(QRegularExpression(
                        QStringLiteral("\\s"))));
                    captions.push_back(box->windowTitle());
                    box->Button(m_button)->click();
                }
        });
        m_timer.start();
    }
    std::vector<QString> texts, captions;

private:
    int m_button;
    QTimer m_timer;
};

const char *kTools = "<App><item oid=\"AppList\"><AppList>"
                     "<item DirPath=\"/opt/a/Tool\" ExtraData=\"-x\" IconPath=\"/opt/a/a.png\" bValid=\"true\" value=\"A\"/>"
                     "<item DirPath=\"/opt/b/tool\" ExtraData=\"\" IconPath=\"\" bValid=\"false\" value=\"B\"/>"
                     "<item DirPath=\"/opt/c/other\" ExtraData=\"\" IconPath=\"\" bValid=\"true\" value=\"B\"/>"
                     "</AppList></item></App>";

class ExternTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        explorertest::App();
        QFile file(dirs.ConfigFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><PlexaExplorer>") + kTools +
                   "</PlexaExplorer>");
        file.close();
        SetExplorerConfigFileForTest(dirs.ConfigFile().toStdWString());
        dlg = std::make_unique<CExternToolDlg>(dirs.ConfigFile().toStdWString(), [this] { ++restarts; });
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        SetExplorerConfigFileForTest(dirs.ConfigFile().toStdWString());
    }
    std::vector<EXTERN_TOOL_ITEM> Stored() const
    {
        const auto list = CExternToolDlg::ReadToolList(dirs.ConfigFile().toStdWString());
        return {list.begin(), list.end()};
    }
    const EXTERN_TOOL_ITEM *StoredNamed(const std::wstring &name, std::vector<EXTERN_TOOL_ITEM> &keep) const
    {
        keep = Stored();
        for (const EXTERN_TOOL_ITEM &t : keep)
            if (t.value == name)
                return &t;
        return nullptr;
    }
    void Fill(const QString &name, const QString &path)
    {
        dlg->NameEdit()->setText(name);
        dlg->PathEdit()->setText(path);
    }
    void Select(const QString &name)
    {
        const auto found = dlg->List()->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        dlg->List()->setCurrentItem(found.front());
    }
    static QString Msg(const wchar_t *key) { return QText(key).remove(QRegularExpression(QStringLiteral("\\s"))); }

    explorertest::IsolatedDirs dirs;
    std::unique_ptr<CExternToolDlg> dlg;
    int restarts = 0;
};

} // namespace

TEST_F(ExternTools, TheListShowsTheFirstToolOfEachNameInFileOrder)
{
    ASSERT_EQ(dlg->List()->count(), 2);
    EXPECT_EQ(dlg->List()->item(0)->text(), QStringLiteral("A"));
    EXPECT_EQ(dlg->List()->item(1)->text(), QStringLiteral("B"));
    EXPECT_FALSE(dlg->Button(ui::IDOK)->isEnabled());
    // The first is shown.
    EXPECT_EQ(dlg->PathEdit()->text(), QStringLiteral("/opt/a/Tool"));
    EXPECT_TRUE(dlg->YesCheck()->isChecked());
    Select(QStringLiteral("B"));
    EXPECT_EQ(dlg->PathEdit()->text(), QStringLiteral("/opt/b/tool")) << "the first B";
    EXPECT_TRUE(dlg->NoCheck()->isChecked());
    EXPECT_FALSE(dlg->YesCheck()->isChecked());
}

TEST_F(ExternTools, AddChecksInOrderWithMessageAndFocus)
{
    struct Case {
        const char *name, *path;
        const wchar_t *message;
        bool focusOnPath;
    } cases[] = {
        {"", "/opt/new", L"IDS_STR_NAME_WARN_INFO", false},
        {"New", "", L"IDS_STR_DIRPATH_WARN_INFO", true},
        // The same program in another case, and the same name too: the path is told.
        {"a", "/OPT/A/TOOL", L"IDS_STR_SAME_DIRPATH_WARN_INFO", true},
        {"a", "/opt/new", L"IDS_STR_SAME_NAME_WARN_INFO", false},
    };
    const auto before = Stored();
    for (const Case &c : cases) {
        Fill(QString::fromUtf8(c.name), QString::fromUtf8(c.path));
        dlg->setFocus();
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kAdd), Qt::LeftButton);
        EXPECT_EQ(boxes.texts, std::vector<QString>{Msg(c.message)}) << c.name << " " << c.path;
        EXPECT_EQ(boxes.captions, std::vector<QString>{QStringLiteral("Information")}) << c.name << ": a notice";
        EXPECT_EQ(dlg->focusWidget(), c.focusOnPath ? dlg->PathEdit() : dlg->NameEdit()) << c.name;
    }
    EXPECT_EQ(Stored().size(), before.size());
    EXPECT_FALSE(dlg->IsChanged());
}

TEST_F(ExternTools, DeleteAndAddAgainInOneRun)
{
    Select(QStringLiteral("A"));
    {
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kDelete), Qt::LeftButton);
        EXPECT_TRUE(boxes.texts.empty());
    }
    std::vector<EXTERN_TOOL_ITEM> keep;
    EXPECT_EQ(StoredNamed(L"A", keep), nullptr);
    EXPECT_EQ(dlg->List()->count(), 1);
    EXPECT_TRUE(dlg->Button(ui::IDOK)->isEnabled());

    Fill(QStringLiteral("A"), QStringLiteral("/opt/a/Tool"));
    {
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kAdd), Qt::LeftButton);
        EXPECT_TRUE(boxes.texts.empty());
    }
    const EXTERN_TOOL_ITEM *a = StoredNamed(L"A", keep);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->DirPath, L"/opt/a/Tool");
    EXPECT_EQ(dlg->List()->currentItem()->text(), QStringLiteral("A"));
    // Deleted again: the new entry is found by its name.
    Boxes boxes(CMsgBoxDlg::kOk);
    QTest::mouseClick(dlg->Button(CExternToolDlg::kDelete), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(StoredNamed(L"A", keep), nullptr);
}

TEST_F(ExternTools, ModifyOfTheNameAloneKeepsTheRest)
{
    Select(QStringLiteral("B"));
    dlg->NameEdit()->setText(QStringLiteral("B2"));
    {
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kModify), Qt::LeftButton);
        EXPECT_EQ(boxes.texts, std::vector<QString>{Msg(L"IDS_STR_MODIFY_SUCCESS_WARN_INFO")});
    }
    std::vector<EXTERN_TOOL_ITEM> keep;
    const EXTERN_TOOL_ITEM *b2 = StoredNamed(L"B2", keep);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->bValid, L"false");
    EXPECT_EQ(b2->DirPath, L"/opt/b/tool");
    // The first "B" went; the second of that name, never shown, stays.
    int bs = 0;
    for (const EXTERN_TOOL_ITEM &t : Stored())
        bs += t.value == L"B";
    EXPECT_EQ(bs, 1);
    EXPECT_EQ(dlg->List()->item(1)->text(), QStringLiteral("B2"));
    EXPECT_EQ(dlg->ProgramsToEnd(), std::vector<std::wstring>{L"/opt/b/tool"});
}

TEST_F(ExternTools, ModifyWithoutADifferenceDoesNothing)
{
    Select(QStringLiteral("A"));
    const auto before = Stored();
    Boxes boxes(CMsgBoxDlg::kOk);
    QTest::mouseClick(dlg->Button(CExternToolDlg::kModify), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(Stored().size(), before.size());
    EXPECT_FALSE(dlg->IsChanged());
    EXPECT_FALSE(dlg->Button(ui::IDOK)->isEnabled());
}

TEST_F(ExternTools, AModifyWhoseWriteFailsKeepsTheOldTool)
{
    Select(QStringLiteral("A"));
    dlg->ArgsEdit()->setText(QStringLiteral("-y"));
    // The client core now writes where nothing can be saved.
    SetExplorerConfigFileForTest(dirs.root.filePath(QStringLiteral("missing/dir/PlexaExplorer.xml")).toStdWString());
    GetItems(L"App", L"AppList");
    {
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kModify), Qt::LeftButton);
        EXPECT_EQ(boxes.texts, std::vector<QString>{Msg(L"IDS_STR_MODIFY_APP_WARN_INFO")});
    }
    std::vector<EXTERN_TOOL_ITEM> keep;
    const EXTERN_TOOL_ITEM *a = StoredNamed(L"A", keep);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ExtraData, L"-x");
    ASSERT_EQ(dlg->Tools().count(L"A"), 1u);
    EXPECT_EQ(dlg->Tools().at(L"A").ExtraData, L"-x") << "nothing was taken as written";
}

TEST_F(ExternTools, OkWithoutChangesAsksNothing)
{
    Boxes boxes(CMsgBoxDlg::kYes);
    dlg->OnOK();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(ExternTools, YesEndsTheChangedToolsOwnCopyAndRestarts)
{
    // Two copies of one program under the same file name in two folders.
    const QString toolDir = dirs.root.filePath(QStringLiteral("tools/a"));
    const QString otherDir = dirs.root.filePath(QStringLiteral("tools/b"));
    QDir().mkpath(toolDir);
    QDir().mkpath(otherDir);
    const QString tool = toolDir + QStringLiteral("/sleeper"), other = otherDir + QStringLiteral("/sleeper");
    for (const QString &copy : {tool, other}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    }
    const int stdio[3] = {-1, -1, -1};
    const long toolPid = plexa::os::SpawnProcess(tool.toStdString(), false, {tool.toStdString(), "60"}, stdio);
    const long otherPid = plexa::os::SpawnProcess(other.toStdString(), false, {other.toStdString(), "60"}, stdio);
    ASSERT_GT(toolPid, 0);
    ASSERT_GT(otherPid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !plexa::os::FindUserProcessesByExecutable(tool.toStdString()).empty() &&
               !plexa::os::FindUserProcessesByExecutable(other.toStdString()).empty();
    }, 10000));

    Fill(QStringLiteral("Sleeper"), tool);
    {
        Boxes boxes(CMsgBoxDlg::kOk);
        QTest::mouseClick(dlg->Button(CExternToolDlg::kAdd), Qt::LeftButton);
        ASSERT_TRUE(boxes.texts.empty());
    }
    ASSERT_TRUE(dlg->IsChanged());
    {
        Boxes boxes(CMsgBoxDlg::kYes);
        QTest::mouseClick(dlg->Button(ui::IDOK), Qt::LeftButton);
        EXPECT_EQ(boxes.texts, std::vector<QString>{Msg(L"IDD_STR_RESTART")});
        EXPECT_EQ(boxes.captions, std::vector<QString>{QStringLiteral("Confirm")}) << "a question";
    }
    EXPECT_EQ(restarts, 1);
    auto ended = std::async(std::launch::async, [toolPid] {
        int code = 0;
        plexa::os::WaitProcess(toolPid, &code);
        return code;
    });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the tool's copy ends";
    EXPECT_NE(ended.get(), 0);
    const std::vector<long> still = plexa::os::FindUserProcessesByExecutable(other.toStdString());
    EXPECT_EQ(still, std::vector<long>{otherPid}) << "the same file name elsewhere keeps running";
    plexa::os::StopProcess(otherPid);
    int code = 0;
    plexa::os::WaitProcess(otherPid, &code);
}
