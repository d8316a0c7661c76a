// The path finder, least form (see path_finder.h).
#include "path_finder.h"

namespace qsv {

CSPathFinder &CSPathFinder::GetInstance()
{
    static CSPathFinder instance;
    return instance;
}

TVKRESULT CSPathFinder::Start()
{
    TVKRESULT r = InjectedStartResult(5);
    m_started = !ResultFailed(r);
    return r;
}

} // namespace qsv
