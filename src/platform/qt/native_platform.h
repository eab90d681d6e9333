#pragma once
// The program's platform: Qt for the windows and boxes, SDL for the joysticks, POSIX for the
// rest, and the termination signals taken as a request to quit. Owns the QApplication, so it
// must be made first and destroyed last on the main thread.
#include <memory>

#include "platform/platform.h"

namespace vantox {

class NativePlatform {
public:
    virtual ~NativePlatform() = default;
    Platform platform;
};

// argc must outlive the platform (Qt keeps a reference to it). Null, after telling the user on
// stderr, when no display can be found for the windowing platform Qt would start.
std::unique_ptr<NativePlatform> make_native_platform(int& argc, char** argv);
// The exit status of a start without a display.
constexpr int kNoDisplayExitCode = 1;

}  // namespace vantox
