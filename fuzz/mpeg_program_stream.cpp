// The engine's MPEG-1 program stream reader against FFmpeg's MPEG-PS demuxer, which it stands in
// for, on the same bytes: both must find the same picture and sound streams and give each the
// same packets, payload and times, but for the differences written out below as rules.
//
// The packets compared are the demuxed ones, each stream's payload per packet before any parser:
// the frames the decoders get are cut from these bytes by FFmpeg's own parsers in both cases, so
// the bytes and their times are all that the engine's reader decides. (FFmpeg's frame-level
// fill-in of missing times is its demuxer framework's, not the container's, and the decoder is
// given the packet times either way.) The demuxer is opened with its parsers and that fill-in
// off, so that it gives its packets as it reads them, with its 33-bit unwrapping applied.
//
// An input is compared only where the engine takes it (a pack header of the MPEG-1 kind); the
// figures go to standard error at the exit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "movies/mpeg_program_stream.h"

namespace {

constexpr int64_t kWrap = int64_t(1) << 33;
constexpr int64_t kNoTime = INT64_MIN;  // FFmpeg's times may be negative

struct Packet {
    std::vector<uint8_t> payload;
    int64_t pts = kNoTime, dts = kNoTime;
};

// Per stream id (0xC0-0xEF), its packets in file order.
using Streams = std::map<int, std::vector<Packet>>;

struct Figures {
    long inputs = 0, packets = 0;
    long wrap_reference = 0, length_past_end = 0;
    ~Figures() {
        std::fprintf(stderr, "mpeg_program_stream: %ld inputs compared, %ld packets; allowed: %ld times a wrap "
                             "apart, %ld inputs with a length past the end\n",
                     inputs, packets, wrap_reference, length_past_end);
    }
};
Figures figures;

Streams read_engine(const uint8_t* data, size_t size) {
    Streams out;
    vantox::MpegProgramStream ps({data, size});
    vantox::PesPacket p;
    while (ps.next(p)) {
        // Rule: an empty payload is no packet; the engine passes it over before its parsers, as
        // the parser passes over no bytes.
        if (p.payload.empty()) continue;
        out[p.stream_id].push_back(
            {{p.payload.begin(), p.payload.end()}, p.pts < 0 ? kNoTime : p.pts, p.dts < 0 ? kNoTime : p.dts});
    }
    return out;
}

struct Memory {
    const uint8_t* data;
    size_t size, pos;
};

int read_memory(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<Memory*>(opaque);
    const size_t n = std::min(m->size - m->pos, size_t(size));
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return int(n);
}

int64_t seek_memory(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(opaque);
    if (whence & AVSEEK_SIZE) return int64_t(m->size);
    int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? int64_t(m->pos)
                   : (whence & ~AVSEEK_FORCE) == SEEK_END ? int64_t(m->size)
                                                          : 0;
    // As the engine's own input for the demuxer: no seek past the end.
    if (offset < -int64_t(m->size) || offset > int64_t(m->size)) return -1;
    const int64_t pos = base + offset;
    if (pos < 0 || pos > int64_t(m->size)) return -1;
    m->pos = size_t(pos);
    return pos;
}

// What FFmpeg's demuxer gives; false when it does not open the bytes. reference_elsewhere:
// whether the file's first stamped packet is of another stream than the demuxer's default.
bool read_ffmpeg(const uint8_t* data, size_t size, Streams& out, bool& reference_elsewhere) {
    Memory memory{data, size, 0};
    constexpr int kBuffer = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    AVIOContext* io = avio_alloc_context(buffer, kBuffer, 0, &memory, read_memory, nullptr, seek_memory);
    AVFormatContext* fmt = avformat_alloc_context();
    if (!buffer || !io || !fmt) __builtin_trap();
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    bool opened = avformat_open_input(&fmt, nullptr, av_find_input_format("mpeg"), nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    // The stream of the first stamped packet in the file (the demuxer gives packets of a stream
    // whose codec it is still probing later than others).
    int64_t first_stamped = INT64_MAX;
    int first_stamped_stream = -1;
    while (opened && av_read_frame(fmt, pkt) >= 0) {
        const AVStream* st = fmt->streams[pkt->stream_index];
        if ((pkt->pts != AV_NOPTS_VALUE || pkt->dts != AV_NOPTS_VALUE) && pkt->pos < first_stamped) {
            first_stamped = pkt->pos;
            first_stamped_stream = pkt->stream_index;
        }
        if (st->id >= 0x1C0 && st->id <= 0x1EF && pkt->size > 0) {
            Packet p{{pkt->data, pkt->data + pkt->size},
                     pkt->pts == AV_NOPTS_VALUE ? kNoTime : pkt->pts,
                     pkt->dts == AV_NOPTS_VALUE ? kNoTime : pkt->dts};
            out[st->id & 0xFF].push_back(std::move(p));
        }
        av_packet_unref(pkt);
    }
    // The stream the demuxer holds for its default: the first of pictures by the codec probed.
    int pictures = -1;
    for (unsigned i = 0; opened && i < fmt->nb_streams && pictures < 0; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) pictures = int(i);
    reference_elsewhere = first_stamped_stream >= 0 && first_stamped_stream != pictures;
    av_packet_free(&pkt);
    if (fmt) avformat_close_input(&fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    return opened;
}

void print_packets(const char* who, const Streams& streams) {
    for (const auto& [id, packets] : streams)
        for (const Packet& p : packets)
            std::fprintf(stderr, "  %s %02X: %zu bytes, pts %lld, dts %lld\n", who, id, p.payload.size(),
                         (long long)p.pts, (long long)p.dts);
}

// The two readings, kept for the report of a difference.
const Streams* engine_seen = nullptr;
const Streams* ffmpeg_seen = nullptr;

[[noreturn]] void differ(const char* what, int id, size_t index, int64_t engine, int64_t ffmpeg) {
    std::fprintf(stderr, "differs: %s, stream %02X packet %zu: engine %lld, FFmpeg %lld\n", what, id, index,
                 (long long)engine, (long long)ffmpeg);
    if (engine_seen) print_packets("engine", *engine_seen);
    if (ffmpeg_seen) print_packets("FFmpeg", *ffmpeg_seen);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    if (!vantox::MpegProgramStream::recognises({data, size})) return 0;
    const Streams engine = read_engine(data, size);
    Streams ffmpeg;
    bool reference_elsewhere = false;
    if (!read_ffmpeg(data, size, ffmpeg, reference_elsewhere)) differ("FFmpeg does not open it", 0, 0, 0, 0);
    ++figures.inputs;
    engine_seen = &engine;
    ffmpeg_seen = &ffmpeg;

    // Rule: after a length that runs past the end of the file (a packet's, or its header's),
    // what FFmpeg's demuxer reads next depends on its input buffer: a short skip past the end
    // reads to the end and fails, leaving the demuxer where it stood in a buffer that may since
    // have been refilled. The engine ends a packet there, or searches on from after the length
    // of one it passes over. The packets both read must agree, but either may read more.
    bool length_past_end = false;
    for (size_t i = 0; i + 6 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        if (code < 0xBC) continue;
        length_past_end = length_past_end || i + 6 + (size_t(data[i + 4]) << 8 | data[i + 5]) > size;
    }
    if (length_past_end) ++figures.length_past_end;


    // The same streams.
    for (const auto& [id, packets] : engine)
        if (!ffmpeg.count(id) && !length_past_end) differ("a stream FFmpeg does not find", id, 0, long(packets.size()), 0);
    for (const auto& [id, packets] : ffmpeg)
        if (!engine.count(id) && !length_past_end) differ("a stream the engine does not find", id, 0, 0, long(packets.size()));

    // Rule: where FFmpeg's wrap reference is not the file's first stamped time, a time may be a
    // whole wrap from the engine's. FFmpeg takes the reference from the first stamped packet, and
    // again from its default stream's first (the first stream it holds for pictures, by the codec
    // it probed) when that is another stream's; and a first time within the last minute before
    // the wrap has it count the times before the wrap as negative where the engine counts those
    // after it on from 2^33. The movie's times are relative to its first either way.
    bool first_near_wrap = false;
    for (const auto& [id, packets] : engine)
        for (const Packet& p : packets)
            if (p.pts >= kWrap - 60 * 90000 && p.pts < kWrap) first_near_wrap = true;
    const bool reference_may_differ = reference_elsewhere || first_near_wrap;
    auto same_time = [&](int64_t e, int64_t f) {
        if (e == f) return true;
        if (reference_may_differ && e != kNoTime && f != kNoTime && (e - f == kWrap || f - e == kWrap)) {
            ++figures.wrap_reference;
            return true;
        }
        return false;
    };

    for (const auto& [id, packets] : engine) {
        const std::vector<Packet>& other = ffmpeg[id];
        for (size_t i = 0; i < packets.size() && i < other.size(); ++i) {
            const Packet &e = packets[i], &f = other[i];
            if (e.payload.size() != f.payload.size())
                differ("payload size", id, i, long(e.payload.size()), long(f.payload.size()));
            if (e.payload != f.payload) differ("payload bytes", id, i, 0, 0);
            if (!same_time(e.pts, f.pts)) differ("presentation time", id, i, e.pts, f.pts);
            if (!same_time(e.dts, f.dts)) differ("decoding time", id, i, e.dts, f.dts);
        }
        if (packets.size() != other.size() && !length_past_end) differ("packet count", id, 0, long(packets.size()), long(other.size()));
        figures.packets += long(packets.size());
    }
    return 0;
}
