#include "movies/movie_player.h"

#include <algorithm>

#include "platform/audio_device.h"
#include "platform/clock.h"

namespace vantox {

namespace {

constexpr size_t kQueueFrames = 6;
constexpr size_t kSpareFrames = 3;
constexpr uint32_t kPollMs = 2;
constexpr uint32_t kBytesPerFrame = 4;  // 16-bit stereo

}  // namespace

MoviePlayer::MoviePlayer(AudioDevice* audio, Clock& clock) : device_(audio), clock_(clock) {}

MoviePlayer::~MoviePlayer() { stop(); }

bool MoviePlayer::open(std::vector<uint8_t> data, int32_t out_width, int32_t out_height, std::string& error) {
    stop();
    MovieDecoderOptions options;
    options.out_width = out_width;
    options.out_height = out_height;
    options.interrupt = &interrupt_;
    interrupt_ = false;
    if (!decoder_.open(std::move(data), options, error)) return false;
    if (device_ && decoder_.has_audio()) {
        uint32_t rate = decoder_.audio_rate();
        ring_frames_ = rate;  // a second of sound ahead at most
        ring_ = device_->create_buffer(AudioFormat{2, rate, 16, kBytesPerFrame}, ring_frames_ * kBytesPerFrame);
        if (ring_) ring_->set_volume(volume_mb_);
    }
    use_audio_clock_ = ring_ != nullptr;
    stats_.audio_rate = decoder_.audio_rate();
    wake_.reset();
    thread_.start([this] { decode_main(); });
    return true;
}

void MoviePlayer::play() {
    std::lock_guard<std::mutex> g(mutex_);
    if (playing_) return;
    start_ms_ = clock_.now_ms() - uint32_t(paused_at_us_ / 1000);
    playing_ = true;
    if (ring_ && ring_primed_) ring_->play_looping();
}

void MoviePlayer::pause() {
    std::lock_guard<std::mutex> g(mutex_);
    if (!playing_) return;
    paused_at_us_ = clock_us();
    playing_ = false;
    if (ring_) ring_->stop();
}

void MoviePlayer::stop() {
    interrupt_ = true;
    wake_.request_stop();
    thread_.stop();
    if (ring_) ring_->stop();
    ring_.reset();
    playing_ = false;
}

void MoviePlayer::set_volume(int32_t millibels) {
    volume_mb_ = millibels;
    if (ring_) ring_->set_volume(millibels);
}

int64_t MoviePlayer::clock_us() {
    if (use_audio_clock_) return audio_clock_us_.load(std::memory_order_acquire);
    if (!playing_) return paused_at_us_;
    return int64_t(uint32_t(clock_.now_ms() - start_ms_)) * 1000;
}

const MovieFrame* MoviePlayer::take_due_frame() {
    const int64_t now = clock_us();
    std::lock_guard<std::mutex> g(mutex_);
    // The first picture shows as soon as it is decoded, as a movie's first picture does when it
    // starts; the clock paces the rest. The sound clock moves a whole device period at a time,
    // and the picture may start after the sound: waiting would show the window empty meanwhile.
    const bool first = none_taken();
    bool got = false;
    while (!queue_.empty() && (queue_.front().pts_us <= now || (first && !got))) {
        if (got) ++stats_.frames_dropped;  // a later frame is due too: this one is too late
        if (spare_.size() < kSpareFrames) spare_.push_back(std::move(current_));
        current_ = std::move(queue_.front());
        queue_.pop_front();
        got = true;
    }
    if (!got) return nullptr;
    front_signalled_ = false;
    ++stats_.frames_shown;
    return &current_;
}

bool MoviePlayer::finished() {
    const int64_t now = clock_us();
    bool drained = !use_audio_clock_ || audio_drained_.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> g(mutex_);
    return decode_done_ && queue_.empty() && drained && now >= last_end_us_;
}

bool MoviePlayer::decoded_all() {
    std::lock_guard<std::mutex> g(mutex_);
    return decode_done_;
}

bool MoviePlayer::awaiting_first_picture() {
    if (!decoder_.has_video()) return false;
    std::lock_guard<std::mutex> g(mutex_);
    return none_taken() && !(decode_done_ && queue_.empty());
}

std::string MoviePlayer::fault() {
    std::lock_guard<std::mutex> g(mutex_);
    return fault_;
}

std::string MoviePlayer::notes() {
    std::lock_guard<std::mutex> g(mutex_);
    return notes_;
}

MovieStats MoviePlayer::stats() {
    std::lock_guard<std::mutex> g(mutex_);
    return stats_;
}

// Follows the ring's play cursor (polled well within a ring's length) into the count of
// frames played, and silences what was played, so a ring the decoder cannot keep up with
// plays silence rather than old sound.
void MoviePlayer::poll_audio_clock() {
    uint32_t play = 0, write = 0;
    if (!ring_->position(play, write)) return;
    uint32_t frame = (play / kBytesPerFrame) % ring_frames_;
    uint32_t delta = (frame + ring_frames_ - last_play_frame_) % ring_frames_;
    if (delta > 0) {
        static const std::vector<uint8_t> zeros(64 * 1024, 0);
        uint32_t offset = last_play_frame_ * kBytesPerFrame;
        uint32_t left = delta * kBytesPerFrame;
        while (left > 0) {
            uint32_t n = std::min<uint32_t>(left, uint32_t(zeros.size()));
            ring_->write(offset, zeros.data(), n);
            offset = (offset + n) % (ring_frames_ * kBytesPerFrame);
            left -= n;
        }
    }
    last_play_frame_ = frame;
    played_frames_ += delta;
    audio_clock_us_.store(played_frames_ * 1000000 / int64_t(decoder_.audio_rate()), std::memory_order_release);
}

// Writes what fits ahead of the play cursor; true when all of pending went out. Once the voice
// may play, nothing is written within the ring's write margin past the cursor: passes that
// begin after this writer read the cursor read from later on, and the margin holds the pass
// under way and a whole mix() call more. A pass beyond those would need the copy held a device
// period after its read of the cursor, which is read again just before each copy. When the
// ring ran that dry, the sound of the time already gone is dropped to stay in step. The voice
// starts only once the ring holds that much.
bool MoviePlayer::write_audio(std::vector<int16_t>& pending, size_t& offset) {
    const size_t total = pending.size() / 2;
    const int64_t margin = ring_->write_margin() / kBytesPerFrame;
    while (offset < total) {
        poll_audio_clock();
        const int64_t clear = played_frames_ + (ring_primed_ ? margin : 0);
        if (clear > written_frames_) {
            int64_t skip = std::min<int64_t>(clear - written_frames_, int64_t(total - offset));
            offset += size_t(skip);
            written_frames_ += skip;
        }
        const int64_t room = int64_t(ring_frames_) - 1 - (written_frames_ - played_frames_);
        if (room <= 0 || offset >= total) break;
        uint32_t at = uint32_t(written_frames_ % ring_frames_);
        uint32_t n = uint32_t(std::min<int64_t>({room, int64_t(total - offset), int64_t(ring_frames_ - at)}));
        ring_->write(at * kBytesPerFrame, reinterpret_cast<const uint8_t*>(pending.data() + offset * 2),
                     n * kBytesPerFrame);
        offset += n;
        written_frames_ += n;
    }
    if (!ring_primed_ && written_frames_ >= std::min<int64_t>(margin, ring_frames_ - 1)) prime_ring();
    audio_written_us_.store(written_frames_ * 1000000 / int64_t(decoder_.audio_rate()), std::memory_order_release);
    return offset >= total;
}

void MoviePlayer::prime_ring() {
    std::lock_guard<std::mutex> g(mutex_);
    ring_primed_ = true;
    if (playing_) ring_->play_looping();
}

// Once per picture: a spurious beat would only cost the ticking thread a look at the queue.
void MoviePlayer::signal_due_picture() {
    const int64_t now = clock_us();
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (queue_.empty() || front_signalled_) return;
        const bool first = none_taken();
        if (!first && queue_.front().pts_us > now) return;
        front_signalled_ = true;
    }
    pictures_.beat();
}

