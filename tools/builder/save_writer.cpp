/*
 * Turns the [saves] section of a game source into save files, and turns save files back into text.
 * build_saves_section groups record lines under each file line. parse_record_line makes each line
 * into a slot, a kind and an uncompressed blob through the int, double, text and image blob
 * writers. write_save_file lays a header and slot table before the records, each zlib-compressed.
 * dump_save_file walks the records one after another, checks each against the slot table, inflates
 * it and hands the blob to describe_blob, so both sides here must keep the same header, record and
 * blob layout.
 */
#include "builder/save_writer.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <sstream>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "base/sjis.h"

namespace vantox::builder {

namespace f = formats;

namespace {

// Appends v in put_u32's byte order; u64 below writes the low 32 bits first, then the high 32.
void u32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    put_u32(b, v);
    out.insert(out.end(), b, b + 4);
}

void u64(std::vector<uint8_t>& out, uint64_t v) {
    u32(out, uint32_t(v));
    u32(out, uint32_t(v >> 32));
}

// Every variable blob starts with its type code (1 int, 2 double, 3 text, as describe_blob names
// them), the number of dimensions and each dimension, with no dimension for a single element.
std::vector<uint8_t> blob_head(uint32_t type, const std::vector<uint32_t>& dims) {
    std::vector<uint8_t> b;
    u32(b, type);
    u32(b, uint32_t(dims.size()));
    for (uint32_t d : dims) u32(b, d);
    return b;
}

}  // namespace

// The payload size comes before the values: int[2,3] with six values gives a 16-byte head, the
// size 48, then 48 bytes of 64-bit values.
std::vector<uint8_t> int_blob(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values) {
    std::vector<uint8_t> b = blob_head(1, dims);
    u32(b, uint32_t(8 * values.size()));
    for (int64_t v : values) u64(b, uint64_t(v));
    return b;
}

std::vector<uint8_t> double_blob(const std::vector<uint32_t>& dims, const std::vector<double>& values) {
    std::vector<uint8_t> b = blob_head(2, dims);
    u32(b, uint32_t(8 * values.size()));
    // The double's bits are stored as they stand, so NaN payloads and negative zero come back
    // unchanged.
    for (double v : values) u64(b, std::bit_cast<uint64_t>(v));
    return b;
}

