// The path finder: the least form until its subsystem lands (see
// least_manager.h).
#pragma once

#include "least_manager.h"

namespace qsv {

class CSPathFinder {
public:
    static CSPathFinder &GetInstance();
    TVKRESULT Start();
    bool Started() const { return m_started; }
    void Stop() { m_started = false; }

private:
    bool m_started = false;
};

} // namespace qsv
