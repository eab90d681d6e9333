#pragma once
// The game that fuzzed scripts run in: its command list, variables, labels and a second script.
// The fuzz target compiles it once and puts the fuzzed bytes in place of script 0; the seed
// writer compiles script bodies inside the same frame, so their variable numbers and labels
// match it. The variables start as the tests' games start, so their scripts mostly fit too.
namespace vantox::fuzzing {

// The argument shapes of the tests' probe commands, so that their scripts decode as they were
// written (no handlers are bound to them here), and two commands that only decode: argument k
// of probe has check kind k, record has a number, a text, a raw and a reference.
inline constexpr const char* kProbeCommandLines =
    "command 95 store n n\ncommand 96 yield n\ncommand 97 waitf n n\n"
    "command 98 storef n r\ncommand 99 stores n t\n"
    "command 0 probe n n:1 n:2 n:3 n:4 n:5 n:6 n:7 n:8 n:9 n:10 n:11 n:12 n:13 n:14 n:15 n:16 n:17 n:18 n:19 "
    "n:20 n:21 n:22 n:23 n:24 n:25 n:26 n:27\n"
    "command 14 record n t r n\n";

// The variables, from 1000 up, and script 1.
inline constexpr const char* kScriptFrameHead = R"(
var log int 64
var n int
var x int
var y int
var d double = 2.5
var s text = "abc"
var grid int 4 4 4
var ds double 8
var ts text 8
script 1 sub.txt
label SUB
let 0 = x; 1 += 1
return
label SUB_LOOP
loop 0 = 3; 1 -> SUB_END
let 0 = y; 1 += 1
label SUB_END
endloop
return
)";

// Script 0 of the frame: labels at the first instructions, so that jumps of fuzzed scripts land.
inline constexpr const char* kScriptFrameMain = R"(
script 0 main.txt
label SYSTEM_START
let 0 = n; 1 = 0
label L1
let 0 = x; 1 = 1
label L2
let 0 = y; 1 = 2
label L3
let 0 = d; 1 = d * 2
label L4
let 0 = s; 1 = s + "d"
label IDLE
wait 0 = 1
goto 0 = "IDLE"
)";

}  // namespace vantox::fuzzing
