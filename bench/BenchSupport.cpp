// Shared pieces of the benchmark programs (see BenchSupport.h).
#include "BenchSupport.h"

#include <cstring>

#include "wire_client.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace bench {

// Helpers for running the master under measurement. A MasterRuntime prepares a private folder and
// ports, a first start creates the database, SeedSignals fills that file directly, and
// StartLoggedIn brings up a master with a client ready for requests. The remaining functions
// compute percentiles, read settings from the environment and take load and memory figures from
// /proc. Failures come back as return values, some with a message.
double Percentile(std::vector<double> &v, double q)
{
    if (v.empty())
        return 0;
    // For 10 values, q 0.5 gives index 5, the sixth smallest; q 1 would give index 10, so it is
    // clamped to 9. nth_element then places just that value, cheaper than a full sort.
    const std::size_t k = std::min(v.size() - 1, std::size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

std::string LoadLine()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return "load average " + a + " " + b + " " + c;
}

double EnvNumber(const char *name, double fallback)
{
    const char *s = std::getenv(name);
    // An empty variable counts as unset, but text that is not a number gives 0, not the fallback.
    return s && *s ? std::atof(s) : fallback;
}

bool MasterRuntime::Prepare(const std::string &extraServerItems)
{
    // Kept in the member because Rewrite builds the configuration from it again later.
    serverItems = extraServerItems;
    qsvtest::ServiceProcess::PrepareRuntime(dir);
    port = qsvtest::FreePortPair();
    if (port == 0)
        return false;
    Rewrite();
    return true;
}

void MasterRuntime::Rewrite() { qsvtest::ServiceProcess::WriteConfig(dir, port, serverItems, mgrItems); }

bool StartAndWait(qsvtest::ServiceProcess &master, int timeoutMs)
{
    return master.Start() && master.WaitForOutput("Press q or Q to exit.", timeoutMs);
}

bool StartLoggedIn(qsvtest::ServiceProcess &master, int port, qsvtest::MasterClient &client)
{
    if (!StartAndWait(master)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master.Output().c_str());
        return false;
    }
    if (!client.Connect(port) ||
        client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0)) {
        std::fprintf(stderr, "the command login failed\n");
        return false;
    }
    return true;
}

bool Stop(qsvtest::ServiceProcess &master)
{
    master.Type("q");
    return master.WaitExit(30000) == 0;
}

bool MasterRuntime::CreateDatabase(std::string &error)
{
    qsvtest::ServiceProcess first(dir, "first");
    if (!StartAndWait(first)) {
        error = "the master did not start:\n" + first.Output();
        return false;
    }
    // Stopped before the file is looked for, so the caller can seed a database that this master no
    // longer has in use.
    Stop(first);
    if (!fs::exists(DbPath())) {
        error = "no database at " + DbPath().string();
        return false;
    }
    return true;
}

bool SeedSignals(const fs::path &file, int count, std::string &error)
{
    try {
        CppSQLite3DB db;
        db.open(file.string().c_str());
        // One transaction spares a disk sync per row, and an exception before COMMIT leaves none
        // of the rows in the file.
        db.execDML("BEGIN;");
        auto st = db.compileStatement("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, MATRIXINPORT, UINTID) VALUES (?, ?, "
                                      "'RT_SIGNAL.ROOT.ID', ?, ?);");
        for (int i = 0; i < count; ++i) {
            st.bind(1, "RT_SIGNAL.bench" + std::to_string(i));
            st.bind(2, "Signal " + std::to_string(i));
            // Values repeat after 64 signals (signal 64 gets 0 again), while the number bound next
            // differs for every row.
            st.bind(3, i % 64);
            st.bind(4, 500000 + i);
            st.execDML();
        }
        db.execDML("COMMIT;");
        db.close();
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}

std::u16string U16(const std::string &ascii)
{
    std::u16string out;
    // Where char is signed, byte 0xE9 would widen to 0xFFE9 without the cast; with it the result
    // is 0x00E9.
    for (char c : ascii)
        out += char16_t(static_cast<unsigned char>(c));
    return out;
}

double MemoryMiB(int pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // rfind from position 0 matches only at the start of the line. The kernel gives the figure in
    // kB, so 204800 becomes 200 MiB.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    return -1;
}

bool ResetPeakMemory(int pid)
{
    // "5" to clear_refs sets the peak resident set to the resident set.
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    // The write reaches the kernel only on flush, so a refusal shows in the stream state tested
    // next.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace bench
