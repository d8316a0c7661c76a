// The start and stop routines of the master service: the managers come up in
// a fixed order, a failing manager ends the chain (logged with its result
// code), and the init status for the services manager is written at the end
// either way. The stop routine takes them down in its own order and is safe
// to run twice.
#pragma once

namespace qsv {

class CPLEXAService {
public:
    // 0 once every manager started; otherwise what did start is stopped
    // again and the result is 1.
    static int Start(int argc, char **argv);
    static int Stop();
    // Whether the command listeners, opened after the start by a restore of
    // the walls, could not be opened (the run then ends as a failed start).
    static bool FailedAfterStart();
    // After the network and vocabulary libraries have stopped.
    static void FinalRelease();
};

} // namespace qsv
