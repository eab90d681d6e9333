#include "platform/qt/window_system_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPlatformSurfaceEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "base/sjis.h"
#include "platform/memory.h"
#include "platform/qt/x11_put.h"

namespace vantox {

namespace {

QString from_sjis(std::string_view s) { return QString::fromStdString(sjis_to_utf8(s)); }

// A screen point in one word, so that a reader on another thread never sees half of a move.
uint64_t pack_point(QPoint p) { return uint64_t(uint32_t(p.x())) << 32 | uint32_t(p.y()); }
QPoint unpack_point(uint64_t v) { return QPoint(int32_t(uint32_t(v >> 32)), int32_t(uint32_t(v))); }

int32_t mouse_code(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

}  // namespace

int32_t qt_key_to_virtual_key(int key, bool keypad, uint32_t native_keysym, int32_t* side) {
    if (side) *side = 0;
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period: return 110;
        case Qt::Key_Slash: return 111;
        case Qt::Key_Enter: return 13;
        default: break;  // keypad navigation keys map as their main-block twins
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    // X11 keysyms of the left and right modifier keys.
    auto pick = [&](int32_t generic, uint32_t left_sym, int32_t left_vk) {
        if (side) *side = native_keysym == left_sym + 1 ? left_vk + 1 : left_vk;
        return generic;
    };
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return pick(16, 0xFFE1, 160);
    case Qt::Key_Control: return pick(17, 0xFFE3, 162);
    case Qt::Key_Alt: return pick(18, 0xFFE9, 164);
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Help: return 47;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // Shifted digits of the US layout stay on their digit keys.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    // Punctuation keys by the US layout.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 186;
    case Qt::Key_Equal: case Qt::Key_Plus: return 187;
    case Qt::Key_Comma: case Qt::Key_Less: return 188;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 189;
    case Qt::Key_Period: case Qt::Key_Greater: return 190;
    case Qt::Key_Slash: case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash: case Qt::Key_Bar: case Qt::Key_yen: return 220;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 222;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------

GuiThreadCalls::GuiThreadCalls() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool GuiThreadCalls::call(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    auto task = std::make_shared<Task>();
    task->fn = fn;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        pending_.push_back(task);
    }
    QMetaObject::invokeMethod(this, [this] { run_pending(); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // A task that has begun runs to its end even after close(): it uses the caller's frame.
    cv_.wait(lock, [&] { return task->done || (closed_ && !task->started); });
    return task->done;
}

void GuiThreadCalls::run_pending() {
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty() || closed_) return;
            task = pending_.front();
            pending_.pop_front();
            task->started = true;
        }
        task->fn();
        {
            std::lock_guard lock(mutex_);
            task->done = true;
        }
        cv_.notify_all();
    }
}

void GuiThreadCalls::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    cv_.notify_all();
}

// ---------------------------------------------------------------------------------------------

PointerWatch::PointerWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool PointerWatch::position(int32_t& x, int32_t& y) const {
    QPoint p = unpack_point(position_.load(std::memory_order_acquire));
    x = p.x();
    y = p.y();
    return inside_.load(std::memory_order_acquire);
}

void PointerWatch::set_position(QPoint p) { position_.store(pack_point(p), std::memory_order_release); }

void PointerWatch::refresh() {
    if (QThread::currentThread() == thread()) {
        query();
        return;
    }
    // One question in flight at a time, however often the frames ask meanwhile.
    if (query_queued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            query_queued_ = false;
            query();
        },
        Qt::QueuedConnection);
}

void PointerWatch::query() {
    queries_.fetch_add(1, std::memory_order_relaxed);
    set_position(QCursor::pos());
}

void PointerWatch::leave(const QObject* window) {
    under_.erase(std::remove(under_.begin(), under_.end(), window), under_.end());
    inside_.store(!under_.empty(), std::memory_order_release);
}

