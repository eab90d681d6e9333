#include "platform/qt/menu_host_qt.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "base/sjis.h"
#include "platform/qt/window_system_qt.h"

namespace vantox {

namespace {

constexpr int kPumpIntervalMs = 10;

QString from_sjis(std::string_view s) { return QString::fromStdString(sjis_to_utf8(s)); }

// Fills a QMenu or QMenuBar with menus[index] of the set. `wire` sees every command item.
template <class Menu>
void fill_menu(Menu* menu, const MenuSet& set, int32_t index, const std::function<void(QAction*)>& wire) {
    for (const MenuEntry& entry : set.menus[size_t(index)]) {
        if (entry.text.empty()) {
            menu->addSeparator();
            continue;
        }
        QString text = from_sjis(entry.text);
        // Submenus always come after their parent in a built set; anything else is ignored,
        // so a malformed set cannot loop.
        if (entry.submenu > index && size_t(entry.submenu) < set.menus.size()) {
            auto* sub = new QMenu(text, menu);
            fill_menu(sub, set, entry.submenu, wire);
            QAction* a = menu->addMenu(sub);
            a->setEnabled(entry.enabled);
            continue;
        }
        QAction* a = menu->addAction(text);
        a->setData(QVariant::fromValue(qlonglong(entry.id)));
        a->setEnabled(entry.enabled);
        if (entry.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (wire) wire(a);
    }
}

// Keeps each bar as wide as the window it lies on.
class BarFitter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(watched))
                if (auto* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
                    bar->resize(w->width(), bar->sizeHint().height());
        return false;
    }
};

// A standard icon that asks its style only when first drawn. Reading a style's icon files makes
// Qt load every image-format plug-in installed, to ask each whether it reads them; a menu bar
// takes its overflow button's icon when it is made, on the way to the first frame, though the
// button shows only when the menus do not fit.
class DeferredStandardIcon final : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new DeferredStandardIcon(style_, which_); }

private:
    const QIcon& icon() {
        if (!read_) icon_ = style_->standardIcon(which_);
        read_ = true;
        return icon_;
    }
    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool read_ = false;
};

// The application's style, for the menu bars: the platform's own, but Alt alone must not take
// the keyboard to a bar (the game reads Alt, the arrows and Enter itself; Alt with a letter
// still opens the menu the letter marks), and the overflow button's icon is read when drawn.
class MenuBarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

int32_t bar_height() {
    QMenuBar probe;
    probe.addAction(QStringLiteral("M"));
    return probe.sizeHint().height();
}

}  // namespace

QtMenuHost::QtMenuHost(QtWindowSystem& windows) : windows_(windows), bar_fitter_(std::make_unique<BarFitter>()) {
    // Every bar sits in its window. Without this each QMenuBar made, even one then kept in its
    // window, first asks the desktop's session bus for a global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // For every bar from its construction on: a bar given a style later reads its icon again.
    QApplication::setStyle(new MenuBarStyle);
}

QtMenuHost::~QtMenuHost() {
    // Made and destroyed on the GUI thread, with the window system still there.
    for (auto& b : bars_) delete b.data();
    delete host_.data();
    tray_.reset();
}

bool QtMenuHost::on_gui(const std::function<void()>& fn) { return windows_.gui_calls().call(fn); }

QMenuBar* QtMenuHost::menu_bar(int32_t window) { return bars_[slot(window)].data(); }

void QtMenuHost::set_menu_bar(int32_t window, const MenuSet* set) {
    if (window != menu_host_window && (window < 0 || window > 3)) return;
    on_gui([&] {
        delete bars_[slot(window)].data();
        bars_[slot(window)] = nullptr;
        QWidget* parent = window == menu_host_window ? host_.data() : windows_.widget(window);
        if (!set || set->menus.empty() || !parent) {
            if (window != menu_host_window) windows_.set_menu_bar_height(window, 0);
            return;
        }
        auto* bar = new QMenuBar(parent);
        bar->setNativeMenuBar(false);
        int32_t number = window == menu_host_window ? 0 : window;
        fill_menu(bar, *set, 0, [this, number](QAction* a) {
            QObject::connect(a, &QAction::triggered, [this, number, a] {
                WindowEvent ev;
                ev.kind = WindowEventKind::menu_command;
                ev.window = number;
                ev.id = a->data().toLongLong();
                windows_.post_event(std::move(ev));
            });
        });
        bar->setGeometry(0, 0, parent->width(), bar->sizeHint().height());
        parent->installEventFilter(bar_fitter_.get());
        bar->show();
        bars_[slot(window)] = bar;
        // The bar is the window's, not the picture's: the client area begins under it.
        if (window != menu_host_window) windows_.set_menu_bar_height(window, bar->height());
    });
}

