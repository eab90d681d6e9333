#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/session_bus.h"

namespace vantox {
namespace session_bus_test {
namespace {

namespace fs = std::filesystem;

// A bus is reachable when the environment names one, when the user's runtime folder holds
// one, or when a launcher could be run; only with none of these is it given up. A launcher in
// the system's own folders would be found whatever the search path says, so the cases that
// expect none are skipped where one is installed.
TEST(SessionBus, GivenUpOnlyWithNoAddressNoUserBusAndNoLauncher) {
    const fs::path root = fs::temp_directory_path() / ("vantox-bus-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path empty = root / "empty", runtime = root / "runtime", tools = root / "tools", other = root / "other";
    for (const fs::path& p : {empty, runtime, tools, other}) fs::create_directories(p);
    std::ofstream(runtime / "bus").put('\n');
    // A file of that name that cannot be run is no launcher.
    std::ofstream(other / "dbus-launch").put('\n');
    const fs::path launcher = tools / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\n";
    fs::permissions(launcher, fs::perms::owner_all);

    const bool system_launcher = session_bus_reachable(nullptr, nullptr, "");
    const std::string none = empty.string() + ":" + other.string();
    const std::string with_tools = other.string() + "::" + tools.string();
    struct Case {
        const char* address;
        std::string runtime, path;
        bool reachable;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", none, true},
        {"", "", none, true},  // set, even empty: libdbus's to judge
        {nullptr, runtime.string(), none, true},
        {nullptr, empty.string(), with_tools, true},
        {nullptr, empty.string(), none, false},
        {nullptr, "", none, false},
    };
    for (const Case& c : cases) {
        if (!c.reachable && system_launcher) continue;
        EXPECT_EQ(session_bus_reachable(c.address, c.runtime.empty() ? nullptr : c.runtime.c_str(), c.path.c_str()),
                  c.reachable)
            << (c.address ? c.address : "(unset)") << " | " << c.runtime << " | " << c.path;
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace session_bus_test
}  // namespace vantox
