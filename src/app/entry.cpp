#include "app/entry.h"

#include <random>

#include "base/sjis.h"
#include "core/closing.h"
#include "core/engine.h"
#include "core/errors.h"
#include "app/command_table.h"
#include "app/compiler_link.h"
#include "app/frame.h"
#include "app/hooks.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts.h"
#include "app/tick_steps.h"
#include "windows/screen_layer.h"
#include "system/save_commands.h"
#include "windows/input.h"
#include "windows/window_records.h"
#include "display/present.h"
#include "files/core_files.h"
#include "files/pack.h"
#include "files/trailer.h"
#include "graphics/pixel_kernels.h"
#include "graphics/render_workers.h"
#include "platform/app_host.h"
#include "platform/window_system.h"
#include "script/data_files.h"
#include "script/object_roots.h"
#include "script/variables.h"
#include "script/machine_commands.h"
#include "text/fonts.h"
#include "text/message.h"
#include "windows/fullscreen.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "windows/menus.h"
#include "windows/monitors.h"

namespace vantox {

namespace {

constexpr const char* kStartLockName = "vantol1";
// How long a start waits for another start's instance check: each holds the lock only for
// that check, so only a machine starting many games at once ever waits.
constexpr uint32_t kStartLockWaitMs = 5000;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return sjis_lowercased(a) == sjis_lowercased(b);
}

// The settings the display code keeps as its own, copied once now that both files are loaded:
// it changes them at run time (drawing falls back to the CPU when a device is lost).
void copy_display_settings(Engine& e) {
    const CoreState& c = e.core;
    DisplayState& d = e.display;
    WindowMode& m = e.windows.mode;
    // No Direct3D device exists here: drawing starts on the CPU at once, as it goes on when the
    // device cannot be made, so a frame is never handed to a device that will not come.
    d.render_level = c.settings.direct3d_on ? 1 : c.settings.render_level;
    d.direct3d_on = 0;
    d.output_mode = c.settings.output_mode;
    e.graphics.threaded_scaler = c.cpu_sse && c.settings.sse_allowed;
    m.monitor_width = c.desktop_width;
    m.monitor_height = c.desktop_height;
    set_present_target(e);
}

// Window 0's record, its platform window (hidden until the first tick) and its screen layer.
int create_window0(Engine& e) {
    CoreState& c = e.core;
    WindowRecord& w0 = *e.windows.window_records[0];
    w0.base_width = c.project.width;
    w0.base_height = c.project.height;
    init_window_record(w0, c.project.caption);
    w0.visible = int8_t(c.project.visible);
    e.windows.window_exists[0] = 1;
    if (create_window(e, w0, c.paths.instance_name, w0.title) != 0) {
        e.windows.window_exists[0] = -1;
        show_message_box(e, texts::kCaptionError, texts::kWindowCreationText);
        return -1;
    }
    return 0;
}

}  // namespace

std::string game_path_of(const std::string& host) {
    std::string s = utf8_to_sjis(host);
    sjis_replace(s, '/', '\\');
    return s;
}

std::string game_folder_path(const std::string& host_folder) {
    std::string s = sjis_lowercased(game_path_of(host_folder));
    if (s.empty() || s.back() != '\\') s.push_back('\\');
    return s;
}

void init_paths(Engine& e, const std::string& host_exe_path) {
    EnginePaths& p = e.core.paths;
    p.host_exe_path = host_exe_path;
    size_t slash = host_exe_path.rfind('/');
    p.host_exe_folder = slash == std::string::npos ? std::string("./") : host_exe_path.substr(0, slash + 1);
    p.host_current_folder = p.host_exe_folder;
    // The lower-cased forms only name the installation; host calls keep the real case.
    p.exe_path = sjis_lowercased(game_path_of(host_exe_path));
    p.instance_name = p.exe_path;
    sjis_replace(p.instance_name, '\\', ':');
    size_t cut = sjis_find_last(p.exe_path, '\\');
    p.exe_folder = cut == std::string::npos ? std::string() : p.exe_path.substr(0, cut + 1);
    if (p.exe_folder.empty() || p.exe_folder.back() != '\\') p.exe_folder.push_back('\\');
    p.working_folder = p.exe_folder;
    if (ProcessHost* process = e.platform.process) {
        p.appdata_folder = game_path_of(process->special_folder(SpecialFolder::AppData));
        p.documents_folder = game_path_of(process->special_folder(SpecialFolder::Documents));
    }
}

