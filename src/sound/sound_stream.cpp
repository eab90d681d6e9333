// Every sound streams: its whole file stays in memory and a two-second output buffer is
// refilled half by half behind the play cursor. An Ogg stream keeps its decoder between halves
// (opening one parses the codebooks, which costs more than a half's decoding) and seeks it only
// when the stream's position moved away from where the decoder stands.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/loader.h"
#include "platform/audio_device.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/wav_file.h"

namespace vantox {

namespace {

constexpr int64_t kCarryBytes = 4096;
constexpr int64_t kReadBytes = 4096;
// Each hole costs the decoder at least a page, so a stream ends its holes; this many in a row
// mean it does not.
constexpr int kHolesPerRead = 64;

// The file's bytes as the decoder reads them, up to the end of its last page.
struct OggSource {
    const std::vector<uint8_t>* data = nullptr;
    uint64_t position = 0;
    uint64_t end = 0;
};

// The largest Ogg page: a header of 27 bytes, 255 lacing values and 255 segments of 255 bytes.
constexpr uint64_t kMaxOggPage = 27 + 255 + 255 * 255;

}  // namespace

// Pages are walked by their headers; damage is passed over to the next page as the decoder
// would. The decoder looks for the last page backwards from the end, and would otherwise search
// all of the junk behind a file.
uint64_t ogg_pages_end(const std::vector<uint8_t>& data) {
    const uint8_t* base = data.data();
    const uint64_t size = data.size();
    uint64_t pos = 0, end = 0;
    while (pos + 27 <= size) {
        const uint8_t* p = base + pos;
        if (std::memcmp(p, "OggS", 4) == 0 && p[4] == 0 && pos + 27 + p[26] <= size) {
            uint64_t length = 27 + p[26];
            for (int i = 0; i < p[26]; ++i) length += p[27 + i];
            if (pos + length <= size) {
                pos += length;
                end = pos;
                continue;
            }
        }
        // No whole page here: on to the next capture pattern, if one is within reach.
        const uint64_t limit = std::min(size, std::max(end, pos) + 2 * kMaxOggPage);
        uint64_t at = pos + 1;
        for (;;) {
            const void* hit = at < limit ? std::memchr(base + at, 'O', size_t(limit - at)) : nullptr;
            if (!hit) return end;
            at = uint64_t(static_cast<const uint8_t*>(hit) - base);
            if (at + 4 <= size && std::memcmp(base + at, "OggS", 4) == 0) break;
            ++at;
        }
        pos = at;
    }
    return end;
}

namespace {

size_t ogg_read(void* dest, size_t size, size_t count, void* source) {
    OggSource& r = *static_cast<OggSource*>(source);
    uint64_t file_size = r.end;
    if (r.position >= file_size || size == 0) return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(size) * std::min<uint64_t>(count, file_size), file_size - r.position);
    std::memcpy(dest, r.data->data() + r.position, size_t(n));
    r.position += n;
    return size_t(n);
}

int ogg_seek(void* source, ogg_int64_t offset, int whence) {
    OggSource& r = *static_cast<OggSource*>(source);
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(r.position); break;
    case SEEK_END: base = int64_t(r.end); break;
    default: return -1;
    }
    // A position before the start would wrap; refused as any other bad seek.
    if (offset < -base) return -1;
    r.position = uint64_t(base + offset);
    return 0;
}

int ogg_close(void*) { return 1; }

long ogg_tell(void* source) { return long(static_cast<OggSource*>(source)->position); }

const ov_callbacks kOggMemoryCallbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};

}  // namespace

struct OggStream {
    OggSource source;
    OggVorbis_File file{};
};

void OggStreamDeleter::operator()(OggStream* s) const {
    ov_clear(&s->file);
    delete s;
}

