// Seat records of processors reached through the Connection kit, as the
// client's seat requests fill and send them: the Connection layer's records.
#pragma once

#include <Connection/SeatRecords.h>
