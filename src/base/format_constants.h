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

// --- Image archives of paired JPEG images ----------------------------------------------------

// --- Save files --------------------------------------------------------------------------------

}  // namespace vantox::formats
