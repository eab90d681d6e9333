// Decoding a 1280 x 720 picture in each format, and one archive picture with alpha.
#include <benchmark/benchmark.h>
#include <png.h>

#include <vector>

#include "builder/archive_writer.h"
#include "graphics/image_decode.h"

namespace {

using namespace vantox;

constexpr int kW = 1280, kH = 720;

std::vector<uint8_t> picture_rgb() {
    std::vector<uint8_t> px(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + x) * 3];
            p[0] = uint8_t(x * 255 / kW);
            p[1] = uint8_t(y * 255 / kH);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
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
void BM_JpegQ90(benchmark::State& s) {
    static auto rgb = picture_rgb();
    static auto f = builder::encode_archive_jpeg(rgb.data(), kW, kH, 3, 90);
    run<decode_jpeg_bytes>(s, f);
}

BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegQ90)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
