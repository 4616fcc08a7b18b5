#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "control/help_text.h"
#include "end_to_end/program_run.h"
#include "end_to_end/shell_tool.h"

namespace pelorin {
namespace {

using testing::RunDirectory;

const std::filesystem::path bashCompletion = "/usr/share/bash-completion/bash_completion";

// Runs the function that pelorin's completion script registers as bash does on a Tab at the
// end of line: the words split at blanks and around "=", as readline splits them. compopt
// works only while readline completes; here it has nothing to change.
const char* const askCompletion = R"(source /usr/share/bash-completion/bash_completion
source "$1"
compopt() { :; }
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p pelorin | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
"$function" pelorin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

std::string shellWord(const std::string& word) {
    return "'" + word + "'";
}

// What the completion offers for the line in the run directory's folder files.
std::set<std::string> completionsOf(const RunDirectory& directory, const std::string& line) {
    directory.write("ask.sh", askCompletion);
    std::string command = "cd files && bash --norc --noprofile ../ask.sh " +
                          shellWord(PELORIN_SOURCE_DIR "/packaging/pelorin.bash") + " " +
                          shellWord(line);
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos)
            command += " " + shellWord(word);
        else
            command += " " + shellWord(word.substr(0, equals)) + " = " +
                       shellWord(word.substr(equals + 1));
    }
    if (line.ends_with(' ')) command += " ''";
    const testing::CommandOutput output = testing::runTool(directory, command);
    EXPECT_EQ(output.status, 0) << output.text;
    std::set<std::string> candidates;
    std::istringstream lines(output.text);
    for (std::string candidate; std::getline(lines, candidate);) candidates.insert(candidate);
    return candidates;
}

// Each option the help lists, with its "=" where it takes a value.
std::set<std::string> optionsInHelp() {
    const std::regex option("(^  |, )(-[-A-Za-z0-9]*[A-Za-z0-9]=?)");
    std::set<std::string> options;
    std::istringstream lines(helpText("ppdev (Standard), sim", "eine simulierte Platine (sim)"));
    for (std::string line; std::getline(lines, line);)
        for (std::sregex_iterator match(line.begin(), line.end(), option), end; match != end;
             ++match)
            options.insert((*match)[2]);
    return options;
}

struct CompletionCase {
    const char* name;
    const char* line;
    std::set<std::string> candidates;
};

class BashCompletion : public ::testing::TestWithParam<CompletionCase> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(bashCompletion))
            GTEST_SKIP() << bashCompletion << " is missing (Debian: bash-completion)";
        std::filesystem::create_directories(directory.path() / "files/fw");
        for (const char* name : {"blinker.hex", "RUN.IHX", "Pelorin.par", "notes.txt"})
            directory.write(std::string("files/") + name, "");
    }

    RunDirectory directory;
};

TEST_P(BashCompletion, OffersWhatTheWordTakes) {
    EXPECT_EQ(completionsOf(directory, GetParam().line), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Words, BashCompletion,
    ::testing::Values(
        CompletionCase{"OptionsBeginningWithMinusMinusL",
                       "pelorin --l",
                       {"--line-name=", "--line=", "--lock=", "--log="}},
        CompletionCase{"LockModes", "pelorin --lock=", {"2", "3", "4"}},
        CompletionCase{"LockModeBegun", "pelorin -lpt1 --lock=3", {"3"}},
        // A HEX file, or a directory on the way to one; not the parameter file or a text.
        CompletionCase{"HexFileWord", "pelorin ", {"RUN.IHX", "blinker.hex", "fw"}},
        CompletionCase{"HexFileAfterAnOption", "pelorin --verify b", {"blinker.hex"}},
        CompletionCase{"FileOfRead",
                       "pelorin --read=",
                       {"Pelorin.par", "RUN.IHX", "blinker.hex", "fw", "notes.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An option added to the program and its help but not to the completion would never be offered.
TEST(BashCompletionOfOptions, OffersEveryOptionTheHelpLists) {
    if (!std::filesystem::exists(bashCompletion))
        GTEST_SKIP() << bashCompletion << " is missing (Debian: bash-completion)";
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "files");
    const std::set<std::string> listed = optionsInHelp();
    ASSERT_TRUE(listed.contains("--read=") && listed.contains("-LPT2")) << listed.size();
    EXPECT_EQ(completionsOf(directory, "pelorin -"), listed);
}

}  // namespace
}  // namespace pelorin
