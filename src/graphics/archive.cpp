/*
 * Loads an image archive, a file holding an image count and three tables of stream offsets, colour
 * sizes and alpha sizes, and decodes one chosen image into a layer. load_image_archive frees the
 * previous archive, loads the file through the loader, and parse_image_archive checks the tables
 * and passes each stream through formats::xor_archive_stream in place. decode_archive_image clamps
 * the index and decodes the colour stream through ColourSink, which sizes the layer's buffer and
 * writes converted rows. When the alpha flag is set it also decodes the alpha stream through
 * AlphaSink, which overwrites the fourth byte of each pixel. Both decodes share one libjpeg object
 * kept in the engine, created on first use and destroyed after a failed decode.
 */
#include "graphics/archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "files/loader.h"
#include "graphics/jpeg_decoder.h"
#include "graphics/layer.h"

namespace vantox {

namespace formats_ = vantox::formats;

// The created flag records whether jpeg_create_decompress ran, so the deleter and
// run_archive_stream destroy only an object that exists.
struct ArchiveJpegDecoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegMemorySource source;
    bool created = false;
};

void ArchiveJpegDecoderDeleter::operator()(ArchiveJpegDecoder* decoder) const {
    if (decoder->created) jpeg_destroy_decompress(&decoder->cinfo);
    delete decoder;
}

namespace {

constexpr int kSkipStream = 1;

// Offsets sit at header + 4i, sizes at header + 4*count + 4i, and alpha sizes at header + 8*count
// + 4i; with count 3 the size table starts 12 bytes after the header. The caller checks r.ok()
// afterwards.
ArchiveEntry read_entry(ByteReader& r, uint32_t count, uint32_t i) {
    ArchiveEntry s;
    r.seek(formats_::kArchiveHeaderSize + 4 * uint64_t(i));
    s.offset = r.u32();
    r.seek(formats_::kArchiveHeaderSize + 4 * uint64_t(count) + 4 * uint64_t(i));
    s.size = r.u32();
    r.seek(formats_::kArchiveHeaderSize + 8 * uint64_t(count) + 4 * uint64_t(i));
    s.alpha_size = r.u32();
    return s;
}

// The decompression object, created on first use; null when libjpeg cannot create it.
ArchiveJpegDecoder* archive_decoder(Engine& e) {
    auto& slot = e.graphics.images.archive_decoder;
    if (!slot) {
        slot.reset(new (std::nothrow) ArchiveJpegDecoder);
        if (!slot) return nullptr;
        std::memset(&slot->cinfo, 0, sizeof slot->cinfo);
    }
    ArchiveJpegDecoder* d = slot.get();
    if (!d->created) {
        jpeg_install_error_exit(d->cinfo, d->errors);
        // If jpeg_create_decompress fails and control returns through setjmp, null is returned and
        // created stays false, so the next call tries again.
        if (setjmp(d->errors.jump)) return nullptr;
        jpeg_create_decompress(&d->cinfo);
        d->created = true;
    }
    return d;
}

// Runs one stream; after a libjpeg error the object is destroyed so the next decode makes a new
// one.
int run_archive_stream(Engine& e, std::span<const uint8_t> stream, JpegRowSink& sink) {
    ArchiveJpegDecoder* d = archive_decoder(e);
    if (!d) return -2;
    jpeg_point_source(d->cinfo, d->source, stream.data(), stream.size());
    int result = jpeg_decode_rows(d->cinfo, d->errors, sink);
    // Only a quiet failure destroys the object; other results, kSkipStream included, pass through
    // unchanged.
    if (result == kDecodeFailedQuietly) {
        jpeg_destroy_decompress(&d->cinfo);
        d->created = false;
        return -2;
    }
    return result;
}

class ColourSink final : public JpegRowSink {
public:
    ColourSink(Engine& e, ObjectNode* node) : e_(e), node_(node), body_(*layer_body(node)) {}
    bool grey_as_bgra() const override { return true; }
    int begin(int32_t width, int32_t height, int32_t, JpegRows rows) override {
        rows_ = rows;
        // The existing buffer is reused only when it exists and has the decoded size; otherwise
        // propagate_dirty is called before and after the buffer and size change.
        if (width == body_.width && height == body_.height && body_.pixels) return 0;
        propagate_dirty(node_);
        uint8_t* pixels = alloc_pixel_buffer(e_, nullptr, width, height, nullptr);
        // On allocation failure the old buffer and size stay in place.
        if (!pixels) return kErrOutOfMemory;
        std::free(body_.pixels);
        body_.pixels = pixels;
        body_.width = width;
        body_.height = height;
        propagate_dirty(node_);
        return 0;
    }
    uint8_t* target_row(int32_t y) override { return body_.pixels + size_t(y) * size_t(body_.width) * 4; }
    void row(int32_t y, const uint8_t* samples) override {
        convert_jpeg_row(samples, rows_, reinterpret_cast<uint32_t*>(target_row(y)), body_.width);
    }

private:
    Engine& e_;
    ObjectNode* node_;
    LayerState& body_;
    JpegRows rows_ = JpegRows::bgra;
};

class AlphaSink final : public JpegRowSink {
public:
    explicit AlphaSink(LayerState& body) : body_(body) {}
    bool grey_as_bgra() const override { return false; }
    int begin(int32_t width, int32_t height, int32_t components, JpegRows) override {
        // Rows are laid out with the alpha image's width, so only a grey image of the layer's
        // own size can be applied.
        if (components != 1 || width != body_.width || height != body_.height || !body_.pixels) return kSkipStream;
        return 0;
    }
    void row(int32_t y, const uint8_t* samples) override {
        uint8_t* dst = body_.pixels + size_t(y) * size_t(body_.width) * 4;
        for (int32_t x = 0; x < body_.width; ++x) dst[4 * x + 3] = samples[x];
    }

private:
    LayerState& body_;
};

}  // namespace