void MoviePlayer::decode_main() {
    MovieFrame frame;
    std::vector<int16_t> samples;
    size_t sample_offset = 0;  // in stereo frames
    bool have_frame = false, done = false;
    // Each kind is decoded as its own queue has room, never held behind the other: a file may
    // keep its pictures well ahead of the sound of the same time, and sound that waited for
    // the picture queue to drain would come too late to play.
    bool pictures_ended = !decoder_.has_video(), sound_ended = !decoder_.has_audio();
    while (!thread_.stop_requested() && !wake_.stop_requested()) {
        if (ring_) poll_audio_clock();
        signal_due_picture();
        if (sample_offset < samples.size() / 2) {
            if (!ring_)
                sample_offset = samples.size() / 2;  // no device: the sound is dropped
            else
                write_audio(samples, sample_offset);
        }
        if (sample_offset >= samples.size() / 2) {
            samples.clear();
            sample_offset = 0;
        }
        bool pushed = false;
        if (have_frame) {
            std::lock_guard<std::mutex> g(mutex_);
            if (queue_.size() < kQueueFrames) {
                last_end_us_ = std::max(last_end_us_, frame.pts_us + frame.duration_us);
                queue_.push_back(std::move(frame));
                have_frame = false;
                if (!spare_.empty()) {
                    frame = std::move(spare_.back());
                    spare_.pop_back();
                } else {
                    frame = MovieFrame{};
                }
                pushed = true;
            }
        }
        if (pushed) signal_due_picture();
        int want = 0;
        if (!pictures_ended && !have_frame) want |= MovieDecoder::want_video;
        if (!sound_ended && samples.empty()) want |= MovieDecoder::want_audio;
        MovieDecoder::Result r = done || want == 0 ? MovieDecoder::wait : decoder_.next(frame, samples, want);
        if (r != MovieDecoder::wait) {
            size_t decoded = samples.size();
            std::lock_guard<std::mutex> g(mutex_);
            if (r == MovieDecoder::video) {
                have_frame = true;
                ++stats_.frames_decoded;
            } else if (r == MovieDecoder::audio) {
                stats_.audio_frames += int64_t(decoded / 2);
                // Sound that outlasts the picture keeps the movie going on either clock.
                last_end_us_ = std::max(last_end_us_, stats_.audio_frames * 1000000 / int64_t(decoder_.audio_rate()));
            } else {
                pictures_ended |= r == MovieDecoder::fault || (want & MovieDecoder::want_video) != 0;
                sound_ended |= r == MovieDecoder::fault || (want & MovieDecoder::want_audio) != 0;
                if (pictures_ended && sound_ended) {
                    done = true;
                    decode_done_ = true;
                    fault_ = decoder_.fault_text();
                    notes_ = decoder_.notes();
                }
            }
            continue;
        }
        // Sound shorter than the ring's read-ahead plays once it is all there.
        if (ring_ && !ring_primed_ && sound_ended && samples.empty()) prime_ring();
        if (done && !have_frame && samples.empty() && ring_ && played_frames_ >= written_frames_)
            audio_drained_.store(true, std::memory_order_release);
        if (!wake_.wait_ms(kPollMs)) break;
    }
}

}  // namespace vantox
