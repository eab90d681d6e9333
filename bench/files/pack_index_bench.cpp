// The pack index at the format's limit: building it over 100,000 entries in ten packs (with the
// packs in the page cache, and dropped from it before each build), beside std::sort of the same
// 100,000 index records; and finding names in it (hits read the candidate's name from its pack;
// misses touch no file).
// Ratio to read: BM_BuildIndex100k / BM_SortRecords100k (the build reads ten files, decodes
// each entry and checks duplicates besides sorting).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <random>

#include "builder/pack_writer.h"
#include "core/engine.h"
#include "files/loader.h"
#include "files/pack.h"
#include "platform/platform.h"
#include "platform/posix/host_files_posix.h"

namespace {

using namespace vantox;

constexpr int kPacks = 10;
constexpr int kEntriesPerPack = 10000;

std::string entry_name(int pack, int i) { return "data" + std::to_string(pack) + "\\file" + std::to_string(i) + ".png"; }

struct Folder {
    std::filesystem::path root;
    Folder() {
        std::string templ = (std::filesystem::temp_directory_path() / "vantox-bench-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        root = templ;
        for (int p = 0; p < kPacks; ++p) {
            std::vector<builder::PackWriterEntry> entries(kEntriesPerPack);
            for (int i = 0; i < kEntriesPerPack; ++i) {
                entries[size_t(i)].name = entry_name(p, i);
                entries[size_t(i)].data = {uint8_t(i), uint8_t(p)};
            }
            std::vector<uint8_t> pack;
            if (!builder::write_pack(entries, pack) ||
                !builder::write_bytes_to_file((root / ("pack" + std::to_string(p) + ".vpf")).string(), pack))
                std::abort();
        }
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

Folder& folder() {
    static Folder f;
    return f;
}

// 1024 names of entries that exist, picked at random.
std::vector<std::string> present_names(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) names.push_back(entry_name(int(rng() % kPacks), int(rng() % kEntriesPerPack)));
    return names;
}

struct Game {
    PosixHostFiles host{folder().root.string()};
    Platform platform;
    std::unique_ptr<Engine> engine;
    Game() {
        platform.files = &host;
        engine = std::make_unique<Engine>(platform);
        init_descramble_tables(engine->files);
    }
};

// Writes the packs out and drops them from the page cache.
void drop_packs_from_cache() {
    for (int p = 0; p < kPacks; ++p) {
        std::string path = (folder().root / ("pack" + std::to_string(p) + ".vpf")).string();
        int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) std::abort();
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void BM_BuildIndex100k(benchmark::State& state) {
    Game g;
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            drop_packs_from_cache();
            state.ResumeTiming();
        }
        if (build_pack_index(*g.engine) != 0) state.SkipWithError("index build failed");
        benchmark::DoNotOptimize(g.engine->files.entry_crc.data());
    }
    state.counters["entries"] = double(g.engine->files.entry_total);
    state.SetLabel(cold ? "packs dropped from the page cache" : "packs in the page cache");
}
BENCHMARK(BM_BuildIndex100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick: the index's own records (CRC, pack, position), sorted by CRC.
void BM_SortRecords100k(benchmark::State& state) {
    struct Record {
        uint32_t crc;
        int32_t pack;
        uint32_t position;
    };
    Game g;
    build_pack_index(*g.engine);
    const FilesState& f = g.engine->files;
    std::vector<Record> records(f.entry_crc.size()), work;
    std::mt19937 rng(4);
    for (size_t i = 0; i < records.size(); ++i) records[i] = {f.entry_crc[i], f.entry_pack[i], f.entry_position[i]};
    std::shuffle(records.begin(), records.end(), rng);
    for (auto _ : state) {
        work = records;
        std::sort(work.begin(), work.end(), [](const Record& a, const Record& b) { return a.crc < b.crc; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortRecords100k)->Unit(benchmark::kMillisecond);

void BM_FindInPackHit(benchmark::State& state) {
    Game g;
    build_pack_index(*g.engine);
    std::vector<std::string> names = present_names(1);
    size_t i = 0;
    for (auto _ : state) {
        FileLoadRecord rec;
        if (find_in_pack(*g.engine, rec, names[i++ & 1023]) != 2) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindInPackHit)->Unit(benchmark::kMicrosecond);

void BM_FindInPackMiss(benchmark::State& state) {
    Game g;
    build_pack_index(*g.engine);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) names.push_back("missing\\file" + std::to_string(i) + ".bmp");
    size_t i = 0;
    for (auto _ : state) {
        FileLoadRecord rec;
        benchmark::DoNotOptimize(find_in_pack(*g.engine, rec, names[i++ & 1023]));
    }
}
BENCHMARK(BM_FindInPackMiss)->Unit(benchmark::kNanosecond);

void BM_LoadFromPack(benchmark::State& state) {
    Game g;
    build_pack_index(*g.engine);
    std::vector<std::string> names = present_names(2);
    size_t i = 0;
    for (auto _ : state) {
        FileLoadRecord rec;
        if (load_file(*g.engine, rec, names[i++ & 1023], 1, 1) != 0) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadFromPack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
