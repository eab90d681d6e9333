#pragma once
// The save files' state: what is staged for the next write, and where save folders live.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/format_constants.h"
#include "base/unset_allocator.h"
#include "core/errors.h"
#include "platform/host_files.h"

struct z_stream_s;

namespace vantox {

// zlib writes a staged record straight into its buffer, which is therefore not filled first.
using SaveBuffer = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

// A save file's head: magic, version, record count and slot table, as far as the file holds
// them.
struct SaveHead {
    std::array<uint8_t, formats::kSaveRecordsOffset> bytes;
    size_t size = 0;
};

// Bytes of a save file read past the record a load wanted: the records after it, which the
// next loads want, often lie there.
struct SaveReadAhead {
    uint64_t pos = 0;
    SaveBuffer bytes;
};

// The save file the last load read, kept open with its head for the loads after it in the same
// tick while its name still names that same file unchanged: a game loads many slots of one file
// at once.
struct OpenSaveFile {
    std::unique_ptr<HostFile> file;
    const HostFiles* files = nullptr;
    std::string base, path;
    uint64_t tick = 0;
    SaveHead head;
    SaveReadAhead ahead;
};

// The pixel buffer of the last layer an image load replaced, kept for the next image load: the
// pixels are inflated into memory already in use instead of fresh pages the system must map
// and clear one by one.
struct SparePixels {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> pixels;
    int32_t width = 0, height = 0;
};

// The buffers of records a write has ended with, used again for the next records: zlib then
// writes into pages already in use instead of fresh ones the system must map and clear one by
// one. Only large ones are kept (small ones come from memory the process has at hand), and no
// more than kSpareRecordsMax bytes of them.
inline constexpr size_t kSpareRecordMin = size_t(1) << 16;
inline constexpr size_t kSpareRecordsMax = size_t(32) << 20;
struct SpareRecords {
    std::vector<SaveBuffer> buffers;
    size_t bytes = 0;  // their capacities together
};

// Ends and frees the deflate stream a RecordCompressor keeps.
struct EndDeflate {
    void operator()(z_stream_s* z) const;
};
// What compresses staged records, kept from one record to the next: one deflate stream, reset
// for each record rather than its tables allocated and freed each time (a freed table at the
// top of the heap goes back to the system, and the next one is mapped anew page by page), and
// the spare buffers.
struct RecordCompressor {
    std::unique_ptr<z_stream_s, EndDeflate> stream;
    SpareRecords spares;
};

struct SaveStaging {
    // Slot s (1..1024) at index s - 1: its record without the slot number; empty when not
    // staged.
    std::array<SaveBuffer, 1024> staged;
    // The text of the last failed creation whose error number had one; a number past the
    // table keeps it.
    std::string last_errno_text;
    // The host folder saves are kept below (empty: the current folder), chosen on first use.
    bool location_chosen = false;
    std::string location;
    OpenSaveFile last_loaded;
    SparePixels spare;
    RecordCompressor compressor;
    // A save command that hands its write to the writer thread gives it a ticket, which its
    // task holds (TaskContext::save_ticket) while it runs the command again each pass until the
    // write has ended; then the command takes the write's result.
    uint64_t last_write_ticket = 0;
    uint64_t write_ticket = 0;  // of the write on the writer thread
    // The place of the save command that started that write, none outside scripts: a failure
    // its own command never comes back for is still reported there.
    std::optional<ScriptPlace> write_place;
    // Writes another command ended (it waited for them) whose commands have not come back yet:
    // a failure is reported by its own command, with the file's path and the error number.
    struct EndedWrite {
        uint64_t ticket = 0;
        int error = 0;
        std::string path;
        std::optional<ScriptPlace> place;
    };
    std::vector<EndedWrite> ended_writes;
    // How long (real milliseconds) a save command waits for its write before the frame goes
    // on without it; -1: half a frame period.
    int64_t write_wait_ms = -1;
};

}  // namespace vantox
