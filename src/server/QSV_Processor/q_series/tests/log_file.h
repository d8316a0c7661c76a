// The service log of one test: LogHelper writes into a folder of the test's
// own, and the test reads or waits for lines of it. Every message is flushed
// as it is written, so a line is readable once its call has returned.
#pragma once

#include "test_env.h"

#include <QCL_CommonHelper/LogHelper.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace q5test {

class LogFile {
public:
    LogFile()
    {
        std::filesystem::create_directories(m_dir.path() / "log");
        LogHelper::GetInstance()->Initialize((m_dir.path() / "log").wstring(), false);
    }
    ~LogFile() { LogHelper::GetInstance()->UnInitialize(); }

    std::string Text() const
    {
        std::ifstream in(m_dir.path() / "log" / "plexa_log.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Has(const std::string &part) const { return Text().find(part) != std::string::npos; }
    // Waits for a line that another thread writes (bounded: 10 s).
    bool WaitFor(const std::string &part) const
    {
        for (int i = 0; i < 1000; ++i) {
            if (Has(part))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    resmgrtest::RuntimeDir m_dir;
};

} // namespace q5test
