#include "text/glyph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "platform/font_source.h"
#include "platform/platform.h"
#include "text/fonts.h"
#include "text/glyph_rows.h"

namespace vantox {

namespace {

struct Tables {
    std::array<uint32_t, 256> coverage{};
    std::array<uint8_t, 32> alpha{};
    std::array<int32_t, kMaxGlyphSize + 1> side{};
    constexpr Tables() {
        for (int b = 0; b < 256; ++b)
            coverage[size_t(b)] = uint32_t((4 - std::popcount(unsigned(b >> 4))) << 8) + uint32_t(4 - std::popcount(unsigned(b & 15)));
        for (int c = 0; c < 32; ++c) alpha[size_t(c)] = c < 16 ? uint8_t(16 * c) : 255;
        for (int s = 0; s <= kMaxGlyphSize; ++s) side[size_t(s)] = ((4 * s + 32) & ~31) + 32;
        for (uint64_t d = 1; d <= 256; ++d) reciprocal[d] = (uint64_t(1) << 32) / d + 1;
    }
    // floor(2^32 / d) + 1: n * reciprocal[d] >> 32 is n / d for every n below 2^32 / 256, which
    // covers the ink mix's numerators, so the mix needs no division per channel.
    std::array<uint64_t, 257> reciprocal{};
};
constexpr Tables kTables;

bool size_ok(int64_t size) { return size >= 1 && size <= kMaxGlyphSize; }

GlyphCanvas& current_canvas(Engine& e) { return e.text.canvases[e.text.fonts.current_slot % kTextSlots]; }

// The row colour of each cell row, per channel c1 + r (c2 - c1) / (lh - 1), kept to 8 bits.
struct RowColour {
    int64_t r1, g1, b1, r2, g2, b2, lh;
    RowColour(uint32_t c1, uint32_t c2, int64_t line_height) : lh(line_height) {
        if (c2 == 0xFFFFFFFFu) c2 = c1;
        r1 = (c1 >> 16) & 255, g1 = (c1 >> 8) & 255, b1 = c1 & 255;
        r2 = (c2 >> 16) & 255, g2 = (c2 >> 8) & 255, b2 = c2 & 255;
    }
    int64_t at(int64_t a, int64_t b, int64_t r) const { return lh <= 1 ? a : a + (r * (b - a)) / (lh - 1); }
    // 0x00RRGGBB
    uint32_t row(int64_t r) const {
        return uint32_t((uint8_t(at(r1, r2, r)) << 16) | (uint8_t(at(g1, g2, r)) << 8) | uint8_t(at(b1, b2, r)));
    }
    // row(r) for r = 0 .. count - 1: each channel's r |b - a| / (lh - 1) kept as a quotient and
    // remainder that grow by those of |b - a| / (lh - 1), so no row divides.
    void rows(int64_t count, uint32_t* out) const {
        int64_t d = lh <= 1 ? 1 : lh - 1;
        struct Channel {
            int64_t a, sign, q_step, rem_step, q = 0, rem = 0;
        };
        auto channel = [&](int64_t a, int64_t b) {
            int64_t span = lh <= 1 ? 0 : (b > a ? b - a : a - b);
            return Channel{a, b > a ? 1 : -1, span / d, span % d};
        };
        Channel ch[3] = {channel(r1, r2), channel(g1, g2), channel(b1, b2)};
        for (int64_t r = 0; r < count; ++r) {
            out[r] = uint32_t(uint8_t(ch[0].a + ch[0].sign * ch[0].q) << 16 |
                              uint8_t(ch[1].a + ch[1].sign * ch[1].q) << 8 | uint8_t(ch[2].a + ch[2].sign * ch[2].q));
            for (Channel& c : ch) {
                c.q += c.q_step, c.rem += c.rem_step;
                if (c.rem >= d) c.rem -= d, ++c.q;
            }
        }
    }
};

// The rules both blits share: the layer's alpha flag, the all-or-nothing clip, and the cases
// that draw nothing. Null when the blit draws nothing; cleared says whether to mark dirty.
struct BlitTarget {
    LayerState* body = nullptr;
    int64_t step = 0;
    bool mark_dirty = false;
};

BlitTarget begin_blit(ObjectNode* layer, int64_t size, int64_t line_height, int64_t x, int64_t y) {
    BlitTarget t;
    LayerState* body = layer_body(layer);
    if (!body) return t;
    body->has_alpha = 1;
    // In 128 bits: positions and sizes come from scripts unchecked.
    using Wide = __int128;
    if (y < 0 || Wide(y) + line_height - 1 >= body->height || x < 0 || Wide(x) + size - 1 >= body->width) return t;
    t.mark_dirty = true;
    // A size the canvas tables do not cover, or a step of 0, draws nothing.
    if (line_height <= 0 || !size_ok(size) || !body->pixels) return t;
    t.step = (100 * line_height) / size;
    if (t.step > 0) t.body = body;
    return t;
}

inline uint32_t* pixel_row(LayerState& body, int64_t y) {
    return reinterpret_cast<uint32_t*>(body.pixels) + size_t(y) * size_t(body.width);
}

}  // namespace

uint32_t composite_ink(uint32_t old, uint32_t a, uint32_t colour) {
    int64_t A = old >> 24;
    int64_t na = uint8_t(A + a - ((A * (a + 1)) >> 8));
    uint64_t r = kTables.reciprocal[size_t(na + 1)];
    auto mix = [&](int shift) {
        int64_t ch = (old >> shift) & 255, v = (colour >> shift) & 255;
        // (v - ch)(a + 1) / (na + 1), truncated toward zero.
        uint64_t n = uint64_t(v > ch ? v - ch : ch - v) * (a + 1);
        int64_t q = int64_t((n * r) >> 32);
        return uint32_t(uint8_t(v > ch ? ch + q : ch - q)) << shift;
    };
    return uint32_t(na) << 24 | mix(16) | mix(8) | mix(0);
}

uint32_t glyph_coverage(uint8_t bits) { return kTables.coverage[bits]; }
uint8_t glyph_alpha(uint32_t count) { return kTables.alpha[count & 31]; }
int32_t glyph_canvas_side(int64_t size) { return kTables.side[size_t(std::clamp<int64_t>(size, 0, kMaxGlyphSize))]; }

int glyph_char_length(std::string_view text) {
    if (text.empty()) return 0;
    return is_sjis_lead(uint8_t(text[0])) && text.size() >= 2 && text[1] != 0 ? 2 : 1;
}

int prepare_glyph_canvas(Engine& e, int64_t size, int64_t bold, int64_t font_height, int32_t side) {
    GlyphCanvas& c = current_canvas(e);
    int64_t font_index = get_current_font_index(e);
    std::string_view face_name = get_current_face_name(e);
    uint8_t bold_key = bold ? 1 : 0;
    if (!(c.face && c.key_size == size && c.key_font_height == font_height && c.key_bold == bold_key &&
          c.key_font_index == font_index && c.key_face_name == face_name)) {
        c.key_size = size, c.key_font_height = font_height, c.key_bold = bold_key, c.key_font_index = font_index;
        c.key_face_name = face_name;
        c.face.reset();
        c.side = side;
        c.pixels.assign(size_t(side) * size_t(side) / 8, 0xFF);
        if (e.platform.fonts) c.face = e.platform.fonts->open_face(face_name, int(font_height), bold_key != 0);
        if (!c.face) {
            c.key_size = -1;  // tried again with the next glyph
            report_error(e, kErrNoFontFace, 1);
            return -1;
        }
    }
    std::memset(c.pixels.data(), 0xFF, c.pixels.size());
    return 0;
}

int render_glyph(Engine& e, std::string_view text, int64_t size, int64_t bold, int64_t smooth, int32_t& width,
                 int32_t& height) {
    width = height = 0;
    if (!size_ok(size)) return 0;
    ensure_font_list(e);
    int32_t side = glyph_canvas_side(size);
    int64_t k = smooth ? 4 : 1;
    if (prepare_glyph_canvas(e, size, bold, k * size, side) < 0) return -1;
    GlyphCanvas& c = current_canvas(e);
    int n = glyph_char_length(text);
    // A lead byte without its trail byte is a one-byte character with no ink.
    if (n == 2 || (n == 1 && !is_sjis_lead(uint8_t(text[0])))) c.face->draw(text.substr(0, size_t(n)), c.pixels.data(), side);
    int pitch = get_current_font_pitch(e);
    if (pitch == 0) {
        width = int32_t(n == 2 ? size : size / 2);
        height = int32_t(size);
        return 0;
    }
    int32_t w = 0, h = 0;
    if (pitch == 1) {
        int32_t row_bytes = side / 8;
        for (int32_t y = side - 1; y >= 0; --y) {
            const uint8_t* row = c.pixels.data() + size_t(y) * size_t(row_bytes);
            for (int32_t b = row_bytes - 1; b >= 0; --b) {
                if (row[b] == 0xFF) continue;
                w = std::max(w, b * 8 + 7 - std::countr_one(unsigned(row[b])));
                h = side - y;
                break;
            }
        }
    }
    width = int32_t(std::min<int64_t>(w / k + 4, size));
    height = int32_t(std::min<int64_t>(h / k + 4, size));
    return 0;
}

namespace {

// The canvas row a cell row reads (scale 4 when smooth), or -1 when the row is left unwritten.
int64_t source_row(const GlyphCanvas& c, int64_t r, int64_t line_height, int64_t step, int64_t scale) {
    int64_t s = (100 * scale * r) / step;
    return s >= scale * line_height || s + scale - 1 >= c.side ? -1 : s;
}

bool canvas_fits(const GlyphCanvas& c, int64_t size) { return c.side == glyph_canvas_side(size) && !c.pixels.empty(); }

// The mono blit: the shared rules, then each written cell row r with its colour, the canvas
// row's bytes and the layer row at the cell's left.
template <typename WriteRow>
void blit_rows(Engine& e, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height, int64_t x, int64_t y,
               ObjectNode* layer, WriteRow write_row) {
    BlitTarget t = begin_blit(layer, size, line_height, x, y);
    const GlyphCanvas& c = current_canvas(e);
    if (t.body && canvas_fits(c, size)) {
        RowColour colours(colour_1, colour_2, line_height);
        int64_t rb = c.side / 8;
        for (int64_t r = 0; r < line_height; ++r) {
            int64_t s = source_row(c, r, line_height, t.step, 1);
            if (s >= 0) write_row(colours.row(r), c.pixels.data() + size_t(s * rb), pixel_row(*t.body, y + r) + x);
        }
    }
    if (t.mark_dirty) propagate_dirty(layer);
}

// The smooth glyph's written cell rows with their colours and alphas, made from the canvas at
// the first copy that lands (the clip then bounds the line height by the layer's) and kept for
// the other copies of the glyph. The canvas row grows with the cell row and a row goes unwritten
// once it passes the cell or the canvas, so the written rows are the first `rows`.
struct SmoothCell {
    bool made = false;
    int64_t pairs = 0, stride = 0, rows = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> alpha;  // rows x stride

