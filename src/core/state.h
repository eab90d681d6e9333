#pragma once
// The engine core's state: process paths, the loop and thread flags, settings, the frame clock
// and count, the error reporters and the log. Fields keep the names of the engine's vocabulary.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"
#include "platform/process.h"

namespace vantox {

// Game paths are Shift-JIS: lower case, '\' separators, folders ending in '\'. They name the
// installation and build game names; host calls use the host_ forms (UTF-8, real case).
struct EnginePaths {
    std::string exe_path;
    std::string instance_name;
    std::string exe_folder;
    std::string working_folder;
    std::string appdata_folder;
    std::string documents_folder;
    std::string host_exe_path;
    std::string host_exe_folder;      // ends in '/'
    std::string host_current_folder;  // where info.txt is written; ends in '/'
};

// One report as it was made. The dialog shows only the first of a run; the list keeps all of
// them so the log, the harness and tests can see what happened.
struct ReportRecord {
    int32_t code = 0;
    uint8_t fatal = 0;
    std::string text;
};

struct Engine;

// What a report needs of the subsystems above core, installed by the application before it
// starts them (install_engine_hooks). Unset, a report has no script header and its dialog
// leaves the cursor as it is. "The tick thread" is the one that runs the frame tick: the main
// thread, or the frame thread in tick mode 1.
struct ReportHooks {
    // Tick thread (the scripts' reports): the current task's script file name and line; false
    // when no script runs.
    bool (*script_location)(const Engine& e, std::string* name, int32_t* line) = nullptr;
    // The tick thread or the main thread, whichever shows a box (an error dialog, the scripts'
    // debug question): runs show, which opens it, with the cursor shown for the box's life.
    void (*with_box_cursor)(Engine& e, const std::function<void()>& show) = nullptr;
};

struct ErrorState {
    ReportHooks hooks;
    std::vector<uint32_t> error_codes;
    std::vector<std::string> error_texts;
    int32_t error_text_count = 0;
    std::string error_script_name;  // empty when the last report had no location
    bool error_has_location = false;
    int32_t error_line = 1;
    uint8_t error_dialog_shown = 0;
    std::string error_dialog_title = "VANTOL Debug Info.";
    std::vector<ReportRecord> reports;
    // Threads whose dialog is held back while they hold engine_lock (ErrorDialogHold), each
    // with the dialog it holds, if any.
    struct HeldDialog {
        std::thread::id thread;
        bool held = false;
        ErrorDialogRequest request;
    };
    std::vector<HeldDialog> holds;
    // Reports may come from the frame thread and the main thread at once; never held across
    // the dialog.
    std::mutex mutex;
};

struct LogState {
    uint8_t log_first_write = 1;
    std::string cpu_brand;
    int32_t directx_version = 0;
};

// The player's settings (vtcfg.dat), as the engine uses them.
struct EngineSettings {
    uint8_t movie_backend_directshow = 1;
    uint8_t sse_allowed = 1;
    uint8_t sse2_allowed = 1;
    uint8_t max_worker_cores = 2;
    uint8_t keep_desktop_mode = 0;
    uint8_t output_mode = 1;  // 0 game size, 1 fit, 2 cover, 3 stretch
    uint8_t render_level = 1;
    uint8_t direct3d_on = 0;
    uint8_t caption_double_click_maximises = 0;
    uint8_t system_variable_69 = 0;
    // Direct3D texture and sampler options, fixed by whether the file exists.
    uint32_t texture_format = 0;
    uint8_t textures_16bit = 0;
    uint32_t texture_size_limit = 0;
    uint8_t device_creation_hint = 0;
    uint8_t texture_option_a = 1, texture_option_b = 0;
    uint8_t sampler_filter_a = 1, sampler_filter_b = 1;
    uint32_t sampler_filter_value = 0;
};

// The project's settings (vtbin\vtcfg.vbn).
struct ProjectSettings {
    int32_t width = 0, height = 0;
    uint8_t visible = 1;
    uint8_t image_order[8] = {};
    uint8_t sound_order[4] = {};
    uint32_t tick_mode = 0;
    uint8_t debug = 0;
    uint8_t sound = 0;
    uint8_t resizable = 0;
    uint8_t frame_style = 0;
    std::string caption;  // Shift-JIS; " " when the project gives none
    uint32_t frame_texture_width = 0, frame_texture_height = 0;
};

struct FrameClock {
    int32_t frames_per_second = 60;
    int32_t skip_enabled = 1;
    uint32_t period_accumulator = 0;
    uint32_t last_frame_time = 0;
    uint32_t frame_time = 0;
};

struct CoreState {
    EnginePaths paths;
    // Guards the log, the sound queue and records, and the thread-state bytes. Recursive: the
    // sound thread holds it for a whole turn and the log takes it again.
    std::recursive_mutex engine_lock;
    // Flags shared between the main, frame and sound threads.
    std::atomic<uint8_t> loop_running{1};
    std::atomic<uint8_t> closing_flag{0};
    std::atomic<uint8_t> restart_requested{0};
    std::atomic<uint8_t> sound_thread_state{0xFF};
    std::unique_ptr<InstanceLock> installation_mutex;

    // Command line: slot 0 the program path, 1..8 the arguments (Shift-JIS).
    int32_t argument_count = 0;
    std::string arguments[9];

    // Probe results.
    uint8_t os_code = 255;
    int32_t cpu_count = 1;
    int32_t worker_count = 1;
    uint8_t cpu_mmx = 0, cpu_sse = 0, cpu_sse2 = 0;
    int32_t desktop_width = 0, desktop_height = 0, desktop_bits = 0, desktop_refresh = 0;
    uint8_t folder_not_writable = 0;
    int32_t configured_width = 0, configured_height = 0;
    int32_t start_time[8] = {};  // year, month, day, day of week, hour, minute, second, ms: as system variable 0 publishes it

    EngineSettings settings;
    ProjectSettings project;

    // The frame's time and number, set by the frame tick: the scheduler runs a task once a
    // tick, saves cache by it, the cursor times its hiding and a long load resets the schedule.
    FrameClock frame_clock;
    uint64_t tick_counter = 0;

    ErrorState errors;
    LogState log;

    // The log writes the start-up steps and, once, the first frame presented (by a tick or by a
    // movie's first picture).
    uint8_t startup_log = 0, first_frame_logged = 0;
};

}  // namespace vantox
