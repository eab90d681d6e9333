#pragma once
// The shared-memory hand-over between the engine and the script compiler, as both sides write
// it (all numbers little-endian).
//
// The first block, 512 bytes:
//     0   u32  compiler: 1 once compiling has finished and the second block may be made
//     4   u32  engine: 1 once the second block exists and is cleared
//     12  i8   compiler: result, 1 success
//     16  u32  compiler: number of compiled files
//     20  u32  compiler: size of the second block (0 is made as 16)
//     128 u32  engine: protocol version 450
//     132 text engine: its folder; the compiler replaces it with the project's working folder,
//              NUL-terminated within the block (host path, UTF-8), or, when its result is not
//              success, with its message (UTF-8, e.g. "game.vts: line 13: ...")
// The second block holds the compiled files back to back, each as u32 name length (with the
// terminating NUL), the name (Shift-JIS game name), u32 data size and the data.

#include <cstddef>
#include <cstdint>

namespace vantox::link {

inline constexpr const char* kFirstBlockName = "VANTOLCompilerFileMapObject";
inline constexpr const char* kSecondBlockName = "VANTOLCompilerFileMapObject2";
inline constexpr size_t kFirstBlockSize = 512;
inline constexpr size_t kCompilerDone = 0;
inline constexpr size_t kEngineReady = 4;
inline constexpr size_t kResult = 12;
inline constexpr size_t kFileCount = 16;
inline constexpr size_t kSecondBlockSize = 20;
inline constexpr size_t kVersion = 128;
inline constexpr size_t kFolderText = 132;
inline constexpr uint32_t kProtocolVersion = 450;
inline constexpr uint32_t kEmptySecondBlockSize = 16;
// The fewest bytes a file record of the second block takes: both lengths and a one-letter name
// with its terminator.
inline constexpr uint32_t kSmallestFileRecord = 10;
// The compiler's path in a game folder and the argument it is started with.
inline constexpr const char* kCompilerPath = "system\\ZEVid\\ZEVid";
inline constexpr const char* kCompilerArgument = "vt";

}  // namespace vantox::link
