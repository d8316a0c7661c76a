// CProcessorBatch: one batch of processor-driver calls of a window operation.
//
// The calls a thread makes between the batch's start and its end are held by
// the drivers that queue them (the text-protocol drivers send them together
// at the end), so a command refused or lost on its link is known only when
// the batch ends. The end's answer therefore cannot be dropped: End is
// [[nodiscard]] and hands back a CProcessorBatchEnd, which folds each driver's
// refusal into the records of the processors that driver serves. A batch
// left without End (an early return, an exception) is ended by the
// destructor and logged as a fault of its caller.
//
// Thread: the thread that made it; the drivers keep one batch per thread.
#pragma once

#include <QSV_Processors/ProcessorMgr.h>

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

struct OpStatTree;

namespace qsv {

class CProcessor;

// What the drivers answered to a batch's end.
class [[nodiscard]] CProcessorBatchEnd {
public:
    CProcessorBatchEnd() = default;
    CProcessorBatchEnd(const CProcessorMgr *mgr, TVKRESULT status,
                       std::vector<std::pair<const CProcessor *, TVKRESULT>> refused)
        : m_mgr(mgr), m_status(status), m_refused(std::move(refused))
    {
    }

    // The manager's answer: {1, 0x10001} when a driver was not loaded or
    // refused the end.
    TVKRESULT Status() const { return m_status; }
    // Whether a driver serving a processor refused the end with a failure
    // (a status above "partly done"): its commands of the batch may not have
    // reached the device.
    bool AnyRefused() const { return !m_refused.empty(); }
    // The answer of the driver of `processor` when it refused the end, else
    // {0, 0x10001}.
    TVKRESULT ResultOf(const std::wstring &processor) const;
    // Each processor record (type RT_PROCESSOR, at any depth) of a processor
    // whose driver refused the end, and each matrix record (RT_MATRIX) of a
    // matrix such a driver switches, and that had not failed already, takes
    // the driver's answer and gets a child record "EndBatch" with it. The
    // number of records failed so.
    size_t FoldInto(std::list<OpStatTree> &records) const;
    // For a batch whose commands left no records of their own: a record
    // "EndBatch" (the processor, type RT_PROCESSOR, the driver's answer) for
    // each of `processors` whose driver refused the end, appended to
    // `records`. The number appended.
    template <class Ids>
    size_t RecordRefused(const Ids &processors, std::list<OpStatTree> &records) const
    {
        size_t n = 0;
        if (!m_refused.empty())
            for (const auto &p : processors)
                n += RecordRefused(p, records);
        return n;
    }
    size_t RecordRefused(const std::wstring &processor, std::list<OpStatTree> &records) const;

private:
    const CProcessorMgr *m_mgr = nullptr;
    TVKRESULT m_status = 0;
    std::vector<std::pair<const CProcessor *, TVKRESULT>> m_refused;
};

class [[nodiscard]] CProcessorBatch {
public:
    // Begins a batch on every loaded driver of `mgr`.
    explicit CProcessorBatch(CProcessorMgr &mgr);
    ~CProcessorBatch();
    CProcessorBatch(const CProcessorBatch &) = delete;
    CProcessorBatch &operator=(const CProcessorBatch &) = delete;

    // Ends the batch: `waitMs` and `flush` go to every driver's EndBatch.
    // Once only; a second call answers {1, 0x10001} and ends nothing.
    [[nodiscard]] CProcessorBatchEnd End(int32_t waitMs, int32_t flush);

private:
    CProcessorMgr &m_mgr;
    bool m_ended = false;
};

} // namespace qsv
