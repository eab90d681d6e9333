#pragma once
// The MPEG-1 program stream (.mpg), the container of most of these games' movies, read here:
// such a movie then needs FFmpeg's codec libraries only, not its demuxer library, which brings
// some forty network and crypto libraries and lengthens the time the first movie waits for its
// decoder to load (bench/README.md). Other containers are left to FFmpeg.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantox {

// One packet of an elementary stream. Times are the stream's 90 kHz clock, -1 when not stamped;
// they go on past the clock's 33 bits where it wraps. A packet with one time is decoded when it
// is presented: its decoding time is that time.
struct PesPacket {
    uint8_t stream_id = 0;  // 0xC0-0xDF sound, 0xE0-0xEF pictures
    std::span<const uint8_t> payload;
    int64_t pts = -1, dts = -1;
};

class MpegProgramStream {
public:
    explicit MpegProgramStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Whether bytes begin with a pack header of the MPEG-1 kind.
    static bool recognises(std::span<const uint8_t> bytes);

    // The next packet of a picture or sound stream; false at the end of the stream. Bytes that
    // are no part of a packet are skipped up to the next start code, and counted as damage; a
    // packet cut off by the end of the file gives what it has, and is the last.
    bool next(PesPacket& out);
    bool damaged() const { return damaged_; }

private:
    // A stream as FFmpeg's demuxer makes one, whose first times it may take for the reference
    // of the clock's wrap.
    struct Stream {
        uint32_t id;  // FFmpeg's: 0x1C0-0x1EF, a first private stream's substream, an extended id
        bool pictures;
        bool has_reference;
        bool mlp;  // a first private stream's MLP sound, whose packets shorter than 6 are skipped
    };

    enum { kNone, kPictures, kMappedPictures, kOther };  // kMappedPictures: no codec to look for

    bool find_start_code(uint8_t& code);
    int mapped_kind(uint32_t id) const;
    int stream_kind(uint32_t id) const;
    Stream* find_stream(uint32_t id);
    void take_reference(Stream& stream, int64_t time);
    int64_t unwrap(int64_t time) const;

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool damaged_ = false;
    size_t header_end_ = 0;  // of the last pack or system header: searching through it is no damage
    std::vector<Stream> streams_;  // in the order they first come
    std::array<uint8_t, 256> map_types_{};  // the stream map's stream types by stream id
    std::optional<int64_t> wrap_reference_;
};

// What a sequence header (00 00 01 B3) says of the pictures.
struct MpegVideoHeader {
    int width = 0, height = 0;
    int rate_num = 0, rate_den = 0;  // 0 when the frame rate code is not a rate
};

// Finds the first sequence header in an elementary stream's leading bytes. False when there is
// none, or when an extension start code follows it (MPEG-2 pictures, left to FFmpeg).
bool read_mpeg_video_header(std::span<const uint8_t> es, MpegVideoHeader& out);

// What the first frame header of an MPEG audio stream says.
struct MpegAudioHeader {
    int layer = 0;  // 1, 2 or 3
    int sample_rate = 0;
    int channels = 0;
    int samples = 0;  // in each frame
};

bool read_mpeg_audio_header(std::span<const uint8_t> es, MpegAudioHeader& out);

}  // namespace vantox
