// Save files of any content: every slot's record is read, inflated and its blob parsed (images
// also straight into a pixel buffer, which must agree), and the file is updated with staged
// records as a save would, all within the file and capped in size. What reads back is written
// again, into a new file and as a layer's stored record, and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "graphics/layer.h"
#include "platform/host_files.h"
#include "system/save_format.h"

namespace {

using namespace vantox;

// An image blob's layer stored again from its size must give the same size and pixels.
void restore_image(const ImageBlob& image) {
    LayerState body;
    body.width = image.width;
    body.height = image.height;
    std::vector<uint8_t> blob(formats::kImageBlobHeaderSize + formats::kStoredLayerSize);
    put_u32(blob.data(), formats::kStoredLayerSize);
    put_u32(blob.data() + 4, uint32_t(image.pixels.size()));
    store_layer_record(body, blob.data() + formats::kImageBlobHeaderSize);
    blob.insert(blob.end(), image.pixels.begin(), image.pixels.end());
    ImageBlob again;
    if (parse_image_blob(blob, again) != 0 || again.width != image.width || again.height != image.height ||
        again.pixels.size() != image.pixels.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    MemoryHostFile file(bytes);
    // The slots a small input can name, and a few far ones.
    std::vector<std::pair<uint32_t, SaveSlotRecord>> read;
    for (uint32_t slot : {1u, 2u, 3u, 4u, 5u, 8u, 100u, 1024u}) {
        SaveSlotRecord record;
        if (read_save_slot(file, slot, record) != SaveRead::Ok) continue;
        VariableBlob v = parse_variable_blob(record.blob);
        if (v.complete && v.type == 3) {
            uint64_t count = 1;
            for (uint32_t i = 0; i < v.dim_count; ++i) count *= v.dims[i];
            std::vector<std::string_view> texts;
            split_text_data(v.data, count < 4000000 ? count : 4000000, texts);
        }
        ImageBlob image;
        if (parse_image_blob(record.blob, image) == 0) restore_image(image);
        read.emplace_back(slot, std::move(record));
    }
    // The image reader that inflates into a layer's buffer agrees with the whole blob.
    for (uint32_t slot : {1u, 2u, 3u}) {
        SaveSlotRecord whole;
        SaveRead want = read_save_slot(file, slot, whole);
        SaveSlotStream stream;
        SaveRead got = stream.open(file, slot);
        if (got != SaveRead::Ok) {
            if (got != want) __builtin_trap();
            continue;
        }
        StreamedImage streamed = read_image_stream(stream, [](int32_t w, int32_t h) {
            return static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4));
        });
        ImageBlob image;
        if (streamed.read != want ||
            (want == SaveRead::Ok && (streamed.code != parse_image_blob(whole.blob, image) ||
                                      (streamed.code == 0 && std::memcmp(streamed.pixels, image.pixels.data(),
                                                                          image.pixels.size()) != 0))))
            __builtin_trap();
        std::free(streamed.pixels);
    }
    static const uint8_t kBlob[] = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    SaveBuffer staged_bytes;
    if (!make_staged_record(0, kBlob, staged_bytes)) return 0;
    StagedRecord staged[] = {{2, staged_bytes}, {700, staged_bytes}};
    SaveFilePlan plan;
    std::vector<uint8_t> out;
    SaveUpdate u = plan_updated_save_file(file, staged, plan);
    if (u == SaveUpdate::Appended || u == SaveUpdate::Rewritten) join_pieces(plan.pieces, out);

    // The records read, staged again into a new file, read back alike.
    std::vector<SaveBuffer> records(read.size());
    std::vector<StagedRecord> again;
    for (size_t i = 0; i < read.size(); ++i) {
        if (!make_staged_record(read[i].second.kind, read[i].second.blob, records[i])) __builtin_trap();
        again.push_back({read[i].first, records[i]});
    }
    SaveFilePlan fresh;
    if (!plan_new_save_file(again, fresh) || !join_pieces(fresh.pieces, out)) __builtin_trap();
    MemoryHostFile rewritten(out);
    for (const auto& [slot, record] : read) {
        SaveSlotRecord back;
        if (read_save_slot(rewritten, slot, back) != SaveRead::Ok || back.kind != record.kind || back.blob != record.blob)
            __builtin_trap();
    }
    return 0;
}
