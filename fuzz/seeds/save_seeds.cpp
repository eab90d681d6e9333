// Writes seed inputs for fuzz_save_loader from the builder's save writer: every variable shape,
// an image, and files cut short or with a damaged stream.
#include <cstdio>
#include <string>
#include <vector>

#include "builder/pack_writer.h"
#include "builder/save_writer.h"

using namespace vantox::builder;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_save_seeds SAVE-CORPUS-FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::vector<uint8_t> file = write_save_file({
        {1, 0, int_blob({}, {42})},
        {2, 0, double_blob({2, 3}, {1, 2, 3, 4, 5, 6})},
        {3, 0, text_blob({2}, {"a", "bc"})},
        {4, 1, image_blob(2, 2, {0xFF0000FF, 0, 0x80808080, 0xFFFFFFFF})},
        {5, 0, text_blob({}, {"x"})},
    });
    bool ok = write_bytes_to_file(folder + "/all_kinds.sd", file);
    ok &= write_bytes_to_file(folder + "/cut.sd", std::vector<uint8_t>(file.begin(), file.end() - 9));
    std::vector<uint8_t> damaged = file;
    damaged[4112 + 20] ^= 0x5A;
    ok &= write_bytes_to_file(folder + "/damaged_stream.sd", damaged);
    return ok ? 0 : 1;
}
