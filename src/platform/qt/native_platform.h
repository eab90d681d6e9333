#pragma once
// The program's platform: Qt for the windows and boxes, POSIX for the rest. Owns the
// QApplication, so it must be made first and destroyed last on the main thread.
#include <memory>

#include "platform/platform.h"

namespace vantox {

class NativePlatform {
public:
    virtual ~NativePlatform() = default;
    Platform platform;
};

// argc must outlive the platform (Qt keeps a reference to it).
std::unique_ptr<NativePlatform> make_native_platform(int& argc, char** argv);

}  // namespace vantox
