#include "DefaultDestination.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The destination of the file's Default line ("Default NAME[/INSTANCE] [options]"), if any.
std::string defaultIn(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string destination;
        if (words >> keyword >> destination && strcasecmp(keyword.c_str(), "Default") == 0) {
            found = destination;
        }
    }
    return found;
}

} // namespace

std::string queueOfDestination(std::string_view destination) {
    return std::string(destination.substr(0, destination.find('/')));
}

std::string clientDefaultDestination() {
    std::string found = environmentValue("LPDEST");
    if (found.empty()) {
        found = environmentValue("PRINTER");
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
