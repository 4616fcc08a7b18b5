#include "links/parallel/ppdev_port.h"

#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "errors/refusal.h"

namespace pelorin {
namespace {

// The device-file layer as a script: /proc texts, open results, ioctl results, and a record
// of every call. The register values it hands back are what the hardware would show.
struct DeviceFilesScript {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> openResults;       // a descriptor, or -errno; missing: -ENOENT
    std::map<unsigned long, int> controlResults;  // missing: 0
    std::uint8_t statusRegister = 0x7F;

    struct Control {
        unsigned long request;
        int value;
        bool operator==(const Control&) const = default;
    };
    std::vector<Control> controls;
    std::vector<std::string> opened;
    std::vector<int> closed;
};

class FakeDeviceFiles : public DeviceFiles {
public:
    explicit FakeDeviceFiles(DeviceFilesScript& script) : script_(script) {}

    std::string readText(const std::string& path) override {
        const auto found = script_.texts.find(path);
        return found == script_.texts.end() ? "" : found->second;
    }
    int openReadWrite(const std::string& path) override {
        script_.opened.push_back(path);
        const auto found = script_.openResults.find(path);
        return found == script_.openResults.end() ? -ENOENT : found->second;
    }
    int control(int, unsigned long request, void* argument) override {
        if (request == PPRSTATUS) *static_cast<std::uint8_t*>(argument) = script_.statusRegister;
        int value = -1;
        if (request == PPWDATA || request == PPWCONTROL)
            value = *static_cast<std::uint8_t*>(argument);
        if (request == PPDATADIR) value = *static_cast<int*>(argument);
        script_.controls.push_back({request, value});
        const auto found = script_.controlResults.find(request);
        return found == script_.controlResults.end() ? 0 : found->second;
    }
    void close(int descriptor) override { script_.closed.push_back(descriptor); }

private:
    DeviceFilesScript& script_;
};

using Control = DeviceFilesScript::Control;

class Ppdev : public ::testing::Test {
protected:
    Ppdev() {
        script.texts["/proc/sys/dev/parport/parport0/base-addr"] = "888\t1912\n";
        script.texts["/proc/sys/dev/parport/parport1/base-addr"] = "632\t-1\n";
        script.openResults["/dev/parport0"] = 7;
        script.openResults["/dev/parport1"] = 8;
    }
    std::unique_ptr<PpdevPort> makePort() {
        return std::make_unique<PpdevPort>(std::make_unique<FakeDeviceFiles>(script));
    }