std::vector<uint8_t> text_blob(const std::vector<uint32_t>& dims, const std::vector<std::string>& texts) {
    std::vector<uint8_t> b = blob_head(3, dims);
    // The size counts a 4-byte length before each text: the texts "ab" and an empty one give
    // 4+2+4+0 = 10.
    uint32_t size = 0;
    for (const std::string& t : texts) size += 4 + uint32_t(t.size());
    u32(b, size);
    for (const std::string& t : texts) {
        u32(b, uint32_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

std::vector<uint8_t> image_blob(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    namespace o = f::stored_layer;
    std::vector<uint8_t> b;
    // Two sizes come first, the stored record's and the pixel bytes' (4 per pixel), so a reader
    // can step over the record to the pixels.
    u32(b, f::kStoredLayerSize);
    u32(b, uint32_t(pixels.size() * 4));
    size_t record = b.size();
    // The record starts all zero, so the fields not set below (position, blend mode, alpha flag,
    // mask softness) read as 0.
    b.resize(record + f::kStoredLayerSize);
    uint8_t* r = b.data() + record;
    // The record's fields are written through r before any pixel is appended, because appending
    // can reallocate b and leave r pointing at freed memory.
    put_u32(r + o::kWidth, uint32_t(width));
    put_u32(r + o::kHeight, uint32_t(height));
    put_u16(r + o::kOpacity, 256);
    put_u16(r + o::kMaskProgress, 256);
    r[o::kVisible] = 1;
    put_u64(r + o::kRefCount, 1);
    put_u32(r + o::kLevelAttr, 128);
    put_u32(r + o::kColourAttr, 0x808080);
    for (uint32_t p : pixels) u32(b, p);
    return b;
}

std::vector<uint8_t> write_save_file(const std::vector<SaveRecordSource>& records) {
    // The header and slot table fill the first kSaveRecordsOffset bytes, zeroed, so a slot that
    // gets no record keeps table entry 0.
    std::vector<uint8_t> out(f::kSaveRecordsOffset, 0);
    std::memcpy(out.data(), f::kSaveMagic, 4);
    put_u32(out.data() + 4, f::kSaveVersion);
    // The record count includes records whose slot lies outside the table.
    put_u32(out.data() + f::kSaveCountOffset, uint32_t(records.size()));
    put_u32(out.data() + f::kSaveCountOffset + 4, f::kSaveSlots);
    for (const SaveRecordSource& r : records) {
        // Entry slot-1 takes the offset where this record starts. A slot outside 1..kSaveSlots
        // still gets its record but no entry, and a slot given twice ends up pointing at its later
        // record.
        if (r.slot >= 1 && r.slot <= f::kSaveSlots)
            put_u32(out.data() + f::kSaveTableOffset + 4 * (r.slot - 1), uint32_t(out.size()));
        // compressBound sizes the buffer for the worst case; compress2 then lowers c to the
        // stream's real length, which is what is stored and copied.
        uLongf c = compressBound(uLong(r.blob.size()));
        std::vector<uint8_t> stream(c);
        compress2(stream.data(), &c, r.blob.data(), uLong(r.blob.size()), f::kSaveCompressionLevel);
        // Record header: slot, kind, a byte 1, two zero bytes, compressed size, uncompressed size.
        // dump_save_file steps over it by kSaveRecordHeaderSize, so the two must agree.
        u32(out, r.slot);
        out.push_back(r.kind);
        out.push_back(1);
        out.push_back(0);
        out.push_back(0);
        u32(out, uint32_t(c));
        u32(out, uint32_t(r.blob.size()));
        out.insert(out.end(), stream.begin(), stream.begin() + ptrdiff_t(c));
    }
    return out;
}

namespace {

// Shows a Shift-JIS text as a quoted UTF-8 one, the way a record line writes it: a quote or
// backslash gets a backslash before it, and a new line shows as \n.
std::string quoted(std::string_view sjis) {
    std::string out = "\"";
    for (char ch : sjis_to_utf8(sjis)) {
        if (ch == '"' || ch == '\\') out += '\\';
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        out += ch;
    }
    return out + "\"";
}

// One blob as its source line would give it; false when it is malformed.
bool describe_blob(uint8_t kind, std::span<const uint8_t> blob, std::ostringstream& o) {
    // An image blob holds the stored-record size, the pixel byte count, the record and the pixels;
    // any other kind is read as a variable blob.
    ByteReader r(blob);
    if (kind == f::kSaveKindImage) {
        namespace s = f::stored_layer;
        uint32_t stored = r.u32(), p = r.u32();
        // Only a record of the expected size is taken, so a damaged size field cannot make the
        // reader take a wrong span. The comma form writes the reason and then returns false, and
        // the caller adds the new line.
        std::span<const uint8_t> rec = r.bytes(stored == f::kStoredLayerSize ? stored : 0);
        if (!r.ok() || stored != f::kStoredLayerSize) return o << "image with a stored record of " << stored << " bytes", false;
        ByteReader l(rec);
        // Each field is read at its offset through l, which holds exactly kStoredLayerSize bytes
        // here.
        auto at32 = [&](uint32_t off) { l.seek(off); return int32_t(l.u32()); };
        auto at16 = [&](uint32_t off) { l.seek(off); return int16_t(l.u16()); };
        auto at64 = [&](uint32_t off) { l.seek(off); return int64_t(l.u64()); };
        int32_t w = at32(s::kWidth), h = at32(s::kHeight);
        o << "image " << w << "x" << h << " (x " << at64(s::kX) << ", y " << at64(s::kY) << ", opacity "
          << at16(s::kOpacity) << ", blend " << int(rec[s::kBlendMode]) << ", visible " << int(rec[s::kVisible])
          << ", alpha " << int(rec[s::kHasAlpha]) << ", mask progress " << at16(s::kMaskProgress) << ", softness "
          << at16(s::kMaskSoftness) << ")";
        std::span<const uint8_t> px = r.bytes(p);
        if (!r.ok()) return o << " pixels past the blob", false;
        char hex[12];
        // At most 16 pixels (64 bytes) print in hex. A longer image adds its pixel count: 100
        // pixels print 16, then " ... (100 pixels)".
        for (size_t i = 0; i + 4 <= px.size() && i < 64; i += 4) {
            std::snprintf(hex, sizeof hex, " %08x", ByteReader(px.data() + i, 4).u32());
            o << hex;
        }
        if (px.size() > 64) o << " ... (" << px.size() / 4 << " pixels)";
        return true;
    }
    uint32_t type = r.u32(), n = r.u32();
    const char* names[] = {"?", "int", "double", "text"};
    // An unknown type prints as its number, e.g. "type 7".
    o << (type >= 1 && type <= 3 ? names[type] : "type " + std::to_string(type));
    // Refused before any dimension is read, so a damaged count never drives the dimension loop.
    if (n > f::kSaveMaxDimensions) return o << " with " << n << " dimensions", false;
    // count is the product of the dimensions, 1 with none: int[2,3] has 6 elements.
    uint64_t count = 1;
    if (n) {
        o << "[";
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t d = r.u32();
            count *= d;
            o << (i ? "," : "") << d;
        }
        o << "]";
    }
    // A blob of unknown type is described by its head alone, and counts as malformed only when
    // that head runs past the blob.
    if (type < 1 || type > 3) return r.ok();
    uint32_t size = r.u32();
    std::span<const uint8_t> data = r.bytes(size);
    if (!r.ok()) return o << " data of " << size << " bytes past the blob", false;
    ByteReader d(data);
    // At most 64 elements print. d stops at the data's end, so a size field too short for the
    // elements reports the data ending early.
    for (uint64_t i = 0; i < count && i < 64; ++i) {
        if (type == 3) {
            uint32_t len = d.u32();
            std::span<const uint8_t> t = d.bytes(len);
            if (!d.ok()) return o << " text past the data", false;
            o << " " << quoted(std::string_view(reinterpret_cast<const char*>(t.data()), t.size()));
        } else if (type == 1) {
            int64_t v = d.i64();
            if (!d.ok()) return o << " data ends early", false;
            o << " " << v;
        } else {
            double v = d.f64();
            if (!d.ok()) return o << " data ends early", false;
            o << " " << v;
        }
    }
    if (count > 64) o << " ... (" << count << " elements)";
    return true;
}

}  // namespace

bool dump_save_file(std::span<const uint8_t> bytes, std::string& text) {
    std::ostringstream o;
    ByteReader r(bytes);
    // fail keeps what was written so far, adds the reason and returns false, so text shows how far
    // the read got.
    auto fail = [&](const std::string& why) {
        o << "damaged: " << why << "\n";
        text = o.str();
        return false;
    };
    std::span<const uint8_t> magic = r.bytes(4);
    // r.ok() is tested first, so a file shorter than four bytes is refused before magic is
    // compared.
    if (!r.ok() || std::memcmp(magic.data(), f::kSaveMagic, 4) != 0) return fail("not a save file (magic)");
    uint32_t version = r.u32(), count = r.u32(), slots = r.u32();
    if (!r.ok()) return fail("header cut short");
    o << "VTSD version " << version << ", " << count << " records, " << slots << " slots, " << bytes.size()
      << " bytes\n";
    // The table always has kSaveSlots entries, whatever the header's slot count says.
    std::vector<uint32_t> table(f::kSaveSlots);
    for (uint32_t& t : table) t = r.u32();
    if (!r.ok()) return fail("slot table cut short");
    // A file of another version is still described but is not reported intact.
    bool intact = version == f::kSaveVersion;
    uint64_t pos = f::kSaveRecordsOffset;
    // Records are found by walking from kSaveRecordsOffset, each header giving the length of its
    // stream, not by following the table.
    while (pos < bytes.size()) {
        r.seek(size_t(pos));
        uint32_t slot = r.u32();
        uint8_t kind = r.u8();
        r.skip(3);
        uint32_t c = r.u32(), u = r.u32();
        std::span<const uint8_t> stream = r.bytes(c);
        if (!r.ok()) return fail("record at " + std::to_string(pos) + " runs past the end");
        // A record is current when its slot's table entry points at it; an earlier record of a
        // slot that a later one replaced shows "(not in the table)".
        bool current = slot >= 1 && slot <= f::kSaveSlots && table[slot - 1] == pos;
        o << "slot " << slot << " at " << pos << (current ? "" : " (not in the table)") << ": " << c << " -> " << u
          << " bytes: ";
        // The buffer is sized by the stored uncompressed size, and a stream that inflates to any
        // other size counts as corrupt.
        std::vector<uint8_t> blob(u);
        uLongf got = u;
        // A bad stream or blob marks the file not intact, but the walk goes on, since the record's
        // own header still says where the next one starts.
        if (uncompress(blob.data(), &got, stream.data(), c) != Z_OK || got != u) {
            o << "corrupt stream\n";
            intact = false;
        } else if (!describe_blob(kind, blob, o)) {
            o << "\n";
            intact = false;
        } else {
            o << "\n";
        }
        pos += f::kSaveRecordHeaderSize + uint64_t(c);
    }
    // An entry of 0 is an empty slot; any other entry at or past the file's end is reported.
    for (uint32_t s = 0; s < f::kSaveSlots; ++s)
        if (table[s] && table[s] >= bytes.size()) {
            o << "slot " << s + 1 << ": table points past the end (" << table[s] << ")\n";
            intact = false;
        }
    text = o.str();
    return intact;
}

namespace {

bool parse_record_line(const SourceEntry& line, SaveRecordSource& rec, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(line.line) + ": " + what;
        return false;
    };
    // The key is the slot number, and stoul throws on a key that does not start with digits.
    try {
        rec.slot = uint32_t(std::stoul(line.key));
    } catch (...) {
        return fail("a slot number is expected before '='");
    }
    std::istringstream in(line.value);
    std::string shape;
    in >> shape;
    std::vector<uint32_t> dims;
    // The first word is the shape, e.g. int[2,3]: the type is what precedes '[', and the
    // dimensions are the comma-separated numbers inside. "int" alone has no dimensions and is one
    // element.
    size_t bracket = shape.find('[');
    std::string type = shape.substr(0, bracket);
    if (bracket != std::string::npos) {
        std::string inside = shape.substr(bracket + 1, shape.find(']') - bracket - 1);
        // A dimension that is not a number throws out of stoul; build_saves_section reports it as
        // "a value is not a number".
        std::istringstream ds(inside);
        std::string d;
        while (std::getline(ds, d, ',')) dims.push_back(uint32_t(std::stoul(d)));
    }
    rec.kind = f::kSaveKindVariable;
    if (type == "int" || type == "double") {
        std::vector<int64_t> ints;
        std::vector<double> doubles;
        std::string v;
        // Each further word is one element in storage order; stoll or stod throws on a word that
        // is not a number.
        while (in >> v) {
            if (type == "int")
                ints.push_back(std::stoll(v));
            else
                doubles.push_back(std::stod(v));
        }
        rec.blob = type == "int" ? int_blob(dims, ints) : double_blob(dims, doubles);
        return true;
    }
    if (type == "text") {
        std::vector<std::string> texts;
        // Texts come from what follows the shape word. Each double-quoted run is one text and
        // words outside quotes are ignored. A backslash before a quote keeps the quote, and any
        // other backslash goes on to source_text_to_sjis as it stands, so "\n" reaches it as two
        // bytes.
        std::string rest = line.value.substr(line.value.find(shape) + shape.size());
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '"') continue;
            std::string t;
            for (++i; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '"') ++i;
                t += rest[i];
            }
            texts.push_back(source_text_to_sjis(t));
        }
        rec.blob = text_blob(dims, texts);
        return true;
    }
    if (type == "image") {
        std::string size;
        in >> size;
        // The size word is WIDTHxHEIGHT, e.g. 2x1, and stoi throws on a side that is not a number.
        size_t x = size.find('x');
        if (x == std::string::npos) return fail("image WIDTHxHEIGHT expected");
        int32_t w = std::stoi(size.substr(0, x)), h = std::stoi(size.substr(x + 1));
        std::vector<uint32_t> pixels;
        std::string p;
        while (in >> p) pixels.push_back(uint32_t(std::stoul(p, nullptr, 16)));
        // Pixels are hex AARRGGBB words and must number exactly width*height, computed in 64 bits:
        // 2x1 needs two.
        if (int64_t(pixels.size()) != int64_t(w) * h) return fail("an image needs width x height pixels");
        rec.kind = f::kSaveKindImage;
        rec.blob = image_blob(w, h, pixels);
        return true;
    }
    return fail("unknown record kind '" + type + "'");
}

}  // namespace

