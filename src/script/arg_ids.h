/*
 * Maps each command's argument positions to fixed integer ids, one namespace per command, so a
 * short name such as path, result or x can stand in several commands with a different value in
 * each. Nothing here holds state: the ids are compile-time constants that a caller takes from the
 * namespace of the command it handles and passes as an ArgId. Within a namespace the ids rise but
 * skip numbers, and a command and its info counterpart share names while their numbers differ.
 * Because ArgId is plain int, the compiler accepts an id from any namespace, so an id is right
 * only for the command it came from.
 */
#pragma once
// Every command's argument ids by name: `arg_present(e, layer_args::image)`. The names are the
// ones game sources use (the builder's command table); a test holds the two tables together, so
// a name here is changed there first. An id of a run with one meaning is numbered from 1 after
// the run's name (draw_param1 .. draw_param4); a long run names its first id only. A name that
// is a C++ keyword ends in an underscore. Ids the engine never reads ("unused") have no name.

namespace vantox {

using ArgId = int;

namespace layer_args {  // command 1
// The ids count from 0 within command 1 only. Several of the same names sit elsewhere in
// layerinfo_args; visible, for example, is 1 here and 2 there.
inline constexpr ArgId path = 0;
inline constexpr ArgId visible = 1;
inline constexpr ArgId opacity = 2;
inline constexpr ArgId x = 3;
inline constexpr ArgId y = 4;
inline constexpr ArgId width = 5;
inline constexpr ArgId height = 6;
inline constexpr ArgId order = 7;
// Ids 8 to 11 of command 1 have no name, so order at 7 is followed directly by 12. A new name for
// one of them must take its exact number, not the next free one.
inline constexpr ArgId reserved = 12;
inline constexpr ArgId render = 13;
// draw_param1 to draw_param4 form one run at 14 to 17. Member k is 13 + k, so draw_param3 is 16.
inline constexpr ArgId draw_param1 = 14;
inline constexpr ArgId draw_param2 = 15;
inline constexpr ArgId draw_param3 = 16;
inline constexpr ArgId draw_param4 = 17;
inline constexpr ArgId float_attr1 = 18;
inline constexpr ArgId float_attr2 = 19;
inline constexpr ArgId float_attr3 = 20;
inline constexpr ArgId sprite_param1 = 21;
inline constexpr ArgId sprite_param2 = 22;
inline constexpr ArgId level = 23;
inline constexpr ArgId colour = 24;
inline constexpr ArgId byte_attr = 25;
inline constexpr ArgId aux_path = 26;
inline constexpr ArgId draw_level = 27;
inline constexpr ArgId keep_buffer = 28;
inline constexpr ArgId image = 29;
inline constexpr ArgId share = 30;
inline constexpr ArgId alpha_from = 31;
// Id 32 has no name. The mask trio and blend take 33 to 36 here but 8 to 11 in layerinfo_args, so
// an id from one namespace does not address the same argument in the other.
inline constexpr ArgId mask_progress = 33;
inline constexpr ArgId mask = 34;
inline constexpr ArgId mask_softness = 35;
inline constexpr ArgId blend = 36;
}

namespace layerop_args {  // command 2
inline constexpr ArgId source = 0;
inline constexpr ArgId target = 1;
inline constexpr ArgId third = 2;
// Id 3 has no name after source, target and third at 0 to 2, so value is 4.
inline constexpr ArgId value = 4;
inline constexpr ArgId text = 5;
// x1, y1, x2 and y2 take 6 to 9 in that interleaved order, not both x ids first. out_width and
// out_height follow at 10 and 11.
inline constexpr ArgId x1 = 6;
inline constexpr ArgId y1 = 7;
inline constexpr ArgId x2 = 8;
inline constexpr ArgId y2 = 9;
inline constexpr ArgId out_width = 10;
inline constexpr ArgId out_height = 11;
// Runs sit side by side: fine_rect at 12 to 15, fine_out at 16 and 17, margin at 18 to 21, and
// resize at 23 to 26, with resize_nearest alone at 22 before it. In each run, member k is the
// first id plus k minus 1, so margin3 is 20.
inline constexpr ArgId fine_rect1 = 12;
inline constexpr ArgId fine_rect2 = 13;
inline constexpr ArgId fine_rect3 = 14;
inline constexpr ArgId fine_rect4 = 15;
inline constexpr ArgId fine_out1 = 16;
inline constexpr ArgId fine_out2 = 17;
inline constexpr ArgId margin1 = 18;
inline constexpr ArgId margin2 = 19;
inline constexpr ArgId margin3 = 20;
inline constexpr ArgId margin4 = 21;
inline constexpr ArgId resize_nearest = 22;
inline constexpr ArgId resize1 = 23;
inline constexpr ArgId resize2 = 24;
inline constexpr ArgId resize3 = 25;
inline constexpr ArgId resize4 = 26;
inline constexpr ArgId rotate = 27;
// Id 28 has no name, so saturation is 29 rather than the 28 that follows rotate.
inline constexpr ArgId saturation = 29;
inline constexpr ArgId colour_balance = 30;
inline constexpr ArgId sepia = 31;
inline constexpr ArgId draw_over = 32;
inline constexpr ArgId draw_over_scaled = 33;
inline constexpr ArgId mix = 34;
inline constexpr ArgId keep_differing = 35;
inline constexpr ArgId keep_equal = 36;
inline constexpr ArgId trim = 37;
inline constexpr ArgId grow = 38;
inline constexpr ArgId brightness = 39;
inline constexpr ArgId threshold = 40;
inline constexpr ArgId flip = 41;
inline constexpr ArgId mirror = 42;
inline constexpr ArgId mosaic = 43;
inline constexpr ArgId blur = 44;
inline constexpr ArgId shuffle = 45;
inline constexpr ArgId negative = 46;
inline constexpr ArgId fill_colour = 47;
inline constexpr ArgId fill_alpha = 48;
inline constexpr ArgId fill_argb = 49;
inline constexpr ArgId text_slot = 50;
inline constexpr ArgId draw_text = 51;
inline constexpr ArgId copy_with_look = 52;
inline constexpr ArgId copy = 53;
inline constexpr ArgId swap = 54;
inline constexpr ArgId swap_look = 55;
// sprite at 56 is the largest id of command 2, so an array indexed by this command's ids needs 57
// entries.
inline constexpr ArgId sprite = 56;
}

namespace layerdel_args {  // command 3
// Command 3 has a single id, path, at 0, as do sounddel_args, taskend_args and menudel_args.
inline constexpr ArgId path = 0;
}

namespace layerinfo_args {  // command 4
// path stays at 0 as in layer_args, but exists at 1 pushes visible, opacity, x and y one higher
// than there: x is 4 here and 3 in layer_args. order instead drops from 7 to 6, because width and
// height move after blend.
inline constexpr ArgId path = 0;
inline constexpr ArgId exists = 1;
inline constexpr ArgId visible = 2;
inline constexpr ArgId opacity = 3;
inline constexpr ArgId x = 4;
inline constexpr ArgId y = 5;
inline constexpr ArgId order = 6;
// Id 7 has no name, so the mask trio and blend take 8 to 11, where layer_args puts them at 33 to
// 36.
inline constexpr ArgId mask_progress = 8;
inline constexpr ArgId mask = 9;
inline constexpr ArgId mask_softness = 10;
inline constexpr ArgId blend = 11;
// width and height come after blend here, at 12 and 13; layer_args puts them at 5 and 6, before
// order.
inline constexpr ArgId width = 12;
inline constexpr ArgId height = 13;
inline constexpr ArgId colour_at_mouse = 14;
inline constexpr ArgId alpha_at_mouse = 15;
inline constexpr ArgId argb_at_mouse = 16;
inline constexpr ArgId colour_at = 17;
inline constexpr ArgId bounds = 18;
inline constexpr ArgId result = 19;
inline constexpr ArgId px = 20;
inline constexpr ArgId py = 21;
}

namespace clipset_args {  // command 5
// clipset_args and clipget_args both put their flag at 0; clipset_args' text and clipget_args'
// result share id 1.
inline constexpr ArgId set = 0;
inline constexpr ArgId text = 1;
}

namespace clipget_args {  // command 6
inline constexpr ArgId get = 0;
inline constexpr ArgId result = 1;
}

namespace csvload_args {  // command 7
// csvload_args and csvcount_args agree on file at 0, but count at 1 in csvcount_args moves result
// from 1 to 2.
inline constexpr ArgId file = 0;
inline constexpr ArgId result = 1;
}

namespace csvcount_args {  // command 8
inline constexpr ArgId file = 0;
inline constexpr ArgId count = 1;
inline constexpr ArgId result = 2;
}

namespace msgbox_args {  // command 10
// caption and text are the only names below 9, so ids 2 to 8 have no name; neither does 12,
// between button_result and ok_cancel.
inline constexpr ArgId caption = 0;
inline constexpr ArgId text = 1;
inline constexpr ArgId input_text = 9;
inline constexpr ArgId input_result = 10;
inline constexpr ArgId button_result = 11;
inline constexpr ArgId ok_cancel = 13;
inline constexpr ArgId yes_no = 14;
inline constexpr ArgId yes_no_cancel = 15;
inline constexpr ArgId input = 16;
inline constexpr ArgId input_limit = 17;
inline constexpr ArgId default_button = 18;
inline constexpr ArgId icon = 19;
}

namespace elseif_args {  // command 11
// condition and next match if_args at 0 and 1; only if_args names an end id, at 2.
inline constexpr ArgId condition = 0;
inline constexpr ArgId next = 1;
}

namespace end_args {  // command 12
inline constexpr ArgId restart = 0;
}

namespace option_args {  // command 13
// Ids 0 and 1 of command 13 have no name, so its first named id is 2.
inline constexpr ArgId layer_missing_error = 2;
// option1 at 3 is the first id of a run and the only one named; the run's later members have no
// constant here.
inline constexpr ArgId option1 = 3;
}

namespace file_args {  // command 15
inline constexpr ArgId name = 0;
inline constexpr ArgId to = 1;
inline constexpr ArgId folder = 2;
inline constexpr ArgId make_folder = 3;
inline constexpr ArgId copy = 4;
inline constexpr ArgId delete_ = 5;
inline constexpr ArgId open = 6;
inline constexpr ArgId open_wait = 7;
inline constexpr ArgId parameters = 8;
inline constexpr ArgId quality = 9;
// The three formats as_bmp, as_png and as_jpeg are separate ids, 11 to 13, after export_ at 10 and
// quality at 9.
inline constexpr ArgId export_ = 10;
inline constexpr ArgId as_bmp = 11;
inline constexpr ArgId as_png = 12;
inline constexpr ArgId as_jpeg = 13;
inline constexpr ArgId preload_image = 14;
inline constexpr ArgId preload_sound = 15;
}

namespace fileinfo_args {  // command 16
inline constexpr ArgId folder = 0;
inline constexpr ArgId name = 1;
inline constexpr ArgId image = 2;
inline constexpr ArgId sound = 3;
inline constexpr ArgId exists = 4;
inline constexpr ArgId size = 5;
inline constexpr ArgId program = 6;
inline constexpr ArgId result = 7;
}

namespace flash_args {  // command 17
// x, y, width and height take 2 to 5 both here and in flashinfo_args, one of the few pairs whose
// shared names keep their numbers. value is 6 here, while flashinfo_args names movie_value at 1
// and stored_value at 7.
inline constexpr ArgId file = 0;
inline constexpr ArgId play = 1;
inline constexpr ArgId x = 2;
inline constexpr ArgId y = 3;
inline constexpr ArgId width = 4;
inline constexpr ArgId height = 5;
inline constexpr ArgId value = 6;
}

namespace flashinfo_args {  // command 19
inline constexpr ArgId playing = 0;
inline constexpr ArgId movie_value = 1;
inline constexpr ArgId x = 2;
inline constexpr ArgId y = 3;
inline constexpr ArgId width = 4;
inline constexpr ArgId height = 5;
inline constexpr ArgId frame = 6;
inline constexpr ArgId stored_value = 7;
inline constexpr ArgId frames = 8;
inline constexpr ArgId result = 9;
}

namespace double_args {  // command 20
// target at 0 and value at 1 follow the same layout as int_args, let_args and text_args, so those
// four commands agree on both numbers.
inline constexpr ArgId target = 0;
inline constexpr ArgId value = 1;
}

namespace font_args {  // command 21
// slot at 0 exists only in font_args. fontinfo_args starts with number, so each shared property
// there is one lower: bold is 9 here and 8 in fontinfo_args.
inline constexpr ArgId slot = 0;
inline constexpr ArgId number = 1;
inline constexpr ArgId face = 2;
inline constexpr ArgId smooth = 3;
inline constexpr ArgId colour = 4;
inline constexpr ArgId colour2 = 5;
inline constexpr ArgId transparent = 6;
inline constexpr ArgId size = 7;
inline constexpr ArgId line_height = 8;
inline constexpr ArgId bold = 9;
}

namespace fontinfo_args {  // command 22
inline constexpr ArgId number = 0;
inline constexpr ArgId face = 1;
inline constexpr ArgId smooth = 2;
inline constexpr ArgId colour = 3;
inline constexpr ArgId colour2 = 4;
inline constexpr ArgId transparent = 5;
inline constexpr ArgId size = 6;
inline constexpr ArgId line_height = 7;
inline constexpr ArgId bold = 8;
// From 9 on, fontinfo_args names ids that font_args does not have. Id 14 has no name, between
// measure_height at 13 and measure at 15.
inline constexpr ArgId count = 9;
inline constexpr ArgId zero = 10;
inline constexpr ArgId script = 11;
inline constexpr ArgId measure_width = 12;
inline constexpr ArgId measure_height = 13;
inline constexpr ArgId measure = 15;
inline constexpr ArgId result = 16;
}

namespace framerate_args {  // command 23
inline constexpr ArgId fps = 0;
inline constexpr ArgId skip = 1;
}

namespace goto_args {  // command 28
// label is at 0 here, in gosub_args and in labelexists_args alike.
inline constexpr ArgId label = 0;
}

namespace gosub_args {  // command 29
inline constexpr ArgId label = 0;
// After label at 0 come three runs of ten: intk is k, doublek is 10 + k and textk is 20 + k. So
// double4 is 14 and text10 is 30.
inline constexpr ArgId int1 = 1;
inline constexpr ArgId int2 = 2;
inline constexpr ArgId int3 = 3;
inline constexpr ArgId int4 = 4;
inline constexpr ArgId int5 = 5;
inline constexpr ArgId int6 = 6;
inline constexpr ArgId int7 = 7;
inline constexpr ArgId int8 = 8;
inline constexpr ArgId int9 = 9;
inline constexpr ArgId int10 = 10;
inline constexpr ArgId double1 = 11;
inline constexpr ArgId double2 = 12;
inline constexpr ArgId double3 = 13;
inline constexpr ArgId double4 = 14;
inline constexpr ArgId double5 = 15;
inline constexpr ArgId double6 = 16;
inline constexpr ArgId double7 = 17;
inline constexpr ArgId double8 = 18;
inline constexpr ArgId double9 = 19;
inline constexpr ArgId double10 = 20;
inline constexpr ArgId text1 = 21;
inline constexpr ArgId text2 = 22;
inline constexpr ArgId text3 = 23;
inline constexpr ArgId text4 = 24;
inline constexpr ArgId text5 = 25;
inline constexpr ArgId text6 = 26;
inline constexpr ArgId text7 = 27;
inline constexpr ArgId text8 = 28;
inline constexpr ArgId text9 = 29;
inline constexpr ArgId text10 = 30;
}

namespace if_args {  // command 30
inline constexpr ArgId condition = 0;
inline constexpr ArgId next = 1;
inline constexpr ArgId end = 2;
}

namespace ifleave_args {  // command 32
// ifleave_args, ifretest_args, break_args and continue_args each name only levels, always at 0.
inline constexpr ArgId levels = 0;
}

namespace ifretest_args {  // command 33
inline constexpr ArgId levels = 0;
}

namespace input_args {  // command 35
inline constexpr ArgId keyboard = 0;
inline constexpr ArgId reserved = 1;
inline constexpr ArgId mouse = 2;
}

namespace int_args {  // command 36
inline constexpr ArgId target = 0;
inline constexpr ArgId value = 1;
}

namespace labelexists_args {  // command 38
inline constexpr ArgId label = 0;
inline constexpr ArgId result = 1;
inline constexpr ArgId check = 2;
}

namespace let_args {  // command 39
inline constexpr ArgId target = 0;
inline constexpr ArgId value = 1;
}

namespace load_args {  // command 40
// load_args and save_args share the same four numbers: file 0, slot 1, variable 2, layer 3.
inline constexpr ArgId file = 0;
inline constexpr ArgId slot = 1;
inline constexpr ArgId variable = 2;
inline constexpr ArgId layer = 3;
}

namespace loop_args {  // command 41
inline constexpr ArgId count = 0;
inline constexpr ArgId end = 1;
}

namespace break_args {  // command 42
inline constexpr ArgId levels = 0;
}

namespace continue_args {  // command 43
inline constexpr ArgId levels = 0;
}

namespace math_args {  // command 46
// result, a, b and text take 0 to 3. Each function name after them, from sin at 4 to crc32 at 21,
// has its own id, 18 in all.
inline constexpr ArgId result = 0;
inline constexpr ArgId a = 1;
inline constexpr ArgId b = 2;
inline constexpr ArgId text = 3;
inline constexpr ArgId sin = 4;
inline constexpr ArgId asin = 5;
inline constexpr ArgId sinh = 6;
inline constexpr ArgId cos = 7;
inline constexpr ArgId acos = 8;
inline constexpr ArgId cosh = 9;
inline constexpr ArgId tan = 10;
inline constexpr ArgId atan = 11;
inline constexpr ArgId atan2 = 12;
inline constexpr ArgId tanh = 13;
inline constexpr ArgId sqrt = 14;
inline constexpr ArgId abs = 15;
inline constexpr ArgId exp = 16;
inline constexpr ArgId log = 17;
inline constexpr ArgId log10 = 18;
inline constexpr ArgId pow = 19;
inline constexpr ArgId random = 20;
inline constexpr ArgId crc32 = 21;
}

namespace menu_args {  // command 48
// menuinfo_args puts result at 0 before path, so text is one higher there (2 against 1). exists at
// 3 then makes order, shown, enabled, checked and command two higher, so command is 6 here and 8
// there.
inline constexpr ArgId path = 0;
inline constexpr ArgId text = 1;
inline constexpr ArgId order = 2;
inline constexpr ArgId shown = 3;
inline constexpr ArgId enabled = 4;
inline constexpr ArgId checked = 5;
inline constexpr ArgId command = 6;
}

namespace menuopen_args {  // command 49
inline constexpr ArgId path = 0;
inline constexpr ArgId open = 1;
}

namespace menudel_args {  // command 50
inline constexpr ArgId path = 0;
}

namespace menuinfo_args {  // command 51
inline constexpr ArgId result = 0;
inline constexpr ArgId path = 1;
inline constexpr ArgId text = 2;
inline constexpr ArgId exists = 3;
inline constexpr ArgId order = 4;
inline constexpr ArgId shown = 5;
inline constexpr ArgId enabled = 6;
inline constexpr ArgId checked = 7;
inline constexpr ArgId command = 8;
}

namespace cursor_args {  // command 55
inline constexpr ArgId mode = 0;
inline constexpr ArgId delay = 1;
inline constexpr ArgId show_on_move = 2;
inline constexpr ArgId show_on_button = 3;
inline constexpr ArgId show_on_wheel = 4;
inline constexpr ArgId x = 5;
inline constexpr ArgId y = 6;
inline constexpr ArgId shape = 7;
inline constexpr ArgId hot_x = 8;
inline constexpr ArgId hot_y = 9;
inline constexpr ArgId layer = 10;
}

namespace movie_args {  // command 56
// file and play come first here, so x starts at 2, while movieinfo_args starts x at 1 after
// playing. volume is 6 here and 5 there.
inline constexpr ArgId file = 0;
inline constexpr ArgId play = 1;
inline constexpr ArgId x = 2;
inline constexpr ArgId y = 3;
inline constexpr ArgId width = 4;
inline constexpr ArgId height = 5;
inline constexpr ArgId volume = 6;
}

namespace movieinfo_args {  // command 58
inline constexpr ArgId playing = 0;
inline constexpr ArgId x = 1;
inline constexpr ArgId y = 2;
inline constexpr ArgId width = 3;
inline constexpr ArgId height = 4;
inline constexpr ArgId volume = 5;
inline constexpr ArgId result = 6;
}

namespace registry_args {  // command 61
inline constexpr ArgId key = 0;
inline constexpr ArgId value = 1;
inline constexpr ArgId result = 2;
}

namespace return_args {  // command 62
// These are gosub_args' three runs of ten with no label before them, so each id is one lower: int1
// is 0, double1 is 10, text1 is 20, and text10 is 29 against gosub_args' 30.
inline constexpr ArgId int1 = 0;
inline constexpr ArgId int2 = 1;
inline constexpr ArgId int3 = 2;
inline constexpr ArgId int4 = 3;
inline constexpr ArgId int5 = 4;
inline constexpr ArgId int6 = 5;
inline constexpr ArgId int7 = 6;
inline constexpr ArgId int8 = 7;
inline constexpr ArgId int9 = 8;
inline constexpr ArgId int10 = 9;
inline constexpr ArgId double1 = 10;
inline constexpr ArgId double2 = 11;
inline constexpr ArgId double3 = 12;
inline constexpr ArgId double4 = 13;
inline constexpr ArgId double5 = 14;
inline constexpr ArgId double6 = 15;
inline constexpr ArgId double7 = 16;
inline constexpr ArgId double8 = 17;
inline constexpr ArgId double9 = 18;
inline constexpr ArgId double10 = 19;
inline constexpr ArgId text1 = 20;
inline constexpr ArgId text2 = 21;
inline constexpr ArgId text3 = 22;
inline constexpr ArgId text4 = 23;
inline constexpr ArgId text5 = 24;
inline constexpr ArgId text6 = 25;
inline constexpr ArgId text7 = 26;
inline constexpr ArgId text8 = 27;
inline constexpr ArgId text9 = 28;
inline constexpr ArgId text10 = 29;
}

namespace save_args {  // command 69
inline constexpr ArgId file = 0;
inline constexpr ArgId slot = 1;
inline constexpr ArgId variable = 2;
inline constexpr ArgId layer = 3;
}

namespace sound_args {  // command 72
// Against soundinfo_args, loaded at 1 pushes audible to 2, and the remaining properties come in
// another order: volume is 10 here and 5 there, start is 6 here and 10 there.
inline constexpr ArgId path = 0;
inline constexpr ArgId audible = 1;
inline constexpr ArgId file = 2;
inline constexpr ArgId play = 3;
inline constexpr ArgId pause = 4;
inline constexpr ArgId fade = 5;
inline constexpr ArgId start = 6;
inline constexpr ArgId loop_start = 7;
inline constexpr ArgId loop_end = 8;
inline constexpr ArgId loops = 9;
inline constexpr ArgId volume = 10;
inline constexpr ArgId pan = 11;
inline constexpr ArgId speed = 12;
}

namespace sounddel_args {  // command 73
inline constexpr ArgId path = 0;
}

namespace soundinfo_args {  // command 74
inline constexpr ArgId path = 0;
inline constexpr ArgId loaded = 1;
inline constexpr ArgId audible = 2;
inline constexpr ArgId playing = 3;
inline constexpr ArgId paused = 4;
inline constexpr ArgId volume = 5;
inline constexpr ArgId pan = 6;
inline constexpr ArgId speed = 7;
inline constexpr ArgId file = 8;
inline constexpr ArgId kind = 9;
inline constexpr ArgId start = 10;
inline constexpr ArgId loop_start = 11;
inline constexpr ArgId loop_end = 12;
inline constexpr ArgId loops = 13;
inline constexpr ArgId passes = 14;
inline constexpr ArgId position = 15;
inline constexpr ArgId length = 16;
inline constexpr ArgId channels = 17;
inline constexpr ArgId bits = 18;
inline constexpr ArgId sample_rate = 19;
// bytes_per_second is two ids, 20 and 21, under one name with a number; result follows at 22.
inline constexpr ArgId bytes_per_second1 = 20;
inline constexpr ArgId bytes_per_second2 = 21;
inline constexpr ArgId result = 22;
}

namespace text_args {  // command 75
inline constexpr ArgId target = 0;
inline constexpr ArgId value = 1;
}

namespace timer_args {  // command 76
inline constexpr ArgId no_screensaver = 0;
inline constexpr ArgId run_inactive = 1;
// timer1 to timer4 take 2 to 5, after the two flags at 0 and 1.
inline constexpr ArgId timer1 = 2;
inline constexpr ArgId timer2 = 3;
inline constexpr ArgId timer3 = 4;
inline constexpr ArgId timer4 = 5;
}

namespace task_args {  // command 77
// After path, run, run_b and order at 0 to 3 come int1 to int10 at 4 to 13 and double1 to double10
// at 14 to 23. There is no text run: ids 24 to 33 and 36 have no name, and label, state and rerun
// sit at 34, 35 and 37.
inline constexpr ArgId path = 0;
inline constexpr ArgId run = 1;
inline constexpr ArgId run_b = 2;
inline constexpr ArgId order = 3;
inline constexpr ArgId int1 = 4;
inline constexpr ArgId int2 = 5;
inline constexpr ArgId int3 = 6;
inline constexpr ArgId int4 = 7;
inline constexpr ArgId int5 = 8;
inline constexpr ArgId int6 = 9;
inline constexpr ArgId int7 = 10;
inline constexpr ArgId int8 = 11;
inline constexpr ArgId int9 = 12;
inline constexpr ArgId int10 = 13;
inline constexpr ArgId double1 = 14;
inline constexpr ArgId double2 = 15;
inline constexpr ArgId double3 = 16;
inline constexpr ArgId double4 = 17;
inline constexpr ArgId double5 = 18;
inline constexpr ArgId double6 = 19;
inline constexpr ArgId double7 = 20;
inline constexpr ArgId double8 = 21;
inline constexpr ArgId double9 = 22;
inline constexpr ArgId double10 = 23;
inline constexpr ArgId label = 34;
inline constexpr ArgId state = 35;
inline constexpr ArgId rerun = 37;
}

namespace taskend_args {  // command 78
inline constexpr ArgId path = 0;
}

namespace taskinfo_args {  // command 79
// result at 1 and exists at 2 come first here, so run is 3 and run_b is 4, against 1 and 2 in
// task_args. Ids 11 and 12 have no name, between message_word2 and if_depth, and state is 16 here
// against 35 in task_args.
inline constexpr ArgId path = 0;
inline constexpr ArgId result = 1;
inline constexpr ArgId exists = 2;
inline constexpr ArgId run = 3;
inline constexpr ArgId run_b = 4;
inline constexpr ArgId order = 5;
inline constexpr ArgId script = 6;
inline constexpr ArgId script_number = 7;
inline constexpr ArgId line = 8;
inline constexpr ArgId message_word1 = 9;
inline constexpr ArgId message_word2 = 10;
inline constexpr ArgId if_depth = 13;
inline constexpr ArgId call_depth = 14;
inline constexpr ArgId loop_depth = 15;
inline constexpr ArgId state = 16;
}

namespace textset_args {  // command 80
inline constexpr ArgId layer = 0;
inline constexpr ArgId typewriter = 1;
// advance_key1 to advance_key4 take 2 to 5 and skip_key1 to skip_key4 take 6 to 9. end_flag1 to
// end_flag3 are 17 to 19 here but 5 to 7 in textinfo_args.
inline constexpr ArgId advance_key1 = 2;
inline constexpr ArgId advance_key2 = 3;
inline constexpr ArgId advance_key3 = 4;
inline constexpr ArgId advance_key4 = 5;
inline constexpr ArgId skip_key1 = 6;
inline constexpr ArgId skip_key2 = 7;
inline constexpr ArgId skip_key3 = 8;
inline constexpr ArgId skip_key4 = 9;
inline constexpr ArgId delay = 10;
inline constexpr ArgId wait_line = 11;
inline constexpr ArgId wait_page = 12;
inline constexpr ArgId new_line = 13;
inline constexpr ArgId new_page = 14;
inline constexpr ArgId clear = 15;
inline constexpr ArgId finish = 16;
inline constexpr ArgId end_flag1 = 17;
inline constexpr ArgId end_flag2 = 18;
inline constexpr ArgId end_flag3 = 19;
}

namespace textinfo_args {  // command 81
// Id 0 of command 81 has no name, so typewriter at 1 comes first, at the same number it has in
// textset_args.
inline constexpr ArgId typewriter = 1;
inline constexpr ArgId pen_x = 2;
inline constexpr ArgId pen_y = 3;
inline constexpr ArgId waiting = 4;
inline constexpr ArgId end_flag1 = 5;
inline constexpr ArgId end_flag2 = 6;
inline constexpr ArgId end_flag3 = 7;
inline constexpr ArgId result = 8;
}

namespace tray_args {  // command 82
inline constexpr ArgId show = 0;
inline constexpr ArgId tooltip = 1;
inline constexpr ArgId icon = 2;
inline constexpr ArgId menu = 3;
}

namespace varop_args {  // command 84
// source and result take 0 and 1; every operation after them, from delete_ at 2 to delete_at at
// 13, has an id of its own.
inline constexpr ArgId source = 0;
inline constexpr ArgId result = 1;
inline constexpr ArgId delete_ = 2;
inline constexpr ArgId substring = 3;
inline constexpr ArgId first = 4;
inline constexpr ArgId count = 5;
inline constexpr ArgId convert = 6;
inline constexpr ArgId upper = 7;
inline constexpr ArgId lower = 8;
inline constexpr ArgId full_width = 9;
inline constexpr ArgId half_width = 10;
inline constexpr ArgId resize = 11;
inline constexpr ArgId insert_at = 12;
inline constexpr ArgId delete_at = 13;
}

namespace varinfo_args {  // command 85
inline constexpr ArgId source = 0;
inline constexpr ArgId result = 1;
inline constexpr ArgId type = 2;
inline constexpr ArgId char_width = 3;
inline constexpr ArgId dimensions = 4;
// size1 to size8 take 5 to 12, sizek being 4 + k, so length follows at 13.
inline constexpr ArgId size1 = 5;
inline constexpr ArgId size2 = 6;
inline constexpr ArgId size3 = 7;
inline constexpr ArgId size4 = 8;
inline constexpr ArgId size5 = 9;
inline constexpr ArgId size6 = 10;
inline constexpr ArgId size7 = 11;
inline constexpr ArgId size8 = 12;
inline constexpr ArgId length = 13;
// find at 14 stands before find_int, find_double and find_text at 15 to 17, and from closes the
// command at 18.
inline constexpr ArgId find = 14;
inline constexpr ArgId find_int = 15;
inline constexpr ArgId find_double = 16;
inline constexpr ArgId find_text = 17;
inline constexpr ArgId from = 18;
}

namespace printvalue_args {  // command 86
inline constexpr ArgId value = 0;
}

namespace wait_args {  // command 87
inline constexpr ArgId frames = 0;
inline constexpr ArgId ms = 1;
}

namespace window_args {  // command 88
// window is at 0 here and in windowinfo_args, but windowinfo_args puts result and exists at 1 and
// 2 first. So x is 4 here and 7 there, and client_width is 9 here and 12 there.
inline constexpr ArgId window = 0;
inline constexpr ArgId title = 1;
inline constexpr ArgId opacity = 2;
inline constexpr ArgId visible = 3;
inline constexpr ArgId x = 4;
inline constexpr ArgId y = 5;
inline constexpr ArgId z = 6;
inline constexpr ArgId base_width = 7;
inline constexpr ArgId base_height = 8;
inline constexpr ArgId client_width = 9;
inline constexpr ArgId client_height = 10;
inline constexpr ArgId foreground = 11;
inline constexpr ArgId maximize_box = 12;
inline constexpr ArgId fullscreen = 13;
inline constexpr ArgId minimize = 14;
inline constexpr ArgId maximize = 15;
inline constexpr ArgId maximize_mode = 16;
inline constexpr ArgId minimize_mode = 17;
inline constexpr ArgId close_mode = 18;
inline constexpr ArgId flash_count = 19;
inline constexpr ArgId flash_ms = 20;
inline constexpr ArgId screen = 21;
inline constexpr ArgId menu = 22;
inline constexpr ArgId shape = 23;
inline constexpr ArgId drag = 24;
}

namespace windowhide_args {  // command 89
inline constexpr ArgId window = 0;
}

namespace windowinfo_args {  // command 90
inline constexpr ArgId window = 0;
inline constexpr ArgId result = 1;
inline constexpr ArgId exists = 2;
inline constexpr ArgId opacity = 3;
inline constexpr ArgId visible = 4;
inline constexpr ArgId active = 5;
inline constexpr ArgId title = 6;
inline constexpr ArgId x = 7;
inline constexpr ArgId y = 8;
// Id 9 has no name, between y at 8 and base_width at 10, and windowinfo_args has no z id at all.
inline constexpr ArgId base_width = 10;
inline constexpr ArgId base_height = 11;
inline constexpr ArgId client_width = 12;
inline constexpr ArgId client_height = 13;
inline constexpr ArgId monitor = 14;
inline constexpr ArgId fullscreen = 15;
inline constexpr ArgId maximized = 16;
inline constexpr ArgId minimized = 17;
}

namespace print_args {  // command 91
inline constexpr ArgId text = 0;
}

namespace archive_args {  // command 92
// layer comes first here, at 0, before file at 1, unlike load_args and save_args, where file is 0
// and layer is 3.
inline constexpr ArgId layer = 0;
inline constexpr ArgId file = 1;
inline constexpr ArgId index = 2;
}

namespace archiveinfo_args {  // command 94
inline constexpr ArgId result = 0;
inline constexpr ArgId count = 1;
// header1 to header3 take 2 to 4, after result and count at 0 and 1.
inline constexpr ArgId header1 = 2;
inline constexpr ArgId header2 = 3;
inline constexpr ArgId header3 = 4;
}

}  // namespace vantox
