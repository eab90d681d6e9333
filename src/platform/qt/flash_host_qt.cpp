// Built as the module libvantox_flash.so (see flash_module.h), never linked into the program.
#include "platform/flash_host.h"
#include "platform/qt/flash_module.h"

#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOpenGLContext>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#ifndef VANTOX_FLASH_PLAYER_DIR
#define VANTOX_FLASH_PLAYER_DIR ""
#endif

namespace vantox {

namespace {

// The page, the player's compile of its wasm and the movie's header, on a loaded machine.
constexpr int kLoadWaitMs = 20000;
// One question to the page: a round trip takes about a millisecond.
constexpr int kAskWaitMs = 2000;
constexpr int kPollMs = 10;

// The player's page. The three queries the player's own interface lacks (current frame,
// whether the frame number moves, a root variable) go to the callbacks that the bridge the
// engine added to the movie registers; a movie without it answers 0 and no variable.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body,#stage{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#000}</style>
<script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {autoplay: "on", allowScriptAccess: true, unmuteOverlay: "hidden",
  splashScreen: false, contextMenu: "off", polyfills: false};
</script>
<script src="ruffle.js"></script>
<script>
var vt = {frames: -1, failed: "", r: null, bridged: false};
function vtLoad(b64, name, bridged) {
  var bin = atob(b64), data = new Uint8Array(bin.length);
  for (var i = 0; i < bin.length; ++i) data[i] = bin.charCodeAt(i);
  var player = window.RufflePlayer.newest().createPlayer();
  player.style.width = "100%"; player.style.height = "100%";
  document.getElementById("stage").appendChild(player);
  var r = player.ruffle();
  vt.r = r; vt.bridged = bridged;
  player.addEventListener("loadedmetadata", function () { vt.frames = r.metadata.numFrames; });
  Promise.resolve(r.load({data: data, swfFileName: name})).catch(function (e) { vt.failed = String(e) || "failed"; });
  return true;
}
function vtCall(name, args) {
  try { return vt.r.callExternalInterface(name, ...args); } catch (e) { return undefined; }
}
function vtPlaying() {
  if (!vt.r || !vt.r.isPlaying) return false;
  return vt.bridged ? vtCall("vt_playing", []) === true : true;
}
function vtFrame() {
  var f = vt.bridged ? vtCall("vt_frame", []) : 0;
  return typeof f === "number" ? f : 0;
}
function vtGet(name) {
  if (!vt.bridged) return null;
  var v = vtCall("vt_get", [name]);
  return v === undefined || v === null ? null : String(v);
}
</script></head><body><div id="stage"></div></body></html>)";

QString js_string(const QString& s) {
    QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

bool on_gui_thread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The answer of one script run in the page; the page's callback may come after the asker gave
// up, so the answer outlives the ask.
struct Answer {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    QVariant value;
    bool ready() {
        std::lock_guard g(m);
        return done;
    }
};

// Runs the GUI thread's events until ready() or ms passed. The tick may be on the GUI thread
// itself (tick mode 0): the page answers only through the event loop, which then runs here,
// without user input, that stays queued for the engine's own pump.
template <class Ready>
void pump_until(Ready ready, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake;  // processEvents waits for an event: this one comes every few milliseconds
    wake.start(5);
    while (!ready() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

// The program's GUI-thread calls, as the seam passes them.
struct GuiCalls {
    const FlashModuleSeam& seam;
    bool call(const std::function<void()>& fn) { return seam.on_gui(fn); }
};

class QtFlashHost final : public FlashHost {
public:
    explicit QtFlashHost(const FlashModuleSeam& seam) : seam_(seam), gui_{seam} {}
    ~QtFlashHost() override {
        // After the event loop: on the GUI thread, where calls run even after shutdown.
        gui_.call([this] {
            drop_control();
            delete container_.data();
        });
    }

    bool create_window(int32_t x, int32_t y, int32_t width, int32_t height) override {
        bool made = false;
        gui_.call([&] {
            drop_control();
            delete container_.data();
            QWidget* parent = seam_.window0();
            if (!parent) return;
            container_ = new QWidget(parent);
            container_->setGeometry(x, y, width, height);
            container_->show();
            container_->raise();
            made = true;
        });
        return made;
    }

    void destroy_window() override {
        gui_.call([this] {
            drop_control();
            delete container_.data();
        });
    }

    bool load_player() override {
        const char* chosen = std::getenv("VANTOX_FLASH_PLAYER");
        folder_ = QString::fromLocal8Bit(chosen && *chosen ? chosen : VANTOX_FLASH_PLAYER_DIR);
        if (folder_.isEmpty() || !QFileInfo(folder_ + "/ruffle.js").isFile()) return false;
        // Chromium's sandbox refuses to start as root (CI runs so); it is set before the first
        // page starts the browser's processes.
        if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        return true;
    }

    int32_t create_control(const FlashMovie& movie) override {
        bool made = false;
        gui_.call([&] {
            if (!container_) return;
            drop_control();
            page_ = new QWebEnginePage();
            // Without this the player's sound stays muted until the player clicks.
            page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
            page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
            page_->setHtml(QString::fromUtf8(kPage), QUrl::fromLocalFile(folder_ + "/"));
            // A view made while window 0 is still hidden never draws once it is shown: it is
            // made when the movie window first shows.
            if (container_->isVisible()) {
                make_view();
            } else {
                watcher_ = new ShowWatcher(container_.data(), [this] { make_view(); });
            }
            made = true;
        });
        if (!made) return -1;
        std::string base = movie.name.substr(movie.name.find_last_of('\\') + 1);
        QString b64 = QString::fromLatin1(
            QByteArray::fromRawData(reinterpret_cast<const char*>(movie.bytes.data()), qsizetype(movie.bytes.size()))
                .toBase64());
        QVariant v;
        if (!wait_for("typeof vtLoad === 'function' && !!window.RufflePlayer", kLoadWaitMs) ||
            !ask("vtLoad(\"" + b64 + "\"," + js_string(QString::fromStdString(seam_.to_utf8(base))) + "," +
                     (movie.bridged ? "true" : "false") + ")",
                 v, kAskWaitMs) ||
            !wait_for("vt.frames >= 0 || vt.failed !== ''", kLoadWaitMs) || !ask("vt.frames", v, kAskWaitMs) ||
            v.toInt() < 0) {
            release_control();
            return -1;
        }
        // Play: the player starts the movie itself (autoplay), before its first frame has run,
        // so a stop() there holds, as it does when the control is told to play after loading.
        return v.toInt();
    }

    void release_control() override { gui_.call([this] { drop_control(); }); }

    bool playing() override {
        QVariant v;
        return ask("vtPlaying()", v, kAskWaitMs) && v.toBool();
    }

    int32_t current_frame() override {
        QVariant v;
        return ask("vtFrame()", v, kAskWaitMs) ? v.toInt() : 0;
    }

    bool root_variable(const std::string& name, std::string& text) override {
        QVariant v;
        if (!ask("vtGet(" + js_string(QString::fromStdString(seam_.to_utf8(name))) + ")", v, kAskWaitMs)) return false;
        if (!v.isValid() || v.isNull() || v.typeId() != QMetaType::QString) return false;
        text = seam_.to_sjis(v.toString().toStdString());
        return true;
    }

private:
    // Calls back once when the watched widget is shown, then goes.
    class ShowWatcher : public QObject {
    public:
        ShowWatcher(QWidget* watched, std::function<void()> shown) : QObject(watched), shown_(std::move(shown)) {
            watched->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) {
                auto shown = std::move(shown_);
                deleteLater();
                if (shown) shown();
            }
            return false;
        }

    private:
        std::function<void()> shown_;
    };

    void make_view() {
        if (!container_ || !page_ || view_) return;
        view_ = new QWebEngineView(container_.data());
        view_->setPage(page_.data());
        view_->setGeometry(container_->rect());
        view_->show();
    }

    // The page goes before its view, or the view's teardown can crash at exit.
    void drop_control() {
        delete watcher_.data();
        if (view_) view_->setPage(nullptr);
        delete page_.data();
        delete view_.data();
    }

    // Runs js in the page and waits for its value, at most ms; false when there is no page or
    // no answer came in time.
    bool ask(const QString& js, QVariant& value, int ms) {
        auto answer = std::make_shared<Answer>();
        bool started = false;
        gui_.call([&] {
            if (!page_) return;
            started = true;
            page_->runJavaScript(js, [answer](const QVariant& v) {
                {
                    std::lock_guard g(answer->m);
                    answer->value = v;
                    answer->done = true;
                }
                answer->cv.notify_all();
            });
        });
        if (!started) return false;
        if (on_gui_thread()) {
            pump_until([&] { return answer->ready(); }, ms);
        } else {
            std::unique_lock g(answer->m);
            answer->cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return answer->done; });
        }
        std::lock_guard g(answer->m);
        if (!answer->done) return false;
        value = answer->value;
        return true;
    }

    // Asks the condition until it holds, at most ms.
    bool wait_for(const QString& condition, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            QVariant v;
            if (ask(condition, v, ms) && v.toBool()) return true;
            if (t.elapsed() >= ms) return false;
            if (on_gui_thread()) {
                pump_until([] { return false; }, kPollMs);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
        }
    }

    const FlashModuleSeam& seam_;
    GuiCalls gui_;
    QString folder_;
    QPointer<QWidget> container_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    QPointer<QObject> watcher_;
};

}  // namespace

}  // namespace vantox

// Qt's own (exported by QtGui, declared in its private headers).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

// On the GUI thread. WebEngine draws through the application's shared OpenGL context, which it
// makes itself when it is linked into the program as the application starts; loaded later, it
// finds none, and the context is made here, once, for the rest of the process.
extern "C" __attribute__((visibility("default"))) vantox::FlashHost* vantox_make_flash_host(
    const vantox::FlashModuleSeam& seam) {
    if (!qt_gl_global_share_context()) {
        auto* shared = new QOpenGLContext;
        if (!shared->create()) {
            delete shared;
            return nullptr;
        }
        qt_gl_set_global_share_context(shared);
    }
    return new vantox::QtFlashHost(seam);
}
