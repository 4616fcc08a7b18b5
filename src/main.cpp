#include "control/program_sequence.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
    return pelorin::runOnLinux(argc, argv, pelorin::runProgramSequence);
}
