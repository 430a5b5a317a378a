// The command line: [-h SERVER[:PORT]] [DESTINATION], --help and --version, as lp and lpstat
// take them; anything else is a usage error.
#include "Options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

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
    // The rows also fix how words combine: an option may follow the destination, as in "Office
    // --help", the value of -h may be attached to it, and "--" lets a destination begin with a
    // dash.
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
        {{"-h"}, optionsAction::usageError, "", "", "option requires an argument -- 'h'"},
        {{"-x"}, optionsAction::usageError, "", "", "invalid option -- 'x'"},
        {{"--frobnicate"}, optionsAction::usageError, "", "", "unrecognized option '--frobnicate'"},
        {{"Office", "Home"}, optionsAction::usageError, "", "Office", "more than one destination"},
        {{"-h", "a", "-h", "b"}, optionsAction::usageError, "a", "", "more than one server"},
        {{"-h", ""}, optionsAction::usageError, "", "", "an empty server"},
        {{""}, optionsAction::usageError, "", "", "an empty destination"},
    };
    for (const optionsCase& c : cases) {
        // parseOptions takes pointers to non-const char, so each row is copied into strings that
        // may be written to.
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "lcd-panel-cups");
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        // The pointers are collected only after the program's name is inserted, because the
        // insertion moves the strings; words must then stay unchanged until parsing ends.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // The closing null is not counted in argc: "-h a" gives argc 3 and four pointers.
        argv.push_back(nullptr);
        writerOptions options;
        std::string error;
        const std::string shown = testing::PrintToString(c.words);
        EXPECT_EQ(parseOptions(static_cast<int>(words.size()), argv.data(), &options, &error),
                  c.action)
            << shown;
        EXPECT_EQ(options.server, c.server) << shown;
        EXPECT_EQ(options.destination, c.destination) << shown;
        EXPECT_EQ(error, c.error) << shown;
    }
}

} // namespace
