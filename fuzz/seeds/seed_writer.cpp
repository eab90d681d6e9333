// Writes the seed corpora of every fuzz target from the builder's output: the demo game and the
// tests' games compiled, packs of every kind, images of every format and depth, image archives,
// settings files and task state strings. Run by the build:
//   seed_writer OUTPUT-FOLDER SOURCE-ROOT
// writes OUTPUT-FOLDER/<target>/<seed> for each target fuzz_<target>.
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "base/sjis.h"
#include "builder/compiler_side.h"
#include "builder/archive_writer.h"
#include "builder/game_source.h"
#include "builder/pack_writer.h"
#include "builder/script_compiler.h"
#include "builder/save_writer.h"
#include "builder/settings_writer.h"
#include "builder/sound_files.h"
#include "builder/swf_writer.h"
#include "fuzz_files.h"
#include "image_fixtures.h"
#include "script_frame.h"

namespace fs = std::filesystem;
using namespace vantox;
using namespace vantox::builder;
using fuzzing::FuzzFile;
using Bytes = std::vector<uint8_t>;

namespace {

class Corpora {
public:
    explicit Corpora(fs::path root) : root_(std::move(root)) {}
    void add(const std::string& target, const std::string& name, const Bytes& bytes) {
        if (bytes.empty()) return;
        fs::path folder = root_ / target;
        fs::create_directories(folder);
        std::string file = name;
        for (char& c : file)
            if (c == '\\' || c == '/' || c == ' ') c = '_';
        ok_ &= write_bytes_to_file((folder / file).string(), bytes);
    }
    // A script_machine seed: the script with its sections plain, then the byte that chooses the
    // pauses (script_game.h). Equal seeds are written once.
    void add_script(const std::string& name, const Bytes& script, uint8_t inactive_frames = 0) {
        if (script.empty()) return;
        Bytes plain = script;
        scramble_sections(plain);
        plain.push_back(inactive_frames);
        if (seen_scripts_.insert(plain).second) add("script_machine", name, plain);
    }
    bool ok() const { return ok_; }

private:
    fs::path root_;
    std::set<Bytes> seen_scripts_;
    bool ok_ = true;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes pattern(size_t n, uint32_t seed) { return test::pattern_bytes(n, seed); }

PackWriterEntry entry(std::string name, Bytes data, bool compress, bool repair = true) {
    PackWriterEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.compress = compress;
    e.repair = repair;
    return e;
}

Bytes pack_of(const std::vector<PackWriterEntry>& entries, std::vector<PackLayoutEntry>* layout = nullptr,
              uint32_t version = 450) {
    Bytes out;
    write_pack(entries, out, layout, version);
    return out;
}

// --- images ---------------------------------------------------------------------------------

Bytes bmp_file(uint16_t bits, int32_t width, int32_t height, uint32_t compression = 0) {
    test::BmpShape s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = compression;
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(uint32_t(i * 0x010305));
    int32_t rows = height < 0 ? -height : height;
    for (int i = 0; i < width * rows; ++i)
        s.pixels.push_back(bits <= 8 ? uint32_t(i % (1 << bits)) : uint32_t(i * 0x0A0B0C) | (i % 5 ? 0xC0000000u : 0));
    return test::make_bmp(s);
}


Bytes jpeg_file(int w, int h, int components, bool progressive) {
    Bytes px = pattern(size_t(w) * h * components, uint32_t(w + h));
    return encode_archive_jpeg(px.data(), w, h, components, 80, progressive);
}

Bytes gif_file(bool transparent, bool interlaced, int frames, bool local_table) {
    Bytes table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)});
    test::GifWriter w(9, 7, table);
    w.comment("seed").looping(0);
    if (transparent) w.control(2, true, 5, 3);
    for (int f = 0; f < frames; ++f) {
        if (f) w.control(f % 4, transparent, 4, 1);
        test::GifImageSpec s;
        s.left = f % 3;
        s.width = 9 - f % 3;
        s.height = 7;
        s.interlaced = interlaced;
        s.min_code_size = f % 2 ? 2 : 4;
        if (local_table && f % 2) s.local_table = Bytes(table.begin(), table.begin() + 12);
        int colours = s.min_code_size == 2 ? 4 : 16;
        for (uint8_t v : pattern(size_t(s.width) * 7, uint32_t(f + 1))) s.indices.push_back(uint8_t(v % colours));
        w.image(s);
    }
    return w.finish();
}

struct NamedImage {
    std::string name;
    Bytes bytes;
};

std::vector<NamedImage> every_image() {
    std::vector<NamedImage> out;
    for (uint16_t bits : {1, 4, 8, 24, 32}) out.push_back({"bmp" + std::to_string(bits) + ".bmp", bmp_file(bits, 6, 4)});
    out.push_back({"bmp24_topdown.bmp", bmp_file(24, 5, -3)});
    out.push_back({"bmp8_rle.bmp", bmp_file(8, 4, 2, 1)});
    struct Png {
        const char* name;
        int type, depth;
        bool interlaced, trns;
    };
    const Png pngs[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, true, false},
        {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, true, true},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, true, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    };
    for (const Png& p : pngs) out.push_back({std::string(p.name) + ".png", test::pattern_png(p.type, p.depth, p.interlaced, p.trns)});
    out.push_back({"rgb_gamma.png", test::pattern_png(PNG_COLOR_TYPE_RGB, 8, false, false, 0.45)});
    out.push_back({"baseline.jpg", jpeg_file(21, 13, 3, false)});
    out.push_back({"progressive.jpg", jpeg_file(17, 9, 3, true)});
    out.push_back({"grey.jpg", jpeg_file(8, 9, 1, false)});
    out.push_back({"frames.gif", gif_file(false, false, 3, true)});
    out.push_back({"transparent_interlaced.gif", gif_file(true, true, 2, false)});
    out.push_back({"one_frame.gif", gif_file(false, false, 1, false)});
    return out;
}

Bytes image_archive(bool alpha, int pictures, bool progressive) {
    ImageArchiveSource a;
    a.alpha_flag = alpha ? 1 : 0;
    a.header_values[0] = 1;
    for (int k = 0; k < pictures; ++k) {
        ArchivePicture p;
        p.colour_jpeg = jpeg_file(6 + k, 5, 3, progressive);
        if (alpha) p.alpha_jpeg = jpeg_file(6 + k, 5, 1, false);
        a.pictures.push_back(std::move(p));
    }
    return build_image_archive(a);
}

// --- games ----------------------------------------------------------------------------------

struct Game {
    std::string name;
    std::map<std::string, Bytes> files;
    std::string source;  // a test's game: its text
};

// The raw string literals of a test source: the tests' game sources among them.
std::vector<std::string> raw_strings(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find("R\"("); at != std::string::npos; at = text.find("R\"(", at)) {
        size_t end = text.find(")\"", at + 3);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 3, end - at - 3));
        at = end + 2;
    }
    return out;
}

// The test sources of a folder below tests/, all or those named.
std::vector<fs::path> test_sources(const fs::path& source_root, const char* folder,
                                   std::initializer_list<const char*> names = {}) {
    std::vector<fs::path> sources;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(source_root / "tests" / folder, ec)) {
        bool named = names.size() == 0;
        for (const char* n : names) named |= f.path().stem() == n;
        if (f.path().extension() == ".cpp" && named) sources.push_back(f.path());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The argument shapes a test declares for its commands ("command N name kinds..." literals).
std::string command_lines(const std::vector<std::string>& literals) {
    std::string out;
    for (const std::string& lit : literals)
        if (lit.rfind("command ", 0) == 0 && lit.back() == '\n') out += lit;
    return out;
}

std::vector<std::string> string_literals(const std::string& text);

std::vector<Game> test_games(const std::vector<fs::path>& sources) {
    std::vector<Game> out;
    for (const fs::path& path : sources) {
        int k = 0;
        std::string source = read_text(path);
        std::string commands = command_lines(string_literals(source));
        for (const std::string& text : raw_strings(source)) {
            if (text.find("script ") == std::string::npos || text.find("SYSTEM_START") == std::string::npos) continue;
            CompileOutput c = compile_script_source(std::string(fuzzing::kProbeCommandLines) + commands + text);
            if (!c.ok()) continue;
            out.push_back({path.stem().string() + "_" + std::to_string(k++), std::move(c.files), text});
        }
    }
    return out;
}

// The string literals of a C++ source in order, plain ones unescaped and adjacent ones joined.
std::vector<std::string> string_literals(const std::string& text) {
    std::vector<std::string> out;
    bool joining = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '\'') {
            i += i + 1 < text.size() && text[i + 1] == '\\' ? 4 : 3;
            joining = false;
            continue;
        }
        if (c == 'R' && text.compare(i, 3, "R\"(") == 0) {
            size_t end = text.find(")\"", i + 3);
            if (end == std::string::npos) break;
            out.push_back(text.substr(i + 3, end - i - 3));
            i = end + 2;
            joining = false;
            continue;
        }
        if (c != '"') {
            if (!std::isspace(uint8_t(c))) joining = false;
            ++i;
            continue;
        }
        std::string lit;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                lit += text[i];
                continue;
            }
            char x = text[++i];
            if (x == 'n') lit += '\n';
            else if (x == 't') lit += '\t';
            else if (x == '0') lit += '\0';
            else if (x == 'x') {
                unsigned v = 0;
                while (i + 1 < text.size() && std::isxdigit(uint8_t(text[i + 1])))
                    v = v * 16 + unsigned(std::stoi(std::string(1, text[++i]), nullptr, 16));
                lit += char(v);
            } else lit += x;
        }
        ++i;
        if (joining) out.back() += lit;
        else out.push_back(lit);
        joining = true;
    }
    return out;
}