bool build_saves_section(const SourceSection& section, BuildOutput& out, std::string& error) {
    std::string file;
    std::vector<SaveRecordSource> records;
    // flush writes the records gathered so far under the current name, replacing an earlier file
    // of that name. It empties the list on every call, so records never carry over into the next
    // file.
    auto flush = [&] {
        if (!file.empty()) out[file] = write_save_file(records);
        records.clear();
    };
    for (const SourceEntry& line : section.entries) {
        if (line.key == "file") {
            flush();
            // The output name is Shift-JIS, with '/' turned into '\' and then passed through
            // sjis_lowercase.
            file = utf8_to_sjis(line.value);
            for (char& ch : file)
                if (ch == '/') ch = '\\';
            sjis_lowercase(file);
            continue;
        }
        if (file.empty()) {
            error = "line " + std::to_string(line.line) + ": \"file = NAME\" must come first";
            return false;
        }
        SaveRecordSource rec;
        // Any exception thrown by parse_record_line's number parsing refuses the line with its
        // line number.
        try {
            if (!parse_record_line(line, rec, error)) return false;
        } catch (...) {
            error = "line " + std::to_string(line.line) + ": a value is not a number";
            return false;
        }
        records.push_back(std::move(rec));
    }
    // The last file has no later file line to flush it, so it is written here.
    flush();
    return true;
}

}  // namespace vantox::builder
