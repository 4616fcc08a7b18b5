#include "control/run_record.h"

#include "control/production_log.h"
#include "control/serial_counter.h"

namespace pelorin {

SerialNumberTake RunRecord::takeNumber(std::uint64_t largest) {
    if (line_) return line_->takeNumber(largest);
    return takeSerialNumber(files_, options_.serialFileName, largest);
}

void RunRecord::writeRow(const ChipRecord& record) {
    if (!options_.logFileName.empty()) appendToLog(files_, options_.logFileName, record);
    if (line_) line_->writeRow(record);
}

}  // namespace pelorin
