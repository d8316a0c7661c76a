// The master brackets the driver calls of one step on a wall (the windows
// of a mode being created, their show, a close) with BeginBatch and
// EndBatch, on the thread that makes the calls. Inside such a batch a
// driver may gather what it sends on that thread, per connection, and write
// it when the batch ends: a device reads its commands as a stream, so
// sixteen window commands in one write are the same commands, taken in one
// read. Batches nest; the outermost end counts.
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

namespace drvfw {

// Whether the calling thread is inside the master's batch.
bool InThreadBatch();
// Runs `flush` when the calling thread's outermost batch ends, once however
// often it was asked for in that batch; at once outside a batch.
void AtThreadBatchEnd(void (*flush)());
// A write of what the calling thread gathered failed (the link went down
// before the bytes left): the outermost EndBatch of the thread answers
// `failure`, the first one noted, so the commands answered when they were
// gathered are not taken for done.
void NoteBatchFailure(PROC_RESULT failure);

} // namespace drvfw
