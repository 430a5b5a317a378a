// Writes a status file of typical records for bench/measure.sh: make-status-file PATH BYTES
#include "status_generator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make-status-file PATH BYTES\n", stderr);
        return 2;
    }
    return writeTypicalStatusFile(argv[1], std::strtoull(argv[2], nullptr, 10), 1) ? 0 : 1;
}
