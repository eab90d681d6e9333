#include "platform/qt/native_platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "base/sjis.h"
#include "platform/app_host.h"
#include "platform/dialogs.h"
#include "platform/posix/host_files_posix.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process.h"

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

class MainWindow : public QWidget {
public:
    std::function<void()> on_close;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The engine decides when the window really goes (it destroys it on its way out).
        event->ignore();
        if (on_close) on_close();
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
    bool create_main_window(const std::string& caption, int width, int height,
                            std::function<void()> on_close) override {
        on_main_thread([&] {
            window_ = std::make_unique<MainWindow>();
            window_->on_close = std::move(on_close);
            window_->setWindowTitle(from_sjis(caption));
            window_->resize(width, height);
        });
        return true;
    }
    bool main_window_exists() const override { return window_ != nullptr; }
    void show_main_window() override {
        on_main_thread([&] { if (window_) window_->show(); });
    }
    void raise_main_window() override {
        on_main_thread([&] {
            if (!window_) return;
            if (window_->isMinimized()) window_->showNormal();
            window_->raise();
            window_->activateWindow();
        });
    }
    void post_close_main_window() override {
        QMetaObject::invokeMethod(
            qApp, [this] { if (window_ && window_->on_close) window_->on_close(); }, Qt::QueuedConnection);
    }
    void destroy_main_window() override {
        on_main_thread([&] { window_.reset(); });
    }

private:
    std::unique_ptr<MainWindow> window_;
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
    }
    ~QtNativePlatform() override { host_.destroy_main_window(); }

private:
    std::unique_ptr<QApplication> app_;
    PosixClock clock_;
    // Relative game names start from the current folder, which the entry sets to the game folder.
    PosixHostFiles files_;
    QtDialogs dialogs_;
    NativeProcessHost process_;
    QtAppHost host_;
};

}  // namespace

std::unique_ptr<NativePlatform> make_native_platform(int& argc, char** argv) {
    return std::make_unique<QtNativePlatform>(argc, argv);
}

}  // namespace vantox
