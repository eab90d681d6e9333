#include "sound/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/memory.h"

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

    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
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
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&vctx);
        avcodec_free_context(&actx);
        avformat_close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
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

    bool open_codec(int index, AVCodecContext*& ctx, int threads, std::string& error) {
        AVStream* st = fmt->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            error = std::string("unknown codec ") + avcodec_get_name(st->codecpar->codec_id);
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        ctx->thread_count = std::max(1, threads);
        ctx->pkt_timebase = st->time_base;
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
                                           : micros_from(ts, fmt->streams[vindex]->time_base, origin_us);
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
                int64_t lead = std::min(micros_from(ts, fmt->streams[aindex]->time_base, origin_us), kMaxLeadUs);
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
};

MovieDecoder::MovieDecoder() : impl_(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

// Linked into the program that uses it, FFmpeg is already loaded.
void MovieDecoder::load_early() {}

void MovieDecoder::warm_up() {
    // A probe runs every demuxer's probe function; zeros match none of them.
    std::vector<uint8_t> zeros(2048 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVProbeData probe{"", zeros.data(), 2048, nullptr};
    av_probe_input_format(&probe, 1);
    // A decoder builds its static tables when it is first opened.
    for (AVCodecID id : {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2}) {
        const AVCodec* codec = avcodec_find_decoder(id);
        AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx) avcodec_open2(ctx, codec, nullptr);
        avcodec_free_context(&ctx);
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
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        error = "out of memory";
        return false;
    }
    d.io = avio_alloc_context(buffer, kIoBufferSize, 0, &d, &Impl::read, nullptr, &Impl::seek);
    d.fmt = avformat_alloc_context();
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.io || !d.fmt || !d.frame || !d.packet) {
        if (!d.io) av_free(buffer);
        error = "out of memory";
        return false;
    }
    d.fmt->pb = d.io;
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    d.fmt->interrupt_callback = {&Impl::interrupted, &d};
    if (avformat_open_input(&d.fmt, nullptr, nullptr, nullptr) < 0) {
        // On failure the context is freed and the pointer cleared.
        error = "not a movie file, or a damaged one";
        return false;
    }
    if (avformat_find_stream_info(d.fmt, nullptr) < 0) {
        error = "the movie's streams cannot be read";
        return false;
    }
    d.vindex = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    d.aindex = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d.vindex < 0 && d.aindex < 0) {
        error = "no picture or sound stream";
        return false;
    }
    if (d.vindex >= 0) {
        AVStream* st = d.fmt->streams[d.vindex];
        const AVCodecParameters* p = st->codecpar;
        if (p->width <= 0 || p->height <= 0 || p->width > kMaxMovieSide || p->height > kMaxMovieSide) {
            error = "frame size " + std::to_string(p->width) + "x" + std::to_string(p->height) + " out of range";
            return false;
        }
        AVRational rate = av_guess_frame_rate(d.fmt, st, nullptr);
        if (rate.num <= 0 || rate.den <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0) {
            error = "zero frame rate";
            return false;
        }
        d.frame_us = av_rescale(1000000, rate.den, rate.num);
        if (d.frame_us <= 0 || d.frame_us > 10'000'000) {
            error = "zero frame rate";
            return false;
        }
        if (!d.open_codec(d.vindex, d.vctx, options.threads, error)) return false;
        d.out_w = options.out_width > 0 ? options.out_width : p->width;
        d.out_h = options.out_height > 0 ? options.out_height : p->height;
        if (d.out_w > kMaxMovieSide || d.out_h > kMaxMovieSide) {
            error = "the movie's rectangle is too large";
            return false;
        }
        d.streams[0] = {d.vctx, {}, 0, false, false, nullptr};
    }
    if (d.aindex >= 0) {
        if (!d.open_codec(d.aindex, d.actx, 1, error)) return false;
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
    d.origin_us = d.fmt->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(d.fmt->start_time, AV_TIME_BASE_Q, kMicroseconds);
    return true;
}

MovieDecoder::Result MovieDecoder::next(MovieFrame& frame, std::vector<int16_t>& samples, int want) {
    Impl& d = *impl_;
    if (d.failed || !d.fmt) return end;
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
        int r = av_read_frame(d.fmt, d.packet);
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
