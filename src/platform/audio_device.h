#pragma once
// Sound output as the sound thread sees it: a device that makes streaming buffers, each a ring
// of PCM bytes with a play cursor that advances at the buffer's own frequency while it plays
// (looping), and a volume, pan and frequency. The device mixes every playing buffer into its
// output, a pass at a time, reading a little past the play cursor: bytes are written behind the
// play cursor or beyond that read-ahead. Only the sound thread calls a buffer (a movie's
// decoder, its own ring); the output side never waits for it.

#include <cstdint>
#include <memory>

namespace vantox {

// PCM only: 8-bit unsigned or 16-bit signed little-endian samples, one or two channels.
struct AudioFormat {
    uint16_t channels = 2;
    uint32_t sample_rate = 44100;
    uint16_t bits = 16;
    uint16_t block_align = 4;
};

// Volumes and pans are hundredths of a decibel: the amplitude is 10^(mB / 2000); -10000 and
// below are silence. A positive pan attenuates the left channel, a negative one the right.
inline constexpr int32_t kSilentMillibels = -10000;

class AudioBuffer {
public:
    virtual ~AudioBuffer() = default;  // stops playing and gives the ring back
    virtual uint32_t size() const = 0;
    // Copies bytes into the ring from offset on, wrapping at its end; false when size exceeds
    // the ring or offset lies outside it.
    virtual bool write(uint32_t offset, const uint8_t* data, uint32_t size) = 0;
    // Byte offsets of the play and write cursors, block-aligned. The write cursor stands at the
    // play cursor: what lies behind it has been played and may be written again.
    virtual bool position(uint32_t& play, uint32_t& write) = 0;
    // Bytes from the play cursor on that the output may be reading at this moment while the
    // buffer plays (a mix pass under way). A writer that keeps close ahead of the play cursor
    // writes no nearer to it than this.
    virtual uint32_t read_ahead() const = 0;
    // Bytes from a play cursor just read that a writer keeps clear of: the pass under way and
    // the passes of one more output period may all begin before the write is done.
    virtual uint32_t write_margin() const = 0;
    // Plays from the play cursor, looping over the ring; stop() keeps the cursor.
    virtual bool play_looping() = 0;
    virtual void stop() = 0;
    virtual void set_volume(int32_t millibels) = 0;
    virtual void set_pan(int32_t millibels) = 0;
    // Hertz the ring is read at; 100..200000.
    virtual void set_frequency(uint32_t hz) = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the output; false when there is none (the game then runs without sound).
    virtual bool open() = 0;
    virtual void close() = 0;
    // A ring of the given bytes in the given format, silent, its cursors at 0; null when the
    // format is not one the device plays or the device is not open.
    virtual std::unique_ptr<AudioBuffer> create_buffer(const AudioFormat& format, uint32_t bytes) = 0;
};

}  // namespace vantox
