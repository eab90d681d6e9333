/*
 * Two constant tables, kCommandRows by code and kArgumentRows grouped by code and sorted by id,
 * feed a set of compile-time lookups: command_code and argument_id turn names into numbers,
 * argument_runs maps each id to the run it belongs to, and argument_values gives the literal range
 * a few arguments accept. The static_asserts in command_list_detail check on every compile that
 * both tables keep their order and that each name, numbered run names included, picks exactly one
 * id. The lookups rely on that order: command_rows takes a command's arguments as one contiguous
 * stretch, and names_unique compares names only within it. An edit to a table must keep code
 * order, id order and unique names, or the header stops compiling.
 */
#pragma once
// The script machine's commands, one table for the engine and the builder: every command code
// with the name game sources use, and every argument id with its name, kind, default and a
// one-line meaning. The builder compiles sources and writes docs/commands.md from it; the engine
// names its command codes (command_code) and argument ids (script/args.h) by it, so that a name
// missing from the table fails to compile.
//
// An argument row covers an id or a run of ids with one meaning (id .. last_id); an id of a run
// is named after the row with its place in the run from 1 (draw_param1 .. draw_param4). Rows
// named "unused..." are ids the engine never reads, and have no name there. An argument left out
// of an instruction changes nothing unless its default says otherwise; "result" arguments name
// the variable (or element) a command writes.

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "base/format_constants.h"

