#include "control/long_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "control/command_line.h"
#include "control/help_text.h"
#include "errors/refusal.h"
#include "isp/device_parts.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

constexpr std::string_view optionPrefix = "--";

Refusal refusal(const std::string& problem) {
    std::string usage = usageLine();
    usage.pop_back();  // its line end
    return Refusal({problem, usage});
}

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
    if (option.value) throw refusal("--" + std::string(option.name) + " nimmt keinen Wert");
}

std::string requiredValue(const Option& option, const char* missing) {
    if (!option.value || option.value->empty())
        throw refusal("--" + std::string(option.name) + " braucht " + missing);
    return std::string(*option.value);
}

// Every part of the table has the modes from lowestLockMode to highestLockMode.
int lockModeFrom(const std::string& text) {
    int mode = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, mode);
    if (error != std::errc() || stop != end || mode < lowestLockMode || mode > highestLockMode)
        throw refusal("--lock=" + text + ": die Sperrmodi sind " + std::to_string(lowestLockMode) +
                      " bis " + std::to_string(highestLockMode));
    return mode;
}

void setOperation(RunOptions& options, Operation operation) {
    if (options.operation != Operation::program && options.operation != operation)
        throw refusal(
            "--read und --verify schlie\xE1"
            "en einander aus");
    options.operation = operation;
}

// A reading run asks for no HEX file, so a word that would name one was meant for something
// the run won't do; only the port may be chosen.
void refuseFileWords(const std::vector<std::string>& dosWords) {
    for (const std::string& word : dosWords)
        if (!word.empty() && !isPortSwitch(word))
            throw refusal("--read und eine HEX-Datei (" + shortenedName(word, 40) +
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
    } else {
        throw refusal("unbekannte Option --" + std::string(option.name));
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
        throw refusal("--lock gilt nur beim Programmieren, nicht mit --read oder --verify");
    if (taken.options.operation == Operation::read) refuseFileWords(taken.dosWords);
    return taken;
}

}  // namespace pelorin
