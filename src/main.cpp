#include "LCDInterface.h"

// Runs the update cycle until the process is terminated from outside; each cycle paces itself.
int main() {
    for (;;) {
        p_sUpdate();
    }
}
