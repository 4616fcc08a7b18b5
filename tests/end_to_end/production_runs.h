#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin::testing {

// The erase answer, J for every chip after the first, N after the last, N at the closing
// question.
inline std::string answersForChips(int chips) {
    return "j" + std::string(static_cast<std::size_t>(chips - 1), 'j') + "nn";
}

// The fields of a log line that quotes none.
inline std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char character : line) {
        if (character == ',')
            fields.emplace_back();
        else
            fields.back() += character;
    }
    return fields;
}

inline std::vector<std::string> withFile(std::vector<std::string> words) {
    words.push_back("blinker");
    return words;
}

// The 8 digits of --serial-number=1FF8,8,ascii in the simulated board's memory.
inline std::string serialInMemory(const RunDirectory& directory) {
    const FlashMemory memory = flashFromHex(directory.read("flash.hex"));
    return std::string(memory.begin() + 0x1FF8, memory.begin() + 0x2000);
}

// The program in the background with its answers in a file, its output into the file
// "output" of the directory.
inline pid_t startInBackground(const RunDirectory& directory,
                               const std::vector<std::string>& arguments,
                               const std::string& answers, const Environment& settings) {
    directory.write("answers", answers);
    const pid_t child = fork();
    if (child == 0) {
        const int input = open((directory.path() / "answers").c_str(), O_RDONLY);
        const int output =
            open((directory.path() / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        becomeProgram(directory, arguments, settings);
    }
    return child;
}

// Two programs at once on two simulated boards, each with the arguments and the answers for
// its chips; both must end well.
inline void programTwoSeriesAtOnce(const RunDirectory& first, const RunDirectory& second,
                                   const std::vector<std::string>& arguments, int chipsEach) {
    const auto limit = std::chrono::steady_clock::now() + runLimit;
    const pid_t firstRun =
        startInBackground(first, arguments, answersForChips(chipsEach), deviceSettings(first));
    const pid_t secondRun =
        startInBackground(second, arguments, answersForChips(chipsEach), deviceSettings(second));
    EXPECT_EQ(reapWithin(firstRun, limit), 0) << first.read("output");
    EXPECT_EQ(reapWithin(secondRun, limit), 0) << second.read("output");
}

}  // namespace pelorin::testing
