#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace vantox {

int32_t gain_of_millibels(int32_t millibels) {
    if (millibels <= kSilentMillibels) return 0;
    if (millibels >= 0) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(millibels) / 2000.0)));
}

struct AudioMixer::Voice {
    AudioFormat format;
    uint32_t bytes = 0;
    uint32_t frames = 0;
    std::unique_ptr<uint8_t[]> data;
    uint32_t slot = 0;
    // Read position in frames, 32.32 fixed point; only the mix moves it. Stored with release
    // after the mix read the frames behind it, so an owner that loads it may overwrite them.
    std::atomic<uint64_t> position{0};
    // Bumped with release after every write, so a mix that loads it sees the bytes written.
    std::atomic<uint32_t> writes{0};
    std::atomic<int32_t> gain_left{65536}, gain_right{65536};
    std::atomic<uint32_t> frequency{44100};
    std::atomic<bool> playing{false};
    // The owner's settings the gains are made of.
    int32_t volume = 0, pan = 0;
};

namespace {

template <int Bits>
inline int32_t sample_at(const uint8_t* p) {
    if constexpr (Bits == 8) {
        return (int32_t(p[0]) - 128) * 256;
    } else {
        return int32_t(int16_t(uint16_t(p[0] | p[1] << 8)));
    }
}

// Linear interpolation between two frames; an integral position gives the frame itself.
template <int Bits, int Channels>
void mix_voice(AudioMixer::Voice& v, int32_t* acc, uint32_t n, uint64_t step) {
    const uint8_t* data = v.data.get();
    const uint32_t frames = v.frames;
    const uint32_t align = v.format.block_align;
    const uint64_t wrap = uint64_t(frames) << 32;
    const int32_t gl = v.gain_left.load(std::memory_order_relaxed);
    const int32_t gr = v.gain_right.load(std::memory_order_relaxed);
    uint64_t pos = v.position.load(std::memory_order_relaxed);
    if (gl == 0 && gr == 0) {
        pos = (pos + step * n) % wrap;  // below 2^56 + 2^53: no overflow
        v.position.store(pos, std::memory_order_release);
        return;
    }
    constexpr uint32_t bytes_per_sample = Bits / 8;
    (void)v.writes.load(std::memory_order_acquire);
    for (uint32_t f = 0; f < n; ++f) {
        uint32_t i = uint32_t(pos >> 32);
        uint32_t j = i + 1 == frames ? 0 : i + 1;
        int32_t frac = int32_t((pos >> 16) & 0xFFFF);
        const uint8_t* a = data + size_t(i) * align;
        const uint8_t* b = data + size_t(j) * align;
        int32_t l0 = sample_at<Bits>(a), l1 = sample_at<Bits>(b);
        int32_t l = l0 + int32_t((int64_t(l1 - l0) * frac) >> 16);
        int32_t r = l;
        if constexpr (Channels == 2) {
            int32_t r0 = sample_at<Bits>(a + bytes_per_sample), r1 = sample_at<Bits>(b + bytes_per_sample);
            r = r0 + int32_t((int64_t(r1 - r0) * frac) >> 16);
        }
        acc[2 * f] += int32_t((int64_t(l) * gl) >> 16);
        acc[2 * f + 1] += int32_t((int64_t(r) * gr) >> 16);
        pos += step;
        if (pos >= wrap) pos -= wrap;
    }
    v.position.store(pos, std::memory_order_release);
}

// Frames of the buffer per output frame, 32.32 fixed point; below 2^50 at the extreme rates.
inline uint64_t step_of(uint32_t frequency, uint32_t output_rate) {
    return (uint64_t(frequency) << 32) / output_rate;
}

}  // namespace

class MixerBuffer final : public AudioBuffer {
public:
    MixerBuffer(AudioMixer& mixer, AudioMixer::Voice* voice) : mixer_(mixer), v_(voice) {}
    ~MixerBuffer() override { mixer_.release(v_); }

    uint32_t size() const override { return v_->bytes; }

    bool write(uint32_t offset, const uint8_t* data, uint32_t size) override {
        if (offset >= v_->bytes || size > v_->bytes) return false;
        uint32_t first = std::min(size, v_->bytes - offset);
        std::memcpy(v_->data.get() + offset, data, first);
        std::memcpy(v_->data.get(), data + first, size - first);
        v_->writes.fetch_add(1, std::memory_order_release);
        return true;
    }

    // The position moves only when a pass ends, so a pass under way reads from the play cursor.
    bool position(uint32_t& play, uint32_t& write) override {
        uint32_t frame = uint32_t(v_->position.load(std::memory_order_acquire) >> 32);
        play = write = frame * v_->format.block_align;
        return true;
    }

    // A pass mixes up to kChunkFrames output frames from anywhere within the play cursor's
    // frame, and reads one frame past its last for the interpolation.
    uint32_t read_ahead() const override { return reach(AudioMixer::kChunkFrames); }

    // The passes follow each other without a gap, so the pass under way and those of one more
    // mix() call read what one pass of all their frames would.
    uint32_t write_margin() const override {
        constexpr uint32_t chunk = AudioMixer::kChunkFrames;
        constexpr uint32_t passes = (AudioMixer::kPeriodFrames + chunk - 1) / chunk;
        return reach((passes + 1) * chunk);
    }

    bool play_looping() override {
        v_->playing.store(true, std::memory_order_release);
        return true;
    }
    void stop() override { v_->playing.store(false, std::memory_order_release); }

