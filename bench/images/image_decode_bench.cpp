// Decoding a 1280 x 720 picture in each format, beside the libraries decoding the same file
// straight into B, G, R, A rows (libpng with its BGR and filler transforms, libjpeg-turbo with
// JCS_EXT_BGRA). The picture is structured noise (smooth shapes, edges, texture and grain, as a
// photograph has them), not a flat fill that compresses to nothing.
// Ratios to read: BM_PngRgb / BM_LibpngDirect and BM_JpegQ90 / BM_LibjpegDirect (1.0: no cost
// beyond the library's own decode); BM_JpegIntoLayer / BM_LibjpegDirect for the whole load into a
// layer. The GIF is the picture dithered to 252 colours as a full
// frame plus three partial frames of an animation, against a plain scalar LZW decode of every
// frame and frame 0's palette lookup into a buffer (BM_Gif / BM_GifPlainLzw). The archive
// picture is a colour JPEG and its grey alpha JPEG decoded by the engine's archive loader into a
// layer, against libjpeg-turbo decoding the colour stream straight to BGRA and the grey stream
// straight to its own plane (BM_ArchivePicture / BM_ArchiveLibjpegDirect).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "builder/archive_writer.h"
#include "core/engine.h"
#include "graphics/archive.h"
#include "graphics/image_decode.h"
#include "graphics/image_load.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "script/object_roots.h"

