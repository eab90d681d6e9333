#pragma once
// Menus on Qt Widgets: a QMenuBar across the top of an engine window, above its client area
// (or of the menu host, a frameless strip at the screen's top-left corner), QMenu popups run
// modally, and the tray icon through QSystemTrayIcon where the desktop has a tray.

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>

#include "platform/menu_host.h"

class QMenuBar;
class QSystemTrayIcon;
class QWidget;

namespace vantox {

class QtWindowSystem;

class QtMenuHost final : public MenuHost {
public:
    explicit QtMenuHost(QtWindowSystem& windows);
    ~QtMenuHost() override;

    void set_menu_bar(int32_t window, const MenuSet* set) override;
    void create_menu_host(int32_t width) override;
    int32_t menu_bar_height() override;
    void show_menu_host(bool shown) override;
    void destroy_menu_host() override;
    int64_t track_popup(const MenuSet& set, int32_t index, int32_t x, int32_t y,
                         const std::function<bool()>& while_open) override;
    bool show_tray_icon(std::string_view sjis_tip, const PixelView* image) override;
    void remove_tray_icon() override;

    // For tests: the bar of window 0..3 or of the menu host, the host and the tray icon.
    QMenuBar* menu_bar(int32_t window);
    QWidget* host_widget() { return host_.data(); }
    QSystemTrayIcon* tray_icon() { return tray_.get(); }

private:
    bool on_gui(const std::function<void()>& fn);
    int32_t measured_bar_height();  // on the GUI thread; measured once
    static size_t slot(int32_t window) { return window == menu_host_window ? 4 : size_t(window & 3); }

    QtWindowSystem& windows_;
    std::array<QPointer<QMenuBar>, 5> bars_;
    QPointer<QWidget> host_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QObject> bar_fitter_;
    int32_t bar_height_ = 0;
};

}  // namespace vantox
