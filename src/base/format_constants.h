#pragma once
// Layouts and constants of the files a game is made of. The engine reads them and the
// game-data builder (tools/builder) writes them; both take their numbers from here so the two
// cannot drift apart. One section per family of files.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantox::formats {

// --- Settings: vtcfg.dat and vtbin\vtcfg.vbn -------------------------------------------------

// The player's settings: 32 little-endian u32 values in the executable's folder.
inline constexpr const char* kEngineSettingsFile = "vtcfg.dat";
inline constexpr int kEngineSettingsValueCount = 32;
namespace engine_settings {
inline constexpr int kMovieBackend = 0;     // 0 MCI, 1 DirectShow
inline constexpr int kSseAllowed = 2;       // 0/1
inline constexpr int kSse2Allowed = 3;      // 0/1
inline constexpr int kWorkerCores = 4;      // 0: at most one render worker
inline constexpr int kKeepDesktopMode = 6;  // 0 change the mode for full screen, 1 keep it
inline constexpr int kOutputMode = 7;       // 0 fit, 1 cover, 2 stretch, 3 game size
inline constexpr int kDrawing = 8;          // 0..3: render level 3..0, Direct3D on for 0 and 1
inline constexpr int kCaptionDoubleClick = 9;
inline constexpr int kSystemVariable69 = 10;
}  // namespace engine_settings

// The project's settings, compiled from the project.
inline constexpr const char* kProjectSettingsFile = "vtbin\\vtcfg.vbn";
namespace project_settings {
inline constexpr uint32_t kWidth = 16;
inline constexpr uint32_t kHeight = 20;
inline constexpr uint32_t kVisible = 24;
inline constexpr uint32_t kImageOrder = 28;  // 8 bytes, the first 4 used
inline constexpr uint32_t kImageOrderSize = 8;
inline constexpr uint32_t kSoundOrder = 36;  // 4 bytes, the first 2 used
inline constexpr uint32_t kSoundOrderSize = 4;
inline constexpr uint32_t kTickMode = 40;
inline constexpr uint32_t kDebug = 44;
inline constexpr uint32_t kSound = 48;
inline constexpr uint32_t kResizable = 52;
inline constexpr uint32_t kFrameStyle = 56;
inline constexpr uint32_t kCaptionLength = 64;  // u16
inline constexpr uint32_t kCaption = 66;        // Shift-JIS, no terminator
inline constexpr uint32_t kMaxCaptionLength = 128;
// The values the engine accepts, each a u32 of the file; width and height both 0 (window 0 the
// desktop's size) pass as a pair. The builder refuses a source outside them.
struct ValueRange {
    const char* key;  // in the [project] section of a game source
    uint32_t offset;
    uint32_t min;
    uint32_t max;
};
inline constexpr ValueRange kRanges[] = {
    {"width", kWidth, 128, 8192}, {"height", kHeight, 16, 8192}, {"tick_mode", kTickMode, 0, 1}};
// The first range a file's values leave, or null; value reads the u32 at an offset.
template <class Read>
constexpr const ValueRange* value_out_of_range(Read value) {
    bool desktop_size = value(kWidth) == 0 && value(kHeight) == 0;
    for (const ValueRange& r : kRanges) {
        bool side = r.offset == kWidth || r.offset == kHeight;
        if (!(side && desktop_size) && (value(r.offset) < r.min || value(r.offset) > r.max)) return &r;
    }
    return nullptr;
}
}  // namespace project_settings

// --- Error texts: vtbin\vte.vbn ---------------------------------------------------------------

// 8 bytes not interpreted, u32 entry count, 4 bytes not interpreted, then entries back to back:
// u32 code and a NUL-terminated Shift-JIS text.
inline constexpr const char* kErrorTextsFile = "vtbin\\vte.vbn";
inline constexpr uint32_t kErrorTextCountOffset = 8;
inline constexpr uint32_t kErrorTextEntriesOffset = 16;
inline constexpr uint32_t kMaxErrorTexts = 256;

// --- Packs (.vpf), update packs and the executable trailer ------------------------------------