void copy_command_args(Engine& e, const std::vector<std::string>& args) {
    CoreState& c = e.core;
    c.argument_count = args.empty() ? 0 : int32_t(std::min<size_t>(args.size() - 1, 8));
    for (int i = 0; i < 9; ++i)
        c.arguments[i] = i <= c.argument_count && size_t(i) < args.size() ? utf8_to_sjis(args[size_t(i)]) : "";
}

int probe_system(Engine& e) {
    CoreState& c = e.core;
    c.os_code = 255;  // no version of this system is refused
    MachineFacts facts = e.platform.process ? e.platform.process->processor_facts() : MachineFacts{};
    c.cpu_count = facts.cpu_count > 0 ? facts.cpu_count : 1;
    c.worker_count = std::min<int32_t>(c.settings.max_worker_cores, std::max<int32_t>(1, c.cpu_count));
    c.cpu_mmx = facts.mmx;
    c.cpu_sse = facts.sse;
    c.cpu_sse2 = facts.sse2;
    DesktopInfo d = e.platform.app ? e.platform.app->desktop() : DesktopInfo{};
    c.desktop_width = d.width;
    c.desktop_height = d.height;
    c.desktop_bits = d.bits_per_pixel;
    c.desktop_refresh = d.refresh_hz < 60 ? -1 : d.refresh_hz;
    enumerate_monitors(e);
    return 0;
}

int probe_folder_writable(Engine& e) {
    // A file made only when none of its name exists ("x"), so nobody's file is truncated or
    // deleted; the plain name first, then random ones in case a file holds that name.
    std::random_device random;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string name = attempt == 0 ? std::string("vtcfg.ini")
                                        : "vtcfg-" + std::to_string(random() % 1000000u) + ".ini";
        HostFiles* host = e.platform.files;
        if (host && host->open_write(e.core.paths.host_exe_folder, name, HostWriteMode::CreateNew)) {
            host->remove_file(e.core.paths.host_exe_folder, name);
            e.core.folder_not_writable = 0;
            return 0;
        }
    }
    e.core.folder_not_writable = 1;
    return 0;
}

void init_globals(Engine& e) {
    CoreState& c = e.core;
    if (e.app.globals_done) return;
    e.app.globals_done = 1;
    seed_random(e, e.platform.clock->now_ms());
    // The blend and product tables are process-wide constant data, built at their first use.
    if (!e.windows.input.key_transition_table[0]) install_key_transitions(e.windows.input);
    e.script.option_flags.fill(1);
    init_message_state(e);
    build_font_list(e);
    // No DirectX here; the GPU step says what drawing runs on.
    c.log.directx_version = 0;
}

namespace {

// The start-up's trail: each step done, written to the log as well when VANTOX_STARTUP_LOG is
// set (a start that fails silently can then be followed).
class StartupTrail {
public:
    explicit StartupTrail(Engine& e) : e_(e) {
        e.app.startup_steps.clear();
        log_ = e.platform.process && !e.platform.process->environment("VANTOX_STARTUP_LOG").empty();
        e.core.startup_log = log_;
    }
    void done(const char* step) {
        e_.app.startup_steps.push_back(step);
        if (log_) write_log(e_, "", "start: %s", {std::string_view(step)});
    }
    // A failed step ends the start: everything started so far stops with the quit flag.
    int fail(const char* step, int result = -1) {
        e_.app.startup_steps.push_back(std::string("failed: ") + step);
        if (log_) write_log(e_, "", "start failed: %s", {std::string_view(step)});
        request_close(e_, CloseReason::StartFailed);
        return result;
    }

private:
    Engine& e_;
    bool log_ = false;
};

// Release data: the project settings in a pack or the executable (development mode is off), or,
// since the builder writes release folders as loose files, vtbin\vtcfg.vbn beside the engine.
bool has_release_data(Engine& e) {
    if (e.files.release_data) return true;
    return e.platform.files && e.platform.files->open_read("vtbin\\vtcfg.vbn") != nullptr;
}

}  // namespace

