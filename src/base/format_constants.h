#pragma once
// Layouts and constants of the files a game is made of. The engine reads them and the
// game-data builder (tools/builder) writes them; both take their numbers from here so the two
// cannot drift apart. One section per family of files.

#include <cstdint>

namespace vantox::formats {

// --- Settings: vtcfg.dat and vtbin\vtcfg.vbn -------------------------------------------------

// --- Error texts: vtbin\vte.vbn ---------------------------------------------------------------

// --- Packs (.vpf), update packs and the executable trailer ------------------------------------

// --- Compiled data: vtc, vtt, vtt_list, vtl, vtv and the scripts vtt%05d -----------------------

inline constexpr const char* kCommandListFile = "vtbin\\vtc.vbn";
inline constexpr const char* kVariableTableFile = "vtbin\\vtt.vbn";
inline constexpr const char* kScriptListFile = "vtbin\\vtt_list.vbn";
inline constexpr const char* kLabelTableFile = "vtbin\\vtl.vbn";
inline constexpr const char* kVariableDefsFile = "vtbin\\vtv.vbn";
inline constexpr const char* kScriptFileFormat = "vtbin\\vtt%05d.vbn";
inline constexpr int kCommandCodes = 101;        // codes 0..100
inline constexpr int kErrnoTextCount = 37;       // after the command records in vtc.vbn
inline constexpr int kKeyCodeMapSize = 256;
inline constexpr uint32_t kVariableTableVersion = 450;
inline constexpr int kLabelBuckets = 256;
inline constexpr uint32_t kLabelRecordsOffset = 12 + 4 * kLabelBuckets;
inline constexpr uint32_t kScriptHeaderSize = 32;
inline constexpr uint32_t kInstructionSize = 4;
inline constexpr uint32_t kArgumentRecordSize = 12;
inline constexpr int kMaxArgumentIds = 96;       // argument ids 0..95
inline constexpr uint32_t kResolvedLabelFlag = 0x10000000;  // jump record: label index + this
// The four sections of a script file are XORed with the CRC-32 of this text, most significant
// byte first. A fixed part of the format shared with the compiler, not a secret.
inline constexpr const char* kScriptKeyText = "vantox script sections";

// --- Image archives of paired JPEG images ----------------------------------------------------

// --- Save files --------------------------------------------------------------------------------

}  // namespace vantox::formats
