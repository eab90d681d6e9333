// Decoding a 1280 x 720 picture in each format, beside the libraries decoding the same file
// straight into B, G, R, A rows (libpng with its BGR and filler transforms, libjpeg-turbo with
// JCS_EXT_BGRA). The picture is structured noise (smooth shapes, edges, texture and grain, as a
// photograph has them), not a flat fill that compresses to nothing.
// Ratios to read: BM_PngRgb / BM_LibpngDirect and BM_JpegQ90 / BM_LibjpegDirect (1.0: no cost
// beyond the library's own decode).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "builder/archive_writer.h"
#include "graphics/image_decode.h"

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

BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegQ90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
