#include "movies/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/memory.h"
#include "platform/module_loader.h"
#include "movies/mpeg_program_stream.h"

namespace vantox {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
constexpr AVRational kMicroseconds{1, 1000000};
// Leading silence before a sound that starts late is capped: a damaged time stamp must not
// make a huge buffer.
constexpr int64_t kMaxLeadUs = 10'000'000;
// Times are kept within a day and a half past the origin, so that sums of them cannot overflow
// whatever a damaged file stamps.
constexpr int64_t kMaxTimeUs = int64_t(1) << 37;
// No sound is recorded faster; a stated rate beyond it is damage, and would have the resampler
// build a filter for minutes (its length grows with the ratio of the rates).
constexpr int kMaxSampleRate = 768'000;
// A program stream is read this far ahead at its open, for its streams' first headers and
// times; as far as FFmpeg's own probe.
constexpr size_t kProgramScanBytes = size_t(5) << 20;
constexpr size_t kProgramHeaderBytes = 64 * 1024;
constexpr AVRational kProgramClock{1, 90000};

// FFmpeg's demuxers, loaded for the first movie in a container other than the MPEG-1 program
// stream (movies/mpeg_program_stream.h). Null when the library does not load.
struct FormatLibrary {
    decltype(&avio_alloc_context) alloc_io = nullptr;
    decltype(&avio_context_free) free_io = nullptr;
    decltype(&avformat_alloc_context) alloc_context = nullptr;
    decltype(&avformat_open_input) open_input = nullptr;
    decltype(&avformat_find_stream_info) find_stream_info = nullptr;
    decltype(&av_find_best_stream) find_best_stream = nullptr;
    decltype(&av_guess_frame_rate) guess_frame_rate = nullptr;
    decltype(&av_read_frame) read_frame = nullptr;
    decltype(&avformat_close_input) close_input = nullptr;
};

const FormatLibrary* format_library() {
    static FormatLibrary library;
    static const bool loaded = [] {
        // Kept for the process's life, as the codec libraries are.
        std::string error;
        void* handle = load_library("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), error);
        bool found = handle != nullptr;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library_symbol(handle, name));
            found = found && fn;
        };
        bind(library.alloc_io, "avio_alloc_context");
        bind(library.free_io, "avio_context_free");
        bind(library.alloc_context, "avformat_alloc_context");
        bind(library.open_input, "avformat_open_input");
        bind(library.find_stream_info, "avformat_find_stream_info");
        bind(library.find_best_stream, "av_find_best_stream");
        bind(library.guess_frame_rate, "av_guess_frame_rate");
        bind(library.read_frame, "av_read_frame");
        bind(library.close_input, "avformat_close_input");
        return found;
    }();
    return loaded ? &library : nullptr;
}

// A stream time as microseconds from the movie's origin, clamped to 0..kMaxTimeUs.
int64_t micros_from(int64_t ts, AVRational tb, int64_t origin_us) {
    int64_t us = av_rescale_q(ts, tb, kMicroseconds);
    if (us == INT64_MIN) return 0;
    us = std::clamp<int64_t>(us, -kMaxTimeUs, kMaxTimeUs);
    return std::clamp<int64_t>(us - std::clamp<int64_t>(origin_us, -kMaxTimeUs, kMaxTimeUs), 0, kMaxTimeUs);
}

}  // namespace

struct MovieDecoder::Impl {
    std::vector<uint8_t> data;
    int64_t read_pos = 0;
    const std::atomic<bool>* interrupt = nullptr;
    int64_t max_held_bytes = 0;

    // One of the two readers: FFmpeg's demuxers, or the program stream's own.
    const FormatLibrary* format = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    std::unique_ptr<MpegProgramStream> program;
    uint8_t program_ids[2] = {};  // the picture and sound streams read
    AVCodecParameters* program_params[2] = {};
    // The program stream's packets are cut into frames as FFmpeg's demuxer does, by its parsers.
    AVCodecParserContext* parsers[2] = {};
    AVCodecContext* parse_contexts[2] = {};
    std::deque<AVPacket*> parsed;
    std::vector<uint8_t> payload;  // a packet's bytes with the padding the parsers read past
    bool program_ended = false;
    int64_t next_sound_pts = AV_NOPTS_VALUE;
    MpegAudioHeader sound_frame;

