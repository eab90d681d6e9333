// Start-up time: the demo game from process start to its first presented frame (the engine
// logs it when VANTOX_STARTUP_LOG is set), and the same game without its opening movie, beside
// a bare Qt program (this one, started with "--bare") of the engine's kind: a widgets
// application whose one top-level widget, of the demo's size, paints one frame. All are whole
// processes on the same display, run in turns; the figures are the ratios of their medians.
//
// On a loaded machine the wall time mostly measures the wait for a processor; the second pair
// of figures (`*_unloaded`) takes away the time the program's main thread spent runnable but
// waiting for one (from the kernel's scheduler statistics), as it would not on a quiet machine.
//
// The benchmark keeps a connection to the display open for the whole run, as a desktop's own
// programs do: an X server left without clients resets itself, and a program connecting then
// would wait for the reset.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
std::string self_path;

// The yardstick: one window of the demo's size, one painted frame, then a byte on fd 3.
class OneFrame : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), height()), QColor(40, 120, 200));
        p.end();
        if (!told_) {
            told_ = true;
            QMetaObject::invokeMethod(this, [] {
                ssize_t w = ::write(3, "f", 1);
                (void)w;
            }, Qt::QueuedConnection);
        }
    }

private:
    bool told_ = false;
};

int run_bare(int argc, char** argv) {
    QApplication app(argc, argv);
    OneFrame w;
    w.resize(640, 480);
    w.show();
    return app.exec();
}

pid_t spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string> extra_env,
            int pipe_write = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe_write >= 0) posix_spawn_file_actions_adddup2(&actions, pipe_write, 3);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Seconds the main thread of pid spent runnable but waiting for a processor so far.
double run_queue_wait(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    unsigned long long run_ns = 0, wait_ns = 0;
    in >> run_ns >> wait_ns;
    return in ? double(wait_ns) / 1e9 : 0;
}

struct Timing {
    double wall = -1;      // negative: no frame
    double unloaded = -1;  // wall less the main thread's wait for a processor
    std::string failure;   // why there was no frame
};