// Every object of the program passes here, Qt WebEngine's own too, whose type information the
// sanitizer cannot read: its check of the dynamic type would take those live objects for bad ones.
__attribute__((no_sanitize("vptr"))) bool PointerWatch::eventFilter(QObject* watched, QEvent* e) {
    // The top-level windows see every pointer event of the program first, the menu bar's and
    // the popups' included; the widgets inside them would see them again.
    if (!watched->isWindowType()) return false;
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Move:
    case QEvent::Resize:
        // Qt's idea of where a window is can change without a move of the widget: the corners
        // are taken again whenever the pointer says where it is.
        if (on_pointer_event) on_pointer_event();
        break;
    default: break;
    }
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        set_position(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        break;
    case QEvent::Wheel: set_position(static_cast<QWheelEvent*>(e)->globalPosition().toPoint()); break;
    case QEvent::Enter:
        set_position(static_cast<QEnterEvent*>(e)->globalPosition().toPoint());
        if (std::find(under_.begin(), under_.end(), watched) == under_.end()) under_.push_back(watched);
        inside_.store(true, std::memory_order_release);
        break;
    // A window hidden, gone or blocked by a modal box gets no pointer events, whether or not the
    // pointer left it.
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::WindowBlocked: leave(watched); break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            leave(watched);
        break;
    default: break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A window-sized image, backed in one request before it is filled.
QImage black_image(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    prefault_memory(image.bits(), size_t(image.sizeInBytes()));
    image.fill(Qt::black);
    return image;
}

// Qt's connection to the X server; null on other window systems.
xcb_connection_t* x11_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window manager on Qt's X server, and whether it offers to maximize windows.
enum class WindowManager { none, without_maximize, with_maximize };

xcb_atom_t intern(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Other window systems place and maximize windows themselves, as one with a manager does.
WindowManager window_manager() {
    xcb_connection_t* c = x11_connection();
    if (!c) return WindowManager::with_maximize;
    auto ask = [c](const char* name) { return xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name); };
    xcb_intern_atom_cookie_t cookies[] = {ask("_NET_SUPPORTING_WM_CHECK"), ask("_NET_SUPPORTED"),
                                          ask("_NET_WM_STATE_MAXIMIZED_VERT"), ask("_NET_WM_STATE_MAXIMIZED_HORZ")};
    xcb_atom_t check_atom = intern(c, cookies[0]), supported = intern(c, cookies[1]);
    xcb_atom_t vert = intern(c, cookies[2]), horz = intern(c, cookies[3]);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The manager names a check window of its own on the root window; one that ended leaves the
    // name behind, its window gone.
    xcb_window_t check = XCB_WINDOW_NONE;
    if (xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check_atom, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
        if (xcb_get_property_value_length(r) == 4) std::memcpy(&check, xcb_get_property_value(r), 4);
        free(r);
    }
    if (check == XCB_WINDOW_NONE) return WindowManager::none;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, check), nullptr);
    if (!a) return WindowManager::none;
    free(a);
    bool has_vert = false, has_horz = false;
    if (xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        for (int i = 0, n = xcb_get_property_value_length(r) / 4; i < n; ++i) {
            has_vert |= atoms[i] == vert;
            has_horz |= atoms[i] == horz;
        }
        free(r);
    }
    return has_vert && has_horz ? WindowManager::with_maximize : WindowManager::without_maximize;
}

// While it lives, the X server serves Qt's connection alone: the window manager reads none of
// the states the requests sent meanwhile pass through, only the last.
class ServerHold {
public:
    explicit ServerHold(bool hold) : c_(hold ? x11_connection() : nullptr) {
        if (c_) xcb_grab_server(c_);
    }
    ~ServerHold() {
        if (!c_) return;
        xcb_ungrab_server(c_);
        xcb_flush(c_);
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

private:
    xcb_connection_t* c_;
};

// Writes the aspect ratio into the window's X11 size hints (WM_NORMAL_HINTS), keeping what Qt
// put there; 0 x 0 takes the ratio out. Nothing on other window systems or before the window
// has its X window.
void write_aspect_hint(QWidget* w, int32_t aw, int32_t ah, int32_t bar) {
    xcb_connection_t* c = w->testAttribute(Qt::WA_WState_Created) ? x11_connection() : nullptr;
    if (!c) return;
    // flags, x, y, width, height, min w/h, max w/h, increments, min aspect, max aspect, base size,
    // gravity: 18 words.
    constexpr uint32_t kWords = 18, kAspectFlag = 1u << 7, kBaseSizeFlag = 1u << 8;
    uint32_t hints[kWords] = {};
    auto win = xcb_window_t(w->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kWords), nullptr);
    if (reply) {
        if (reply->format == 32)
            std::memcpy(hints, xcb_get_property_value(reply),
                        std::min<size_t>(size_t(xcb_get_property_value_length(reply)), sizeof hints));
        free(reply);
    }
    if (aw > 0 && ah > 0) {
        hints[0] |= kAspectFlag;
        hints[11] = hints[13] = uint32_t(aw);
        hints[12] = hints[14] = uint32_t(ah);
        // The window manager takes the base size off before it keeps the ratio: the bar's
        // height, so that the client area below it keeps the game's shape.
        if (bar > 0) {
            hints[0] |= kBaseSizeFlag;
            hints[15] = 0;
            hints[16] = uint32_t(bar);
        }
    } else {
        hints[0] &= ~kAspectFlag;
        hints[11] = hints[12] = hints[13] = hints[14] = 0;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, kWords,
                        hints);
    xcb_flush(c);
}

}  // namespace

