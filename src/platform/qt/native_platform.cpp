#include "platform/qt/native_platform.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "base/sjis.h"
#include "platform/app_host.h"
#include "platform/dialogs.h"
#include "platform/fonts/freetype_font_source.h"
#include "platform/posix/host_files_posix.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process.h"
#include "platform/qt/screensaver_preview_qt.h"
#include "platform/qt/window_system_qt.h"
#include "platform/sdl/sdl_input_devices.h"

namespace vantox {

namespace {

QString from_sjis(const std::string& s) { return QString::fromStdString(sjis_to_utf8(s)); }

// Qt widgets live on the main thread; calls from the frame thread wait there for their turn.
template <class F>
void on_main_thread(F&& f) {
    if (QThread::currentThread() == qApp->thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(qApp, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
}

// The error dialog's quit button is its only way out: no close button, Escape ignored.
class ErrorDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

class QtDialogs : public Dialogs {
public:
    void message_box(const std::string& caption, const std::string& text) override {
        on_main_thread([&] {
            QMessageBox box(QMessageBox::NoIcon, caption.empty() ? QString::fromUtf8("エラー") : from_sjis(caption),
                            from_sjis(text), QMessageBox::Ok);
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            box.exec();
        });
    }

    void error_dialog(const ErrorDialogRequest& request, const std::function<void()>& on_edit) override {
        on_main_thread([&] {
            ErrorDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
        });
    }
};

class QtAppHost : public AppHost {
public:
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
        on_main_thread([&] {
            if (QScreen* s = QGuiApplication::primaryScreen()) {
                d.width = s->geometry().width();
                d.height = s->geometry().height();
                d.bits_per_pixel = s->depth();
                d.refresh_hz = int(s->refreshRate());
            }
        });
        return d;
    }

private:
    bool quit_ = false;
    int exit_code_ = 0;
};

// The POSIX facts plus what Qt knows of the screens. Qt sees only each screen's current mode.
class NativeProcessHost : public PosixProcessHost {
public:
    MachineFacts machine_facts() override {
        MachineFacts f = PosixProcessHost::machine_facts();
        on_main_thread([&] {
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
};

class QtNativePlatform : public NativePlatform {
public:
    // Tests may already run a QApplication; the program makes its own here.
    QtNativePlatform(int& argc, char** argv)
        : app_(QCoreApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv)) {
        platform.clock = &clock_;
        platform.files = &files_;
        platform.dialogs = &dialogs_;
        platform.process = &process_;
        platform.app = &host_;
        platform.windows = windows_.get();
        platform.input = &input_;
        platform.screensaver_preview = &preview_;
        platform.fonts = fonts_.get();
    }
    ~QtNativePlatform() override {
        // Threads blocked on a window call return; the widgets go before the QApplication.
        windows_->shutdown();
        windows_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
    PosixClock clock_;
    // Relative game names start from the current folder, which the entry sets to the game folder.
    PosixHostFiles files_;
    QtDialogs dialogs_;
    NativeProcessHost process_;
    QtAppHost host_;
    std::unique_ptr<QtWindowSystem> windows_ = std::make_unique<QtWindowSystem>();
    SdlInputDevices input_;
    QtScreensaverPreview preview_;
    std::unique_ptr<FontSource> fonts_ = make_freetype_font_source();
};

}  // namespace

std::unique_ptr<NativePlatform> make_native_platform(int& argc, char** argv) {
    return std::make_unique<QtNativePlatform>(argc, argv);
}

}  // namespace vantox