namespace vantox {

// One command: its code, the name game sources use and command_code matches whole, and a one-line
// meaning for the reference. kCommandRows must hold one entry per code, in code order from 0,
// which rows_in_order checks.
struct CommandRow {
    int code = 0;
    // Matched whole by command_code; names_unique keeps it distinct from every other command's
    // name.
    const char* name = "";
    const char* meaning = "";
};

// One argument, or a run of ids sharing one meaning. A row whose last_id equals its id is matched
// by its name alone; a longer run is matched only by the name followed by a place from 1, never by
// the bare name (see id_in_row).
struct ArgumentRow {
    int code = 0;           // the command's
    int id = 0;
    int last_id = 0;        // a run: id .. last_id
    const char* name = "";  // usable in a game source in place of the id
    char kind = 'n';        // 'n' number, 't' text, 'r' expression kept for the command
    // A text for readers, such as "PNG 5, JPEG 90" or "A's width - 1", not a number; empty when
    // the table states no default.
    const char* default_value = "";
    const char* meaning = "";
};

// Every command code from 0 to 100, in code order.
inline constexpr CommandRow kCommandRows[] = {
    {0, "args0", "Reserved: reads its arguments and does nothing."},
    {1, "layer", "Creates an image layer or a group of layers, or changes one: image, place, size, order and look. A new group (a path ending in /) is made only when width, height and order are all given; without one of them the command does nothing, with no error. "
        "A group is drawn into its parent as one opaque picture of its width and height: wherever none of its children covers it, it is black, and making its children or its own pixels transparent there changes nothing (its opacity fades that black too). "
        "So a group drawn over a background holds the background as its lowest child (lined up with the one behind: at minus the group's x and y), or is only as large as what it holds and that is opaque; see the worked pattern of a character and a message box in a group."},
    {2, "layerop", "Runs one image operation on a layer: resize, rotate, filters, fills, text, copies, blends."},
    {3, "layerdel", "Deletes a layer, or a group with everything in it."},
    {4, "layerinfo", "Reads one property of a layer into a variable (the first selector given decides)."},
    {5, "clipset", "Puts a text on the clipboard (both arguments needed)."},
    {6, "clipget", "Reads the clipboard's text into a text variable."},
    {7, "csvload", "Reads a CSV file's fields, in order, into a text array."},
    {8, "csvcount", "Counts the fields csvload would store."},
    {9, "nop9", "Does nothing."},
    {10, "msgbox", "Shows a message box, or a text-input dialog, and waits for the player."},
    {11, "elseif", "Starts a further branch of an if, just after the else that ends the branch before it: taken when "
        "its condition holds and no branch before was (see Blocks)."},
    {12, "end", "Ends the game (after the frame being run)."},
    {13, "option", "Sets engine options by argument id (id k sets option k - 1 to the value's low byte)."},
    {14, "args14", "Reserved: reads its arguments and does nothing."},
    {15, "file", "Works on files and folders: copy, delete, make folders, open, export a layer, preload."},
    {16, "fileinfo", "Asks about a file or folder: whether it exists, its size, its program."},
    {17, "flash", "Names a Flash movie and plays it in a rectangle of window 0."},
    {18, "flashclose", "Closes the Flash movie."},
    {19, "flashinfo", "Reads one value of the Flash movie (the first selector given decides)."},
    {20, "double", "Declares a decimal variable: gives it its size and sets every element to the value. The variable is made anew each time the command runs; inside a routine too, for good (return does not bring the old values back)."},
    {21, "font", "Sets the message text's font and style for a text slot (0, the message text, when slot is left out). An argument left out keeps its value: the Default column gives the values at start."},
    {22, "fontinfo", "Reads a font or style value (the first selector given decides)."},
    {23, "framerate", "Sets the frame rate."},
    {24, "code24", "Not available: running it is an error."},
    {25, "code25", "Not available: running it is an error."},
    {26, "code26", "Not available: running it is an error."},
    {27, "code27", "Not available: running it is an error."},
    {28, "goto", "Jumps to a label (of any script). A label no script defines is a fatal error."},
    {29, "gosub", "Calls a label as a routine with up to 10 parameters; return comes back. Parameter k is one slot that int k, double k and text k share: only one of them passes, int k before double k before text k whatever the order written, and the routine's other two of that number keep what an earlier call left. So int1 with text1 passes int1 only: give int1 and text2. The parameters are also counted: with n given, only those numbered 1 to n pass (text2 alone is not passed; give text1)."},
    {30, "if", "Runs its first branch, up to its else or endif, when the condition holds; otherwise goes to next "
        "(see Blocks)."},
    {31, "else", "Ends a branch that another branch follows: jumps to the endif. The next branch starts with elseif "
        "just after it (elseif with no condition for the else branch)."},
    {32, "ifleave", "Leaves levels of open if blocks."},
    {33, "ifretest", "Goes back to test an enclosing if again."},
    {34, "endif", "Closes an if block."},
    {35, "input", "Switches keyboard and mouse input."},
    {36, "int", "Declares an integer variable: gives it its size and sets every element to the value. The variable is made anew each time the command runs; inside a routine too, for good (return does not bring the old values back)."},
    {37, "nop37", "Does nothing."},
    {38, "labelexists", "Tells whether a label exists."},
    {39, "let", "Sets a variable: 0 = target; 1 = value, or 1 += value and the other operators."},
    {40, "load", "Reads a slot of a save file into a variable or a layer. A save file that does not exist is an error that stops the game, so a Load button asks first: fileinfo name = \"save/slot1.sd\"; exists = 1; result = found, and loads only when found is 1. "
        "Loading changes nothing else: a task waiting in msgend waits on, and a message being shown stays, stopped at its wait for a click, with the next message added behind it. So a Load in the middle of a message ends the story's task and drops the block (textset finish = 1, then textset wait_page = 1) before it starts the story again: see the worked pattern of the title screen."},
    {41, "loop", "Repeats the lines up to endloop."},
    {42, "break", "Leaves loops: goes on after the endloop."},
    {43, "continue", "Starts the next pass of a loop."},
    {44, "endloop", "Closes a loop block."},
    {45, "code45", "Not available: running it is an error."},
    {46, "math", "Computes a function of a value into a variable (the operation argument given decides)."},
    {47, "code47", "Not available: running it is an error."},
    {48, "menu", "Creates or changes a menu item or folder (menu paths are relative to $79, \"M0\")."},
    {49, "menuopen", "Opens a menu folder as a popup menu at the cursor."},
    {50, "menudel", "Deletes a menu item or folder."},
    {51, "menuinfo", "Reads one property of a menu item (the first selector given decides)."},
    {52, "args52", "Reserved: reads its arguments and does nothing."},
    {53, "args53", "Reserved: reads its arguments and does nothing."},
    {54, "args54", "Reserved: reads its arguments and does nothing."},
    {55, "cursor", "Sets the mouse cursor: shown or hidden, position, shape."},
    {56, "movie", "Names a movie file and plays or stops it in window 0."},
    {57, "moviestop", "Stops the movie and releases it."},
    {58, "movieinfo", "Reads one value of the movie (the first selector given decides)."},
    {59, "args59", "Reserved: reads its arguments and does nothing."},
    {60, "nop60", "Does nothing."},
    {61, "registry", "Reads a value from the player's registry file ~/.config/vantox/registry.ini (see the README); missing reads 0 or \"\"."},
    {62, "return", "Returns from a routine (gosub) with up to 10 values; in a task started by task, ends it. Values share slots as gosub's parameters do: value k is int k, else double k, else text k, and with n values given only those numbered 1 to n are returned."},
    {63, "nop63", "Does nothing."},
    {64, "msgend", "Ends the message block and waits while the typewriter types it; by the end flags (textset 17 to 19, all 1 at start) the block ends with a wait for a click or an advance key, a new line and a new page. A click or advance key while the text is still typing finishes the typing at once (up to that wait); the next click goes on. With the typewriter off nothing is drawn and the script goes on in the next frame."},
    {65, "nop65", "Does nothing."},
    {66, "nop66", "Does nothing."},
    {67, "nop67", "Does nothing."},
    {68, "code68", "Not available: running it is an error."},
    {69, "save", "Saves a variable or a layer's image into a slot; with a file, writes all slots saved so far."},
    {70, "savedel", "Drops the slots saved but not yet written to a file."},
    {71, "args71", "Reserved: reads its arguments and does nothing."},
    {72, "sound", "Creates a sound (or group) and controls it: file, play with fade, volume, loops, pause."},
    {73, "sounddel", "Stops and deletes a sound, or a group with everything in it."},
    {74, "soundinfo", "Reads one property of a sound. Of the selectors 1 to 7 the lowest given decides; when none of them is given, of 8 to 21 the last decides, in the order 9, 8, 10, 11 ... 21 (the highest id, file (8) coming after kind (9))."},
    {75, "text", "Declares a text variable: gives it its size and sets every element to the value. The variable is made anew each time the command runs; inside a routine too, for good (return does not bring the old values back)."},
    {76, "timer", "Controls the script timers and running in the background."},
    {77, "task", "Starts a task (a script running beside the others) at a label, or changes one."},
    {78, "taskend", "Ends a task."},
    {79, "taskinfo", "Reads one value of a task (the first selector given decides)."},
    {80, "textset", "Sets up message text: the text layer, typing speed, keys, page and line ends."},
    {81, "textinfo", "Reads one value of the message text (the first selector given decides)."},
    {82, "tray", "Shows or removes an icon in the system tray, with its tooltip and menu."},
    {83, "args83", "Reserved: reads its arguments and does nothing."},
    {84, "varop", "Converts or cuts text, changes case or width, resizes arrays."},
    {85, "varinfo", "Reads a variable's type, size or length, or finds a value in an array."},
    {86, "printvalue", "Adds a value (number or text) to the message block."},
    {87, "wait", "Waits before the task goes on; with neither argument given (or both 0) it goes on at once."},
    {88, "window", "Creates a window (1 to 3) or changes any window: title, place, size, modes, screen layer, menu bar."},
    {89, "windowhide", "Hides a window (1 to 3)."},
    {90, "windowinfo", "Reads one property of a window (the first selector given decides)."},
    {91, "print", "Adds text to the message block: print 0 \"text\". The text is kept as written, except that a backslash takes the character after it: \\t gives a tab (byte 9), \\\" a quote, \\\\ a backslash, and before any other character the backslash is dropped (\\q gives q); a backslash just before the closing quote is kept. The builder refuses \\n: a new line is textset 11 = 1."},
    {92, "archive", "Loads an image archive and decodes one of its pictures into a layer."},
    {93, "archivefree", "Releases the loaded image archive."},
    {94, "archiveinfo", "Reads a value of the loaded image archive (the first selector given decides)."},
    {95, "code95", "Not available: running it is an error."},
    {96, "code96", "Not available: running it is an error."},
    {97, "code97", "Not available: running it is an error."},
    {98, "code98", "Not available: running it is an error."},
    {99, "code99", "Not available: running it is an error."},
    {100, "code100", "Not available: running it is an error."},
};

// The arguments of each command, by code and then id.
inline constexpr ArgumentRow kArgumentRows[] = {
    // layer
    {1, 0, 0, "path", 't', "", "Layer path, relative to the layer folder ($76, \"W0\" at start); a path ending in / is a group."},
    {1, 1, 1, "visible", 'n', "1 for a new layer", "1 shows the layer, 0 hides it."},
    {1, 2, 2, "opacity", 'n', "256", "Opacity from 0 (invisible) to 256 (opaque); operators += -= clamp to that range."},
    {1, 3, 3, "x", 'n', "0", "Left edge in pixels, relative to the parent group."},
    {1, 4, 4, "y", 'n', "0", "Top edge in pixels, relative to the parent group."},
    {1, 5, 5, "width", 'n', "", "Group: canvas width (a new group needs width, height and order, else nothing is made). Layer: crops or extends the image (with image and height)."},
    {1, 6, 6, "height", 'n', "", "Group: canvas height (a new group needs width, height and order, else nothing is made). Layer: crops or extends the image (with image and width)."},
    {1, 7, 7, "order", 'n', "", "Stacking order among siblings, 1 or more; higher is drawn on top. Required for a new layer; a new group without it is not made, silently."},
    {1, 8, 11, "unused", 'n', "", "Not used."},
    {1, 12, 12, "reserved", 'n', "", "Accepted; no effect."},
    {1, 13, 13, "render", 'n', "", "Any value: redraws the layer through the GPU path into its own pixels."},
    {1, 14, 17, "draw_param", 'n', "0", "GPU drawing parameters 1 to 4 of the layer."},
    {1, 18, 20, "float_attr", 'n', "0", "GPU drawing values 1 to 3 of the layer (stored as decimals)."},
    {1, 21, 22, "sprite_param", 'n', "0", "Sprite parameters 1 and 2 of the layer."},
    {1, 23, 23, "level", 'n', "0", "GPU level value, 0 to 256."},
    {1, 24, 24, "colour", 'n', "0", "GPU colour value, 0 to 0x1000000."},
    {1, 25, 25, "byte_attr", 'n', "0", "GPU byte value (low byte)."},
    {1, 26, 26, "aux_path", 't', "", "Auxiliary path kept with the layer."},
    {1, 27, 27, "draw_level", 'n', "0", "GPU draw level, 0 to 256."},
    {1, 28, 28, "keep_buffer", 'n', "0", "1 keeps the layer's GPU buffer."},
    {1, 29, 29, "image", 't', "", "Image file to load (extension optional: the project's image_order is tried)."},
    {1, 30, 30, "share", 't', "", "Path of an existing layer whose image a new layer shares (both show and move together)."},
    {1, 31, 31, "alpha_from", 't', "", "Path of a layer of the same size whose blue channel becomes this layer's alpha."},
    {1, 32, 32, "unused32", 'n', "", "Not used."},
    {1, 33, 33, "mask_progress", 'n', "0", "Progress of the mask transition, 0 to 256."},
    {1, 34, 34, "mask", 't', "", "Mask image path used by the mask transition."},
    {1, 35, 35, "mask_softness", 'n', "0", "Softness of the mask transition's edge."},
    {1, 36, 36, "blend", 'n', "0", "Blend mode number (0 normal)."},
    // layerop
    {2, 0, 0, "source", 't', "", "Layer A, the layer worked on (a group is composited first)."},
    {2, 1, 1, "target", 't', "", "Layer B, where the result goes; created when missing, without pixels. Absent: A itself. The filters and copies give B the pixels of their result, but draw_over and draw_over_scaled only draw into pixels B already has: into a layer without pixels they draw nothing, it stays without pixels and file export writes no file of it. So make such a B first, from an image (layer path = ...; image = ...) or a copy (layerop source = ...; target = ...; copy = 1)."},
    {2, 2, 2, "third", 't', "", "Layer C, the result of mix (34). It must have pixels already, as draw_over's B must (see target): mix into a layer without pixels does nothing."},
    {2, 3, 3, "unused", 'n', "", "Not used."},
    {2, 4, 4, "value", 'n', "0", "The operation's value (strength, colour, angle...)."},
    {2, 5, 5, "text", 't', "", "Text drawn by draw_text (51)."},
    {2, 6, 6, "x1", 'n', "0", "Rectangle left, in pixels of A."},
    {2, 7, 7, "y1", 'n', "0", "Rectangle top."},
    {2, 8, 8, "x2", 'n', "A's width - 1", "Rectangle right (inclusive)."},
    {2, 9, 9, "y2", 'n', "A's height - 1", "Rectangle bottom (inclusive)."},
    {2, 10, 10, "out_width", 'n', "0", "Resize: output width in pixels."},
    {2, 11, 11, "out_height", 'n', "0", "Resize: output height in pixels."},
    {2, 12, 15, "fine_rect", 'n', "100 x x1..y2", "Rectangle x1, y1, x2, y2 in 1/100 pixel, for resizes."},
    {2, 16, 17, "fine_out", 'n', "100 x out_width/out_height", "Output width and height in 1/100 pixel."},
    {2, 18, 21, "margin", 'n', "0", "Left, right, top, bottom margins for grow (38)."},
    {2, 22, 22, "resize_nearest", 'n', "", "Operation: resize, nearest pixel."},
    {2, 23, 26, "resize", 'n', "", "Operation: resize with method family 2 to 5; the value picks the method within it."},
    {2, 27, 27, "rotate", 'n', "", "Operation: rotate by value degrees; this argument's value picks the method."},
    {2, 28, 28, "unused28", 'n', "", "Not used."},
    {2, 29, 29, "saturation", 'n', "", "Operation: saturation, value 0 to 256 (128 unchanged)."},
    {2, 30, 30, "colour_balance", 'n', "", "Operation: colour balance, value 0xRRGGBB (0x808080 unchanged)."},
    {2, 31, 31, "sepia", 'n', "", "Operation: sepia tone."},
    {2, 32, 32, "draw_over", 'n', "", "Operation: draw A over B at (x1, y1) with A's opacity; B must already have pixels (see target)."},
    {2, 33, 33, "draw_over_scaled", 'n', "", "Operation: as draw_over, B's alpha scaled by B's opacity; B must already have pixels."},
    {2, 34, 34, "mix", 'n', "", "Operation: mix A and B into C, weight value (0 to 255); C must already have pixels."},
    {2, 35, 35, "keep_differing", 'n', "", "Operation: B keeps A's pixels where A and B differ, 0 elsewhere."},
    {2, 36, 36, "keep_equal", 'n', "", "Operation: B keeps its pixels where they equal A's, 0 elsewhere."},
    {2, 37, 37, "trim", 'n', "", "Operation: trim transparent borders; value bits pick the sides (0 to 15)."},
    {2, 38, 38, "grow", 'n', "", "Operation: grow the canvas by the margins 18 to 21."},
    {2, 39, 39, "brightness", 'n', "", "Operation: brightness, value 0 to 256 (128 unchanged, 0 black)."},
    {2, 40, 40, "threshold", 'n', "", "Operation: black and white at threshold value (0 to 256)."},
    {2, 41, 41, "flip", 'n', "", "Operation: flip top to bottom."},
    {2, 42, 42, "mirror", 'n', "", "Operation: mirror left to right."},
    {2, 43, 43, "mosaic", 'n', "", "Operation: mosaic with blocks of value pixels (whole layer only)."},
    {2, 44, 44, "blur", 'n', "", "Operation: box blur of radius value (0 to 256)."},
    {2, 45, 45, "shuffle", 'n', "", "Operation: 2x2 pixel shuffle (whole layer only)."},
    {2, 46, 46, "negative", 'n', "", "Operation: negative."},
    {2, 47, 47, "fill_colour", 'n', "", "Operation: fill with colour value (0xRRGGBB), opaque."},
    {2, 48, 48, "fill_alpha", 'n', "", "Operation: set alpha to value's low byte."},
    {2, 49, 49, "fill_argb", 'n', "", "Operation: fill with value as a 0xAARRGGBB pixel."},
    {2, 50, 50, "text_slot", 'n', "", "Selects the text slot this argument's value names for draw_text."},
    {2, 51, 51, "draw_text", 'n', "", "Operation: draws text (5) into A with the style of the slot text_slot names (0 when left out); its colour2 starts at 0xFFFFFF, white, not at the message text's 0xFFFFFFFF (see font colour2)."},
    {2, 52, 52, "copy_with_look", 'n', "", "Operation: copy the rectangle of A into B with A's display settings."},
    {2, 53, 53, "copy", 'n', "", "Operation: copy the rectangle of A into B (pixels only)."},
    {2, 54, 54, "swap", 'n', "", "Operation: exchange A and B; positions follow the names."},
    {2, 55, 55, "swap_look", 'n', "", "Operation: exchange A and B; display settings follow the names."},
    {2, 56, 56, "sprite", 'n', "", "Operation: paste A into B's GPU textures as a sprite."},
    // layerdel
    {3, 0, 0, "path", 't', "", "Layer or group path."},
    // layerinfo
    {4, 0, 0, "path", 't', "", "Layer or group path."},
    {4, 1, 1, "exists", 'n', "", "Selector: 1 when the layer exists (0 when not). A path inside a group that does not exist does not give 0: it stops the game with 100230, so ask for the group first (path = \"box/\"; exists = 1)."},
    {4, 2, 2, "visible", 'n', "", "Selector: visible flag."},
    {4, 3, 3, "opacity", 'n', "", "Selector: opacity."},
    {4, 4, 4, "x", 'n', "", "Selector: x."},
    {4, 5, 5, "y", 'n', "", "Selector: y."},
    {4, 6, 6, "order", 'n', "", "Selector: order."},
    {4, 7, 7, "unused", 'n', "", "Not used."},
    {4, 8, 8, "mask_progress", 'n', "", "Selector: mask progress."},
    {4, 9, 9, "mask", 'n', "", "Selector: mask path (into a text variable)."},
    {4, 10, 10, "mask_softness", 'n', "", "Selector: mask softness."},
    {4, 11, 11, "blend", 'n', "", "Selector: blend mode."},
    {4, 12, 12, "width", 'n', "", "Selector: width."},
    {4, 13, 13, "height", 'n', "", "Selector: height."},
    {4, 14, 14, "colour_at_mouse", 'n', "", "Selector: colour 0xRRGGBB under the mouse of window value, or -1."},
    {4, 15, 15, "alpha_at_mouse", 'n', "", "Selector: alpha under the mouse of window value, or -1."},
    {4, 16, 16, "argb_at_mouse", 'n', "", "Selector: 0xAARRGGBB under the mouse of window value, or -1."},
    {4, 17, 17, "colour_at", 'n', "", "Selector: colour at (px, py) of the layer's own pixels, or -1."},
    {4, 18, 18, "bounds", 'n', "", "Selector: side px of the box of visible pixels (1 top, 2 bottom, 3 left, 4 right)."},
    {4, 19, 19, "result", 'n', "", "The variable (element) that receives the value."},
    {4, 20, 20, "px", 'n', "", "x for colour_at; side for bounds; replaces the mouse x for *_at_mouse."},
    {4, 21, 21, "py", 'n', "", "y for colour_at; replaces the mouse y for *_at_mouse."},
    // clipset
    {5, 0, 0, "set", 'n', "", "Must be given for the command to act."},
    {5, 1, 1, "text", 't', "", "The text."},
    // clipget
    {6, 0, 0, "get", 'n', "", "Must be given for the command to act."},
    {6, 1, 1, "result", 'n', "", "The text variable (element) that receives it."},
    // csvload
    {7, 0, 0, "file", 't', "", "The CSV file."},
    {7, 1, 1, "result", 'n', "", "The text array variable."},
    // csvcount
    {8, 0, 0, "file", 't', "", "The CSV file."},
    {8, 1, 1, "count", 'n', "", "Must be given for the command to act."},
    {8, 2, 2, "result", 'n', "", "The number variable that receives the count."},
    // msgbox
    {10, 0, 0, "caption", 't', "\"\"", "Title of the box."},
    {10, 1, 1, "text", 't', "\"\"", "The message."},
    {10, 2, 8, "unused", 'n', "", "Not used."},
    {10, 9, 9, "input_text", 't', "\"\"", "Input dialog: the text shown in the field at first."},
    {10, 10, 10, "input_result", 'n', "", "Input dialog: the text variable that receives the input."},
    {10, 11, 11, "button_result", 'n', "", "Variable that receives the button: OK/Yes 1, Cancel/No 2, Cancel (of three) 3."},
    {10, 12, 12, "unused12", 'n', "", "Not used."},
    {10, 13, 13, "ok_cancel", 'n', "", "Given: OK and Cancel buttons."},
    {10, 14, 14, "yes_no", 'n', "", "Given: Yes and No buttons."},
    {10, 15, 15, "yes_no_cancel", 'n', "", "Given: Yes, No and Cancel buttons."},
    {10, 16, 16, "input", 'n', "", "Given: a text-input dialog in place of the box."},
    {10, 17, 17, "input_limit", 'n', "0", "Input dialog: most bytes the player may type (0 no limit)."},
    {10, 18, 18, "default_button", 'n', "1", "Default button: 2 the second, 3 the third."},
    {10, 19, 19, "icon", 'n', "0", "Icon: 1 information, 2 question, 3 warning, 4 error."},
    // elseif
    {11, 0, 0, "condition", 'n', "", "The branch's condition. elseif with no arguments is the plain else branch, which comes last."},
    {11, 1, 1, "next", 'n', "", "-> a label just before the elseif of the branch after this one, or @ 0 when none follows."},
    // end
    {12, 0, 0, "restart", 'n', "0", "Not 0: the program starts again after it ends."},
    // option
    {13, 0, 1, "unused", 'n', "", "Not used."},
    {13, 2, 2, "layer_missing_error", 'n', "1", "1: layer on a missing path without image or share is an error; 0 ignores it."},
    {13, 3, 95, "option", 'n', "1", "Option flags 2 to 94 (not read by the engine)."},
    // file
    {15, 0, 0, "name", 't', "", "File A (relative to the game folder)."},
    {15, 1, 1, "to", 't', "", "File B, the copy's destination."},
    {15, 2, 2, "folder", 't', "", "Folder C."},
    {15, 3, 3, "make_folder", 'n', "", "Given: makes folder C with its parents."},
    {15, 4, 4, "copy", 'n', "", "Given: copies A to B, replacing B."},
    {15, 5, 5, "delete", 'n', "", "Given: deletes A (\".sd\" added when missing) and removes empty folder C."},
    {15, 6, 6, "open", 'n', "", "Given: opens A with its program, without waiting."},
    {15, 7, 7, "open_wait", 'n', "", "Given: opens A with its program and waits until it ends."},
    {15, 8, 8, "parameters", 't', "", "Parameters for open/open_wait."},
    {15, 9, 9, "quality", 'n', "PNG 5, JPEG 90", "Export: PNG compression 0 to 9 or JPEG quality 1 to 100."},
    {15, 10, 10, "export", 't', "", "Path of a layer to save as file A."},
    {15, 11, 11, "as_bmp", 'n', "", "1: export as BMP."},
    {15, 12, 12, "as_png", 'n', "", "1: export as PNG (the default format)."},
    {15, 13, 13, "as_jpeg", 'n', "", "1: export as JPEG."},
    {15, 14, 14, "preload_image", 'n', "0", "Preloads A as an image into table 1 to 4 (0 none)."},
    {15, 15, 15, "preload_sound", 'n', "0", "Preloads A as a sound into table 1 to 4 (0 none)."},
    // fileinfo
    {16, 0, 0, "folder", 't', "", "A folder name."},
    {16, 1, 1, "name", 't', "", "A file name."},
    {16, 2, 2, "image", 't', "", "An image name (extension optional)."},
    {16, 3, 3, "sound", 't', "", "A sound name (extension optional)."},
    {16, 4, 4, "exists", 'n', "", "Given: asks whether it exists (1 or 0)."},
    {16, 5, 5, "size", 'n', "", "Given: asks for the file's size in bytes."},
    {16, 6, 6, "program", 'n', "", "Given: asks for the program that opens it."},
    {16, 7, 7, "result", 'n', "", "The variable that receives the answer."},
    // flash
    {17, 0, 0, "file", 't', "", "The Flash movie file."},
    {17, 1, 1, "play", 'n', "", "1 shows and plays the movie."},
    {17, 2, 2, "x", 'n', "0", "Left edge."},
    {17, 3, 3, "y", 'n', "0", "Top edge."},
    {17, 4, 4, "width", 'n', "window 0's width", "Width."},
    {17, 5, 5, "height", 'n', "window 0's height", "Height."},
    {17, 6, 6, "value", 'n', "0", "A number kept with the movie; flashinfo stored_value reads it."},
    // flashclose
    {18, 0, 0, "unused", 'n', "", "Not used."},
    // flashinfo
    {19, 0, 0, "playing", 'n', "", "Selector: 1 while it plays."},
    {19, 1, 1, "movie_value", 'n', "", "Selector: the movie's root variable \"vantox\"."},
    {19, 2, 2, "x", 'n', "", "Selector: x."},
    {19, 3, 3, "y", 'n', "", "Selector: y."},
    {19, 4, 4, "width", 'n', "", "Selector: width."},
    {19, 5, 5, "height", 'n', "", "Selector: height."},
    {19, 6, 6, "frame", 'n', "", "Selector: current frame."},
    {19, 7, 7, "stored_value", 'n', "", "Selector: the value given to flash."},
    {19, 8, 8, "frames", 'n', "", "Selector: total frames."},
    {19, 9, 9, "result", 'n', "", "The variable that receives the value."},
    // double
    {20, 0, 0, "target", 'r', "", "The variable, with [size] for an array."},
    {20, 1, 1, "value", 'r', "0.0", "Initial value."},
    // font
    {21, 0, 0, "slot", 'n', "0", "Text slot 0 to 7 the settings apply to (0 is the message text)."},
    {21, 1, 1, "number", 'n', "the default Japanese gothic face", "Font number from 1 (the installed fonts; fontinfo count tells how many)."},
    {21, 2, 2, "face", 't', "the default Japanese gothic face", "Font by name: any family name `fc-list : family` gives for it (a family's English name or its Japanese one); fontinfo face reads back the font list's name for it. An unknown name changes nothing and is noted once."},
    {21, 3, 3, "smooth", 'n', "1", "1 (the start value) draws smooth glyphs, their edges blended; any other value draws one-bit glyphs, hard-edged. Writing smooth = 1 changes nothing unless smooth was set otherwise."},
    {21, 4, 4, "colour", 'n', "0xFFFFFF", "Text colour 0xRRGGBB (at the top of the line when colour2 differs)."},
    {21, 5, 5, "colour2", 'n', "0xFFFFFFFF (message text), 0xFFFFFF (slots 1 to 7)", "Colour 0xRRGGBB at the bottom of the line: each character shades from colour at the top row to colour2 at the bottom; 0xFFFFFFFF: plain colour. Only the message text starts at 0xFFFFFFFF. Slots 1 to 7, and the text layerop draw_text draws (with any slot, 0 too), start at 0xFFFFFF, white: a colour given there alone shades to white at the bottom of the line, so give colour2 with it (the same value, or 0xFFFFFFFF)."},
    {21, 6, 6, "transparent", 'n', "0", "1 draws each character over what the layer holds. 0 (the start value) replaces the pixels of the character's cell: with smooth = 0 the cell becomes opaque black behind the ink; with smooth glyphs (the start) it keeps only the ink, alpha 0 around it, so what the layer held there is cleared."},
    {21, 7, 7, "size", 'n', "20", "Character size in pixels, up to 256: the height of a character's cell, which the face's ascent and descent fill. Where the next character starts: with a fixed-pitch face (IPAGothic, IPAMincho, DejaVu Sans Mono) half the size to the right after a one-byte character, the size after a two-byte one; with a proportional face 4 pixels right of the character's rightmost inked pixel (at most the size further on), whatever the face's own letter widths, so a space, without ink, is 4 pixels wide."},
    {21, 8, 8, "line_height", 'n', "20", "Line height in pixels, up to 256: the height of a character's cell and the step from one line to the next. Characters are drawn at the size and stretched to the line height: taller when it is larger, squeezed and cut at the bottom when it is smaller."},
    {21, 9, 9, "bold", 'n', "0", "1 bold."},
    // fontinfo
    {22, 0, 0, "number", 'n', "current font", "Font number for face and script."},
    {22, 1, 1, "face", 'n', "", "Selector (1): the font's name, into a text variable."},
    {22, 2, 2, "smooth", 'n', "", "Selector: smooth flag."},
    {22, 3, 3, "colour", 'n', "", "Selector: text colour."},
    {22, 4, 4, "colour2", 'n', "", "Selector: the colour at the bottom of the line."},
    {22, 5, 5, "transparent", 'n', "", "Selector: transparent background."},
    {22, 6, 6, "size", 'n', "", "Selector: character size."},
    {22, 7, 7, "line_height", 'n', "", "Selector: line height."},
    {22, 8, 8, "bold", 'n', "", "Selector: bold."},
    {22, 9, 9, "count", 'n', "", "Selector (1): the number of installed fonts."},
    {22, 10, 10, "zero", 'n', "", "Selector: always 0."},
    {22, 11, 11, "script", 'n', "", "Selector (1): 0 Japanese font, 1 other."},
    {22, 12, 12, "measure_width", 'n', "", "Selector: how far the first character of measure moves the pen (see font size)."},
    {22, 13, 13, "measure_height", 'n', "", "Selector: height of the first character of measure."},
    {22, 14, 14, "unused", 'n', "", "Not used."},
    {22, 15, 15, "measure", 't', "", "Text measured by measure_width/measure_height."},
    {22, 16, 16, "result", 'n', "", "The variable that receives the value."},
    // framerate
    {23, 0, 0, "fps", 'n', "", "Frames per second."},
    {23, 1, 1, "skip", 'n', "", "1 lets the engine skip drawing when it falls behind."},
    // goto
    {28, 0, 0, "label", 't', "", "The label's name: a text (label = \"SCENE_2\") or a text variable that holds it (label = scene)."},
    // gosub
    {29, 0, 0, "label", 't', "", "The label's name: a text or a text variable that holds it."},
    {29, 1, 10, "int", 'n', "", "Integer parameters 1 to 10 ($34[1] to $34[10] inside); int k shares its slot with double k and text k, and wins over them."},
    {29, 11, 20, "double", 'r', "", "Decimal parameters 1 to 10 ($35[k]); passed only when int k is not given."},
    {29, 21, 30, "text", 't', "", "Text parameters 1 to 10 ($36[k]); passed only when neither int k nor double k is given."},
    // if
    {30, 0, 0, "condition", 'n', "", "The condition: 0 false, anything else true."},
    {30, 1, 1, "next", 'n', "", "-> a label just before the elseif of the second branch, or @ 0 when none follows."},
    {30, 2, 2, "end", 'n', "", "-> a label just before the endif."},
    // ifleave
    {32, 0, 0, "levels", 'n', "1", "How many if levels."},
    // ifretest
    {33, 0, 0, "levels", 'n', "1", "How many if levels."},
    // input
    {35, 0, 0, "keyboard", 'n', "1", "0 stops reading the keyboard."},
    {35, 1, 1, "reserved", 'n', "", "Kept; no effect."},
    {35, 2, 2, "mouse", 'n', "1", "0 stops mouse input and hides the cursor."},
    // int
    {36, 0, 0, "target", 'r', "", "The variable, with [size] for an array."},
    {36, 1, 1, "value", 'r', "0", "Initial value."},
    // labelexists
    {38, 0, 0, "label", 't', "", "The label's name."},
    {38, 1, 1, "result", 'n', "", "The variable that receives 1 or 0."},
    {38, 2, 2, "check", 'n', "", "Must be given for the command to act."},
    // let
    {39, 0, 0, "target", 'r', "", "The variable or element."},
    {39, 1, 1, "value", 'r', "", "The value; the operator (= += -= *= /= %= &= |= ^=) says how it is combined."},
    // load
    {40, 0, 0, "file", 't', "", "Save file name in save/ (\".sd\" added), at most 32 bytes."},
    {40, 1, 1, "slot", 'n', "", "Slot 1 to 1024."},
    {40, 2, 2, "variable", 'n', "", "The variable (element, or whole with []) that receives it."},
    {40, 3, 3, "layer", 't', "", "A layer that receives a saved image."},
    // loop
    {41, 0, 0, "count", 'n', "", "Number of passes; -1 endless ($32 counts the passes)."},
    {41, 1, 1, "end", 'r', "", "-> a label just before the endloop."},
    // break
    {42, 0, 0, "levels", 'n', "1", "How many loop levels."},
    // continue
    {43, 0, 0, "levels", 'n', "1", "How many loop levels up."},
    // math
    {46, 0, 0, "result", 'n', "", "The variable that receives the result."},
    {46, 1, 1, "a", 'r', "", "Operand A."},
    {46, 2, 2, "b", 'r', "", "Operand B."},
    {46, 3, 3, "text", 't', "", "Text for crc32."},
    {46, 4, 4, "sin", 'n', "", "Operation: sine of A (radians)."},
    {46, 5, 5, "asin", 'n', "", "Operation: arc sine of A."},
    {46, 6, 6, "sinh", 'n', "", "Operation: hyperbolic sine of A."},
    {46, 7, 7, "cos", 'n', "", "Operation: cosine of A."},
    {46, 8, 8, "acos", 'n', "", "Operation: arc cosine of A."},
    {46, 9, 9, "cosh", 'n', "", "Operation: hyperbolic cosine of A."},
    {46, 10, 10, "tan", 'n', "", "Operation: tangent of A."},
    {46, 11, 11, "atan", 'n', "", "Operation: arc tangent of A."},
    {46, 12, 12, "atan2", 'n', "", "Operation: angle of the point (x B, y A)."},
    {46, 13, 13, "tanh", 'n', "", "Operation: hyperbolic tangent of A."},
    {46, 14, 14, "sqrt", 'n', "", "Operation: square root of A."},
    {46, 15, 15, "abs", 'n', "", "Operation: absolute value of A."},
    {46, 16, 16, "exp", 'n', "", "Operation: e to the power A."},
    {46, 17, 17, "log", 'n', "", "Operation: natural logarithm of A."},
    {46, 18, 18, "log10", 'n', "", "Operation: base-10 logarithm of A."},
    {46, 19, 19, "pow", 'n', "", "Operation: A to the power B."},
    {46, 20, 20, "random", 'n', "", "Operation: a random integer from A to B."},
    {46, 21, 21, "crc32", 'n', "", "Operation: CRC-32 of text."},
    // menu
    {48, 0, 0, "path", 't', "", "Item path; ending in / names a folder (a submenu or a menu bar)."},
    {48, 1, 1, "text", 't', "", "Item text; \"\" makes a separator; & marks the access key."},
    {48, 2, 2, "order", 'n', "", "Order among siblings, 1 or more."},
    {48, 3, 3, "shown", 'n', "1", "0 hides the item."},
    {48, 4, 4, "enabled", 'n', "1", "0 greys the item out."},
    {48, 5, 5, "checked", 'n', "0", "1 shows a check mark."},
    {48, 6, 6, "command", 'n', "0", "Number the item puts in $80 when chosen."},
    // menuopen
    {49, 0, 0, "path", 't', "", "Menu folder path."},
    {49, 1, 1, "open", 'n', "", "1 opens it."},
    // menudel
    {50, 0, 0, "path", 't', "", "Item path."},
    // menuinfo
    {51, 0, 0, "result", 'n', "", "The variable that receives the value."},
    {51, 1, 1, "path", 't', "", "Item path."},
    {51, 2, 2, "text", 'n', "", "Selector: the text (into a text variable)."},
    {51, 3, 3, "exists", 'n', "", "Selector: 1 when it exists. A path inside a folder that does not exist does not give 0: it stops the game with 100230, so ask for the folder first."},
    {51, 4, 4, "order", 'n', "", "Selector: order."},
    {51, 5, 5, "shown", 'n', "", "Selector: shown."},
    {51, 6, 6, "enabled", 'n', "", "Selector: enabled."},
    {51, 7, 7, "checked", 'n', "", "Selector: check mark."},
    {51, 8, 8, "command", 'n', "", "Selector: command number."},
    // cursor
    {55, 0, 0, "mode", 'n', "", "0 hidden, 1 hides itself after delay, 2 always shown."},
    {55, 1, 1, "delay", 'n', "", "Milliseconds before auto-hide."},
    {55, 2, 2, "show_on_move", 'n', "", "1: moving the mouse shows it again."},
    {55, 3, 3, "show_on_button", 'n', "", "1: a button shows it again."},
    {55, 4, 4, "show_on_wheel", 'n', "", "1: the wheel shows it again."},
    {55, 5, 5, "x", 'n', "", "Moves the cursor to this x of window 0."},
    {55, 6, 6, "y", 'n', "", "Moves the cursor to this y of window 0."},
    {55, 7, 7, "shape", 'n', "", "System cursor 1 to 13 (1 text beam, 2 wait, 3 cross, 11 hand...); others the arrow."},
    {55, 8, 8, "hot_x", 'n', "0", "Hot spot x of a layer cursor."},
    {55, 9, 9, "hot_y", 'n', "0", "Hot spot y of a layer cursor."},
    {55, 10, 10, "layer", 't', "", "Path of a layer whose image becomes the cursor."},
    // movie
    {56, 0, 0, "file", 't', "", "Movie file (MPEG-1 plays everywhere)."},
    {56, 1, 1, "play", 'n', "", "1 plays, 0 stops."},
    {56, 2, 2, "x", 'n', "0", "Left edge."},
    {56, 3, 3, "y", 'n', "0", "Top edge."},
    {56, 4, 4, "width", 'n', "window 0's width", "Width."},
    {56, 5, 5, "height", 'n', "window 0's height", "Height."},
    {56, 6, 6, "volume", 'n', "256", "Volume."},
    // moviestop
    {57, 0, 0, "unused", 'n', "", "Not used."},
    // movieinfo
    {58, 0, 0, "playing", 'n', "", "Selector: 1 while it plays."},
    {58, 1, 1, "x", 'n', "", "Selector: x."},
    {58, 2, 2, "y", 'n', "", "Selector: y."},
    {58, 3, 3, "width", 'n', "", "Selector: width."},
    {58, 4, 4, "height", 'n', "", "Selector: height."},
    {58, 5, 5, "volume", 'n', "", "Selector: volume."},
    {58, 6, 6, "result", 'n', "", "The variable that receives the value."},
    // registry
    {61, 0, 0, "key", 't', "", "Key path."},
    {61, 1, 1, "value", 't', "", "Value name."},
    {61, 2, 2, "result", 'n', "", "The variable that receives it."},
    // return
    {62, 0, 9, "int", 'n', "", "Integer values 1 to 10 ($38[1] to $38[10] after the call)."},
    {62, 10, 19, "double", 'r', "", "Decimal values 1 to 10 ($39[k])."},
    {62, 20, 29, "text", 't', "", "Text values 1 to 10 ($40[k])."},
    // save
    {69, 0, 0, "file", 't', "", "Save file name in save/ (\".sd\" added), at most 32 bytes. Absent: only kept."},
    {69, 1, 1, "slot", 'n', "", "Slot 1 to 1024."},
    {69, 2, 2, "variable", 'n', "", "The variable (element, or whole with []) to save."},
    {69, 3, 3, "layer", 't', "", "A layer whose image is saved."},
    // sound
    {72, 0, 0, "path", 't', "", "Sound path, relative to the sound folder ($77); ending in / is a group."},
    {72, 1, 1, "audible", 'n', "1", "0 mutes the sound, 1 makes it heard."},
    {72, 2, 2, "file", 't', "", "Sound file (.ogg or .wav; extension optional: the project's sound_order is tried)."},
    {72, 3, 3, "play", 'n', "", "1 plays (fading in over fade ms); any other value fades out over fade ms."},
    {72, 4, 4, "pause", 'n', "", "1 pauses, 0 resumes."},
    {72, 5, 5, "fade", 'n', "0", "Fade length in milliseconds for play."},
    {72, 6, 6, "start", 'n', "0", "Start point in milliseconds."},
    {72, 7, 7, "loop_start", 'n', "", "Where each further pass starts, in milliseconds."},
    {72, 8, 8, "loop_end", 'n', "", "Where each pass ends, in milliseconds."},
    {72, 9, 9, "loops", 'n', "0", "Number of passes; 0 endless."},
    {72, 10, 10, "volume", 'n', "256", "Volume 0 to 256 (with play: the fade's target)."},
    {72, 11, 11, "pan", 'n', "", "Left-right balance."},
    {72, 12, 12, "speed", 'n', "", "Playback speed."},
    // sounddel
    {73, 0, 0, "path", 't', "", "Sound path."},
    // soundinfo
    {74, 0, 0, "path", 't', "", "Sound path."},
    {74, 1, 1, "loaded", 'n', "", "Selector: 1 when a file is loaded."},
    {74, 2, 2, "audible", 'n', "", "Selector: audible switch."},
    {74, 3, 3, "playing", 'n', "", "Selector: 1 while it plays."},
    {74, 4, 4, "paused", 'n', "", "Selector: pause flag."},
    {74, 5, 5, "volume", 'n', "", "Selector: current volume."},
    {74, 6, 6, "pan", 'n', "", "Selector: pan."},
    {74, 7, 7, "speed", 'n', "", "Selector: speed."},
    {74, 8, 8, "file", 'n', "", "Selector: file name (into a text variable)."},
    {74, 9, 9, "kind", 'n', "", "Selector: 1 Ogg Vorbis, 2 WAV."},
    {74, 10, 10, "start", 'n', "", "Selector: start point."},
    {74, 11, 11, "loop_start", 'n', "", "Selector: loop start."},
    {74, 12, 12, "loop_end", 'n', "", "Selector: loop end."},
    {74, 13, 13, "loops", 'n', "", "Selector: passes wanted."},
    {74, 14, 14, "passes", 'n', "", "Selector: passes played."},
    {74, 15, 15, "position", 'n', "", "Selector: position in ms (0 when nothing is loaded)."},
    {74, 16, 16, "length", 'n', "", "Selector: length in ms."},
    {74, 17, 17, "channels", 'n', "", "Selector: channels."},
    {74, 18, 18, "bits", 'n', "", "Selector: bits per sample."},
    {74, 19, 19, "sample_rate", 'n', "", "Selector: sample rate."},
    {74, 20, 21, "bytes_per_second", 'n', "", "Selector: bytes per second (either id)."},
    {74, 22, 22, "result", 'n', "", "The variable that receives the value."},
    // text
    {75, 0, 0, "target", 'r', "", "The variable, with [size] for an array."},
    {75, 1, 1, "value", 'r', "\"\"", "Initial value."},
    // timer
    {76, 0, 0, "no_screensaver", 'n', "", "1 keeps the screen saver from starting."},
    {76, 1, 1, "run_inactive", 'n', "", "1 keeps the game running while its window is inactive."},
    {76, 2, 5, "timer", 'n', "", "Timers 1 to 4 ($1[1] to $1[4]): 1 runs, 0 stops."},
    // task
    {77, 0, 0, "path", 't', "", "Task path, relative to the task folder ($78)."},
    {77, 1, 1, "run", 'n', "", "Run flag A: 0 pauses the task."},
    {77, 2, 2, "run_b", 'n', "", "Run flag B: 0 pauses the task."},
    {77, 3, 3, "order", 'n', "1", "Order among the tasks: each frame the higher order runs first; of two with the same order, the one started later runs first."},
    {77, 4, 13, "int", 'n', "", "Integer start parameters 1 to 10 ($42[k] in the task)."},
    {77, 14, 23, "double", 'n', "", "Decimal start parameters 1 to 10 ($43[k])."},
    {77, 24, 33, "unused", 't', "", "Not used."},
    {77, 34, 34, "label", 't', "", "Label the task starts at (a text or a text variable that holds it); required to start a new task."},
    {77, 35, 35, "state", 't', "", "A state text from taskinfo state: puts the task back where it was."},
    {77, 36, 36, "unused36", 'n', "", "Not used."},
    {77, 37, 37, "rerun", 'n', "", "Given: the tasks run once more in this frame."},
    // taskend
    {78, 0, 0, "path", 't', "", "Task path (not SYSTEM)."},
    // taskinfo
    {79, 0, 0, "path", 't', "", "Task path."},
    {79, 1, 1, "result", 'n', "", "The variable that receives the value."},
    {79, 2, 2, "exists", 'n', "", "Selector: 1 when the task exists."},
    {79, 3, 3, "run", 'n', "", "Selector: run flag A."},
    {79, 4, 4, "run_b", 'n', "", "Selector: run flag B."},
    {79, 5, 5, "order", 'n', "", "Selector: order."},
    {79, 6, 6, "script", 'n', "", "Selector: its script's name (into a text variable)."},
    {79, 7, 7, "script_number", 'n', "", "Selector: its script's number."},
    {79, 8, 8, "line", 'n', "", "Selector: the source line it is at."},
    {79, 9, 10, "message_word", 'n', "", "Selectors: the two words of its last msgend."},
    {79, 11, 12, "unused", 'n', "", "Not used."},
    {79, 13, 13, "if_depth", 'n', "", "Selector: open if levels."},
    {79, 14, 14, "call_depth", 'n', "", "Selector: open gosub levels."},
    {79, 15, 15, "loop_depth", 'n', "", "Selector: open loop levels."},
    {79, 16, 16, "state", 'n', "", "Selector: a state text to restore it later (into a text variable)."},
    // textset
    {80, 0, 0, "layer", 't', "", "Path of the layer the text is drawn on."},
    {80, 1, 1, "typewriter", 'n', "", "1 (the start value) types the text out character by character; 0 draws no text at all."},
    {80, 2, 5, "advance_key", 'n', "", "Keys 1 to 4 that go on at a msgend (key numbers as $92; 0 none)."},
    {80, 6, 9, "skip_key", 'n', "", "Keys 1 to 4 that finish the typing at once (0 none)."},
    {80, 10, 10, "delay", 'n', "", "Typing time in milliseconds per two-byte (Japanese) character; a one-byte character (Latin letters, digits) takes half, rounded down. The first character of a message appears at once."},
    {80, 11, 11, "wait_line", 'n', "", "1: a new line here (no wait)."},
    {80, 12, 12, "wait_page", 'n', "", "1: a new page here: clears the text layer (no wait)."},
    {80, 13, 13, "new_line", 'n', "", "1: a new line here, as 11 (read back as r in $71)."},
    {80, 14, 14, "new_page", 'n', "", "1: a new page here, as 12 (read back as p in $71)."},
    {80, 15, 15, "clear", 'n', "", "1: waits here for a click or an advance key; with the typewriter on, the command ends there and ids 11 to 19 are not read."},
    {80, 16, 16, "finish", 'n', "", "1: drops the message block collected so far, shown or not: nothing more of it is shown, and a task waiting for it in msgend goes on. The pen stays where that text stopped and the text layer keeps what it shows, so a new block starts there: a textset wait_page = 1 after it (in a textset of its own, as finish is done after the new-line and new-page ids) starts the next one on a new page. "
        "It also leaves the typewriter waiting for a click when the dropped block was (textinfo waiting = 1): then the first click or advance key while the next block types passes over one character instead of showing the rest, and that block ends a character short. A click that ends the old wait first (on a Load button, when the story's task runs before the loader's in that frame, as a task started later does) leaves nothing waiting."},
    {80, 17, 19, "end_flag", 'n', "", "What msgend adds to the block (1, the start value, or 0): 17 a new line, 18 a new page, 19 a wait for a click."},
    // textinfo
    {81, 0, 0, "unused", 'n', "", "Not used."},
    {81, 1, 1, "typewriter", 'n', "", "Selector: typewriter switch."},
    {81, 2, 2, "pen_x", 'n', "", "Selector: x where the next character goes."},
    {81, 3, 3, "pen_y", 'n', "", "Selector: y where the next character goes."},
    {81, 4, 4, "waiting", 'n', "", "Selector: 1 while waiting for a click."},
    {81, 5, 7, "end_flag", 'n', "", "Selectors: end flags R, P and C."},
    {81, 8, 8, "result", 'n', "", "The variable that receives the value."},
    // tray
    {82, 0, 0, "show", 'n', "", "1 shows the icon, anything else removes it."},
    {82, 1, 1, "tooltip", 't', "", "Tooltip text (63 bytes at most)."},
    {82, 2, 2, "icon", 't', "", "Path of a 16x16 layer used as the icon."},
    {82, 3, 3, "menu", 't', "", "Menu folder opened by a click on the icon."},
    // varop
    {84, 0, 0, "source", 'n', "", "The source element (for array operations: the array)."},
    {84, 1, 1, "result", 'n', "", "The element that receives the result."},
    {84, 2, 2, "delete", 'n', "", "Given: deletes count characters from first."},
    {84, 3, 3, "substring", 'n', "", "Given: takes count characters from first."},
    {84, 4, 4, "first", 'n', "", "First character, counted from 1."},
    {84, 5, 5, "count", 'n', "", "Number of characters."},
    {84, 6, 6, "convert", 'n', "", "Given: converts between text and number."},
    {84, 7, 7, "upper", 'n', "", "Given: upper case."},
    {84, 8, 8, "lower", 'n', "", "Given: lower case."},
    {84, 9, 9, "full_width", 'n', "", "Given: full-width characters."},
    {84, 10, 10, "half_width", 'n', "", "Given: half-width characters."},
    {84, 11, 11, "resize", 'n', "", "New size of a one-dimensional array (with an operator)."},
    {84, 12, 12, "insert_at", 'n', "", "Inserts an element at this position."},
    {84, 13, 13, "delete_at", 'n', "", "Deletes the element at this position."},
    // varinfo
    {85, 0, 0, "source", 'n', "", "The variable (element) asked about."},
    {85, 1, 1, "result", 'n', "", "The element that receives the answer."},
    {85, 2, 2, "type", 'n', "", "Selector: type (1 int, 2 double, 3 text)."},
    {85, 3, 3, "char_width", 'n', "", "Selector: bytes of the first character (1 or 2)."},
    {85, 4, 4, "dimensions", 'n', "", "Selector: number of dimensions."},
    {85, 5, 12, "size", 'n', "", "Selectors: size of dimension 0 to 7 (size1 is dimension 0)."},
    {85, 13, 13, "length", 'n', "", "Selector: number of characters."},
    {85, 14, 14, "find", 'n', "", "Selector: index of a value in a one-dimensional array (-1 none)."},
    {85, 15, 15, "find_int", 'n', "", "Value searched in an integer array."},
    {85, 16, 16, "find_double", 'n', "", "Value searched in a decimal array."},
    {85, 17, 17, "find_text", 't', "", "Text searched in a text array."},
    {85, 18, 18, "from", 'n', "0", "Index the search starts at."},
    // printvalue
    {86, 0, 0, "value", 'r', "", "The value to print."},
    // wait
    {87, 0, 0, "frames", 'n', "", "Number of frames."},
    {87, 1, 1, "ms", 'n', "", "Milliseconds (when frames is absent or 0)."},
    // window
    {88, 0, 0, "window", 'n', "", "Window number 0 to 3 (0 the main window)."},
    {88, 1, 1, "title", 't', "", "Title; required to create a window."},
    {88, 2, 2, "opacity", 'n', "", "Opacity (kept only)."},
    {88, 3, 3, "visible", 'n', "", "1 shows, 0 hides."},
    {88, 4, 4, "x", 'n', "", "Left edge on the screen."},
    {88, 5, 5, "y", 'n', "", "Top edge on the screen."},
    {88, 6, 6, "z", 'n', "", "0 normal, 1 always on top, 2 bottom, 3 just below window 0."},
    {88, 7, 7, "base_width", 'n', "128 for a new window", "Game width of the window in pixels."},
    {88, 8, 8, "base_height", 'n', "128 for a new window", "Game height of the window in pixels."},
    {88, 9, 9, "client_width", 'n', "", "Shown width; the height follows the game's proportions."},
    {88, 10, 10, "client_height", 'n', "", "Shown height; the width follows the game's proportions."},
    {88, 11, 11, "foreground", 'n', "", "1 brings the window to the front."},
    {88, 12, 12, "maximize_box", 'n', "", "1 gives the window a maximise button."},
    {88, 13, 13, "fullscreen", 'n', "", "Window 0 only: 1 full screen, 0 windowed."},
    {88, 14, 14, "minimize", 'n', "", "1 minimises, 0 restores."},
    {88, 15, 15, "maximize", 'n', "", "Any value: maximises, or restores a maximised window."},
    {88, 16, 16, "maximize_mode", 'n', "", "What the maximise button does (the engine, or $65 to the script)."},
    {88, 17, 17, "minimize_mode", 'n', "", "What the minimise button does (the engine, or $66 to the script)."},
    {88, 18, 18, "close_mode", 'n', "", "What the player's closing of this window (its close box) does. 0: nothing closes; $67 becomes 1 and the script decides (it asks its own question, ends the game with end, and writes $67 = 0 once it has seen it). "
        "1, the start value: the engine asks \"終了します。よろしいですか？\" (\"The game ends. Are you sure?\") in a box with Yes and No under the project's caption, the game standing still meanwhile; Yes ends the game, No goes on. "
        "2: the game ends at once, unasked. 3 (windows 1 to 3): only this window closes, the game goes on. Window 0 takes 0 to 2; another value stops the game with 101310."},
    {88, 19, 19, "flash_count", 'n', "", "Flashes the window's caption this many times."},
    {88, 20, 20, "flash_ms", 'n', "0", "Milliseconds between flashes."},
    {88, 21, 21, "screen", 't', "", "Path of the group layer the window shows."},
    {88, 22, 22, "menu", 't', "", "Menu folder shown as the window's menu bar (\"\" none)."},
    {88, 23, 23, "shape", 't', "", "Path of a layer whose non-black pixels shape the window."},
    {88, 24, 24, "drag", 't', "", "Path of a layer by which the player drags the window."},
    // windowhide
    {89, 0, 0, "window", 'n', "", "Window number."},
    // windowinfo
    {90, 0, 0, "window", 'n', "", "Window number 0 to 3."},
    {90, 1, 1, "result", 'n', "", "The variable that receives the value."},
    {90, 2, 2, "exists", 'n', "", "Selector: 1 when it exists."},
    {90, 3, 3, "opacity", 'n', "", "Selector: opacity."},
    {90, 4, 4, "visible", 'n', "", "Selector: visible."},
    {90, 5, 5, "active", 'n', "", "Selector: 1 when it has the focus."},
    {90, 6, 6, "title", 'n', "", "Selector: title (into a text variable)."},
    {90, 7, 7, "x", 'n', "", "Selector: left edge."},
    {90, 8, 8, "y", 'n', "", "Selector: top edge."},
    {90, 9, 9, "unused", 'n', "", "Not used."},
    {90, 10, 10, "base_width", 'n', "", "Selector: game width."},
    {90, 11, 11, "base_height", 'n', "", "Selector: game height."},
    {90, 12, 12, "client_width", 'n', "", "Selector: shown width."},
    {90, 13, 13, "client_height", 'n', "", "Selector: shown height."},
    {90, 14, 14, "monitor", 'n', "", "Selector: monitor of window 0."},
    {90, 15, 15, "fullscreen", 'n', "", "Selector: full screen."},
    {90, 16, 16, "maximized", 'n', "", "Selector: maximised."},
    {90, 17, 17, "minimized", 'n', "", "Selector: minimised."},
    // print
    {91, 0, 0, "text", 'r', "", "The text, written in quotes after the id (no =)."},
    // archive
    {92, 0, 0, "layer", 't', "", "Path of an existing layer that receives the picture."},
    {92, 1, 1, "file", 't', "", "The archive file to load."},
    {92, 2, 2, "index", 'n', "", "Number of the picture to decode."},
    // archiveinfo
    {94, 0, 0, "result", 'n', "", "The variable that receives the value."},
    {94, 1, 1, "count", 'n', "", "Selector: number of pictures."},
    {94, 2, 4, "header", 'n', "", "Selectors: header values 1 to 3."},
};

namespace command_list_detail {

// Rows whose name begins with "unused", which also catches names such as "unused12" or "unused32";
// argument_id will not resolve them and argument_runs leaves their ids as runs of one. A row named
// "reserved" is not caught and resolves like any other.
constexpr bool unused(const ArgumentRow& a) { return std::string_view(a.name).starts_with("unused"); }

// The argument rows of command code: they stand together, the table being in code order.
constexpr std::span<const ArgumentRow> command_rows(int code) {
    // Finds the stretch of rows for code by two linear scans. A code with no rows, such as 9
    // (nop9), leaves first and end at the table's size, and subspan then gives an empty span. The
    // result is the whole of a command's rows only because rows_in_order keeps each command's rows
    // together.
    size_t first = 0;
    while (first < std::size(kArgumentRows) && kArgumentRows[first].code != code) ++first;
    size_t end = first;
    while (end < std::size(kArgumentRows) && kArgumentRows[end].code == code) ++end;
    return std::span<const ArgumentRow>(kArgumentRows).subspan(first, end - first);
}

// The id name picks in row a, or -1.
constexpr int id_in_row(const ArgumentRow& a, std::string_view name) {
    std::string_view base = a.name;
    // A row of one id matches its name exactly: "first" among varop's rows gives 4, and "firstx"
    // gives -1.
    if (a.last_id == a.id) return name == base ? a.id : -1;
    // A run needs its base name followed by digits, the first not 0: for layer's draw_param run
    // (ids 14 to 17), "draw_param" alone, "draw_param0" and "draw_param01" all give -1.
    if (name.size() <= base.size() || !name.starts_with(base) || name[base.size()] == '0') return -1;
    // place gathers the digits after the base name as a decimal number counted from 1.
    int place = 0;
    for (char ch : name.substr(base.size())) {
        // Any non-digit refuses the name, so "resize_nearest" does not match layerop's "resize"
        // run even though it starts with "resize". Stopping once place exceeds kMaxArgumentIds
        // keeps a long string of digits from overflowing int.
        if (ch < '0' || ch > '9' || place > formats::kMaxArgumentIds) return -1;
        place = place * 10 + (ch - '0');
    }
    // Places past the run's length give -1: "draw_param3" is id 14 + 3 - 1 = 16, while
    // "draw_param5" is refused because the run holds 4 ids.
    return place <= a.last_id - a.id + 1 ? a.id + place - 1 : -1;
}

// Checks the ordering that command_rows, command_code, names_unique and the bounds of IdRuns
// depend on; any broken row makes it false.
constexpr bool rows_in_order() {
    // kCommandRows must have exactly kCommandCodes entries, and entry i must carry code i, so a
    // code and its place in the table agree.
    if (std::size(kCommandRows) != size_t(formats::kCommandCodes)) return false;
    for (size_t i = 0; i < std::size(kCommandRows); ++i)
        if (kCommandRows[i].code != int(i)) return false;
    for (size_t i = 0; i < std::size(kArgumentRows); ++i) {
        const ArgumentRow& a = kArgumentRows[i];
        // Each argument row needs a command code in range and 0 <= id <= last_id <
        // kMaxArgumentIds, the same bound that sizes IdRuns::of, so argument_runs can write every
        // id of a row into that array.
        if (a.code < 0 || a.code >= formats::kCommandCodes || a.id < 0 || a.id > a.last_id ||
            a.last_id >= formats::kMaxArgumentIds)
            return false;
        // For row 0 before is the row itself, and the i > 0 test below skips the comparison.
        const ArgumentRow& before = kArgumentRows[i == 0 ? 0 : i - 1];
        // Codes may not fall, and within a command a row must start after the previous row's last
        // id: gosub's int run 1 to 10 followed by double 11 to 20 passes, while a row starting at
        // 11 after one ending at 12 fails.
        if (i > 0 && (a.code < before.code || (a.code == before.code && a.id <= before.last_id))) return false;
    }
    return true;
}

// Each name of a command picks one id: no run's numbered name is another row's name. Rows are
// in code order, so only the rows of b's command are looked at: that keeps the steps within what
// compilers allow a constant expression.
constexpr bool names_unique() {
    // Command names must be pairwise distinct; comparing each name only with the ones before it
    // tries every pair once.
    for (size_t i = 0; i < std::size(kCommandRows); ++i)
        for (size_t j = 0; j < i; ++j)
            if (std::string_view(kCommandRows[i].name) == kCommandRows[j].name) return false;
    const size_t rows = std::size(kArgumentRows);
    size_t first = 0;  // the first row of b's command
    for (size_t i = 0; i < rows; ++i) {
        const ArgumentRow& b = kArgumentRows[i];
        // first moves to i whenever the command changes; row 0 already starts a command with first
        // at 0.
        if (kArgumentRows[first].code != b.code) first = i;
        // For each id of row b the name that should pick it is built: the bare name for a single
        // row, the name plus its place for a run, such as int1 .. int10 for gosub's int run.
        for (int id = b.id; id <= b.last_id; ++id) {
            char text[64] = {};
            std::string_view base = b.name;
            // copy takes at most 60 bytes of the name, leaving room in the 64-byte buffer for the
            // digits added after it.
            size_t n = base.copy(text, sizeof text - 4);
            if (b.last_id > b.id) {
                int place = id - b.id + 1;
                // Places of 10 and up need two digits: the tenth id of gosub's int run writes '1'
                // then '0', giving "int10".
                if (place >= 10) text[n++] = char('0' + place / 10);
                text[n++] = char('0' + place % 10);
            }
            // picks counts the rows of b's command, from first up to the first row of another
            // code, that resolve the built name.
            int picks = 0;
            // Unlike argument_id, unused rows are counted too, so their names may not clash
            // either: msgbox's "unused12" is refused by its "unused" run (ids 2 to 8) because
            // place 12 exceeds the run's 7 ids, and "unused1" does not equal "unused12".
            for (size_t j = first; j < rows && kArgumentRows[j].code == b.code; ++j)
                if (id_in_row(kArgumentRows[j], std::string_view(text, n)) >= 0) ++picks;
            // Exactly one row must accept each built name: 0 means a row cannot name its own id, 2
            // means two rows claim the same name, for example a single row named "size3" beside a
            // "size" run of three or more ids.
            if (picks != 1) return false;
        }
    }
    return true;
}

// Both checks run at each compile of this header, so an edit that breaks either table stops the
// build of everything that includes it.
static_assert(rows_in_order(), "commands in code order; each command's arguments in id order, no id twice");
static_assert(names_unique(), "a command's name, or an argument's within its command, names one thing");

}  // namespace command_list_detail

// The code of the command name; a name the table lacks does not compile.
consteval int command_code(std::string_view name) {
    // A linear search; reaching the throw inside a consteval call is not a constant expression,
    // which is how an unknown name becomes a compile error. command_code("varop") is 84.
    for (const CommandRow& c : kCommandRows)
        if (name == c.name) return c.code;
    throw "no command has this name";
}

// The id name picks among the arguments of command code; a name the command lacks does not
// compile, nor does an id the engine never reads.
consteval int argument_id(int code, std::string_view name) {
    // Only the rows of code are searched, so the same name in another command is never found:
    // argument_id(85, "size3") is 7, the third id of varinfo's size run 5 to 12, and
    // argument_id(84, "first") is 4.
    for (const ArgumentRow& a : command_list_detail::command_rows(code)) {
        // Skipped rows make their names unresolvable: argument_id(10, "unused12") does not
        // compile, though the row exists.
        if (command_list_detail::unused(a)) continue;
        // The first row that resolves the name gives the id; names_unique has already made sure no
        // other row of the command resolves it as well.
        if (int id = command_list_detail::id_in_row(a, name); id >= 0) return id;
    }
    throw "the command has no argument of this name";
}

// The run of ids each argument id of command code belongs to: the ids of its row. An id no row
// covers, or an unused row's, is a run of its own.
struct IdRun {
    // The first and last id of a run, both included; an id standing alone has first equal to last.
    int first = 0;
    int last = 0;
};
struct IdRuns {
    // Indexed by argument id; rows_in_order keeps every last_id below kMaxArgumentIds, so every id
    // of every row has a slot.
    IdRun of[formats::kMaxArgumentIds];
};
constexpr IdRuns argument_runs(int code) {
    IdRuns runs;
    // Every id starts as a run of itself, which is what ids no used row covers keep.
    for (int id = 0; id < formats::kMaxArgumentIds; ++id) runs.of[id] = {id, id};
    // Each id of a used row gets the whole row's run: for varinfo (85), ids 5 to 12 all map to {5,
    // 12}; id 19, which no row covers, stays {19, 19}, and msgbox's id 4, inside an unused row,
    // stays {4, 4}.
    for (const ArgumentRow& a : command_list_detail::command_rows(code))
        if (!command_list_detail::unused(a))
            for (int id = a.id; id <= a.last_id; ++id) runs.of[id] = {a.id, a.last_id};
    return runs;
}

// The literal values a game source may give an argument with '=' where the command does not
// report a value outside them but goes wrong without a word: a glyph size past the rasteriser's,
// a text slot the command ignores for the message text's, a method number that draws nothing.
// The builder refuses any other literal there, and the reference shows the values. What a
// command clamps or wraps on purpose, or reports itself, has no row.
struct ArgumentValues {
    int code = 0;
    int id = 0;
    // min and max bound the literal a source may give: the font size row allows 1 to 256.
    int64_t min = 0;
    int64_t max = 0;
};

namespace command_list_detail {
// Resolves both names at compile time, so a misspelt command or argument, or an unused one, stops
// the build instead of leaving a row that matches no argument.
consteval ArgumentValues values_of(std::string_view command, std::string_view argument, int64_t min, int64_t max) {
    int code = command_code(command);
    // values_of("font", "size", 1, 256) gives {21, 7, 1, 256}, the id taken from font's size row.
    return {code, argument_id(code, argument), min, max};
}
}  // namespace command_list_detail

// resize1 to resize4 are the numbered names of layerop's resize run, ids 23 to 26, so resize3 is
// id 25 and takes 1 to 4. rotate takes only 1 or 2, and font slot and layerop text_slot take 0 to
// 7.
inline constexpr ArgumentValues kArgumentValues[] = {
    command_list_detail::values_of("font", "slot", 0, 7),
    command_list_detail::values_of("font", "size", 1, 256),
    command_list_detail::values_of("font", "line_height", 1, 256),
    command_list_detail::values_of("layerop", "text_slot", 0, 7),
    // The operation's method: resize1 .. resize4 name families 2 to 5 of resize methods.
    command_list_detail::values_of("layerop", "resize1", 1, 1),
    command_list_detail::values_of("layerop", "resize2", 1, 1),
    command_list_detail::values_of("layerop", "resize3", 1, 4),
    command_list_detail::values_of("layerop", "resize4", 1, 1),
    command_list_detail::values_of("layerop", "rotate", 1, 2),
};

// The values of argument id of command code, or null when any value goes.
constexpr const ArgumentValues* argument_values(int code, int id) {
    // A linear scan over the few rows; the pointer points into the static table.
    // argument_values(21, 7) is font size's {21, 7, 1, 256}; argument_values(21, 4), font colour,
    // is null, so any value goes there.
    for (const ArgumentValues& v : kArgumentValues)
        if (v.code == code && v.id == id) return &v;
    return nullptr;
}

}  // namespace vantox
