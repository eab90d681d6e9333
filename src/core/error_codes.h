#pragma once
// Every error code the engine reports, by name, grouped by what reports it. The numbers are the
// games': a game's vtbin\vte.vbn gives its texts by them, so a code is never renumbered. The few
// codes whose texts the engine holds itself are paired with them at the end; the texts of all
// others come from vte.vbn (the builder writes a standard one for each).

#include <cstdint>

#include "core/texts.h"

namespace vantox {

// Memory, and texts that are not failures.
constexpr int32_t kErrLicenceNotice = 100000;  // the libraries' licence notice: /info, or no script compiler
constexpr int32_t kErrOutOfMemory = 100010;    // an allocation failed

// Image files, reported with the file's name.
constexpr int32_t kErrUnknownFileType = 100030;  // a file of a type the command does not read
constexpr int32_t kErrBmpMagic = 100070;         // a bitmap without its signature "BM"
constexpr int32_t kErrBmpOffset = 100080;        // a bitmap's pixel data offset below 11
constexpr int32_t kErrBmpFormat = 100090;        // a bitmap variant the engine does not read
constexpr int32_t kErrImageTooLarge = 100091;    // an image side over 8192
constexpr int32_t kErrBmpTopDown = 100092;       // a bitmap stored top-down
constexpr int32_t kErrPng = 100200;              // a PNG file the library cannot decode
constexpr int32_t kErrJpegFailed = 100210;       // a JPEG file the library cannot decode
constexpr int32_t kErrGifFailed = 100215;        // a GIF file that cannot be decoded
constexpr int32_t kErrPsdUnsupported = 100220;   // a Photoshop image

// Object paths and the objects they name.
constexpr int32_t kErrPathFolderMissing = 100230;  // a group on the way of an object path is missing
constexpr int32_t kErrNoDisplayOrder = 100240;     // a new layer or menu item without its order
constexpr int32_t kErrBlankInName = 100242;        // a blank in an object name where none is allowed
constexpr int32_t kErrBadPathOrSize = 100243;      // a path over 4095 bytes, or only one of width and height
constexpr int32_t kErrSizeWithoutImage = 100244;   // a layer's width and height without its image
constexpr int32_t kErrNoMenuText = 100260;         // a menu item without its text
constexpr int32_t kErrMaskSizeMismatch = 100310;   // a layer and its mask differ in size

// Command arguments.
constexpr int32_t kErrArgOutOfRange = 101000;       // a number outside its range
constexpr int32_t kErrArgTooSmall = 101010;         // a number below its minimum
constexpr int32_t kErrArgNotColourOrNone = 101020;  // a colour that is neither 0..0xFFFFFF nor -1
constexpr int32_t kErrArgNotColour = 101030;        // a colour outside 0..0xFFFFFF
constexpr int32_t kErrArgTooLarge = 101210;         // a number above its maximum
constexpr int32_t kErrArgNegative = 101220;         // a negative number where none is allowed
constexpr int32_t kErrArgEmpty = 101450;            // an empty text where one is needed

// Variables.
constexpr int32_t kErrTooManyElements = 101100;         // an array over 4,000,000 elements
constexpr int32_t kErrBadElementCount = 101110;         // an array dimension below 1
constexpr int32_t kErrWrongVariableType = 101140;       // a number where a text belongs, or the other way
constexpr int32_t kErrReadOnlySystemVariable = 101150;  // a write to a system variable that cannot be set
constexpr int32_t kErrIndexOutOfRange = 107010;         // an element index outside the array
constexpr int32_t kErrVariableMissing = 108010;         // a variable that was never declared
constexpr int32_t kErrCannotConvert = 108200;           // a value conversion between unfit types
constexpr int32_t kErrNotANumber = 108210;              // a text that does not convert to a number
constexpr int32_t kErrTextVariableNeeded = 108220;      // a number variable where a text one is needed
constexpr int32_t kErrCutStartBeyondText = 120010;      // a substring starting past the text's end
constexpr int32_t kErrCutLengthBeyondText = 120020;     // a substring running past the text's end
constexpr int32_t kErrDeleteStartBeyondText = 120110;   // a deletion starting past the text's end
constexpr int32_t kErrDeleteLengthBeyondText = 120120;  // a deletion running past the text's end
constexpr int32_t kErrTextWhereNumberNeeded = 160010;   // an expression gives a text where a number belongs

// Objects missing or arguments that do not go together, of layer, text, sound, task, window and
// image-operation commands.
constexpr int32_t kErrNoImageOrShare = 101230;       // a layer with neither image nor layer shared from
constexpr int32_t kErrNoSuchFont = 101240;           // a font slot beyond the fonts there are
constexpr int32_t kErrObjectMissing = 101250;        // the layer, window or menu named is missing
constexpr int32_t kErrImageOnGroup = 101280;         // an image given to a group
constexpr int32_t kErrRangeWithSwap = 101281;        // a rectangle given to a layer swap
constexpr int32_t kErrRangeWithRotation = 101282;    // a rectangle given to a rotation
constexpr int32_t kErrRangeWithMosaic = 101283;      // a rectangle given to the mosaic filter
constexpr int32_t kErrRangeWithShuffle = 101284;     // a rectangle given to the pixel shuffle
constexpr int32_t kErrGroupNotLayer = 101291;        // a group where a layer is needed
constexpr int32_t kErrFileOnSoundGroup = 101292;     // a sound file given to a sound group
constexpr int32_t kErrGroupNotTask = 101293;         // a group where a task is needed
constexpr int32_t kErrPointNeedsXAndY = 101295;      // only one coordinate of a point
constexpr int32_t kErrNoCopyTarget = 101296;         // a copy without the layer to copy to
constexpr int32_t kErrNoSwapLayer = 101297;          // a swap without the layer to swap with
constexpr int32_t kErrNoDrawTarget = 101298;         // a blit or blend without the layer to draw on
constexpr int32_t kErrOutsideBlock = 101300;         // a block command outside the block it belongs to
constexpr int32_t kErrNotForWindow0 = 101310;        // a window setting window 0 cannot take
constexpr int32_t kErrNoWindowTitle = 101320;        // a new window without its title
constexpr int32_t kErrHideWindow0 = 101330;          // window 0 hidden
constexpr int32_t kErrTaskMissing = 101400;          // the task named is missing
constexpr int32_t kErrEndSystemTask = 101420;        // the SYSTEM task ended by a command
constexpr int32_t kErrNestingTooDeep = 101600;       // blocks nested more than 64 deep
constexpr int32_t kErrLoopEndWithoutStart = 108120;  // a loop end with no loop open
constexpr int32_t kErrLabelMissing = 108180;         // a jump, call or task to a label that is missing

// Movies and sound.
constexpr int32_t kErrNoMovieName = 101510;     // a movie without its file name (not fatal)
constexpr int32_t kErrMovieFailed = 101520;     // a movie that cannot be played (not fatal)
constexpr int32_t kErrFlashFailed = 101530;     // a Flash movie that cannot be played (not fatal)
constexpr int32_t kErrNoSoundDevice = 110010;   // no sound device: the game runs silent (not fatal)
constexpr int32_t kErrSoundQueueFull = 110200;  // a sound command the sound thread could not take (not fatal)

// Message text and fonts.
constexpr int32_t kErrMessageTooLong = 102000;    // a message page over 8190 bytes
constexpr int32_t kErrValueTextTooLong = 102030;  // a value shown in a message too long
constexpr int32_t kErrNoFontFace = 102040;        // no face could be made for a font

// Save files and the file commands.
constexpr int32_t kErrSaveCannotOpen = 102100;          // a save file that cannot be opened
constexpr int32_t kErrSaveSlotEmpty = 102110;           // a save slot with nothing saved
constexpr int32_t kErrSavedTypeMismatch = 102120;       // saved data of another type than the variable's
constexpr int32_t kErrSavedTaskMissing = 102130;        // a saved state naming a task that is missing
constexpr int32_t kErrSaveCannotCreate = 102140;        // a save file that cannot be written
constexpr int32_t kErrFolderInSaveName = 102150;        // a save file name with a folder in it
constexpr int32_t kErrSaveNameTooLong = 102160;         // a save file name over 32 bytes
constexpr int32_t kErrSaveSlotPrepared = 102170;        // a save slot prepared twice
constexpr int32_t kErrPathOutsideGame = 102200;         // a file name that leads out of the game folder
constexpr int32_t kErrFileNameTooLong = 102210;         // a file name over 259 bytes
constexpr int32_t kErrFileWriteFailed = 102220;         // a file copy or move that cannot write
constexpr int32_t kErrSaveDamaged = 108030;             // a save file of the wrong form
constexpr int32_t kErrSaveVersionMismatch = 108040;     // a save file of another version
constexpr int32_t kErrImageIntoVariable = 108050;       // saved image data loaded into a variable
constexpr int32_t kErrSavedVariableTooLarge = 108070;   // saved variable data too large
constexpr int32_t kErrSavedDimensionMismatch = 108080;  // saved data with another number of dimensions
constexpr int32_t kErrSavedSizeMismatch = 108090;       // saved data with other array sizes
constexpr int32_t kErrVariableIntoImage = 108100;       // saved variable data loaded into a layer
constexpr int32_t kErrSavedImageDamaged = 108110;       // saved image data damaged

// Files and packs.
constexpr int32_t kErrFileUnreadable = 104010;       // a file that cannot be read
constexpr int32_t kErrNoMemoryForFile = 104030;      // no memory to read a file (or for the scaled frame)
constexpr int32_t kErrFileMissing = 104060;          // a file that does not exist
constexpr int32_t kErrPackEntryDamaged = 104100;     // a pack entry that fails its check
constexpr int32_t kErrTooManyFolders = 104110;       // a pack index with too many folders
constexpr int32_t kErrFoldersTooDeep = 104111;       // a pack index with folders nested too deep
constexpr int32_t kErrPackVersionMismatch = 104120;  // a pack of another format version
constexpr int32_t kErrTooManyPacks = 104130;         // more packs than the engine holds at once
constexpr int32_t kErrTooManyPackEntries = 104140;   // more pack entries than the engine holds
constexpr int32_t kErrDuplicatePackEntry = 104150;   // one name twice in the packs (not fatal)
constexpr int32_t kErrInflateNoMemory = 106010;      // no memory to inflate a packed file
constexpr int32_t kErrInflateBufferShort = 900040;   // a packed file larger than its stated size
constexpr int32_t kErrPackCannotOpen = 901040;       // a pack file that cannot be opened

// Game data and start-up.
constexpr int32_t kErrDataVersionMismatch = 105000;  // data files of another builder version
constexpr int32_t kErrFullScreenFailed = 105210;     // full screen refused: the game stays windowed (not fatal)
constexpr int32_t kErrCaptionTooLong = 901000;       // a project caption over 128 bytes
constexpr int32_t kErrBadProjectSettings = 901020;   // project settings out of range
constexpr int32_t kErrScriptListDamaged = 901030;    // a damaged script list

// Internal errors: damaged data the engine cannot go on with.
constexpr int32_t kErrStateDamaged = 900000;             // task or saved state damaged
constexpr int32_t kErrMessageDataDamaged = 900010;       // message display data damaged
constexpr int32_t kErrScriptDataDamaged = 900030;        // an expression or argument of a bad form
constexpr int32_t kErrUnknownCommand = 900050;           // a command code of no command, or one not available
constexpr int32_t kErrVariableIndexOutOfTable = 900070;  // a variable number beyond the variable table

// The codes whose texts the engine holds itself: a game's vte.vbn cannot change them.
struct BuiltinErrorText {
    int32_t code;
    const char* text;  // Shift-JIS
};
inline constexpr BuiltinErrorText kBuiltinErrorTexts[] = {
    {kErrLicenceNotice, texts::kLicenceNotice},
    {kErrOutOfMemory, texts::kText100010},
    {kErrFileUnreadable, texts::kText104010},
    {kErrNoMemoryForFile, texts::kText104030},
    {kErrFileMissing, texts::kText104060},
    {kErrPackEntryDamaged, texts::kText104100},
    {kErrTooManyFolders, texts::kText104110},
    {kErrFoldersTooDeep, texts::kText104111},
    {kErrPackVersionMismatch, texts::kText104120},
    {kErrTooManyPacks, texts::kText104130},
    {kErrTooManyPackEntries, texts::kText104140},
    {kErrDuplicatePackEntry, texts::kText104150},
    {kErrInflateNoMemory, texts::kText106010},
    {kErrInflateBufferShort, texts::kText900040},
    {kErrPackCannotOpen, texts::kText901040},
};

}  // namespace vantox
