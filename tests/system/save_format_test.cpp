// The save format's reader and updater on their own: mutated files never make them read or
// write outside their buffers (the sanitizers watch), and what they accept stays consistent.
#include <gtest/gtest.h>

#include <random>

#include "builder/save_writer.h"
#include "platform/host_files.h"
#include "system/save_format.h"

namespace vantox::test {
namespace save_format_test {
namespace {

TEST(SaveFormat, MutatedFilesAreReadOrRefusedWithinTheirBytes) {
    const std::vector<uint8_t> file = builder::write_save_file({
        {1, 0, builder::int_blob({}, {42})},
        {2, 0, builder::double_blob({2, 3}, {1, 2, 3, 4, 5, 6})},
        {3, 0, builder::text_blob({2}, {"a", "bc"})},
        {4, 1, builder::image_blob(2, 2, {0xFF0000FF, 0, 0x80808080, 0xFFFFFFFF})},
    });
    SaveBuffer staged_bytes;
    ASSERT_TRUE(make_staged_record(0, builder::int_blob({}, {7}), staged_bytes));
    const StagedRecord staged[] = {{2, staged_bytes}, {700, staged_bytes}};
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> m = file;
        // A few bytes changed, mostly in the records and the table's first entries, sometimes a cut.
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k) {
            size_t at = random() % 2 ? 4112 + random() % (m.size() - 4112) : random() % 48;
            m[at] = uint8_t(random());
        }
        if (random() % 8 == 0) m.resize(random() % m.size());
        MemoryHostFile f(m);
        for (uint32_t slot = 1; slot <= 4; ++slot) {
            SaveSlotRecord record;
            if (read_save_slot(f, slot, record) != SaveRead::Ok) continue;
            VariableBlob v = parse_variable_blob(record.blob);
            if (v.complete) {
                EXPECT_LE(v.data.size(), record.blob.size());
            }
            std::vector<std::string_view> texts;
            if (v.complete && v.type == 3) split_text_data(v.data, 2, texts);
            ImageBlob image;
            if (parse_image_blob(record.blob, image) == 0) {
                EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height) * 4);
            }
        }
        SaveFilePlan plan;
        SaveUpdate u = plan_updated_save_file(f, staged, plan);
        std::vector<uint8_t> out;
        if (u == SaveUpdate::Appended || u == SaveUpdate::Rewritten) {
            ASSERT_TRUE(join_pieces(plan.pieces, out));
            // Whatever was kept, the staged slots load from the result.
            MemoryHostFile updated(out);
            SaveSlotRecord record;
            EXPECT_EQ(read_save_slot(updated, 700, record), SaveRead::Ok);
        }
    }
}

}  // namespace
}  // namespace save_format_test
}  // namespace vantox::test
