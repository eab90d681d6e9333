#pragma once
// The engine core's state: process paths, the thread-state bytes, the error reporters and the
// log. Fields keep the names of the engine's vocabulary.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vantox {

// Paths are Shift-JIS game paths: lower case, '\' separators, folders ending in '\'.
struct EnginePaths {
    std::string exe_path;
    std::string instance_name;
    std::string exe_folder;
    std::string working_folder;
    std::string appdata_folder;
    std::string documents_folder;
};

// One report as it was made. The dialog shows only the first of a run; the list keeps all of
// them so the log, the harness and tests can see what happened.
struct ReportRecord {
    int32_t code = 0;
    uint8_t fatal = 0;
    std::string text;
};

struct ErrorState {
    std::vector<uint32_t> error_codes;
    std::vector<std::string> error_texts;
    int32_t error_text_count = 0;
    std::string error_script_name;  // empty when the last report had no location
    bool error_has_location = false;
    int32_t error_line = 1;
    uint8_t error_dialog_shown = 0;
    std::string error_dialog_title = "VANTOL Debug Info.";
    std::vector<ReportRecord> reports;
};

struct LogState {
    uint8_t log_first_write = 1;
    std::string cpu_brand;
    int32_t directx_version = 0;
};

struct CoreState {
    EnginePaths paths;
    // Guards the log, the sound queue and records, and the thread-state bytes. Recursive: the
    // sound thread holds it for a whole turn and the log takes it again.
    std::recursive_mutex engine_lock;
    uint8_t loop_running = 1;
    uint8_t closing_flag = 0;
    uint8_t restart_requested = 0;
    uint8_t sound_thread_state = 0xFF;
    uint8_t frame_thread_state = 0xFF;
    ErrorState errors;
    LogState log;
};

}  // namespace vantox
