/*
 * Holds the worked block-layout examples as a fixed table. The table is built on the first call
 * and returned as a span over it. Each entry gives a script source, the int variable set before a
 * run, the variables read after it, and rows of the input value followed by each expected result.
 */
#include "builder/block_examples.h"

namespace vantox::builder {

std::span<const BlockExample> block_examples() {
    // The function-local static outlives every call, so the returned span stays valid.
    static const std::vector<BlockExample> examples = {
        {"if",
         "One branch: `next @ 0`, as no branch follows; `end` names a label just before the endif.",
         R"(var x int
var big int
if condition = x > 5; next @ 0; end -> DONE
let 0 = big; 1 = 1
label DONE
endif
)",
         "x",
         {"big"},
         {{7, 1}, {3, 0}}},
        {"if / else",
         "The first branch ends with `else`, which jumps to the endif. The else branch starts with "
         "`elseif` and no condition, just after that `else`; the if's `next` names a label between "
         "the two.",
         R"(var x int
var size int
if condition = x > 5; next -> OTHERWISE; end -> DONE
let 0 = size; 1 = 2          # when x > 5
else                         # ends the branch: jumps to the endif
label OTHERWISE
elseif                       # no condition: the else branch
let 0 = size; 1 = 1          # when not
label DONE
endif
)",
         "x",
         {"size"},
         {{7, 2}, {3, 1}}},
        {"if / elseif / else",
         "Each branch that another follows ends with `else`; each further branch starts with `elseif` "
         "just after it, and the `next` of the branch before names a label between the two. The plain "
         "else branch (`elseif` with no condition) comes last.",
         R"(var x int
var size int
if condition = x > 100; next -> MEDIUM; end -> DONE
let 0 = size; 1 = 3
else
label MEDIUM
elseif condition = x > 10; next -> SMALL
let 0 = size; 1 = 2
else
label SMALL
elseif
let 0 = size; 1 = 1
label DONE
endif
)",
         "x",
         {"size"},
         {{500, 3}, {50, 2}, {5, 1}}},
        {"loop with break",
         "`end` names a label just before the endloop. `break` leaves the loop from inside an if: the "
         "rest of the pass is skipped and the script goes on after the endloop. `$32` is the pass, from 1.",
         R"(var limit int
var passes int
var total int
loop count = 10; end -> NEXT_PASS
let 0 = passes; 1 = $32
if condition = passes >= limit; next @ 0; end -> GO_ON
break                        # leaves the loop
label GO_ON
endif
let 0 = total; 1 += passes
label NEXT_PASS
endloop
)",
         "limit",
         {"passes", "total"},
         {{3, 3, 3}, {20, 10, 55}}},
    };
    // Traced through the loop example with limit 3: passes becomes 1, 2, 3, and the break on pass
    // 3 comes before total += 3, so total is 1 + 2 = 3. With limit 20 all 10 passes run and total
    // is 55. In the elseif example, x = 50 fails x > 100, jumps to MEDIUM, passes x > 10 and sets
    // size 2.
    return examples;
}

}  // namespace vantox::builder
