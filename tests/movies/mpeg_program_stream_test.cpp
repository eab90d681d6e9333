// The MPEG-1 program stream reader and the stream headers it reads at a movie's open.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "movies/mpeg_program_stream.h"

namespace vantox {
namespace mpeg_program_stream_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A time in its five bytes, prefix the four bits that say which time it is.
Bytes time_bytes(uint8_t prefix, int64_t t) {
    return {uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1), uint8_t(t >> 22), uint8_t((t >> 14 & 0xFE) | 1),
            uint8_t(t >> 7), uint8_t((t << 1 & 0xFE) | 1)};
}

Bytes mpeg1_pack() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83}; }
Bytes mpeg2_pack(int stuffing) {
    Bytes b{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
    b.insert(b.end(), size_t(stuffing), 0xFF);
    return b;
}

// A packet of stream id: its header bytes then its payload, the length counting both.
Bytes packet(uint8_t id, const Bytes& header, const Bytes& payload) {
    Bytes body = cat({header, payload});
    return cat({{0, 0, 1, id, uint8_t(body.size() >> 8), uint8_t(body.size())}, body});
}

struct Seen {
    uint8_t id;
    Bytes payload;
    int64_t pts, dts;
};

std::vector<Seen> read_all(const Bytes& file, bool& damaged) {
    MpegProgramStream ps(file);
    std::vector<Seen> out;
    PesPacket p;
    while (ps.next(p)) out.push_back({p.stream_id, Bytes(p.payload.begin(), p.payload.end()), p.pts, p.dts});
    damaged = ps.damaged();
    return out;
}

TEST(MpegProgramStream, OnlyAnMpeg1PackHeaderIsRecognised) {
    const Bytes pack = mpeg1_pack();
    EXPECT_TRUE(MpegProgramStream::recognises(pack));
    EXPECT_FALSE(MpegProgramStream::recognises(mpeg2_pack(0)));
    EXPECT_FALSE(MpegProgramStream::recognises(Bytes(pack.begin(), pack.end() - 1)));
    EXPECT_FALSE(MpegProgramStream::recognises(packet(0xE0, {0x0F}, {1, 2, 3, 4, 5, 6, 7})));
}

TEST(MpegProgramStream, EveryHeaderFormGivesItsPayloadAndTimes) {
    const int64_t t0 = 0x1'2345'6789;  // all 33 bits read
    const Bytes pts = time_bytes(2, t0), both = cat({time_bytes(3, t0 + 90000), time_bytes(1, t0 + 87000)});
    const Bytes file = cat({
        mpeg1_pack(),
        packet(0xBB, {0x80, 1, 1, 4, 0xE1, 0xFF}, {}),               // system header: skipped
        packet(0xE0, cat({{0xFF, 0xFF, 0x60, 0x2E}, pts}), {1, 2}),  // stuffing, buffer size, a time
        packet(0xC0, both, {3}),                                    // presentation and decoding times
        packet(0xBE, {}, Bytes(20, 0xFF)),                          // padding: skipped
        mpeg2_pack(3),
        packet(0xE0, {0x0F}, {4, 5}),                                       // no time
        packet(0xE1, cat({{0x80, 0x80, 5}, time_bytes(2, t0 + 45)}), {6}),  // MPEG-2 style header
        {0, 0, 1, 0xB9},                                                    // end code: read on
        packet(0xC0, {0x0F}, {7}),
    });
    bool damaged = true;
    std::vector<Seen> got = read_all(file, damaged);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(got[0].id, 0xE0);
    EXPECT_EQ(got[0].payload, (Bytes{1, 2}));
    EXPECT_EQ(got[0].pts, t0);
    EXPECT_EQ(got[0].dts, t0);  // one time: decoded when presented
    EXPECT_EQ(got[1].payload, (Bytes{3}));
    EXPECT_EQ(got[1].pts, t0 + 90000);
    EXPECT_EQ(got[1].dts, t0 + 87000);
    EXPECT_EQ(got[2].payload, (Bytes{4, 5}));
    EXPECT_EQ(got[2].pts, -1);
    EXPECT_EQ(got[2].dts, -1);
    EXPECT_EQ(got[3].id, 0xE1);
    EXPECT_EQ(got[3].pts, t0 + 45);
    EXPECT_EQ(got[3].dts, t0 + 45);
    EXPECT_EQ(got[4].payload, (Bytes{7}));
}

// Junk between packets and a damaged packet header are skipped to the next start code; a
// packet cut off by the end of the file gives what it has, and is the last, also one that is
// passed over; a file cut inside a header ends.
TEST(MpegProgramStream, DamageIsSkippedAndACutPacketGivesWhatItHas) {
    const Bytes nine(8, 9);
    const Bytes good = packet(0xE0, {0x0F}, nine);
    // A packet whose length says 100 bytes, of which the file holds a packet that is read no more.
    auto claiming_100 = [&](Bytes head) {
        head.insert(head.end(), good.begin(), good.end());
        return head;
    };
    struct Case {
        const char* what;
        Bytes file;
        size_t packets;
        bool damaged;
    } cases[] = {
        {"junk between", cat({mpeg1_pack(), {1, 2, 3, 0, 0}, good}), 1, true},
        {"bad header", cat({mpeg1_pack(), packet(0xE0, {0x05}, {1}), good}), 1, true},
        {"only stuffing", cat({mpeg1_pack(), packet(0xC0, Bytes(3, 0xFF), {}), good}), 1, true},
        {"stray start code", cat({mpeg1_pack(), {0, 0, 1, 0x00}, good}), 1, true},
        {"cut in a payload", cat({mpeg1_pack(), good, Bytes(good.begin(), good.end() - 1)}), 2, false},
        {"cut in a header", cat({mpeg1_pack(), good, {0, 0, 1, 0xE0, 0}}), 1, false},
        {"cut in a pack", cat({good, {0, 0, 1, 0xBA, 0x44, 0}}), 1, false},
        {"padding past the end", cat({mpeg1_pack(), good, claiming_100({0, 0, 1, 0xBE, 0, 100})}), 1, false},
        {"subtitles past the end", cat({mpeg1_pack(), good, claiming_100({0, 0, 1, 0xBD, 0, 100, 0x0F, 0x20})}), 1,
         false},
        {"stream map past the end", cat({mpeg1_pack(), good, claiming_100({0, 0, 1, 0xBC, 0, 20, 0, 0, 0, 100})}), 1,
         false},
        // A first private stream packet that starts 0x0B but no AC-3 frame: read on one byte
        // late, as FFmpeg's demuxer does, into the next packet's start code.
        {"private 0x0B", cat({mpeg1_pack(), packet(0xBD, {0x0F}, {0x0B, 0}), good, good}), 1, true},
        // A new picture stream's first eight bytes are looked at, as FFmpeg's demuxer does.
        {"first picture bytes cut", cat({mpeg1_pack(), good, packet(0xE1, {0x0F}, Bytes(7, 9))}), 1, false},
    };
    for (const Case& c : cases) {
        bool damaged = false;
        std::vector<Seen> got = read_all(c.file, damaged);
        EXPECT_EQ(got.size(), c.packets) << c.what;
        EXPECT_EQ(damaged, c.damaged) << c.what;
        if (!got.empty()) {
            EXPECT_EQ(got[0].payload, nine) << c.what;
        }
    }
    bool damaged = false;
    std::vector<Seen> cut = read_all(cat({mpeg1_pack(), good, Bytes(good.begin(), good.end() - 1)}), damaged);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].payload, Bytes(7, 9));
}

