/*
 * Holds example games in the script source form, each with the images it needs and a run of steps
 * carrying text checks such as "clicked == 1" or "layer ok". Several examples share one click
 * routine, kept once as script text and appended to an example's source by pattern_scripts when
 * its uses_click_routine flag is set. worked_patterns builds the list once and hands it out as a
 * read-only span.
 */
#include "builder/worked_patterns.h"

namespace vantox::builder {

namespace {

// Script text with no script line, so it joins the script the example declares last (script 0 in
// each that uses it), and its four variables are numbered after the example's own. CLICKED reads
// the place and size of the layer named in text1 and returns 1 only for a press on this frame
// inside the half-open box bx to bx + bw, by to by + bh: a 200 × 40 button at 220, 300 takes a
// click at 230, 310 but not at 210, 310. WAIT_CLICK waits a frame before each test, so the press
// that led to the gosub does not count.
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

// The routine's text as it stands; the pointer is to a string literal and stays valid for the
// whole run.
const char* click_routine() { return kClickRoutine; }

// An example's full source: its own text, then the click routine when uses_click_routine is set.
// Each example's text ends in a newline, so the routine starts on a line of its own; each that
// uses it ends in a goto or a taskend, so control reaches the routine only by gosub, never by
// running past the end.
std::string pattern_scripts(const WorkedPattern& p) {
    // A new string per call; with the flag clear the empty literal adds nothing.
    return std::string(p.source) + (p.uses_click_routine ? kClickRoutine : "");
}

// Built on the first call and kept for the rest of the run, so the span stays valid and every call
// returns the same entries. Each example starts at label SYSTEM_START in script 0 main.txt, and
// those that keep running go on a frame at a time with wait frames = 1.
std::span<const WorkedPattern> worked_patterns() {
    // Each entry gives a title, a description, the source, whether it needs the click routine, its
    // images (name, width, height and, in some, a colour that checks such as "10,10 is 0xC0A080"
    // look for), and its steps, where a point of -1, -1 clicks nowhere. Points line up with the
    // layers: in the choice example, No at x = 340 takes the click at 350, 310, so picked is 2,
    // goto builds "ROUTE_2", and kindness ends at -1.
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
         "and starts the story there. The Load button stays on the screen while the story runs, so a "
         "load may come in the middle of a message. Loading touches neither the message nor the task "
         "that shows it: a task waiting in `msgend` waits on, and a message block stays in the message "
         "text, stopped at its wait for a click, until a click passes it. So Load first ends the story "
         "task (`taskend`; ending a task that does not exist stops the game, so it asks), then drops the "
         "block it was showing (`textset finish = 1`; else the next message is only shown after a click), "
         "and starts the next block on a new page (`textset wait_page = 1`; else its text starts where "
         "the old one stopped). The click on Load also ends the old message's wait for a click, since "
         "the story's task, started later, runs first in that frame; a Load from a key or a menu leaves "
         "the typewriter waiting (see `textset` finish).",
         R"(var scene text
var found int
var running int
script 0 main.txt
label SYSTEM_START
layer path = "msg"; image = "msg"; order = 20; x = 20; y = 400
textset layer = "msg"
layer path = "start"; image = "button"; order = 10; x = 220; y = 260
layer path = "load"; image = "button"; order = 30; x = 220; y = 320
loop count = -1; end -> NEXT_FRAME     # the title's buttons, and Load while the story runs
gosub label = "CLICKED"; text1 = "start"
if condition = $38[1]; next @ 0; end -> NOT_START
layerdel path = "start"
task path = "story"; label = "SCENE_1"
label NOT_START
endif
gosub label = "CLICKED"; text1 = "load"
if condition = $38[1]; next @ 0; end -> NOT_LOAD
gosub label = "LOAD"
label NOT_LOAD
endif
wait frames = 1
label NEXT_FRAME
endloop

label LOAD
fileinfo name = "save/slot1.sd"; exists = 1; result = found
if condition = found; next @ 0; end -> NO_SAVE
taskinfo path = "story"; exists = 1; result = running
if condition = running; next @ 0; end -> NOT_RUNNING
taskend path = "story"                 # the story stops, in the middle of a message too
label NOT_RUNNING
endif
textset finish = 1                     # the message it showed goes
textset wait_page = 1                  # the next one starts on a new page
load file = "slot1"; slot = 1; variable = scene
layerdel path = "start"
task path = "story"; label = scene
label NO_SAVE
endif
return

label SCENE_1                          # the story, in the task "story"
let 0 = scene; 1 = "SCENE_1"
save file = "slot1"; slot = 1; variable = scene
layer path = "scene"; image = "room"; order = 1
print 0 "It is morning."
msgend
label SCENE_2
let 0 = scene; 1 = "SCENE_2"
save file = "slot1"; slot = 1; variable = scene
layer path = "scene"; image = "garden"; order = 1
print 0 "The garden is quiet."
msgend
label STORY_IDLE
wait frames = 1
goto label = "STORY_IDLE"
)",
         true,
         {{"button", 200, 40}, {"msg", 600, 60, 0x202060}, {"room", 640, 480, 0xC0A080}, {"garden", 640, 480, 0x40A040}},
         {{"clicks Load with no save yet", 230, 330, false, 2, {"scene == \"\"", "found == 0", "layer start"}},
          {"clicks Start", 230, 270, false, 3,
           {"scene == \"SCENE_1\"", "10,10 is 0xC0A080", "message \"It is morning.\"", "no layer start", "layer load"}},
          {"clicks on to the second scene", 50, 50, false, 3,
           {"scene == \"SCENE_2\"", "10,10 is 0x40A040", "message \"The garden is quiet.\""}},
          {"starts the game again", -1, -1, true, 2, {"scene == \"\"", "layer start", "layer load", "no layer scene"}},
          {"clicks Load", 230, 330, false, 3,
           {"found == 1", "scene == \"SCENE_2\"", "10,10 is 0x40A040", "message \"The garden is quiet.\"", "no layer start"}},
          {"clicks Load in the middle of the message", 230, 330, false, 3,
           {"scene == \"SCENE_2\"", "10,10 is 0x40A040", "message \"The garden is quiet.\""}},
          {"clicks on", 50, 50, false, 3, {"scene == \"SCENE_2\"", "10,10 is 0x40A040"}}}},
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
        {"A character and a message box in a group that slides in and fades out",
         "A group is drawn into its parent as one opaque picture of its size: wherever none of its "
         "children covers it, it is black, and making anything in it transparent does not change that. "
         "So this group of the screen's size holds the background again as its lowest child, at minus "
         "the group's x, so that it lines up with the background behind: the group slides in from the "
         "right and fades out, and only the character and the box seem to move. (A group only as large "
         "as one opaque picture needs no background of its own.) The group moves by its x and fades by "
         "its opacity, as one.",
         R"(var shown int
script 0 main.txt
label SYSTEM_START
layer path = "bg"; image = "bg"; order = 1
layer path = "talk/"; x = 640; width = 640; height = 480; order = 2
layer path = "talk/back"; image = "bg"; order = 1; x = -640      # the background again, lined up
layer path = "talk/chara"; image = "chara"; order = 2; x = 60; y = 40
layer path = "talk/box"; image = "box"; order = 3; x = 20; y = 360
loop count = 16; end -> SLID                                     # in from the right, 40 a frame
layer path = "talk/"; x -= 40
layer path = "talk/back"; x += 40
wait frames = 1
label SLID
endloop
let 0 = shown; 1 = 1
gosub label = "WAIT_CLICK"
loop count = 16; end -> FADED                                    # out, 16 of 256 a frame
layer path = "talk/"; opacity -= 16
wait frames = 1
label FADED
endloop
layerdel path = "talk/"
let 0 = shown; 1 = 0
label IDLE
wait frames = 1
goto label = "IDLE"
)",
         true,
         {{"bg", 640, 480, 0x3366CC}, {"chara", 200, 300, 0xCC6633}, {"box", 600, 100, 0x202060}},
         {{"does nothing", -1, -1, false, 8, {"shown == 0", "no black", "10,10 is 0x3366CC", "630,100 is 0x3366CC"}},
          {"does nothing", -1, -1, false, 10,
           {"shown == 1", "no black", "100,100 is 0xCC6633", "100,400 is 0x202060", "10,10 is 0x3366CC", "630,100 is 0x3366CC"}},
          {"clicks", 300, 200, false, 8, {"no black", "layer talk/"}},
          {"does nothing", -1, -1, false, 12, {"shown == 0", "no layer talk/", "100,100 is 0x3366CC"}}}},
        {"The game's own quit question",
         "By default closing window 0 makes the engine ask \"終了します。よろしいですか？\" (\"The game ends. "
         "Are you sure?\") in a box of its own, and Yes ends the game. With `close_mode = 0` the window "
         "stays and `$67` becomes 1: the game asks in its own look and ends with `end`. `$67` stays 1 "
         "until the script writes 0, so it does that as soon as it has seen it.",
         R"(var asked int
script 0 main.txt
label SYSTEM_START
window window = 0; close_mode = 0        # closing only sets $67
layer path = "bg"; image = "bg"; order = 1
label PLAY
loop count = -1; end -> NEXT_FRAME
if condition = $67; next @ 0; end -> NOT_CLOSED
break
label NOT_CLOSED
endif
wait frames = 1
label NEXT_FRAME
endloop
let 0 = $67; 1 = 0                       # seen
let 0 = asked; 1 += 1
layer path = "quit"; image = "quit"; order = 50; x = 120; y = 160     # "Quit the game?"
layer path = "yes"; image = "button"; order = 51; x = 100; y = 300
layer path = "no"; image = "button"; order = 51; x = 340; y = 300
loop count = -1; end -> ASKING
gosub label = "CLICKED"; text1 = "yes"
if condition = $38[1]; next @ 0; end -> NOT_YES
end
label NOT_YES
endif
gosub label = "CLICKED"; text1 = "no"
if condition = $38[1]; next @ 0; end -> NOT_NO
break
label NOT_NO
endif
wait frames = 1
label ASKING
endloop
layerdel path = "quit"
layerdel path = "yes"
layerdel path = "no"
goto label = "PLAY"
)",
         true,
         {{"bg", 640, 480}, {"quit", 400, 120}, {"button", 200, 40}},
         {{"does nothing", -1, -1, false, 2, {"asked == 0", "no layer quit"}},
          {"closes the window", -1, -1, false, 2, {"asked == 1", "layer quit", "no engine question"}, true},
          {"clicks No", 350, 310, false, 2, {"no layer quit", "no layer yes", "asked == 1"}},
          {"closes the window again", -1, -1, false, 2, {"asked == 2", "layer quit", "no engine question"}, true},
          {"clicks Yes", 110, 310, false, 2, {"the game ends"}}}},
        {"Numbers in a text",
         "One expression computes in one arithmetic: with a decimal anywhere in it, all of it computes in "
         "decimals, and `str(count)` of the integer 7 gives \"7.000000\" there. Two statements keep each "
         "part in its own: the text with the integer first, then the decimal added to it. (`printvalue` "
         "of a text expression that holds a decimal prints nothing at all: make the text with `let` "
         "first, as here.)",
         R"(var count int = 7
var rate double = 0.5
var mixed text
var line text
var half int
var none int
script 0 main.txt
label SYSTEM_START
let 0 = mixed; 1 = "Found " + str(count) + ", rate " + str(rate)   # all in decimals
let 0 = line; 1 = "Found " + str(count)                            # in integers
let 0 = line; 1 = line + ", rate " + str(rate)                     # the decimal added
let 0 = half; 1 = count / 2                                         # 3: integers
let 0 = none; 1 = count / 0                                         # 0: no error
label IDLE
wait frames = 1
goto label = "IDLE"
)",
         false,
         {},
         {{"does nothing", -1, -1, false, 1,
           {"mixed == \"Found 7.000000, rate 0.500000\"", "line == \"Found 7, rate 0.500000\"", "half == 3", "none == 0"}}}},
    };
    // The span views the static vector in the order written. In the sliding group, after k of its
    // 16 frames the group's x is 640 − 40k and its background's is −640 + 40k, always the
    // negative, so the background stays at screen x 0 in line with the one behind; sixteen steps
    // of 16 then take the opacity down by 256. In the numbers example, 7 / 2 gives 3 in integers
    // and 7 / 0 gives 0.
    return patterns;
}

}  // namespace vantox::builder
