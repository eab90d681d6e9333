// A script compiler that misbehaves on purpose, for the engine's side of development mode. It
// compiles the folder as the builder does, then follows fault.txt in that folder, one word or
// KEY=VALUE per line:
//     exit        ends before compiling is signalled
//     signal      is killed by a signal before compiling is signalled
//     hang        never ends and never signals
//     hang-after  signals, then never ends
//     count=N     announces N files
//     size=N      announces a second block of N bytes
//     result=N    reports result N
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "builder/compiler_side.h"

int main() {
    using namespace vantox::builder;
    char cwd[4096];
    std::string folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    BuildOutput out;
    std::string error;
    LinkHandOver h;
    if (compile_project_folder(folder, out, error)) h = hand_over_of(out, folder);
    std::ifstream faults(folder + "/fault.txt");
    std::string line;
    bool hang_after = false;
    while (std::getline(faults, line)) {
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq);
        long value = eq == std::string::npos ? 0 : std::strtol(line.c_str() + eq + 1, nullptr, 10);
        if (key == "exit") return 3;
        if (key == "signal") ::raise(SIGKILL);
        if (key == "hang")
            for (;;) ::pause();
        if (key == "hang-after") hang_after = true;
        if (key == "count") h.file_count = uint32_t(value);
        if (key == "size") h.block_size = uint32_t(value);
        if (key == "result") h.result = int8_t(value);
    }
    if (hang_after) {
        std::thread([h] { hand_over_to_engine(h); }).detach();
        for (;;) ::pause();
    }
    return hand_over_to_engine(h);
}
