/*
 * Writes info.txt in the current folder. write_log appends one formatted entry per call under
 * engine_lock, and puts a dated run header before the run's first successful write.
 * write_maker_note flattens a report into one line and sends it both to the log and to the
 * process's note output. write_machine_report deletes the file and then writes the machine's facts
 * as a series of entries.
 */
#include "core/log.h"

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace vantox {

namespace {

// The limit applies to the formatted entry, before the run header and the newline are added.
constexpr size_t kLogEntryLimit = 2047;
constexpr const char* kDashedLine = "//----------------------------------------------------------------------------\n";

constexpr const char* kLogFile = "info.txt";

}  // namespace

void write_log(Engine& e, std::string_view category, std::string_view format,
               std::initializer_list<FormatArg> args) {
    // The lock is recursive, so code that already holds engine_lock can log.
    std::lock_guard<std::recursive_mutex> g(e.core.engine_lock);
    // Any other category is dropped before the file is opened.
    if (!category.empty() && category != "ERR" && category != "ACT") return;
    HostFiles* host = e.platform.files;
    std::unique_ptr<HostWriteFile> f =
        host ? host->open_write(e.core.paths.host_current_folder, kLogFile, HostWriteMode::Append) : nullptr;
    // The file is opened for each entry; with no host or a failed open, the entry is lost without
    // a report.
    if (!f) return;
    std::string entry = format_text(format, args);
    sjis_truncate(entry, kLogEntryLimit);
    // The flag is cleared only after a successful open, so a failed open keeps the header for the
    // next entry that is written.
    if (e.core.log.log_first_write) {
        e.core.log.log_first_write = 0;
        LocalTime t = e.platform.clock ? e.platform.clock->local_time() : LocalTime{};
        std::string header = kDashedLine;
        // year % 100 keeps only the last two digits of the year.
        header += format_text(texts::kLogRunHeader, {t.year % 100, t.month, t.day, t.hour, t.minute, t.second});
        header += kDashedLine;
        entry.insert(0, header);
    }
    entry.push_back('\n');
    f->write(entry.data(), entry.size());
}

void write_maker_note(Engine& e, const ScriptPlace* place, std::string_view text) {
    std::string note = place ? format_text("%s line %d: ", {place->script, place->line}) : std::string();
    // A line break is never a trail byte of a two-byte character: bytes can be looked at alone.
    bool broken = false;
    // A run of line breaks becomes at most one space, none when the note is empty or already ends
    // in a space: "a\r\nb" and "a \nb" both give "a b". Trailing breaks are dropped.
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            broken = true;
            continue;
        }
        if (broken && !note.empty() && note.back() != ' ') note.push_back(' ');
        broken = false;
        note.push_back(c);
    }
    // The note goes in as an argument to "%s", so a '%' in a report is never read as a format.
    write_log(e, "", "%s", {note});
    if (e.platform.process) e.platform.process->print_note("vantox: " + note);
}

void log_first_frame_presented(Engine& e) {
    CoreState& c = e.core;
    // The entry is written once per run, and only when the startup log is on.
    if (!c.startup_log || c.first_frame_logged) return;
    c.first_frame_logged = 1;
    write_log(e, "", "start: first frame presented");
}

const char* describe_wave_format(uint32_t bits) {
    // Masks are tried from the highest rate down, and the first hit wins. For example 0x0C3
    // matches 0x0C0 first and gives "22.05kHz(16-bit)"; 0 gives "Disable".
    if (bits & 0xC00) return "44.1kHz(16-bit)";
    if (bits & 0x300) return "44.1kHz(8-bit)";
    if (bits & 0x0C0) return "22.05kHz(16-bit)";
    if (bits & 0x030) return "22.05kHz,(8-bit)";
    if (bits & 0x00C) return "11.025kHz(16-bit)";
    if (bits & 0x003) return "11.025kHz(8-bit)";
    return "Disable";
}

int write_machine_report(Engine& e) {
    // The old log is deleted so the report starts the file. log_first_write is not reset, so the
    // run header appears only if nothing was logged earlier this run.
    if (HostFiles* host = e.platform.files) host->remove_file(e.core.paths.host_current_folder, kLogFile);
    MachineFacts facts = e.platform.process ? e.platform.process->machine_facts() : MachineFacts{};
    e.core.log.cpu_brand = utf8_to_sjis(facts.cpu_brand);
    CoreState& c = e.core;
    write_log(e, "", "OS_VER = %d", {c.os_code});
    write_log(e, "", "CPU_NAME = %s", {c.log.cpu_brand});
    write_log(e, "", "CPU_MMX = %d", {c.cpu_mmx});
    write_log(e, "", "CPU_SSE = %d", {c.cpu_sse});
    write_log(e, "", "CPU_SSE2 = %d", {c.cpu_sse2});
    write_log(e, "", "CPU_CORENUM = %d", {c.cpu_count});
    write_log(e, "", "CPU_COREUSE = %d", {c.worker_count});
    write_log(e, "", "DirectX_VER = %d", {c.log.directx_version});
    // Shifting by 20 turns bytes into MiB: 8589934592 >> 20 = 8192.
    write_log(e, "", "MEM_TOTAL = %u MB", {facts.mem_total_bytes >> 20});
    write_log(e, "", "MEM_AVAIL = %u MB", {facts.mem_avail_bytes >> 20});
    write_log(e, "", "SCREEN = %d x %d x %d bit (%dHz)",
              {c.desktop_width, c.desktop_height, c.desktop_bits, c.desktop_refresh});
    write_log(e, "", "ADMIN = %d", {facts.is_admin});
    write_log(e, "", "VIDEO");
    // Every screen the system lists is part of the desktop.
    for (const ScreenFact& s : facts.screens)
        write_log(e, "", texts::kReportVideoLine,
                  {utf8_to_sjis(s.name), utf8_to_sjis(s.description), "D", s.primary ? "P" : ""});
    const std::vector<AudioDeviceFact>* lists[2] = {&facts.audio_outputs, &facts.audio_inputs};
    const char* titles[2] = {"SOUND[OUTPUT]", "SOUND[INPUT]"};
    for (int k = 0; k < 2; ++k) {
        write_log(e, "", titles[k]);
        // Device numbering restarts at 0 for each of the two lists.
        int index = 0;
        for (const AudioDeviceFact& d : *lists[k])
            write_log(e, "", texts::kReportSoundLine,
                      {utf8_to_sjis(d.name), index++, describe_wave_format(d.format_bits),
                       d.channels == 1 ? "Mono" : "Stereo"});
    }
    write_log(e, "", "DISPLAYMODE");
    // At most 10000 modes are considered. Modes of 8 bits or fewer are skipped but keep their
    // index, so the printed numbers can have gaps.
    for (size_t i = 0; i < facts.display_modes.size() && i <= 9999; ++i) {
        const DisplayModeFact& m = facts.display_modes[i];
        if (m.bits_per_pixel > 8)
            write_log(e, "", "[%3d]%4dx%4d %2d bit (%d Hz)", {i, m.width, m.height, m.bits_per_pixel, m.refresh_hz});
    }
    // Always returns 0, whatever the writes did.
    return 0;
}

}  // namespace vantox
