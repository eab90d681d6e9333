#include "platform/fonts/freetype_font_source.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/owned_thread.h"
#include "base/sjis.h"

namespace vantox {

namespace {

// The faces Japanese games name, and the family that stands in for each (UTF-8).
struct Alias {
    const char* name;
    const char* family;
};
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"標準ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},     {"標準明朝", "IPAMincho"},
};

uint32_t first_code_point(std::string_view utf8) {
    if (utf8.empty()) return 0;
    auto b = [&](size_t i) { return i < utf8.size() ? uint32_t(uint8_t(utf8[i])) & 0x3F : 0; };
    uint32_t c = uint8_t(utf8[0]);
    if (c < 0x80) return c;
    if (c < 0xE0) return (c & 0x1F) << 6 | b(1);
    if (c < 0xF0) return (c & 0x0F) << 12 | b(1) << 6 | b(2);
    return (c & 0x07) << 18 | b(1) << 12 | b(2) << 6 | b(3);
}

std::string pattern_string(FcPattern* p, const char* object, int n) {
    FcChar8* s = nullptr;
    return FcPatternGetString(p, object, n, &s) == FcResultMatch ? std::string(reinterpret_cast<char*>(s)) : "";
}

// The family's name as a Japanese desktop shows it: the one whose language is "ja", else the
// first.
std::string display_family(FcPattern* p) {
    std::string first = pattern_string(p, FC_FAMILY, 0);
    for (int n = 0;; ++n) {
        std::string fam = pattern_string(p, FC_FAMILY, n);
        if (fam.empty()) break;
        if (pattern_string(p, FC_FAMILYLANG, n) == "ja") return fam;
    }
    return first;
}

bool has_family(FcPattern* p, const char* family) {
    for (int n = 0;; ++n) {
        std::string fam = pattern_string(p, FC_FAMILY, n);
        if (fam.empty()) return false;
        if (fam == family) return true;
    }
}

// A rendered character: FreeType's one-bit image (1 is ink) and where it sits in the cell.
struct MonoImage {
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bits;
};

class FreeTypeLibrary {
public:
    FreeTypeLibrary() { ok_ = FT_Init_FreeType(&lib_) == 0; }
    ~FreeTypeLibrary() {
        if (ok_) FT_Done_FreeType(lib_);
    }
    FT_Library get() const { return ok_ ? lib_ : nullptr; }

private:
    FT_Library lib_ = nullptr;
    bool ok_ = false;
};

// A face file opened at one cell height, the way the system sizes a font by its cell: the
// cell (ascent + descent of the OS/2 table) equals the requested height.
class SizedFace {
public:
    ~SizedFace() {
        if (face_) FT_Done_Face(face_);
    }
    bool open(FT_Library lib, const std::string& file, int index, int cell_height) {
        if (!lib || FT_New_Face(lib, file.c_str(), index, &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        int64_t ascent = face_->ascender, descent = -int64_t(face_->descender);
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
            if (os2->usWinAscent + os2->usWinDescent > 0) ascent = os2->usWinAscent, descent = os2->usWinDescent;
        }
        if (ascent + descent <= 0) ascent = face_->units_per_EM, descent = 0;
        int64_t em = face_->units_per_EM ? face_->units_per_EM : 1000;
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        req.height = FT_Long(int64_t(cell_height) * 64 * em / (ascent + descent));
        if (req.height < 1) req.height = 1;
        if (FT_Request_Size(face_, &req) != 0) return false;
        baseline_ = int((2 * ascent * cell_height + (ascent + descent)) / (2 * (ascent + descent)));
        strength_ = FT_Pos(face_->size->metrics.y_ppem * 64 / 24);
        return true;
    }
    bool has(uint32_t code) const { return face_ && FT_Get_Char_Index(face_, code) != 0; }
    bool render(uint32_t code, bool bold, MonoImage& out) {
        if (!face_) return false;
        FT_UInt index = FT_Get_Char_Index(face_, code);
        if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot g = face_->glyph;
        if (bold && g->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&g->outline, strength_);
        if (FT_Render_Glyph(g, FT_RENDER_MODE_MONO) != 0) return false;
        const FT_Bitmap& bm = g->bitmap;
        out.left = g->bitmap_left;
        out.top = baseline_ - g->bitmap_top;
        out.width = int(bm.width);
        out.rows = int(bm.rows);
        out.pitch = std::abs(bm.pitch);
        out.bits.assign(size_t(out.pitch) * size_t(out.rows), 0);
        for (int y = 0; y < out.rows; ++y) {
            const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                               : bm.buffer + size_t(out.rows - 1 - y) * size_t(-bm.pitch);
            uint8_t* row = out.bits.data() + size_t(y) * size_t(out.pitch);
            std::memcpy(row, src, size_t(out.pitch));
            // Bits past the width are clear, so drawing can take the row a byte at a time.
            if (out.width % 8) row[out.width / 8] &= uint8_t(0xFF00u >> (out.width % 8));
            std::memset(row + (out.width + 7) / 8, 0, size_t(out.pitch - (out.width + 7) / 8));
        }
        return true;
    }

private:
    FT_Face face_ = nullptr;
    int baseline_ = 0;
    FT_Pos strength_ = 0;
};

struct FaceFile {
    std::string file;
    int index = 0;
};

// fontconfig's best match for a family (empty: for Japanese text).
bool match_face(const std::string& family, FaceFile& out) {
    FcPattern* p = family.empty() ? FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja")) : FcPatternCreate();
    if (!p) return false;
    if (!family.empty()) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    if (!m) return false;
    out.file = pattern_string(m, FC_FILE, 0);
    if (FcPatternGetInteger(m, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
    FcPatternDestroy(m);
    return !out.file.empty();
}

class FreeTypeGlyphFace : public GlyphFace {
public:
    // The library is shared: a face may outlive the source that made it.
    FreeTypeGlyphFace(std::shared_ptr<FreeTypeLibrary> lib, const FaceFile& file, int cell_height, bool bold)
        : lib_(std::move(lib)), cell_height_(cell_height), bold_(bold) {
        ok_ = face_.open(lib_->get(), file.file, file.index, cell_height);
    }
    bool ok() const { return ok_; }

    void draw(std::string_view character, uint8_t* canvas, int side) override {
        uint32_t code = first_code_point(sjis_to_utf8(character));
        auto it = cache_.find(code);
        if (it == cache_.end()) it = cache_.emplace(code, rasterise(code)).first;
        const MonoImage& img = it->second;
        int row_bytes = side / 8;
        int used = (img.width + 7) / 8;
        bool inside = img.left >= 0 && img.left + img.width <= side;
        int first = img.left >> 3, shift = img.left & 7;
        for (int y = 0; y < img.rows; ++y) {
            int cy = img.top + y;
            if (cy < 0 || cy >= side) continue;
            const uint8_t* src = img.bits.data() + size_t(y) * size_t(img.pitch);
            uint8_t* dst = canvas + size_t(cy) * size_t(row_bytes);
            if (inside) {
                // Ink clears canvas bits; the row's bytes land shifted by the glyph's left edge.
                for (int i = 0; i < used; ++i) {
                    unsigned b = src[i];
                    if (!b) continue;
                    dst[first + i] &= uint8_t(~(b >> shift));
                    if (shift && first + i + 1 < row_bytes) dst[first + i + 1] &= uint8_t(~(b << (8 - shift)));
                }
                continue;
            }
            for (int x = 0; x < img.width; ++x) {
                int cx = img.left + x;
                if (cx < 0 || cx >= side || !((src[x >> 3] >> (7 - (x & 7))) & 1)) continue;
                dst[cx >> 3] &= uint8_t(~(0x80u >> (cx & 7)));
            }
        }
    }

private:
    // Characters the face lacks come from the machine's Japanese face; still missing: no ink.
    MonoImage rasterise(uint32_t code) {
        MonoImage img;
        SizedFace* face = &face_;
        if (!face_.has(code) && code >= 0x80) {
            if (!fallback_) {
                fallback_ = std::make_unique<SizedFace>();
                FaceFile f;
                if (!match_face("", f) || !fallback_->open(lib_->get(), f.file, f.index, cell_height_)) fallback_.reset();
            }
            if (fallback_ && fallback_->has(code)) face = fallback_.get();
        }
        if (code < 0x20 || !face->render(code, bold_, img)) img = MonoImage{};
        return img;
    }

    std::shared_ptr<FreeTypeLibrary> lib_;
    int cell_height_;
    bool bold_;
    bool ok_ = false;
    SizedFace face_;
    std::unique_ptr<SizedFace> fallback_;
    // A character is rasterised once per face; repeated characters are copies.
    std::unordered_map<uint32_t, MonoImage> cache_;
};

class FreeTypeFontSource : public FontSource {
public:
    // The first list is made on a thread from the source's start: reading the font
    // configuration and caches takes milliseconds that the program's start can spend on
    // other work. The code page converters are opened before the thread starts, so that it
    // never loads a conversion module (see base/sjis.cpp).
    FreeTypeFontSource() {
        open_code_page_converters();
        listing_.start([this] { first_list_ = make_list(); });
    }
    ~FreeTypeFontSource() override { wait_first_list(); }

    // The first call takes the list made at the start; later calls read the fonts again.
    std::vector<InstalledFont> list_fonts() override {
        wait_first_list();
        std::lock_guard<std::mutex> g(first_list_mutex_);
        if (first_list_taken_) return make_list();
        first_list_taken_ = true;
        return std::move(first_list_);
    }

    std::vector<InstalledFont> make_list() {
        std::vector<InstalledFont> out;
        if (!FcInit()) return out;
        FcPattern* p = FcPatternCreate();
        FcPatternAddBool(p, FC_SCALABLE, FcTrue);
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, FC_SPACING, nullptr);
        FcFontSet* set = FcFontList(nullptr, p, os);
        FcObjectSetDestroy(os);
        FcPatternDestroy(p);
        struct Family {
            bool japanese = false, western = false;
            uint8_t pitch = 2;
            std::set<std::string> names;  // every family name of its faces (UTF-8)
        };
        std::map<std::string, Family> families;  // by UTF-8 display name, sorted
        std::map<std::string, std::string> backing;  // alias family -> display name of its family
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* f = set->fonts[i];
            std::string name = display_family(f);
            if (name.empty()) continue;
            Family& fam = families[name];
            FcLangSet* langs = nullptr;
            if (FcPatternGetLangSet(f, FC_LANG, 0, &langs) == FcResultMatch) {
                if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual) fam.japanese = true;
                if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("en")) == FcLangEqual) fam.western = true;
            }
            int spacing = FC_PROPORTIONAL;
            if (FcPatternGetInteger(f, FC_SPACING, 0, &spacing) == FcResultMatch &&
                (spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL))
                fam.pitch = 1;
            for (int n = 0;; ++n) {
                std::string other = pattern_string(f, FC_FAMILY, n);
                if (other.empty()) break;
                fam.names.insert(other);
            }
            for (const Alias& a : kAliases)
                if (has_family(f, a.family)) backing[a.family] = name;
        }
        if (set) FcFontSetDestroy(set);
        std::lock_guard<std::mutex> g(mutex_);
        // Names Shift-JIS cannot hold are left out: a script could not name them.
        auto to_sjis = [](const std::string& utf8, std::string& sjis) {
            sjis = utf8_to_sjis(utf8);
            return sjis_to_utf8(sjis) == utf8;
        };
        auto add = [&](const std::string& utf8, uint8_t script, uint8_t pitch, const std::set<std::string>& names) {
            InstalledFont font{{}, script, pitch};
            if (!to_sjis(utf8, font.name)) return;
            for (const std::string& other : names) {
                std::string sjis;
                if (other != utf8 && to_sjis(other, sjis)) font.other_names.push_back(sjis);
            }
            out.push_back(std::move(font));
        };
        for (auto& [name, fam] : families) {
            if (fam.japanese) add(name, 0, fam.pitch, fam.names);
            if (fam.western || !fam.japanese) add(name, 1, fam.pitch, fam.names);
            families_[name] = name;
        }
        for (const Alias& a : kAliases) {
            auto it = backing.find(a.family);
            if (it == backing.end()) continue;
            add(a.name, 0, families[it->second].pitch, {});
            families_[a.name] = a.family;
        }
        return out;
    }

    std::unique_ptr<GlyphFace> open_face(std::string_view name, int cell_height, bool bold) override {
        std::string family = sjis_to_utf8(name);
        {
            std::lock_guard<std::mutex> g(mutex_);
            auto it = families_.find(family);
            if (it != families_.end()) family = it->second;
        }
        FaceFile file;
        if (cell_height < 1 || !match_face(family, file)) return nullptr;
        auto face = std::make_unique<FreeTypeGlyphFace>(lib_, file, cell_height, bold);
        if (!face->ok()) return nullptr;
        return face;
    }

private:
    void wait_first_list() {
        std::call_once(listed_, [this] { listing_.stop(); });
    }

    std::shared_ptr<FreeTypeLibrary> lib_ = std::make_shared<FreeTypeLibrary>();
    std::mutex mutex_;
    std::map<std::string, std::string> families_;  // listed name -> family to match (UTF-8)
    std::mutex first_list_mutex_;
    std::vector<InstalledFont> first_list_;
    bool first_list_taken_ = false;
    std::once_flag listed_;
    OwnedThread listing_;
};

}  // namespace

std::unique_ptr<FontSource> make_freetype_font_source() { return std::make_unique<FreeTypeFontSource>(); }

}  // namespace vantox

#if defined(__SANITIZE_ADDRESS__)
// fontconfig drops a few bytes of its parsed configuration on the floor when it first loads it;
// sanitizer builds are told so that their leak check looks at our own memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
