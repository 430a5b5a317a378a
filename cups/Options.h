// The command line of lcd-panel-cups: [-h SERVER[:PORT]] [DESTINATION], --help, --version.
#pragma once

#include <string>

struct writerOptions {
    std::string server;      // from -h; empty: libcups's own choice (CUPS_SERVER, client.conf)
    std::string destination; // a queue name or an ipp:// or ipps:// URI; empty: the default
};

enum class optionsAction { run, help, version, usageError };

// Reads the command line, argv[0] the program's name, with getopt_long; argv itself is left as
// it is. On a usage error `error` says what was wrong, in one line without the program's name,
// or is empty where getopt_long has already said it on standard error (an unknown option, -h
// without its server): either way the caller follows with writerUsageHint.
optionsAction parseOptions(int argc, char** argv, writerOptions* options, std::string* error);

// What --help and --version print, and the line that follows a usage error.
extern const char writerHelp[];
extern const char writerVersion[];
extern const char writerUsageHint[];