// One engine window: shows its client image and reports what the player does to it.
class GameWindow final : public QWidget {
public:
    GameWindow(QtWindowSystem& owner, const WindowParams& p) : owner_(owner), number_(p.number) {
        Qt::WindowFlags f = Qt::Window;
        if (p.flags & window_frameless) {
            f |= Qt::FramelessWindowHint;
        } else {
            f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint;
        }
        if (p.flags & window_topmost) f |= Qt::WindowStaysOnTopHint;
        if (p.flags & window_tool) f |= Qt::Tool;
        setWindowFlags(f);
        resizable_ = (p.flags & window_resizable) != 0;
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        setMouseTracking(true);
        setAcceptDrops(true);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(from_sjis(p.title));
        canvas_->image = black_image(std::max(p.client_width, 1), std::max(p.client_height, 1));
        resize_client(p.client_width, p.client_height);
        place_frame(QPoint(p.x, p.y));
        publish();
    }

    // Tells the window system what other threads read of this window without waiting.
    void publish() { owner_.publish_window(number_, mapToGlobal(QPoint(0, bar_)), isMinimized()); }

    // The engine places a window by its frame's corner, as it reads it back. Once a window
    // exists, Qt sends a move or a resize as the client area's corner (static gravity), worked
    // out from the frame it knows of: none while the window manager has not yet framed a window
    // just shown, nor when full screen has just taken the frame away, so the frame would land
    // above and left of the place. A frame's corner goes out with north-west gravity, and the
    // window manager takes it as the frame's, whatever Qt knows of the frame.
    void place_frame(QPoint at) {
        frame_at_ = at;
        frame_asked_again_ = false;
        if (QWindow* h = windowHandle(); h && testAttribute(Qt::WA_WState_Created)) {
            h->setFramePosition(at);
        } else {
            move(at);
        }
    }
    // A change of size keeps the frame's corner where it is; a maximized or full-screen window
    // is the window manager's to place.
    // Qt sends a change of size as a move of the client's corner: it first writes static gravity
    // into the size hints, then the corner, which without a frame known is the frame's. A window
    // manager that reads the hints then puts the client there, the frame above and left; the
    // frame's corner that follows, now the client's, it takes for a client moving to where it is
    // and ignores. Held through both, the X server lets it read the north-west gravity alone,
    // under which both corners are the frame's.
    // Only a frame not yet seen where the engine put it and that Qt does not know yet (a window
    // just shown, one back from full screen) is at risk. A frameless window has no frame for the
    // gravity to move, and without a window manager nothing reads the hints.
    template <typename Change>
    void keeping_frame(Change change) {
        QWindow* h = windowHandle();
        bool placed = h && testAttribute(Qt::WA_WState_Created) &&
                      !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
        QPoint at = frame_at_ ? *frame_at_ : h ? h->framePosition() : pos();
        QSize before = size();
        bool frame_unknown = placed && frame_at_ && !(windowFlags() & Qt::FramelessWindowHint) &&
                             frameGeometry() == geometry();
        ServerHold hold(frame_unknown && window_manager() != WindowManager::none);
        change();
        if (placed && size() != before) h->setFramePosition(at);
    }

    void resize_client(int32_t w, int32_t h) {
        keeping_frame([&] {
            if (resizable_) {
                resize(w, h + bar_);
            } else {
                setFixedSize(w, h + bar_);
                hold_lifted_ = false;
            }
        });
        fit_canvas();
    }