void end(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Seconds to the bare program's first painted frame.
Timing bare_first_frame() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    auto t0 = Clock::now();
    pid_t pid = spawn(self_path, {"--bare"}, {}, fds[1]);
    ::close(fds[1]);
    char c = 0;
    ssize_t n = ::read(fds[0], &c, 1);
    auto t1 = Clock::now();
    double wait = run_queue_wait(pid);
    ::close(fds[0]);
    end(pid);
    if (n != 1) return {};
    double wall = std::chrono::duration<double>(t1 - t0).count();
    return {wall, wall - wait, {}};
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether the start-up log in the game folder says the first frame was presented.
bool first_frame_logged(const fs::path& log) {
    return read_text(log).find("start: first frame presented") != std::string::npos;
}

// Why a game showed no frame: how it ended, or that it did not, and the last step its start-up
// log names.
std::string no_frame_reason(bool exited, int status, const fs::path& log) {
    std::string why = !exited                ? "still starting after 40 s"
                      : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "exited with status " + std::to_string(WEXITSTATUS(status));
    std::string text = read_text(log);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t cut = text.rfind('\n');
    std::string last = text.empty() ? "(nothing)" : text.substr(cut == std::string::npos ? 0 : cut + 1);
    return why + "; its log ends: " + last;
}

// Seconds to the demo's first presented frame, in the build's demo folder or in another one
// (a copy whose program is another build's, to compare two builds in one run). The log is read
// each time the engine writes it, as the bare program's byte is: a wait that polled would take
// the processor from the program it times.
Timing demo_first_frame(const fs::path& game = VANTOX_DEMO_GAME) {
    const fs::path log = game / "info.txt";
    std::error_code ec;
    fs::remove(log, ec);
    int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, game.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        if (watch >= 0) ::close(watch);
        return {};
    }
    auto t0 = Clock::now();
    pid_t pid = spawn((game / "vantox").string(), {}, {"VANTOX_STARTUP_LOG=1", "SDL_AUDIODRIVER=dummy"});
    bool seen = false, exited = false;
    int status = 0;
    auto deadline = t0 + std::chrono::seconds(40);
    while (!seen && !exited && Clock::now() < deadline) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char events[4096];
            ssize_t n = ::read(watch, events, sizeof events);
            (void)n;
        }
        seen = first_frame_logged(log);
        exited = !seen && ::waitpid(pid, &status, WNOHANG) == pid;
    }
    auto t1 = Clock::now();
    ::close(watch);
    if (!seen) {
        if (!exited) end(pid);
        return {-1, -1, no_frame_reason(exited, status, log)};
    }
    double wait = run_queue_wait(pid);
    end(pid);
    double wall = std::chrono::duration<double>(t1 - t0).count();
    return {wall, wall - wait, {}};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration starts the three programs, the order turning by one each time (each is first,
// second and third as often); the iteration's time is the demo's.
void BM_DemoVsBareQtFirstFrame(benchmark::State& state) {
    std::vector<double> bare, demo, no_movie, bare_unloaded, demo_unloaded, no_movie_unloaded, other;
    // VANTOX_BENCH_OTHER_GAME: a second demo folder, run in the same turns (counter other_ms).
    const char* other_game = std::getenv("VANTOX_BENCH_OTHER_GAME");
    int turn = 0;
    for (auto _ : state) {
        Timing t[3];
        for (int k = 0; k < 3; ++k) {
            int which = (turn + k) % 3;
            t[which] = which == 0   ? bare_first_frame()
                       : which == 1 ? demo_first_frame()
                                    : demo_first_frame(VANTOX_NO_MOVIE_GAME);
        }
        const Timing &b = t[0], &d = t[1], &n = t[2];
        if (other_game && *other_game) {
            double wall = demo_first_frame(other_game).wall;
            if (wall >= 0) other.push_back(wall);  // a start that showed nothing has no time
        }
        turn = (turn + 1) % 3;
        if (b.wall < 0) state.SkipWithError("the bare program painted nothing");
        // Kept for the run's report, which reads the text after this function has returned.
        static std::string error;
        if (d.wall < 0) error = "the demo presented no frame: " + d.failure;
        if (n.wall < 0) error = "the game without a movie presented no frame: " + n.failure;
        if (d.wall < 0 || n.wall < 0) state.SkipWithError(error.c_str());
        if (b.wall < 0 || d.wall < 0 || n.wall < 0) break;
        bare.push_back(b.wall);
        demo.push_back(d.wall);
        no_movie.push_back(n.wall);
        bare_unloaded.push_back(b.unloaded);
        demo_unloaded.push_back(d.unloaded);
        no_movie_unloaded.push_back(n.unloaded);
        state.SetIterationTime(d.wall);
    }
    double mb = median(bare), md = median(demo), mn = median(no_movie);
    state.counters["bare_ms"] = mb * 1000;
    state.counters["demo_ms"] = md * 1000;
    state.counters["no_movie_ms"] = mn * 1000;
    state.counters["ratio"] = mb > 0 ? md / mb : 0;
    state.counters["ratio_no_movie"] = mb > 0 ? mn / mb : 0;
    if (!other.empty()) state.counters["other_ms"] = median(other) * 1000;
    double ub = median(bare_unloaded), ud = median(demo_unloaded), un = median(no_movie_unloaded);
    state.counters["bare_unloaded_ms"] = ub * 1000;
    state.counters["demo_unloaded_ms"] = ud * 1000;
    state.counters["no_movie_unloaded_ms"] = un * 1000;
    state.counters["ratio_unloaded"] = ub > 0 ? ud / ub : 0;
    state.counters["ratio_no_movie_unloaded"] = ub > 0 ? un / ub : 0;
}

BENCHMARK(BM_DemoVsBareQtFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) return run_bare(argc, argv);
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    self_path = n > 0 ? std::string(buf, size_t(n)) : argv[0];
    xcb_connection_t* display = xcb_connect(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xcb_disconnect(display);
    return 0;
}