// The 90 kHz clock wraps at 33 bits: a time more than a minute before the file's first stamped
// one (its decoding time where it has two) has wrapped and goes on from 2^33; one within the
// minute is a time a little back, as a picture's before the sound's.
TEST(MpegProgramStream, TimesGoOnWhereTheClockWraps) {
    constexpr int64_t wrap = int64_t(1) << 33, second = 90000;
    struct Time {
        int64_t pts, dts;  // dts -1: the packet has its presentation time only
    };
    struct Case {
        const char* what;
        std::vector<Time> stamped;
        std::vector<int64_t> read;  // each packet's presentation time as read
    } cases[] = {
        {"across the wrap", {{wrap - second, -1}, {wrap - 1, -1}, {0, -1}, {second, -1}},
         {wrap - second, wrap - 1, wrap, wrap + second}},
        {"first a minute before", {{wrap - 60 * second, -1}, {2 * second, -1}}, {wrap - 60 * second, wrap + 2 * second}},
        {"a little back", {{100 * second, -1}, {41 * second, -1}}, {100 * second, 41 * second}},
        {"more than a minute back", {{100 * second, -1}, {39 * second, -1}}, {100 * second, wrap + 39 * second}},
        {"from the decoding time", {{70 * second, 5 * second}, {2 * second, -1}}, {70 * second, 2 * second}},
    };
    for (const Case& c : cases) {
        Bytes file = mpeg1_pack();
        for (const Time& t : c.stamped)
            file = cat({file, packet(0xE0, t.dts < 0 ? time_bytes(2, t.pts) : cat({time_bytes(3, t.pts), time_bytes(1, t.dts)}),
                                     {1})});
        bool damaged = false;
        std::vector<Seen> got = read_all(file, damaged);
        ASSERT_EQ(got.size(), c.read.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pts, c.read[i]) << c.what << " " << i;
            if (c.stamped[i].dts < 0) {
                EXPECT_EQ(got[i].dts, got[i].pts) << c.what << " " << i;
            }
        }
    }
}

