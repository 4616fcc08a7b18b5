#pragma once

#include <string>

#include "database/pq_connection.h"

namespace pelorin {

// The version of the tables this program reads and writes. A later one may have changed what
// a row means, so it is refused; an earlier one is made new here when there is one.
inline constexpr int lineSchemaVersion = 1;

// Makes the tables where they are missing (one station at a time, under an advisory lock),
// checks their version and that the user may take numbers and add rows, and puts the line in
// pelorin_lines (its first number 1) where it is not yet. Raises a Refusal (German, code page
// 437) with the reason and the remedy; PqFailure when the connection is lost on the way.
void prepareLineSchema(PqConnection& database, const std::string& lineName);

}  // namespace pelorin