int parse_image_archive(std::vector<uint8_t>&& file, ImageArchive& out) {
    ByteReader r(file.data(), file.size());
    r.seek(formats_::kArchiveCountOffset);
    uint32_t count = r.u32();
    uint32_t alpha_flag = r.u32();
    uint32_t header_1 = r.u32(), header_2 = r.u32(), header_3 = r.u32();
    // The count, alpha flag and three header values are read consecutively from
    // kArchiveCountOffset.
    if (!r.ok() || count < 1 || count > uint32_t(INT32_MAX)) return -1;
    // The three tables take 12 bytes per image.
    if (formats_::kArchiveHeaderSize + 12 * uint64_t(count) > file.size()) return -1;
    ImageArchive a;
    a.image_count = int32_t(count);
    a.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveEntry s = read_entry(r, count, i);
        // The sum is taken in 64 bits, so an offset near 4 GiB plus a size cannot wrap past the
        // bounds check.
        if (!r.ok() || uint64_t(s.offset) + s.size + s.alpha_size > file.size()) return -1;
        a.entries[i] = s;
    }
    // The file is moved only after every entry passes, so a failure leaves out untouched.
    a.file_image = std::move(file);
    for (const ArchiveEntry& s : a.entries) {
        formats_::xor_archive_stream(a.file_image.data() + s.offset, s.size);
        formats_::xor_archive_stream(a.file_image.data() + uint64_t(s.offset) + s.size, s.alpha_size);
    }
    // The name comes from out, where load_image_archive set it before the call.
    a.name = std::move(out.name);
    a.alpha_flag = alpha_flag;
    a.header_value_1 = header_1;
    a.header_value_2 = header_2;
    a.header_value_3 = header_3;
    out = std::move(a);
    return 0;
}

int load_image_archive(Engine& e, std::string_view name) {
    free_image_archive(e);
    ImageArchive& archive = e.graphics.images.archive;
    FileLoadRecord record;
    if (load_file(e, record, name, 1, 1) != 0) {
        report_error_fmt(e, kErrFileUnreadable, 1, {name});
        return -1;
    }
    archive.name = std::string(name);
    if (parse_image_archive(std::move(record.data), archive) != 0) {
        archive.name.clear();
        report_error_fmt(e, kErrFileUnreadable, 1, {name});
        return -1;
    }
    return 0;
}

void free_image_archive(Engine& e) {
    ImageArchive& archive = e.graphics.images.archive;
    // The name, flag and header values are kept, but the empty file image and zero count make
    // decode_archive_image return at once.
    archive.file_image = {};
    archive.entries = {};
    archive.image_count = 0;
}

int decode_jpeg_colour(Engine& e, std::span<const uint8_t> stream, ObjectNode* node) {
    ColourSink sink(e, node);
    int result = run_archive_stream(e, stream, sink);
    // Only image-too-large is reported, with the archive's name; it and out-of-memory become -1,
    // and other results such as -2 are returned as they are.
    if (result == kErrImageTooLarge) report_script_error_fmt(e, kErrImageTooLarge, 1, {e.graphics.images.archive.name});
    if (result == kErrImageTooLarge || result == kErrOutOfMemory) return -1;
    return result;
}

int decode_jpeg_alpha(Engine& e, std::span<const uint8_t> stream, LayerState& body) {
    AlphaSink sink(body);
    int result = run_archive_stream(e, stream, sink);
    // A skipped or successful alpha stream gives 0.
    return result == -2 ? -2 : 0;
}

void decode_archive_image(Engine& e, ObjectNode* node, int32_t index) {
    const ImageArchive& archive = e.graphics.images.archive;
    LayerState* body = layer_body(node);
    if (archive.file_image.empty() || archive.image_count < 1 || !body) return;
    // The index is clamped, so -5 gives image 0 and 10 with four images gives image 3.
    int32_t i = std::min(std::max(index, 0), archive.image_count - 1);
    const ArchiveEntry& s = archive.entries[size_t(i)];
    // has_alpha is set only for flag 1, but any non-zero flag decodes the alpha stream.
    body->has_alpha = archive.alpha_flag == 1;
    std::span<const uint8_t> file(archive.file_image);
    decode_jpeg_colour(e, file.subspan(s.offset, s.size), node);
    if (archive.alpha_flag != 0) decode_jpeg_alpha(e, file.subspan(uint64_t(s.offset) + s.size, s.alpha_size), *body);
    // The node is marked dirty even when decoding failed.
    propagate_dirty(node);
}

}  // namespace vantox