    // A window the player cannot size is held at its size by equal limits, which a window manager
    // takes to mean it cannot be maximized either. The engine maximizes it all the same, as the
    // system these games are written for does: the hold is lifted while it is maximized. Without a
    // window manager nothing would answer the request, so the window takes the work area itself.
    // False, with nothing changed, where a window manager runs that does not maximize windows.
    bool show_maximized() {
        WindowManager wm = window_manager();
        if (wm == WindowManager::without_maximize) return false;
        Qt::WindowStates s = (windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized;
        if (!(windowState() & Qt::WindowMaximized) && !maximized_by_hand_) normal_ = geometry();
        if (!resizable_) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            hold_lifted_ = true;
        }
        expect_state(s);
        maximized_by_hand_ = wm == WindowManager::none;
        // Placed first: a placement afterwards would take the state back.
        if (maximized_by_hand_) setGeometry(screen()->availableGeometry());
        setWindowState(s);
        return true;
    }
    void set_state(Qt::WindowStates s) {
        bool was_by_hand = maximized_by_hand_ && s == Qt::WindowNoState;
        expect_state(s);
        setWindowState(s);
        if (was_by_hand) {
            maximized_by_hand_ = false;
            setGeometry(normal_);
        }
        hold_again();
    }
    // Back at the size it had before it was maximized, the window is held there again.
    void hold_again() {
        if (!hold_lifted_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) ||
            size() != normal_.size())
            return;
        setFixedSize(size());
        hold_lifted_ = false;
    }

    // The client area is the widget below its menu bar: the bar lies outside it, as a menu bar
    // does on the desktops games are written for, so no row of the picture goes under the bar.
    int32_t client_height() const { return std::max(height() - bar_, 0); }
    int32_t bar_height() const { return bar_; }
    // A bar came or went: a window of its own size keeps its client area and grows or shrinks
    // by the bar; a maximized or full-screen one keeps its size and its client area changes.
    void set_bar_height(int32_t h) {
        h = std::max(h, 0);
        if (h == bar_) return;
        int32_t cw = width(), ch = client_height();
        bar_ = h;
        keeping_frame([&] { apply_limits(); });
        apply_mask();
        rewrite_aspect();
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            resize_client(cw, ch);
        } else {
            fit_canvas();
        }
        publish();
        post(WindowEventKind::size, width(), client_height());
        post(WindowEventKind::paint);
        update();
    }
    // The engine's limits are the client area's.
    void set_limits(int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h) {
        limits_ = {std::max(min_w, 0), std::max(min_h, 0), max_w, max_h};
        keeping_frame([&] { apply_limits(); });
    }
    void set_shape(const QRegion& region) {
        shape_ = region;
        shaped_ = true;
        apply_mask();
    }
    void clear_shape() {
        shaped_ = false;
        clearMask();
    }

    // Keeps the canvas the size of the client area; what was drawn stays, new parts are black.
    void fit_canvas() {
        int w = std::max(width(), 1), h = std::max(client_height(), 1);
        std::lock_guard lock(canvas_->mutex);
        QImage& image = canvas_->image;
        if (image.width() == w && image.height() == h) return;
        QImage next = black_image(w, h);
        QPainter p(&next);
        p.drawImage(0, 0, image);
        p.end();
        image = next;
    }

    // The client image, which a thread that draws a frame in place writes outside the GUI thread
    // under its lock; it outlives the widget for such a thread.
    struct Canvas {
        std::mutex mutex;
        QImage image;
    };
    std::shared_ptr<Canvas> canvas() { return canvas_; }
    void expect_state(Qt::WindowStates s) {
        requested_state_ = s;
        settle_clock_.start();
    }
    // The ratio the window manager is asked to keep; Qt rewrites the size hints whenever the
    // limits change or the window is shown, so it is written again after each.
    void set_aspect(int32_t w, int32_t h) {
        if (w == aspect_w_ && h == aspect_h_) return;
        aspect_w_ = w, aspect_h_ = h;
        write_aspect_hint(this, w, h, bar_);
    }
    void rewrite_aspect() {
        if (aspect_w_ > 0) write_aspect_hint(this, aspect_w_, aspect_h_, bar_);
    }
    // The engine showed the window: the window system may still report the state it had.
    void shown_by_engine() { settle_clock_.start(); }
    // Sends a small change of the canvas straight to the display server; false when Qt must
    // paint it. The caller holds the canvas's lock.
    bool put_direct(const QRegion& region) {
        if (!direct_.put(this, canvas_->image, region, QPoint(0, bar_))) return false;
        if (QWindow* h = windowHandle(); h && h != watched_) {
            h->installEventFilter(this);
            watched_ = h;
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Qt answers an exposure from its backing store, whose copy misses what went around
        // it: marked dirty first, the exposed window is painted from the canvas.
        if (e->type() == QEvent::Expose && watched == windowHandle() && direct_.take_bypassed()) update();
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        std::lock_guard lock(canvas_->mutex);
        // The region asked for, not the whole canvas: a frame that changed a sprite's area
        // copies that area only.
        for (const QRect& r : event->region()) {
            QRect source = r.translated(0, -bar_);
            p.drawImage(r.topLeft(), canvas_->image, source);
        }
    }
    void resizeEvent(QResizeEvent*) override {
        hold_again();
        publish();
        fit_canvas();
        post(WindowEventKind::size, width(), client_height());
        post(WindowEventKind::paint);
    }
    void moveEvent(QMoveEvent* e) override {
        // The window system reports the frame where the engine asked: Qt knows it from here on.
        // Qt's own move at the show is no report, nor one from before the frame is known (a
        // window just shown, or back from full screen), where the client's corner passes for
        // the frame's. A window manager that framed the window elsewhere, having read a size
        // change's client corner before the frame's that followed it, is asked once more.
        if (frame_at_ && e->spontaneous()) {
            bool framed = frameGeometry() != geometry();
            bool frameless = windowFlags() & Qt::FramelessWindowHint;
            if ((framed || frameless) && frameGeometry().topLeft() == *frame_at_) {
                frame_at_.reset();
            } else if (framed && !frame_asked_again_ && windowHandle()) {
                frame_asked_again_ = true;
                windowHandle()->setFramePosition(*frame_at_);
            }
        }
        publish();
        post(WindowEventKind::move, x(), y());
    }
    void showEvent(QShowEvent*) override {
        publish();
        post(WindowEventKind::paint);
        // After Qt's own hints of the show.
        QTimer::singleShot(0, this, [this] { rewrite_aspect(); });
    }
    void closeEvent(QCloseEvent* e) override {
        // The engine decides whether and how a window closes.
        e->ignore();
        if (e->spontaneous()) {
            post(WindowEventKind::sys_command, 0, 0, sc_close);
        } else {
            post(WindowEventKind::close);
        }
    }
    void changeEvent(QEvent* e) override {
        // Whatever the state change means to the engine, it is the window's state now.
        if (e->type() == QEvent::WindowStateChange) publish();
        if (e->type() == QEvent::ActivationChange) {
            post(WindowEventKind::activate, 0, 0, isActiveWindow() && !isMinimized() ? 1 : 0);
        } else if (e->type() == QEvent::WindowStateChange) {
            Qt::WindowStates s = windowState();
            // Full-screen comes and goes only at the engine's request: no system command.
            if (s != requested_state_ && !((s | requested_state_) & Qt::WindowFullScreen) && settling()) {
                // Only the player's changes count as the player's: this one is the window system
                // catching up (a window shown while it was still iconic turns iconic again a few
                // frames after its restore). Ask once more for the state the engine chose.
                QTimer::singleShot(0, this, [this] {
                    if (windowState() != requested_state_) setWindowState(requested_state_);
                });
                QWidget::changeEvent(e);
                return;
            }
            if (s != requested_state_ && !((s | requested_state_) & Qt::WindowFullScreen)) {
                // A change the player made through the frame: report it as the system command,
                // with the state it left.
                owner_.post_event(player_state_command(number_, show_state(requested_state_), show_state(s)));
            }
            requested_state_ = s;
            hold_again();
            if (s & Qt::WindowMinimized) post(WindowEventKind::activate, 0, 0, 0);
        }
        QWidget::changeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override { key(e, WindowEventKind::key_down); }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat()) key(e, WindowEventKind::key_up);
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, WindowEventKind::mouse_down); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, WindowEventKind::mouse_up); }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        post(WindowEventKind::mouse_move, pt.x(), pt.y() - bar_);
    }
    void wheelEvent(QWheelEvent* e) override {
        int delta = e->angleDelta().y();
        if (delta) post(WindowEventKind::wheel, 0, 0, delta);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        WindowEvent ev;
        ev.kind = WindowEventKind::drop;
        ev.window = number_;
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) ev.files.push_back(utf8_to_sjis(url.toLocalFile().toStdString()));
        e->acceptProposedAction();
        owner_.post_event(std::move(ev));
    }

