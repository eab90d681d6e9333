// The Flash host the program links: it loads the player's module (flash_module.h) on the first
// command that needs the player, on the GUI thread, and hands every call on to it. A module or
// library that cannot be loaded makes the player missing, as a build without Qt WebEngine does.
#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <string>

#include "base/sjis.h"
#include "platform/module_loader.h"
#include "platform/qt/flash_host_qt.h"
#include "platform/qt/flash_module.h"
#include "platform/qt/window_system_qt.h"

#ifndef VANTOX_FLASH_MODULE_BUILT
#define VANTOX_FLASH_MODULE_BUILT ""
#endif

namespace vantox {

namespace {

MakeFlashHostFn load_module() {
    std::string error;
    void* entry = load_module_entry(kFlashModuleFile, VANTOX_FLASH_MODULE_BUILT, kFlashModuleEntry, error);
    // A module that is there but cannot load (WebEngine removed since) is worth a line.
    if (!entry && error.find("is not installed") == std::string::npos)
        std::fprintf(stderr, "vantox: the Flash player cannot be loaded: %s\n", error.c_str());
    return reinterpret_cast<MakeFlashHostFn>(entry);
}

class ModuleFlashHost final : public FlashHost {
public:
    explicit ModuleFlashHost(QtWindowSystem& windows) : windows_(windows) {
        seam_.on_gui = [this](const std::function<void()>& fn) { return windows_.gui_calls().call(fn); };
        seam_.window0 = [this] { return windows_.widget(0); };
        seam_.to_utf8 = sjis_to_utf8;
        seam_.to_sjis = utf8_to_sjis;
    }

    bool create_window(int32_t x, int32_t y, int32_t width, int32_t height) override {
        FlashHost* h = host();
        return h && h->create_window(x, y, width, height);
    }
    void destroy_window() override {
        if (FlashHost* h = loaded()) h->destroy_window();
    }
    bool load_player() override {
        FlashHost* h = host();
        return h && h->load_player();
    }
    int32_t create_control(const FlashMovie& movie) override {
        FlashHost* h = host();
        return h ? h->create_control(movie) : -1;
    }
    void release_control() override {
        if (FlashHost* h = loaded()) h->release_control();
    }
    bool playing() override {
        FlashHost* h = loaded();
        return h && h->playing();
    }
    int32_t current_frame() override {
        FlashHost* h = loaded();
        return h ? h->current_frame() : 0;
    }
    bool root_variable(const std::string& name, std::string& text) override {
        FlashHost* h = loaded();
        return h && h->root_variable(name, text);
    }

private:
    FlashHost* loaded() {
        std::lock_guard g(mutex_);
        return host_.get();
    }

    // The module once, on the GUI thread: Qt WebEngine starts there. WebEngine asks for
    // OpenGL contexts shared across the application, which Qt otherwise wants set before the
    // application starts; the global context itself is made by WebEngine as it loads.
    FlashHost* host() {
        std::lock_guard g(mutex_);
        if (!tried_) {
            tried_ = true;
            windows_.gui_calls().call([this] {
                QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
                if (MakeFlashHostFn make = load_module()) host_.reset(make(seam_));
            });
        }
        return host_.get();
    }

    QtWindowSystem& windows_;
    FlashModuleSeam seam_;
    std::mutex mutex_;
    bool tried_ = false;
    std::unique_ptr<FlashHost> host_;
};

}  // namespace

std::unique_ptr<FlashHost> make_qt_flash_host(QtWindowSystem& windows) {
    return std::make_unique<ModuleFlashHost>(windows);
}

}  // namespace vantox
