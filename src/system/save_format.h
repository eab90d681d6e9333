#pragma once
// The bytes of save files: records staged in memory, the layout of whole files made from them
// (a new file, or an existing one with records appended or replaced), and one slot's record
// read back and checked before anything uses it. Nothing here touches the engine's state, so
// the loader can be fuzzed on its own.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/format_constants.h"
#include "platform/host_files.h"
#include "system/save_state.h"

struct z_stream_s;

namespace vantox {

struct LayerState;

// A staged slot: its record without the leading slot number (kind, 1, 0, 0, compressed size,
// blob size, zlib stream).
struct StagedRecord {
    uint32_t slot = 0;  // 1..1024
    std::span<const uint8_t> bytes;
};

// Compresses a blob, given as pieces that follow each other, into a staged record; with a
// compressor, through its stream and into one of its spare buffers when one suits. false when
// zlib fails, the blob passes 4 GiB or memory runs out.
bool make_staged_record(uint8_t kind, std::span<const std::span<const uint8_t>> pieces, SaveBuffer& out,
                        RecordCompressor* compressor = nullptr);
// Keeps the buffer of a written record for the records after it, where it is worth keeping.
void keep_spare_record(SpareRecords& spares, SaveBuffer&& record);
inline bool make_staged_record(uint8_t kind, std::span<const uint8_t> blob, SaveBuffer& out) {
    return make_staged_record(kind, std::span<const std::span<const uint8_t>>(&blob, 1), out);
}

// The 1520-byte stored form of a layer body.
void store_layer_record(const LayerState& body, uint8_t* out);

// A file as the pieces it is written from, in file order: its head (magic to slot table) made
// here, each staged record as its slot number and the staged bytes, the records an old file
// keeps as ranges of that file. Nothing is joined, copied or inflated on the way.
struct SaveFilePlan {
    std::vector<uint8_t> head;                  // the first 4112 bytes
    std::vector<std::array<uint8_t, 4>> slots;  // the slot numbers of the staged records
    std::vector<FilePiece> pieces;
};

// A new file holding the staged records (in ascending slot order). false when it would pass
// the 4 GiB that the file's offsets can address.
bool plan_new_save_file(std::span<const StagedRecord> staged, SaveFilePlan& out);

enum class SaveUpdate { Appended, Rewritten, BadMagic, BadVersion, Damaged, TooLarge, ReadFailed };
// An existing file once the staged records are in it: appended at the end when none of their
// slots is in the file, else the whole file rewritten with the staged records in the places of
// the old ones. Damaged: a table or record runs past the end or names a slot outside 1..1024.
// The plan reads kept records from old when it is written: old must stay open until then.
SaveUpdate plan_updated_save_file(HostFile& old, std::span<const StagedRecord> staged, SaveFilePlan& out);

enum class SaveRead { Ok, BadMagic, BadVersion, EmptySlot, Damaged, NoMemory };

// The file's head (SaveHead); false when the file cannot be read.
bool read_save_head(HostFile& file, SaveHead& out);

// One slot's record, inflated in steps straight into the buffers that keep its blob; the
// compressed bytes are read from the file a window at a time, never held whole.
class SaveSlotStream {
public:
    SaveSlotStream();
    SaveSlotStream(const SaveSlotStream&) = delete;
    SaveSlotStream& operator=(const SaveSlotStream&) = delete;
    ~SaveSlotStream();
    // Finds slot's record (1..1024) through the file's head. Damaged: the table or record lies
    // outside the file, or the stated blob size is more than the stream could ever inflate to.
    // ahead, when given, holds bytes of the file read before and takes more for the next open.
    SaveRead open(HostFile& file, const SaveHead& head, uint32_t slot, SaveReadAhead* ahead = nullptr);
    SaveRead open(HostFile& file, uint32_t slot);
    uint8_t kind() const { return kind_; }
    uint32_t blob_size() const { return blob_size_; }
    // The next n bytes of the blob into out, or passed over when out is null. false once the
    // stream is corrupt, ends early or would pass the blob size; finish() then tells why.
    bool read(uint8_t* out, size_t n);
    // Ok once the whole blob was read and the stream ends right after it, else Damaged (or
    // NoMemory when zlib ran out).
    SaveRead finish();

private:
    bool refill();
    HostFile* file_ = nullptr;
    std::unique_ptr<z_stream_s> z_;  // once open
    uint8_t kind_ = 0;
    uint32_t blob_size_ = 0;
    uint64_t in_pos_ = 0, in_left_ = 0;  // compressed bytes not yet read from the file
    uint64_t out_left_ = 0;              // blob bytes not yet inflated
    SaveBuffer window_;
    SaveRead failed_ = SaveRead::Ok;
    bool ended_ = false;
};

// The rest of an open stream's blob into blob, which grows only with what the stream yields,
// so that a record overstating its size claims no memory it never fills. blob is left empty
// unless the result is Ok.
SaveRead read_slot_blob(SaveSlotStream& stream, std::vector<uint8_t>& blob);

struct SaveSlotRecord {
    uint8_t kind = 0;
    std::vector<uint8_t> blob;  // exactly the blob size the record states
};
// Reads slot's record (1..1024) and inflates its blob. Damaged: the table or record lies
// outside the file, or the stream is corrupt or does not give the stated size.
SaveRead read_save_slot(HostFile& file, uint32_t slot, SaveSlotRecord& out);

// A variable blob's fields as stored. complete: every field and the data lie within the blob
// (dimensions read only when their count is 0..8).
struct VariableBlob {
    uint32_t type = 0;
    uint32_t dim_count = 0;
    std::array<uint32_t, 8> dims{};
    uint32_t data_size = 0;
    std::span<const uint8_t> data;
    bool complete = false;
};
VariableBlob parse_variable_blob(std::span<const uint8_t> blob);
// The texts of a text blob's data: count of them, each a u32 length and its bytes. false when
// they run past the data.
bool split_text_data(std::span<const uint8_t> data, uint64_t count, std::vector<std::string_view>& out);

// An image blob's size and pixels. 0, kErrSavedImageDamaged (stored layer size not 1520) or
// kErrStateDamaged (the size and pixel bytes do not agree, or the pixels run past the blob).
struct ImageBlob {
    int32_t width = 0, height = 0;
    std::span<const uint8_t> pixels;
};
int parse_image_blob(std::span<const uint8_t> blob, ImageBlob& out);
// The same checks from the blob's head alone (its first kImageHeadSize bytes, fewer when the
// blob is shorter) and the blob's size; out.pixels is left empty.
inline constexpr size_t kImageHeadSize = formats::kImageBlobHeaderSize + formats::kStoredLayerSize;
int parse_image_head(std::span<const uint8_t> head, uint64_t blob_size, ImageBlob& out);

// An image record read from an open stream straight into the buffer its pixels will live in:
// once the head is checked, alloc gives a malloc-family buffer of at least width x height x 4
// bytes (or null, having said why) and the pixels are inflated into it. The result is the
// stream's verdict first (read), then the head's (code, as parse_image_blob's); pixels is set
// only when both are good, else the buffer is freed.
struct StreamedImage {
    SaveRead read = SaveRead::Ok;
    int code = 0;
    bool no_buffer = false;  // alloc gave none: nothing else was checked
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
};
StreamedImage read_image_stream(SaveSlotStream& stream, const std::function<uint8_t*(int32_t, int32_t)>& alloc);

}  // namespace vantox
