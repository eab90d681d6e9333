#include "platform/qt/native_platform.h"
#include "platform/qt/gpu_device_gl.h"
#include "platform/qt/flash_host_qt.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <png.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/owned_thread.h"
#include "base/sjis.h"
#include "platform/app_host.h"
#include "platform/dialogs.h"
#include "platform/fonts/freetype_font_source.h"
#include "platform/posix/host_files_posix.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/quit_signals.h"
#include "platform/posix/session_bus.h"
#include "platform/posix/shared_memory_posix.h"
#include "platform/qt/menu_host_qt.h"
#include "platform/qt/screensaver_inhibit_qt.h"
#include "platform/qt/screensaver_preview_qt.h"
#include "platform/qt/system_dialogs_qt.h"
#include "platform/qt/window_system_qt.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_input_devices.h"

// The icon is compiled into this static library; its registration must be asked for by name,
// outside any namespace, or the linker leaves it out.
static void init_program_icon_resource() { Q_INIT_RESOURCE(vantox); }

namespace vantox {

namespace {

QString from_sjis(const std::string& s) { return QString::fromStdString(sjis_to_utf8(s)); }

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The program's icon, read with libpng: Qt's own reader first loads every image-format plug-in
// installed to ask each whether it reads the file, on the way to the first frame.
QIcon program_icon() {
    QFile file(QStringLiteral(":/vantox/icon.png"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size()))) return {};
    png.format = PNG_FORMAT_RGBA;
    QImage image(int(png.width), int(png.height), QImage::Format_RGBA8888);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return QIcon(QPixmap::fromImage(image));
}

// The connection that found the X server, kept until Qt has its own: an X server whose last
// client leaves resets itself, and Qt's connection would wait for that reset.
struct DisplayProbe {
    xcb_connection_t* connection = nullptr;
    ~DisplayProbe() {
        if (connection) xcb_disconnect(connection);
    }
};

// Whether Qt will find a display, asked before it is started: without one it aborts with a
// text that blames the installation. Platforms other than the windowing ones (offscreen,
// minimal, vnc, ...) need none.
bool display_reachable(DisplayProbe& probe) {
    std::string qpa = environment("QT_QPA_PLATFORM");
    std::string first = qpa.substr(0, qpa.find_first_of(";:"));
    bool wayland = !environment("WAYLAND_DISPLAY").empty();
    if (first.rfind("wayland", 0) == 0) return wayland;
    if (!first.empty() && first != "xcb") return true;
    if (first.empty() && wayland) return true;
    if (environment("DISPLAY").empty()) return false;
    probe.connection = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(probe.connection) == 0;
}

constexpr const char* kNoDisplayText =
    "vantox: no display was found: DISPLAY (X11) or WAYLAND_DISPLAY is not set, or its server "
    "cannot be reached.\n"
    "To run without a display, start it with QT_QPA_PLATFORM=offscreen, e.g.\n"
    "    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ./vantox\n";

// Qt's fatal messages while its platform plugin starts (a display that went away between the
// check and the start) end the process with the same plain text instead of an abort.
QtMessageHandler qt_handler_before_start = nullptr;
void on_qt_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayText, stderr);
        std::_Exit(kNoDisplayExitCode);
    }
    if (qt_handler_before_start) {
        qt_handler_before_start(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

// Ends every dialog that is open, modal loops included, as its quit or "no" button would: the
// system asked the program to end, and the engine's loop must get its turn to do so.
void end_open_dialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
    // An open popup menu is a modal loop too.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// The error dialog's quit button is its only way out: no close button, Escape ignored.
class ErrorDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

// Every call reaches the widgets through the window system's GUI-thread calls, which shutdown
// releases: a frame thread waiting for a box then returns as if it was closed.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QtWindowSystem& windows) : windows_(windows), gui_(windows.gui_calls()) {}
    void message_box(const std::string& caption, const std::string& text) override {
        gui_.call([&] {
            QMessageBox box(QMessageBox::NoIcon, caption.empty() ? QString::fromUtf8("エラー") : from_sjis(caption),
                            from_sjis(text), QMessageBox::Ok);
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            box.exec();
        });
    }

    void error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) override {
        gui_.call([&] {
            // Centred on window 0 and kept above it; on the heap, as the owner takes it along
            // should it go while the dialog is open.
            QPointer<ErrorDialog> guard = new ErrorDialog(qt_dialog_owner(windows_, request.has_owner),
                                                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            ErrorDialog& dialog = *guard;
            dialog.setWindowTitle(from_sjis(request.title));
            auto* text = new QPlainTextEdit(from_sjis(request.text));
            text->setReadOnly(true);
            auto* edit = new QPushButton(QString::fromUtf8("編集(&E)"));
            auto* quit = new QPushButton(QString::fromUtf8("終了(&X)"));
            auto* buttons = new QHBoxLayout;
            buttons->addStretch();
            buttons->addWidget(edit);
            buttons->addWidget(quit);
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(text);
            layout->addLayout(buttons);
            QObject::connect(quit, &QPushButton::clicked, &dialog, &QDialog::accept);
            QObject::connect(edit, &QPushButton::clicked, [&] { on_edit(); });
            QPushButton* focus = quit;
            switch (request.edit_button) {
            case ErrorDialogRequest::EditButton::Absent: edit->hide(); break;
            case ErrorDialogRequest::EditButton::Disabled: edit->setEnabled(false); break;
            case ErrorDialogRequest::EditButton::Enabled: focus = edit; break;
            }
            focus->setDefault(true);
            focus->setFocus();
            dialog.resize(400, 360);
            dialog.exec();
            delete guard.data();
        });
    }

    MessageBoxAnswer ask(const MessageBoxRequest& request) override { return qt_ask(windows_, request); }
    bool input_text(const InputDialogRequest& request, std::string& text) override {
        return qt_input_text(windows_, request, text);
    }
    bool clipboard_text(std::string& text) override { return qt_clipboard_text(gui_, text); }
    void set_clipboard_text(const std::string& text) override { qt_set_clipboard_text(gui_, text); }

private:
    QtWindowSystem& windows_;
    GuiThreadCalls& gui_;
};

class QtAppHost : public AppHost {
public:
    explicit QtAppHost(GuiThreadCalls& gui) : gui_(gui) {}
    ~QtAppHost() override { inhibitor_.reset(); }
    bool pump_events() override {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        bool quit = quit_;
        quit_ = false;
        return quit;
    }
    void post_quit(int code) override {
        QMetaObject::invokeMethod(
            qApp, [this, code] { quit_ = true; exit_code_ = code; }, Qt::QueuedConnection);
    }
    int exit_code() const override { return exit_code_; }
    DesktopInfo desktop() override {
        DesktopInfo d;
        gui_.call([&] {
            if (QScreen* s = QGuiApplication::primaryScreen()) {
                d.width = s->geometry().width();
                d.height = s->geometry().height();
                d.bits_per_pixel = s->depth();
                d.refresh_hz = int(s->refreshRate());
            }
        });
        return d;
    }
    bool take_quit_request() override { return quit_signals::take(); }
    void set_quit_interrupt(std::function<void()> interrupt) override {
        quit_signals::set_interrupt(std::move(interrupt));
    }
    void inhibit_screensaver(bool on) override {
        gui_.call([&] {
            // The session bus is reached only once a game first asks: most never do.
            if (!inhibitor_ && !on) return;
            if (!inhibitor_) inhibitor_ = std::make_unique<ScreensaverInhibitor>(QDBusConnection::sessionBus());
            inhibitor_->set_inhibited(on);
        });
    }

private:
    GuiThreadCalls& gui_;
    std::unique_ptr<ScreensaverInhibitor> inhibitor_;
    bool quit_ = false;
    int exit_code_ = 0;
};

// The POSIX facts plus what Qt knows of the screens and what SDL knows of the sound devices. Qt
// sees only each screen's current mode, so the display modes are those.
class NativeProcessHost : public PosixProcessHost {
public:
    explicit NativeProcessHost(GuiThreadCalls& gui) : gui_(gui) {}
    MachineFacts machine_facts() override {
        MachineFacts f = PosixProcessHost::machine_facts();
        f.audio_outputs = sdl_audio_device_facts(false);
        f.audio_inputs = sdl_audio_device_facts(true);
        gui_.call([&] {
            QScreen* primary = QGuiApplication::primaryScreen();
            for (QScreen* s : QGuiApplication::screens()) {
                f.screens.push_back({s->name().toStdString(),
                                     (s->manufacturer() + " " + s->model()).trimmed().toStdString(), s == primary});
                f.display_modes.push_back(
                    {s->geometry().width(), s->geometry().height(), s->depth(), int(s->refreshRate())});
            }
        });
        return f;
    }

private:
    GuiThreadCalls& gui_;
};

class QtNativePlatform : public NativePlatform {
public:
    // Tests may already run a QApplication; the program makes its own here.
    // signals_installed: the quit signals were installed before the platform started.
    QtNativePlatform(int& argc, char** argv, bool signals_installed)
        : signals_installed_(signals_installed),
          app_(make_app(argc, argv)),
          windows_(std::make_unique<QtWindowSystem>()),
          menus_(std::make_unique<QtMenuHost>(*windows_)),
          dialogs_(*windows_),
          process_(windows_->gui_calls()),
          host_(windows_->gui_calls()),
          gpu_(windows_.get(), &windows_->gui_calls()) {
        connect_session_bus();
        // Every window, box and the tray icon take the program's own icon.
        init_program_icon_resource();
        QApplication::setWindowIcon(program_icon());
        platform.clock = &clock_;
        platform.files = &files_;
        platform.dialogs = &dialogs_;
        platform.process = &process_;
        platform.app = &host_;
        platform.windows = windows_.get();
        platform.input = &input_;
        platform.audio = &audio_;
        platform.screensaver_preview = &preview_;
        platform.fonts = fonts_.get();
        platform.menus = menus_.get();
        platform.shared_memory = &shared_memory_;
        platform.gpu = &gpu_;
        platform.flash = flash_.get();
        if (signals_installed_) {
            // A signal that came while the platform started is counted already and wakes it now.
            signal_notifier_ = std::make_unique<QSocketNotifier>(quit_signals::wake_fd(), QSocketNotifier::Read);
            QObject::connect(signal_notifier_.get(), &QSocketNotifier::activated, [] {
                quit_signals::drain();
                end_open_dialogs();
            });
        }
    }
    ~QtNativePlatform() override {
        flash_.reset();  // its widgets are children of window 0
        signal_notifier_.reset();
        if (signals_installed_) quit_signals::uninstall();
        // Threads blocked on a window call return; the widgets go before the QApplication.
        windows_->shutdown();
        menus_.reset();
        windows_.reset();
    }

private:
    static std::unique_ptr<QApplication> make_app(int& argc, char** argv) {
        if (QCoreApplication::instance()) return nullptr;
        qt_handler_before_start = qInstallMessageHandler(on_qt_start_message);
        auto app = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(qt_handler_before_start);
        return app;
    }

    // Qt's accessibility connects to the session bus when the first window shows. Where no bus
    // address is set, that connection forks to launch one, and every page the process then has
    // is write-protected: the first frame's writes to the canvas, the frame and the layers each
    // take a fault, a copy while the child lives. Asked here, on a thread of its own, the fork
    // comes while the process is small, and the show finds the connection made.
    void connect_session_bus() {
        QString name = QGuiApplication::platformName();
        if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")))
            session_bus_.start([] { QDBusConnection::sessionBus(); });
    }

    // The font source and the joysticks each start a thread of their own that works while the
    // window system and the engine start, both before Qt. SDL's start asks for the session bus,
    // which where none is set forks a launcher: begun first, the fork comes before the engine
    // has made its frame and canvas, which a later fork would leave copy-on-write.
    bool signals_installed_ = false;
    std::unique_ptr<FontSource> fonts_ = make_freetype_font_source();
    SdlInputDevices input_;
    std::unique_ptr<QApplication> app_;
    OwnedThread session_bus_;  // joined before the QApplication goes
    std::unique_ptr<QtWindowSystem> windows_;
    std::unique_ptr<QtMenuHost> menus_;
    PosixClock clock_;
    // Relative game names start from the current folder, which the entry sets to the game folder.
    PosixHostFiles files_;
    QtDialogs dialogs_;
    NativeProcessHost process_;
    QtAppHost host_;
    SdlAudioDevice audio_;
    QtScreensaverPreview preview_;
    PosixSharedMemory shared_memory_;
    QtGpuHost gpu_;
    std::unique_ptr<FlashHost> flash_ = make_qt_flash_host(*windows_);
    std::unique_ptr<QSocketNotifier> signal_notifier_;
};

}  // namespace

std::unique_ptr<NativePlatform> make_native_platform(int& argc, char** argv) {
    // First of all, so that a quit asked for while the display is reached and Qt, the fonts
    // and the devices start is the engine's quiet quit, not the signal's default end.
    const bool signals_installed = quit_signals::install();
    DisplayProbe probe;
    if (!QCoreApplication::instance() && !display_reachable(probe)) {
        std::fputs(kNoDisplayText, stderr);
        if (signals_installed) quit_signals::uninstall();
        return nullptr;
    }
    // The code page converters load their modules now, before the platform starts threads that
    // load libraries (the joysticks'): a module loaded under glibc's conversion lock while
    // another thread runs library constructors under the loader's lock could hang both.
    open_code_page_converters();
    forgo_unreachable_session_bus();
    return std::make_unique<QtNativePlatform>(argc, argv, signals_installed);
}

}  // namespace vantox