    AVRational time_base[2] = {kProgramClock, kProgramClock};
    AVCodecContext* vctx = nullptr;
    AVCodecContext* actx = nullptr;
    int vindex = -1, aindex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    int32_t out_w = 0, out_h = 0;
    int64_t origin_us = 0;
    int64_t frame_us = 0;
    int64_t last_pts_us = -1;
    uint32_t out_rate = 0;
    // The converter's input, to notice a change of format mid-stream.
    int swr_format = -1, swr_rate = 0, swr_channels = 0;
    bool first_audio = true;
    bool read_done = false;  // the file has given its last packet
    bool failed = false;     // gives only end from now on
    std::string fault;
    std::string notes;

    // Per stream, picture then sound. A file keeps the two in its own order, often the
    // pictures some way ahead of the sound of the same time: packets of one stream read while
    // looking for the other's are held here until that one is wanted.
    struct Stream {
        AVCodecContext* ctx = nullptr;
        std::deque<AVPacket*> held;
        int64_t held_bytes = 0;
        bool done = true;
        bool flush_sent = false;
        // A packet the decoder refused: a note once a later frame shows decoding got past it,
        // a fault if the stream ends first.
        const char* damage = nullptr;
    };
    Stream streams[2];

    ~Impl() {
        for (Stream& st : streams) drop_held(st);
        for (AVPacket* p : parsed) av_packet_free(&p);
        for (int k = 0; k < 2; ++k) {
            av_parser_close(parsers[k]);
            avcodec_free_context(&parse_contexts[k]);
            avcodec_parameters_free(&program_params[k]);
        }
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&vctx);
        avcodec_free_context(&actx);
        if (fmt) format->close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            format->free_io(&io);
        }
    }

    static int read(void* opaque, uint8_t* buf, int size) {
        auto* d = static_cast<Impl*>(opaque);
        int64_t left = int64_t(d->data.size()) - d->read_pos;
        if (left <= 0) return AVERROR_EOF;
        int n = int(std::min<int64_t>(left, size));
        std::memcpy(buf, d->data.data() + d->read_pos, size_t(n));
        d->read_pos += n;
        return n;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* d = static_cast<Impl*>(opaque);
        const int64_t size = int64_t(d->data.size());
        if (whence & AVSEEK_SIZE) return size;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = d->read_pos; break;
        case SEEK_END: base = size; break;
        default: return -1;
        }
        if (offset > size || offset < -size) return -1;
        int64_t pos = base + offset;
        if (pos < 0 || pos > size) return -1;
        d->read_pos = pos;
        return pos;
    }

    static int interrupted(void* opaque) {
        auto* d = static_cast<Impl*>(opaque);
        return d->interrupt && d->interrupt->load(std::memory_order_relaxed) ? 1 : 0;
    }

    bool open_codec(int k, const AVCodecParameters* par, AVCodecContext*& ctx, int threads, std::string& error) {
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) {
            error = std::string("unknown codec ") + avcodec_get_name(par->codec_id);
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, par) < 0) {
            error = "out of memory";
            return false;
        }
        ctx->thread_count = std::max(1, threads);
        ctx->pkt_timebase = time_base[k];
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            error = std::string("the ") + codec->name + " decoder does not open";
            return false;
        }
        return true;
    }

    bool convert_video(const AVFrame* f, MovieFrame& out) {
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxMovieSide || f->height > kMaxMovieSide) {
            fault = "frame size out of range";
            return false;
        }
        sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), out_w, out_h, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) {
            fault = "the frame cannot be converted";
            return false;
        }
        out.width = out_w;
        out.height = out_h;
        const size_t bytes = size_t(out_w) * size_t(out_h) * 4;
        if (out.pixels.capacity() < bytes) {
            // A new buffer is fresh memory: backed in one request rather than a fault a page.
            out.pixels.reserve(bytes);
            prefault_memory(out.pixels.data(), bytes);
        }
        out.pixels.resize(bytes);
        uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        int dst_stride[4] = {out_w * 4, 0, 0, 0};
        if (sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dst_stride) != out_h) {
            fault = "the frame cannot be converted";
            return false;
        }
        int64_t ts = f->best_effort_timestamp;
        int64_t pts = ts == AV_NOPTS_VALUE ? std::min(last_pts_us < 0 ? 0 : last_pts_us + frame_us, kMaxTimeUs)
                                           : micros_from(ts, time_base[0], origin_us);
        // A damaged stamp far ahead would hold the game on one picture: no gap is longer than
        // the longest lead.
        pts = std::min(pts, std::max<int64_t>(last_pts_us, 0) + kMaxLeadUs);
        last_pts_us = pts;
        out.pts_us = pts;
        out.duration_us = frame_us;
        return true;
    }

    bool convert_audio(const AVFrame* f, std::vector<int16_t>& out) {
        int channels = f->ch_layout.nb_channels;
        if (f->sample_rate <= 0 || f->sample_rate > kMaxSampleRate || channels <= 0 || f->nb_samples < 0) {
            fault = "damaged sound frame";
            return false;
        }
        if (!swr || swr_format != f->format || swr_rate != f->sample_rate || swr_channels != channels) {
            swr_free(&swr);
            AVChannelLayout in_layout{}, out_layout{};
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in_layout, channels);
            else if (av_channel_layout_copy(&in_layout, &f->ch_layout) < 0)
                return false;
            av_channel_layout_default(&out_layout, 2);
            int r = swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, int(out_rate), &in_layout,
                                        AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&in_layout);
            av_channel_layout_uninit(&out_layout);
            if (r < 0 || swr_init(swr) < 0) {
                swr_free(&swr);
                fault = "the sound cannot be converted";
                return false;
            }
            swr_format = f->format;
            swr_rate = f->sample_rate;
            swr_channels = channels;
        }
        if (first_audio) {
            first_audio = false;
            // Sound that starts after the picture begins with silence, so both stay in step.
            int64_t ts = f->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                int64_t lead = std::min(micros_from(ts, time_base[1], origin_us), kMaxLeadUs);
                out.resize(out.size() + size_t(lead * out_rate / 1000000) * 2, 0);
            }
        }
        int room = swr_get_out_samples(swr, f->nb_samples);
        if (room < 0) return false;
        size_t at = out.size();
        out.resize(at + size_t(room) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + at);
        int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got < 0) {
            out.resize(at);
            fault = "the sound cannot be converted";
            return false;
        }
        out.resize(at + size_t(got) * 2);
        return true;
    }

    void note_fault(const char* text) {
        if (fault.empty()) fault = text;
    }

    static void drop_held(Stream& st) {
        for (AVPacket* p : st.held) av_packet_free(&p);
        st.held.clear();
        st.held_bytes = 0;
    }

    void end_stream(Stream& st) {
        st.done = true;
        if (st.damage) note_fault(st.damage);
        st.damage = nullptr;
        drop_held(st);
    }

    // The decoder got past a damaged packet: the movie plays on as it should.
    void got_past_damage(Stream& st) {
        if (!st.damage) return;
        if (!notes.empty()) notes += '\n';
        notes += st.damage;
        notes += ", decoding went on";
        st.damage = nullptr;
    }

    // Gives the stream its next packet, or its end once the file has none: false when it must
    // wait for the file to be read further.
    bool feed(Stream& st) {
        AVPacket* p = nullptr;
        if (!st.held.empty()) {
            p = st.held.front();
            st.held.pop_front();
            st.held_bytes -= held_size(p);
        } else if (!read_done) {
            return false;
        } else if (st.flush_sent) {
            // Drained, yet the decoder asks for more: it has nothing left to give.
            end_stream(st);
            return true;
        } else {
            st.flush_sent = true;
        }
        int s = avcodec_send_packet(st.ctx, p);
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_EOF && p && !st.damage)
            st.damage = &st == &streams[0] ? "damaged packet in the movie's pictures"
                                           : "damaged packet in the movie's sound";
        av_packet_free(&p);
        return true;
    }

    static int64_t held_size(const AVPacket* p) { return int64_t(p->size) + int64_t(sizeof(AVPacket)) + 64; }

    // The next packet of either stream: 0, AVERROR_EOF after the last, or another error.
    int read_packet(AVPacket* out) {
        if (fmt) return format->read_frame(fmt, out);
        for (;;) {
            if (!parsed.empty()) {
                AVPacket* p = parsed.front();
                parsed.pop_front();
                av_packet_move_ref(out, p);
                av_packet_free(&p);
                return 0;
            }
            if (program_ended) return AVERROR_EOF;
            if (interrupted(this)) return AVERROR_EXIT;
            PesPacket pes;
            if (!program->next(pes)) {
                // The parsers give the frames they still hold.
                program_ended = true;
                for (int k = 0; k < 2; ++k)
                    if (parsers[k] && !parse(k, {}, AV_NOPTS_VALUE, AV_NOPTS_VALUE)) return AVERROR(ENOMEM);
                continue;
            }
            const int k = pes.stream_id == program_ids[0] ? 0 : pes.stream_id == program_ids[1] ? 1 : -1;
            if (k < 0 || !parsers[k] || pes.payload.empty()) continue;
            if (!parse(k, pes.payload, pes.pts < 0 ? AV_NOPTS_VALUE : pes.pts, pes.dts < 0 ? AV_NOPTS_VALUE : pes.dts))
                return AVERROR(ENOMEM);
        }
    }

    // Cuts stream k's bytes into frames, stamped as their packet was; no bytes: the end, when
    // the parser gives what it holds. False when out of memory.
    bool parse(int k, std::span<const uint8_t> bytes, int64_t pts, int64_t dts) {
        const bool flush = bytes.empty();
        payload.assign(bytes.begin(), bytes.end());
        payload.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const uint8_t* in = flush ? nullptr : payload.data();
        int left = int(bytes.size());
        for (;;) {
            uint8_t* frame = nullptr;
            int frame_size = 0;
            int used = av_parser_parse2(parsers[k], parse_contexts[k], &frame, &frame_size, in, left, pts, dts, 0);
            pts = dts = AV_NOPTS_VALUE;  // the packet's times go to its first frame
            if (used < 0) used = left;
            if (!flush) {
                in += used;
                left -= used;
            }
            if (frame_size > 0) {
                AVPacket* p = av_packet_alloc();
                if (!p || av_new_packet(p, frame_size) < 0) {
                    av_packet_free(&p);
                    return false;
                }
                std::memcpy(p->data, frame, size_t(frame_size));
                p->pts = parsers[k]->pts;
                p->dts = parsers[k]->dts;
                if (k == 1) stamp_sound(p);
                p->stream_index = k;
                if (parsers[k]->key_frame == 1) p->flags |= AV_PKT_FLAG_KEY;
                parsed.push_back(p);
            }
            if (flush ? frame_size <= 0 : left <= 0 || (used == 0 && frame_size <= 0)) return true;
        }
    }

    // A sound frame between stamped packets takes the time its predecessors' lengths give, as
    // FFmpeg's demuxer gives it: the first sound after damage starts at its time, not at once.
    void stamp_sound(AVPacket* p) {
        if (p->pts == AV_NOPTS_VALUE) p->pts = p->dts = next_sound_pts;
        if (p->pts != AV_NOPTS_VALUE)
            next_sound_pts = p->pts + av_rescale_q(sound_frame.samples, AVRational{1, sound_frame.sample_rate}, kProgramClock);
    }

    // Opens an MPEG-1 program stream with its own reader: false for any other file and for one
    // whose streams it does not know (MPEG-2 pictures, a reserved frame rate), left to FFmpeg.
    bool open_program_stream(AVRational& frame_rate) {
        const std::span<const uint8_t> bytes(data);
        if (!MpegProgramStream::recognises(bytes)) return false;
        // The first picture and sound streams, their leading bytes and first times, read ahead
        // in the file, which is in memory.
        MpegProgramStream ahead(bytes.first(std::min(bytes.size(), kProgramScanBytes)));
        std::vector<uint8_t> leading[2];
        int64_t first[2] = {-1, -1};
        uint8_t ids[2] = {};
        MpegVideoHeader video;
        MpegAudioHeader audio;
        bool known[2] = {false, false};
        PesPacket pes;
        while (ahead.next(pes)) {
            const int k = pes.stream_id >= 0xE0 ? 0 : 1;
            if (!ids[k]) ids[k] = pes.stream_id;
            if (pes.stream_id != ids[k]) continue;
            if (first[k] < 0) first[k] = pes.pts;
            if (!known[k] && leading[k].size() < kProgramHeaderBytes) {
                leading[k].insert(leading[k].end(), pes.payload.begin(), pes.payload.end());
                known[k] = k == 0 ? read_mpeg_video_header(leading[k], video) : read_mpeg_audio_header(leading[k], audio);
            }
            // Done once each stream seen is known and stamped, and the pictures' first two
            // seconds have come by without sound (which a program stream keeps near them).
            const bool video_done = known[0] && first[0] >= 0;
            const bool audio_done = ids[1] ? known[1] && first[1] >= 0 : pes.pts > first[0] + 2 * 90000;
            if (video_done && audio_done) break;
        }
        if ((!ids[0] && !ids[1]) || (ids[0] && !known[0]) || (ids[1] && !known[1])) return false;
        // A reserved frame rate code: FFmpeg's demuxer guesses the rate from the times.
        if (ids[0] && video.rate_num == 0) return false;
        for (int k = 0; k < 2; ++k) {
            if (!ids[k]) continue;
            const AVCodecID id = k == 0               ? AV_CODEC_ID_MPEG1VIDEO
                                 : audio.layer == 1 ? AV_CODEC_ID_MP1
                                 : audio.layer == 2 ? AV_CODEC_ID_MP2
                                                    : AV_CODEC_ID_MP3;
            // Out of memory here, FFmpeg's demuxer is asked instead; these go with the decoder.
            AVCodecParameters* par = program_params[k] = avcodec_parameters_alloc();
            parsers[k] = av_parser_init(id);
            parse_contexts[k] = avcodec_alloc_context3(nullptr);
            if (!par || !parsers[k] || !parse_contexts[k]) return false;
            par->codec_id = id;
            if (k == 0) {
                par->codec_type = AVMEDIA_TYPE_VIDEO;
                par->width = video.width;
                par->height = video.height;
            } else {
                par->codec_type = AVMEDIA_TYPE_AUDIO;
                par->sample_rate = audio.sample_rate;
                av_channel_layout_default(&par->ch_layout, audio.channels);
            }
        }
        frame_rate = {video.rate_num, video.rate_den};
        sound_frame = audio;
        int64_t start = -1;
        for (int k = 0; k < 2; ++k)
            if (ids[k] && first[k] >= 0 && (start < 0 || first[k] < start)) start = first[k];
        origin_us = start < 0 ? 0 : av_rescale_q(start, kProgramClock, kMicroseconds);
        program = std::make_unique<MpegProgramStream>(bytes);
        program_ids[0] = ids[0];
        program_ids[1] = ids[1];
        vindex = ids[0] ? 0 : -1;
        aindex = ids[1] ? 1 : -1;
        return true;
    }

    // Opens any other file with FFmpeg's demuxers; error says why not.
    bool open_format(AVRational& frame_rate, std::string& error) {
        format = format_library();
        if (!format) {
            error = "the movie's container cannot be read: FFmpeg's libavformat does not load";
            return false;
        }
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!buffer) {
            error = "out of memory";
            return false;
        }
        io = format->alloc_io(buffer, kIoBufferSize, 0, this, &Impl::read, nullptr, &Impl::seek);
        fmt = format->alloc_context();
        if (!io || !fmt) {
            if (!io) av_free(buffer);
            error = "out of memory";
            return false;
        }
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->interrupt_callback = {&Impl::interrupted, this};
        if (format->open_input(&fmt, nullptr, nullptr, nullptr) < 0) {
            // On failure the context is freed and the pointer cleared.
            error = "not a movie file, or a damaged one";
            return false;
        }
        if (format->find_stream_info(fmt, nullptr) < 0) {
            error = "the movie's streams cannot be read";
            return false;
        }
        vindex = format->find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        aindex = format->find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (vindex >= 0) {
            AVStream* st = fmt->streams[vindex];
            time_base[0] = st->time_base;
            frame_rate = format->guess_frame_rate(fmt, st, nullptr);
        }
        if (aindex >= 0) time_base[1] = fmt->streams[aindex]->time_base;
        origin_us = fmt->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(fmt->start_time, AV_TIME_BASE_Q, kMicroseconds);
        return true;
    }

    const AVCodecParameters* params(int k) const {
        if (fmt) return fmt->streams[k == 0 ? vindex : aindex]->codecpar;
        return program_params[k];
    }
};

