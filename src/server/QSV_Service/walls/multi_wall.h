// The wall registry and its walls: the least form until the wall engine
// lands (see least_manager.h). The parameter-file handlers ask it for the
// walls of parameter files; until the wall engine lands it knows no wall.
#pragma once

#include "extra_options.h"
#include "least_manager.h"
#include "rule_options.h"

#include <QSV_Processors/ProcessorReports.h>

#include <list>
#include <memory>
#include <shared_mutex>
#include <string>

struct OpStatTree;
namespace svc {
struct WND_PARAM_FILE_INFO;
}

namespace qsv {

// One wall of the registry. Only what the parameter-file handlers call;
// the wall engine replaces it.
class CWall {
public:
    // Held shared for a whole save or load of a parameter file.
    std::shared_mutex &Lock() { return m_lock; }
    TVKRESULT SaveParamFile(svc::WND_PARAM_FILE_INFO &info, std::list<::OpStatTree> &ops);
    TVKRESULT LoadParamFile(svc::WND_PARAM_FILE_INFO &info, std::list<::OpStatTree> &ops);

private:
    std::shared_mutex m_lock;
};

// The wall registry: builds its options, starts the alarm and event reporter,
// starts the processor drivers and holds the table their reports are
// dispatched through (no wall to forward to yet). A null "JobResumed" means on.
class CMultiWall {
public:
    static CMultiWall &GetInstance();
    TVKRESULT Start();
    void PostStart() {}
    void FirstStopStep() {}
    void SecondStopStep();
    std::shared_ptr<CEnableInterconnection> Interconnection() const { return m_interconnection; }
    // The wall with that id; no wall is registered until the wall engine lands.
    std::shared_ptr<CWall> FindWall(const std::wstring &wallId);
    CProReportTable &Reports() { return m_reports; }
    void SetJobResumed(std::shared_ptr<CBoolOption> option) { m_jobResumed = std::move(option); }

private:
    CMultiWall();
    CProReportTable m_reports;
    std::shared_ptr<CBoolOption> m_jobResumed;
    std::shared_ptr<CEnableInterconnection> m_interconnection;
    std::shared_ptr<CZadMSMode> m_zad;
    // The path-finder rule options; the wall registry's options take them over.
    std::shared_ptr<CEnableOddEven> m_oddEven;
    std::shared_ptr<CNoxaSPAsBilx> m_spAsBilx;
    std::shared_ptr<CDOVAShareProtocol> m_dovaShare;
};

} // namespace qsv
