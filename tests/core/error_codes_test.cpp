/*
 * Checks that each named error constant still equals the number games use to look up its text, and
 * that the built-in text table is sound. The first test walks a hand-written list of name and
 * number pairs, requiring each constant to equal its number and no value to be named twice. The
 * second walks kBuiltinErrorTexts, requiring each code to appear once with a non-null, non-empty
 * text. The two tests share no state.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/error_codes.h"

namespace vantox {
namespace error_codes_test {
namespace {

// Games look their texts up by these numbers: a name whose number changed would show another
// code's text, and two names on one number would merge two failures.
TEST(ErrorCodes, EveryNameKeepsTheNumberGamesKnow) {
    // One pin pairs a constant, as the header defines it, with the literal number it must keep.
    struct Pin {
        int32_t name;
        int32_t number;
    };
    // The list is not in numeric order (101100 follows 101450), so order carries no meaning; only
    // names listed here are checked, so a new constant needs its own pin to be covered by either
    // check.
    const Pin pins[] = {
        {kErrLicenceNotice, 100000}, {kErrOutOfMemory, 100010}, {kErrUnknownFileType, 100030}, {kErrBmpMagic, 100070},
        {kErrBmpOffset, 100080}, {kErrBmpFormat, 100090}, {kErrImageTooLarge, 100091}, {kErrBmpTopDown, 100092},
        {kErrPng, 100200}, {kErrJpegFailed, 100210}, {kErrGifFailed, 100215}, {kErrPsdUnsupported, 100220},
        {kErrPathFolderMissing, 100230}, {kErrNoDisplayOrder, 100240}, {kErrBlankInName, 100242},
        {kErrBadPathOrSize, 100243}, {kErrSizeWithoutImage, 100244}, {kErrNoMenuText, 100260},
        {kErrMaskSizeMismatch, 100310}, {kErrArgOutOfRange, 101000}, {kErrArgTooSmall, 101010},
        {kErrArgNotColourOrNone, 101020}, {kErrArgNotColour, 101030}, {kErrArgTooLarge, 101210},
        {kErrArgNegative, 101220}, {kErrArgEmpty, 101450}, {kErrTooManyElements, 101100},
        {kErrBadElementCount, 101110}, {kErrWrongVariableType, 101140}, {kErrReadOnlySystemVariable, 101150},
        {kErrIndexOutOfRange, 107010}, {kErrVariableMissing, 108010}, {kErrCannotConvert, 108200},
        {kErrNotANumber, 108210}, {kErrTextVariableNeeded, 108220}, {kErrCutStartBeyondText, 120010},
        {kErrCutLengthBeyondText, 120020}, {kErrDeleteStartBeyondText, 120110}, {kErrDeleteLengthBeyondText, 120120},
        {kErrTextWhereNumberNeeded, 160010}, {kErrNoImageOrShare, 101230}, {kErrNoSuchFont, 101240},
        {kErrObjectMissing, 101250}, {kErrImageOnGroup, 101280}, {kErrRangeWithSwap, 101281},
        {kErrRangeWithRotation, 101282}, {kErrRangeWithMosaic, 101283}, {kErrRangeWithShuffle, 101284},
        {kErrGroupNotLayer, 101291}, {kErrFileOnSoundGroup, 101292}, {kErrGroupNotTask, 101293},
        {kErrPointNeedsXAndY, 101295}, {kErrNoCopyTarget, 101296}, {kErrNoSwapLayer, 101297},
        {kErrNoDrawTarget, 101298}, {kErrOutsideBlock, 101300}, {kErrNotForWindow0, 101310},
        {kErrNoWindowTitle, 101320}, {kErrHideWindow0, 101330}, {kErrTaskMissing, 101400}, {kErrEndSystemTask, 101420},
        {kErrNestingTooDeep, 101600}, {kErrLoopEndWithoutStart, 108120}, {kErrLabelMissing, 108180},
        {kErrNoMovieName, 101510}, {kErrMovieFailed, 101520}, {kErrFlashFailed, 101530}, {kErrNoSoundDevice, 110010},
        {kErrSoundQueueFull, 110200}, {kErrMessageTooLong, 102000}, {kErrValueTextTooLong, 102030},
        {kErrNoFontFace, 102040}, {kErrSaveCannotOpen, 102100}, {kErrSaveSlotEmpty, 102110},
        {kErrSavedTypeMismatch, 102120}, {kErrSavedTaskMissing, 102130}, {kErrSaveCannotCreate, 102140},
        {kErrFolderInSaveName, 102150}, {kErrSaveNameTooLong, 102160}, {kErrSaveSlotPrepared, 102170},
        {kErrPathOutsideGame, 102200}, {kErrFileNameTooLong, 102210}, {kErrFileWriteFailed, 102220},
        {kErrSaveDamaged, 108030}, {kErrSaveVersionMismatch, 108040}, {kErrImageIntoVariable, 108050},
        {kErrSavedVariableTooLarge, 108070}, {kErrSavedDimensionMismatch, 108080}, {kErrSavedSizeMismatch, 108090},
        {kErrVariableIntoImage, 108100}, {kErrSavedImageDamaged, 108110}, {kErrFileUnreadable, 104010},
        {kErrNoMemoryForFile, 104030}, {kErrFileMissing, 104060}, {kErrPackEntryDamaged, 104100},
        {kErrTooManyFolders, 104110}, {kErrFoldersTooDeep, 104111}, {kErrPackVersionMismatch, 104120},
        {kErrTooManyPacks, 104130}, {kErrTooManyPackEntries, 104140}, {kErrDuplicatePackEntry, 104150},
        {kErrInflateNoMemory, 106010}, {kErrInflateBufferShort, 900040}, {kErrPackCannotOpen, 901040},
        {kErrDataVersionMismatch, 105000}, {kErrFullScreenFailed, 105210}, {kErrCaptionTooLong, 901000},
        {kErrBadProjectSettings, 901020}, {kErrScriptListDamaged, 901030}, {kErrStateDamaged, 900000},
        {kErrMessageDataDamaged, 900010}, {kErrScriptDataDamaged, 900030}, {kErrUnknownCommand, 900050},
        {kErrVariableIndexOutOfTable, 900070},
    };
    // Holds each constant's value seen so far, so a clash between any two pins is found whatever
    // their positions in the list.
    std::set<int32_t> numbers;
    for (const Pin& p : pins) {
        // A changed number fails here, naming both values, before the duplicate check runs.
        EXPECT_EQ(p.name, p.number);
        // The inserted value is the constant itself, not the pinned literal, so two constants
        // sharing one value fail here even when a pin's number was also mistyped; set::insert
        // returns false on the second, as for 101000 listed twice.
        EXPECT_TRUE(numbers.insert(p.name).second) << p.name << " named twice";
    }
}

TEST(ErrorCodes, EachBuiltInTextIsPairedOnce) {
    std::set<int32_t> codes;
    for (const BuiltinErrorText& t : kBuiltinErrorTexts) {
        // The set fails on the second entry with a given code and reports that code.
        EXPECT_TRUE(codes.insert(t.code).second) << t.code;
        // ASSERT ends the test at once, so the next line never reads the first character through a
        // null text.
        ASSERT_NE(t.text, nullptr);
        // Only the first character is checked: an empty string fails, while a text of spaces alone
        // passes.
        EXPECT_NE(t.text[0], '\0') << t.code;
    }
}

}  // namespace
}  // namespace error_codes_test
}  // namespace vantox
