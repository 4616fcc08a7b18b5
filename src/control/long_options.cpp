#include "control/long_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "control/command_line.h"
#include "control/help_text.h"
#include "control/production_options.h"
#include "errors/refusal.h"
#include "isp/device_parts.h"
#include "platform/file_system.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

constexpr std::string_view optionPrefix = "--";

struct Option {
    std::string_view name;
    std::optional<std::string_view> value;  // after "=", which may be empty
};

Option splitOption(std::string_view word) {
    const std::string_view body = word.substr(optionPrefix.size());
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return {body, std::nullopt};
    return {body.substr(0, equals), body.substr(equals + 1)};
}

void refuseValue(const Option& option) {
    if (option.value) throw usageRefusal("--" + std::string(option.name) + " nimmt keinen Wert");
}

std::string requiredValue(const Option& option, const char* missing) {
    if (!option.value || option.value->empty())
        throw usageRefusal("--" + std::string(option.name) + " braucht " + missing);
    return std::string(*option.value);
}

// Every part of the table has the modes from lowestLockMode to highestLockMode.
int lockModeFrom(const std::string& text) {
    int mode = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, mode);
    if (error != std::errc() || stop != end || mode < lowestLockMode || mode > highestLockMode)
        throw usageRefusal("--lock=" + text + ": die Sperrmodi sind " +
                           std::to_string(lowestLockMode) + " bis " +
                           std::to_string(highestLockMode));
    return mode;
}

void setOperation(RunOptions& options, Operation operation) {
    if (options.operation != Operation::program && options.operation != operation)
        throw usageRefusal(
            "--read und --verify schlie\xE1"
            "en einander aus");
    options.operation = operation;
}

// A reading run asks for no HEX file, so a word that would name one was meant for something
// the run won't do; only the port may be chosen.
void refuseFileWords(const std::vector<std::string>& dosWords) {
    for (const std::string& word : dosWords)
        if (!word.empty() && !isPortSwitch(word))
            throw usageRefusal("--read und eine HEX-Datei (" + shortenedName(screenName(word), 40) +
                               ") schlie\xE1"
                               "en einander aus");
}

void takeOption(const Option& option, CommandArguments& taken) {
    RunOptions& options = taken.options;
    if (option.name == "help") {
        refuseValue(option);
        taken.help = true;
    } else if (option.name == "version") {
        refuseValue(option);
        taken.version = true;
    } else if (option.name == "verify") {
        refuseValue(option);
        setOperation(options, Operation::verify);
    } else if (option.name == "read") {
        options.readFileName = requiredValue(option, "einen Dateinamen (--read=DATEI)");
        setOperation(options, Operation::read);
    } else if (option.name == "lock") {
        options.lockMode = lockModeFrom(requiredValue(option, "einen Modus (--lock=MODUS)"));
    } else if (option.name == "repeat") {
        refuseValue(option);
        options.repeat = true;
    } else if (option.name == "serial-number") {
        options.serialNumber = serialNumberPlaceFrom(
            requiredValue(option, "Adresse und L\x84nge (--serial-number=ADR,LEN)"));
    } else if (option.name == "serial-file") {
        options.serialFileName = requiredValue(option, "einen Dateinamen (--serial-file=DATEI)");
    } else if (option.name == "arduino-firmware") {
        taken.boardFirmware = std::string(option.value.value_or(""));
    } else if (option.name == "log") {
        options.logFileName = requiredValue(option, "einen Dateinamen (--log=DATEI)");
    } else if (option.name == "line") {
        options.lineConnection = requiredValue(option, "eine Verbindung (--line=CONNINFO)");
    } else if (option.name == "line-name") {
        options.lineName = requiredValue(option, "einen Namen (--line-name=NAME)");
    } else {
        throw usageRefusal("unbekannte Option --" + std::string(option.name));
    }
}

}  // namespace

CommandArguments takeLongOptions(std::span<const std::string> arguments) {
    CommandArguments taken;
    bool optionsEnded = false;
    for (const std::string& word : arguments) {
        if (optionsEnded) {
            taken.dosWords.push_back(word);
        } else if (word == "-h") {
            taken.help = true;  // as Linux programs take it
        } else if (!word.starts_with(optionPrefix)) {
            taken.dosWords.push_back(word);
        } else if (word == optionPrefix) {
            optionsEnded = true;
        } else {
            takeOption(splitOption(word), taken);
        }
    }
    // Locking follows a programming run whose every byte verified; a reading or comparing run
    // proves nothing it could protect.
    if (taken.options.lockMode && taken.options.operation != Operation::program)
        throw usageRefusal("--lock gilt nur beim Programmieren, nicht mit --read oder --verify");
    if (taken.boardFirmware && (taken.options != RunOptions{} || !taken.dosWords.empty()))
        throw usageRefusal("--arduino-firmware steht allein, ohne Vorgang und HEX-Datei");
    if (taken.options.operation == Operation::read) refuseFileWords(taken.dosWords);
    refuseProductionOptionsOutOfPlace(taken.options);
    return taken;
}

}  // namespace pelorin
