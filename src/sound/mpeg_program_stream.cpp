#include "sound/mpeg_program_stream.h"

#include <algorithm>

namespace vantox {

namespace {

constexpr uint8_t kPackCode = 0xBA, kSystemHeaderCode = 0xBB;
constexpr uint8_t kFirstSoundId = 0xC0, kLastPictureId = 0xEF;
constexpr uint8_t kSequenceHeaderCode = 0xB3, kExtensionCode = 0xB5;

bool start_code_at(std::span<const uint8_t> b, size_t i) {
    return i + 3 < b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

// A 33-bit time in its five bytes, marker bits between the parts.
int64_t read_time(const uint8_t* p) {
    return (int64_t(p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           int64_t(p[4] >> 1);
}

// The header of a packet of a picture or sound stream, MPEG-1 or MPEG-2 style: where its data
// starts, and its times. False when the header is damaged.
bool read_packet_header(std::span<const uint8_t> b, size_t& p, size_t end, int64_t& pts, int64_t& dts) {
    for (int stuffing = 0; p < end && b[p] == 0xFF && stuffing < 16; ++stuffing) ++p;
    if (p >= end) return false;
    if ((b[p] & 0xC0) == 0x80) {
        if (p + 3 > end) return false;
        const uint8_t flags = b[p + 1];
        const size_t header = p + 3, length = b[p + 2];
        if (header + length > end) return false;
        if ((flags & 0x80) && length >= 5) pts = read_time(&b[header]);
        if ((flags & 0xC0) == 0xC0 && length >= 10) dts = read_time(&b[header + 5]);
        p = header + length;
        return true;
    }
    if ((b[p] & 0xC0) == 0x40) p += 2;  // the decoder's buffer size
    if (p >= end) return false;
    if ((b[p] & 0xF0) == 0x20) {
        if (p + 5 > end) return false;
        pts = read_time(&b[p]);
        p += 5;
    } else if ((b[p] & 0xF0) == 0x30) {
        if (p + 10 > end) return false;
        pts = read_time(&b[p]);
        dts = read_time(&b[p + 5]);
        p += 10;
    } else if (b[p] == 0x0F) {
        p += 1;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool MpegProgramStream::recognises(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && start_code_at(bytes, 0) && bytes[3] == kPackCode && (bytes[4] & 0xF0) == 0x20;
}

bool MpegProgramStream::resync() {
    damaged_ = true;
    for (size_t i = pos_ + 1; i + 3 < bytes_.size(); ++i) {
        if (start_code_at(bytes_, i)) {
            pos_ = i;
            return true;
        }
    }
    pos_ = bytes_.size();
    return false;
}

bool MpegProgramStream::next(PesPacket& out) {
    const std::span<const uint8_t> b = bytes_;
    while (pos_ + 4 <= b.size()) {
        if (!start_code_at(b, pos_)) {
            if (!resync()) return false;
            continue;
        }
        const uint8_t code = b[pos_ + 3];
        if (code == kPackCode) {
            if (pos_ + 5 > b.size()) return false;
            if ((b[pos_ + 4] & 0xF0) == 0x20) {
                pos_ += 12;
            } else if ((b[pos_ + 4] & 0xC0) == 0x40) {
                if (pos_ + 14 > b.size()) return false;
                pos_ += 14 + (b[pos_ + 13] & 7);
            } else {
                damaged_ = true;
                pos_ += 4;
            }
            continue;
        }
        if (code < kSystemHeaderCode) {
            // The end code goes on to whatever follows, as players do; any other code out here
            // is damage.
            if (code != 0xB9) damaged_ = true;
            pos_ += 4;
            continue;
        }
        // The system header and every stream's packets: a length, then that many bytes.
        if (pos_ + 6 > b.size()) return false;
        const size_t start = pos_ + 6;
        const size_t end = std::min(b.size(), start + (size_t(b[pos_ + 4]) << 8 | b[pos_ + 5]));
        pos_ = end;
        if (code < kFirstSoundId || code > kLastPictureId) continue;
        size_t p = start;
        int64_t pts = -1, dts = -1;
        if (!read_packet_header(b, p, end, pts, dts)) {
            damaged_ = true;
            continue;
        }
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
