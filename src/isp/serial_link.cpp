#include "isp/serial_link.h"

#include "platform/isp_wiring.h"
#include "timing/delay.h"

namespace pelorin {
namespace {

// Data register lines: RST stays high through all link traffic, SCK is the clock, MOSI the data.
constexpr std::uint8_t resetLine = ispWiring.resetMask();
constexpr std::uint8_t clockLine = ispWiring.sckMask();
constexpr std::uint8_t dataLine = ispWiring.mosiMask();

void writeDataThenWait(const SerialLink& link, std::uint8_t value) {
    link.port.writeByte(link.portBase, value);
    delay(link.clock, link.timeBase);
}

}  // namespace

void byteToBitCells(std::int16_t value, BitCells& cells) {
    int remainder = value < 0 ? value + 256 : value;
    if (remainder >= 256) return;
    for (int index = 7; index >= 0; --index) {
        const int weight = 1 << index;
        const bool bitSet = remainder >= weight;
        cells[index] = bitSet ? 1 : 0;
        if (bitSet) remainder -= weight;
    }
}

// The data line is set while the clock is low and held through the high phase and one more
// wait after the falling edge, so the device sees it settled at its rising-edge sample.
void shiftOutByte(const SerialLink& link, std::int16_t value) {
    BitCells cells{};
    byteToBitCells(value, cells);
    for (int index = 7; index >= 0; --index) {
        const auto withData = static_cast<std::uint8_t>(resetLine | (cells[index] ? dataLine : 0));
        writeDataThenWait(link, withData);
        writeDataThenWait(link, withData | clockLine);
        writeDataThenWait(link, withData);
    }
}

// The device changes its data line after a falling clock edge; the status is read while the
// clock is high, one wait after the rising edge, when the line has long been settled.
std::uint8_t shiftInByte(const SerialLink& link) {
    BitCells cells{};
    for (int index = 7; index >= 0; --index) {
        writeDataThenWait(link, resetLine);
        writeDataThenWait(link, resetLine | clockLine);
        const std::uint8_t status = link.port.readByte(link.statusPort);
        cells[index] = ispWiring.misoHigh(status) ? 1 : 0;
        writeDataThenWait(link, resetLine);
    }
    std::uint8_t received = 0;
    for (int index = 7; index >= 0; --index)
        received = static_cast<std::uint8_t>(received * 2 + cells[index]);
    return received;
}

}  // namespace pelorin
