// With no destination given, the writer takes the default lp would take before it asks the
// server: LPDEST, PRINTER, then the user's and the system's lpoptions.
#include "DefaultDestination.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One row sets both environment variables and both files, so a row can show which source wins when
// several are present. An empty `expected` means that no source names a queue.
struct defaultCase {
    const char* what;
    const char* lpdest;     // null: unset
    const char* printer;    // null: unset
    const char* userFile;   // ~/.cups/lpoptions; null: none
    const char* systemFile; // CUPS_SERVERROOT/lpoptions; null: none
    std::string expected;
};

// `setenv` needs a real string, so null has to go through `unsetenv`. The final 1 lets a row
// replace the value the row before it left behind.
void setOrUnset(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

// An `ofstream` does not create directories, hence the first call. The stream is a temporary,
// closed at the end of its statement, so the text is in the file before the lookup reads it.
void writeFile(const fs::path& path, const char* text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(DefaultDestination, IsLpdestThenPrinterThenTheUsersThenTheSystemsLpoptions) {
    const defaultCase cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, ""},
        {"LPDEST", "Office", "Home", "Default User\n", "Default System\n", "Office"},
        {"PRINTER", nullptr, "Home", "Default User\n", nullptr, "Home"},
        {"PRINTER lp names no queue", nullptr, "lp", "Default User\n", nullptr, "User"},
        {"an instance gives its queue", "Office/duplex", nullptr, nullptr, nullptr, "Office"},
        {"the user's lpoptions", nullptr, nullptr,
         "Dest Other sides=two-sided-long-edge\nDefault User/draft copies=2\n", "Default System\n",
         "User"},
        {"the keyword in any case", nullptr, nullptr, "default User\n", nullptr, "User"},
        {"the system's lpoptions", nullptr, nullptr, "Dest Other\n", "Default System\n", "System"},
        {"lpoptions without a default", nullptr, nullptr, "Dest Other\n", "\n", ""},
    };
    // The process id keeps test processes running at the same time out of one another's files.
    const fs::path root = fs::temp_directory_path() / ("lcd-default-" + std::to_string(getpid()));
    for (const defaultCase& c : cases) {
        // Starting from an empty tree keeps an lpoptions file of the previous row from answering
        // for a row whose file is null.
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "etc");
        if (c.userFile != nullptr) {
            writeFile(root / "home/.cups/lpoptions", c.userFile);
        }
        if (c.systemFile != nullptr) {
            writeFile(root / "etc/lpoptions", c.systemFile);
        }
        setOrUnset("LPDEST", c.lpdest);
        setOrUnset("PRINTER", c.printer);
        // Both roots point into the scratch tree, so the lpoptions of whoever runs the test cannot
        // decide a result.
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("CUPS_SERVERROOT", (root / "etc").c_str(), 1);
        EXPECT_EQ(clientDefaultDestination(), c.expected) << c.what;
    }
    fs::remove_all(root);
}

} // namespace
