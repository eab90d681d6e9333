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

}  // namespace

std::span<const DefaultErrorText> default_error_texts() { return kDefaultErrorTexts; }

}  // namespace vantox::builder
