// CVPreviewSrv: the start and stop routines of the preview service. Start
// creates the echo server for the configured processor model, starts it,
// opens the command port and reports the init status "1"; Stop closes the
// port, then stops the echo server. Stop may run again after a completed Stop.
#pragma once

namespace vps {

class CVPreviewSrv {
public:
    static int Start();
    static int Stop();
    // Milliseconds Start waits before it reports the init status (500).
    static void SetSettleMsForTest(int ms);
};

} // namespace vps