    void set_volume(int32_t millibels) override {
        v_->volume = std::clamp(millibels, kSilentMillibels, 0);
        update_gains();
    }
    void set_pan(int32_t millibels) override {
        v_->pan = std::clamp(millibels, kSilentMillibels, -kSilentMillibels);
        update_gains();
    }
    void set_frequency(uint32_t hz) override {
        v_->frequency.store(std::clamp<uint32_t>(hz, 100, 200'000), std::memory_order_relaxed);
    }

private:
    // Bytes a run of output frames may read from the play cursor on.
    uint32_t reach(uint32_t output_frames) const {
        uint64_t step = step_of(v_->frequency.load(std::memory_order_relaxed), mixer_.output_rate());
        uint64_t frames = ((uint64_t(output_frames - 1) * step + 0xFFFFFFFFu) >> 32) + 2;
        return uint32_t(std::min<uint64_t>(frames, v_->frames)) * v_->format.block_align;
    }

    void update_gains() {
        v_->gain_left.store(gain_of_millibels(v_->volume + std::min(0, -v_->pan)), std::memory_order_relaxed);
        v_->gain_right.store(gain_of_millibels(v_->volume + std::min(0, v_->pan)), std::memory_order_relaxed);
    }

    AudioMixer& mixer_;
    AudioMixer::Voice* v_;
};

AudioMixer::AudioMixer() = default;

AudioMixer::~AudioMixer() {
    // Buffers must be released before their device; any left are dropped with it.
    for (auto& slot : slots_) delete slot.exchange(nullptr);
}

void AudioMixer::set_output_rate(uint32_t rate) {
    output_rate_.store(std::max<uint32_t>(rate, 1), std::memory_order_relaxed);
}

std::unique_ptr<AudioBuffer> AudioMixer::create_buffer(const AudioFormat& f, uint32_t bytes) {
    bool format_ok = (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
                     f.block_align == f.channels * f.bits / 8 && f.sample_rate >= 100 && f.sample_rate <= 200'000;
    // Two seconds at the highest rate fit easily; larger rings are not streaming buffers.
    if (!format_ok || bytes == 0 || bytes % f.block_align != 0 || bytes > (32u << 20)) return nullptr;
    auto* v = new (std::nothrow) Voice;
    if (!v) return nullptr;
    v->data.reset(new (std::nothrow) uint8_t[bytes]);
    if (!v->data) {
        delete v;
        return nullptr;
    }
    std::memset(v->data.get(), f.bits == 8 ? 0x80 : 0, bytes);
    v->format = f;
    v->bytes = bytes;
    v->frames = bytes / f.block_align;
    v->frequency.store(f.sample_rate, std::memory_order_relaxed);
    for (uint32_t i = 0; i < kMaxBuffers; ++i) {
        v->slot = i;
        Voice* expected = nullptr;
        if (!slots_[i].compare_exchange_strong(expected, v, std::memory_order_seq_cst)) continue;
        uint32_t count = slot_count_.load(std::memory_order_relaxed);
        while (count < i + 1 && !slot_count_.compare_exchange_weak(count, i + 1)) {
        }
        return std::make_unique<MixerBuffer>(*this, v);
    }
    delete v;
    return nullptr;
}

void AudioMixer::release(Voice* v) {
    slots_[v->slot].store(nullptr, std::memory_order_seq_cst);
    // A mix that began before the slot was cleared may still read the voice: wait it out. Mixes
    // that begin later cannot see it.
    uint64_t seq = mix_sequence_.load(std::memory_order_seq_cst);
    if (seq & 1)
        while (mix_sequence_.load(std::memory_order_seq_cst) == seq) std::this_thread::yield();
    delete v;
}

void AudioMixer::mix(int16_t* out, uint32_t frames) {
    while (frames > 0) {
        uint32_t n = std::min(frames, kChunkFrames);
        mix_chunk(out, n);
        out += size_t(n) * 2;
        frames -= n;
    }
}

void AudioMixer::mix_chunk(int16_t* out, uint32_t n) {
    mix_sequence_.fetch_add(1, std::memory_order_seq_cst);
    std::fill(accumulator_.begin(), accumulator_.begin() + size_t(n) * 2, 0);
    const uint32_t rate = output_rate_.load(std::memory_order_relaxed);
    const uint32_t count = slot_count_.load(std::memory_order_seq_cst);
    for (uint32_t i = 0; i < count; ++i) {
        Voice* v = slots_[i].load(std::memory_order_seq_cst);
        if (!v || !v->playing.load(std::memory_order_acquire)) continue;
        uint64_t step = step_of(v->frequency.load(std::memory_order_relaxed), rate);
        int32_t* acc = accumulator_.data();
        if (v->format.bits == 16) {
            if (v->format.channels == 2) mix_voice<16, 2>(*v, acc, n, step);
            else mix_voice<16, 1>(*v, acc, n, step);
        } else {
            if (v->format.channels == 2) mix_voice<8, 2>(*v, acc, n, step);
            else mix_voice<8, 1>(*v, acc, n, step);
        }
    }
    for (uint32_t k = 0; k < n * 2; ++k) out[k] = int16_t(std::clamp(accumulator_[k], -32768, 32767));
    mix_sequence_.fetch_add(1, std::memory_order_seq_cst);
}

std::unique_ptr<AudioBuffer> MixingAudioDevice::create_buffer(const AudioFormat& format, uint32_t bytes) {
    if (!open_.load()) return nullptr;
    return mixer_.create_buffer(format, bytes);
}

}  // namespace vantox
