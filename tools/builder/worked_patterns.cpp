#include "builder/worked_patterns.h"

namespace vantox::builder {

namespace {

constexpr const char* kClickRoutine = R"(var bx int
var by int
var bw int
var bh int
label CLICKED                # text1: a layer of window 0; $38[1] is 1 on a click on it
layerinfo path = $36[1]; x = 1; result = bx
layerinfo path = $36[1]; y = 1; result = by
layerinfo path = $36[1]; width = 1; result = bw
layerinfo path = $36[1]; height = 1; result = bh
return int1 = $92[1] == 1 && $81 >= bx && $81 < bx + bw && $86 >= by && $86 < by + bh
label WAIT_CLICK             # comes back after a click anywhere, from the next frame on
loop count = -1; end -> WAIT_NEXT
wait frames = 1
if condition = $92[1] == 1; next @ 0; end -> NO_CLICK
break
label NO_CLICK
endif
label WAIT_NEXT
endloop
return
)";

}  // namespace

const char* click_routine() { return kClickRoutine; }

std::string pattern_scripts(const WorkedPattern& p) {
    return std::string(p.source) + (p.uses_click_routine ? kClickRoutine : "");
}

std::span<const WorkedPattern> worked_patterns() {
    static const std::vector<WorkedPattern> patterns = {
        {"A clickable button",
         "A button is a layer; the routine `CLICKED` tests a click on it. `$92[1]` counts the frames the "
         "left button is held, 1 on the frame of the press; `$81` and `$86` are the mouse's x and y in "
         "window 0, in game pixels; `layerinfo` gives the layer's place (relative to its group: here "
         "window 0's screen) and size. The loop asks once a frame until the button is clicked.",
         R"(var clicked int
script 0 main.txt
label SYSTEM_START
layer path = "ok"; image = "button"; order = 10; x = 220; y = 300
loop count = -1; end -> NEXT_FRAME
gosub label = "CLICKED"; text1 = "ok"
if condition = $38[1]; next @ 0; end -> NOT_YET
break                        # clicked: on after the endloop
label NOT_YET
endif
wait frames = 1
label NEXT_FRAME
endloop
layerdel path = "ok"
let 0 = clicked; 1 = 1
label IDLE
wait frames = 1
goto label = "IDLE"
)",
         true,
         {{"button", 200, 40}},
         {{"does nothing", -1, -1, false, 2, {"clicked == 0", "layer ok"}},
          {"clicks beside the button", 210, 310, false, 2, {"clicked == 0", "layer ok"}},
          {"clicks the button", 230, 310, false, 2, {"clicked == 1", "no layer ok"}}}},
        {"A choice of two buttons",
         "Both buttons are asked each frame; the one clicked sets `picked`. The buttons go, and the "
         "story branches by a label made from the choice (`goto label` takes any text) and rejoins.",
         R"(var picked int
var kindness int
var chapter int
script 0 main.txt
label SYSTEM_START
layer path = "yes"; image = "button"; order = 10; x = 100; y = 300
layer path = "no"; image = "button"; order = 10; x = 340; y = 300
loop count = -1; end -> NEXT_FRAME
gosub label = "CLICKED"; text1 = "yes"
if condition = $38[1]; next @ 0; end -> NOT_YES
let 0 = picked; 1 = 1
label NOT_YES
endif
gosub label = "CLICKED"; text1 = "no"
if condition = $38[1]; next @ 0; end -> NOT_NO
let 0 = picked; 1 = 2
label NOT_NO
endif
if condition = picked; next @ 0; end -> UNDECIDED
break
label UNDECIDED
endif
wait frames = 1
label NEXT_FRAME
endloop
layerdel path = "yes"
layerdel path = "no"
goto label = "ROUTE_" + str(picked)
label ROUTE_1
let 0 = kindness; 1 += 1
goto label = "TOGETHER"
label ROUTE_2
let 0 = kindness; 1 -= 1
label TOGETHER
let 0 = chapter; 1 = 2
label IDLE
wait frames = 1
goto label = "IDLE"
)",
         true,
         {{"button", 200, 40}},
         {{"does nothing", -1, -1, false, 2, {"picked == 0", "layer yes", "layer no"}},
          {"clicks No", 350, 310, false, 2,
           {"picked == 2", "kindness == -1", "chapter == 2", "no layer yes", "no layer no"}},
          {"starts the game again and clicks Yes", 110, 310, true, 2,
           {"picked == 1", "kindness == 1", "chapter == 2"}}}},
        {"A title screen whose Load brings back a saved scene",
         "The story runs in a task of its own, started at the label that the text variable `scene` "
         "holds. Each scene keeps its label in `scene` and saves it, as a Save button would; Load reads "
         "it back (after asking whether the save file is there: loading a missing file stops the game) "
         "and starts the story there. The title, in the task SYSTEM, then waits.",
         R"(var scene text
var found int
script 0 main.txt
label SYSTEM_START
layer path = "start"; image = "button"; order = 10; x = 220; y = 260
layer path = "load"; image = "button"; order = 10; x = 220; y = 320
loop count = -1; end -> NEXT_FRAME
gosub label = "CLICKED"; text1 = "start"
if condition = $38[1]; next @ 0; end -> NOT_START
let 0 = scene; 1 = "SCENE_1"
label NOT_START
endif
gosub label = "CLICKED"; text1 = "load"
if condition = $38[1]; next @ 0; end -> NOT_LOAD
fileinfo name = "save/slot1.sd"; exists = 1; result = found
if condition = found; next @ 0; end -> NO_SAVE
load file = "slot1"; slot = 1; variable = scene
label NO_SAVE
endif
label NOT_LOAD
endif
if condition = scene != ""; next @ 0; end -> STAY
break
label STAY
endif
wait frames = 1
label NEXT_FRAME
endloop
layerdel path = "start"
layerdel path = "load"
task path = "story"; label = scene
label IDLE
wait frames = 1
goto label = "IDLE"

label SCENE_1                # the story, in the task "story"
let 0 = scene; 1 = "SCENE_1"
save file = "slot1"; slot = 1; variable = scene
layer path = "room"; image = "room"; order = 1
gosub label = "WAIT_CLICK"
layerdel path = "room"
label SCENE_2
let 0 = scene; 1 = "SCENE_2"
save file = "slot1"; slot = 1; variable = scene
layer path = "garden"; image = "garden"; order = 1
label STORY_IDLE
wait frames = 1
goto label = "STORY_IDLE"
)",
         true,
         {{"button", 200, 40}, {"room", 640, 480}, {"garden", 640, 480}},
         {{"clicks Load with no save yet", 230, 330, false, 2, {"scene == \"\"", "found == 0", "layer start"}},
          {"clicks Start", 230, 270, false, 3, {"scene == \"SCENE_1\"", "layer room", "no layer start", "no layer load"}},
          {"clicks on to the second scene", 50, 50, false, 3, {"scene == \"SCENE_2\"", "layer garden", "no layer room"}},
          {"starts the game again", -1, -1, true, 2, {"scene == \"\"", "layer start", "layer load", "no layer garden"}},
          {"clicks Load", 230, 330, false, 3,
           {"found == 1", "scene == \"SCENE_2\"", "layer garden", "no layer room", "no layer load"}}}},
        {"The end going back to the title",
         "At its end the story deletes its layers and ends its own task (`taskend` with no path). The "
         "title started it and waits, a frame at a time, until `taskinfo` finds it gone; then it goes "
         "back to its own label and shows its buttons again.",
         R"(var running int
var endings int
script 0 main.txt
label SYSTEM_START
label TITLE
layer path = "start"; image = "button"; order = 10; x = 220; y = 260
loop count = -1; end -> NEXT_FRAME
gosub label = "CLICKED"; text1 = "start"
if condition = $38[1]; next @ 0; end -> NOT_YET
break
label NOT_YET
endif
wait frames = 1
label NEXT_FRAME
endloop
layerdel path = "start"
task path = "story"; label = "STORY"
loop count = -1; end -> STORY_GOES_ON
wait frames = 1
taskinfo path = "story"; exists = 1; result = running
if condition = running == 0; next @ 0; end -> STILL_THERE
break
label STILL_THERE
endif
label STORY_GOES_ON
endloop
goto label = "TITLE"

label STORY                  # the story, in the task "story"
layer path = "room"; image = "room"; order = 1
gosub label = "WAIT_CLICK"
layerdel path = "room"       # the end
let 0 = endings; 1 += 1
taskend
)",
         true,
         {{"button", 200, 40}, {"room", 640, 480}},
         {{"clicks Start", 230, 270, false, 2, {"layer room", "no layer start", "endings == 0"}},
          {"clicks to the end", 50, 50, false, 3, {"endings == 1", "no layer room", "layer start"}},
          {"clicks Start again", 230, 270, false, 2, {"layer room", "no layer start", "endings == 1"}}}},
    };
    return patterns;
}

}  // namespace vantox::builder