MovieDecoder::MovieDecoder() : impl_(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

// Linked into the program that uses it, FFmpeg is already loaded.
bool MovieDecoder::is_module() { return false; }
void MovieDecoder::load() {}

void MovieDecoder::warm_up() {
    // A decoder builds its static tables when it is first opened; a parser is made the same way.
    for (AVCodecID id : {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2}) {
        const AVCodec* codec = avcodec_find_decoder(id);
        AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx) avcodec_open2(ctx, codec, nullptr);
        avcodec_free_context(&ctx);
        av_parser_close(av_parser_init(id));
    }
    sws_freeContext(sws_getContext(32, 24, AV_PIX_FMT_YUV420P, 64, 48, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr));
}

bool MovieDecoder::open(std::vector<uint8_t> data, const MovieDecoderOptions& options, std::string& error) {
    // FFmpeg's own messages would go to the terminal; what matters is reported by the engine.
    av_log_set_level(AV_LOG_QUIET);
    impl_ = std::make_unique<Impl>();
    Impl& d = *impl_;
    d.data = std::move(data);
    d.interrupt = options.interrupt;
    d.max_held_bytes = options.max_held_bytes;
    if (d.data.empty()) {
        error = "the file is empty";
        return false;
    }
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.frame || !d.packet) {
        error = "out of memory";
        return false;
    }
    AVRational rate{0, 1};
    if (!d.open_program_stream(rate) && !d.open_format(rate, error)) return false;
    if (d.vindex < 0 && d.aindex < 0) {
        error = "no picture or sound stream";
        return false;
    }
    if (d.vindex >= 0) {
        const AVCodecParameters* p = d.params(0);
        if (p->width <= 0 || p->height <= 0 || p->width > kMaxMovieSide || p->height > kMaxMovieSide) {
            error = "frame size " + std::to_string(p->width) + "x" + std::to_string(p->height) + " out of range";
            return false;
        }
        const AVRational tb = d.time_base[0];
        if (rate.num <= 0 || rate.den <= 0 || tb.num <= 0 || tb.den <= 0) {
            error = "zero frame rate";
            return false;
        }
        d.frame_us = av_rescale(1000000, rate.den, rate.num);
        if (d.frame_us <= 0 || d.frame_us > 10'000'000) {
            error = "zero frame rate";
            return false;
        }
        if (!d.open_codec(0, p, d.vctx, options.threads, error)) return false;
        d.out_w = options.out_width > 0 ? options.out_width : p->width;
        d.out_h = options.out_height > 0 ? options.out_height : p->height;
        if (d.out_w > kMaxMovieSide || d.out_h > kMaxMovieSide) {
            error = "the movie's rectangle is too large";
            return false;
        }
        d.streams[0] = {d.vctx, {}, 0, false, false, nullptr};
    }
    if (d.aindex >= 0) {
        if (!d.open_codec(1, d.params(1), d.actx, 1, error)) return false;
        int rate = d.actx->sample_rate;
        if (rate <= 0) {
            error = "zero sample rate";
            return false;
        }
        if (rate > kMaxSampleRate) {
            error = "sample rate beyond any sound";
            return false;
        }
        d.out_rate = rate >= 8000 && rate <= 192'000 ? uint32_t(rate) : 44100;
        d.streams[1] = {d.actx, {}, 0, false, false, nullptr};
    }
    return true;
}

