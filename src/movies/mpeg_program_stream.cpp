#include "movies/mpeg_program_stream.h"

#include <algorithm>

namespace vantox {

namespace {

constexpr uint8_t kPackCode = 0xBA, kSystemHeaderCode = 0xBB;
constexpr uint8_t kFirstSoundId = 0xC0, kLastPictureId = 0xEF;
constexpr uint8_t kSequenceHeaderCode = 0xB3, kExtensionCode = 0xB5;
constexpr int64_t kWrap = int64_t(1) << 33, kWrapMargin = 60 * 90000;

bool start_code_at(std::span<const uint8_t> b, size_t i) {
    return i + 3 < b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

// A 33-bit time in its five bytes, marker bits between the parts.
int64_t read_time(const uint8_t* p) {
    return (int64_t(p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           int64_t(p[4] >> 1);
}

// The reader agrees with FFmpeg's MPEG-PS demuxer, which the rest of the movie code was first
// built on, also where a file is damaged: a start code is looked for within windows of this many
// bytes, one across two windows being passed over; packs and system headers are not skipped by
// their length but searched through; a damaged packet header is searched on from its start code;
// a length past the end of the file ends the reading (a movie cut off inside a packet).
constexpr size_t kSyncWindow = 100 * 1000;

}  // namespace

bool MpegProgramStream::recognises(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && start_code_at(bytes, 0) && bytes[3] == kPackCode && (bytes[4] & 0xF0) == 0x20;
}

// What kind of stream FFmpeg's demuxer makes for a packet of this id: by the stream map's type
// for it, else by the id; none: it passes the packet over.
int MpegProgramStream::mapped_kind(uint32_t id) const {
    switch (map_types_[id & 0xFF]) {
        case 0x01: case 0x02: case 0x10: case 0x1B: case 0x24: return kMappedPictures;
        case 0x03: case 0x04: case 0x0F: case 0x81: return kOther;
        default: return kNone;
    }
}

int MpegProgramStream::stream_kind(uint32_t id) const {
    if (const int kind = mapped_kind(id); kind != kNone) return kind;
    if (id >= 0x1E0 && id <= 0x1EF) return kPictures;
    if (id >= 0xFD55 && id <= 0xFD5F) return kMappedPictures;
    const bool substream_sound = id >= 0x80 && id <= 0xCF && !(id >= 0x90 && id <= 0x97);
    const bool subtitles = id >= 0x20 && id <= 0x3F;
    return (id >= 0x1C0 && id <= 0x1DF) || substream_sound || subtitles ? kOther : kNone;
}

MpegProgramStream::Stream* MpegProgramStream::find_stream(uint32_t id) {
    for (Stream& s : streams_)
        if (s.id == id) return &s;
    return nullptr;
}

// The clock's 33 bits wrap after some 26 hours, and an encoder may start it anywhere: a time
// more than a minute before the reference (a first time: a decoding time, else a presentation
// time) has wrapped, and is counted on from 2^33. The reference is FFmpeg's demuxer's, so that a
// file whose streams start far apart plays as it did: the first stamped packet's, taken again
// from the first stamped packet after the first picture stream comes, where that stream has no
// time of its own before.
void MpegProgramStream::take_reference(Stream& stream, int64_t time) {
    if (time < 0 || stream.has_reference) return;
    const Stream* main = &streams_.front();
    for (const Stream& s : streams_)
        if (s.pictures) {
            main = &s;
            break;
        }
    if (main->has_reference) {
        stream.has_reference = true;
        return;
    }
    wrap_reference_ = time - kWrapMargin;
    for (Stream& s : streams_) s.has_reference = true;
}

int64_t MpegProgramStream::unwrap(int64_t time) const {
    if (time < 0 || !wrap_reference_) return time;
    return time < *wrap_reference_ ? time + kWrap : time;
}

// The next start code from pos_, pos_ then past it; false at the end.
bool MpegProgramStream::find_start_code(uint8_t& code) {
    const std::span<const uint8_t> b = bytes_;
    for (size_t from = pos_, i = pos_; i + 3 < b.size(); ++i) {
        if (i + 3 - from >= kSyncWindow) from += kSyncWindow;
        if (i < from || !start_code_at(b, i)) continue;
        if (i > std::max(pos_, header_end_)) damaged_ = true;
        code = b[i + 3];
        pos_ = i + 4;
        return true;
    }
    pos_ = b.size();
    return false;
}

bool MpegProgramStream::next(PesPacket& out) {
    const std::span<const uint8_t> b = bytes_;
    // A byte past the end reads as 0, as a read past the end of FFmpeg's input does; the packet
    // then ends with the file.
    auto at = [&](size_t i) -> uint8_t { return i < b.size() ? b[i] : 0; };
    auto time_at = [&](size_t i) -> int64_t { return i + 5 <= b.size() ? read_time(&b[i]) : -1; };
    uint8_t code = 0;
    while (find_start_code(code)) {
        const size_t after_code = pos_;
        if (code == kPackCode || code == kSystemHeaderCode) {
            // Where the header says it ends, MPEG-1's pack or MPEG-2's with its stuffing.
            header_end_ = code == kSystemHeaderCode ? pos_ + 2 + (size_t(at(pos_)) << 8 | at(pos_ + 1))
                          : (at(pos_) & 0xC0) == 0x40 ? pos_ + 10 + (at(pos_ + 9) & 7)
                                                      : pos_ + 8;
            continue;
        }
        // Padding, the second private stream and the stream map: skipped by their length.
        if (code == 0xBE || code == 0xBF || code == 0xBC) {
            if (pos_ + 2 > b.size()) return false;
            const size_t length = size_t(b[pos_]) << 8 | b[pos_ + 1];
            if (code == 0xBC) {
                // The map's own lengths say where it ends.
                size_t p = pos_ + 4;
                p += 2 + (size_t(at(p)) << 8 | at(p + 1));
                p += 2;
                for (long left = long(length) - long(size_t(at(pos_ + 4)) << 8 | at(pos_ + 5)) - 10; left >= 4;) {
                    map_types_[at(p + 1)] = at(p);
                    const size_t info = size_t(at(p + 2)) << 8 | at(p + 3);
                    p += 4 + info;
                    left -= long(4 + info);
                }
                pos_ = p + 4;
            } else {
                pos_ += 2 + length;
            }
            // A length past the end: the file is cut off inside this packet.
            if (pos_ > b.size()) return false;
            continue;
        }
        // Stream packets: the first private stream and the extended stream are read as FFmpeg's
        // demuxer reads them, for their times, and passed over.
        if ((code < kFirstSoundId || code > kLastPictureId) && code != 0xBD && code != 0xFD) {
            damaged_ = damaged_ || code != 0xB9;  // the end code goes on to whatever follows
            continue;
        }
        if (pos_ + 2 > b.size()) return false;
        long len = long(size_t(b[pos_]) << 8 | b[pos_ + 1]);
        size_t p = pos_ + 2;
        int64_t pts = -1, dts = -1;
        bool extended_id = false;
        // error: a damaged header, searched on from its start code; skip: from where it stopped.
        enum { ok, error, skip } header = ok;
        uint32_t id = 0x100 | code;  // as FFmpeg's demuxer names the packet's stream
        uint8_t c = 0xFF;
        while (c == 0xFF && len >= 1) {  // stuffing
            c = at(p++);
            --len;
        }
        if (c == 0xFF) {
            header = error;
        } else if ((c & 0xC0) == 0x40) {  // the decoder's buffer size
            c = at(p + 1);
            p += 2;
            len -= 2;
        }
        if (header != ok) {
            // nothing more to read
        } else if ((c & 0xE0) == 0x20) {
            pts = dts = time_at(p - 1);
            p += 4;
            len -= 4;
            if (c & 0x10) {
                dts = time_at(p);
                p += 5;
                len -= 5;
            }
        } else if ((c & 0xC0) == 0x80) {
            uint8_t flags = at(p);
            long header_len = at(p + 1);
            p += 2;
            len -= 2;
            if (header_len > len) {
                header = error;
            } else {
                len -= header_len;
                if (flags & 0x80) {
                    pts = dts = time_at(p);
                    p += 5;
                    header_len -= 5;
                    if (flags & 0x40) {
                        dts = time_at(p);
                        p += 5;
                        header_len -= 5;
                    }
                }
                if ((flags & 0x3F) && header_len == 0) flags &= 0xC0;
                if (flags & 0x01) {  // the extension: its private data, counter and buffer size
                    uint8_t ext = at(p++);
                    --header_len;
                    long skip_bytes = (ext >> 4) & 0xB;
                    skip_bytes += skip_bytes & 0x9;
                    if ((ext & 0x40) || skip_bytes > header_len) ext = 0, skip_bytes = 0;
                    p += size_t(skip_bytes);
                    header_len -= skip_bytes;
                    if (ext & 0x01) {  // a second extension, which may extend the stream's id
                        const uint8_t ext2 = at(p++);
                        --header_len;
                        if (ext2 & 0x7F) {
                            extended_id = !(at(p) & 0x80);
                            if (extended_id) id = uint32_t(code) << 8 | at(p);
                            ++p;
                            --header_len;
                        }
                    }
                }
                if (header_len < 0) header = error;
                else p += size_t(header_len);
            }
        } else if (c != 0x0F) {
            header = skip;
        }
        if (header == ok && len < 0) header = error;
        if (header != ok) {
            damaged_ = true;
            pos_ = header == error ? after_code : p;
            continue;
        }
        // A packet FFmpeg's demuxer passes over by its length, making no stream of it.
        bool passed_over = false;
        if (code == 0xBD) {
            // Its first byte names the substream; 0x0B 0x77 starts an AC-3 frame, which is kept.
            // FFmpeg's demuxer reads a 0x0B not followed by 0x77 without counting it: it goes on
            // one byte late.
            id = at(p);
            if (id == 0x0B && at(p + 1) == 0x77) {
                id = 0x80;
            } else if (id == 0x0B) {
                ++p;
            } else if (--len < 0) {
                damaged_ = true;
                pos_ = after_code;
                continue;
            } else {
                ++p;
            }
            passed_over = id >= 0x80 && id <= 0xCF && len < 4;
        }
        if (p >= b.size()) return false;  // nothing of the payload is left
        const size_t end = std::min(b.size(), p + size_t(len));
        pos_ = p + size_t(len);
        Stream* stream = passed_over ? nullptr : find_stream(id);
        if (!passed_over && !stream) {
            const int kind = stream_kind(id);
            // FFmpeg's demuxer reads the first eight bytes of a new picture stream to see which
            // codec it is, and ends where the file does not hold them.
            if (kind == kPictures && p + 8 > b.size()) return false;
            if (kind != kNone) {
                // Its linear PCM or MLP is told apart once, by the stream's first packet.
                const bool mlp = id >= 0xA0 && id <= 0xAF && mapped_kind(id) == kNone && at(p + 5) != 0x80;
                streams_.push_back({id, kind != kOther, false, mlp});
                stream = &streams_.back();
            }
        }
        if (stream && stream->mlp && len < 6) stream = nullptr;
        // A packet with an extended id belongs to another stream. One that the file cuts off is
        // the last, also where it is passed over.
        const bool wanted = code >= kFirstSoundId && code <= kLastPictureId && !extended_id;
        if (!stream || !wanted) {
            if (stream) take_reference(*stream, dts >= 0 ? dts : pts);
            if (pos_ > b.size()) return false;
            continue;
        }
        take_reference(*stream, dts >= 0 ? dts : pts);
        dts = unwrap(dts);
        pts = unwrap(pts);
        out = {code, b.subspan(p, end - p), pts, dts};
        return true;
    }
    return false;
}

bool read_mpeg_video_header(std::span<const uint8_t> es, MpegVideoHeader& out) {
    for (size_t i = 0; i + 12 <= es.size(); ++i) {
        if (!start_code_at(es, i) || es[i + 3] != kSequenceHeaderCode) continue;
        const uint8_t* h = &es[i + 4];
        MpegVideoHeader v;
        v.width = h[0] << 4 | h[1] >> 4;
        v.height = (h[1] & 0x0F) << 8 | h[2];
        static constexpr int kRates[9][2] = {{0, 0},  {24000, 1001}, {24, 1},      {25, 1}, {30000, 1001},
                                             {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
        const int code = h[3] & 0x0F;
        if (code >= 1 && code <= 8) {
            v.rate_num = kRates[code][0];
            v.rate_den = kRates[code][1];
        }
        // The next start code says which standard: an extension is MPEG-2's (the quantiser
        // matrices between hold no zero byte, so no start code hides in them).
        for (size_t j = i + 12; j + 3 < es.size(); ++j) {
            if (!start_code_at(es, j)) continue;
            if (es[j + 3] == kExtensionCode) return false;
            out = v;
            return true;
        }
        return false;
    }
    return false;
}

namespace {

// A frame header's fields, or false when the four bytes are none; bytes: the frame's length
// with its header, 0 where the bit rate is left free.
bool read_audio_frame_header(const uint8_t* h, MpegAudioHeader& out, int& version, size_t& bytes) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrate == 15 || rate == 3) return false;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    static constexpr int kKbits[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer 1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer 2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer 3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer 1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers 2, 3
    };
    out.layer = layer;
    out.sample_rate = kRates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    out.channels = (h[3] >> 6) == 3 ? 1 : 2;
    out.samples = layer == 1 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    const int kbits = kKbits[version == 3 ? layer - 1 : layer == 1 ? 3 : 4][bitrate];
    // Bytes a frame: its samples at the bit rate, in four-byte slots for layer 1.
    const size_t slot = layer == 1 ? 4 : 1;
    bytes = size_t(out.samples / 8 * kbits * 1000 / out.sample_rate / int(slot) + padding) * slot;
    return true;
}

}  // namespace

bool read_mpeg_audio_header(std::span<const uint8_t> es, MpegAudioHeader& out) {
    // A header counts once the next frame's header stands where its length says: a damaged
    // first frame, or bytes inside one that look like a header, are passed over.
    for (size_t i = 0; i + 4 <= es.size(); ++i) {
        MpegAudioHeader h, next;
        int version = 0, next_version = 0;
        size_t bytes = 0, next_bytes = 0;
        if (!read_audio_frame_header(&es[i], h, version, bytes) || bytes < 4 || i + bytes + 4 > es.size()) continue;
        if (!read_audio_frame_header(&es[i + bytes], next, next_version, next_bytes)) continue;
        if (next_version != version || next.layer != h.layer || next.sample_rate != h.sample_rate) continue;
        out = h;
        return true;
    }
    return false;
}

}  // namespace vantox
