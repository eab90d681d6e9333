#pragma once
// Readies a Flash movie's bytes for the player: a compressed ("CWS") movie is inflated, and a
// movie that can run one gets a small piece of ActionScript 1 in frame 1 that registers the
// callbacks the queries need (current frame, whether the frame number moves, a root variable
// by name) with ExternalInterface, once, however often frame 1 runs again. The bytes come from
// the game and are checked at every read: a malformed movie is refused with the reason.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantox {

enum class FlashBridge : uint8_t {
    added,
    as3,        // ActionScript 3: the callbacks cannot be added from ActionScript 1
    old,        // before version 5: no ActionScript to run it
    lzma,       // "ZWS": passed on as it is
};

// The largest movie body taken, inflated.
inline constexpr uint32_t kMaxFlashMovieSize = 256u << 20;

// The newest version a movie may carry: players write versions in the forties and fifties, and
// one far beyond them is a damaged header.
inline constexpr uint8_t kMaxFlashVersion = 99;

// Callback names the bridge registers.
inline constexpr const char* kFlashBridgePlaying = "vt_playing";
inline constexpr const char* kFlashBridgeFrame = "vt_frame";
inline constexpr const char* kFlashBridgeVariable = "vt_get";

// false, with why, when the bytes are no movie or a malformed one; otherwise movie holds what
// the player gets and bridge says whether the callbacks are in it.
bool prepare_flash_movie(std::span<const uint8_t> file, std::vector<uint8_t>& movie, FlashBridge& bridge,
                         std::string& why);

// The ActionScript of the bridge, without its tag header; for movies before version 8 (which
// have no ExternalInterface), the actions that load the version-8 movie of the bridge into a
// level of its own, as a data URL.
std::vector<uint8_t> flash_bridge_actions();
std::vector<uint8_t> flash_bridge_loader_actions();
std::vector<uint8_t> flash_bridge_movie();

}  // namespace vantox