// A game of one script: the variables, then the lines once at SYSTEM_START, then idle.
std::string one_script_game(const std::string& vars, const std::string& lines) {
    return std::string(fuzzing::kProbeCommandLines) + vars + "\nscript 0 main.txt\nlabel SYSTEM_START\n" + lines +
           "\nlabel L1\nlabel L2\nlabel L3\nlabel L4\nlabel IDLE\nwait frames = 1\ngoto label = \"IDLE\"\n";
}

// The script lines the tests run through their helpers (a literal that starts with a command
// word), each as a game with the variables the test gives it: the nearest "var" literal before
// or after it, or the frame's. `frame_script` gets script 0 compiled in the frame when it fits.
struct LineGame {
    std::string name;
    std::map<std::string, Bytes> files;
    Bytes frame_script;
    std::string line;
};

std::vector<LineGame> test_line_games(const std::vector<fs::path>& sources) {
    std::vector<LineGame> out;
    std::string frame_vars = std::string(fuzzing::kScriptFrameHead);
    for (const fs::path& path : sources) {
        std::vector<std::string> lits = string_literals(read_text(path));
        const std::string commands = command_lines(lits);
        for (size_t k = 0; k < lits.size(); ++k) {
            const std::string& line = lits[k];
            if (line.empty() || !std::islower(uint8_t(line[0])) || line.find('=') == std::string::npos ||
                line.rfind("var ", 0) == 0 || line.rfind("command ", 0) == 0 || line.find("script ") != std::string::npos)
                continue;
            std::vector<std::string> candidates;
            for (size_t j = k; j-- > 0;)
                if (lits[j].rfind("var ", 0) == 0) {
                    candidates.push_back(lits[j]);
                    break;
                }
            for (size_t j = k + 1; j < lits.size(); ++j)
                if (lits[j].rfind("var ", 0) == 0) {
                    candidates.push_back(lits[j]);
                    break;
                }
            // Tests add the result variables in code: the names they use most, where not given.
            for (size_t c = 0, given = candidates.size(); c < given; ++c) {
                std::string vars = candidates[c];
                for (const char* extra : {"i int", "d double", "t text", "r text", "n int", "x int", "a int 3"}) {
                    std::string name = std::string(extra).substr(0, std::string(extra).find(' '));
                    if (vars.find("var " + name + " ") == std::string::npos) vars += std::string("\nvar ") + extra;
                }
                candidates.push_back(vars);
            }
            candidates.push_back(frame_vars);
            candidates.push_back("");
            LineGame g{path.stem().string() + "_line" + std::to_string(k), {}, {}, line};
            for (const std::string& vars : candidates) {
                CompileOutput c = compile_script_source(one_script_game(commands + vars, line));
                if (!c.ok()) continue;
                g.files = std::move(c.files);
                break;
            }
            if (g.files.empty()) continue;
            CompileOutput f = compile_script_source(one_script_game(commands + frame_vars, line));
            if (f.ok()) g.frame_script = f.files["vtbin\\vtt00000.vbn"];
            out.push_back(std::move(g));
        }
    }
    return out;
}

Game demo_game(const fs::path& source_root, std::string& error) {
    Game g{"demo", {}, {}};
    fs::path folder = source_root / "demo" / "source";
    GameSource source;
    BuildOutput output;
    if (!parse_game_source(read_text(folder / "game.vts"), source, error, folder.string()) ||
        !build_game(source, output, error))
        return g;
    g.files.insert(output.begin(), output.end());
    return g;
}

// The frame's own scripts: bodies that use its variables, labels and second script.
std::vector<Bytes> frame_scripts() {
    static const char* kBodies[] = {
        // Runs on while window 0 is inactive only when told to; timers started before a pause.
        R"(timer no_screensaver = 1; run_inactive = 0; timer1 = 1; timer2 = 1
label P
let target = x; value += 1
wait frames = 1
if condition = x > 4; next -> PE
timer run_inactive = 1
label PE
endif
goto label = "P")",
        // Every operator on each type, text escapes, and the mixes the evaluator refuses.
        R"(let target = x; value = (x | 6) & 3 ^ 5
let target = x; value = x || 0 && 1
let target = d; value = (d || 0.0) + (d && 1.5)
let target = x; value = (s == "abc") + (s != "abd") * 2 + (s == "ab")
let target = x; value = (d != 1.5) + (d > 1.5) + (d < 1.5) + (d >= 1.5) + (d <= 1.5) + (d == 2.5)
let target = x; value = (x != 2) + (x > 2) + (x < 2) + (x >= 2) + (x <= 2)
let target = d; value = -d * -(d + 1)
let target = x; value = -x - -7
let target = s; value = "a\"b\nc\td\\e" + 'f\'g'
let target = x; value = int("12") + int(s) + int(d)
let target = s; value = str(x) + str(d)
let target = d; value = x / 2.0 + x % 3
let target = ts[1]; value:S = s + 1.5
let target = x; value = s + 1)",
        R"(let target = x; value = s == 1)",
        R"(let target = x; value = d | 1)",
        R"(printvalue value = x + 1
printvalue value = d * 2
printvalue value = s + "q"
printvalue value = grid[1][2][3]
layerop source = 1
printvalue value = 1 / 0
goto label = "IDLE")",
        R"(let target = x; value = 3
loop count = x; end -> E1
let target = log[n]; value = $32 * 2
let target = n; value += 1
if condition = n > 1; next @ 0; end -> E2
break
label E2
endif
label E1
endloop
gosub label = "SUB"
gosub label = "SUB_LOOP"
let target = s; value = "x" + s + "y"
let target = ts[2]; value = s
let target = ds[1]; value = d / 3 + 1.5
let target = grid[1][2][3]; value = (x + 7) % 4 ^ 5
goto label = "IDLE")",
        R"(let target = x; value = 10 / 0
let target = y; value = grid[9][9][9]
let target = d; value = 99999999999.5 * 99999999999.5 * 99999999999.5
let target = s; value = ts[100]
goto label = "NOWHERE")",
    };
    // Each check kind at its bounds; a refused value ends the script, so one value a script.
    static const char* kChecks[] = {
        "1=0", "1=-1", "2=0", "3=1", "3=2", "3=-1", "4=0", "5=3", "6=0", "7=4", "8=8", "9=16", "10=19",
        "11=256", "12=0", "13=512", "14=1024", "15=1025", "16=127", "17=2048", "18=2049", "19=0",
        "20=8192", "21=0x100000080", "21=8193", "22=-1", "22=0x1000000", "23=0xFFFFFF", "23=-1", "24=639",
        "24=640", "25=479", "25=-1", "26=3", "26=-1", "26=4", "27=-99"};
    std::vector<std::string> bodies(std::begin(kBodies), std::end(kBodies));
    for (const char* check : kChecks) bodies.push_back(std::string("probe ") + check + "\nlet target = n; value = 1");
    bodies.push_back("record 0 = x + 1; 1 = s + \"t\"; 2 = d * 2; 3 = grid[1][1][1]\nrecord 0 = 1; 2 = 1 / 0");
    std::vector<Bytes> out;
    for (const std::string& body : bodies) {
        std::string text = std::string(fuzzing::kProbeCommandLines) + fuzzing::kScriptFrameHead +
                           "script 0 main.txt\nlabel SYSTEM_START\n" + body +
                           "\nlabel L1\nlabel L2\nlabel L3\nlabel L4\nlabel IDLE\nwait frames = 1\ngoto label = \"IDLE\"\n";
        CompileOutput c = compile_script_source(text);
        if (!c.ok()) {
            std::fprintf(stderr, "seed_writer: a frame script does not compile: %s\n", c.error.c_str());
            continue;
        }
        out.push_back(c.files["vtbin\\vtt00000.vbn"]);
    }
    return out;
}

// --- task state strings ---------------------------------------------------------------------

void put_hex(std::string& out, uint32_t v, int nibbles) {
    for (int k = nibbles - 1; k >= 0; --k) out += char('a' + ((v >> (4 * k)) & 15));
}

