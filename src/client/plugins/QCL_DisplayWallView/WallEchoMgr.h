// The whole-wall echo launcher (CWallEchoMgr): asks the master to start a
// wall's echo, writes the answer with the operator's login into a data file
// and starts the wall echo program beside the client program with it.
//
// The data file holds the operator's password (the program's contract): it
// is written with mode 0600 into "tvk_echo/" of the user's runtime folder
// (else the temporary folder), a folder of the user's own with mode 0700; a
// folder that is a symbolic link or belongs to another user is refused. The
// previous launch's file is removed first; the copy "wallecho.xml" beside
// the client program is 0600 too. The password is never logged.
//
// GUI thread (the master request is the caller's to place on a worker).
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <list>
#include <string>

class QWidget;

namespace wallview {

// The master's answer to a wall echo start, with the details of a refusal.
struct WallEchoAnswer {
    std::uint64_t code = 0;
    std::list<OPERATION_ERROR_INFO> errors;
    std::shared_ptr<ECHO_INFO> info = std::make_shared<ECHO_INFO>();
};

class CWallEchoMgr {
public:
    static CWallEchoMgr &GetInstance();
    virtual ~CWallEchoMgr() = default;

    // True when the program was started (the master asked on the calling
    // thread, without a time limit).
    bool StartWallEcho(const TVK_RESOURCE &wall, bool echoFlag);
    // The two halves: the master's answer (any thread, `timeoutMs` bound)
    // and, on the GUI thread, the refusal shown or the program started.
    static WallEchoAnswer RequestWallEcho(int wallType, const std::wstring &wallId, bool echoFlag, unsigned timeoutMs);
    bool CompleteWallEcho(const std::wstring &wallName, const WallEchoAnswer &answer);
    // The data file of this launch; false (nothing written) on failure.
    bool WriteEchoDataFile(const std::wstring &wallName, const std::shared_ptr<ECHO_INFO> &info,
                           std::filesystem::path &outPath);
    // Starts the program with "-echodatafile=<path>" as one argument.
    bool Launch(const std::filesystem::path &dataFile);

    // Tests: where the program and the copy live (default: beside the client
    // program) and the folder the data files go to.
    // The program's path is found again under the new folder (it is kept
    // once found, as the folder of a running client does not move).
    void SetProgramFolderForTest(const std::filesystem::path &folder)
    {
        m_programFolder = folder;
        m_program.clear();
    }
    void SetDataFolderForTest(const std::filesystem::path &folder) { m_dataFolder = folder; }
    // Where messages and the master's refusals go (a message box, the
    // per-device result window; tests replace them).
    std::function<void(const std::wstring &)> showMessage;
    std::function<void(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &errors)> showErrors;
    std::filesystem::path ProgramPath() const { return m_program; }

    // Whether the wall echo program lies beside the client program. Where it
    // does not, the wall view shows the whole wall's echo itself, from the
    // preview service, in a window of its own (ShowWholeWallEcho).
    bool ProgramPresent();
    // Where the preview service is: installed by the wall view manager.
    using Endpoint = std::function<bool(std::string &host, int &port, std::wstring &ticket)>;
    void SetEndpoint(Endpoint endpoint) { m_endpoint = std::move(endpoint); }
    // Opens the echo window of the wall over `parent` and connects it; null
    // (the reason shown) when the preview service's place is not known.
    QWidget *ShowWholeWallEcho(const std::wstring &wallId, const std::wstring &wallName, QWidget *parent);

private:
    CWallEchoMgr();
    std::filesystem::path ProgramFolder() const;
    std::filesystem::path m_program;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_lastDataFile;
    Endpoint m_endpoint;
};

// The non-empty parts of a text between plus signs.
void SplitPlusText(const std::wstring &text, std::list<std::wstring> &out);

} // namespace wallview