// The wrap's reference is FFmpeg's demuxer's: the first stamped packet's of any stream it makes,
// and, where the first picture stream comes after that with no time, the first stamped packet's
// after it. Sound that starts far from the pictures is then read as FFmpeg read it.
TEST(MpegProgramStream, TheWrapReferenceIsTakenAgainWhenThePicturesComeLate) {
    constexpr int64_t wrap = int64_t(1) << 33, second = 90000;
    struct Stamped {
        uint8_t id;  // 0xBD: an AC-3 substream of the first private stream, not given
        int64_t pts;  // -1: no time
    };
    struct Case {
        const char* what;
        std::vector<Stamped> stamped;
        std::vector<int64_t> read;  // the times given
    } cases[] = {
        {"sound first", {{0xC0, 100 * second}, {0xE0, 10 * second}, {0xC0, 20 * second}},
         {100 * second, 10 * second, 20 * second}},
        {"pictures first without a time", {{0xE0, -1}, {0xC0, 100 * second}, {0xE0, 10 * second}},
         {-1, 100 * second, wrap + 10 * second}},
        {"a second picture stream", {{0xE0, 100 * second}, {0xE1, 10 * second}}, {100 * second, wrap + 10 * second}},
        {"private sound first", {{0xBD, 100 * second}, {0xC0, 30 * second}}, {wrap + 30 * second}},
    };
    for (const Case& c : cases) {
        Bytes file = mpeg1_pack();
        for (const Stamped& s : c.stamped) {
            const Bytes header = s.pts < 0 ? Bytes{0x0F} : time_bytes(2, s.pts);
            file = cat({file, packet(s.id, header, s.id == 0xBD ? Bytes{0x80, 0, 0, 0, 1} : Bytes(8, 1))});
        }
        bool damaged = false;
        std::vector<Seen> got = read_all(file, damaged);
        ASSERT_EQ(got.size(), c.read.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].pts, c.read[i]) << c.what << " " << i;
    }
}

Bytes sequence_header(int width, int height, int rate_code) {
    return {0, 0, 1, 0xB3, uint8_t(width >> 4), uint8_t((width & 15) << 4 | height >> 8), uint8_t(height),
            uint8_t(0x10 | rate_code), 0xFF, 0xFF, 0xE0, 0x18};
}

