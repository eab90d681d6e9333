#include "movies/flash_bridge.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "base/byte_reader.h"

namespace vantox {

namespace {

constexpr uint16_t kTagEnd = 0, kTagDoAction = 12, kTagFileAttributes = 69;
constexpr uint8_t kFileAttributesAs3 = 0x08;

// ActionScript 1 byte code, assembled.
class Actions {
public:
    enum : uint8_t {
        kNot = 0x12, kPop = 0x17, kGetVariable = 0x1C, kReturn = 0x3E, kEquals2 = 0x49, kGetMember = 0x4E,
        kSetMember = 0x4F, kCallMethod = 0x52, kGetUrl = 0x83, kPush = 0x96, kDefineFunction = 0x9B, kIf = 0x9D,
    };
    struct Value {
        enum Kind { text, integer, null } kind;
        std::string s;
        uint32_t i = 0;
    };
    static Value str(std::string s) { return {Value::text, std::move(s)}; }
    static Value num(uint32_t i) { return {Value::integer, {}, i}; }
    static Value none() { return {Value::null, {}}; }

    void op(uint8_t code) { b.push_back(code); }
    void push(std::initializer_list<Value> values) {
        std::vector<uint8_t> p;
        for (const Value& v : values) {
            if (v.kind == Value::text) {
                p.push_back(0);
                p.insert(p.end(), v.s.begin(), v.s.end());
                p.push_back(0);
            } else if (v.kind == Value::integer) {
                p.push_back(7);
                for (int k = 0; k < 4; ++k) p.push_back(uint8_t(v.i >> (8 * k)));
            } else {
                p.push_back(2);
            }
        }
        record(kPush, p);
    }
    // The value of a variable, then members of it in turn.
    void get(const std::string& variable, std::initializer_list<const char*> members = {}) {
        push({str(variable)});
        op(kGetVariable);
        for (const char* m : members) {
            push({str(m)});
            op(kGetMember);
        }
    }
    // An anonymous function of the given parameters and body, left on the stack.
    void function(std::initializer_list<const char*> params, const Actions& body) {
        std::vector<uint8_t> p{0};
        p.push_back(uint8_t(params.size()));
        p.push_back(0);
        for (const char* n : params) {
            p.insert(p.end(), n, n + std::char_traits<char>::length(n));
            p.push_back(0);
        }
        p.push_back(uint8_t(body.b.size()));
        p.push_back(uint8_t(body.b.size() >> 8));
        record(kDefineFunction, p);
        b.insert(b.end(), body.b.begin(), body.b.end());
    }
    // Loads the movie at url into target (a level "_levelN" loads into that level).
    void get_url(const std::string& url, const std::string& target) {
        std::vector<uint8_t> p(url.begin(), url.end());
        p.push_back(0);
        p.insert(p.end(), target.begin(), target.end());
        p.push_back(0);
        record(kGetUrl, p);
    }
    // Skips the actions of body when the value on the stack is true.
    void unless(const Actions& body) {
        record(kIf, {uint8_t(body.b.size()), uint8_t(body.b.size() >> 8)});
        b.insert(b.end(), body.b.begin(), body.b.end());
    }
    std::vector<uint8_t> b;

private:
    void record(uint8_t code, const std::vector<uint8_t>& payload) {
        b.push_back(code);
        b.push_back(uint8_t(payload.size()));
        b.push_back(uint8_t(payload.size() >> 8));
        b.insert(b.end(), payload.begin(), payload.end());
    }
};

// ExternalInterface.addCallback(name, null, the function on the stack).
void add_callback(Actions& a, const char* name) {
    a.push({Actions::none(), Actions::str(name), Actions::num(3)});
    a.get("flash", {"external", "ExternalInterface"});
    a.push({Actions::str("addCallback")});
    a.op(Actions::kCallMethod);
    a.op(Actions::kPop);
}

std::vector<uint8_t> do_action_tag(const std::vector<uint8_t>& actions) {
    // Sized at once and filled in place: growing a vector made from a brace list trips a false
    // out-of-bounds warning of GCC 12 at -O2.
    std::vector<uint8_t> tag(6 + actions.size());
    tag[0] = uint8_t(kTagDoAction << 6 | 63);
    tag[1] = uint8_t(kTagDoAction >> 2);
    put_u32(tag.data() + 2, uint32_t(actions.size()));
    std::copy(actions.begin(), actions.end(), tag.begin() + 6);
    return tag;
}

std::string base64(const std::vector<uint8_t>& in) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < in.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Inflates a "CWS" body: at most the length the header declares, less when the stream ends
// sooner. False when the stream is damaged or cut short.
bool inflate_body(std::span<const uint8_t> packed, uint32_t declared, std::vector<uint8_t>& body, std::string& why) {
    // Deflate makes at most 1032 bytes of one: a short file that declares a huge length gets
    // no more room than its data could fill.
    body.assign(size_t(std::min<uint64_t>(declared, uint64_t(packed.size()) * 1032 + 64)), 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        why = "out of memory";
        return false;
    }
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = body.data();
    z.avail_out = uInt(body.size());
    int r = Z_OK;
    while (r == Z_OK && z.avail_out > 0) r = inflate(&z, Z_NO_FLUSH);
    const size_t made = body.size() - z.avail_out;
    inflateEnd(&z);
    if (r != Z_STREAM_END && z.avail_out > 0) {
        why = r == Z_BUF_ERROR ? "the compressed movie is cut short" : "the compressed movie is damaged";
        return false;
    }
    body.resize(made);
    return true;
}

}  // namespace

std::vector<uint8_t> flash_bridge_actions() {
    using A = Actions;
    // Each frame, the watcher notes whether the root's frame number moved since the last.
    A watch;
    watch.get("_global");
    watch.push({A::str("vt_moving")});
    watch.get("_level0", {"_currentframe"});
    watch.get("_global", {"vt_last"});
    watch.op(A::kEquals2);
    watch.op(A::kNot);
    watch.op(A::kSetMember);
    watch.get("_global");
    watch.push({A::str("vt_last")});
    watch.get("_level0", {"_currentframe"});
    watch.op(A::kSetMember);

    A playing, frame, variable;
    playing.get("_global", {"vt_moving"});
    playing.op(A::kReturn);
    frame.get("_level0", {"_currentframe"});
    frame.op(A::kReturn);
    variable.get("_level0");
    variable.get("n");
    variable.op(A::kGetMember);
    variable.op(A::kReturn);

    A once;
    once.get("_global");
    once.push({A::str("vt_bridge"), A::num(1)});
    once.op(A::kSetMember);
    // _global.vt_watch = _level0.createEmptyMovieClip("vt_watch", the highest depth)
    once.get("_global");
    once.push({A::str("vt_watch"), A::num(1048575), A::str("vt_watch"), A::num(2)});
    once.get("_level0");
    once.push({A::str("createEmptyMovieClip")});
    once.op(A::kCallMethod);
    once.op(A::kSetMember);
    once.get("_global", {"vt_watch"});
    once.push({A::str("onEnterFrame")});
    once.function({}, watch);
    once.op(A::kSetMember);
    once.function({}, playing);
    add_callback(once, kFlashBridgePlaying);
    once.function({}, frame);
    add_callback(once, kFlashBridgeFrame);
    once.function({"n"}, variable);
    add_callback(once, kFlashBridgeVariable);

    A all;
    all.get("_global", {"vt_bridge"});
    all.unless(once);
    all.b.push_back(0);  // end of actions
    return all.b;
}

std::vector<uint8_t> flash_bridge_movie() {
    // A 0 x 0 frame (one-bit fields), 12 frames per second, one frame.
    const std::vector<uint8_t> tag = do_action_tag(flash_bridge_actions());
    std::vector<uint8_t> m;
    m.reserve(14 + 6 + tag.size() + 4);
    m.assign({'F', 'W', 'S', 8, 0, 0, 0, 0, 0x08, 0x00, 0, 12, 1, 0});
    m.insert(m.end(), {uint8_t(kTagFileAttributes << 6 | 4), uint8_t(kTagFileAttributes >> 2), 0, 0, 0, 0});
    m.insert(m.end(), tag.begin(), tag.end());
    m.insert(m.end(), {0x40, 0x00, 0x00, 0x00});  // show frame, end
    put_u32(m.data() + 4, uint32_t(m.size()));
    return m;
}

std::vector<uint8_t> flash_bridge_loader_actions() {
    using A = Actions;
    A load;
    load.get("_level0");
    load.push({A::str("vt_bridge_level"), A::num(1)});
    load.op(A::kSetMember);
    load.get_url("data:application/x-shockwave-flash;base64," + base64(flash_bridge_movie()), "_level31");
    A all;
    all.get("_level0", {"vt_bridge_level"});
    all.unless(load);
    all.b.push_back(0);
    return all.b;
}

bool prepare_flash_movie(std::span<const uint8_t> file, std::vector<uint8_t>& movie, FlashBridge& bridge,
                         std::string& why) {
    ByteReader header(file);
    const uint8_t s0 = header.u8(), s1 = header.u8(), s2 = header.u8(), version = header.u8();
    const uint32_t declared = header.u32();
    if (!header.ok() || s1 != 'W' || s2 != 'S' || (s0 != 'F' && s0 != 'C' && s0 != 'Z')) {
        why = "not a Flash movie";
        return false;
    }
    // The length counts the eight bytes of this header, in every kind of movie.
    if (declared < 8 || declared - 8 > kMaxFlashMovieSize) {
        why = "the movie's length is out of range";
        return false;
    }
    if (version == 0 || version > kMaxFlashVersion) {
        why = "the movie's version is out of range";
        return false;
    }
    if (s0 == 'Z') {
        movie.assign(file.begin(), file.end());
        bridge = FlashBridge::lzma;
        return true;
    }
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> body = file.subspan(8);
    if (s0 == 'C') {
        if (!inflate_body(body, declared - 8, inflated, why)) return false;
        body = inflated;
    } else if (body.size() > kMaxFlashMovieSize) {
        why = "the movie's length is out of range";
        return false;
    }

    // The frame rectangle: five bits of field width, then four fields, to a whole byte.
    ByteReader r(body);
    const uint32_t field_bits = uint32_t(r.u8()) >> 3;
    r.seek((5 + 4 * field_bits + 7) / 8);
    r.u16();  // frame rate
    r.u16();  // frame count
    if (!r.ok()) {
        why = "the movie's header is cut short";
        return false;
    }
    size_t insert_at = r.pos();
    bool as3 = false;
    bool first = true;
    while (!r.at_end()) {
        const uint16_t code_and_length = r.u16();
        uint32_t length = code_and_length & 63;
        if (length == 63) length = r.u32();
        r.skip(length);
        if (!r.ok()) {
            why = "a tag runs past the end of the movie";
            return false;
        }
        const uint16_t code = code_and_length >> 6;
        if (first && code == kTagFileAttributes) {
            as3 = length > 0 && (body[r.pos() - length] & kFileAttributesAs3) != 0;
            insert_at = r.pos();
        }
        first = false;
        if (code == kTagEnd) break;
    }

    if (as3 || version < 5) {
        movie.assign(file.begin(), file.end());
        bridge = as3 ? FlashBridge::as3 : FlashBridge::old;
        return true;
    }
    // Before version 8 a movie has no ExternalInterface: it loads a version-8 movie of the
    // bridge into a level of its own, which answers for level 0.
    const std::vector<uint8_t> tag = do_action_tag(version >= 8 ? flash_bridge_actions() : flash_bridge_loader_actions());

    movie.clear();
    movie.reserve(8 + body.size() + tag.size());
    movie.insert(movie.end(), {'F', 'W', 'S', version, 0, 0, 0, 0});
    movie.insert(movie.end(), body.begin(), body.begin() + long(insert_at));
    movie.insert(movie.end(), tag.begin(), tag.end());
    movie.insert(movie.end(), body.begin() + long(insert_at), body.end());
    put_u32(movie.data() + 4, uint32_t(movie.size()));
    bridge = FlashBridge::added;
    return true;
}

}  // namespace vantox
