#include "control/board_firmware.h"

#include <algorithm>
#include <vector>

#include "control/hex_loading.h"
#include "errors/error_texts.h"
#include "errors/exit_status.h"
#include "errors/numbered_error.h"
#include "image/hex_image.h"
#include "image/intel_hex.h"
#include "util/hex_text.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

// One past the last address that holds data, rounded up to a whole page.
std::size_t writtenLength(const MemoryImage& image, std::size_t pageSize) {
    const auto last = std::find(image.present.rbegin(), image.present.rend(), true);
    const auto length = static_cast<std::size_t>(image.present.rend() - last);
    return (length + pageSize - 1) / pageSize * pageSize;
}

std::vector<std::uint8_t> pageOf(const MemoryImage& image, std::size_t address,
                                 std::size_t pageSize) {
    std::vector<std::uint8_t> page(pageSize, 0xFF);
    for (std::size_t index = 0; index < pageSize; ++index)
        if (image.present[address + index]) page[index] = image.value[address + index];
    return page;
}

std::string addressText(std::size_t address) {
    return hexDigits(static_cast<std::uint16_t>(address), 4) + "h";
}

}  // namespace

bool writeBoardFirmware(BoardBootLoader& loader, const MemoryImage& image, const SayLine& say) {
    const std::size_t pageSize = loader.pageSize();
    const std::size_t length = writtenLength(image, pageSize);
    say("Schreiben: " + std::to_string(length / pageSize) + " Seiten zu " +
        std::to_string(pageSize) + " Bytes, 0000h bis " + addressText(length - 1));
    for (std::size_t address = 0; address < length; address += pageSize)
        loader.writePage(static_cast<std::uint32_t>(address), pageOf(image, address, pageSize));
    std::vector<std::uint8_t> readBack(pageSize);
    for (std::size_t address = 0; address < length; address += pageSize) {
        loader.readPage(static_cast<std::uint32_t>(address), readBack);
        if (readBack != pageOf(image, address, pageSize)) {
            say("Die Seite bei " + addressText(address) +
                " las sich anders zur\x81"
                "ck, als sie geschrieben wurde.");
            return false;
        }
    }
    say("Zur\x81"
        "ckgelesen: alle Seiten gleich.");
    loader.leave();
    return true;
}

int loadBoardFirmware(BoardBootLoader& loader, FileSystem& files, const std::string& fileName,
                      const SayLine& say) {
    const std::string shownFile = shortenedName(fileName, 40);
    MemoryImage image;
    try {
        const std::unique_ptr<InputFile> file = files.openForReading(fileName);
        // The boot section, above the application's flash, stays the boot loader's.
        image = readHexImage(*file, static_cast<int>(loader.applicationSize()));
    } catch (const NumberedError& error) {
        say(shownFile + ": " + errorText(error.number()));
        return exit_status::errorReport;
    } catch (const HexFileRefused& refusal) {
        say(shownFile + ": " + hexRefusalText(refusal));
        return exit_status::hexFileRefused;
    }
    loader.open();
    say(loader.shownName());
    if (!writeBoardFirmware(loader, image, say)) {
        say("Abhilfe: noch einmal laden; bleibt es, ist der Flash des Boards verbraucht.");
        return exit_status::verifyFailed;
    }
    say("Die Firmware l\x84uft, sobald der Boot-Lader sich verabschiedet (etwa 1 s).");
    say("Zur\x81"
        "ck zu ArduinoISP: den Sketch 11.ArduinoISP aus den Beispielen der");
    say("Arduino-IDE hochladen, oder seine HEX-Datei mit --arduino-firmware=DATEI.");
    return exit_status::success;
}

}  // namespace pelorin