    DeviceFilesScript script;
};

TEST_F(Ppdev, BiosWordsAreTheFirstNumberOfTheKernelsBaseAddress) {
    auto port = makePort();
    EXPECT_EQ(port->readBiosByte(0x408), 0x78);
    EXPECT_EQ(port->readBiosByte(0x409), 0x03);
    EXPECT_EQ(port->readBiosByte(0x40A), 0x78);
    EXPECT_EQ(port->readBiosByte(0x40B), 0x02);
    EXPECT_EQ(port->readBiosByte(0x40C), 0x00);
    EXPECT_EQ(port->readBiosByte(0x407), 0x00);
    script.texts.erase("/proc/sys/dev/parport/parport1/base-addr");
    EXPECT_EQ(port->readBiosByte(0x40A), 0x00);
    EXPECT_EQ(port->readBiosByte(0x40B), 0x00);
}

TEST_F(Ppdev, ClaimTakesTheDeviceFileOfTheLptExclusivelyWithTheDataLinesDriven) {
    auto port = makePort();
    port->claim(2, 0x278);
    EXPECT_EQ(script.opened, std::vector<std::string>{"/dev/parport1"});
    const std::vector<Control> expected{{PPEXCL, -1}, {PPCLAIM, -1}, {PPDATADIR, 0}};
    EXPECT_EQ(script.controls, expected);
}

TEST_F(Ppdev, RegistersMapToTheirIoctlsAndTheStatusIsPassedOnAsTheHardwareShowsIt) {
    auto port = makePort();
    port->claim(1, 0x378);
    script.controls.clear();
    script.statusRegister = 0x87;

    port->writeByte(0x378, 13);
    port->writeByte(0x379, 0);  // the status register has nothing to write
    port->writeByte(0x37A, 0);
    EXPECT_EQ(port->readByte(0x379), 0x87);

    const std::vector<Control> expected{{PPWDATA, 13}, {PPWCONTROL, 0}, {PPRSTATUS, -1}};
    EXPECT_EQ(script.controls, expected);
}

TEST_F(Ppdev, RegisterOffsetsWrapAroundAtTheTopOfTheAddressSpace) {
    auto port = makePort();
    port->claim(1, 0xFFFF);
    script.controls.clear();
    port->writeByte(0xFFFF, 5);
    port->writeByte(0x0001, 0);
    port->readByte(0x0000);
    const std::vector<Control> expected{{PPWDATA, 5}, {PPWCONTROL, 0}, {PPRSTATUS, -1}};
    EXPECT_EQ(script.controls, expected);
}

TEST_F(Ppdev, EndReleasesThePortAndClosesTheDeviceFile) {
    auto port = makePort();
    port->claim(1, 0x378);
    script.controls.clear();
    port.reset();
    const std::vector<Control> released{{PPRELEASE, -1}};
    EXPECT_EQ(script.controls, released);
    EXPECT_EQ(script.closed, std::vector<int>{7});
}

// A single failed ioctl ends the run while the target is held in reset (RST, data bit 2); the
// port still answers, and the lines go low before it is released.
TEST_F(Ppdev, EndAfterAFailedIoctlSetsTheDataLinesLowBeforeTheRelease) {
    auto port = makePort();
    port->claim(1, 0x378);
    port->writeByte(0x378, 4);
    script.controlResults[PPRSTATUS] = -EIO;
    EXPECT_THROW(port->readByte(0x379), Refusal);
    script.controls.clear();
    port.reset();
    const std::vector<Control> expected{{PPWDATA, 0}, {PPRELEASE, -1}};
    EXPECT_EQ(script.controls, expected);
}

TEST_F(Ppdev, EndAfterAFailedDataWriteStillTriesTheLowLinesOnceAndReleases) {
    auto port = makePort();
    port->claim(1, 0x378);
    script.controlResults[PPWDATA] = -EIO;
    EXPECT_THROW(port->writeByte(0x378, 4), Refusal);
    script.controls.clear();
    port.reset();
    const std::vector<Control> expected{{PPWDATA, 0}, {PPRELEASE, -1}};
    EXPECT_EQ(script.controls, expected);
    EXPECT_EQ(script.closed, std::vector<int>{7});
}

struct RefusalCase {
    const char* description;
    int openResult;
    unsigned long failingRequest;
    int controlResult;
    const char* remedy;
};

class PpdevRefusal : public Ppdev, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PpdevRefusal, NamesTheDeviceFileAndTheRemedyAndTouchesNoRegister) {
    const RefusalCase& given = GetParam();
    script.openResults["/dev/parport0"] = given.openResult;
    if (given.failingRequest != 0)
        script.controlResults[given.failingRequest] = given.controlResult;
    auto port = makePort();
    try {
        port->claim(1, 0x378);
        FAIL() << given.description << ": accepted";
    } catch (const Refusal& refusal) {
        std::string all;
        for (const std::string& line : refusal.lines()) {
            EXPECT_LE(line.size(), 74u) << line;
            all += line + "\n";
        }
        EXPECT_NE(all.find("/dev/parport0"), std::string::npos) << all;
        EXPECT_NE(all.find(given.remedy), std::string::npos) << given.description << "\n" << all;
        EXPECT_NE(refusal.lines().back().find("PELORIN_PORT=sim"), std::string::npos) << all;
    }
    for (const Control& control : script.controls) {
        EXPECT_NE(control.request, PPWDATA);
        EXPECT_NE(control.request, PPWCONTROL);
    }
    port.reset();
    if (given.openResult >= 0) {
        EXPECT_EQ(script.closed, std::vector<int>{given.openResult});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ppdev, PpdevRefusal,
    ::testing::Values(RefusalCase{"no device file", -ENOENT, 0, 0, "modprobe parport_pc ppdev"},
                      RefusalCase{"no such port", -ENXIO, 0, 0, "modprobe parport_pc"},
                      RefusalCase{"no permission", -EACCES, 0, 0, "Gruppe lp"},
                      RefusalCase{"not permitted", -EPERM, 0, 0, "Gruppe lp"},
                      RefusalCase{"printer driver registered", 7, PPEXCL, -EBUSY, "rmmod lp"},
                      RefusalCase{"held by another program", 7, PPCLAIM, -ENXIO,
                                  "anderen Programm"},
                      RefusalCase{"any other failure", 7, PPCLAIM, -EIO, "errno 5"}));

TEST_F(Ppdev, RefusedClaimReleasesNothingItDidNotClaim) {
    script.controlResults[PPCLAIM] = -ENXIO;
    auto port = makePort();
    EXPECT_THROW(port->claim(1, 0x378), Refusal);
    script.controls.clear();
    port.reset();
    EXPECT_TRUE(script.controls.empty());
    EXPECT_EQ(script.closed, std::vector<int>{7});
}

}  // namespace
}  // namespace pelorin
