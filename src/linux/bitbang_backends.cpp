#include "links/bitbang_link.h"
#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_line_driver.h"
#include "links/parallel/ppdev_port.h"
#include "links/vcd_trace.h"
#include "linux/backends.h"
#ifdef PELORIN_HAVE_PORT_IO
#include "links/parallel/direct_port.h"
#endif

namespace pelorin {

Programmer bitBanged(std::unique_ptr<LineDriver> lines, const BackendSetup& setup) {
    const std::string& traceFile = setup.settings.traceFile;
    if (!traceFile.empty()) lines = traceToFile(std::move(lines), traceFile);
    Programmer programmer;
    programmer.link = std::make_unique<BitBangLink>(*lines, setup.clock);
    programmer.port = std::move(lines);
    return programmer;
}

Programmer makePpdev(const BackendSetup& setup) {
    return bitBanged(std::make_unique<ParallelLineDriver>(
                         std::make_unique<PpdevPort>(systemDeviceFiles()), ispWiring),
                     setup);
}

#ifdef PELORIN_HAVE_PORT_IO
Programmer makeDirect(const BackendSetup& setup) {
    return bitBanged(
        std::make_unique<ParallelLineDriver>(std::make_unique<DirectPort>(), ispWiring), setup);
}
#endif

}  // namespace pelorin
