#pragma once

#include <memory>
#include <string>
#include <vector>

#include "linux/settings.h"
#include "platform/clock.h"
#include "platform/isp_link.h"
#include "platform/part_codes.h"
#include "platform/programmer_port.h"

namespace pelorin {

// A programmer assembled: its port, which the setup stage claims as its course says, and the
// link on it that the device commands speak to. The link may refer to the port, so it is
// declared after it and destroyed first.
struct Programmer {
    PortCourse course = PortCourse::lptAtRecordedAddress;
    std::unique_ptr<ProgrammerPort> port;
    std::unique_ptr<IspLink> link;
};

// What a backend is made from: the settings of every run, the lookup through which it reads
// its own variables, what it may tell its programmer of the part, and the clock that times it.
struct BackendSetup {
    const Settings& settings;
    const EnvironmentLookup& lookup;
    const PartCodes& part;
    Clock& clock;
};

// The programmer that the settings name ("ppdev" when unset or empty), its own variables read,
// its lines traced into their trace file, if any, and timed by clock. An unknown name, a
// variable it does not understand, a trace file or a simulated memory file that can't be used
// raises a Refusal.
Programmer makeProgrammer(const BackendSetup& setup);

// Every variable a run reads: those of every run, then each backend's own.
std::vector<std::string> allVariableNames();

// The backend names for help and error texts: "ppdev (Standard), direct, gpio, sim".
std::string portBackendNames();

// What the backends drive, each kind with its backends' names, for the help's first line:
// "die Parallelschnittstelle (ppdev, direct), eine GPIO-Leiste (gpio) oder ...".
std::string portLinkKinds();

}  // namespace pelorin