private:
    void post(WindowEventKind kind, int32_t x = 0, int32_t y = 0, int32_t code = 0) {
        WindowEvent ev;
        ev.kind = kind;
        ev.window = number_;
        ev.x = x;
        ev.y = y;
        ev.code = code;
        owner_.post_event(std::move(ev));
    }
    static WindowShowState show_state(Qt::WindowStates s) {
        return s & Qt::WindowMinimized   ? WindowShowState::minimized
               : s & Qt::WindowMaximized ? WindowShowState::maximized
                                         : WindowShowState::normal;
    }
    void key(QKeyEvent* e, WindowEventKind kind) {
        int32_t side = 0;
        int32_t vk = qt_key_to_virtual_key(e->key(), e->modifiers() & Qt::KeypadModifier, e->nativeVirtualKey(), &side);
        if (!vk) return;
        WindowEvent ev;
        ev.kind = kind;
        ev.window = number_;
        ev.code = vk;
        ev.key_side = side;
        ev.repeat = e->isAutoRepeat();
        ev.system_key = is_system_key(vk, e->modifiers() & Qt::AltModifier);
        owner_.post_event(std::move(ev));
    }
    void mouse(QMouseEvent* e, WindowEventKind kind) {
        QPoint pt = e->position().toPoint();
        if (int32_t code = mouse_code(e->button())) post(kind, pt.x(), pt.y() - bar_, code);
    }

    void apply_limits() {
        if (!resizable_ || (windowState() & Qt::WindowFullScreen)) return;
        setMinimumSize(limits_.min_w, limits_.min_h + bar_);
        setMaximumSize(limits_.max_w > 0 ? limits_.max_w : QWIDGETSIZE_MAX,
                       limits_.max_h > 0 ? limits_.max_h + bar_ : QWIDGETSIZE_MAX);
    }
    // A shape is the picture's, so it moves down with it; the bar stays whole.
    void apply_mask() {
        if (!shaped_) return;
        QRegion region = shape_.translated(0, bar_);
        if (bar_ > 0) region += QRect(0, 0, width(), bar_);
        // An empty mask means "no mask" to Qt; a pixel outside the window hides it all instead.
        if (region.isEmpty()) region = QRegion(-2, -2, 1, 1);
        setMask(region);
    }

    QtWindowSystem& owner_;
    int32_t number_;
    bool resizable_ = false;
    int32_t bar_ = 0;  // the height of the menu bar across the top of the widget
    std::optional<QPoint> frame_at_;  // where the engine put the frame, until the window is seen there
    bool frame_asked_again_ = false;
    QRect normal_;                     // the client's place and size before it was maximized
    bool hold_lifted_ = false;         // a window held at its size is maximized, or on its way back
    bool maximized_by_hand_ = false;   // maximized with no window manager to do it
    struct {
        int32_t min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    } limits_;
    QRegion shape_;
    bool shaped_ = false;
    std::shared_ptr<Canvas> canvas_ = std::make_shared<Canvas>();
    X11Put direct_;
    QPointer<QWindow> watched_;
    bool settling() const {
        return settle_clock_.isValid() && settle_clock_.elapsed() < owner_.state_settle_ms;
    }

    Qt::WindowStates requested_state_ = Qt::WindowNoState;
    QElapsedTimer settle_clock_;  // since the engine's last state change or show
    int32_t aspect_w_ = 0, aspect_h_ = 0;
};

