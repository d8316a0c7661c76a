// The log plug-in end to end: the real master in a temporary runtime folder
// with the operator "op1", warnings and events put into its stores before it
// starts, user logs made by the administrator's and the operator's logins,
// and the client core logged in as one of them. The windows run in this
// process on the offscreen platform; the export's dialogs are answered by a
// stand-in (ScriptUi).
#pragma once

#include "ConnectWatch.h"

#include "MasterFixture.h"
#include "ProcessorSim.h"
#include "log_stores.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "module/RowTexts.h"
#include "module/WarnLogModule.h"
#include "user_log/LogPageDlg.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace logse2e {

namespace fs = std::filesystem;

// The result text of a refused login in the tests' status table: longer
// than the result column's share of the window.
inline constexpr const char *kLongResult =
    "The password is wrong: the account was not logged in; check the user name and the password and log in again";

inline bool Spin(const std::function<bool()> &done, int timeoutMs = 30000) { return uitest::SpinUntil(done, timeoutMs); }

// UTC "YYYY-MM-DD HH:MM:SS", minutes ago.
inline std::wstring UtcAgo(int minutes)
{
    const std::time_t t = std::time(nullptr) - minutes * 60;
    std::tm u{};
    gmtime_r(&t, &u);
    wchar_t out[32] = {};
    std::wcsftime(out, 32, L"%Y-%m-%d %H:%M:%S", &u);
    return out;
}

// The export's dialogs as the test answers them; read after the export.
struct ScriptUi : logbrowser::IExportUi {
    struct Script {
        std::mutex lock;
        std::wstring path;                       // the save dialog's answer (empty: Cancel)
        int answer = logbrowser::kAnswerOk;      // every message box's answer
        std::uint64_t cancelAt = ~0ull;          // progress at this count answers Cancel
        std::function<void(std::uint64_t)> onProgress;
        std::vector<std::wstring> titles, filters, messages;
        std::uint64_t lastDone = 0, lastTotal = 0;
        int progressCalls = 0;
        bool waiting = false;                    // between BeginWait and EndWait
        std::vector<bool> shownWhileWaiting;     // one per message
    };
    explicit ScriptUi(std::shared_ptr<Script> s) : s(std::move(s)) {}
    std::wstring AskSaveFile(const std::wstring &title, const std::wstring &filter, const std::wstring &) override
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->titles.push_back(title);
        s->filters.push_back(filter);
        return s->path;
    }
    int Message(const std::wstring &text, unsigned) override
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->messages.push_back(text);
        s->shownWhileWaiting.push_back(s->waiting);
        return s->answer;
    }
    void BeginWait() override
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->waiting = true;
    }
    void EndWait() override
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->waiting = false;
    }
    bool Progress(std::uint64_t done, std::uint64_t total) override
    {
        std::function<void(std::uint64_t)> hook;
        bool go = true;
        {
            std::lock_guard<std::mutex> g(s->lock);
            ++s->progressCalls;
            s->lastDone = done;
            s->lastTotal = total;
            go = done < s->cancelAt;
            hook = s->onProgress;
        }
        if (hook)
            hook(done);
        return go;
    }
    std::shared_ptr<Script> s;
};

// The stores as the master keeps them; the seeding runs in one transaction
// (thousands of rows are one commit).
class WarnStore : public qsv::CWarnManager {
public:
    void Begin() { m_db.beginTransaction(); }
    void Commit() { m_db.commitTransaction(); }
};
class EventStore : public qsv::CEventManager {
public:
    void Begin() { m_db.beginTransaction(); }
    void Commit() { m_db.commitTransaction(); }
    // A statement of the test's own (a row as an earlier version wrote it).
    void Exec(const std::string &sql) { m_db.execDML(sql.c_str()); }
};

inline std::shared_ptr<STU_WARN_INFO> Warning(int minutesAgo, std::uint32_t code, const std::wstring &device,
                                              int type = RT_PROCESSOR, std::uint32_t level = 2)
{
    auto w = std::make_shared<STU_WARN_INFO>();
    w->time = UtcAgo(minutesAgo);
    w->device = device;
    w->type = type;
    w->code = code;
    w->warnlevel = level;
    return w;
}

inline std::shared_ptr<STU_EVENT_INFO> Event(int minutesAgo, std::uint32_t id, const std::wstring &device)
{
    auto e = std::make_shared<STU_EVENT_INFO>();
    e->time = UtcAgo(minutesAgo);
    e->device = device;
    e->type = RT_PROCESSOR;
    e->slot = 3;
    e->id = id;
    e->desc = L"event " + std::to_wstring(id);
    e->data = L"x=" + std::to_wstring(id);
    return e;
}

