#pragma once
// A movie file held in memory, demuxed (an MPEG-1 program stream by the engine's own reader,
// any other container by FFmpeg's) and decoded with FFmpeg: video frames converted to B, G, R, A
// at the size they are shown at, sound converted to signed 16-bit stereo. The file is read
// from the bytes (never a temporary file). Nothing here waits:
// each call does a bounded amount of work, and an interrupt flag or a deadline cuts a slow
// probe or read short.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantox {

// Frames larger than this on either side are refused, before a buffer is made for them.
inline constexpr int32_t kMaxMovieSide = 4096;

struct MovieFrame {
    std::vector<uint8_t> pixels;  // B, G, R, A rows, stride width * 4
    int32_t width = 0, height = 0;
    int64_t pts_us = 0;       // presentation time from the start of the movie
    int64_t duration_us = 0;  // until the next frame is due, as far as known
};

struct MovieDecoderOptions {
    // The size frames are converted to; 0 keeps the movie's own size.
    int32_t out_width = 0, out_height = 0;
    int threads = 1;
    // When set and true, reading gives up (the decoder then reports the end).
    const std::atomic<bool>* interrupt = nullptr;
    // Packets of one kind held while the other is wanted: far more than any real file's
    // interleaving needs, and a bound on what a file that never interleaves makes us hold.
    int64_t max_held_bytes = 32 << 20;
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // The decoder is a module of its own (the program's), loaded when first needed; elsewhere
    // FFmpeg is linked in.
    static bool is_module();
    // Where the decoder is a module, loads it (or waits for a load in progress) and does
    // warm_up(), so that a movie opened later does not wait for either; elsewhere nothing. The
    // early load's thread runs it (movies/movie.h, preload_movie_decoder).
    static void load();
    // Does once what the first movie's open and first picture would otherwise do the first
    // time: the tables and parsers of the MPEG-1 picture and MPEG audio decoders (the movies
    // games ship), the picture converter's set-up. Safe beside other decoders.
    static void warm_up();

    // Opens the file: true, or false with a description of what is wrong (damaged, no
    // decodable stream, unknown codec, zero frame rate, frame too large).
    bool open(std::vector<uint8_t> data, const MovieDecoderOptions& options, std::string& error);

    enum Result { end = 0, video = 1, audio = 2, wait = 3, fault = -1 };
    enum Want { want_video = 1, want_audio = 2, want_any = 3 };
    // Decodes until one item of a kind wanted is ready: a video frame into frame (its buffer
    // reused), or sound samples appended to samples (interleaved stereo). Packets of a kind not
    // wanted are held for later, whatever order the file keeps them in. end once every kind
    // wanted was given out; wait when the next item wanted lies behind more packets of the
    // other kind than are held (ask for that kind first); fault after a failed conversion
    // (fault_text() says which), after which the decoder gives only end.
    Result next(MovieFrame& frame, std::vector<int16_t>& samples, int want = want_any);

    bool has_video() const;
    bool has_audio() const;
    uint32_t audio_rate() const;
    int32_t width() const;   // of the converted frames
    int32_t height() const;
    int32_t source_width() const;
    int32_t source_height() const;
    // What was wrong with the movie: damage that decoding did not get past, or a damaged read;
    // empty when nothing was.
    const std::string& fault_text() const;
    // Damaged packets that decoding got past, one line each; the movie played as it should.
    const std::string& notes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantox
