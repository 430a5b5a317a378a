/*
 * Finds the queue that the user's settings name as default, trying LPDEST, PRINTER, the lpoptions
 * file under HOME and then the system-wide one until one gives a name; the result is empty when
 * none does.
 */
#include "DefaultDestination.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The destination of the file's Default line ("Default NAME[/INSTANCE] [options]"), if any.
// Read with stdio: streams would bring the whole of the C++ locale machinery in for one file.
std::string defaultIn(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return {};
    }
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char* save = nullptr;
        const char* keyword = strtok_r(line, " \t\r\n", &save);
        const char* destination =
            keyword == nullptr ? nullptr : strtok_r(nullptr, " \t\r\n", &save);
        // A blank line leaves both pointers null, so testing destination first keeps a null
        // keyword from strcasecmp.
        if (destination != nullptr && strcasecmp(keyword, "Default") == 0) {
            // The loop reads on, so the last Default line wins.
            found = destination;
        }
    }
    std::fclose(file);
    return found;
}

} // namespace

std::string queueOfDestination(std::string_view destination) {
    // "office/duplex" gives "office"; without a slash, find returns npos and substr keeps the
    // whole name.
    return std::string(destination.substr(0, destination.find('/')));
}

std::string clientDefaultDestination() {
    std::string found = environmentValue("LPDEST");
    if (found.empty()) {
        found = environmentValue("PRINTER");
        // PRINTER=lp counts as unset and the search goes on to the files, while LPDEST=lp is kept.
        if (found == "lp") {
            found.clear();
        }
    }
    const std::string home = environmentValue("HOME");
    if (found.empty() && !home.empty()) {
        found = defaultIn(home + "/.cups/lpoptions");
    }
    if (found.empty()) {
        const std::string root = environmentValue("CUPS_SERVERROOT");
        found = defaultIn((root.empty() ? std::string("/etc/cups") : root) + "/lpoptions");
    }
    return queueOfDestination(found);
}