TEST(MpegProgramStream, TheSequenceHeaderGivesSizeAndRateAndMpeg2IsLeftAlone) {
    const Bytes gop{0, 0, 1, 0xB8, 0, 8, 0, 0};
    struct Case {
        Bytes es;
        bool read;
        int width, height, num, den;
    } cases[] = {
        {cat({{7, 7}, sequence_header(320, 240, 3), gop}), true, 320, 240, 25, 1},
        {cat({sequence_header(640, 480, 4), gop}), true, 640, 480, 30000, 1001},
        {cat({sequence_header(4095, 16, 7), gop}), true, 4095, 16, 60000, 1001},
        {cat({sequence_header(64, 48, 0), gop}), true, 64, 48, 0, 0},  // not a rate: the open refuses
        {cat({sequence_header(720, 576, 3), {0, 0, 1, 0xB5, 0x14}}), false, 0, 0, 0, 0},  // MPEG-2
        {sequence_header(320, 240, 3), false, 0, 0, 0, 0},  // what follows is not seen yet
        {gop, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MpegVideoHeader v;
        ASSERT_EQ(read_mpeg_video_header(c.es, v), c.read) << c.width;
        if (!c.read) continue;
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.rate_num, c.num);
        EXPECT_EQ(v.rate_den, c.den);
    }
}

// One frame of MPEG audio: its header, then zeros to its length.
Bytes audio_frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t bytes) {
    Bytes f{0xFF, b1, b2, b3};
    f.resize(bytes, 0);
    return f;
}

TEST(MpegProgramStream, AnAudioHeaderCountsOnceTheNextFrameConfirmsIt) {
    // MPEG-1 layer 2, 192 kbit/s at 44.1 kHz: 626 bytes, 627 padded; mono.
    const Bytes l2 = audio_frame(0xFD, 0xA0, 0xC0, 626), l2_padded = audio_frame(0xFD, 0xA2, 0xC0, 627);
    // MPEG-2 layer 3, 64 kbit/s at 22.05 kHz: 72 * 64000 / 22050 = 208 bytes.
    const Bytes l3 = audio_frame(0xF3, 0x80, 0x00, 208);
    // MPEG-1 layer 1, 384 kbit/s at 48 kHz: (12 * 384000 / 48000) * 4 = 384 bytes.
    const Bytes l1 = audio_frame(0xFF, 0xC4, 0x00, 384);
    Bytes damaged_first = cat({l2, l2_padded, l2});
    damaged_first[0] = 0;
    // A byte pair inside a frame that reads as a 32 kHz header, with nothing where its length
    // points.
    Bytes false_sync = cat({{0xFF, 0xFD, 0xA8, 0x00}, Bytes(60, 1), l2, l2});
    struct Case {
        const char* what;
        Bytes es;
        int layer, rate, channels, samples;
    } cases[] = {
        {"layer 2", cat({l2_padded, l2}), 2, 44100, 1, 1152},
        {"damaged first", damaged_first, 2, 44100, 1, 1152},
        {"false sync", false_sync, 2, 44100, 1, 1152},
        {"MPEG-2 layer 3", cat({l3, l3}), 3, 22050, 2, 576},
        {"layer 1", cat({l1, l1}), 1, 48000, 2, 384},
        {"one frame only", l2, 0, 0, 0, 0},
        {"reserved rate", cat({audio_frame(0xFD, 0xAC, 0, 626), audio_frame(0xFD, 0xAC, 0, 626)}), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MpegAudioHeader h;
        const bool read = read_mpeg_audio_header(c.es, h);
        ASSERT_EQ(read, c.layer != 0) << c.what;
        if (!read) continue;
        EXPECT_EQ(h.layer, c.layer) << c.what;
        EXPECT_EQ(h.sample_rate, c.rate) << c.what;
        EXPECT_EQ(h.channels, c.channels) << c.what;
        EXPECT_EQ(h.samples, c.samples) << c.what;
    }
}

}  // namespace
}  // namespace mpeg_program_stream_test
}  // namespace vantox
