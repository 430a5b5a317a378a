// The command line: [-h SERVER[:PORT]] [DESTINATION], --help and --version, as lp and lpstat
// take them; anything else is a usage error. The refusals getopt_long words itself (an
// unknown option, -h without its server) leave `error` empty: their messages are checked on
// the real program's standard error, by tests/cups/options_test.sh.
#include "Options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Parses WORDS, after the program's name, as main would; true if argv came back unchanged.
bool parse(const std::vector<std::string>& given, optionsAction* action, writerOptions* options,
           std::string* error) {
    std::vector<std::string> words = given;
    words.insert(words.begin(), "lcd-panel-cups");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::vector<char*> before = argv;
    *action = parseOptions(static_cast<int>(words.size()), argv.data(), options, error);
    return argv == before;
}

// The server, destination and error are compared for every row, help and usage errors included, so
// a refused row states what was stored before parsing stopped: "-h a -h b" still expects server
// "a".
struct optionsCase {
    std::vector<std::string> words; // after the program's name
    optionsAction action;
    std::string server;
    std::string destination;
    std::string error;
};

TEST(WriterOptions, ReadsTheServerAndTheDestinationAndRefusesTheRest) {
    const optionsCase cases[] = {
        {{}, optionsAction::run, "", "", ""},
        {{"Office"}, optionsAction::run, "", "Office", ""},
        {{"-h", "print.example:8631", "Office"},
         optionsAction::run,
         "print.example:8631",
         "Office",
         ""},
        {{"-h/run/cups/cups.sock"}, optionsAction::run, "/run/cups/cups.sock", "", ""},
        {{"ipps://printer.example/ipp/print"},
         optionsAction::run,
         "",
         "ipps://printer.example/ipp/print",
         ""},
        {{"--", "-odd-queue"}, optionsAction::run, "", "-odd-queue", ""},
        {{"Office", "--help"}, optionsAction::help, "", "Office", ""},
        {{"--version"}, optionsAction::version, "", "", ""},
        // In any order, and "--" ends the options wherever it stands.
        {{"Office", "-h", "print.example"}, optionsAction::run, "print.example", "Office", ""},
        {{"-h", "a", "--", "-h"}, optionsAction::run, "a", "-h", ""},
        {{"-"}, optionsAction::run, "", "-", ""},
        // The word after -h is the server, even one that looks like an option.
        {{"-h", "--help"}, optionsAction::run, "--help", "", ""},
        {{"--help", "-x"}, optionsAction::help, "", "", ""},
        {{"--version", "--help"}, optionsAction::version, "", "", ""},
        {{"-h"}, optionsAction::usageError, "", "", ""},
        {{"-x"}, optionsAction::usageError, "", "", ""},
        {{"Office", "-x", "Home"}, optionsAction::usageError, "", "Office", ""},
        {{"--frobnicate"}, optionsAction::usageError, "", "", ""},
        {{"--help=yes"}, optionsAction::usageError, "", "", ""},
        {{"Office", "Home"}, optionsAction::usageError, "", "Office", "more than one destination"},
        {{"--", "Office", "Home"},
         optionsAction::usageError,
         "",
         "Office",
         "more than one destination"},
        {{"-h", "a", "-h", "b"}, optionsAction::usageError, "a", "", "more than one server"},
        {{"-ha", "-hb"}, optionsAction::usageError, "a", "", "more than one server"},
        {{"-h", ""}, optionsAction::usageError, "", "", "an empty server"},
        {{""}, optionsAction::usageError, "", "", "an empty destination"},
        {{"--", ""}, optionsAction::usageError, "", "", "an empty destination"},
    };
    for (const optionsCase& c : cases) {
        optionsAction action{};
        writerOptions options;
        std::string error = "left from before";
        const std::string shown = testing::PrintToString(c.words);
        // getopt_long permutes the words it scans: it must scan a copy.
        EXPECT_TRUE(parse(c.words, &action, &options, &error)) << shown << ": argv changed";
        EXPECT_EQ(action, c.action) << shown;
        EXPECT_EQ(options.server, c.server) << shown;
        EXPECT_EQ(options.destination, c.destination) << shown;
        EXPECT_EQ(error, c.error) << shown;
    }
}

// getopt_long keeps its place between calls; each parse must start afresh, even after one
// that stopped halfway through its words, or in the middle of a word's option letters.
TEST(WriterOptions, EachParseStartsAfresh) {
    const optionsCase sequence[] = {
        // Stops at -x, with "-h a Office" unread.
        {{"-x", "-h", "a", "Office"}, optionsAction::usageError, "", "", ""},
        {{"-hx", "Office"}, optionsAction::run, "x", "Office", ""},
        // Stops in the middle of "-xh".
        {{"-xh", "b"}, optionsAction::usageError, "", "", ""},
        {{"Office", "-h", "c"}, optionsAction::run, "c", "Office", ""},
        {{"--", "Lab"}, optionsAction::run, "", "Lab", ""},
        {{"Spare"}, optionsAction::run, "", "Spare", ""},
    };
    for (const optionsCase& c : sequence) {
        optionsAction action{};
        writerOptions options;
        std::string error;
        const std::string shown = testing::PrintToString(c.words);
        parse(c.words, &action, &options, &error);
        EXPECT_EQ(action, c.action) << shown;
        EXPECT_EQ(options.server, c.server) << shown;
        EXPECT_EQ(options.destination, c.destination) << shown;
        EXPECT_EQ(error, c.error) << shown;
    }
}

} // namespace