inline constexpr uint8_t kPackMagic[4] = {'V', 'P', 'F', 0};
inline constexpr uint32_t kPackVersion = 450;         // written by the builder
inline constexpr uint32_t kPackOldestVersion = 234;   // older packs are refused
inline constexpr uint32_t kPackHeaderSize = 32;       // the index follows at this position
inline constexpr uint32_t kPackEntryFixedSize = 23;   // an index entry is this plus its name
inline constexpr uint32_t kPackEntryDataHeaderSize = 17;  // compression .. Adler-32
inline constexpr int kMaxPacks = 100;
inline constexpr int64_t kMaxPackEntries = 100000;
inline constexpr int kMaxScanFolders = 1000;
inline constexpr int kMaxScanDepth = 32;
inline constexpr uint8_t kPackStored = 0;
inline constexpr uint8_t kPackZlib = 1;
// Repair records: one XOR parity block over the entry's 1024-byte blocks.
inline constexpr uint32_t kRepairBlockSize = 1024;

// Pairs of name lengths swapped in the name-length table. The table is the identity with these
// swapped, so it is its own inverse; a length n is stored as 255 - table[n].
inline constexpr uint8_t kNameLengthSwaps[][2] = {
    {1, 200}, {3, 77},  {5, 130}, {8, 41},  {12, 99},  {17, 250}, {22, 64},
    {27, 180}, {33, 111}, {46, 158}, {53, 221}, {70, 143}, {88, 196}, {120, 240},
};

// The whole table: the identity with the pairs above swapped.
constexpr std::array<uint8_t, 256> name_length_table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    for (const auto& pair : kNameLengthSwaps) {
        uint8_t t = table[pair[0]];
        table[pair[0]] = table[pair[1]];
        table[pair[1]] = t;
    }
    return table;
}

inline constexpr uint8_t kExeTrailerMagic[4] = {'V', 'T', 'E', 'R'};
inline constexpr uint32_t kExeTrailerSize = 16;  // magic, pack offset, preview size, unused

// --- Compiled data: vtc, vtt, vtt_list, vtl, vtv and the scripts vtt%05d -----------------------

inline constexpr const char* kCommandListFile = "vtbin\\vtc.vbn";
inline constexpr const char* kVariableTableFile = "vtbin\\vtt.vbn";
inline constexpr const char* kScriptListFile = "vtbin\\vtt_list.vbn";
inline constexpr const char* kLabelTableFile = "vtbin\\vtl.vbn";
inline constexpr const char* kVariableDefsFile = "vtbin\\vtv.vbn";
inline constexpr const char* kScriptFileFormat = "vtbin\\vtt%05d.vbn";
inline constexpr int kCommandCodes = 101;        // codes 0..100
inline constexpr uint8_t kMovieCommandCode = 56;
inline constexpr int kErrnoTextCount = 37;       // after the command records in vtc.vbn
inline constexpr int kKeyCodeMapSize = 256;
inline constexpr uint32_t kVariableTableVersion = 450;
inline constexpr int kLabelBuckets = 256;
inline constexpr uint32_t kLabelRecordsOffset = 12 + 4 * kLabelBuckets;
inline constexpr uint32_t kScriptHeaderSize = 32;
inline constexpr uint32_t kInstructionSize = 4;
inline constexpr uint32_t kArgumentRecordSize = 12;
inline constexpr int kMaxArgumentIds = 96;       // argument ids 0..95
inline constexpr const char* kStartLabel = "SYSTEM_START";  // where the task SYSTEM starts the game
inline constexpr uint32_t kResolvedLabelFlag = 0x10000000;  // jump record: label index + this
// The four sections of a script file are XORed with the CRC-32 of this text, most significant
// byte first. A fixed part of the format shared with the compiler, not a secret.
inline constexpr const char* kScriptKeyText = "vantox script sections";

// --- Image archives of paired JPEG images ----------------------------------------------------
// Header: 8 bytes unread, u32 image count, u32 alpha flag, three u32 header values, 4 bytes
// unread; then u32 tables of n stream offsets, n colour sizes and n alpha sizes. Every byte of
// a stream is XORed with the pattern entry of its position in that stream modulo 16.
constexpr uint32_t kArchiveHeaderSize = 32;
constexpr uint32_t kArchiveCountOffset = 8;
constexpr uint8_t kArchiveScramble[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x6B, 0xD0,
                                          0x3C, 0x91, 0xE7, 0x42, 0xB8, 0x0D, 0x76, 0xAF};
