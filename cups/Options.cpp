#include "Options.h"

#include <getopt.h>
#include <string_view>
#include <vector>

const char writerHelp[] =
    "Usage: lcd-panel-cups [-h SERVER[:PORT]] [DESTINATION]\n"
    "Keep print2LCD.txt in the working folder current with a printer's status, for lcd-panel.\n"
    "\n"
    "DESTINATION is a CUPS queue's name, or the ipp:// or ipps:// URI of any IPP printer;\n"
    "without one, the default destination (LPDEST, PRINTER, lpoptions, the server's own).\n"
    "Once a second it asks for the printer's state, marker levels, input trays and jobs, and\n"
    "replaces the file whenever the record changes or the file is missing, replaced or not\n"
    "what it wrote. A poll has 1.5 s in all; one that gets no whole answer shows the status as\n"
    "unknown. On SIGTERM, SIGINT or another signal below it writes that record and exits.\n"
    "\n"
    "  -h SERVER[:PORT]  the CUPS server to ask: a host name, an address or a domain\n"
    "                    socket's path (default: CUPS_SERVER, then client.conf)\n"
    "      --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when stopped by a signal (TERM, INT, HUP, QUIT, USR1, USR2, ALRM), with\n"
    "the record for an unknown status written; 1 if print2LCD.txt is a folder or a link to\n"
    "one, if the working folder was removed or replaced, or if that last record could not be\n"
    "written (the file is then removed); 2 for a usage error.\n"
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

// getopt_long's own codes for the long options: past every char, so never an option letter.
constexpr int helpCode = 0x100;
constexpr int versionCode = 0x101;
// What getopt_long returns for an operand when the option string starts with '-'.
constexpr int operandCode = 1;

} // namespace

optionsAction parseOptions(int argc, char** argv, writerOptions* options, std::string* error) {
    // getopt_long names the program by the first word it is given and permutes the words it
    // is given, so it gets a copy that starts with the program's name however the program
    // was started, and the caller's argv stays as it was.
    std::vector<char*> words(argv, argv + argc);
    std::string programName = "lcd-panel-cups";
    if (words.empty()) {
        words.push_back(nullptr);
    }
    words[0] = programName.data();
    words.push_back(nullptr);
    const int count = static_cast<int>(words.size()) - 1;
    static const option longOptions[] = {
        {"help", no_argument, nullptr, helpCode},
        {"version", no_argument, nullptr, versionCode},
        {nullptr, 0, nullptr, 0},
    };
    // The leading '-' hands over the operands in their place among the options, so that they
    // may come in any order, POSIXLY_CORRECT or not, and a second destination is found
    // where it stands. 0, not 1: glibc then starts afresh, as for a program's first call.
    optind = 0;
    opterr = 1; // its messages are the writer's own for what it refuses
    error->clear();
    for (;;) {
        const int code = getopt_long(count, words.data(), "-h:", longOptions, nullptr);
        switch (code) {
        case -1:
            // "--" ends the options: every word after it is an operand.
            for (int at = optind; at < count; ++at) {
                if (!setOnce(&options->destination, words[at], "destination", error)) {
                    return optionsAction::usageError;
                }
            }
            return optionsAction::run;
        case operandCode:
            if (!setOnce(&options->destination, optarg, "destination", error)) {
                return optionsAction::usageError;
            }
            break;
        case 'h':
            if (!setOnce(&options->server, optarg, "server", error)) {
                return optionsAction::usageError;
            }
            break;
        case helpCode:
            return optionsAction::help;
        case versionCode:
            return optionsAction::version;
        default:
            // getopt_long has said what was wrong on standard error itself; `error` stays
            // empty.
            return optionsAction::usageError;
        }
    }
}
