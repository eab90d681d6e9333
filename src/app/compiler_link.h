#pragma once
// Development mode: without release data the engine starts the script compiler
// (system\ZEVid\ZEVid in the game folder), waits for it, and takes the compiled project and
// the project's working folder from two shared-memory blocks (base/compiler_link_format.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/state.h"

namespace vantox {

struct Engine;

// 0 compiled, go on; 1 stop (compiler missing, not started, ended early, reported a failed
// compile); -1 stop after a communication failure (a block could not be made, the compiler did
// not end in time, or what came back is malformed or too large). Every stop but the missing
// compiler's licence notice says why in a message box (with the compiler's own message for a
// failed compile) and makes the process exit with a failure. The compiler has ended and both
// blocks are gone whatever the result.
int run_script_compiler(Engine& e);

// The second block's records, count of them; false when one runs past the block or a name is
// empty or not terminated by its only NUL. Bytes after the last record are padding.
bool read_compiler_files(std::span<const uint8_t> block, uint32_t count, std::vector<CompilerFile>& out);
// The working folder text of the first block; false when it is empty or has no terminator
// within the block.
bool read_working_folder(std::span<const uint8_t> first_block, std::string& host_folder);

}  // namespace vantox