int init_engine(Engine& e, const std::vector<std::string>& args) {
    install_engine_hooks(e);
    CoreState& c = e.core;
    StartupTrail trail(e);
    copy_command_args(e, args);
    trail.done("arguments");
    load_engine_settings(e);
    trail.done("engine settings");
    init_pixel_kernels(e.graphics.pixel_kernel_table, c.settings.sse_allowed, c.settings.sse2_allowed);
    trail.done("pixel kernels");
    probe_system(e);
    trail.done("probe");
    if (c.os_code >= 1 && c.os_code <= 19) {
        show_message_box(e, texts::kCaptionError, texts::kOldWindowsText);
        return trail.fail("system version");
    }
    init_descramble_tables(e.files);
    trail.done("pack tables");
    if (c.argument_count >= 1 && equals_ignoring_case(c.arguments[1], "/vtcfg")) {
        // The settings tool sits beside the engine.
        e.platform.process->start_detached(c.paths.host_exe_folder + "Morvane.exe", {"/vtcfg"});
        return trail.fail("settings tool");
    }
    if (c.argument_count >= 1 && equals_ignoring_case(c.arguments[1], "/info")) {
        c.errors.error_dialog_title = "License Information";
        report_error(e, kErrLicenceNotice, 1);
        return trail.fail("licence notice");
    }
    // A fatal report ends the start even where its step went on (an update pack that cannot be
    // read is reported and skipped): nothing would ever show window 0 or end the loop.
    if (build_pack_index(e) != 0 || c.closing_flag) return trail.fail("pack index");
    trail.done("pack index");
    if (has_release_data(e)) {
        c.paths.working_folder = c.paths.exe_folder;
        trail.done("release data");
    } else {
        if (run_script_compiler(e) != 0) return trail.fail("script compiler");
        trail.done("script compiler");
    }
    init_globals(e);
    trail.done("globals");
    probe_folder_writable(e);
    trail.done("folder writable");
    if (allocate_window_records(e) != 0) return trail.fail("window records");
    trail.done("window records");
    if (load_project_settings(e) != 0) return trail.fail("project settings");
    trail.done("project settings");

    if (e.windows.screensaver_mode) {
        // A screen saver covers the whole desktop, whatever size the project gives.
        c.project.width = c.desktop_width;
        c.project.height = c.desktop_height;
    }
    c.configured_width = c.project.width;
    c.configured_height = c.project.height;
    e.display.output_width = c.project.width;
    e.display.output_height = c.project.height;
    if (c.project.width > c.desktop_width || c.project.height > c.desktop_height) {
        e.display.output_width = c.desktop_width / 2;
        e.display.output_height = c.desktop_height / 2;
    }
    copy_display_settings(e);
    // Without the frame buffer nothing can be shown: the start ends with the report instead of
    // running on to a paint of a missing buffer.
    if (reallocate_scaled_frame(e) != 0 || c.closing_flag) return trail.fail("frame buffer");
    trail.done("frame buffer");
    if (create_window0(e) != 0) return trail.fail("main window");
    trail.done("main window");
    if (e.windows.screensaver_mode) detach_input_method(e);
    e.platform.clock->begin_timer_period();
    init_fullscreen_depth(e);
    create_menu_host_window(e);
    trail.done("menu host");
    if (init_object_trees(e) != 0 || init_screen_layer(e) != 0 || c.closing_flag) return trail.fail("object roots");
    trail.done("object roots");
    init_sound_output(e);
    trail.done("sound device");
    init_joysticks(e);
    trail.done("joysticks");
    c.frame_clock.frame_time = 0;
    LocalTime t = e.platform.clock->local_time();
    int32_t start[8] = {t.year, t.month, t.day, t.day_of_week, t.hour, t.minute, t.second, t.milliseconds};
    std::copy(start, start + 8, c.start_time);
    // The pixel shuffle's generator, seeded from the wall clock in whole seconds.
    seed_crt_random(e.effects, uint32_t((((int64_t(t.year) * 12 + t.month) * 31 + t.day) * 24 + t.hour) * 3600 + t.minute * 60 + t.second));
    if (c.settings.direct3d_on) {
        write_machine_report(e);
        trail.done("machine report");
    }

    // A game without its error texts or compiled data cannot run: the loaders have reported.
    init_command_table(e);
    if (load_error_texts(e) != 0 || start_script_system(e) != 0 || c.closing_flag) {
        request_quit(e);
        return trail.fail("script system", 1);
    }
    trail.done("script system");
    start_render_workers(e);
    trail.done("render workers");
    // The sound thread, and the almost silent "ROOT" sound that keeps the output streaming.
    if (start_sound_thread(e) != 0) return trail.fail("sound thread");
    trail.done("sound thread");
    // The drawing device comes before the frame thread, which owns it from its first tick on.
    init_direct3d_output(e);
    trail.done("drawing device");
    if (c.project.tick_mode == 1) {
        start_frame_thread(e);
        trail.done("frame thread");
    }
    record_start_time(e);  // the four script timers start now
    return 0;
}

