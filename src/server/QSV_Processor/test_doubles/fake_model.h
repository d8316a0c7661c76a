// A minimal processor model on the driver framework, model "FAKE FRAMEWORK":
// it connects to nothing (host "unreachable" fails with 4101), records every
// command it runs, answers each command's parameters back as option values,
// and knows no "ENUMWINDOWS". Built into fake_framework_driver.so and into
// the framework's tests.
#pragma once

#include <QSV_DriverFramework/ProcessorBase.h>

#include <mutex>
#include <vector>

struct FakeModelLog {
    std::mutex lock;
    std::vector<drvfw::ProcessorCommand> commands;
    int connects = 0;
    int disconnects = 0;
};

FakeModelLog &TheFakeModelLog();