// ---------------------------------------------------------------------------------------------

QtWindowSystem::QtWindowSystem()
    : calls_(std::make_unique<GuiThreadCalls>()), pointer_(std::make_unique<PointerWatch>()) {
    pointer_->on_pointer_event = [this] {
        for (auto& w : windows_)
            if (w) w->publish();
    };
    calls_->call([&] { qApp->installEventFilter(pointer_.get()); });
}

QtWindowSystem::~QtWindowSystem() {
    calls_->close();
    for (auto& w : windows_) delete w.data();
}

void QtWindowSystem::publish_window(int32_t window, QPoint client_corner, bool minimized) {
    if (window < 0 || window > 3) return;
    Published& p = published_[size_t(window)];
    p.client_corner.store(pack_point(client_corner), std::memory_order_release);
    p.minimized.store(minimized, std::memory_order_release);
}

GameWindow* QtWindowSystem::find(int32_t n) { return n >= 0 && n <= 3 ? windows_[size_t(n)].data() : nullptr; }

bool QtWindowSystem::on_gui(const std::function<void()>& fn) { return calls_->call(fn); }

QWidget* QtWindowSystem::widget(int32_t window) { return find(window); }

void QtWindowSystem::set_menu_bar_height(int32_t window, int32_t height) {
    if (GameWindow* w = find(window)) w->set_bar_height(height);
}

QPoint QtWindowSystem::client_to_global(int32_t window, QPoint client) {
    GameWindow* w = find(window);
    return w ? w->mapToGlobal(client + QPoint(0, w->bar_height())) : client;
}

bool QtWindowSystem::create_window(const WindowParams& params) {
    if (params.number < 0 || params.number > 3 || params.client_width < 0 || params.client_height < 0) return false;
    bool ok = false;
    on_gui([&] {
        delete windows_[size_t(params.number)].data();
        windows_[size_t(params.number)] = new GameWindow(*this, params);
        published_[size_t(params.number)].exists.store(true, std::memory_order_release);
        ok = true;
    });
    return ok;
}

