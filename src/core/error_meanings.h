/*
 * Gives each error code an English sentence saying what its text says, for the reference and for
 * the line each report writes. kErrorMeanings pairs codes with sentences, error_meaning finds a
 * code's sentence, and error_meaning_in_line (in error_meanings.cpp) rewrites that sentence for a
 * report's line, dropping the bracketed parts that name what the engine passes. Every code in
 * error_codes.h but kErrLicenceNotice has an entry, so that code, like any unknown number, has an
 * empty meaning. For lookup, the table's order matters only in that the first row with a code
 * wins.
 */
#pragma once
// What the text of each error code says, in English, for makers who do not read the texts: the
// reference lists it beside the text, and the engine adds it to the line each report writes.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_codes.h"

namespace vantox {

// One row of the table: a code and its sentence. It is a literal type holding a pointer to a
// static string, so the table can be a constexpr array and error_meaning can run at compile time.
// The rewriting in error_meaning_in_line lowers a first capital only when the second character is
// not a capital too: "A PNG image could not be read" becomes "a PNG image could not be read",
// while a sentence opening with "PNG" would keep it.
struct ErrorMeaning {
    // The key error_meaning compares, given as one of the kErr constants, whose numbers are the
    // games' own. Several codes may share a sentence, as the four kErrRangeWith codes do, but a
    // code entered twice would only ever yield its first row.
    int32_t code;
    // An English sentence ending in a full stop. It must not be null, since error_meaning builds a
    // string_view from it. Bracketed text is dropped whole by error_meaning_in_line, with nesting
    // counted and commas inside ignored, so anything meant to stay in the line must sit outside
    // brackets. A file name in brackets goes too: kErrCaptionTooLong's line reads "the title in
    // the project settings is too long: at most 128 bytes". For kErrMovieFailed, "The movie (file)
    // could not be played (why)." becomes "the movie could not be played": the blank before the
    // full stop goes, then the stop itself.
    const char* text;
};

// What each text says, in English, with what the engine passes in brackets.
inline constexpr ErrorMeaning kErrorMeanings[] = {
    {kErrOutOfMemory, "Out of memory."},
    {kErrUnknownFileType, "The image file (folder, name) is of a type the engine does not read: use BMP, PNG, JPEG or GIF."},
    {kErrBmpMagic, "The image file (name) is no bitmap: it does not start with BM."},
    {kErrBmpOffset, "The bitmap file (name) is damaged: its pixel data offset is wrong."},
    {kErrBmpFormat, "The bitmap file (name) is of a variant the engine does not read."},
    {kErrImageTooLarge, "The image (name) is too large: width and height go up to 8192 pixels."},
    {kErrBmpTopDown, "The bitmap file (name) is stored top-down and cannot be read."},
    {kErrPng, "A PNG image could not be read: the file is damaged or of a kind not supported."},
    {kErrJpegFailed, "A JPEG image could not be read: the file is damaged or of a kind not supported."},
    {kErrGifFailed, "A GIF image could not be read: the file is damaged or of a kind not supported."},
    {kErrPsdUnsupported, "Photoshop images (name) are not supported."},
    {kErrPathFolderMissing, "The group (path) on the way to the object does not exist."},
    {kErrNoDisplayOrder, "The command (name) makes a new layer or menu item without its order."},
    {kErrBlankInName, "The name (name) holds a blank, which names cannot."},
    {kErrBadPathOrSize, "The path (or command) is too long, or only one of width and height is given."},
    {kErrSizeWithoutImage, "The command (name) gives width and height without an image."},
    {kErrNoMenuText, "The command (name) makes a menu item without its text."},
    {kErrMaskSizeMismatch, "The layer (name, width x height) and its mask (name, width x height) differ in size."},
    {kErrArgOutOfRange, "The command's argument (command, argument) has a value out of range (value): give one from the minimum to the maximum."},
    {kErrArgTooSmall, "The command's argument (command, argument) has a value too small (value): give the minimum or more."},
    {kErrArgNotColourOrNone, "The command's argument (command, argument) is no colour (value): give 0 to 16777215, or -1."},
    {kErrArgNotColour, "The command's argument (command, argument) is no colour (value): give 0 to 16777215."},
    {kErrTooManyElements, "An array has too many elements: at most the number given."},
    {kErrBadElementCount, "An array's element count is wrong: each dimension must be 1 or more."},
    {kErrWrongVariableType, "The variable is of the wrong type: a number and a text were mixed up."},
    {kErrReadOnlySystemVariable, "This system variable cannot be set."},
    {kErrArgTooLarge, "The command's argument (command, argument) has a value too large (value): give the maximum or less."},
    {kErrArgNegative, "The command's argument (command, argument) is negative (value): give 0 or more."},
    {kErrNoImageOrShare, "The command (command) gives the layer (path) neither an image nor a layer to share."},
    {kErrNoSuchFont, "The command's argument (command, argument) names no font (value): give the font count or less."},
    {kErrObjectMissing, "The command (command) names a layer (path) that does not exist."},
    {kErrImageOnGroup, "The command (command) gives an image to a group, which takes none."},
    {kErrRangeWithSwap, "The command (command) gives a range (arguments 6 to 9) with the argument named, which takes none."},
    {kErrRangeWithRotation, "The command (command) gives a range (arguments 6 to 9) with the argument named, which takes none."},
    {kErrRangeWithMosaic, "The command (command) gives a range (arguments 6 to 9) with the argument named, which takes none."},
    {kErrRangeWithShuffle, "The command (command) gives a range (arguments 6 to 9) with the argument named, which takes none."},
    {kErrGroupNotLayer, "The command (command) names a group (path) where a layer is needed."},
    {kErrFileOnSoundGroup, "The command (command) gives a file to play to a sound group."},
    {kErrGroupNotTask, "The command (command) names a group (path) where a task is needed."},
    {kErrPointNeedsXAndY, "The command (command) with the argument named needs both x and y."},
    {kErrNoCopyTarget, "The command (command) with the argument named needs the layer to copy to."},
    {kErrNoSwapLayer, "The command (command) with the argument named needs the layer to swap with."},
    {kErrNoDrawTarget, "The command (command) with the argument named needs the layer to draw on."},
    {kErrOutsideBlock, "The command (command) is out of place: write it inside the block of the command named."},
    {kErrNotForWindow0, "The command's argument (command, argument, value) cannot be given to window 0."},
    {kErrNoWindowTitle, "The command (command) makes a new window without its title."},
    {kErrHideWindow0, "The command's argument (command, argument, value): window 0 cannot be hidden."},
    {kErrTaskMissing, "The command (command) names a task (path) that does not exist."},
    {kErrEndSystemTask, "The command (command) cannot end the SYSTEM task."},
    {kErrArgEmpty, "The command's argument (command, argument) is empty."},
    {kErrNoMovieName, "No movie file name is given."},
    {kErrMovieFailed, "The movie (file) could not be played (why)."},
    {kErrFlashFailed, "The Flash movie (file) could not be played (why)."},
    {kErrNestingTooDeep, "The command (command) is nested too deep: at most the depth given."},
    {kErrMessageTooLong, "The message is too long: a page holds at most 8190 bytes."},
    {kErrValueTextTooLong, "The value shown in the message is too long."},
    {kErrNoFontFace, "The font could not be made: check its name and size."},
    {kErrSaveCannotOpen, "The command's argument (command, argument) names a save file (name) that cannot be opened."},
    {kErrSaveSlotEmpty, "The command's argument (command, argument) names a slot with nothing saved in it."},
    {kErrSavedTypeMismatch, "The command (command) loads saved data into a variable of another type: give a variable declared by the command named."},
    {kErrSavedTaskMissing, "The command (command) finds no task (name) in the saved state."},
    {kErrSaveCannotCreate, "The command (command) cannot write the save file (name) (error number and its text)."},
    {kErrFolderInSaveName, "The command (command) gives a save file name (name) with a folder in it."},
    {kErrSaveNameTooLong, "The command (command) gives a save file name (name) that is too long: at most 32 bytes."},
    {kErrSaveSlotPrepared, "The command's argument (command, argument) names a slot (number) already saved and not yet written."},
    {kErrPathOutsideGame, "The command (command) names a file (name) outside the game folder: name one inside it."},
    {kErrFileNameTooLong, "The command (command) gives a file name (name) that is too long: at most 259 bytes."},
    {kErrFileWriteFailed, "The command (command) cannot write the file (name) (error number)."},
    {kErrFileUnreadable, "The file (name) could not be read."},
    {kErrNoMemoryForFile, "The file (name) could not be read: out of memory."},
    {kErrFileMissing, "The file (name) does not exist."},
    {kErrPackEntryDamaged, "A damaged file was found in a pack (pack, file)."},
    {kErrTooManyFolders, "There are too many folders."},
    {kErrFoldersTooDeep, "The folders are nested too deep."},
    {kErrPackVersionMismatch, "The pack (name) is of another format version than the engine's."},
    {kErrTooManyPacks, "Too many packs: the engine handles at most the number given at once."},
    {kErrTooManyPackEntries, "The packs hold more files than the number given."},
    {kErrDuplicatePackEntry, "The file (name) is in the packs twice."},
    {kErrDataVersionMismatch, "The data is of another version: build vtbin\\vtt.vbn again with the current builder."},
    {kErrFullScreenFailed, "Full screen could not be set: the game goes on in a window."},
    {kErrInflateNoMemory, "The file (name) could not be unpacked: out of memory."},
    {kErrIndexOutOfRange, "An element outside the array is used."},
    {kErrVariableMissing, "The variable does not exist: one that was never declared is used."},
    {kErrSaveDamaged, "The save file is of the wrong form."},
    {kErrSaveVersionMismatch, "The save file is of another version."},
    {kErrImageIntoVariable, "Saved image data cannot be loaded into a variable."},
    {kErrSavedVariableTooLarge, "The saved variable data is too large."},
    {kErrSavedDimensionMismatch, "The saved data and the variable have different numbers of dimensions."},
    {kErrSavedSizeMismatch, "The saved data and the variable have arrays of different sizes."},
    {kErrVariableIntoImage, "Saved variable data cannot be loaded into a layer."},
    {kErrSavedImageDamaged, "The saved image data is damaged."},
    {kErrLoopEndWithoutStart, "The end of a loop has no start of a loop."},
    {kErrLabelMissing, "The label (name) is not found."},
    {kErrCannotConvert, "The value cannot be converted: check the types of the variables converted from and to."},
    {kErrNotANumber, "The text cannot be converted to a number."},
    {kErrTextVariableNeeded, "Give a text variable."},
    {kErrNoSoundDevice, "No sound device can be used: the game runs without sound."},
    {kErrSoundQueueFull, "A sound command could not be handled (too many commands, or the sound does not answer)."},
    {kErrCutStartBeyondText, "Cutting a text: the start is past the text's length."},
    {kErrCutLengthBeyondText, "Cutting a text: the length runs past the rest of the text."},
    {kErrDeleteStartBeyondText, "Deleting characters: the start is past the text's length."},
    {kErrDeleteLengthBeyondText, "Deleting characters: the count runs past the rest of the text."},
    {kErrTextWhereNumberNeeded, "A text is given where a number is needed."},
    {kErrStateDamaged, "Internal error: the task state data is damaged."},
    {kErrMessageDataDamaged, "Internal error: the message display data is damaged."},
    {kErrScriptDataDamaged, "Internal error: the script data is damaged (an expression or argument of a bad form)."},
    {kErrInflateBufferShort, "Internal error: the file (name) could not be unpacked, its buffer being too small."},
    {kErrUnknownCommand, "Internal error: the command cannot be run (its name and code, or the instruction)."},
    {kErrVariableIndexOutOfTable, "Internal error: a variable number is past the variable table: vtbin\\vtv.vbn is damaged."},
    {kErrCaptionTooLong, "The title in the project settings (vtbin\\vtcfg.vbn) is too long: at most 128 bytes."},
    {kErrBadProjectSettings, "A value in the project settings (vtbin\\vtcfg.vbn) is wrong (the screen size or the mode)."},
    {kErrScriptListDamaged, "The script list (vtbin\\vtt_list.vbn) is damaged."},
    {kErrPackCannotOpen, "Internal error: the pack (name) could not be opened."},
};

// Empty for a code that has none.
constexpr std::string_view error_meaning(int32_t code) {
    // A linear scan in table order that returns the first row whose code matches. Being constexpr,
    // it can resolve a constant code at compile time; at run time it costs one comparison per row
    // up to the match. The view points at the static literal, so it stays valid for the program's
    // life. For kErrFileMissing it yields "The file (name) does not exist.", which
    // error_meaning_in_line turns into "the file does not exist": the bracket goes, one of the two
    // blanks left around it is dropped, and so is the full stop, and the first letter is lowered.
    for (const ErrorMeaning& m : kErrorMeanings)
        if (m.code == code) return m.text;
    // No row matched, so the result is an empty view, for kErrLicenceNotice and for any number not
    // in the table. error_meaning_in_line then returns an empty string: its loops see no
    // characters, and its last two steps act only on a non-empty line.
    return {};
}

// The meaning as a report's line carries it: without the hints in brackets, which the line's
// text fills in, lower case where a sentence began, and without the closing full stop.
std::string error_meaning_in_line(int32_t code);

}  // namespace vantox
