/*
 * Turns the argument list into a server and a destination, and holds the texts for help, version
 * and usage errors. The loop goes through the words from left to right, and both values pass
 * through one helper that refuses a repeat or an empty value. The first word that settles the
 * outcome ends the reading, so a bad option before --help is a usage error and one after it goes
 * unseen. Nothing is printed here; the returned action tells the caller what to do.
 */
#include "Options.h"

#include <string_view>

const char writerHelp[] =
    "Usage: lcd-panel-cups [-h SERVER[:PORT]] [DESTINATION]\n"
    "Keep print2LCD.txt in the working folder current with a printer's status, for lcd-panel.\n"
    "\n"
    "DESTINATION is a CUPS queue's name, or the ipp:// or ipps:// URI of any IPP printer;\n"
    "without one, the default destination (LPDEST, PRINTER, lpoptions, the server's own).\n"
    "Once a second it asks for the printer's state, marker levels, input trays and jobs, and\n"
    "replaces the file whenever the record changes. On SIGTERM or SIGINT it writes the record\n"
    "for an unknown status and exits.\n"
    "\n"
    "  -h SERVER[:PORT]  the CUPS server to ask: a host name, an address or a domain\n"
    "                    socket's path (default: CUPS_SERVER, then client.conf)\n"
    "      --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when stopped by SIGTERM or SIGINT, 1 if print2LCD.txt is a folder or a\n"
    "link to one, 2 for a usage error.\n"
    "See lcd-panel-cups(1) for the record it writes.\n";

// LCD_PANEL_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const char writerVersion[] = "lcd-panel-cups " LCD_PANEL_VERSION "\n";

const char writerUsageHint[] = "Try 'lcd-panel-cups --help' for more information.\n";

namespace {

// An empty field is the only sign that a value was not given yet. An empty value is therefore
// refused: stored, it would pass for none given, and a second one would be let through.
bool setOnce(std::string* field, std::string_view value, const char* what, std::string* error) {
    if (!field->empty()) {
        *error = std::string("more than one ") + what;
        return false;
    }
    if (value.empty()) {
        *error = std::string("an empty ") + what;
        return false;
    }
    *field = value;
    return true;
}

} // namespace

optionsAction parseOptions(int argc, char** argv, writerOptions* options, std::string* error) {
    bool optionsEnded = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view word = argv[at];
        // A lone "-" and an empty word count as destinations; testing for empty first keeps
        // word[0] within the word.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (!setOnce(&options->destination, word, "destination", error)) {
                return optionsAction::usageError;
            }
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help") {
            return optionsAction::help;
        } else if (word == "--version") {
            return optionsAction::version;
        } else if (word == "-h") {
            if (at + 1 == argc) {
                *error = "option requires an argument -- 'h'";
                return optionsAction::usageError;
            }
            // The next word is taken whatever it looks like, so "-h --help" names "--help" as the
            // server.
            if (!setOnce(&options->server, argv[++at], "server", error)) {
                return optionsAction::usageError;
            }
        } else if (word.starts_with("-h")) {
            if (!setOnce(&options->server, word.substr(2), "server", error)) {
                return optionsAction::usageError;
            }
        } else if (word.starts_with("--")) {
            *error = "unrecognized option '" + std::string(word) + "'";
            return optionsAction::usageError;
        } else {
            *error = "invalid option -- '" + std::string(word.substr(1, 1)) + "'";
            return optionsAction::usageError;
        }
    }
    return optionsAction::run;
}