namespace {

// The record's decoder over its file data, opened on first use; null when the data is not an
// Ogg Vorbis stream. The record's file data stays in place while the decoder lives.
OggVorbis_File* ogg_decoder(SoundRecord& r) {
    if (!r.ogg) {
        auto s = std::make_unique<OggStream>();
        s->source.data = &r.file_data;
        s->source.end = ogg_pages_end(r.file_data);
        if (ov_open_callbacks(&s->source, &s->file, nullptr, 0, kOggMemoryCallbacks) != 0) return nullptr;
        r.ogg.reset(s.release());
    }
    return &r.ogg->file;
}

int64_t block_floor(int64_t bytes, int64_t align) { return align > 0 ? bytes / align * align : bytes; }

// The stream position, leading silence and loop end of a seek to ms, as both decoders share.
int64_t clamp_seek(SoundRecord& r, int64_t ms) {
    if (ms >= r.length) ms = r.length - 10;
    const int64_t b = r.bytes_per_second;
    if (ms < 0) r.leading_silence = block_floor(r.leading_silence + (-ms) * b / 1000, r.format.block_align);
    r.stream_position = ms * b / 1000;
    return ms;
}

int seek_ogg_stream_ms(SoundRecord& r, int64_t ms, OggVorbis_File* vf) {
    ms = clamp_seek(r, ms);
    if (ov_time_seek(vf, double(std::max<int64_t>(ms, 0)) / 1000.0) != 0) return -2020;
    r.decoder_position = ov_pcm_tell(vf);
    return 0;
}

int seek_wav_stream_ms(SoundRecord& r, int64_t ms) {
    ms = clamp_seek(r, ms);
    int64_t b = block_floor(std::max<int64_t>(ms, 0) * r.bytes_per_second / 1000, r.format.block_align);
    if (b >= int64_t(r.wav_data_size)) b = std::max<int64_t>(0, int64_t(r.wav_data_size) - r.format.block_align);
    r.decoder_position = b;
    return 0;
}

// One half in the staging buffer, from the carry, the leading silence and the stream: the loop
// end sends the stream back to the loop start for as many passes as asked, then silence.
// read(dest, want) gives the bytes read or an error; jump(ms) seeks to the loop start; reads
// shorter than min_want are not made.
template <class Read, class Jump>
int64_t assemble_half(SoundRecord& r, int64_t min_want, Read&& read, Jump&& jump) {
    const int64_t b = r.bytes_per_second;
    const int64_t align = r.format.block_align;
    // Unsigned 8-bit samples are silent at their middle value, not at 0 (full scale).
    const int silence = r.format.bits == 8 ? 0x80 : 0;
    uint8_t* staging = r.staging.get();
    std::memcpy(staging, r.carry.get(), size_t(r.carry_length));
    int64_t n = r.carry_length, acc = 0;
    // A loop region that yields nothing would be jumped into for ever; it is silence instead.
    bool produced = true;
    while (n < b) {
        if (r.leading_silence > 0) {
            int64_t k = std::min(r.leading_silence, b - n);
            std::memset(staging + n, silence, size_t(k));
            r.leading_silence -= k;
            n += k;
            acc += k;
            produced = true;
            continue;
        }
        int64_t limit = int64_t(r.loop_end) * b / 1000;
        int64_t p = r.stream_position + acc;
        int64_t want = kReadBytes;
        if (p + kReadBytes >= limit) want = block_floor(limit - p, align);
        int64_t got = want < min_want ? 0 : read(staging + n, want);
        if (got < 0) return got;
        n += got;
        acc += got;
        if (got > 0) {
            produced = true;
            continue;
        }
        // An empty loop region (a stream with nothing to play) is not jumped into either.
        if (r.passes_left == 1 || r.passes_left < 0 || !produced || r.loop_end <= 0) {
            std::memset(staging + n, silence, size_t(b - n));
            n = b;
            break;
        }
        r.passes_left = std::max(0, r.passes_left - 1);
        if (r.loop_start >= r.loop_end) r.loop_start = 0;
        if (int err = jump(r.loop_start); err < 0) return err;
        acc = 0;
        produced = false;
    }
    r.stream_position += acc;
    const int64_t h = b;
    r.carry_length = int32_t(n - h);
    if (r.carry_length > 0) std::memcpy(r.carry.get(), staging + h, size_t(r.carry_length));
    else r.carry_length = 0;
    return n;
}

int write_half(SoundRecord& r) {
    if (!r.buffer) return 0;
    if (!r.buffer->write(r.fill_offset, r.staging.get(), uint32_t(r.bytes_per_second))) return -3040;
    return 0;
}

int create_output_buffer(Engine& e, SoundRecord& r, int fail_code) {
    if (!e.sound.device_open || !e.platform.audio) return 0;
    AudioFormat f{r.format.channels, r.format.sample_rate, r.format.bits, r.format.block_align};
    r.buffer = e.platform.audio->create_buffer(f, r.buffer_size);
    return r.buffer ? 0 : fail_code;
}

// B = block align x rate; the output buffer holds two seconds. Refused when that is too large
// to stream: the format would not be played anyway.
bool set_geometry(SoundRecord& r) {
    r.bytes_per_second = int64_t(r.format.block_align) * r.format.sample_rate;
    if (r.bytes_per_second <= 0 || r.bytes_per_second > (int64_t(1) << 22)) return false;
    r.buffer_size = uint32_t(2 * r.bytes_per_second);
    return true;
}

}  // namespace