    void make(const GlyphCanvas& c, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height,
              int64_t step) {
        made = true;
        pairs = (size + 1) / 2;
        stride = 2 * pairs + kGlyphAlphaRowSlack;
        RowColour colour(colour_1, colour_2, line_height);
        int64_t rb = c.side / 8;
        // source_row's rows, counted without a division a row: 400 r / step below limit.
        int64_t limit = std::min(4 * line_height, int64_t(c.side) - 3);
        rows = limit <= 0 ? 0 : std::min(line_height, (limit * step + 399) / 400);
        colours.resize(size_t(rows));
        colour.rows(rows, colours.data());
        alpha.resize(size_t(rows * stride));
        for (int64_t r = 0; r < rows; ++r) {
            glyph_alpha_row(c.pixels.data() + size_t(source_row(c, r, line_height, step, 4) * rb), rb, pairs,
                            row_alpha(r));
        }
    }
    uint8_t* row_alpha(int64_t r) { return alpha.data() + r * stride; }
    // The pixels of each row a copy at x writes: the last pair's right pixel lies one column
    // past the cell for an odd size, and is written only where the layer's row goes on.
    int64_t width_at(int64_t x, const LayerState& body) const {
        return 2 * pairs - (x + 2 * pairs - 1 < body.width ? 0 : 1);
    }
};

// The copies of the smooth glyph at (x[k], y[k]), in turn.
void blit_smooth(Engine& e, SmoothCell& cell, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height,
                 const int64_t* x, const int64_t* y, int count, int64_t transparent_background, ObjectNode* layer) {
    const GlyphCanvas& c = current_canvas(e);
    LayerState* body = nullptr;
    GlyphInkCopy copies[9];
    int landed = 0;
    for (int k = 0; k < count; ++k) {
        BlitTarget t = begin_blit(layer, size, line_height, x[k], y[k]);
        if (t.body && canvas_fits(c, size)) {
            if (!cell.made) cell.make(c, colour_1, colour_2, size, line_height, t.step);
            body = t.body;
            copies[landed++] = {x[k], y[k], cell.width_at(x[k], *body)};
        }
        if (t.mark_dirty) propagate_dirty(layer);
    }
    if (!landed) return;
    if (!transparent_background) {
        for (int k = 0; k < landed; ++k)
            for (int64_t r = 0; r < cell.rows; ++r)
                glyph_ink_row_opaque(cell.row_alpha(r), copies[k].n, cell.colours[size_t(r)],
                                     pixel_row(*body, copies[k].y + r) + copies[k].x);
        return;
    }
    GlyphInkCell ink{cell.alpha.data(), cell.stride, cell.colours.data(), cell.rows};
    glyph_ink_copies_over(ink, copies, landed, pixel_row(*body, 0), body->width);
}

}  // namespace

int blit_glyph_smooth(Engine& e, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height, int64_t x,
                      int64_t y, int64_t transparent_background, ObjectNode* layer) {
    SmoothCell cell;
    blit_smooth(e, cell, colour_1, colour_2, size, line_height, &x, &y, 1, transparent_background, layer);
    return 0;
}

int blit_glyph_mono(Engine& e, uint32_t colour_1, uint32_t colour_2, int64_t size, int64_t line_height, int64_t x,
                    int64_t y, int64_t transparent_background, ObjectNode* layer) {
    blit_rows(e, colour_1, colour_2, size, line_height, x, y, layer, [&](uint32_t colour, const uint8_t* src, uint32_t* dst) {
                  uint32_t ink = 0xFF000000u | colour;
                  for (int64_t i = 0; i < size; ++i) {
                      bool background = (src[i / 8] >> (7 - i % 8)) & 1;
                      if (!background) dst[i] = ink;
                      else if (!transparent_background) dst[i] = 0xFF000000u;
                  }
              });
    return 0;
}

int32_t draw_glyph(Engine& e, std::string_view text, uint32_t colour_1, uint32_t colour_2, int64_t size,
                   int64_t line_height, int64_t bold, int64_t smooth, int64_t thickness, int64_t x, int64_t y,
                   int64_t transparent_background, ObjectNode* layer) {
    int32_t w = 0, h = 0;
    if (render_glyph(e, text, size, bold, smooth, w, h) < 0) return 0;
    int64_t t = thickness;
    // The copies' corners, the outline's eight around the glyph itself.
    int64_t xs[9] = {x}, ys[9] = {y};
    int count = 1;
    if (t != 0) {
        const int64_t dx[3] = {t, 0, -t}, dy[3] = {-t, 0, t};
        count = 0;
        for (int64_t ox : dx)
            for (int64_t oy : dy) xs[count] = x + ox, ys[count++] = y + oy;
    }
    if (smooth == 1) {
        SmoothCell cell;  // one for all the copies
        blit_smooth(e, cell, colour_1, colour_2, size, line_height, xs, ys, count, transparent_background, layer);
    } else {
        for (int k = 0; k < count; ++k)
            blit_glyph_mono(e, colour_1, colour_2, size, line_height, xs[k], ys[k], transparent_background, layer);
    }
    return w;
}

}  // namespace vantox