// A state string: IF levels, call levels, loop levels, the position and the script's name.
std::string task_state(int ifs, int calls, int loops, uint32_t ip, const std::string& script) {
    std::string s = {1, 2, 3, 4, 5, 6, 7, 8};
    put_hex(s, uint32_t(ifs), 2);
    for (int k = 1; k <= ifs; ++k) put_hex(s, uint32_t(k % 2), 2), put_hex(s, 1, 8), put_hex(s, 3, 8);
    put_hex(s, 0, 2);
    put_hex(s, uint32_t(calls), 2);
    for (int k = 0; k < calls; ++k) put_hex(s, 1, 2), put_hex(s, 0, 2), put_hex(s, 2, 8), put_hex(s, uint32_t(k % 2), 8);
    put_hex(s, uint32_t(loops), 2);
    for (int k = 1; k <= loops; ++k)
        put_hex(s, 0, 2), put_hex(s, 1, 8), put_hex(s, 2, 8), put_hex(s, 7, 8), put_hex(s, 0xFFFFFFFF, 8);
    put_hex(s, 0, 2);
    put_hex(s, 0xDEADBEEF, 8);
    put_hex(s, ip, 8);
    put_hex(s, uint32_t(script.size()), 8);
    return s + script;
}

// --- executables ----------------------------------------------------------------------------

// A tiny ELF image with one program header covering it.
Bytes plain_elf() {
    Bytes elf(128, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    put_u64(elf.data() + 32, 64);
    put_u16(elf.data() + 52, 64);
    put_u16(elf.data() + 54, 56);
    put_u16(elf.data() + 56, 1);
    put_u64(elf.data() + 64 + 32, elf.size());
    return elf;
}

// An ELF image of either class with a program header and two section headers, the second one
// taking no file space.
Bytes elf_with_sections(bool is64) {
    const size_t eh = is64 ? 64 : 52, ph = is64 ? 56 : 32, sh = is64 ? 64 : 40, w = is64 ? 8 : 4;
    const size_t shoff = eh + ph, total = shoff + 2 * sh + 16;
    Bytes elf(total, 0);
    auto put = [&](size_t at, uint64_t v, size_t n) {
        for (size_t k = 0; k < n; ++k) elf[at + k] = uint8_t(v >> (8 * k));
    };
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', uint8_t(is64 ? 2 : 1), 1, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    put(is64 ? 32 : 28, eh, w);
    put(is64 ? 40 : 32, shoff, w);
    put(is64 ? 52 : 40, eh, 2);
    put(is64 ? 54 : 42, ph, 2);
    put(is64 ? 56 : 44, 1, 2);
    put(is64 ? 58 : 46, sh, 2);
    put(is64 ? 60 : 48, 2, 2);
    put(eh + (is64 ? 32 : 16), eh, w);
    put(shoff + 4, 1, 4);
    put(shoff + (is64 ? 24 : 16), total - 16, w);
    put(shoff + (is64 ? 32 : 20), 16, w);
    put(shoff + sh + 4, 8, 4);
    put(shoff + sh + (is64 ? 24 : 16), 0x100000, w);
    put(shoff + sh + (is64 ? 32 : 20), 0x100000, w);
    return elf;
}

}  // namespace

