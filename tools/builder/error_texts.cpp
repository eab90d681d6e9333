#include "builder/error_texts.h"

#include "core/error_codes.h"

namespace vantox::builder {

namespace {

// By code; the comment gives the arguments the engine passes.
constexpr DefaultErrorText kDefaultErrorTexts[] = {
    // folder, file name
    {kErrUnknownFileType, "画像ファイル[%s%s]の形式に対応していません。\nBMP、PNG、JPEG、GIF のいずれかにしてください。"},
    // file name (each of 100070 to 100092)
    {kErrBmpMagic, "画像ファイル[%s]はビットマップではありません。\n(先頭が BM ではありません)"},
    {kErrBmpOffset, "ビットマップファイル[%s]が壊れています。\n(画素データの位置が正しくありません)"},
    {kErrBmpFormat, "ビットマップファイル[%s]の形式には対応していません。"},
    {kErrImageTooLarge, "画像[%s]が大きすぎます。\n幅と高さは 8192 ピクセルまでです。"},
    {kErrBmpTopDown, "ビットマップファイル[%s]は上下が逆に格納された形式のため読み込めません。"},
    {kErrPng, "PNG 画像を読み込めませんでした。\nファイルが壊れているか、対応していない形式です。"},
    {kErrJpegFailed, "JPEG 画像を読み込めませんでした。\nファイルが壊れているか、対応していない形式です。"},
    {kErrGifFailed, "GIF 画像を読み込めませんでした。\nファイルが壊れているか、対応していない形式です。"},
    {kErrPsdUnsupported, "PSD 画像[%s]には対応していません。"},
    // the missing folder
    {kErrPathFolderMissing, "フォルダ[%s]が存在しません。"},
    // command
    {kErrNoDisplayOrder, "%s 命令: 表示順が指定されていません。"},
    // the name
    {kErrBlankInName, "名前[%s]に空白は使えません。"},
    // the path, or the command
    {kErrBadPathOrSize, "[%s]\nパスが長すぎるか、幅と高さの一方だけが指定されています。"},
    // command
    {kErrSizeWithoutImage, "%s 命令: 幅と高さは画像と一緒に指定してください。"},
    // command
    {kErrNoMenuText, "%s 命令: メニューの文字列が指定されていません。"},
    // layer, its width and height, mask, its width and height
    {kErrMaskSizeMismatch, "レイヤ[%s](%d x %d)とマスク[%s](%d x %d)の大きさが一致しません。"},
    // command, argument, value, minimum, maximum
    {kErrArgOutOfRange, "%s 命令の引数 %s の値 %d が範囲外です。\n%d から %d までの値を指定してください。"},
    // command, argument, value, minimum
    {kErrArgTooSmall, "%s 命令の引数 %s の値 %d が小さすぎます。\n%d 以上の値を指定してください。"},
    // command, argument, value
    {kErrArgNotColourOrNone, "%s 命令の引数 %s の値 %d は色として正しくありません。\n0 から 16777215 まで、または -1 を指定してください。"},
    {kErrArgNotColour, "%s 命令の引数 %s の値 %d は色として正しくありません。\n0 から 16777215 までの値を指定してください。"},
    // the largest element count
    {kErrTooManyElements, "配列の要素数が多すぎます。\n要素数は %d 個までです。"},
    {kErrBadElementCount, "配列の要素数が正しくありません。\n各次元の大きさは 1 以上にしてください。"},
    {kErrWrongVariableType, "変数の型が違います。\n数値と文字列を取り違えていないか確認してください。"},
    {kErrReadOnlySystemVariable, "このシステム変数には値を代入できません。"},
    // command, argument, value, maximum
    {kErrArgTooLarge, "%s 命令の引数 %s の値 %d が大きすぎます。\n%d 以下の値を指定してください。"},
    // command, argument, value
    {kErrArgNegative, "%s 命令の引数 %s の値 %d が負の数です。\n0 以上の値を指定してください。"},
    // command, object path
    {kErrNoImageOrShare, "%s 命令: [%s]の画像か共有元のどちらかを指定してください。"},
    // command, argument, value, font count
    {kErrNoSuchFont, "%s 命令の引数 %s の値 %d に当たるフォントがありません。\n%d 以下の値を指定してください。"},
    // command, layer path
    {kErrObjectMissing, "%s 命令: レイヤ[%s]が存在しません。"},
    // command
    {kErrImageOnGroup, "%s 命令: グループには画像を指定できません。"},
    // command, argument (each of 101281 to 101284)
    {kErrRangeWithSwap, "%s 命令: 引数 %s を使うときは、範囲 (引数 6 から 9) を指定できません。"},
    {kErrRangeWithRotation, "%s 命令: 引数 %s を使うときは、範囲 (引数 6 から 9) を指定できません。"},
    {kErrRangeWithMosaic, "%s 命令: 引数 %s を使うときは、範囲 (引数 6 から 9) を指定できません。"},
    {kErrRangeWithShuffle, "%s 命令: 引数 %s を使うときは、範囲 (引数 6 から 9) を指定できません。"},
    // command, path
    {kErrGroupNotLayer, "%s 命令: [%s]はグループです。レイヤを指定してください。"},
    // command
    {kErrFileOnSoundGroup, "%s 命令: サウンドのグループには再生するファイルを指定できません。"},
    // command, path
    {kErrGroupNotTask, "%s 命令: [%s]はグループです。タスクを指定してください。"},
    // command, argument
    {kErrPointNeedsXAndY, "%s 命令: 引数 %s を使うときは、座標を x と y の両方とも指定してください。"},
    // command, argument (each of 101296 to 101298)
    {kErrNoCopyTarget, "%s 命令: 引数 %s を使うときは、コピー先のレイヤを指定してください。"},
    {kErrNoSwapLayer, "%s 命令: 引数 %s を使うときは、入れ替えるレイヤを指定してください。"},
    {kErrNoDrawTarget, "%s 命令: 引数 %s を使うときは、描画先のレイヤを指定してください。"},
    // command, command, the command that opens the block
    {kErrOutsideBlock, "%s 命令の位置が正しくありません。\n%s 命令は %s 命令のブロックの中に書いてください。"},
    // command, argument, value
    {kErrNotForWindow0, "%s 命令の引数 %s の値 %d はウィンドウ 0 には指定できません。"},
    // command
    {kErrNoWindowTitle, "%s 命令: ウィンドウを作るときはタイトルを指定してください。"},
    // command, argument, value
    {kErrHideWindow0, "%s 命令の引数 %s の値 %d: ウィンドウ 0 は隠せません。"},
    // command, task path
    {kErrTaskMissing, "%s 命令: タスク[%s]が存在しません。"},
    // command
    {kErrEndSystemTask, "%s 命令: SYSTEM タスクは終了できません。"},
    // command, argument
    {kErrArgEmpty, "%s 命令の引数 %s が空です。"},
    {kErrNoMovieName, "動画のファイル名が指定されていません。"},
    // movie file, what went wrong
    {kErrMovieFailed, "動画[%s]を再生できませんでした。\n(%s)"},
    // Flash movie file, what went wrong
    {kErrFlashFailed, "Flash ムービー[%s]を再生できませんでした。\n(%s)"},
    // command, command, the depth limit
    {kErrNestingTooDeep, "%s 命令の入れ子が深すぎます。\n%s 命令の入れ子は %d 段までです。"},
    {kErrMessageTooLong, "メッセージの文字が多すぎます。\n1 ページは 8190 バイトまでです。"},
    {kErrValueTextTooLong, "表示する値の文字が多すぎます。"},
    {kErrNoFontFace, "フォントを作れませんでした。\nフォント名と大きさを確認してください。"},
    // command, argument, file name
    {kErrSaveCannotOpen, "%s 命令: 引数 %s のセーブファイル[%s]を開けません。"},
    // command, argument
    {kErrSaveSlotEmpty, "%s 命令: 引数 %s のスロットにはデータが保存されていません。"},
    // command, the command that declares the variable's type
    {kErrSavedTypeMismatch, "%s 命令: 保存されたデータと変数の型が一致しません。\n%s 命令で宣言された変数を指定してください。"},
    // command, task name
    {kErrSavedTaskMissing, "%s 命令: 保存された状態に、タスク[%s]が見つかりません。"},
    // command, file name, error number, its text
    {kErrSaveCannotCreate, "%s 命令: セーブファイル[%s]を作成できません。\n(エラー %d: %s)"},
    // command, name
    {kErrFolderInSaveName, "%s 命令: セーブファイル名[%s]にフォルダは指定できません。"},
    {kErrSaveNameTooLong, "%s 命令: セーブファイル名[%s]が長すぎます。\n32 バイトまでです。"},
    // command, argument, slot
    {kErrSaveSlotPrepared, "%s 命令: 引数 %s のスロット %d はすでに保存の準備がされています。"},
    // command, name
    {kErrPathOutsideGame, "%s 命令: [%s]はゲームのフォルダの外を指しています。\nゲームのフォルダの中のファイル名を指定してください。"},
    {kErrFileNameTooLong, "%s 命令: ファイル名[%s]が長すぎます。\n259 バイトまでです。"},
    // command, file name, error number
    {kErrFileWriteFailed, "%s 命令: ファイル[%s]に書き込めません。\n(エラー %d)"},
    {kErrDataVersionMismatch, "データのバージョンが一致しません。\n[vtbin\\vtt.vbn] を今のビルダーで作り直してください。"},
    {kErrFullScreenFailed, "フルスクリーンに切り替えられませんでした。\nウィンドウのまま続けます。"},
    {kErrIndexOutOfRange, "配列の範囲を超えた要素を指定しました。"},
    {kErrVariableMissing, "変数が存在しません。\n宣言されていない変数を使っています。"},
    {kErrSaveDamaged, "セーブファイルの形式が正しくありません。"},
    {kErrSaveVersionMismatch, "セーブファイルのバージョンが一致しません。"},
    {kErrImageIntoVariable, "画像のデータを変数に読み込むことはできません。"},
    {kErrSavedVariableTooLarge, "保存された変数のデータが大きすぎます。"},
    {kErrSavedDimensionMismatch, "保存されたデータと変数の次元の数が一致しません。"},
    {kErrSavedSizeMismatch, "保存されたデータと変数の配列の大きさが一致しません。"},
    {kErrVariableIntoImage, "変数のデータを画像に読み込むことはできません。"},
    {kErrSavedImageDamaged, "保存された画像のデータが壊れています。"},
    {kErrLoopEndWithoutStart, "ループの終わりに対応するループの始まりがありません。"},
    // label
    {kErrLabelMissing, "ラベル[%s]が見つかりません。"},
    {kErrCannotConvert, "値を変換できません。\n変換元と変換先の変数の型を確認してください。"},
    {kErrNotANumber, "数値に変換できない文字列です。"},
    {kErrTextVariableNeeded, "文字列変数を指定してください。"},
    {kErrNoSoundDevice, "サウンドデバイスを使用できません。\nサウンドなしで実行します。"},
    {kErrSoundQueueFull, "サウンドの命令を処理できませんでした。\n(命令が多すぎるか、サウンドの処理が応答しません)"},
    {kErrCutStartBeyondText, "文字列の切り出し: 開始位置が文字列の長さを超えています。"},
    {kErrCutLengthBeyondText, "文字列の切り出し: 文字数が文字列の残りの長さを超えています。"},
    {kErrDeleteStartBeyondText, "文字の削除: 開始位置が文字列の長さを超えています。"},
    {kErrDeleteLengthBeyondText, "文字の削除: 文字数が文字列の残りの長さを超えています。"},
    {kErrTextWhereNumberNeeded, "数値が必要な場所に文字列が指定されています。"},
    {kErrStateDamaged, "[内部エラー]\n\nタスクの状態データが壊れています。"},
    {kErrMessageDataDamaged, "[内部エラー]\n\nメッセージの表示データが壊れています。"},
    {kErrScriptDataDamaged, "[内部エラー]\n\nスクリプトのデータが壊れています。\n(式または引数の形式が正しくありません)"},
    // command name and code, or the instruction number
    {kErrUnknownCommand, "[内部エラー]\n\n実行できない命令です。\n%s"},
    {kErrVariableIndexOutOfTable, "[内部エラー]\n\n変数の番号が変数の表の範囲を超えています。\n[vtbin\\vtv.vbn] が壊れています。"},
    {kErrCaptionTooLong, "プロジェクト設定[vtbin\\vtcfg.vbn]のタイトルが長すぎます。\nタイトルは 128 バイトまでです。"},
    {kErrBadProjectSettings, "プロジェクト設定[vtbin\\vtcfg.vbn]の値が正しくありません。\n(画面の大きさ、または動作モード)"},
    {kErrScriptListDamaged, "スクリプト一覧[vtbin\\vtt_list.vbn]が壊れています。"},
};

struct ErrorMeaning {
    int32_t code;
    const char* text;
};

// What each text says, in English, with what the engine passes in brackets.
constexpr ErrorMeaning kErrorMeanings[] = {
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

}  // namespace

std::span<const DefaultErrorText> default_error_texts() { return kDefaultErrorTexts; }

std::string_view error_meaning(uint32_t code) {
    for (const ErrorMeaning& m : kErrorMeanings)
        if (uint32_t(m.code) == code) return m.text;
    return {};
}

}  // namespace vantox::builder
