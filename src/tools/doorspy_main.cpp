// SPDX-License-Identifier: MIT
// The doorspy program: doorspy [-d DIR] [NODE].
#include <string>
#include <vector>

#include "tools/doorspy.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return run_doorspy(args);
}
