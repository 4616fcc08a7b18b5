#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/production_record.h"

namespace pelorin::testing {

// A line's database in memory: numbers from next on, every row kept. It is lost from the take
// or the row of the given count on (1 the first), as a database whose server went away.
class FakeProductionRecord : public ProductionRecord {
public:
    SerialNumberTake takeNumber(std::uint64_t largest) override {
        if (lostAtTake && ++takes >= *lostAtTake) throw RecordLost(lostReason);
        if (next > largest) return {next, false, std::to_string(next)};
        const std::uint64_t taken = next++;
        return {taken, true, std::to_string(taken)};
    }
    void writeRow(const ChipRecord& record) override {
        if (lostAtRow && ++rowsTried >= *lostAtRow) throw RecordLost(lostReason);
        rows.push_back(record);
    }

    std::uint64_t next = 1;
    std::vector<ChipRecord> rows;
    std::optional<int> lostAtTake;
    std::optional<int> lostAtRow;
    std::string lostReason = "Verbindung zur Datenbank verloren";

private:
    int takes = 0;
    int rowsTried = 0;
};

}  // namespace pelorin::testing
