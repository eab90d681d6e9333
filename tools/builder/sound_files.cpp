/*
 * Makes the [sounds] section's files from notes. build_sounds_section parses each entry's format,
 * rate, channels, note length and frequencies, notes_pcm turns them into interleaved 16-bit
 * samples, and wav_of_pcm or ogg_of_pcm packs those into a file stored under the entry's output
 * name. A bad field and an encoder refusal both refuse the entry with the same one-line
 * description of the form.
 */
#include "builder/sound_files.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vantox::builder {

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put_tag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(tag[i]));
}

}  // namespace

std::vector<int16_t> notes_pcm(uint32_t rate, int channels, uint32_t note_ms, const std::vector<uint32_t>& hz) {
    // 64-bit so rate × note_ms cannot overflow: 44100 Hz and 250 ms give 11025 frames per note.
    const uint32_t frames = uint32_t(uint64_t(rate) * note_ms / 1000);
    // A quarter of the note or 5 ms, whichever is shorter, and never 0, which the envelope divides
    // by: 11025 frames at 44100 Hz give min(2756, 220) = 220.
    const uint32_t edge = std::max<uint32_t>(1, std::min<uint32_t>(frames / 4, rate / 200));
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * hz.size() * size_t(channels));
    for (uint32_t f : hz)
        for (uint32_t i = 0; i < frames; ++i) {
            // Rises from 0 over the first edge frames and falls over the last, 1 between, so notes
            // join without a jump.
            double envelope = std::min({1.0, double(i) / edge, double(frames - i) / edge});
            // 0 Hz is a rest; notes peak at half scale, 0.5 × 32767 rounding to 16384, the same in
            // every channel.
            double s = f == 0 ? 0.0 : 0.5 * envelope * std::sin(2.0 * M_PI * f * double(i) / rate);
            for (int c = 0; c < channels; ++c) out.push_back(int16_t(std::lround(s * 32767.0)));
        }
    return out;
}

std::vector<uint8_t> wav_of_pcm(uint32_t rate, int channels, int bits, const std::vector<int16_t>& pcm) {
    const uint16_t align = uint16_t(channels * bits / 8);
    std::vector<uint8_t> data;
    for (int16_t s : pcm) {
        // The high byte shifted to unsigned: 16384 gives 192, −16384 gives 64, silence 128.
        if (bits == 8) data.push_back(uint8_t((s >> 8) + 128));
        else put_u16(data, uint16_t(s));
    }
    std::vector<uint8_t> f;
    put_tag(f, "RIFF");
    // Counts "WAVE", the fmt chunk's 8-byte header and 16 bytes, the data header, and the data
    // with its pad byte.
    put_u32(f, uint32_t(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    put_tag(f, "WAVE");
    put_tag(f, "fmt ");
    put_u32(f, 16);
    put_u16(f, 1);
    put_u16(f, uint16_t(channels));
    put_u32(f, rate);
    put_u32(f, rate * align);
    put_u16(f, align);
    put_u16(f, uint16_t(bits));
    put_tag(f, "data");
    put_u32(f, uint32_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    // Odd data arises only from 8-bit mono with an odd sample count; the data size field keeps the
    // unpadded count.
    if (data.size() & 1) f.push_back(0);
    return f;
}

// Encodes at VBR quality 0.4 in blocks of at most 1024 frames, appending each finished page to
// out; the three header packets are flushed first so audio starts on a page of its own.
std::vector<uint8_t> ogg_of_pcm(uint32_t rate, int channels, const std::vector<int16_t>& pcm, int serial) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, long(rate), 0.4f) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page og;
    auto put_page = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    while (ogg_stream_flush(&os, &og)) put_page();
    const size_t frames = pcm.size() / size_t(channels);
    size_t done = 0;
    bool eos = false, ended = false;
    while (!eos) {
        // Once all frames are fed, n is 0: the first time signals end of input by writing 0, and
        // the loop runs until a page carries end of stream; ended keeps that signal from being
        // sent twice.
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            if (ended) break;
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(pcm[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &og)) {
                    put_page();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    while (ogg_stream_flush(&os, &og)) put_page();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

bool build_sounds_section(const SourceSection& s, BuildOutput& out, std::string& error) {
    for (const SourceEntry& e : s.entries) {
        std::istringstream in(e.value);
        std::string format;
        uint32_t rate = 0, note_ms = 0;
        int channels = 0;
        std::vector<uint32_t> hz;
        in >> format >> rate >> channels >> note_ms;
        // A word that is not a number stops this loop before end of input, so in.eof() below
        // refuses the entry.
        for (uint32_t f; in >> f;) hz.push_back(f);
        bool ok = in.eof() && (format == "wav8" || format == "wav16" || format == "ogg") && rate >= 1000 &&
                  rate <= 192000 && (channels == 1 || channels == 2) && note_ms > 0 && !hz.empty();
        std::vector<uint8_t> file;
        if (ok) {
            std::vector<int16_t> pcm = notes_pcm(rate, channels, note_ms, hz);
            file = format == "ogg" ? ogg_of_pcm(rate, channels, pcm) : wav_of_pcm(rate, channels, format == "wav8" ? 8 : 16, pcm);
            // An empty file means the Ogg encoder refused the rate and channels.
            ok = !file.empty();
        }
        if (!ok) {
            error = "line " + std::to_string(e.line) + ": a sound is FORMAT RATE CHANNELS NOTE-MS HZ...: " + e.value;
            return false;
        }
        out[output_file_name(e.key)] = std::move(file);
    }
    return true;
}

}  // namespace vantox::builder
