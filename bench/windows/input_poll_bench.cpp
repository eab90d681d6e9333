// The input poll of one frame, window 0 on the Qt window system under X: active with the mouse
// over it, active with the mouse off every window of the engine, and inactive, where the poll
// does nothing. Each frame also runs the window system's pending work, as the main loop does.
// Run it under xvfb-run (xvfb-run -a build/bench/bench/windows/bench_input_poll).
// Ratio to read: BM_PollActiveMouseOver / BM_PollInactive, which should be near 1: an active
// frame with the mouse over the window asks nothing of the X server. The counter x_queries is
// the questions to the X server a frame (the mouse off every window asks one).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/hooks.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/qt/window_system_qt.h"
#include "windows/input.h"
#include "windows/window_records.h"

namespace {

enum class Mouse { over, off, inactive };

// Runs the window system until `done`, for at most 5 s.
bool until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void poll(benchmark::State& state, Mouse mouse) {
    vantox::Platform platform;
    vantox::QtWindowSystem ws;
    platform.windows = &ws;
    auto e = std::make_unique<vantox::Engine>(platform);
    vantox::install_engine_hooks(*e);
    vantox::allocate_window_records(*e);
    vantox::WindowRecord& r = *e->windows.window_records[0];
    // Small, so that a point off it lies on xvfb-run's 640x480 screen.
    r.base_width = 160;
    r.base_height = 120;
    vantox::init_window_record(r, "poll");
    if (vantox::create_window(*e, r, "poll", r.title) != 0) {
        state.SkipWithError("no window");
        return;
    }
    e->windows.window_exists[0] = 1;
    ws.move_window(0, 40, 40);
    ws.set_visible(0, true);
    QWidget* w = ws.widget(0);
    int32_t x = 0, y = 0;
    QPoint over = w->mapToGlobal(QPoint(80, 60)), off = w->mapToGlobal(QPoint(300, 300));
    bool placed = until([&] { return w->isVisible(); }) &&
                  until([&] {
                      QCursor::setPos(mouse == Mouse::off ? off : over);
                      QCoreApplication::processEvents();
                      return ws.pointer().position(x, y) == (mouse != Mouse::off);
                  });
    if (!placed) {
        state.SkipWithError("the mouse did not reach its place");
        ws.destroy_window(0);
        return;
    }
    vantox::set_window_active(*e, r, mouse != Mouse::inactive);
    int64_t asked = ws.pointer().queries();
    for (auto _ : state) {
        vantox::poll_input_devices(*e);
        QCoreApplication::processEvents();
    }
    state.counters["x_queries"] =
        benchmark::Counter(double(ws.pointer().queries() - asked), benchmark::Counter::kAvgIterations);
    ws.destroy_window(0);
}

void BM_PollActiveMouseOver(benchmark::State& state) { poll(state, Mouse::over); }
void BM_PollActiveMouseOff(benchmark::State& state) { poll(state, Mouse::off); }
void BM_PollInactive(benchmark::State& state) { poll(state, Mouse::inactive); }

BENCHMARK(BM_PollActiveMouseOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollActiveMouseOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollInactive)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