namespace {

using namespace vantox;

constexpr int kW = 1280, kH = 720;

// Octaves of smoothed value noise for shapes and texture, a few hard edges, and per-pixel grain.
std::vector<uint8_t> picture_rgb() {
    static const std::vector<uint8_t> px = [] {
        std::mt19937 rng(12);
        std::vector<float> acc(size_t(kW) * kH * 3, 0.0f);
        for (int octave = 0; octave < 6; ++octave) {
            int cell = 256 >> octave;
            int gw = kW / cell + 2, gh = kH / cell + 2;
            std::vector<float> grid(size_t(gw) * gh * 3);
            for (float& g : grid) g = float(rng() % 1000) / 1000.0f - 0.5f;
            float amp = 160.0f / float(1 << octave);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    float fx = float(x) / float(cell), fy = float(y) / float(cell);
                    int ix = int(fx), iy = int(fy);
                    float tx = fx - float(ix), ty = fy - float(iy);
                    tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
                    for (int c = 0; c < 3; ++c) {
                        auto at = [&](int gx, int gy) { return grid[(size_t(gy) * gw + gx) * 3 + c]; };
                        float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
                        float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
                        acc[(size_t(y) * kW + x) * 3 + c] += amp * (top + (bottom - top) * ty);
                    }
                }
        }
        std::vector<uint8_t> out(acc.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Two objects with hard outlines over the background.
                bool disc = (x - 400) * (x - 400) + (y - 360) * (y - 360) < 200 * 200;
                bool box = x > 800 && x < 1150 && y > 150 && y < 600;
                for (int c = 0; c < 3; ++c) {
                    size_t i = (size_t(y) * kW + x) * 3 + size_t(c);
                    float base = disc ? 90.0f + 40.0f * float(c) : box ? 200.0f - 50.0f * float(c) : 128.0f;
                    float v = base + acc[i] + float(int(rng() % 9) - 4);
                    out[i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
                }
            }
        return out;
    }();
    return px;
}

void write_png_rows(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> png_file(bool alpha) {
    std::vector<uint8_t> rgb = picture_rgb(), rows, out;
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        rows.insert(rows.end(), &rgb[3 * i], &rgb[3 * i + 3]);
        if (alpha) rows.push_back(uint8_t(i));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, write_png_rows, nullptr);
    png_set_IHDR(png, info, kW, kH, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = size_t(kW) * (alpha ? 4 : 3);
    for (int y = 0; y < kH; ++y) png_write_row(png, rows.data() + stride * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> bmp_file() {
    std::vector<uint8_t> rgb = picture_rgb();
    uint32_t stride = kW * 3, size = 54 + stride * kH;
    std::vector<uint8_t> out(size, 0);
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    u32(2, size);
    u32(10, 54);
    u32(14, 40);
    u32(18, kW);
    u32(22, kH);
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &rgb[(size_t(kH - 1 - y) * kW + x) * 3];
            uint8_t* d = &out[54 + size_t(y) * stride + size_t(x) * 3];
            d[0] = p[2];
            d[1] = p[1];
            d[2] = p[0];
        }
    return out;
}

template <int (*Decode)(std::span<const uint8_t>, DecodedImage&)>
void run(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        DecodedImage image;
        benchmark::DoNotOptimize(Decode(file, image));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_Bmp24(benchmark::State& s) { static auto f = bmp_file(); run<decode_bmp_bytes>(s, f); }
void BM_PngRgb(benchmark::State& s) { static auto f = png_file(false); run<decode_png_bytes>(s, f); }
void BM_PngRgba(benchmark::State& s) { static auto f = png_file(true); run<decode_png_bytes>(s, f); }

struct PngReadSource {
    const std::vector<uint8_t>* file;
    size_t at;
};
void read_png_bytes(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (src->at + n > src->file->size()) png_error(png, "short");
    std::copy_n(src->file->data() + src->at, n, out);
    src->at += n;
}

// libpng alone: RGB to B, G, R, A with its own transforms, rows straight into one buffer.
void BM_LibpngDirect(benchmark::State& state) {
    static auto f = png_file(false);
    std::vector<png_bytep> rows(kH);
    for (auto _ : state) {
        auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(kW) * kH * 4));
        for (int y = 0; y < kH; ++y) rows[size_t(y)] = pixels + size_t(y) * kW * 4;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngReadSource src{&f, 0};
        png_set_read_fn(png, &src, read_png_bytes);
        png_read_info(png, info);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

const std::vector<uint8_t>& jpeg_file() {
    static auto f = builder::encode_archive_jpeg(picture_rgb().data(), kW, kH, 3, 90);
    return f;
}

void BM_JpegQ90(benchmark::State& s) { run<decode_jpeg_bytes>(s, jpeg_file()); }

// The JPEG file into a layer as the engine loads it: /0 into a layer of the same size (its own
// pixels), /1 into one of another size (a new buffer each time). BM_JpegViaImage is the former
// way, a decoded image of its own copied into the layer, for comparison.
void BM_JpegIntoLayer(benchmark::State& state) {
    Platform platform;
    auto engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    LayerState body;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            std::free(body.pixels);
            body.pixels = nullptr;
        }
        benchmark::DoNotOptimize(decode_jpeg_into_layer(e, jpeg_file(), body, "picture"));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_JpegViaImage(benchmark::State& state) {
    Platform platform;
    auto engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    LayerState body;
    for (auto _ : state) {
        DecodedImage image;
        decode_jpeg_bytes(jpeg_file(), image);
        benchmark::DoNotOptimize(install_layer_image(e, body, std::move(image), "picture"));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// libjpeg-turbo alone: JCS_EXT_BGRA straight into one buffer, as many rows per call as it gives.
void BM_LibjpegDirect(benchmark::State& state) {
    const std::vector<uint8_t>& f = jpeg_file();
    std::vector<JSAMPROW> rows(kH);
    for (auto _ : state) {
        // A new picture gets a new buffer, as each decode of the engine does.
        auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(kW) * kH * 4));
        for (int y = 0; y < kH; ++y) rows[size_t(y)] = pixels + size_t(y) * kW * 4;
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, f.data(), f.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// --- GIF -----------------------------------------------------------------------------------

constexpr int kGifFrames = 4, kGifPartW = 400, kGifPartH = 300;

// The picture dithered to a 6 x 7 x 6 colour cube, as photographs are stored in GIFs.
std::vector<uint8_t> gif_indices(int left, int top, int w, int h, uint32_t seed) {
    const std::vector<uint8_t>& rgb = picture_rgb();
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(top + y) * kW + size_t(left + x)) * 3];
            uint32_t noise = rng() % 255;
            auto level = [&](uint8_t v, uint32_t levels) { return (uint32_t(v) * (levels - 1) + noise) / 255; };
            out[size_t(y) * w + x] = uint8_t(level(p[0], 6) * 42 + level(p[1], 7) * 6 + level(p[2], 6));
        }
    return out;
}

// Variable-width LZW as GIF writers do it: 8-bit roots, a clear before the table fills.
void gif_lzw(const std::vector<uint8_t>& indices, std::vector<uint8_t>& out) {
    constexpr int kClear = 256, kEnd = 257;
    std::vector<int16_t> next(4096 * 256);
    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int nbits = 0, width = 9, free_code = 258;
    auto emit = [&](int code) {
        bits |= uint32_t(code) << nbits;
        nbits += width;
        while (nbits >= 8) packed.push_back(uint8_t(bits)), bits >>= 8, nbits -= 8;
        if (free_code > (1 << width) - 1 && width < 12) ++width;
    };
    auto reset = [&] {
        std::fill(next.begin(), next.end(), int16_t(-1));
        free_code = 258;
        width = 9;
    };
    reset();
    emit(kClear);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        int c = indices[i];
        int16_t& slot = next[size_t(prefix) * 256 + size_t(c)];
        if (slot >= 0) {
            prefix = slot;
            continue;
        }
        emit(prefix);
        slot = int16_t(free_code++);
        prefix = c;
        if (free_code == 4095) {
            emit(kClear);
            reset();
        }
    }
    emit(prefix);
    emit(kEnd);
    if (nbits > 0) packed.push_back(uint8_t(bits));
    out.push_back(8);
    for (size_t at = 0; at < packed.size(); at += 255) {
        size_t n = std::min<size_t>(255, packed.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + ptrdiff_t(at), packed.begin() + ptrdiff_t(at + n));
    }
    out.push_back(0);
}

const std::vector<uint8_t>& gif_file() {
    static const std::vector<uint8_t> f = [] {
        std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
        auto u16 = [&](int v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
        u16(kW), u16(kH);
        out.insert(out.end(), {0xF7, 0, 0});
        for (int i = 0; i < 256; ++i) {
            int r = i / 42 % 6, g = i / 6 % 7, b = i % 6;
            out.insert(out.end(), {uint8_t(r * 51), uint8_t(g * 255 / 6), uint8_t(b * 51)});
        }
        out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
        for (int f = 0; f < kGifFrames; ++f) {
            int left = f == 0 ? 0 : 200 * f, top = f == 0 ? 0 : 100 * f;
            int w = f == 0 ? kW : kGifPartW, h = f == 0 ? kH : kGifPartH;
            out.insert(out.end(), {0x21, 0xF9, 4, 1 << 2, 8, 0, 0, 0});
            out.push_back(0x2C);
            u16(left), u16(top), u16(w), u16(h);
            out.push_back(0);
            gif_lzw(gif_indices(left, top, w, h, uint32_t(f + 1)), out);
        }
        out.push_back(0x3B);
        return out;
    }();
    return f;
}

// Each frame's indices as they were written, to check both decoders against.
bool gif_frame_matches(int f, const std::vector<uint8_t>& indices) {
    return f == 0 ? indices == gif_indices(0, 0, kW, kH, 1)
                  : indices == gif_indices(200 * f, 100 * f, kGifPartW, kGifPartH, uint32_t(f + 1));
}

void BM_Gif(benchmark::State& state) {
    const std::vector<uint8_t>& f = gif_file();
    {
        DecodedImage check;
        bool ok = decode_gif_bytes(f, check) == 0 && check.gif_frames.size() == size_t(kGifFrames);
        for (int i = 0; ok && i < kGifFrames; ++i) ok = gif_frame_matches(i, check.gif_frames[size_t(i)].indices);
        if (!ok) return state.SkipWithError("the GIF does not decode to what was written");
    }
    for (auto _ : state) {
        DecodedImage image;
        benchmark::DoNotOptimize(decode_gif_bytes(f, image));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// A plain LZW decoder (prefix and suffix tables, strings unwound through a stack) over the same
// file: every frame's indices into their own buffer, frame 0 through the palette into B, G, R, A.
void BM_GifPlainLzw(benchmark::State& state) {
    const std::vector<uint8_t>& f = gif_file();
    int checked = 0;
    for (auto _ : state) {
        size_t at = 13 + 768 + 19;
        std::vector<std::vector<uint8_t>> frames;
        auto* pixels = static_cast<uint32_t*>(std::malloc(size_t(kW) * kH * 4));
        while (f[at] == 0x21) {
            at += 8;
            int w = f[at + 5] | f[at + 6] << 8, h = f[at + 7] | f[at + 8] << 8;
            at += 10;
            std::vector<uint8_t>& out = frames.emplace_back(size_t(w) * h);
            int root = f[at++];
            std::vector<uint8_t> data;
            while (f[at]) {
                data.insert(data.end(), f.begin() + ptrdiff_t(at + 1), f.begin() + ptrdiff_t(at + 1 + f[at]));
                at += size_t(f[at]) + 1;
            }
            ++at;
            uint16_t prefix[4096];
            uint8_t suffix[4096], stack[4097];
            const int clear = 1 << root, end = clear + 1;
            int width = root + 1, free_code = clear + 2, old = -1;
            uint8_t first = 0;
            size_t bit = 0, n = 0;
            for (int i = 0; i < clear; ++i) suffix[i] = uint8_t(i);
            while (n < out.size()) {
                if ((bit + width + 7) / 8 > data.size()) break;
                uint32_t word = 0;
                for (size_t b = bit / 8; b < bit / 8 + 3 && b < data.size(); ++b) word |= uint32_t(data[b]) << (8 * (b - bit / 8));
                int code = int(word >> (bit % 8)) & ((1 << width) - 1);
                bit += size_t(width);
                if (code == clear) {
                    width = root + 1, free_code = clear + 2, old = -1;
                    continue;
                }
                if (code == end) break;
                int sp = 0, c = code;
                if (old < 0) {
                    out[n++] = first = uint8_t(code);
                    old = code;
                    continue;
                }
                if (code >= free_code) stack[sp++] = first, c = old;
                while (c >= clear) stack[sp++] = suffix[c], c = prefix[c];
                stack[sp++] = first = uint8_t(c);
                while (sp > 0 && n < out.size()) out[n++] = stack[--sp];
                if (free_code < 4096) {
                    prefix[free_code] = uint16_t(old), suffix[free_code] = first;
                    if (++free_code == (1 << width) && width < 12) ++width;
                }
                old = code;
            }
        }
        if (checked == 0) {
            bool ok = frames.size() == size_t(kGifFrames);
            for (int i = 0; ok && i < kGifFrames; ++i) ok = gif_frame_matches(i, frames[size_t(i)]);
            if (!ok) return state.SkipWithError("the plain decoder does not give what was written");
            checked = 1;
        }
        const uint8_t* table = f.data() + 13;
        const std::vector<uint8_t>& frame0 = frames[0];
        for (size_t i = 0; i < frame0.size(); ++i) {
            const uint8_t* c = table + 3 * frame0[i];
            pixels[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        benchmark::DoNotOptimize(pixels);
        benchmark::DoNotOptimize(frames.data());
        std::free(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// --- Archive picture -------------------------------------------------------------------------

const builder::ArchivePicture& archive_picture() {
    static const builder::ArchivePicture p = [] {
        const std::vector<uint8_t>& rgb = picture_rgb();
        std::vector<uint8_t> grey(size_t(kW) * kH);
        // A soft-edged shape: opaque inside, a ramp at the edge, transparent outside, plus grain.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float d = std::sqrt(float((x - 640) * (x - 640) + (y - 360) * (y - 360)));
                grey[size_t(y) * kW + x] = uint8_t(std::clamp(255.0f - (d - 300.0f) * 2.0f, 0.0f, 255.0f));
            }
        return builder::ArchivePicture{builder::encode_archive_jpeg(rgb.data(), kW, kH, 3, 90),
                                       builder::encode_archive_jpeg(grey.data(), kW, kH, 1, 90)};
    }();
    return p;
}

void BM_ArchivePicture(benchmark::State& state) {
    Platform platform;
    auto engine = std::make_unique<Engine>(platform);
    Engine& e = *engine;
    init_object_trees(e);
    builder::ImageArchiveSource source;
    source.alpha_flag = 1;
    source.pictures.push_back(archive_picture());
    if (parse_image_archive(builder::build_image_archive(source), e.graphics.images.archive) != 0) {
        state.SkipWithError("archive");
        return;
    }
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/picture", 0, 0);
    new_layer_state(e, node);
    for (auto _ : state) {
        decode_archive_image(e, node, 0);
        benchmark::DoNotOptimize(layer_body(node)->pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// Both streams by libjpeg-turbo alone, into buffers kept between pictures as the layer is.
void BM_ArchiveLibjpegDirect(benchmark::State& state) {
    const builder::ArchivePicture& p = archive_picture();
    std::vector<uint8_t> bgra(size_t(kW) * kH * 4), grey(size_t(kW) * kH);
    std::vector<JSAMPROW> rows(kH);
    auto decode = [&](const std::vector<uint8_t>& stream, J_COLOR_SPACE space, uint8_t* dst, size_t stride) {
        for (int y = 0; y < kH; ++y) rows[size_t(y)] = dst + size_t(y) * stride;
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, stream.data(), stream.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = space;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    };
    for (auto _ : state) {
        decode(p.colour_jpeg, JCS_EXT_BGRA, bgra.data(), size_t(kW) * 4);
        decode(p.alpha_jpeg, JCS_GRAYSCALE, grey.data(), size_t(kW));
        benchmark::DoNotOptimize(bgra.data());
        benchmark::DoNotOptimize(grey.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// Two small files that declare large pictures and bring almost no data, into a layer as the
// engine loads them: an 80-byte GIF with an 8192 x 8192 screen and four 8192 x 8192 frames of a
// few codes each, and a JPEG declaring 8192 x 4096 that ends after its scan header. The GIF
// costs its screen (the layer's size) and no more; the JPEG is refused after its first rows.
// Run alone under /usr/bin/time -v (--benchmark_filter=Bomb) for the peak memory.
std::vector<uint8_t> gif_bomb() {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0, 0x20, 0, 0x20, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 4; ++i) f.insert(f.end(), {0x2C, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 2, 2, 0x4C, 0x01, 0});
    f.push_back(0x3B);
    return f;
}

std::vector<uint8_t> jpeg_bomb() {
    std::vector<uint8_t> pixels(size_t(16) * 16 * 3, 200);
    std::vector<uint8_t> f = builder::encode_archive_jpeg(pixels.data(), 16, 16, 3, 50);
    for (size_t i = 0; i + 8 < f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] == 0xC0) {
            f[i + 5] = 0x10;  // 4096 rows of 8192
            f[i + 6] = 0;
            f[i + 7] = 0x20;
            f[i + 8] = 0;
        }
        if (f[i] == 0xFF && f[i + 1] == 0xDA) {
            f.resize(i + 2 + size_t(f[i + 2] << 8 | f[i + 3]));
            break;
        }
    }
    return f;
}

void BM_BombGifIntoLayer(benchmark::State& state) {
    Platform platform;
    auto engine = std::make_unique<Engine>(platform);
    LayerState body;
    const std::vector<uint8_t> f = gif_bomb();
    size_t kept = 0;
    for (auto _ : state) {
        DecodedImage image;
        if (decode_gif_frames(f, image) != 0) return state.SkipWithError("the GIF does not decode");
        kept = 0;
        for (const GifFrame& frame : image.gif_frames) kept += frame.indices.size();
        benchmark::DoNotOptimize(install_layer_image(*engine, body, std::move(image), "bomb"));
    }
    state.counters["frame_bytes"] = double(kept);
}

void BM_BombJpegIntoLayer(benchmark::State& state) {
    Platform platform;
    auto engine = std::make_unique<Engine>(platform);
    LayerState body;
    const std::vector<uint8_t> f = jpeg_bomb();
    for (auto _ : state) benchmark::DoNotOptimize(decode_jpeg_into_layer(*engine, f, body, "bomb"));
    state.counters["file_bytes"] = double(f.size());
}

BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegQ90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegIntoLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegViaImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifPlainLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BombGifIntoLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BombJpegIntoLayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