void run_loop_turn(Engine& e) {
    CoreState& c = e.core;
    if (c.installation_mutex && c.installation_mutex->take_activation_request()) raise_window0(e);
    if (c.closing_flag) {
        // A fatal report made outside a tick (a window message, the start-up's last steps) ends
        // the run as a tick's would: through window 0's close.
        request_quit_from_outside(e);
        e.platform.clock->sleep_ms(1);
    } else if (c.project.tick_mode == 1) {
        // The frame thread polls the input devices itself, just before its ticks.
        e.platform.clock->sleep_ms(1);
    } else {
        poll_input_devices(e);
        if (run_frame_tick(e) == 1) request_quit(e);
    }
}

void shutdown_engine(Engine& e) {
    // Each thread ends on its owner's stop, whatever closing_flag says: a quit that came with
    // the flag clear (a close sent from outside) cannot hang here.
    join_sound_thread(e);
    stop_frame_thread(e);
    // A save still being written ends whole before the program does.
    end_save_writes(e);
    request_close(e, CloseReason::Shutdown);
    stop_render_workers(e);
    release_subsystems(e);
    if (e.platform.app) e.platform.app->inhibit_screensaver(false);
    e.platform.clock->end_timer_period();
    destroy_windows(e);
}

std::string installation_lock_name(const Engine& e) { return e.core.paths.host_exe_path; }

namespace {

// A run that ended on a fatal report failed, whatever the quit said. The licence text is shown
// as a report too but is no failure.
bool ended_on_fatal_report(Engine& e) {
    std::lock_guard<std::mutex> g(e.core.errors.mutex);
    for (const ReportRecord& r : e.core.errors.reports)
        if (r.fatal == 1 && r.code != kErrLicenceNotice) return true;
    return false;
}

}  // namespace

int engine_main(Engine& e, const std::vector<std::string>& args) {
    ProcessHost& process = *e.platform.process;
    // Held only while the instance check runs, so two copies starting at once cannot both pass.
    // Games started together queue here for a moment instead of giving up.
    std::unique_ptr<InstanceLock> start_lock = process.try_lock(kStartLockName, kStartLockWaitMs, false);
    if (!start_lock) return 0;
    init_paths(e, process.exe_path(args.empty() ? std::string() : args[0]));
    e.core.installation_mutex = process.try_lock(installation_lock_name(e));
    if (!e.core.installation_mutex) {
        process.request_activation(installation_lock_name(e));
        return 0;
    }
    start_lock.reset();
    // A quit asked for by the system that the loop does not come back to take (a script that
    // never waits) stops the running frame, and the quit goes on as usual.
    struct QuitInterrupt {
        AppHost* app;
        ~QuitInterrupt() {
            if (app) app->set_quit_interrupt({});
        }
    } quit_interrupt{e.platform.app};
    if (e.platform.app) e.platform.app->set_quit_interrupt([&e] { request_close(e, CloseReason::QuitSignalUntaken); });
    process.change_directory(e.core.paths.host_exe_folder);

    // An executable whose own size cannot be read still runs, from the game folder's packs.
    if (check_exe_trailer(e) != 0) show_message_box(e, std::string(), "FS");
    e.windows.screensaver_mode = e.files.screensaver_mode;
    if (e.files.screensaver_mode) {
        // A platform that cannot draw a preview says so as one that cannot embed it does.
        struct NoPreview final : ScreensaverPreview {
            Result run(int64_t, const PreviewPicture&) override { return Result::Unsupported; }
        } no_preview;
        ScreensaverPreview& preview = e.platform.screensaver_preview ? *e.platform.screensaver_preview : no_preview;
        int run = handle_screensaver_args(e, args, preview,
                                          [&e](std::string_view caption, std::string_view text) {
                                              show_message_box(e, std::string(caption), "%s", {text});
                                          });
        if (run != 0) {
            e.core.installation_mutex.reset();
            return 0;
        }
    }

    if (init_engine(e, args) == 0) {
        pump_messages(e);
        while (e.core.loop_running) {
            run_loop_turn(e);
            pump_messages(e);
        }
    }
    shutdown_engine(e);
    int exit_code = e.platform.app ? e.platform.app->exit_code() : 0;
    if (ended_on_fatal_report(e)) exit_code = 1;
    if (e.app.failure_exit_code != 0) exit_code = e.app.failure_exit_code;
    e.core.installation_mutex.reset();
    // Started only now that every lock is released, so its instance check passes.
    if (e.core.restart_requested) process.start_detached(e.core.paths.host_exe_path, {});
    return exit_code;
}

}  // namespace vantox
