/*
 * Writes and reads save files. make_staged_record deflates a blob into a staged record, reusing a
 * RecordCompressor's stream and the spare buffers that keep_spare_record pools for
 * take_spare_record. plan_new_save_file and plan_updated_save_file lay a file out as pieces: a
 * head holding the magic, version, record count, slot count and slot table of file offsets, then
 * each record as its slot number and staged bytes, plus ranges copied from an old file. On the
 * read side, SaveSlotStream::open finds a slot through the head's table, read inflates onward a
 * window at a time, and finish checks that the stream ends exactly at the stated blob size;
 * read_slot_blob and read_image_stream build on that sequence.
 */
#include "system/save_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/error_codes.h"
#include "graphics/layer.h"
#include "platform/host_files.h"
#include "platform/memory.h"

namespace vantox {

namespace f = formats;

namespace {

// Both plans refuse a file whose total passes this, so every offset put in the slot table fits its
// u32 entry.
constexpr uint64_t kMaxFileSize = UINT32_MAX;  // record offsets are u32

uint32_t get_u32(std::span<const uint8_t> bytes, size_t pos) {
    ByteReader r(bytes);
    r.seek(pos);
    return r.u32();
}

using SlotTable = std::array<uint32_t, f::kSaveSlots>;

// The head must already be kSaveRecordsOffset bytes long, as start_plan makes it; an entry of 0
// marks an empty slot, which open reports as EmptySlot.
void put_table(std::vector<uint8_t>& head, const SlotTable& table) {
    for (uint32_t s = 0; s < f::kSaveSlots; ++s) put_u32(head.data() + f::kSaveTableOffset + 4 * s, table[s]);
}

// Adds staged record i at offset `at` of the new file; the offset moves past it.
void add_record(SaveFilePlan& plan, std::span<const StagedRecord> staged, size_t i, SlotTable& table, uint64_t& at) {
    // Slots run 1..1024, so the table index slot - 1 is 0..1023; the uint32_t cast rests on the
    // callers' size check.
    const StagedRecord& r = staged[i];
    table[r.slot - 1] = uint32_t(at);
    // On disk a record is its 4-byte slot number, from plan.slots as start_plan wrote it, followed
    // by the staged bytes, which is why the offset advances by 4 plus their size.
    plan.pieces.push_back({plan.slots[i]});
    plan.pieces.push_back({r.bytes});
    at += 4 + r.bytes.size();
}

void start_plan(SaveFilePlan& plan, std::span<const StagedRecord> staged) {
    // The head starts zeroed, so every slot the plan does not fill reads as empty.
    plan.head.assign(f::kSaveRecordsOffset, 0);
    plan.slots.resize(staged.size());
    for (size_t i = 0; i < staged.size(); ++i) put_u32(plan.slots[i].data(), staged[i].slot);
    plan.pieces.clear();
    // One piece for the head and two for each staged record; the updated plan may add ranges of
    // the old file beyond this.
    plan.pieces.reserve(1 + 2 * staged.size());
    plan.pieces.push_back({plan.head});
}

// Small reads of a file through a window of it, so that walking many short records costs few
// reads of the file.
class WindowReader {
public:
    explicit WindowReader(HostFile& file) : file_(file) {}
    // n bytes (at most a window) at pos; false when they cannot be read.
    bool read(uint64_t pos, uint8_t* out, size_t n) {
        // The window is reused only when all of [pos, pos + n) lies within its filled part;
        // otherwise a new window is read starting at pos. For example, with a window at 4112
        // filled with 65536 bytes, a 12-byte read at 4112 + 65530 finds only 6 bytes left and
        // refills from that position.
        if (pos < start_ || pos - start_ > filled_ || filled_ - (pos - start_) < n) {
            int64_t got = file_.read_at(pos, window_.data(), window_.size());
            if (got < 0) return false;
            start_ = pos;
            filled_ = size_t(got);
            // A short read near the end of the file leaves fewer than n bytes; n larger than the
            // window can never succeed.
            if (filled_ < n) return false;
        }
        std::memcpy(out, window_.data() + (pos - start_), n);
        return true;
    }

private:
    HostFile& file_;
    std::array<uint8_t, 1 << 16> window_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// The smallest spare buffer that holds n bytes, swapped into out; none more than twice that
// size, as a small record must not hold a large buffer while it is staged. out is left as it
// is when none suits.
void take_spare_record(SpareRecords& spares, size_t n, SaveBuffer& out) {
    std::vector<SaveBuffer>& b = spares.buffers;
    size_t best = b.size();
    // Takes the smallest capacity in [n, 2n]: for n = 100 KiB and spares of 150, 300 and 120 KiB,
    // 300 is too large (half of it passes 100) and 120 is chosen over 150.
    for (size_t i = 0; i < b.size(); ++i)
        if (b[i].capacity() >= n && b[i].capacity() / 2 <= n &&
            (best == b.size() || b[i].capacity() < b[best].capacity()))
            best = i;
    if (best == b.size()) return;
    // The pool's byte count follows the capacities it holds, which keep_spare_record checks
    // against kSpareRecordsMax.
    spares.bytes -= b[best].capacity();
    // After this swap the buffer out held sits at best, and the next two lines move it to the back
    // and drop it, so it is released rather than kept as a spare; the order of the remaining
    // spares is not kept.
    out.swap(b[best]);
    b[best].swap(b.back());
    b.pop_back();
}

// How far ahead of a record's stream its pages are backed.
constexpr size_t kBackAhead = size_t(256) << 10;

// The stream a record is compressed with: the compressor's, reset, or else a new one, which
// the compressor keeps when there is one. Null when zlib or memory fails.
z_stream* open_deflate(RecordCompressor* c, z_stream& local) {
    // A stream kept by the compressor is reset and reused; if the reset fails it is ended and
    // replaced.
    if (c && c->stream) {
        if (deflateReset(c->stream.get()) == Z_OK) return c->stream.get();
        c->stream.reset();
    }
    z_stream* z = &local;
    // With a compressor the new stream is heap allocated and owned by it, ended later through
    // EndDeflate; without one the caller's local is initialised and the caller must end it.
    if (c) {
        c->stream.reset(new (std::nothrow) z_stream{});
        if (!(z = c->stream.get())) return nullptr;
    }
    if (deflateInit(z, f::kSaveCompressionLevel) == Z_OK) return z;
    if (c) c->stream.reset();
    return nullptr;
}

}  // namespace

// Deleter for a compressor's stream: ends its deflate state, then frees the z_stream allocated
// with new in open_deflate.
void EndDeflate::operator()(z_stream_s* z) const {
    deflateEnd(z);
    delete z;
}

void keep_spare_record(SpareRecords& spares, SaveBuffer&& record) {
    size_t n = record.capacity();
    // Only buffers of at least kSpareRecordMin are kept, and only while the pool stays within
    // kSpareRecordsMax; comparing against the room left avoids overflowing spares.bytes + n.
    if (n < kSpareRecordMin || n > kSpareRecordsMax - spares.bytes) return;
    try {
        spares.buffers.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Clearing keeps the capacity that take_spare_record matches against while dropping the old
    // contents.
    spares.buffers.back().clear();
    spares.bytes += n;
}

bool make_staged_record(uint8_t kind, std::span<const std::span<const uint8_t>> pieces, SaveBuffer& out,
                        RecordCompressor* compressor) {
    out.clear();
    uint64_t total = 0;
    for (std::span<const uint8_t> p : pieces) total += p.size();
    // The blob size is stored as a u32 at offset 8, so a larger total cannot be recorded; this
    // bound also lets each piece's size fit in uInt below.
    if (total > UINT32_MAX) return false;
    z_stream local{};
    z_stream* stream = open_deflate(compressor, local);
    if (!stream) return false;
    z_stream& z = *stream;
    // Only the local stream is ended on leaving; a compressor's stream stays initialised so that
    // the next record can reset and reuse it.
    struct End {
        z_stream* z;
        ~End() {
            if (z) deflateEnd(z);
        }
    } end{stream == &local ? &local : nullptr};
    // The header is kind, 1, 0, 0, then the compressed size and the blob size, both u32.
    constexpr size_t kHeader = 12;
    try {
        // The stream goes straight into the record. Room for the bound is taken but not
        // filled, and its pages are backed a stretch at a time just ahead of the stream (one
        // request each, not a fault per page), so only about the pages it reaches are used.
        const size_t bound = kHeader + size_t(deflateBound(&z, uLong(total)));
        // A spare is looked for only when out cannot already hold the bound.
        if (compressor && out.capacity() < bound) take_spare_record(compressor->spares, bound, out);
        out.resize(bound);
        out[0] = kind;
        out[1] = 1;
        out[2] = out[3] = 0;
        // used counts bytes written so far; backed marks the end of the stretch already
        // prefaulted.
        size_t used = kHeader, backed = 0;
        auto run = [&](int flush) {
            for (;;) {
                if (used == out.size()) out.resize(out.size() + out.size() / 2);  // past the bound: never in practice
                if (backed <= used) {
                    // Each pass backs at most 256 KiB past used, and deflate is given only that
                    // backed stretch as room: with a 1 MiB bound, the first pass backs bytes 12 to
                    // 12 + 256 KiB.
                    size_t n = std::min(kBackAhead, out.size() - used);
                    prefault_memory(out.data() + used, n);
                    backed = used + n;
                }
                // avail_out is a uInt, so room is also capped at UINT32_MAX.
                size_t room = std::min<size_t>(backed - used, UINT32_MAX);
                z.next_out = out.data() + used;
                z.avail_out = uInt(room);
                int rc = deflate(&z, flush);
                used += room - z.avail_out;
                if (rc == Z_STREAM_ERROR) return false;
                // A piece is done once zlib has taken all its input; the final call is done only
                // when the stream has ended.
                if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0) return true;
                // Z_BUF_ERROR with no room left just means more output space is needed, so the
                // loop continues; with room left, no further progress is possible.
                if (rc == Z_BUF_ERROR && z.avail_out != 0) return false;  // no progress with room left
            }
        };
        bool ok = true;
        for (std::span<const uint8_t> p : pieces) {
            // zlib's next_in is not const, but deflate only reads the input.
            z.next_in = const_cast<Bytef*>(p.data());
            z.avail_in = uInt(p.size());
            if (!(ok = run(Z_NO_FLUSH))) break;
        }
        // The compressed size is also stored as a u32, so a stream longer than that fails.
        if (ok && run(Z_FINISH) && used - kHeader <= UINT32_MAX) {
            out.resize(used);
            put_u32(out.data() + 4, uint32_t(used - kHeader));
            put_u32(out.data() + 8, uint32_t(total));
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    // On every failure out is emptied, so no partial record remains.
    out.clear();
    return false;
}

void store_layer_record(const LayerState& b, uint8_t* out) {
    namespace o = f::stored_layer;
    // Zeroing first means every byte the fields below leave untouched reads as 0.
    std::memset(out, 0, f::kStoredLayerSize);
    auto rect = [&](uint32_t at, const InclusiveRect64& r) {
        // Signed values are stored as their two's-complement bits through the unsigned casts.
        put_u64(out + at, uint64_t(r.left));
        put_u64(out + at + 8, uint64_t(r.top));
        put_u64(out + at + 16, uint64_t(r.right));
        put_u64(out + at + 24, uint64_t(r.bottom));
    };
    out[o::kIsScreenLayer] = b.is_screen_layer;
    out[o::kIsMessageLayer] = b.is_message_layer;
    put_u32(out + o::kChangeCount, b.change_count);
    rect(o::kPresentDirty, b.present_dirty);
    rect(o::kUpdateRect, b.update_rect);
    out[o::kNeedsComposite] = b.needs_composite;
    out[o::kWholeDirty] = b.whole_dirty;
    put_u64(out + o::kRefCount, uint64_t(b.ref_count));
    put_u64(out + o::kX, uint64_t(b.x));
    put_u64(out + o::kY, uint64_t(b.y));
    put_u32(out + o::kWidth, uint32_t(b.width));
    put_u32(out + o::kHeight, uint32_t(b.height));
    put_u16(out + o::kOpacity, uint16_t(b.opacity));
    put_u16(out + o::kMaskProgress, uint16_t(b.mask_progress));
    put_u16(out + o::kMaskSoftness, uint16_t(b.mask_softness));
    out[o::kHasAlpha] = b.has_alpha;
    out[o::kBlendMode] = b.blend_mode;
    out[o::kVisible] = b.visible;
    out[o::kChanged] = b.changed;
    out[o::kKeepBuffer] = b.keep_buffer;
    out[o::kSkipComposite] = b.skip_composite;
    out[o::kTextureState] = b.texture_state;
    out[o::kTileColumns] = b.tile_columns;
    out[o::kTileRows] = b.tile_rows;
    put_u32(out + o::kTilingValues, b.max_tile_width);
    put_u32(out + o::kTilingValues + 4, b.max_tile_height);
    for (int i = 0; i < 32; ++i) {
        put_u32(out + o::kTileWidths + 4 * i, b.tile_widths[size_t(i)]);
        put_u32(out + o::kTileHeights + 4 * i, b.tile_heights[size_t(i)]);
    }
    const int64_t draw[4] = {b.draw_param_1, b.draw_param_2, b.draw_param_3, b.draw_param_4};
    for (int i = 0; i < 4; ++i) put_u64(out + o::kDrawParams + 8 * i, uint64_t(draw[i]));
    put_u64(out + o::kSpriteParams, uint64_t(b.sprite_param_1));
    put_u64(out + o::kSpriteParams + 8, uint64_t(b.sprite_param_2));
    const float floats[3] = {b.float_attr_1, b.float_attr_2, b.float_attr_3};
    // The floats are copied as their host bytes rather than through put_u32.
    for (int i = 0; i < 3; ++i) std::memcpy(out + o::kFloatAttrs + 4 * i, &floats[i], 4);
    put_u32(out + o::kLevelAttr, uint32_t(b.level_attr));
    put_u32(out + o::kColourAttr, uint32_t(b.colour_attr));
    out[o::kByteAttr] = b.byte_attr;
    put_u16(out + o::kDrawLevel, uint16_t(b.draw_level));
}

bool plan_new_save_file(std::span<const StagedRecord> staged, SaveFilePlan& out) {
    uint64_t total = f::kSaveRecordsOffset;
    for (const StagedRecord& r : staged) total += 4 + r.bytes.size();
    // Nothing is written to out when the file would be too large.
    if (total > kMaxFileSize) return false;
    start_plan(out, staged);
    std::memcpy(out.head.data(), f::kSaveMagic, 4);
    put_u32(out.head.data() + 4, f::kSaveVersion);
    SlotTable table{};
    uint64_t at = f::kSaveRecordsOffset;
    for (size_t i = 0; i < staged.size(); ++i) add_record(out, staged, i, table, at);
    // The record count is followed by the slot count, then the table that put_table fills.
    put_u32(out.head.data() + f::kSaveCountOffset, uint32_t(staged.size()));
    put_u32(out.head.data() + f::kSaveCountOffset + 4, f::kSaveSlots);
    put_table(out.head, table);
    return true;
}

SaveUpdate plan_updated_save_file(HostFile& old, std::span<const StagedRecord> staged, SaveFilePlan& out) {
    const uint64_t size = old.size();
    start_plan(out, staged);
    // The old head is read straight into the new head, which is then patched in place.
    int64_t got = old.read_at(0, out.head.data(), out.head.size());
    if (got < 0) return SaveUpdate::ReadFailed;
    std::span<const uint8_t> head(out.head.data(), size_t(got));
    if (head.size() < 4 || std::memcmp(head.data(), f::kSaveMagic, 4) != 0) return SaveUpdate::BadMagic;
    if (get_u32(head, 4) != f::kSaveVersion) return SaveUpdate::BadVersion;
    // Both the file and the bytes actually read must cover the whole slot table before the count
    // and table are read.
    if (size < f::kSaveRecordsOffset || head.size() < f::kSaveRecordsOffset) return SaveUpdate::Damaged;
    uint32_t count = get_u32(head, f::kSaveCountOffset);
    SlotTable table{};
    for (uint32_t s = 0; s < f::kSaveSlots; ++s) table[s] = get_u32(head, f::kSaveTableOffset + 4 * s);

    // Starting from the old size gives an upper bound, since replaced records drop out of the
    // rewrite.
    uint64_t total = size;
    bool present = false;
    for (const StagedRecord& r : staged) {
        total += 4 + r.bytes.size();
        if (table[r.slot - 1] != 0) present = true;
    }
    // The rewrite never grows past the old file plus every staged record.
    if (total > kMaxFileSize) return SaveUpdate::TooLarge;

    // When no staged slot is already present, the old records keep their offsets: they are copied
    // as one range, the new records follow at the old end, and the count grows by the number
    // staged.
    if (!present) {
        if (size > f::kSaveRecordsOffset)
            out.pieces.push_back({{}, &old, f::kSaveRecordsOffset, size - f::kSaveRecordsOffset});
        uint64_t at = size;
        for (size_t i = 0; i < staged.size(); ++i) add_record(out, staged, i, table, at);
        put_u32(out.head.data() + f::kSaveCountOffset, count + uint32_t(staged.size()));
        put_u32(out.head.data() + f::kSaveCountOffset + 4, f::kSaveSlots);
        put_table(out.head, table);
        return SaveUpdate::Appended;
    }

    constexpr size_t kNone = SIZE_MAX;
    std::array<size_t, f::kSaveSlots> by_slot;
    by_slot.fill(kNone);
    // If a slot is staged twice, the later entry wins.
    for (size_t i = 0; i < staged.size(); ++i) by_slot[staged[i].slot - 1] = i;
    std::array<bool, f::kSaveSlots> written{};
    WindowReader reader(old);
    uint64_t at = f::kSaveRecordsOffset;
    // Kept records that follow each other in the old file are written as one range.
    uint64_t kept_from = 0, kept_length = 0;
    auto keep_pending = [&] {
        if (kept_length) out.pieces.push_back({{}, &old, kept_from, kept_length});
        kept_length = 0;
    };
    // The old records are walked in file order, each as a 16-byte header (slot, kind, three bytes,
    // compressed size, blob size) followed by its compressed bytes.
    for (uint64_t pos = f::kSaveRecordsOffset; pos < size;) {
        if (size - pos < f::kSaveRecordHeaderSize) return SaveUpdate::Damaged;
        uint8_t header[f::kSaveRecordHeaderSize];
        if (!reader.read(pos, header, sizeof header)) return SaveUpdate::ReadFailed;
        uint32_t slot = get_u32(header, 0);
        uint64_t c = get_u32(header, 8);
        // A slot outside 1..1024, or a stream running past the end of the file, stops the rewrite
        // as Damaged.
        if (slot < 1 || slot > f::kSaveSlots || c > size - pos - f::kSaveRecordHeaderSize) return SaveUpdate::Damaged;
        uint64_t length = f::kSaveRecordHeaderSize + c;
        // A staged record takes the old record's place in the file, ending any pending kept range
        // first.
        if (size_t i = by_slot[slot - 1]; i != kNone) {
            keep_pending();
            add_record(out, staged, i, table, at);
            written[slot - 1] = true;
        } else {
            if (kept_length == 0) kept_from = pos;
            kept_length += length;
            // A kept record moves by however much the records before it changed in size: if a
            // 100-byte record at 4112 is replaced by 64 bytes, the next record moves from 4212 to
            // 4176.
            table[slot - 1] = uint32_t(at);
            at += length;
        }
        pos += length;
    }
    keep_pending();
    uint32_t appended = 0;
    // Staged slots not already in the file go at the end, and only these raise the record count.
    for (size_t i = 0; i < staged.size(); ++i) {
        if (written[staged[i].slot - 1]) continue;
        add_record(out, staged, i, table, at);
        ++appended;
    }
    if (appended) put_u32(out.head.data() + f::kSaveCountOffset, count + appended);
    put_table(out.head, table);
    return SaveUpdate::Rewritten;
}

namespace {

// Compressed bytes are read a window at a time: small enough to stay in the cache while zlib
// works through it, large enough that few reads are needed.
constexpr size_t kStreamWindow = size_t(1) << 16;
// What the first read takes of a record beside its header: all of most variables' streams.
constexpr size_t kFirstStreamRead = 4096 - f::kSaveRecordHeaderSize;
// What a read for the head of a record takes in all, when the records after it are wanted too.
constexpr size_t kReadAhead = size_t(1) << 16;
// No deflate stream yields more than 1032 bytes per byte of it (a 258-byte match in two bits).
constexpr uint64_t kMaxInflateRatio = 1032;

}  // namespace

// z_ is non-null only once inflateInit has succeeded, so the destructor ends only a stream that
// was initialised.
SaveSlotStream::SaveSlotStream() = default;

SaveSlotStream::~SaveSlotStream() {
    if (z_) inflateEnd(z_.get());
}

bool read_save_head(HostFile& file, SaveHead& out) {
    int64_t got = file.read_at(0, out.bytes.data(), out.bytes.size());
    // A failed read leaves size 0, and a short file leaves a short head; open checks the head's
    // length before using it.
    out.size = got > 0 ? size_t(got) : 0;
    return got >= 0;
}

SaveRead SaveSlotStream::open(HostFile& file, uint32_t slot) {
    SaveHead head;
    // A file that cannot be read leaves size 0, which open then reports as BadMagic.
    read_save_head(file, head);  // a file that cannot be read has no magic
    return open(file, head, slot);
}

SaveRead SaveSlotStream::open(HostFile& file, const SaveHead& head, uint32_t slot, SaveReadAhead* ahead) {
    file_ = &file;
    const uint64_t size = file.size();
    std::span<const uint8_t> h(head.bytes.data(), head.size);
    if (h.size() < 4 || std::memcmp(h.data(), f::kSaveMagic, 4) != 0) return SaveRead::BadMagic;
    if (h.size() < 8 || get_u32(h, 4) != f::kSaveVersion) return SaveRead::BadVersion;
    // The head must reach this slot's entry in the table.
    if (slot < 1 || slot > f::kSaveSlots || h.size() < f::kSaveTableOffset + 4 * slot) return SaveRead::Damaged;
    uint64_t entry = get_u32(h, f::kSaveTableOffset + 4 * (slot - 1));
    if (entry == 0) return SaveRead::EmptySlot;
    if (entry > size || size - entry < f::kSaveRecordHeaderSize) return SaveRead::Damaged;
    // The record's header and, in the same read, the start of its stream: all of it for most
    // variables.
    try {
        // The header and the first stream bytes are taken in one read, capped at the end of the
        // file.
        window_.resize(size_t(std::min<uint64_t>(size - entry, f::kSaveRecordHeaderSize + kFirstStreamRead)));
        // ahead is reused when its bytes cover [entry, entry + window): for ahead at 4112 holding
        // 65536 bytes, entry 4200 and a 4096-byte window, 88 ≤ 65536 and 65448 ≥ 4096, so no read
        // is made. Otherwise up to 64 KiB are read from entry.
        if (ahead && !(entry >= ahead->pos && entry - ahead->pos <= ahead->bytes.size() &&
                       ahead->bytes.size() - (entry - ahead->pos) >= window_.size())) {
            ahead->bytes.resize(size_t(std::min<uint64_t>(size - entry, kReadAhead)));
            ahead->pos = entry;
            if (!file.read_exact(entry, ahead->bytes.data(), ahead->bytes.size())) {
                // Clearing ahead makes the next open read anew rather than trusting stale bytes.
                ahead->bytes.clear();
                return SaveRead::Damaged;
            }
        }
    } catch (const std::bad_alloc&) {
        return SaveRead::NoMemory;
    }
    if (ahead)
        std::memcpy(window_.data(), ahead->bytes.data() + (entry - ahead->pos), window_.size());
    else if (!file.read_exact(entry, window_.data(), window_.size()))
        return SaveRead::Damaged;
    ByteReader r(window_.data(), f::kSaveRecordHeaderSize);
    r.skip(4);  // the slot number is not compared
    kind_ = r.u8();
    r.skip(3);
    uint32_t c = r.u32();
    blob_size_ = r.u32();
    // c is widened to 64 bits by the ratio, so the product cannot overflow: a 10-byte stream may
    // claim at most 10320 blob bytes.
    if (c > size - entry - f::kSaveRecordHeaderSize || blob_size_ > c * kMaxInflateRatio) return SaveRead::Damaged;
    try {
        z_ = std::make_unique<z_stream>();
    } catch (const std::bad_alloc&) {
        return SaveRead::NoMemory;
    }
    if (inflateInit(z_.get()) != Z_OK) {
        z_.reset();
        return SaveRead::NoMemory;
    }
    // first is the number of stream bytes already in the window; the rest is read later by refill.
    size_t first = std::min<size_t>(c, window_.size() - f::kSaveRecordHeaderSize);
    z_->next_in = window_.data() + f::kSaveRecordHeaderSize;
    z_->avail_in = uInt(first);
    in_pos_ = entry + f::kSaveRecordHeaderSize + first;
    in_left_ = c - first;
    out_left_ = blob_size_;
    return SaveRead::Ok;
}

bool SaveSlotStream::refill() {
    z_stream& z = *z_;
    // Reads the next window of at most 64 KiB; the window buffer only ever grows.
    size_t n = size_t(std::min<uint64_t>(in_left_, kStreamWindow));
    try {
        if (window_.size() < n) window_.resize(n);
    } catch (const std::bad_alloc&) {
        failed_ = SaveRead::NoMemory;
        return false;
    }
    // No compressed bytes left, or a failed read, returns false with failed_ still Ok, and read
    // then marks the stream Damaged.
    if (n == 0 || !file_->read_exact(in_pos_, window_.data(), n)) return false;
    in_pos_ += n;
    in_left_ -= n;
    z.next_in = window_.data();
    z.avail_in = uInt(n);
    return true;
}

bool SaveSlotStream::read(uint8_t* out, size_t n) {
    // After a failure, every later read fails until finish reports why.
    if (!z_ || failed_ != SaveRead::Ok) return false;
    if (n == 0) return true;
    // Asking for more than remains of the blob marks the stream Damaged without inflating
    // anything.
    if (n > out_left_) {
        failed_ = SaveRead::Damaged;
        return false;
    }
    z_stream& z = *z_;
    uint8_t skipped[4096];
    while (n > 0) {
        // Real output goes in steps capped at uInt; skipped bytes go through the 4096-byte
        // scratch.
        size_t step = out ? std::min<size_t>(n, UINT32_MAX) : std::min(n, sizeof skipped);
        z.next_out = out ? out : skipped;
        z.avail_out = uInt(step);
        while (z.avail_out > 0) {
            if (z.avail_in == 0 && in_left_ > 0 && !refill()) break;
            // With the rest of the stream in hand and room for the rest of the blob, zlib can end
            // the stream in this call, and then keeps no window of its own.
            int rc = inflate(&z, out && in_left_ == 0 && step == out_left_ ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (rc == Z_MEM_ERROR) failed_ = SaveRead::NoMemory;
            if (rc != Z_OK) break;  // corrupt, or no input left (Z_BUF_ERROR)
        }
        // Bytes actually inflated are counted even when the step stopped early, so out_left_ stays
        // accurate.
        size_t done = step - z.avail_out;
        out_left_ -= done;
        n -= done;
        if (out) out += done;
        // Unfilled room means the stream ended, ran out of input or is corrupt.
        if (z.avail_out > 0) {
            if (failed_ == SaveRead::Ok) failed_ = SaveRead::Damaged;
            return false;
        }
    }
    return true;
}

SaveRead SaveSlotStream::finish() {
    if (!z_) return SaveRead::Damaged;
    if (failed_ != SaveRead::Ok) return failed_;
    if (out_left_ != 0) return SaveRead::Damaged;
    if (ended_) return SaveRead::Ok;
    // The blob is whole: only the end of the stream may follow.
    z_stream& z = *z_;
    // Inflating into one byte: any byte produced means the stream holds more than the stated blob
    // size.
    uint8_t probe;
    for (;;) {
        if (z.avail_in == 0 && in_left_ > 0 && !refill()) return SaveRead::Damaged;
        z.next_out = &probe;
        z.avail_out = 1;
        int rc = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0) return SaveRead::Damaged;  // more data than the blob size
        if (rc == Z_STREAM_END) return SaveRead::Ok;
        if (rc == Z_MEM_ERROR) return SaveRead::NoMemory;
        if (rc != Z_OK) return SaveRead::Damaged;
    }
}

SaveRead read_slot_blob(SaveSlotStream& stream, std::vector<uint8_t>& blob) {
    const uint32_t size = stream.blob_size();
    blob.clear();
    try {
        while (blob.size() < size) {
            size_t done = blob.size();
            // The buffer doubles from 64 KiB, capped at the stated size: for 200 KiB it is 64,
            // then 128, then 200 KiB, so a record that overstates its size fails before its claim
            // is fully allocated.
            size_t grow = std::max<size_t>(done, size_t(1) << 16);
            blob.resize(std::min<size_t>(size, done + grow));
            // A failed read stops growth; finish then gives the reason.
            if (!stream.read(blob.data() + done, blob.size() - done)) break;
        }
    } catch (const std::bad_alloc&) {
        blob.clear();
        return SaveRead::NoMemory;
    }
    SaveRead rc = stream.finish();
    if (rc != SaveRead::Ok) blob.clear();
    return rc;
}

SaveRead read_save_slot(HostFile& file, uint32_t slot, SaveSlotRecord& out) {
    SaveSlotStream stream;
    if (SaveRead rc = stream.open(file, slot); rc != SaveRead::Ok) return rc;
    out.kind = stream.kind();
    return read_slot_blob(stream, out.blob);
}

VariableBlob parse_variable_blob(std::span<const uint8_t> blob) {
    VariableBlob v;
    ByteReader r(blob);
    v.type = r.u32();
    v.dim_count = r.u32();
    // The layout is type, dimension count, that many dimensions, data size and data; on any early
    // return complete stays false.
    if (!r.ok() || v.dim_count > f::kSaveMaxDimensions) return v;
    for (uint32_t i = 0; i < v.dim_count; ++i) v.dims[i] = r.u32();
    v.data_size = r.u32();
    if (!r.ok() || v.data_size > r.remaining()) return v;
    v.data = r.bytes(v.data_size);
    v.complete = true;
    return v;
}

// The views point into data, so data must outlive out; bytes after the count-th text are ignored.
bool split_text_data(std::span<const uint8_t> data, uint64_t count, std::vector<std::string_view>& out) {
    out.clear();
    ByteReader r(data);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t n = r.u32();
        std::span<const uint8_t> text = r.bytes(n);
        if (!r.ok()) return false;
        out.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
    }
    return true;
}

int parse_image_head(std::span<const uint8_t> head, uint64_t blob_size, ImageBlob& out) {
    ByteReader r(head);
    // The head is the stored-layer size, the pixel byte count p, then the stored layer; the pixels
    // follow at kImageHeadSize.
    if (r.u32() != f::kStoredLayerSize) return kErrSavedImageDamaged;
    uint32_t p = r.u32();
    std::span<const uint8_t> stored = r.bytes(f::kStoredLayerSize);
    // The blob must hold the head plus p pixel bytes.
    if (!r.ok() || blob_size < kImageHeadSize || blob_size - kImageHeadSize < p) return kErrStateDamaged;
    out.width = int32_t(get_u32(stored, f::stored_layer::kWidth));
    out.height = int32_t(get_u32(stored, f::stored_layer::kHeight));
    // p must equal width × height × 4, computed in 64 bits: 640 × 480 gives 1228800.
    if (out.width < 1 || out.height < 1 || int64_t(out.width) * out.height * 4 != int64_t(p)) return kErrStateDamaged;
    return 0;
}

int parse_image_blob(std::span<const uint8_t> blob, ImageBlob& out) {
    if (int code = parse_image_head(blob.first(std::min(blob.size(), kImageHeadSize)), blob.size(), out)) return code;
    // This length equals p, which the head check found within the blob.
    out.pixels = blob.subspan(kImageHeadSize, size_t(out.width) * size_t(out.height) * 4);
    return 0;
}

StreamedImage read_image_stream(SaveSlotStream& stream, const std::function<uint8_t*(int32_t, int32_t)>& alloc) {
    StreamedImage out;
    uint64_t left = stream.blob_size();
    std::array<uint8_t, kImageHeadSize> head;
    // A blob shorter than the head yields a short head, which parse_image_head rejects.
    size_t head_size = std::min<size_t>(size_t(left), head.size());
    bool good = stream.read(head.data(), head_size);
    left -= head_size;
    ImageBlob image;
    // If the head read failed, code stays 0 and the stream's verdict from finish reports the
    // problem.
    if (good) out.code = parse_image_head({head.data(), head_size}, stream.blob_size(), image);
    uint8_t* pixels = nullptr;
    if (good && out.code == 0) {
        // With no buffer, the function returns before finish, so nothing further is checked.
        if (!(pixels = alloc(image.width, image.height))) {
            out.no_buffer = true;
            return out;
        }
        size_t p = size_t(image.width) * size_t(image.height) * 4;
        good = stream.read(pixels, p);
        left -= p;
    }
    // Whatever follows is not used, but the stream must still hold together to its end.
    if (good) stream.read(nullptr, size_t(left));
    out.read = stream.finish();
    if (out.read != SaveRead::Ok || out.code != 0) {
        // pixels may be null here, which free accepts.
        std::free(pixels);
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    // The buffer is handed to the caller, who must free it with the malloc family.
    out.pixels = pixels;
    return out;
}

}  // namespace vantox
