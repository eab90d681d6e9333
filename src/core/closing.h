#pragma once
// The one way the engine is asked to close: every setter of closing_flag names its reason, so a
// reader finds why the engine stops in one place. The flag itself stays for those who read it.

#include <cstdint>

namespace vantox {

struct Engine;

enum class CloseReason : uint8_t {
    FatalReport,            // a report with the fatal flag, or a fatal box
    OutOfMemory,            // the evaluator found no text buffer
    StartFailed,            // a step of the start failed
    Shutdown,               // the engine is being taken down
    QuitRequested,          // the quit was asked for (the script or the host)
    QuitFromOutside,        // a close sent from outside while the frame thread runs
    QuitSignalUntaken,      // the system asked to end and the frame did not come back to take it
    QuitQuestionAnswered,   // "yes" to the quit question of window 0
    WindowClosed,           // window 0 closed in the mode that quits at once
    ProgramEndCommand,      // the script's end-program command
    DebugCornerAnswered,    // "yes" to the debug corner's question
    LayerMaskSizeMismatch,  // a mask layer of another size than its layer (after its box)
    LayerImageLoadFailed,   // a layer's image could not be loaded
};

void request_close(Engine& e, CloseReason why);

}  // namespace vantox
