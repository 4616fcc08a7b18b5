#include "setup/parameter_file.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_file.h"
#include "console/value_text.h"
#include "errors/numbered_error.h"

namespace pelorin {
namespace {

const std::string parameterFileName = "Pelorin.par";

const std::string commentLine =
    "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl";

// Line 3 is the count divided by this, so that a count edited by hand no longer matches it.
// At least 1, so that the quotient of every 32-bit count fits a 32-bit integer.
constexpr double checkDivisor = 7.0;

double checkNumber(std::int32_t calibrationCount) {
    return std::trunc(calibrationCount / checkDivisor);
}

bool isPortNumber(std::int16_t number) {
    return number == 1 || number == 2;
}

// The file as written holds some 80 bytes; one larger than this is no parameter file, and is
// not read on (a file of gigabytes, one that keeps growing).
constexpr std::size_t largestFile = 4096;

// Reading the file is one stretch in which a failure only clears parameterOk and the next step
// follows. A name that can never hold the parameters (a directory, a device, a FIFO) ends the
// run with the report at once: the count could not be stored, and five seconds measuring it
// would be spent for nothing on every run.
template <typename Step>
void absorbFailure(bool& parameterOk, Step step) {
    try {
        step();
    } catch (const NotARegularFile&) {
        throw;
    } catch (const NumberedError&) {
        parameterOk = false;
    }
}

// The opening is the one step that lets only a missing file through: one that is there and
// can't be read (no permission, no file descriptor left, an I/O error) ends the run too, saying
// so, where it would be measured again and replaced on every run without a word.
template <typename Step>
void absorbMissingFile(bool& parameterOk, Step step) {
    try {
        step();
    } catch (const NumberedError& error) {
        if (error.number() != ErrorNumber::fileNotFound) throw;
        parameterOk = false;
    }
}

// The bytes of a file that was read whole, for the field reader.
class ReadBytes : public InputFile {
public:
    explicit ReadBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = bytes_.copy(buffer, size, position_);
        position_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// The whole file, or nothing when it is larger than a parameter file can be.
std::optional<std::string> boundedBytes(InputFile& file) {
    std::string bytes(largestFile + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t count = file.read(bytes.data() + filled, bytes.size() - filled);
        if (count == 0) break;
        filled += count;
    }
    if (filled > largestFile) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

std::unique_ptr<InputFile> boundedCopy(InputFile& file) {
    std::optional<std::string> bytes = boundedBytes(file);
    if (!bytes) return nullptr;
    return std::make_unique<ReadBytes>(std::move(*bytes));
}

// The file's text, gathered from the same print items that write it.
struct ParameterText {
    std::string text;
    void printText(std::string_view item) { text += item; }
    void endLine() { text += "\r\n"; }
};

std::string parameterText(const RunState& state) {
    ParameterText lines;
    printNumber(lines, state.lptNumber);
    lines.endLine();
    printNumber(lines, state.calibrationCount);
    lines.endLine();
    printNumber(lines, checkNumber(state.calibrationCount));
    lines.endLine();
    lines.printText(commentLine);
    lines.endLine();
    return lines.text;
}

// The file as it stands; nothing when it can't be read or is larger than the parameter file.
std::optional<std::string> standingText(FileSystem& files) {
    try {
        return boundedBytes(*files.openForReading(parameterFileName));
    } catch (const NumberedError&) {
        return std::nullopt;
    }
}

}  // namespace

void readParameterFile(FileSystem& files, RunState& state) {
    state.parameterOk = true;
    std::optional<TextReader> reader;
    absorbMissingFile(state.parameterOk, [&] {
        std::unique_ptr<InputFile> bytes = boundedCopy(*files.openForReading(parameterFileName));
        if (bytes) reader.emplace(std::move(bytes));
    });
    // Every read of a file that did not open would fail, so nothing could be taken.
    if (!reader) {
        state.parameterOk = false;
        return;
    }
    std::int16_t port = 0;
    std::int32_t count = 0;
    std::int32_t check = 0;
    absorbFailure(state.parameterOk, [&] { port = reader->readField<std::int16_t>(); });
    absorbFailure(state.parameterOk, [&] { count = reader->readField<std::int32_t>(); });
    absorbFailure(state.parameterOk, [&] { check = reader->readField<std::int32_t>(); });

    if (!isPortNumber(port)) {
        // Left in place; it is written anew later in the run.
        state.parameterOk = false;
        return;
    }
    if (check != static_cast<std::int32_t>(checkNumber(count))) {
        reader.reset();
        absorbFailure(state.parameterOk, [&] { files.remove(parameterFileName); });
        state.parameterOk = false;
        return;
    }
    if (!isPortNumber(state.lptNumber)) state.lptNumber = port;
    state.calibrationCount = count;
    // A count below 1 would make every delay vanish and drive the device far too fast: the
    // time base is measured again.
    if (count < 1) state.parameterOk = false;
}

// A file that holds the text already is left alone: stations of a production line that start
// together in one directory would otherwise all write it at once, for nothing; where it must be
// written, a run that another one's writing holds up waits its turn. The new file replaces the
// old one only when it is complete: a failure on the way leaves the old file and ends the run
// with the error report.
void writeParameterFile(FileSystem& files, const RunState& state) {
    const std::string text = parameterText(state);
    if (standingText(files) == text) return;
    TextWriter writer(files.createInTurn(parameterFileName));
    writer.printText(text);
    writer.close();
}

}  // namespace pelorin
