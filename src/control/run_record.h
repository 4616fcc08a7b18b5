#pragma once

#include <cstdint>

#include "platform/file_system.h"
#include "platform/production_record.h"
#include "run/run_options.h"

namespace pelorin {

// The record of a run's chips. With --line the line's database takes the numbers and keeps
// the rows; without it the counter file (--serial-file) takes the numbers. The --log file gets
// every row in both cases, before the database does, so that it holds the row of a chip that
// the database could no longer take.
class RunRecord final : public ProductionRecord {
public:
    // line: the database that --line opened, or nothing.
    RunRecord(FileSystem& files, const RunOptions& options, ProductionRecord* line)
        : files_(files), options_(options), line_(line) {}

    SerialNumberTake takeNumber(std::uint64_t largest) override;
    void writeRow(const ChipRecord& record) override;

private:
    FileSystem& files_;
    const RunOptions& options_;
    ProductionRecord* line_;
};

}  // namespace pelorin
