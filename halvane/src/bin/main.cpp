// The `halvane_viewer` program.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "halvane/src/bin/window/viewer_app.hpp"

int main(int argc, char** argv) {
    const int status = halvane::viewer::viewer_main(std::vector<std::string>(argv, argv + argc));
    // The worker is never joined: the process ends whatever it is doing,
    // without tearing the work pool and the logger down under its feet.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