int read_ogg_info(SoundRecord& r) {
    r.ogg.reset();
    OggVorbis_File* vf = ogg_decoder(r);
    if (!vf) return -1030;
    if (!ov_seekable(vf)) return -1040;
    if (ov_streams(vf) != 1) return -1045;
    vorbis_info* info = ov_info(vf, -1);
    if (!info || info->channels < 1 || info->rate < 1) return -1050;
    double total = ov_time_total(vf, -1);
    r.length = total > 0 && total < 1e9 ? int64_t(total * 1000.0) : 0;
    r.loop_end = int32_t(std::min<int64_t>(r.length, INT32_MAX));
    SoundFormat& f = r.format;
    f.format_tag = 1;
    f.channels = uint16_t(std::min(info->channels, 0xFFFF));
    f.sample_rate = uint32_t(info->rate);
    f.bits = 16;
    f.block_align = uint16_t(f.channels * 2);
    f.average_bytes = f.sample_rate * f.block_align;
    f.extra_size = 18;
    if (!set_geometry(r)) return -1050;
    return 0;
}

int read_wav_info(SoundRecord& r) {
    WavInfo w;
    if (int err = parse_wav(r.file_data.data(), r.file_data.size(), w); err < 0) return err;
    // Once, at the first open: the file then reads as 16-bit PCM.
    convert_wav_to_pcm16(r.file_data, w);
    r.format = w.format;
    double per_second = double(uint32_t(r.format.block_align) * r.format.sample_rate);
    r.length = per_second > 0 ? int64_t(double(w.data_size) / per_second * 1000.0) : 0;
    r.loop_end = int32_t(std::min<int64_t>(r.length, INT32_MAX));
    r.wav_data_size = w.data_size;
    r.wav_data_offset = w.data_offset;
    if (!set_geometry(r)) return -10200;
    return 0;
}

int allocate_stream_buffers(SoundRecord& r, int present_code, int fail_code) {
    if (r.carry) return present_code;
    r.carry.reset(new (std::nothrow) uint8_t[kCarryBytes]);
    if (!r.carry) return fail_code;
    if (r.staging) return present_code - 20;
    size_t staging = size_t(r.bytes_per_second + kCarryBytes);
    r.staging.reset(new (std::nothrow) uint8_t[staging]);
    if (!r.staging) return fail_code - 20;
    std::memset(r.staging.get(), 0, staging);
    return 0;
}

int load_sound_data(Engine& e, SoundRecord& r, int64_t order_key) {
    if (!r.file_data.empty()) return -1010;
    if (order_key == kSilentSoundKey) {
        r.file_data = silent_wav_file();
    } else {
        FileLoadRecord file;
        // No report from here: the thread holds engine_lock, under which no dialog may wait
        // for the main thread. The failure code reaches the sound error box instead.
        if (load_file(e, file, r.file_name, 0, 1) != 0) return -1020;
        r.file_data = std::move(file.data);
    }
    int err = open_sound_stream(e, r);
    // Samples of a kind no buffer plays (compressed, many channels) are that sound's problem
    // alone: it is reported and stays unloaded, and the game goes on.
    if (err == -10200 || err == -10560 || err == -1120) {
        write_log(e, "ERR", "sound %s: samples not played (%d)", {r.file_name, err});
        report_error_fmt(e, kErrFileUnreadable, 0, {r.file_name});
        close_sound_stream(e, r);
        r.file_name.clear();
        return 1;
    }
    return err;
}

namespace {

int open_stream_of_kind(Engine& e, SoundRecord& r) {
    if (r.kind == 1) {
        if (int err = read_ogg_info(r); err < 0) return err;
        if (int err = allocate_stream_buffers(r, -1060, -1070); err < 0) return err;
        return create_output_buffer(e, r, -1120);
    }
    if (r.kind == 2) {
        if (int err = read_wav_info(r); err < 0) return err;
        if (int err = allocate_stream_buffers(r, -10500, -10510); err < 0) return err;
        return create_output_buffer(e, r, -10560);
    }
    return 0;
}

// A stream that fails names its file to the thread's error box.
int named_failure(Engine& e, const SoundRecord& r, int err) {
    if (err < 0) e.sound.failed_file = r.file_name;
    return err;
}

}  // namespace

int open_sound_stream(Engine& e, SoundRecord& r) {
    if (!e.sound.sound_enabled) return 0;
    return named_failure(e, r, open_stream_of_kind(e, r));
}

