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
#include <set>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "movies/mpeg_program_stream.h"

namespace {

constexpr int64_t kWrap = int64_t(1) << 33;
constexpr int64_t kMinute = 60 * 90000;
constexpr int64_t kNoTime = INT64_MIN;  // FFmpeg's times may be negative

struct Packet {
    std::vector<uint8_t> payload;
    int64_t pts = kNoTime, dts = kNoTime;
    int64_t pos = -1;  // the engine's: its payload's; FFmpeg's: its start code's
};

// Per stream id (0xC0-0xEF), its packets in file order.
using Streams = std::map<int, std::vector<Packet>>;

struct Figures {
    long inputs = 0, packets = 0;
    long counted_back = 0, other_reference = 0, read_on = 0;
    ~Figures() {
        std::fprintf(stderr,
                     "mpeg_program_stream: %ld inputs compared, %ld packets; allowed: %ld times counted back from "
                     "the wrap, %ld times against another stream's first, %ld inputs read on past a length past "
                     "the end\n",
                     inputs, packets, counted_back, other_reference, read_on);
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
        out[p.stream_id].push_back({{p.payload.begin(), p.payload.end()}, p.pts < 0 ? kNoTime : p.pts,
                                    p.dts < 0 ? kNoTime : p.dts, p.payload.data() - data});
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

// What FFmpeg's demuxer gives; false when it does not open the bytes. firsts: the first time of
// each of its streams (any stream, 33 bits), the times it may take for its wrap reference.
bool read_ffmpeg(const uint8_t* data, size_t size, Streams& out, std::vector<int64_t>& firsts) {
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
    std::map<int, int64_t> first;  // by stream index
    while (opened && av_read_frame(fmt, pkt) >= 0) {
        const AVStream* st = fmt->streams[pkt->stream_index];
        const int64_t time = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (time != AV_NOPTS_VALUE && !first.count(pkt->stream_index)) first[pkt->stream_index] = time & (kWrap - 1);
        if (st->id >= 0x1C0 && st->id <= 0x1EF && pkt->size > 0) {
            Packet p{{pkt->data, pkt->data + pkt->size},
                     pkt->pts == AV_NOPTS_VALUE ? kNoTime : pkt->pts,
                     pkt->dts == AV_NOPTS_VALUE ? kNoTime : pkt->dts, pkt->pos};
            out[st->id & 0xFF].push_back(std::move(p));
        }
        av_packet_unref(pkt);
    }
    for (const auto& [index, time] : first) firsts.push_back(time);
    av_packet_free(&pkt);
    if (fmt) avformat_close_input(&fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    return opened;
}

// A 33-bit time as FFmpeg's demuxer unwraps it against a first time: from a minute before it,
// or, when that lies within the last minute before the wrap, counted back from the wrap.
int64_t ffmpeg_unwrap(int64_t time, int64_t first) {
    const int64_t reference = first - kMinute;
    if (first >= kWrap - kMinute) return time >= reference ? time - kWrap : time;
    return time < reference ? time + kWrap : time;
}

// As the engine's reader unwraps it: always counted on.
int64_t engine_unwrap(int64_t time, int64_t first) { return time < first - kMinute ? time + kWrap : time; }

void print_packets(const char* who, const Streams& streams) {
    for (const auto& [id, packets] : streams)
        for (const Packet& p : packets)
            std::fprintf(stderr, "  %s %02X: %zu bytes at %lld, pts %lld, dts %lld\n", who, id, p.payload.size(),
                         (long long)p.pos, (long long)p.pts, (long long)p.dts);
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
    std::vector<int64_t> firsts;
    if (!read_ffmpeg(data, size, ffmpeg, firsts)) differ("FFmpeg does not open it", 0, 0, 0, 0);
    ++figures.inputs;
    engine_seen = &engine;
    ffmpeg_seen = &ffmpeg;

    // Rule: where a length runs past the end of the file (a packet's, or inside a stream map),
    // the file is cut off inside that packet, and the engine's reading ends there. FFmpeg's
    // demuxer skips towards the end, reports the end once, and when it is called again (for the
    // packets it holds while it probes a codec) reads on from wherever its input buffer then
    // stands: within the last buffer of the file, or, where the skip was too far for its buffer
    // to read ahead to, just after the length. Which depends on its buffer's size and place, not
    // on the file, and it reads only bytes that the cut-off packet claims. So FFmpeg may give
    // packets that start after the engine's last one, at or after such a length (the cut-off
    // packet itself where its header runs past the end: FFmpeg then gives bytes from where its
    // skip over the header stopped); the packets both give must be the same.
    int64_t cut = -1;
    int64_t engine_last = 0;
    for (const auto& [id, packets] : engine)
        if (!packets.empty()) engine_last = std::max(engine_last, packets.back().pos);
    for (size_t i = size_t(engine_last); cut < 0 && i + 6 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] < 0xBC) continue;
        if (data[i + 3] == 0xBC || i + 6 + (size_t(data[i + 4]) << 8 | data[i + 5]) > size) cut = int64_t(i);
    }

    // Rule: a time may be 2^33 from the engine's where FFmpeg unwraps it against another first
    // time than the engine does. FFmpeg counts the times back from the wrap where its reference
    // lies within the last minute before it, where the engine counts on past the wrap: the times
    // keep their distances either way. And FFmpeg takes its reference from the first time of the
    // stream it holds for its main one (the first picture stream), which the engine follows,
    // but it goes by the codec its probe guesses from the packets so far: a picture stream it
    // takes for sound for a while hands the reference to a later stream's first time. That
    // happens only where the streams' first times lie a minute or more apart, a damaged file,
    // and cannot be followed without probing as FFmpeg does.
    auto same_time = [&](int64_t e, int64_t f) {
        if (e == f) return true;
        if (e == kNoTime || f == kNoTime || (e - f != kWrap && f - e != kWrap)) return false;
        const int64_t raw = e & (kWrap - 1);
        for (int64_t first : firsts)
            if (f == ffmpeg_unwrap(raw, first) && e == engine_unwrap(raw, first)) {
                ++figures.counted_back;
                return true;
            }
        for (int64_t first : firsts)
            if (f == ffmpeg_unwrap(raw, first)) {
                ++figures.other_reference;
                return true;
            }
        return false;
    };

    std::set<int> ids;
    for (const auto& [id, packets] : engine) ids.insert(id);
    for (const auto& [id, packets] : ffmpeg) ids.insert(id);
    bool read_on = false;
    for (const int id : ids) {
        static const std::vector<Packet> none;
        const std::vector<Packet>& packets = engine.count(id) ? engine.at(id) : none;
        const std::vector<Packet>& other = ffmpeg.count(id) ? ffmpeg.at(id) : none;
        if (packets.size() > other.size())
            differ("a packet FFmpeg does not give", id, other.size(), long(packets.size()), long(other.size()));
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet &e = packets[i], &f = other[i];
            if (e.payload.size() != f.payload.size())
                differ("payload size", id, i, long(e.payload.size()), long(f.payload.size()));
            if (e.payload != f.payload) differ("payload bytes", id, i, 0, 0);
            if (!same_time(e.pts, f.pts)) differ("presentation time", id, i, e.pts, f.pts);
            if (!same_time(e.dts, f.dts)) differ("decoding time", id, i, e.dts, f.dts);
        }
        for (size_t i = packets.size(); i < other.size(); ++i) {
            if (cut < 0 || other[i].pos < cut)
                differ("a packet the engine does not give", id, i, cut, other[i].pos);
            read_on = true;
        }
        figures.packets += long(packets.size());
    }
    if (read_on) ++figures.read_on;
    return 0;
}