// Scrambles and unscrambles alike.
inline void xor_archive_stream(uint8_t* stream, uint64_t size) {
    for (uint64_t i = 0; i < size; ++i) stream[i] ^= kArchiveScramble[i & 15];
}

// --- Save files --------------------------------------------------------------------------------
// Header: magic, u32 version, u32 record count, u32 slot count, then the slot table (u32 file
// offset of each slot's record, 0 for an empty slot), then the records back to back. A record:
// u32 slot, u8 kind, u8 1, u8 0, u8 0, u32 compressed size, u32 blob size, the zlib stream.
inline constexpr uint8_t kSaveMagic[4] = {'V', 'T', 'S', 'D'};
inline constexpr uint32_t kSaveVersion = 192;
inline constexpr uint32_t kSaveSlots = 1024;
inline constexpr uint32_t kSaveCountOffset = 8;
inline constexpr uint32_t kSaveTableOffset = 16;
inline constexpr uint32_t kSaveRecordsOffset = kSaveTableOffset + 4 * kSaveSlots;  // 4112
inline constexpr uint32_t kSaveRecordHeaderSize = 16;
inline constexpr uint8_t kSaveKindVariable = 0;
inline constexpr uint8_t kSaveKindImage = 1;
inline constexpr int kSaveCompressionLevel = 1;
inline constexpr const char* kSaveFolder = "save\\";
inline constexpr const char* kSaveExtension = ".sd";
inline constexpr size_t kSaveNameMax = 32;  // bytes before the extension
// Variable blob: u32 type (1 int64, 2 double, 3 text), u32 dimension count, u32 per dimension,
// u32 data size, data (8 bytes per number; per text a u32 length and its bytes).
inline constexpr uint32_t kSaveMaxDimensions = 8;
inline constexpr uint32_t kSaveMaxDataSize = 40000000;
// Image blob: u32 stored layer size, u32 pixel bytes, the stored layer record, BGRA pixels.
inline constexpr uint32_t kStoredLayerSize = 1520;
inline constexpr uint32_t kImageBlobHeaderSize = 8;
// Offsets in the stored layer record (pointers are stored as 0 and never read back).
namespace stored_layer {
inline constexpr uint32_t kIsScreenLayer = 0, kIsMessageLayer = 1, kChangeCount = 4;
inline constexpr uint32_t kPresentDirty = 8, kUpdateRect = 40;  // 4 x i64 each
inline constexpr uint32_t kNeedsComposite = 72, kWholeDirty = 73, kMaskPath = 76, kRefCount = 80;
inline constexpr uint32_t kX = 88, kY = 96, kWidth = 104, kHeight = 108;
inline constexpr uint32_t kOpacity = 112, kMaskProgress = 114, kMaskSoftness = 116;
inline constexpr uint32_t kHasAlpha = 118, kBlendMode = 119, kVisible = 121, kPixels = 128;
inline constexpr uint32_t kChanged = 137, kKeepBuffer = 138, kGifFrames = 140, kSkipComposite = 144;
inline constexpr uint32_t kTextureState = 145, kTileColumns = 146, kTileRows = 147;
inline constexpr uint32_t kTilingValues = 148;  // 2 x u32
inline constexpr uint32_t kTileWidths = 156, kTileHeights = 284;  // 32 x u32 each
inline constexpr uint32_t kDrawParams = 416;    // 4 x i64
inline constexpr uint32_t kSpriteParams = 448;  // 2 x i64
inline constexpr uint32_t kFloatAttrs = 464;    // 3 x f32
inline constexpr uint32_t kLevelAttr = 476, kColourAttr = 480, kByteAttr = 484, kAuxPath = 488;
inline constexpr uint32_t kDrawLevel = 492, kTextures = 496;  // 256 x u32
}  // namespace stored_layer

}  // namespace vantox::formats
