// Save files of any content: every slot's record is read, inflated and its blob parsed, and the
// file is updated with staged records as a save would, all within the file and capped in size.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "system/save_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    std::span<const uint8_t> bytes(data, size);
    MemoryHostFile file(bytes);
    // The slots a small input can name, and a few far ones.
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
        parse_image_blob(record.blob, image);
    }
    static const uint8_t kBlob[] = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    SaveBuffer staged_bytes;
    if (!make_staged_record(0, kBlob, staged_bytes)) return 0;
    StagedRecord staged[] = {{2, staged_bytes}, {700, staged_bytes}};
    SaveFilePlan plan;
    std::vector<uint8_t> out;
    SaveUpdate u = plan_updated_save_file(file, staged, plan);
    if (u == SaveUpdate::Appended || u == SaveUpdate::Rewritten) join_pieces(plan.pieces, out);
    return 0;
}
