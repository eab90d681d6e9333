#pragma once
// The Flash player lives in a module of its own (libvantox_flash.so), loaded on the first Flash
// command: Qt WebEngine and its hundred-odd libraries are then loaded only by games that play
// Flash, and its start-up (a shared OpenGL context made as the application starts) is paid
// only then. The module gets what it needs of the program here, so it links Qt alone.
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace vantox {

class FlashHost;

struct FlashModuleSeam {
    // Runs fn on the GUI thread and waits for it; false once the windows are shut down.
    std::function<bool(const std::function<void()>&)> on_gui;
    // Window 0's widget, or null (GUI thread only).
    std::function<QWidget*()> window0;
    std::string (*to_utf8)(std::string_view sjis) = nullptr;
    std::string (*to_sjis)(std::string_view utf8) = nullptr;
};

// The module's one entry: a new host, owned by the caller. The seam must outlive it.
using MakeFlashHostFn = FlashHost* (*)(const FlashModuleSeam& seam);
inline constexpr const char* kFlashModuleEntry = "vantox_make_flash_host";
inline constexpr const char* kFlashModuleFile = "libvantox_flash.so";

}  // namespace vantox