int64_t decode_ogg_half(SoundRecord& r) {
    OggVorbis_File* vf = ogg_decoder(r);
    if (!vf) return -3010;
    if (ov_pcm_tell(vf) != r.decoder_position && ov_pcm_seek(vf, r.decoder_position) != 0) return -3020;
    int bitstream = 0;
    int64_t n = assemble_half(
        r, 32,
        [&](uint8_t* dest, int64_t want) -> int64_t {
            // A hole (a damaged or missing page) is passed over, and what follows plays.
            long got = OV_HOLE;
            for (int holes = 0; got == OV_HOLE && holes < kHolesPerRead; ++holes)
                got = ov_read(vf, reinterpret_cast<char*>(dest), int(want), 0, 2, 1, &bitstream);
            if (got == OV_HOLE) return -90001;
            if (got == OV_EBADLINK) return -90002;
            return got;
        },
        [&](int64_t ms) { return seek_ogg_stream_ms(r, ms, vf) < 0 ? -4030 : 0; });
    if (n < 0) {
        r.staging.reset();
        r.ogg.reset();
        return n;
    }
    r.decoder_position = ov_pcm_tell(vf);
    return n;
}

int64_t copy_wav_half(SoundRecord& r) {
    const uint8_t* data = r.file_data.data() + r.wav_data_offset;
    return assemble_half(
        r, 1,
        [&](uint8_t* dest, int64_t want) -> int64_t {
            // Never past the data chunk, whatever the loop end says.
            want = std::min<int64_t>(want, int64_t(r.wav_data_size) - r.decoder_position);
            if (want <= 0) return 0;
            std::memcpy(dest, data + r.decoder_position, size_t(want));
            r.decoder_position += want;
            return want;
        },
        [&](int64_t ms) { return seek_wav_stream_ms(r, ms); });
}

int fill_sound_half(Engine& e, SoundRecord& r) {
    if (!r.staging || !r.carry) return named_failure(e, r, r.kind == 1 ? -3010 : -3030);
    int64_t n = r.kind == 1 ? decode_ogg_half(r) : r.kind == 2 ? copy_wav_half(r) : 0;
    if (n < 0) return named_failure(e, r, int(n));
    return named_failure(e, r, write_half(r) < 0 ? -3030 : 0);
}

int seek_sound_stream_ms(SoundRecord& r, int64_t ms) {
    if (r.kind == 1) {
        OggVorbis_File* vf = ogg_decoder(r);
        if (!vf) return -2010;
        seek_ogg_stream_ms(r, ms, vf);  // a failed seek is not reported here
        return 0;
    }
    if (r.kind == 2) return seek_wav_stream_ms(r, ms);
    return 0;
}

void release_sound_buffer(Engine&, SoundRecord& r) {
    if (r.buffer) r.buffer->stop();
    r.buffer.reset();
    r.staging.reset();
    r.carry.reset();
    r.start = 0;
}

void close_sound_stream(Engine& e, SoundRecord& r) {
    release_sound_buffer(e, r);
    r.ogg.reset();
    r.file_data.clear();
    r.file_data.shrink_to_fit();
    r.loop_start = 0;
    r.stream_paused = 0;
    r.pause_time = 0;
}

int read_stream_cursors(Engine& e, ObjectNode* node, uint32_t& play, uint32_t& write, int no_buffer,
                        int no_position) {
    SoundRecord* r = sound_record(node);
    if (!r || r->state == 0) return 0;
    if (e.core.closing_flag) {
        apply_sound_volume(e, node, 2);
        r->state = 0;
        return 0;
    }
    // A sound whose stream is paused (by the script, its group or the focus) has no buffer.
    if (r->state < 2 || r->stream_paused) return 0;
    if (!r->buffer) return no_buffer;
    return r->buffer->position(play, write) ? 1 : no_position;
}

int refill_sound_streams(Engine& e, ObjectNode* first) {
    return walk_sound_list(first, [&](ObjectNode* node) -> int {
        uint32_t play = 0, w = 0;
        if (int go = read_stream_cursors(e, node, play, w, -330, -340); go <= 0) return go;
        SoundRecord* r = sound_record(node);
        uint32_t h = r->buffer_size / 2;
        if (r->half_marker == 1 && w < h) {
            r->half_marker = 2;
            r->fill_offset = h;
            return fill_sound_half(e, *r);
        }
        if (r->half_marker == 2 && w > h) {
            r->half_marker = 1;
            r->fill_offset = 0;
            return fill_sound_half(e, *r);
        }
        return 0;
    });
}

}  // namespace vantox