// Rows of administration and of refusals, made through the master's port:
// the administrator adds a processor, a wall and a signal and renames the
// signal; the operator "op1" (no right) tries to open a window on the wall
// and to delete the processor, and both are refused.
inline void MakeAdministrationRows(int port)
{
    qsvtest::MasterClient admin;
    ASSERT_TRUE(admin.Connect(port));
    ASSERT_EQ(*admin.Login("admin", "482957").status, qsvtest::Master(0));
    const auto req = [](const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; };
    const auto add = [&](const char *type, const std::string &item) {
        const qsvtest::Reply r = admin.Request(0x2006, req(std::string("<item type=\"") + type +
                                                           "\" detail=\"true\" groupid=\"\"><list>" + item +
                                                           "</list></item>"));
        ASSERT_TRUE(r.status && *r.status == qsvtest::Master(0)) << r.xml;
    };
    ASSERT_NO_FATAL_FAILURE(add("RT_PROCESSOR", "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo\" name=\"Demo ORV\">"
                                                "<model>ORV 600T</model></item>"));
    ASSERT_NO_FATAL_FAILURE(add("RT_WALL", "<item type=\"RT_WALL\" oid=\"RT_WALL.site\" name=\"Site wall\"><row>1</row>"
                                           "<column>2</column></item>"));
    ASSERT_NO_FATAL_FAILURE(add("RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\" name=\"Camera 1\"/>"));
    const qsvtest::Reply renamed = admin.Request(
        0x2007, req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\" "
                    "name=\"Lobby camera\"/></list></item>"));
    ASSERT_TRUE(renamed.status && *renamed.status == qsvtest::Master(0)) << renamed.xml;

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(port));
    ASSERT_EQ(*op.Login("op1", "pw-op1").status, qsvtest::Master(0));
    const qsvtest::Reply open = op.Request(
        0x3001, req("<item oid=\"RT_WALL.site\"><window><item index=\"0\" type=\"WT_DSP\"><wndrect><left>0</left>"
                    "<top>0</top><width>1920</width><height>1080</height></wndrect><spathroad><item><src "
                    "type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/></item></spathroad></item></window></item>"));
    ASSERT_TRUE(open.status && *open.status != qsvtest::Master(0)) << open.xml;
    const qsvtest::Reply del = op.Request(0x2008, req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo\"/>"));
    ASSERT_TRUE(del.status && *del.status != qsvtest::Master(0)) << del.xml;
}

// The actions whose successes MakeAdministrationRows has logged.
inline const char *kAdministrationActions = "<item>COMMAND_USER_LOGIN</item><item>COMMAND_ADD_RESOURCE</item>"
                                            "<item>COMMAND_MODIFY_RESOURCE</item><item>COMMAND_DELETE_RESOURCE</item>";

