#pragma once

#include <memory>
#include <string>

#include "platform/production_record.h"

namespace pelorin {

// The production line in a PostgreSQL database, which several stations on several machines
// share: pelorin_lines holds each line's next number, pelorin_chips a row for every chip.
// station names this one in its rows (bench-2:arduino:/dev/ttyACM0). Connects, makes the tables
// where they are missing and checks them; raises a Refusal (German, code page 437) with the
// reason and the remedy when the database can't be used, before any chip is touched. A
// statement the server does not answer within its limit (statement_timeout, 10 s where the
// role or the connection sets none) and 5 s more is given up. Its calls raise RecordLost.
std::unique_ptr<ProductionRecord> openPostgresLine(const LineAddress& address,
                                                   const std::string& station);

}  // namespace pelorin
