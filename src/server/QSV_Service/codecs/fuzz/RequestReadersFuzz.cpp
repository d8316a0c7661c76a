// libFuzzer entry for the master's request readers: any bytes are taken as a
// UTF-16LE request body and handed to every reader. Built only by a clang
// fuzzing configuration (with tests/RequestReaders.cpp), not by the default
// build.
#include "../tests/RequestReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    svctest::RunAllReadersOnBytes(data, size);
    return 0;
}
