#pragma once
// What the engine needs of the machine, one service per header in this folder. A backend
// fills a Platform with its services: the native one (Qt, SDL, POSIX) for the program, the
// headless one (src/platform/headless) for tests. Engine code sees only these interfaces.

namespace vantox {

class Clock;
class HostFiles;
class Dialogs;
class ProcessHost;
class WindowSystem;
class AudioDevice;
class InputDevices;
class AppHost;
class ScreensaverPreview;
class FontSource;
class MenuHost;
class SharedMemory;
class GpuHost;
class FlashHost;

struct Platform {
    Clock* clock = nullptr;
    HostFiles* files = nullptr;
    Dialogs* dialogs = nullptr;
    ProcessHost* process = nullptr;
    WindowSystem* windows = nullptr;
    AudioDevice* audio = nullptr;
    InputDevices* input = nullptr;
    AppHost* app = nullptr;
    ScreensaverPreview* screensaver_preview = nullptr;
    FontSource* fonts = nullptr;
    MenuHost* menus = nullptr;
    SharedMemory* shared_memory = nullptr;
    GpuHost* gpu = nullptr;  // none: no GPU path, drawing stays on the CPU
    FlashHost* flash = nullptr;  // none: no Flash player on this machine
};

}  // namespace vantox