void QtWindowSystem::destroy_window(int32_t window) {
    on_gui([&] {
        if (GameWindow* w = find(window)) {
            // The engine destroys windows from its own loop, never from inside a widget's
            // event handler, so the widget can go at once.
            windows_[size_t(window)] = nullptr;
            published_[size_t(window)].exists.store(false, std::memory_order_release);
            published_[size_t(window)].minimized.store(false, std::memory_order_release);
            delete w;
        }
    });
}

bool QtWindowSystem::window_exists(int32_t window) {
    bool ok = false;
    on_gui([&] { ok = find(window) != nullptr; });
    return ok;
}

void QtWindowSystem::set_title(int32_t window, std::string_view t) {
    on_gui([&] {
        if (GameWindow* w = find(window)) w->setWindowTitle(from_sjis(t));
    });
}

void QtWindowSystem::set_visible(int32_t window, bool visible) {
    on_gui([&] {
        if (GameWindow* w = find(window)) {
            if (visible && !w->isVisible()) w->shown_by_engine();
            w->setVisible(visible);
        }
    });
}

bool QtWindowSystem::set_show_state(int32_t window, WindowShowState state) {
    bool taken = false;
    on_gui([&] {
        GameWindow* w = find(window);
        if (!w) return;
        if (state == WindowShowState::maximized) {
            taken = w->show_maximized();
            return;
        }
        w->set_state(state == WindowShowState::minimized ? Qt::WindowMinimized : Qt::WindowNoState);
        taken = true;
    });
    return taken;
}

bool QtWindowSystem::is_minimized(int32_t window) {
    if (window < 0 || window > 3) return false;
    const Published& p = published_[size_t(window)];
    return p.exists.load(std::memory_order_acquire) && p.minimized.load(std::memory_order_acquire);
}

void QtWindowSystem::set_opacity(int32_t window, int32_t opacity) {
    on_gui([&] {
        if (GameWindow* w = find(window)) w->setWindowOpacity(std::clamp(opacity, 0, 256) / 256.0);
    });
}

void QtWindowSystem::move_window(int32_t window, int32_t x, int32_t y) {
    on_gui([&] {
        if (GameWindow* w = find(window)) w->place_frame(QPoint(x, y));
    });
}

void QtWindowSystem::resize_client(int32_t window, int32_t width, int32_t height) {
    if (width < 0 || height < 0) return;
    on_gui([&] {
        if (GameWindow* w = find(window)) w->resize_client(width, height);
    });
}

bool QtWindowSystem::window_rect(int32_t window, ScreenRect& outer) {
    bool ok = false;
    on_gui([&] {
        if (GameWindow* w = find(window)) {
            QRect r = w->frameGeometry();
            outer = {r.x(), r.y(), r.width(), r.height()};
            ok = true;
        }
    });
    return ok;
}

bool QtWindowSystem::client_size(int32_t window, int32_t& width, int32_t& height) {
    bool ok = false;
    on_gui([&] {
        if (GameWindow* w = find(window)) {
            width = w->width();
            height = w->client_height();
            ok = true;
        }
    });
    return ok;
}

void QtWindowSystem::set_size_limits(int32_t window, int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h) {
    on_gui([&] {
        GameWindow* w = find(window);
        if (!w) return;
        w->set_limits(min_w, min_h, max_w, max_h);
        w->rewrite_aspect();
    });
}

void QtWindowSystem::set_aspect_hint(int32_t window, int32_t width, int32_t height) {
    on_gui([&] {
        if (GameWindow* w = find(window)) w->set_aspect(width, height);
    });
}

ScreenRect QtWindowSystem::work_area() {
    ScreenRect r;
    on_gui([&] {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect a = s->availableGeometry();
            r = {a.x(), a.y(), a.width(), a.height()};
        }
    });
    return r;
}

void QtWindowSystem::screen_at(int32_t x, int32_t y, int32_t& index, ScreenRect& geometry) {
    index = 0;
    geometry = {};
    on_gui([&] {
        QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
        if (!s) s = QGuiApplication::primaryScreen();
        if (!s) return;
        index = std::max<int32_t>(int32_t(QGuiApplication::screens().indexOf(s)), 0);
        QRect g = s->geometry();
        geometry = {g.x(), g.y(), g.width(), g.height()};
    });
}

void QtWindowSystem::set_shape(int32_t window, const std::vector<ScreenRect>& rects) {
    on_gui([&] {
        GameWindow* w = find(window);
        if (!w) return;
        QRegion region;
        for (const ScreenRect& r : rects) region += QRect(r.x, r.y, r.width, r.height);
        w->set_shape(region);
    });
}

