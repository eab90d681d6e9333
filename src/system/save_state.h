#pragma once
// The save files' state: what is staged for the next write, and where save folders live.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unset_allocator.h"

namespace vantox {

// zlib writes a staged record straight into its buffer, which is therefore not filled first.
using SaveBuffer = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

struct SaveStaging {
    // Slot s (1..1024) at index s - 1: its record without the slot number; empty when not
    // staged.
    std::array<SaveBuffer, 1024> staged;
    // The text of the last failed creation whose error number had one; a number past the
    // table keeps it.
    std::string last_errno_text;
    // The host folder saves are kept below (empty: the current folder), chosen on first use.
    bool location_chosen = false;
    std::string location;
};

}  // namespace vantox