MovieDecoder::Result MovieDecoder::next(MovieFrame& frame, std::vector<int16_t>& samples, int want) {
    Impl& d = *impl_;
    if (d.failed || (!d.fmt && !d.program)) return end;
    for (;;) {
        bool fed = false, hungry = false;
        for (int k = 0; k < 2; ++k) {
            Impl::Stream& st = d.streams[k];
            if (!(want & (k == 0 ? want_video : want_audio)) || st.done) continue;
            int r = avcodec_receive_frame(st.ctx, d.frame);
            if (r == 0) {
                d.got_past_damage(st);
                if (d.frame->decode_error_flags || (d.frame->flags & AV_FRAME_FLAG_CORRUPT))
                    d.note_fault(k == 0 ? "damaged picture data" : "damaged sound data");
                bool ok = k == 0 ? d.convert_video(d.frame, frame) : d.convert_audio(d.frame, samples);
                av_frame_unref(d.frame);
                if (ok) return k == 0 ? video : audio;
                d.failed = true;
                return fault;
            }
            if (r == AVERROR(EAGAIN)) {
                if (d.feed(st)) fed = true;
                else hungry = true;
                continue;
            }
            if (r != AVERROR_EOF) d.note_fault(k == 0 ? "damaged picture data" : "damaged sound data");
            d.end_stream(st);
            fed = true;
        }
        if (!hungry) {
            if (fed) continue;
            return end;  // every stream wanted has ended
        }
        for (int k = 0; k < 2; ++k)
            if (!(want & (k == 0 ? want_video : want_audio)) && d.streams[k].held_bytes > d.max_held_bytes) return wait;
        int r = d.read_packet(d.packet);
        if (r < 0) {
            if (r != AVERROR_EOF && !Impl::interrupted(&d)) d.note_fault("the movie file is damaged");
            d.read_done = true;
            continue;
        }
        const int k = d.packet->stream_index == d.vindex ? 0 : d.packet->stream_index == d.aindex ? 1 : -1;
        if (k < 0 || d.streams[k].done) {
            av_packet_unref(d.packet);
            continue;
        }
        Impl::Stream& st = d.streams[k];
        AVPacket* held = av_packet_alloc();
        if (!held) {
            av_packet_unref(d.packet);
            d.note_fault("out of memory");
            d.failed = true;
            return fault;
        }
        av_packet_move_ref(held, d.packet);
        st.held.push_back(held);
        st.held_bytes += Impl::held_size(held);
    }
}

bool MovieDecoder::has_video() const { return impl_->vctx != nullptr; }
bool MovieDecoder::has_audio() const { return impl_->actx != nullptr; }
uint32_t MovieDecoder::audio_rate() const { return impl_->out_rate; }
int32_t MovieDecoder::width() const { return impl_->out_w; }
int32_t MovieDecoder::height() const { return impl_->out_h; }
int32_t MovieDecoder::source_width() const { return impl_->vctx ? impl_->vctx->width : 0; }
int32_t MovieDecoder::source_height() const { return impl_->vctx ? impl_->vctx->height : 0; }
const std::string& MovieDecoder::fault_text() const { return impl_->fault; }
const std::string& MovieDecoder::notes() const { return impl_->notes; }

}  // namespace vantox