// A program stream whose picture and sound packets carry their times in headers of the MPEG-2
// kind (flags, header length) in place of the MPEG-1 kind; the packs stay MPEG-1's.
Bytes mpeg2_style_packets(const Bytes& ps) {
    Bytes out;
    size_t i = 0;
    while (i + 6 <= ps.size()) {
        if (ps[i] != 0 || ps[i + 1] != 0 || ps[i + 2] != 1) {
            out.push_back(ps[i++]);
            continue;
        }
        const uint8_t code = ps[i + 3];
        if (code == 0xBA) {
            const size_t n = std::min(ps.size() - i, size_t(12));
            out.insert(out.end(), ps.begin() + long(i), ps.begin() + long(i + n));
            i += n;
            continue;
        }
        const size_t length = size_t(ps[i + 4]) << 8 | ps[i + 5], end = std::min(ps.size(), i + 6 + length);
        if (code < 0xC0 || code > 0xEF) {
            out.insert(out.end(), ps.begin() + long(i), ps.begin() + long(end));
            i = end;
            continue;
        }
        size_t p = i + 6;
        while (p < end && ps[p] == 0xFF) ++p;
        if (p < end && (ps[p] & 0xC0) == 0x40) p += 2;
        Bytes times;
        uint8_t flags = 0;
        if (p < end && (ps[p] & 0xE0) == 0x20) {
            const size_t n = (ps[p] & 0x10) ? 10 : 5;
            times.assign(ps.begin() + long(p), ps.begin() + long(std::min(end, p + n)));
            flags = n == 10 ? 0xC0 : 0x80;
            p += n;
        } else {
            p += 1;
        }
        Bytes header{0x81, flags, uint8_t(times.size())};
        header.insert(header.end(), times.begin(), times.end());
        const size_t body = header.size() + (end > p ? end - p : 0);
        out.insert(out.end(), {0, 0, 1, code, uint8_t(body >> 8), uint8_t(body)});
        out.insert(out.end(), header.begin(), header.end());
        if (end > p) out.insert(out.end(), ps.begin() + long(p), ps.begin() + long(end));
        i = end;
    }
    out.insert(out.end(), ps.begin() + long(std::min(i, ps.size())), ps.end());
    return out;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_writer OUTPUT-FOLDER SOURCE-ROOT\n");
        return 2;
    }
    Corpora out(argv[1]);
    fs::path source_root = argv[2];

    // Games: their data files one by one, whole, and their scripts with plain sections.
    std::string error;
    Game demo = demo_game(source_root, error);
    if (demo.files.empty()) {
        std::fprintf(stderr, "seed_writer: the demo game does not build: %s\n", error.c_str());
        return 1;
    }
    std::vector<Game> games = test_games(test_sources(source_root, "script"));
    games.insert(games.begin(), demo);
    for (const Game& g : games) {
        std::vector<FuzzFile> data;
        for (const auto& [name, bytes] : g.files) {
            if (name.rfind("vtbin\\", 0) != 0) continue;
            data.push_back({name, bytes});
            if (name.rfind("vtbin\\vtt0", 0) == 0) {
                out.add_script(g.name + "_" + name, bytes);
            } else if (name != "vtbin\\vtcfg.vbn" && name != "vtbin\\vte.vbn") {
                out.add("script_data_files", g.name + "_" + name, bytes);
            }
        }
        out.add("script_startup", g.name, fuzzing::encode_files(data));
    }
    int frame_seed = 0;
    for (const Bytes& script : frame_scripts()) {
        // The first body (the pause's) also with window 0 inactive in the second and third frames, then from
        // the fifth on; its pauses end by activation, by closing, and by the loop stopping.
        if (frame_seed == 0)
            for (uint8_t pause : {0x36, 0x76, 0xB6})
                out.add_script("frame_0_paused_" + std::to_string(pause), script, pause);
        out.add_script("frame_" + std::to_string(frame_seed++), script);
    }
    for (const LineGame& g : test_line_games(test_sources(source_root, "script"))) {
        std::vector<FuzzFile> data;
        for (const auto& [name, bytes] : g.files)
            if (name.rfind("vtbin\\", 0) == 0) data.push_back({name, bytes});
        out.add("script_startup", g.name, fuzzing::encode_files(data));
        out.add_script(g.name, g.frame_script.empty() ? g.files.at("vtbin\\vtt00000.vbn") : g.frame_script);
    }

    // Settings: the demo's project settings and error texts, and edge forms of the files.
    out.add("core_settings", "demo_vtcfg.vbn", demo.files["vtbin\\vtcfg.vbn"]);
    out.add("core_settings", "demo_vte.vbn", demo.files["vtbin\\vte.vbn"]);
    ProjectSettingsSource project;
    project.caption = "caption";
    out.add("core_settings", "project_default", write_project_settings(project));
    project.width = 1;
    project.height = 100000;
    project.image_order = {4, 3, 2, 1, 7, 7, 0, 9};
    project.tick_mode = 1;
    project.caption = std::string(200, 'x');
    out.add("core_settings", "project_edges", write_project_settings(project));
    // Each refusal after the size check, and the desktop's size.
    ProjectSettingsSource desktop;
    desktop.width = desktop.height = 0;
    desktop.tick_mode = 1;
    desktop.caption = "desk";
    out.add("core_settings", "project_desktop", write_project_settings(desktop));
    desktop.caption = std::string(4000, 'c');
    out.add("core_settings", "project_long_caption", write_project_settings(desktop));
    desktop.caption = "desk";
    desktop.tick_mode = 2;
    out.add("core_settings", "project_tick_mode", write_project_settings(desktop));
    desktop.tick_mode = 0;
    Bytes cut_caption = write_project_settings(desktop);
    cut_caption.resize(cut_caption.size() - 2);
    out.add("core_settings", "project_cut_caption", cut_caption);
    out.add("core_settings", "error_texts", write_error_texts({{101000, "%s %d %f %%"}, {104010, "x"}, {0, ""}}));
    std::vector<uint32_t> values = default_engine_settings_values();
    out.add("player_settings", "defaults", write_engine_settings(values));
    out.add("player_settings", "short", write_engine_settings({values.begin(), values.begin() + 5}));
    for (uint32_t& v : values) v = v + 2;
    out.add("player_settings", "out_of_range", write_engine_settings(values));

    // Task state strings, against scripts named main.txt and Work.txt.
    auto state = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    out.add("script_task_state", "plain", state(task_state(0, 0, 0, 1, "main.txt")));
    out.add("script_task_state", "nested", state(task_state(2, 1, 1, 2, "Work.txt")));
    out.add("script_task_state", "deep", state(task_state(63, 63, 63, 3, "MAIN.TXT")));

    // The image-operation command: layer sizes and flags, then [id][value i32] records.
    auto operation = [](std::initializer_list<std::pair<int, int32_t>> records) {
        Bytes b = {12, 9, 5, 4, 1};
        for (auto [id, value] : records) {
            b.push_back(uint8_t(id));
            for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(value) >> (8 * k)));
        }
        return b;
    };
    out.add("effects_image_operation", "blur", operation({{0, 0}, {44, 1}, {4, 3}, {6, 2}, {8, 9}}));
    out.add("effects_image_operation", "shuffle_into_b", operation({{0, 0}, {1, 1}, {45, 1}, {4, 256}}));
    out.add("effects_image_operation", "mosaic", operation({{0, 0}, {43, 1}, {4, 5}}));
    out.add("effects_image_operation", "fill_rect", operation({{0, 0}, {49, 1}, {4, -1}, {6, -3}, {9, 100}}));
    out.add("effects_image_operation", "resize", operation({{0, 0}, {1, 1}, {23, 1}, {10, 7}, {11, 3}}));
    out.add("effects_image_operation", "rotate", operation({{0, 0}, {27, 1}, {4, 45}}));
    out.add("effects_image_operation", "blit", operation({{0, 0}, {1, 1}, {32, 1}, {6, -4}, {7, 2}}));
    out.add("effects_image_operation", "mix", operation({{0, 0}, {1, 1}, {2, 2}, {34, 1}, {4, 128}}));
    out.add("effects_image_operation", "trim_grow", operation({{0, 0}, {37, 1}, {4, 15}}));
    out.add("effects_image_operation", "canvas", operation({{0, 0}, {38, 1}, {18, 2}, {21, 3}}));
    // A margin of 17 million pixels: a canvas too large for memory.
    out.add("effects_image_operation", "huge_canvas", operation({{0, 0}, {38, 1}, {18, 17039362}}));
    out.add("effects_image_operation", "swap", operation({{0, 0}, {1, 1}, {55, 1}}));
    out.add("effects_image_operation", "group", operation({{0, 3}, {1, 1}, {52, 1}}));
    out.add("effects_image_operation", "text", operation({{0, 0}, {50, 2}, {5, 0}, {51, 1}, {4, 2}}));

    // Images of every format and depth, alone and in game folders.
    std::vector<NamedImage> images = every_image();
    for (const NamedImage& i : images) {
        std::string ext = i.name.substr(i.name.rfind('.') + 1);
        out.add(ext == "bmp" ? "image_bmp" : ext == "gif" ? "image_gif" : "image_png_jpeg", i.name, i.bytes);
    }
    // Four-component JPEGs: plain CMYK, Adobe's inverted CMYK and YCCK.
    const std::vector<std::array<uint8_t, 4>> inks = {{0, 255, 255, 0}, {255, 255, 0, 0}};
    out.add("image_png_jpeg", "cmyk.jpg", test::cmyk_jpeg(inks, JCS_CMYK, false));
    out.add("image_png_jpeg", "adobe_cmyk.jpg", test::cmyk_jpeg(inks, JCS_CMYK, true));
    out.add("image_png_jpeg", "ycck.jpg", test::cmyk_jpeg(inks, JCS_YCCK, true));
    {
        ImageArchiveSource a;
        a.pictures.push_back({test::cmyk_jpeg(inks, JCS_YCCK, true), {}});
        out.add("image_archive", "cmyk", build_image_archive(a));
    }
    out.add("image_archive", "colour", image_archive(false, 3, false));
    out.add("image_archive", "alpha", image_archive(true, 2, false));
    out.add("image_archive", "progressive_alpha", image_archive(true, 1, true));
    {
        // A grey picture, a cut stream, an alpha of another size, and the alpha flag's other value.
        ImageArchiveSource a;
        a.alpha_flag = 2;
        Bytes cut = jpeg_file(8, 8, 3, false);
        cut.resize(cut.size() / 2);
        a.pictures.push_back({jpeg_file(7, 6, 1, false), jpeg_file(7, 6, 1, false)});
        a.pictures.push_back({cut, jpeg_file(8, 8, 1, true)});
        a.pictures.push_back({jpeg_file(9, 4, 3, false), jpeg_file(4, 9, 1, false)});
        a.pictures.push_back({jpeg_file(5, 5, 3, false), jpeg_file(5, 5, 3, false)});
        out.add("image_archive", "mixed", build_image_archive(a));
    }
    for (size_t k = 0; k < images.size(); k += 3) {
        std::vector<FuzzFile> folder;
        for (size_t j = k; j < images.size() && j < k + 3; ++j) folder.push_back({images[j].name, images[j].bytes});
        out.add("image_load", "loose_" + std::to_string(k), fuzzing::encode_files(folder));
    }
    const Bytes psd = {'8', 'B', 'P', 'S', 0, 1};
    // The same name in several formats (the extension order chooses), and images in a pack.
    out.add("image_load", "orders_and_pack",
            fuzzing::encode_files({{"pic.gif", gif_file(true, false, 2, false)},
                                   {"pic.png", images[10].bytes},
                                   {"pic.psd", psd},
                                   {"only.psd", psd},
                                   {"images.vpf", pack_of({entry("packed.bmp", images[0].bytes, true),
                                                           entry("sub\\anim.gif", images.back().bytes, false)})}}));
    // The loader's in-memory sources and appended packs (see image_load.cpp), and paths to normalise.
    out.add("image_load", "sources",
            fuzzing::encode_files({{"<preload>pre.png", images[10].bytes},
                                   {"<compiler>comp.bmp", images[0].bytes},
                                   {"<appended>", {}},
                                   {"a/./b/../../c//d.gif", gif_file(false, true, 1, true)},
                                   {"images.vpf", pack_of({entry("packed.jpg", jpeg_file(8, 8, 3, false), true)})}}));
    out.add("image_load", "demo", fuzzing::encode_files({{"images.vpf", demo.files["images.vpf"]}}));

    // Packs: stored, zlib, repairable, damaged, colliding names, an old version.
    auto letters = [](size_t n) {
        Bytes b;
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t('a' + (i * 7 + i / 13) % 26));
        return b;
    };
    std::vector<PackLayoutEntry> layout;
    Bytes pack = pack_of({entry("vtbin\\vtc.vbn", letters(40), false), entry("bg\\title.png", letters(3000), true)}, &layout);
    out.add("pack_reader", "two_entries.vpf", pack);
    Bytes damaged = pack;
    damaged[layout[0].data_position + 3] ^= 0x41;
    out.add("pack_reader", "repairable.vpf", damaged);
    damaged[layout[1].data_position + 10] ^= 0x41;
    out.add("pack_reader", "damaged_zlib.vpf", damaged);
    Bytes collision = pack_of({entry("plumless", letters(2500), false), entry("buckeroo", letters(10), false, false),
                               entry("empty", {}, true)});
    out.add("pack_reader", "collision.vpf", collision);
    Bytes old = pack_of({entry("vtbin\\vtcfg.vbn", letters(66), false)}, nullptr, 234);
    out.add("pack_reader", "old_version.vpf", old);
    out.add("pack_reader", "demo_images.vpf", demo.files["images.vpf"]);
    // A stored entry of four repair blocks, damaged in two and in three blocks at different
    // places (the runs are assigned to blocks), and in two blocks at the same place (no runs).
    std::vector<PackLayoutEntry> blocks_layout;
    Bytes blocks = pack_of({entry("blocks.bin", letters(3500), false)}, &blocks_layout);
    size_t at = blocks_layout[0].data_position;
    Bytes two = blocks;
    two[at + 5] ^= 0x41, two[at + 2048 + 100] ^= 0x41;
    out.add("pack_reader", "two_blocks_damaged.vpf", two);
    Bytes three = blocks;
    three[at + 5] ^= 0x41, three[at + 6] ^= 0x42, three[at + 1024 + 200] ^= 0x41, three[at + 3072 + 300] ^= 0x43;
    out.add("pack_reader", "three_blocks_damaged.vpf", three);
    Bytes same = blocks;
    same[at + 5] ^= 0x41, same[at + 1024 + 5] ^= 0x41;
    out.add("pack_reader", "same_place_damaged.vpf", same);

    // Game folders of packs: "pac" folders, update packs that replace entries, a damaged pack.
    Bytes update = pack_of({entry("bg\\title.png", letters(20), false), entry("new.txt", letters(5), true)});
    out.add("pack_index", "updates",
            fuzzing::encode_files({{"data.vpf", pack}, {"update1.vpf", update}, {"update3.vpf", old}, {"pac\\more.vpf", collision}}));
    out.add("pack_index", "nested_pac",
            fuzzing::encode_files({{"pac\\a.vpf", pack}, {"pac\\pac\\b.vpf", update}, {"pac\\pac\\pac\\c.vpf", old},
                                   {"notes.txt", letters(3)}}));
    out.add("pack_index", "damaged", fuzzing::encode_files({{"a.vpf", damaged}, {"b.vpf", Bytes{'V', 'P', 'F', 0}}}));

    std::vector<FuzzFile> many;
    Bytes empty_pack = pack_of({});
    for (int k = 0; k <= 100; ++k) many.push_back({"p" + std::to_string(k) + ".vpf", empty_pack});
    out.add("pack_index", "too_many_packs", fuzzing::encode_files(many));

    // Development mode: the demo's compiled project as the script compiler hands it over.
    {
        vantox::builder::LinkHandOver h = vantox::builder::hand_over_of(demo.files, "/games/demo");
        Bytes seed;
        for (int i = 0; i < 4; ++i) seed.push_back(uint8_t(h.file_count >> (8 * i)));
        seed.insert(seed.end(), h.block.begin(), h.block.end());
        out.add("compiler_link_block", "demo", seed);
        out.add("compiler_link_block", "empty", Bytes(4, 0));
        // The whole hand-over (compiler_link_run.cpp): the compiler there and started, ending at
        // each step, a failed compile with its message, a block too large for the room.
        auto run_seed = [&](uint8_t how, int8_t result, uint32_t count, uint32_t size, uint8_t room,
                            const std::string& folder, const Bytes& block) {
            Bytes b{how, uint8_t(result)};
            for (uint32_t v : {count, size})
                for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
            b.push_back(room);
            b.push_back(uint8_t(folder.size()));
            b.insert(b.end(), folder.begin(), folder.end());
            b.insert(b.end(), block.begin(), block.end());
            return b;
        };
        const uint32_t block_size = uint32_t(h.block.size());
        out.add("compiler_link_run", "demo", run_seed(0x0B, 1, h.file_count, block_size, 0, "/games/demo", h.block));
        out.add("compiler_link_run", "demo_slash", run_seed(0x0B, 1, h.file_count, block_size, 0, "/games/demo/", h.block));
        out.add("compiler_link_run", "hangs", run_seed(0x0F, 1, h.file_count, block_size, 0, "/games/demo", h.block));
        out.add("compiler_link_run", "ends_early", run_seed(0x03, 1, 0, 0, 0, "", {}));
        out.add("compiler_link_run", "ends_done", run_seed(0x07, 1, 0, 0, 0, "/g", {}));
        out.add("compiler_link_run", "signal", run_seed(0x13, 1, 0, 0, 0, "", {}));
        out.add("compiler_link_run", "never_done", run_seed(0x2F, 1, 0, 0, 0, "", {}));
        out.add("compiler_link_run", "failed", run_seed(0x0B, 0, 0, 0, 0, "game.vts: line 3: what?", {}));
        out.add("compiler_link_run", "failed_ended", run_seed(0x07, 0, 0, 0, 0, "game.vts: line 3: what?", {}));
        out.add("compiler_link_run", "too_large", run_seed(0x0B, 1, h.file_count, block_size, 0x81, "/games/demo", h.block));
        out.add("compiler_link_run", "no_block", run_seed(0x4B, 1, h.file_count, block_size, 0, "/games/demo", h.block));
        out.add("compiler_link_run", "count_too_high", run_seed(0x0B, 1, block_size, block_size, 0, "/games/demo", h.block));
        out.add("compiler_link_run", "missing", run_seed(0x00, 1, 0, 0, 0, "", {}));
        out.add("compiler_link_run", "not_started", run_seed(0x01, 1, 0, 0, 0, "", {}));
    }

    // Packaged executables: a game and a screen saver.
    Bytes elf = plain_elf();
    out.add("exe_trailer", "saver.bin", write_packaged_executable(elf, pack, bmp_file(24, 2, 2)));
    out.add("exe_trailer", "packaged.bin", write_packaged_executable(elf, pack));
    const std::vector<CarriedModuleFile> modules = {{"libvantox_movie.so", Bytes(64, 0x7F)},
                                                    {"libvantox_flash.so", Bytes(32, 0x45)}};
    out.add("exe_trailer", "modules.bin", write_packaged_executable(elf, pack, bmp_file(24, 2, 2), modules));
    out.add("exe_trailer", "demo.bin", write_packaged_executable(elf, demo.files["images.vpf"]));
    out.add("exe_trailer", "plain.bin", elf);
    out.add("exe_trailer", "elf32_sections.bin", write_packaged_executable(elf_with_sections(false), pack));
    out.add("exe_trailer", "elf64_sections.bin", write_packaged_executable(elf_with_sections(true), pack));

    // CSV data: quotes of both kinds, blanks, every line end, two-byte characters, a NUL and an
    // unterminated last line.
    auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
    out.add("csv_reader", "rows.csv", text("a,b,c\r\n \x83\x41 ,'x,y'\n\"q,r\",s\r\n\nname\nlast,"));
    out.add("csv_reader", "quotes.csv", text("'open,\nstill,open'\n\"a\n,\t\x95\x5C,\x81"));
    out.add("csv_reader", "nul.csv", text(std::string_view("a\0b,c\r\r\n", 9)));
    // Loaded by the script commands too (first byte a multiple of 8): fewer and more elements
    // than the text array holds.
    out.add("csv_reader", "commands_short.csv", text("0,b\n"));
    out.add("csv_reader", "commands_long.csv", text("8,b,c\r\n \x83\x41 ,'x,y'\nd,e,f,g,h\ntail"));

    // Sounds: silence and small PCM files in each sample format, and a short Ogg tune.
    out.add("sound_wav", "silent.wav", wav_of_pcm(44100, 2, 16, std::vector<int16_t>(936)));
    out.add("sound_wav", "tone16s.wav", wav_of_pcm(8000, 2, 16, notes_pcm(8000, 2, 50, {440, 0})));
    out.add("sound_wav", "tone8m.wav", wav_of_pcm(11025, 1, 8, notes_pcm(11025, 1, 30, {880})));
    out.add("sound_ogg", "tone.ogg", ogg_of_pcm(8000, 2, notes_pcm(8000, 2, 200, {440, 660})));
    // Sounds of a few seconds, each with a byte after the file (which both readers ignore) that
    // chooses how it is played (sound_play.h): passes, start, loop, pause, speed and fade.
    {
        Bytes wav = wav_of_pcm(8000, 1, 8, notes_pcm(8000, 1, 500, {440, 550, 660, 880, 0}));
        Bytes ogg = ogg_of_pcm(8000, 1, notes_pcm(8000, 1, 500, {440, 550, 660, 880, 0}));
        for (uint8_t control : {0x00, 0x15, 0x3A, 0x66, 0xA7, 0xDB}) {
            std::string name = "long_" + std::to_string(control);
            Bytes w = wav, o = ogg;
            w.push_back(control);
            o.push_back(control);
            out.add("sound_wav", name + ".wav", w);
            out.add("sound_ogg", name + ".ogg", o);
        }
    }

    // Movies: tiny clips in each container the engine expects, made by the ffmpeg tool where it
    // is installed; a WAV also opens as a movie of sound only.
    out.add("movie_open", "tone.wav", wav_of_pcm(8000, 1, 16, notes_pcm(8000, 1, 20, {440})));
    auto make_clip = [](const std::string& ext, const std::string& options, double seconds, int sample_rate = 8000) {
        fs::path file = fs::temp_directory_path() / ("vantox_seed_clip." + ext);
        std::string length = std::to_string(seconds);
        std::string cmd = "ffmpeg -v quiet -nostdin -y -f lavfi -i testsrc=size=16x16:rate=5:duration=" + length +
                          " -f lavfi -i sine=sample_rate=" + std::to_string(sample_rate) + ":duration=" + length + " " + options + " '" + file.string() + "'";
        Bytes bytes;
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        fs::remove(file);
        return bytes;
    };
    const char* clips[][2] = {{"mpg", "-r 25 -c:v mpeg1video -c:a mp2 -f mpeg"},
                              {"wmv", "-c:v wmv2 -c:a wmav2 -f asf"},
                              {"avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi"}};
    std::map<std::string, Bytes> movie_files{{"wav", wav_of_pcm(8000, 1, 16, notes_pcm(8000, 1, 20, {440}))}};
    for (const auto& clip : clips) {
        Bytes bytes = make_clip(clip[0], clip[1], 0.4);
        if (bytes.empty()) continue;
        movie_files[clip[0]] = bytes;
        out.add("movie_open", std::string("clip.") + clip[0], bytes);
    }
    // A clip whose index the demuxer reaches by seeking, one with two sound streams (the second
    // is passed over), and one short enough to play to its end within a seed's few frames.
    const Bytes mp4 = make_clip("mp4", "-c:v mpeg4 -c:a aac -f mp4", 0.4);
    out.add("movie_open", "clip.mp4", mp4);
    // Its packets lie before its index, further back than the reader's buffer reaches.
    out.add("movie_open", "seeking.mov", make_clip("mov", "-c:v mpeg4 -c:a pcm_s16le -f mov", 0.4, 48000));
    out.add("movie_open", "two_sounds.avi", make_clip("avi", "-map 0:v -map 1:a -map 1:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi", 0.2));
    const Bytes short_clip = make_clip("avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi", 0.2);
    // Damaged movies: bytes of no container, a picture stream of no known codec, of a size out of
    // range and of no frame rate, a sound of no sample rate and of one beyond any, and damage
    // inside an MPEG stream that decoding gets past.
    out.add("movie_open", "not_a_movie.avi", pattern(300, 9));
    if (movie_files.count("avi")) {
        const Bytes& avi = movie_files["avi"];
        // The bytes at `at` past the first `chunk` after the first `after` replaced.
        auto patched = [&](const char* chunk, size_t at, std::initializer_list<uint8_t> bytes, const char* after = nullptr) {
            Bytes b = avi;
            size_t from = 0;
            while (after && from + 4 < b.size() && std::memcmp(b.data() + from, after, 4) != 0) ++from;
            for (size_t i = from; i + 4 < b.size(); ++i)
                if (std::memcmp(b.data() + i, chunk, 4) == 0 && i + at + bytes.size() <= b.size()) {
                    std::copy(bytes.begin(), bytes.end(), b.begin() + long(i + at));
                    break;
                }
            return b;
        };
        out.add("movie_open", "unknown_codec.avi", patched("strf", 8 + 16, {'Z', 'Z', 'Z', 'Z'}));
        out.add("movie_open", "too_wide.avi", patched("strf", 8 + 4, {0x28, 0x23, 0, 0}));
        out.add("movie_open", "no_rate.avi", patched("vids", 20, {0, 0, 0, 0, 0, 0, 0, 0}));
        out.add("movie_open", "no_sample_rate.avi", patched("strf", 8 + 4, {0, 0, 0, 0}, "auds"));
        out.add("movie_open", "no_channels.avi", patched("strf", 8 + 2, {0, 0}, "auds"));
        out.add("movie_open", "slow_rate.avi", patched("vids", 20, {0xE8, 0x03, 0, 0, 1, 0, 0, 0}));
        Bytes no_stream = patched("vids", 0, {'t', 'x', 't', 's'});
        for (size_t i = 0; i + 4 < no_stream.size(); ++i)
            if (std::memcmp(no_stream.data() + i, "auds", 4) == 0) std::memcpy(no_stream.data() + i, "txts", 4);
        out.add("movie_open", "no_stream.avi", no_stream);
    }
    Bytes no_rate_wav = wav_of_pcm(8000, 1, 16, notes_pcm(8000, 1, 20, {440}));
    std::fill(no_rate_wav.begin() + 24, no_rate_wav.begin() + 32, 0);  // sample rate and byte rate
    out.add("movie_open", "no_rate.wav", no_rate_wav);
    Bytes fast_wav = wav_of_pcm(8000, 1, 16, notes_pcm(8000, 1, 20, {440}));
    fast_wav[27] = 0x7F;
    out.add("movie_open", "fast.wav", fast_wav);
    // PCM samples under the format tags of WMA (no block size: the decoder does not open) and of
    // MP3 (no frame header in them).
    for (const auto& [name, tag] : {std::pair<const char*, uint8_t>{"wma_tag.wav", 0x61}, {"mp3_tag.wav", 0x55}}) {
        Bytes b = wav_of_pcm(8000, 1, 16, notes_pcm(8000, 1, 20, {440}));
        b[20] = tag;
        b[21] = tag == 0x61 ? 0x01 : 0x00;
        b[32] = b[33] = 0;
        out.add("movie_open", name, b);
    }
    if (movie_files.count("mpg")) {
        Bytes damaged = movie_files["mpg"];
        for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 97) damaged[i] ^= 0x55;
        out.add("movie_open", "damaged.mpg", damaged);
        out.add("mpeg_program_stream", "clip.mpg", movie_files["mpg"]);
        out.add("mpeg_program_stream", "damaged.mpg", damaged);
        out.add("mpeg_program_stream", "mpeg2_packets.mpg", mpeg2_style_packets(movie_files["mpg"]));
    }
    // Program streams for the reader against FFmpeg's demuxer: two picture and two sound streams,
    // and clocks that wrap past 33 bits, from the first minute before the wrap (where the demuxer
    // counts back) and from further (where it counts on), each also with MPEG-2 packet headers.
    {
        const std::string mpg = "-r 25 -c:v mpeg1video -c:a mp2 -f mpeg";
        out.add("mpeg_program_stream", "four_streams.mpg",
                make_clip("mpg", "-map 0:v -map 1:a -map 0:v -map 1:a " + mpg, 0.4));
        const double wrap = double(int64_t(1) << 33) / 90000;
        const Bytes late = make_clip("mpg", "-output_ts_offset " + std::to_string(wrap - 0.8) + " " + mpg, 0.6);
        out.add("mpeg_program_stream", "wrap.mpg", late);
        out.add("mpeg_program_stream", "wrap_mpeg2_packets.mpg", mpeg2_style_packets(late));
        // A still picture for a minute and more, with no sound: its packets stay few.
        fs::path file = fs::temp_directory_path() / "vantox_seed_wrap_minute.mpg";
        const std::string cmd = "ffmpeg -v quiet -nostdin -y -f lavfi -i color=size=16x16:rate=25:duration=61.5 "
                                "-output_ts_offset " + std::to_string(wrap - 61) + " -c:v mpeg1video -g 250 -f mpeg '" +
                                file.string() + "'";
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(file, std::ios::binary);
            out.add("mpeg_program_stream", "wrap_after_a_minute.mpg", Bytes(std::istreambuf_iterator<char>(in), {}));
        }
        fs::remove(file);
    }

    // Flash movies: plain, compressed, ActionScript 3, older versions, and one cut in a tag.
    {
        builder::TestSwf plain, compressed, as3, old;
        compressed.compressed = true;
        as3.version = 10;
        as3.as3 = true;
        old.version = 6;
        old.file_attributes = false;
        out.add("flash_bridge", "plain.swf", builder::write_test_swf(plain));
        out.add("flash_bridge", "compressed.swf", builder::write_test_swf(compressed));
        out.add("flash_bridge", "as3.swf", builder::write_test_swf(as3));
        out.add("flash_bridge", "v6.swf", builder::write_test_swf(old));
        old.version = 4;
        old.variable.clear();
        out.add("flash_bridge", "v4.swf", builder::write_test_swf(old));
        Bytes cut = builder::write_test_swf(plain);
        out.add("flash_bridge", "cut.swf", Bytes(cut.begin(), cut.end() - 20));
    }

    // Saves: every variable shape and an image, a file cut short and one with a damaged stream.
    Bytes save = write_save_file({
        {1, 0, int_blob({}, {42})},
        {2, 0, double_blob({2, 3}, {1, 2, 3, 4, 5, 6})},
        {3, 0, text_blob({2}, {"a", "bc"})},
        {4, 1, image_blob(2, 2, {0xFF0000FF, 0, 0x80808080, 0xFFFFFFFF})},
        {5, 0, text_blob({}, {"x"})},
    });
    out.add("save_loader", "all_kinds.sd", save);
    out.add("save_loader", "cut.sd", Bytes(save.begin(), save.end() - 9));
    Bytes damaged_save = save;
    damaged_save[4112 + 20] ^= 0x5A;
    out.add("save_loader", "damaged_stream.sd", damaged_save);

    // Games of the system commands: the lines and games of the save, file, registry, movie and
    // Flash tests, each with the files its quoted names name, the registry store and the Flash
    // player's answers (system_commands.cpp).
    {
        std::vector<fs::path> sources = test_sources(
            source_root, "system", {"save_commands_test", "save_load_test", "save_damage_test", "file_commands_test", "ui_commands_test"});
        for (const fs::path& p : test_sources(source_root, "movies", {"movie_test", "flash_test"})) sources.push_back(p);
        builder::TestSwf swf;
        const Bytes swf_bytes = builder::write_test_swf(swf);
        const Bytes registry = text("# values\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\nPath = /games/x\n@=default\n"
                                    "[hkey_local_machine/software/other]\nNumber=12\n[HKEY_CURRENT_USER\\a]\nv=1\n");
        // Say yes, then frame counts and frames, a root variable's text.
        const Bytes answers = {0, 1, 1, 1, 44, 1, 7, 1, 2, '1', '7', 1, 9, 1, 3, '-', '2', '5'};
        auto data_file = [&](std::string name, bool save_line) -> FuzzFile {
            for (char& c : name) c = c == '/' ? '\\' : char(std::tolower(uint8_t(c)));
            size_t dot = name.rfind('.');
            std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
            if (save_line && name.find('\\') == std::string::npos)
                return {std::string("save\\") + name + (ext == "sd" ? "" : ".sd"), save};
            if (movie_files.count(ext)) return {name, movie_files[ext]};
            // A clip in another container where ffmpeg could not make this one: FFmpeg goes by
            // the bytes, not the name.
            if (ext == "mpg" || ext == "mpeg" || ext == "mp4" || ext == "wmv" || ext == "avi")
                return {name, movie_files.count("avi") ? movie_files["avi"] : movie_files["wav"]};
            if (ext == "swf") return {name, swf_bytes};
            if (ext == "csv") return {name, text("1,b\n2,c\n")};
            if (ext.empty() || ext.find('\\') != std::string::npos) return {name + ".png", text("not really a png")};
            return {name, text("12345")};
        };
        auto add_game = [&](const std::string& seed_name, const std::map<std::string, Bytes>& compiled,
                            const std::string& source) {
            std::vector<FuzzFile> files;
            for (const auto& [name, bytes] : compiled) {
                if (name.rfind("vtbin\\", 0) != 0) continue;
                Bytes b = bytes;
                if (name == "vtbin\\vtt00000.vbn") scramble_sections(b);  // given plain
                files.push_back({name, b});
            }
            std::set<std::string> named;
            for (size_t at = source.find('"'); at != std::string::npos; at = source.find('"', at)) {
                size_t end = source.find('"', at + 1);
                if (end == std::string::npos) break;
                std::string name = source.substr(at + 1, end - at - 1);
                size_t line_start = source.rfind('\n', at);
                std::string line = source.substr(line_start == std::string::npos ? 0 : line_start + 1, 5);
                bool save_line = line.rfind("save ", 0) == 0 || line.rfind("load ", 0) == 0 || line.rfind("saved", 0) == 0;
                if (!name.empty() && name.size() < 64 && named.insert(name).second) files.push_back(data_file(name, save_line));
                at = end + 1;
            }
            files.push_back({"vantox\\registry.ini", registry});
            Bytes these = answers;
            if (seed_name.rfind("save", 0) == 0 || seed_name.rfind("file", 0) == 0) {
                these[1] |= 2;  // with layers
                files.push_back({"<flash>", these});
                out.add("system_commands", seed_name + "_layers", fuzzing::encode_files(files));
                files.pop_back();
            }
            files.push_back({"<flash>", answers});
            out.add("system_commands", seed_name, fuzzing::encode_files(files));
        };
        for (const Game& g : test_games(sources)) add_game(g.name, g.files, g.source);
        for (const LineGame& g : test_line_games(sources)) add_game(g.name, g.files, g.line);

        // Games written here for what the tests' lines leave out: every Flash query after an open
        // the player takes, and the player saying no at each step; movies that play to their end,
        // pause, change volume and stop under both back-ends, and movies that do not open; image
        // saves into layers and loads back, foreign and damaged save files; the file query's
        // other kinds and an exported layer. `choices` is the "<flash>" file: pauses, back-end
        // and layers, then the player's answers.
        auto made_game = [&](const std::string& seed_name, const std::string& head, const std::string& lines,
                             std::vector<FuzzFile> data, const Bytes& choices) {
            CompileOutput c = compile_script_source(one_script_game(head, lines));
            if (!c.ok()) {
                std::fprintf(stderr, "seed %s: %s\n", seed_name.c_str(), c.error.c_str());
                std::exit(1);
            }
            for (const auto& [name, bytes] : c.files) {
                if (name.rfind("vtbin\\", 0) != 0) continue;
                Bytes b = bytes;
                if (name == "vtbin\\vtt00000.vbn") scramble_sections(b);  // given plain
                data.push_back({name, b});
            }
            data.push_back({"<flash>", choices});
            out.add("system_commands", seed_name, fuzzing::encode_files(data));
        };
        const std::string flash_head = "var r int\n";
        std::string queries;
        for (const char* query : {"playing", "movie_value", "x", "y", "width", "height", "frame", "stored_value", "frames"})
            queries += std::string("flashinfo ") + query + " = 1; result = r\n";
        builder::TestSwf as3;
        as3.version = 10;
        as3.as3 = true;
        const std::vector<FuzzFile> swfs = {{"m.swf", swf_bytes},
                                            {"as3.swf", builder::write_test_swf(as3)},
                                            {"cut.swf", Bytes(swf_bytes.begin(), swf_bytes.end() - 20)}};
        const std::string flash_lines = "flash file = \"m.swf\"; play = 1; value = 3\n" + queries +
                                        "flash x = 5; y = 6; width += 7; height = 8\nflashclose unused = 0\n" + queries +
                                        "flash file = \"as3.swf\"; play = 1\nflash file = \"cut.swf\"; play = 1\nflash file = \"none.swf\"; play = 1\n";
        // Window, player, control's frames, then per query: playing, the root variable (yes,
        // its length, its text), the current frame.
        auto player = [](std::initializer_list<uint8_t> said) {
            Bytes b{0, 1};
            b.insert(b.end(), said);
            return b;
        };
        const std::pair<const char*, Bytes> players[] = {
            {"flash_queries", player({1, 1, 44, 1, 1, 2, '1', '7', 9, 1, 1, 1, 7, 1, 1, 0})},
            {"flash_variable_not_a_number", player({1, 1, 44, 1, 1, 3, '1', 'x', '7', 9})},
            {"flash_variable_refused", player({1, 1, 44, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F})},
            {"flash_variable_extremes", player({1, 1, 44, 1, 1, 20, '-', '9', '2', '2', '3', '3', '7', '2', '0', '3', '6', '8', '5',
                                                '4', '7', '7', '5', '8', '0', '8', 9})},
            {"flash_variable_overflow", player({1, 1, 44, 1, 1, 20, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9',
                                                '9', '9', '9', '9', '9', '9', '9', '9', 9})},
            {"flash_no_player", player({1, 0})},
            {"flash_no_window", player({0})},
            {"flash_no_control", player({1, 1, 0})},
        };
        for (const auto& [name, said] : players) made_game(name, flash_head, flash_lines, swfs, said);

        const std::string movie_head = "var r int\n";
        std::string movie_queries;
        for (const char* query : {"playing", "x", "y", "width", "height", "volume"})
            movie_queries += std::string("movieinfo ") + query + " = 1; result = r\n";
        std::map<std::string, Bytes> movies = {{"end.avi", short_clip}, {"bad.avi", pattern(200, 4)}, {"m.mp4", mp4}};
        for (const char* ext : {"avi", "mpg"})
            if (movie_files.count(ext)) movies[std::string("m.") + ext] = movie_files[ext];
        // Each game with the movies it names only.
        auto named = [&](std::initializer_list<std::string> names) {
            std::vector<FuzzFile> files;
            for (const std::string& n : names)
                if (!movies[n].empty()) files.push_back({n, movies[n]});
            return files;
        };
        for (uint8_t directshow : {0, 1}) {
            const std::string backend = directshow ? "_directshow" : "_mci";
            const Bytes choice{0, directshow};
            made_game("movie_to_its_end" + backend, movie_head,
                      "movie file = \"end.avi\"; x = 8; y = 8; width = 64; height = 48; volume = 200; play = 1\n", named({"end.avi"}), choice);
            for (const char* clip : {"m.avi", "m.mpg", "m.mp4"})
                made_game(std::string("movie_controls_") + clip + backend, movie_head,
                          std::string("movie file = \"") + clip + "\"; play = 1\n" + movie_queries +
                              "wait frames = 1\nmovie volume = 64\nmovie x += 4\nmovie play = 0\nwait frames = 1\nmovie play = 1\nwait frames = 1\n"
                              "moviestop unused = 0\n" + movie_queries + "movie play = 1\n",
                          named({clip}), choice);
            made_game("movie_does_not_open" + backend, movie_head,
                      "movie file = \"bad.avi\"; play = 1\nwait frames = 1\nmovie file = \"m.avi\"; width = 9000; play = 1\nwait frames = 1\n"
                      "movie file = \"m.avi\"; width = 0; play = 1\n", named({"bad.avi", "m.avi"}), choice);
        }

        // Saves: pictures of layers (the second choice byte makes them) staged, written and
        // loaded back, texts whole and by element, and the refusals between kinds.
        const Bytes with_layers{0, 3};
        made_game("save_layers_and_texts", "var v int\nvar t text 3\n",
                  "save file = \"img\"; slot = 10; layer = \"pic\"\nwait frames = 1\n"
                  "load file = \"img\"; slot = 10; layer = \"pic\"\nload file = \"img\"; slot = 10; layer = \"g/a\"\n"
                  "let target = t[1]; value = \"two\"\nsave slot = 11; layer = \"a\"\nsave slot = 12; variable = t[]\nsave slot = 13; variable = t[2]\n"
                  "save file = \"img\"\nwait frames = 1\nload file = \"img\"; slot = 12; variable = t[]\nload file = \"img\"; slot = 13; variable = t[0]\n"
                  "load file = \"img\"; slot = 99; variable = v\nsave slot = 14; variable = v\nsavedel\nload file = \"img\"; slot = 11; layer = \"c\"\n"
                  "load file = \"img\"; slot = 12; layer = \"c\"\n",
                  {}, with_layers);
        made_game("save_image_into_a_variable", "var v int\n",
                  "save file = \"img\"; slot = 10; layer = \"pic\"\nwait frames = 1\nload file = \"img\"; slot = 10; variable = v\n", {}, with_layers);
        // Save files that are not this engine's, of another version, damaged or cut: read, and
        // written over.
        Bytes magic = save, version = save, stream = save;
        magic[0] = 'X';
        version[4] ^= 0x01;
        for (size_t i = 4112 + 16; i < stream.size(); ++i) stream[i] ^= 0x5A;
        const std::pair<const char*, Bytes> foreign[] = {{"magic", magic}, {"version", version}, {"stream", stream},
                                                         {"cut", Bytes(save.begin(), save.begin() + 4200)}};
        for (const auto& [what, bytes] : foreign) {
            made_game(std::string("save_load_") + what, "var v int\nvar t text 2\n",
                      "load file = \"f\"; slot = 3; variable = t[]\nload file = \"f\"; slot = 1; variable = v\n", {{"save\\f.sd", bytes}}, with_layers);
            made_game(std::string("save_over_") + what, "var v int\n", "save slot = 1; variable = v\nsave file = \"f\"\nwait frames = 1\n",
                      {{"save\\f.sd", bytes}}, with_layers);
        }
        // A save file that cannot be written (a folder stands in its place), one that is not
        // there, arrays loaded into variables of another shape, and saves of a game whose folder
        // cannot be written, in the player's data folder.
        made_game("save_onto_a_folder", "var v int\n", "save slot = 1; variable = v\nsave file = \"blocked\"\n",
                  {{"save\\blocked.sd\\x", text("x")}}, with_layers);
        made_game("save_missing_file", "var v int\n", "load file = \"missing\"; slot = 1; variable = v\n", {}, with_layers);
        for (const char* into : {"w[]", "one", "t[]"})
            made_game(std::string("save_shape_") + (into[0] == 'w' ? "wide" : into[0] == 'o' ? "one" : "text"),
                      "var g int 2 3\nvar w int 3 2\nvar one int\nvar t text 6\n",
                      std::string("save slot = 1; variable = g[]\nsave file = \"s\"\nwait frames = 1\nload file = \"s\"; slot = 1; variable = ") + into + "\n",
                      {}, with_layers);
        made_game("save_in_the_players_folder", "var v int\n",
                  "save slot = 1; variable = v\nsave file = \"away\"\nwait frames = 1\nload file = \"away\"; slot = 1; variable = v\nfile name = \"away\"; delete = 1\n",
                  {}, Bytes{0, 7});
        // Slots dropped before their write, and records whose blob is of no kind, of too many
        // dimensions, of more data than any variable holds, or cut short.
        made_game("save_discard", "var v int\n", "save slot = 1; variable = v\nsavedel\nsave slot = 1; variable = v\nsave file = \"s\"\n", {},
                  with_layers);
        for (const char* what : {"kind", "dimensions", "size", "cut"}) {
            Bytes blob = int_blob({}, {42});
            if (what[0] == 'k') blob[0] = 7;
            if (what[0] == 'd') blob[4] = 99;
            if (what[0] == 's') put_u32(blob.data() + 8, 0x7FFFFFFF);
            if (what[0] == 'c') blob.pop_back();
            made_game(std::string("save_blob_") + what, "var v int\n", "load file = \"f\"; slot = 1; variable = v\n",
                      {{"save\\f.sd", write_save_file({{1, 0, blob}})}}, with_layers);
        }
        made_game("save_name_too_long", "var v int\n", "save slot = 1; variable = v\nsave file = \"a_name_longer_than_any_save_may_have\"\n",
                  {}, with_layers);
        made_game("save_name_in_a_folder", "var v int\n", "load file = \"sub/f\"; slot = 1; variable = v\n", {}, with_layers);

        // The file query's kinds, sizes and programs, arguments with quotes, escapes and two-byte
        // characters, and a layer exported in each format.
        made_game("file_queries_and_exports", "var r int\nvar s text\n",
                  "fileinfo folder = \"five.txt\"; exists = 1; result = r\nfileinfo image = \"pic\"; exists = 1; result = r\n"
                  "fileinfo image = \"none\"; exists = 1; result = r\nfileinfo sound = \"tune\"; exists = 1; result = r\n"
                  "fileinfo name = \"five.txt\"; size = 1; result = r\nfileinfo name = \"five.txt\"; program = 1; result = s\n"
                  "fileinfo name = \"five.txt\"; program = 1; result = r\n"
                  "file name = \"five.txt\"; open = 1; parameters = '-a \"b c\" \\\\\"q\\\\\" x\\\\y \x83\x41 d'\n"
                  "file name = \"shot\"; export = \"pic\"\nfile name = \"shot\"; export = \"pic\"; as_bmp = 1; quality = 50\n"
                  "file name = \"shot\"; export = \"pic\"; as_png = 1; quality = 150\nfile name = \"shot\"; export = \"pic\"; as_jpeg = 1; quality = -3\n",
                  {{"five.txt", text("12345")}, {"pic.png", text("not really a png")}, {"tune.ogg", text("tune")}},
                  with_layers);
    }

    // Message text: settings bytes, then Japanese and ASCII text with its line-break characters.
    for (const char* text : {"ようこそ。これはデモです。", "「こんにちは」、世界！？ abc def", "ーっ。、）」"}) {
        Bytes seed(26, 0x10);
        std::string sjis = utf8_to_sjis(text);
        seed.insert(seed.end(), sjis.begin(), sjis.end());
        out.add("text_typewriter", std::to_string(seed.size()) + ".txt", seed);
    }
    // Conversions: Japanese text as UTF-8 and as Shift-JIS, half-width katakana, a cut two-byte
    // character, bytes of neither, and a path with trail bytes that equal '\\'.
    for (const char* utf8 : {"ようこそ。ゲーム/セーブ\\データ", "ｶﾀｶﾅ abc ＡＢＣ ①", "表示 能力 ソ"}) {
        std::string sjis = utf8_to_sjis(utf8);
        Bytes as_utf8{0x20};
        as_utf8.insert(as_utf8.end(), utf8, utf8 + std::strlen(utf8));
        Bytes as_sjis{0x21};
        as_sjis.insert(as_sjis.end(), sjis.begin(), sjis.end());
        out.add("text_sjis", "utf8_" + std::to_string(as_utf8.size()), as_utf8);
        out.add("text_sjis", "sjis_" + std::to_string(as_sjis.size()), as_sjis);
    }
    // The decoded forms against the token loop: the input is choices, any bytes make a script.
    uint32_t rng = 12345;
    for (int k = 0; k < 8; ++k) {
        Bytes seed(48 + 24 * size_t(k));
        for (uint8_t& b : seed) b = uint8_t((rng = rng * 1103515245u + 12345u) >> 16);
        out.add("script_fast_path", "choices_" + std::to_string(k), seed);
    }
    out.add("text_sjis", "broken_sjis", {0x0B, 0x83, 0x41, 0x81, 0xFF, 0x80, 0xA0, 0xFD, 0x5C, 0x83});
    out.add("text_sjis", "broken_utf8", {0x0A, 'a', 0xE3, 0x81, 0xC0, 0xAF, 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0, 0x80, 0xE3});
    return out.ok() ? 0 : 1;
}
