#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "fakes/fake_port.h"
#include "links/bitbang_link.h"
#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_line_driver.h"
#include "platform/clock.h"

namespace pelorin::testing {

// The parallel-port driver on recorded registers (port), counting its releases: the default
// programmer's lines with every register access in sight.
class RecordingParallelDriver : public ParallelLineDriver {
public:
    RecordingParallelDriver() : RecordingParallelDriver(new RecordingPort) {}

    void release() override {
        ++releases;
        if (releaseFailure) throw std::runtime_error(*releaseFailure);
    }

    RecordingPort& port;
    int releases = 0;
    std::optional<std::string> releaseFailure;  // what every release raises, when set

private:
    explicit RecordingParallelDriver(RecordingPort* registers)
        : ParallelLineDriver(std::unique_ptr<ParallelPort>(registers), ispWiring),
          port(*registers) {}
};

// The bit-bang link over it.
struct RecordingProgrammer {
    explicit RecordingProgrammer(Clock& clock) : link(lines, clock) {}

    RecordingParallelDriver lines;
    BitBangLink link;
};

}  // namespace pelorin::testing