class LogsE2E : public ::testing::Test, protected e2e::ConnectWatch {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        uitest::App();
        PrepareTexts();
        {
            WarnStore warnings;
            ASSERT_TRUE(warnings.Open((master.dir.path() / "warn.sql").wstring()));
            warnings.Begin();
            for (const auto &w : Warnings())
                ASSERT_TRUE(warnings.Add(w));
            warnings.Commit();
            EventStore events;
            ASSERT_TRUE(events.Open((master.dir.path() / "event.sql").wstring()));
            events.Begin();
            for (const auto &e : Events())
                ASSERT_TRUE(events.Add(e));
            for (const std::string &sql : StoredEventSql())
                events.Exec(sql);
            events.Commit();
        }
        master.seedSql = qsvtest::SeedUserSql("op1", "pw-op1", true);
        if (WithProcessor()) {
            // A processor of the protocol-described driver, on its simulator:
            // the master links it at its start, and the driver reports it on line.
            ASSERT_TRUE(VSucceeded(DllInitVAsync()));
            vasyncStarted = true;
            ASSERT_TRUE(processor.Start());
            std::ofstream(master.dir.path() / "processor.xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_ProcessorSDK.dll</item>"
                   "</processorConfig>\n";
            master.seedSql += "\nINSERT INTO RT_PROCESSOR (OID, NAME, MODEL, CTRLSTRING, COMMVERSION, [ROW], [COLUMN], "
                              "WIDTH, HEIGHT, BEGIN_X, BEGIN_Y, END_X, END_Y, GROUPID, SYSID) VALUES "
                              "('RT_PROCESSOR.p1', 'p1', 'SimProcessor', 'SimProcessor://127.0.0.1:" +
                              std::to_string(processor.Port()) +
                              "/SysId=1', '', 1, 1, 1920, 1080, 0, 0, 0, 0, 'RT_PROCESSOR.ROOT.ID', '1');\n";
        }
        // Successful logins are logged too (failed commands always are).
        ASSERT_TRUE(master.Start("<item oid=\"UserLog\" value=\"3 month\"><action>" + LoggedActions() +
                                 "</action></item>")) << (master.service ? master.service->Output() : "");
        ASSERT_NO_FATAL_FAILURE(BeforeClient());
        // User logs: the administrator's and the operator's logins.
        for (int i = 0; i < AdminLogins() + OperatorLogins(); ++i) {
            qsvtest::MasterClient c;
            ASSERT_TRUE(c.Connect(master.port));
            const bool admin = i < AdminLogins();
            c.Login(admin ? "admin" : "op1", admin ? "482957" : "pw-op1");
        }
        // Refused logins of the administrator: rows with a long result.
        for (int i = 0; i < WrongPasswordLogins(); ++i) {
            qsvtest::MasterClient c;
            ASSERT_TRUE(c.Connect(master.port));
            c.Login("admin", "not-the-password");
        }
        InitTVKExplorerHelper();
        LoadTestCodeTexts();
        // The client program's texts and its result trees', as the client
        // has them loaded when the plug-in runs.
        LoadLangDesc(std::wstring(PLEXA_RUNTIME_DIR L"/lang/"), L"PlexaExplorer");
        LoadLangDesc(std::wstring(PLEXA_RUNTIME_DIR L"/lang/"), L"DULUI");
        LoadProgramTexts("en");
        {
            std::lock_guard<std::mutex> g(ConnectLock());
            ConnectStatus() = -1;
        }
        InitConnection(&LogsE2E::OnConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)), 0u);
        ASSERT_TRUE(WaitConnectCallback(20000));
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(LoginName(), LoginPassword(), L"e2e", &reply), qsvtest::Master(0));
        // The user cache is filled after the login.
        ASSERT_TRUE(Spin([] {
            std::list<std::shared_ptr<TVK_RESOURCE>> users;
            EnumLocalResourceByType(2, users);
            return users.size() >= 2;
        }));
        script = std::make_shared<ScriptUi::Script>();
        warnlog::CLogPageDlg::ReplaceExportUi([s = script](QWidget *) { return std::make_unique<ScriptUi>(s); });
        warnlog::CLogPageDlg::ReplaceDeleteQuestion([this](const std::wstring &text, const std::wstring &caption) {
            asked.push_back(text);
            askedCaptions.push_back(caption);
            return askAnswer;
        });
        char pattern[] = "/tmp/warnlog-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        out = pattern;
    }
    void TearDown() override
    {
        warnlog::CLogPageDlg::ReplaceExportUi({});
        warnlog::CLogPageDlg::ReplaceDeleteQuestion({});
        warnlog::CLogPageDlg::SetExportOptionsForTest({});
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        UnitConnection();
        UninitTVKExplorerHelper();
        processor.Stop();
        if (vasyncStarted)
            DllUninitVAsync();
        std::error_code ec;
        if (!out.empty())
            fs::remove_all(out, ec);
    }

    virtual std::vector<std::shared_ptr<STU_WARN_INFO>> Warnings() const { return {}; }
    virtual std::vector<std::shared_ptr<STU_EVENT_INFO>> Events() const { return {}; }
    // Statements run on the event store before the master starts.
    virtual std::vector<std::string> StoredEventSql() const { return {}; }
    // A processor of the protocol-described driver (`processor`, its
    // simulator) in the master's database, linked at its start.
    virtual bool WithProcessor() const { return false; }
    // The commands whose successes the master logs.
    virtual std::string LoggedActions() const { return "<item>COMMAND_USER_LOGIN</item>"; }
    // Runs once the master is up, before the client core connects (rows a
    // test makes through the master's port).
    virtual void BeforeClient() {}
    virtual int AdminLogins() const { return 0; }
    virtual int OperatorLogins() const { return 0; }
    virtual int WrongPasswordLogins() const { return 0; }
    virtual const wchar_t *LoginName() const { return L"admin"; }
    virtual const wchar_t *LoginPassword() const { return L"482957"; }

    // Where this process writes its text tables: ctest runs the tests of
    // this program as processes at once, and in one shared folder a process
    // rewrote (and removed) the files while another read them. Removed when
    // the process ends.
    static const fs::path &TextsFolder()
    {
        static const struct Folder {
            fs::path path = fs::temp_directory_path() / ("warnlog_e2e_" + std::to_string(::getpid()));
            ~Folder()
            {
                std::error_code ec;
                fs::remove_all(path, ec);
            }
        } folder;
        return folder.path;
    }
    // The client program's texts (its resource type names among them) under
    // the name this program runs as: the client loads its own file,
    // PlexaExplorer_<code>.xml, under its own name, and the lists name
    // device types from there. `code`'s file is put where the English one
    // is looked for, so the Chinese texts are read without changing the
    // process's language.
    static void LoadProgramTexts(const std::string &code)
    {
        const fs::path dir = TextsFolder() / ("program_" + code);
        fs::create_directories(dir);
        const std::wstring module = ProgramModuleName();
        const std::string name(module.begin(), module.end());
        std::error_code ec;
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "lang" / ("PlexaExplorer_" + code + ".xml"),
                      dir / (name + "_en.xml"), fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        LoadLangDesc(dir.wstring() + L"/", module);
    }
    // The texts in English from the runtime tree; warning and status texts
    // from small tables of the test's own.
    static void PrepareTexts()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        // Eight hours east of UTC, so local and UTC texts differ.
        setenv("TZ", "CST-8", 1);
        tzset();
        fs::create_directories(TextsFolder());
        const fs::path config = TextsFolder() / "lang.xml";
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"en\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(config.wstring());
        ResetUIlangForTest();
        (void)getUIlang();
        SetLangConfigFileForTest(L"");
        fs::remove(config);
        warnlog::SetLangFolderForTest(std::wstring(PLEXA_RUNTIME_DIR L"/lang/"));
        warnlog::EnsureTexts();
        const fs::path codes = TextsFolder() / "codes";
        fs::create_directories(codes / "errorcode");
        fs::create_directories(codes / "warncode");
        std::ofstream(codes / "errorcode" / "status_module_en.xml")
            << "<module><item id=\"0x10001\" file=\"master_en.xml\" desc=\"Master\"/>"
               "<item id=\"1\" file=\"master_en.xml\" desc=\"Master\"/></module>";
        std::ofstream(codes / "errorcode" / "master_en.xml")
            << "<Status><item customcode=\"1\" customdesc=\"Service\" code=\"0\" desc=\"Succeeded\"/>"
               "<item customcode=\"1\" customdesc=\"Service\" code=\"0x1011\" desc=\"Not logged in\"/>"
               "<item customcode=\"1\" customdesc=\"Service\" code=\"0x1\" desc=\"Some of the items could not be "
               "carried out\"/>"
               "<item customcode=\"1\" customdesc=\"Service\" code=\"0x1012\" desc=\"Refused\"/>"
               "<item customcode=\"1\" customdesc=\"Service\" code=\"0x3010\" desc=\"The window lies outside the "
               "wall\"/>"
               "<item customcode=\"1\" customdesc=\"Service\" code=\"0x2002\" desc=\"" +
                   std::string(kLongResult) + "\"/></Status>";
        std::ofstream(codes / "warncode" / "tvk_warn_code_en.xml")
            << "<WARN_CODE><RT_PROCESSOR><item code=\"10\" name=\"Fan failed\"/></RT_PROCESSOR></WARN_CODE>";
    }
    // The client core loads its own tables when it starts: these replace them.
    static void LoadTestCodeTexts()
    {
        const fs::path codes = TextsFolder() / "codes";
        // The warning tables are read from "warncode/" of the folder given.
        LoadCodeTexts((codes / "errorcode").wstring(), codes.wstring(), L"en");
    }


    // Waits for the window's next answers (queries, deletions) or exports.
    template <class Dialog> struct Watch {
        explicit Watch(Dialog &d)
        {
            QObject::connect(&d, &warnlog::CLogPageDlg::answered, &d, [this](quint64 code) {
                ++answers;
                last = code;
            });
            QObject::connect(&d, &warnlog::CLogPageDlg::exportDone, &d, [this](int o) {
                ++exports;
                outcome = o;
            });
        }
        bool WaitAnswers(int n) { return Spin([&] { return answers >= n; }); }
        bool WaitExports(int n) { return Spin([&] { return exports >= n; }, 120000); }
        int answers = 0, exports = 0, outcome = -1;
        quint64 last = 0;
    };

    psdk::sim::ProcessorSim processor; // started when WithProcessor()
    bool vasyncStarted = false;
    e2e::MasterProcess master;
    std::shared_ptr<ScriptUi::Script> script;
    std::vector<std::wstring> asked, askedCaptions;
    int askAnswer = 1;
    fs::path out;
};

} // namespace logse2e
