// Writes a status file for bench/measure.sh: make-status-file PATH BYTES [SHAPE], where SHAPE
// is one of the generator's shapes (typical when left out); make-status-file --shapes lists
// them.
#include "status_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--shapes") == 0) {
        for (const namedShape& shape : statusShapes()) {
            std::puts(shape.name);
        }
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fputs("usage: make-status-file PATH BYTES [SHAPE] | --shapes\n", stderr);
        return 2;
    }
    for (const namedShape& shape : statusShapes()) {
        if (argc == 3 || std::strcmp(argv[3], shape.name) == 0) {
            const auto size = std::strtoull(argv[2], nullptr, 10);
            return writeStatusFile(argv[1], shape.shape, size, 1) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "make-status-file: no shape named %s\n", argv[3]);
    return 2;
}