void QtWindowSystem::clear_shape(int32_t window) {
    on_gui([&] {
        if (GameWindow* w = find(window)) w->clear_shape();
    });
}

void QtWindowSystem::blit(int32_t window, const PixelView& src, const ScreenRect& src_rect, const ScreenRect& dst_rect,
                          std::span<const ScreenRect> region) {
    on_gui([&] {
        GameWindow* w = find(window);
        if (!w) return;
        auto canvas = w->canvas();
        QRect whole(dst_rect.x, dst_rect.y, dst_rect.width, dst_rect.height);
        QRegion shown;
        {
            std::lock_guard lock(canvas->mutex);
            QImage& c = canvas->image;
            auto* pixels = reinterpret_cast<uint32_t*>(c.bits());
            if (region.empty()) {
                stretch_blit(pixels, c.width(), c.height(), src, src_rect, dst_rect);
                shown = whole;
            }
            for (const ScreenRect& r : region) {
                stretch_blit(pixels, c.width(), c.height(), src, src_rect, dst_rect, &r);
                shown += QRect(r.x, r.y, r.width, r.height).intersected(whole);
            }
            if (shown.isEmpty() || w->put_direct(shown)) return;
        }
        // Only what changed is painted and sent to the display server.
        w->update(shown.translated(0, w->bar_height()));
    });
}

bool QtWindowSystem::write_client(int32_t window, const ClientWriter& write) {
    std::shared_ptr<GameWindow::Canvas> canvas;
    on_gui([&] {
        if (GameWindow* w = find(window)) canvas = w->canvas();
    });
    if (!canvas) return false;
    bool wrote = false;
    {
        std::lock_guard lock(canvas->mutex);
        QImage& c = canvas->image;
        wrote = write(PixelTarget{c.bits(), c.width(), c.height(), int64_t(c.bytesPerLine())});
    }
    if (wrote)
        on_gui([&] {
            if (GameWindow* w = find(window)) w->update();
        });
    return wrote;
}

bool QtWindowSystem::read_client(int32_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    bool ok = false;
    on_gui([&] {
        GameWindow* w = find(window);
        if (!w) return;
        auto canvas = w->canvas();
        std::lock_guard lock(canvas->mutex);
        const QImage& c = canvas->image;
        width = std::min(w->width(), c.width());
        height = std::min(w->client_height(), c.height());
        pixels.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width)], c.constScanLine(y), size_t(width) * 4);
        ok = true;
    });
    return ok;
}

void QtWindowSystem::cursor_position(int32_t window, int32_t& x, int32_t& y) {
    if (!pointer_->position(x, y)) {
        // Over no window of ours no pointer event tells where the pointer went.
        pointer_->refresh();
        pointer_->position(x, y);
    }
    screen_to_client(window, x, y);
}

void QtWindowSystem::screen_to_client(int32_t window, int32_t& x, int32_t& y) {
    if (window < 0 || window > 3) return;
    const Published& p = published_[size_t(window)];
    if (!p.exists.load(std::memory_order_acquire)) return;
    QPoint corner = unpack_point(p.client_corner.load(std::memory_order_acquire));
    x -= corner.x();
    y -= corner.y();
}

void QtWindowSystem::start_system_move(int32_t window) {
    on_gui([&] {
        GameWindow* w = find(window);
        if (w && w->windowHandle()) w->windowHandle()->startSystemMove();
    });
}

void QtWindowSystem::raise_window(int32_t window) {
    on_gui([&] {
        if (GameWindow* w = find(window)) {
            w->raise();
            w->activateWindow();
        }
    });
}

bool QtWindowSystem::ask_yes_no(int32_t window, std::string_view text, std::string_view caption) {
    bool yes = false;
    on_gui([&] {
        yes = QMessageBox::question(find(window), from_sjis(caption), from_sjis(text),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

void QtWindowSystem::process_events() {
    if (QThread::currentThread() == calls_->thread()) QCoreApplication::processEvents();
}

void QtWindowSystem::post_event(WindowEvent event) {
    std::lock_guard lock(events_mutex_);
    events_.push_back(std::move(event));
}

void QtWindowSystem::take_events(std::vector<WindowEvent>& out) {
    std::lock_guard lock(events_mutex_);
    for (auto& e : events_) out.push_back(std::move(e));
    events_.clear();
}

void QtWindowSystem::shutdown() { calls_->close(); }

}  // namespace vantox