// The host is made at start and shown only in full screen: its height waits for the first
// show, as measuring a bar loads the desktop's fonts, the style's icons and Qt's image plugins.
void QtMenuHost::create_menu_host(int32_t width) {
    on_gui([&] {
        delete host_.data();
        host_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        host_->setWindowTitle(QStringLiteral("vtMncl"));
        host_->setGeometry(0, 0, std::max(width, 1), std::max(bar_height_, 1));
    });
}

int32_t QtMenuHost::menu_bar_height() {
    int32_t height = 0;
    on_gui([&] { height = measured_bar_height(); });
    return height;
}

int32_t QtMenuHost::measured_bar_height() {
    if (!bar_height_) bar_height_ = bar_height();
    return bar_height_;
}

void QtMenuHost::show_menu_host(bool shown) {
    on_gui([&] {
        if (!host_) return;
        if (shown) host_->resize(host_->width(), measured_bar_height());
        host_->setVisible(shown);
        if (shown) host_->raise();
    });
}

void QtMenuHost::destroy_menu_host() {
    on_gui([&] {
        delete host_.data();
        host_ = nullptr;
    });
}

int64_t QtMenuHost::track_popup(const MenuSet& set, int32_t index, int32_t x, int32_t y,
                                 const std::function<bool()>& while_open) {
    if (index < 0 || size_t(index) >= set.menus.size()) return 0;
    int64_t chosen = 0;
    on_gui([&] {
        QMenu menu;
        fill_menu(&menu, set, index, nullptr);
        QTimer pump;
        QObject::connect(&pump, &QTimer::timeout, [&] {
            if (while_open && !while_open()) menu.close();
        });
        pump.start(kPumpIntervalMs);
        if (QAction* a = menu.exec(QPoint(x, y))) chosen = a->data().toLongLong();
    });
    return chosen;
}

bool QtMenuHost::show_tray_icon(std::string_view sjis_tip, const PixelView* image) {
    bool ok = false;
    on_gui([&] {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        if (!tray_) {
            tray_ = std::make_unique<QSystemTrayIcon>();
            QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
                int32_t code = r == QSystemTrayIcon::Trigger       ? tray_left_down
                               : r == QSystemTrayIcon::DoubleClick ? tray_left_double
                               : r == QSystemTrayIcon::Context     ? tray_right_up
                                                                   : 0;
                if (!code) return;
                WindowEvent ev;
                ev.kind = WindowEventKind::tray;
                ev.window = 0;
                ev.code = code;
                windows_.post_event(std::move(ev));
            });
        }
        QIcon icon;
        if (image && image->pixels && image->width > 0 && image->height > 0) {
            // B, G, R, A bytes are ARGB32 words on a little-endian machine.
            QImage img(image->width, image->height, QImage::Format_ARGB32);
            for (int32_t row = 0; row < image->height; ++row)
                std::memcpy(img.scanLine(row), image->pixels + row * image->stride, size_t(image->width) * 4);
            icon = QIcon(QPixmap::fromImage(img));
        } else {
            icon = QApplication::windowIcon();
            if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        }
        tray_->setIcon(icon);
        tray_->setToolTip(from_sjis(sjis_tip));
        tray_->show();
        ok = true;
    });
    return ok;
}

void QtMenuHost::remove_tray_icon() {
    on_gui([&] {
        if (tray_) tray_->hide();
    });
}

}  // namespace vantox
