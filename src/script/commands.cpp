#include "script/commands.h"

#include "core/engine.h"
#include "core/errors.h"
#include "script/args.h"
#include "script/command_list.h"

namespace vantox {

namespace {

int args_only(Engine& e, int code) { return fetch_command_args(e, code) < 0 ? -1 : 0; }

}  // namespace

int cmd_unassigned(Engine& e) {
    // The code is whatever a damaged or newer script holds: named by its number, at its line.
    report_script_error_fmt(e, kErrUnknownCommand, 1, {int64_t(current_command_code(e))});
    return -1;
}

int cmd_nop(Engine&) { return 0; }

int cmd_not_available(Engine& e) {
    // Several codes share this handler; the instruction's code comes from the script itself.
    int code = current_command_code(e);
    if (fetch_command_args(e, code) < 0) return -1;
    report_script_error_fmt(e, kErrUnknownCommand, 0, {command_name(e, code), code});
    return 0;
}

int cmd_args_only_0(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_0>::code); }
int cmd_args_only_14(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_14>::code); }
int cmd_args_only_52(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_52>::code); }
int cmd_args_only_53(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_53>::code); }
int cmd_args_only_54(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_54>::code); }
int cmd_args_only_59(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_59>::code); }
int cmd_args_only_71(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_71>::code); }
int cmd_args_only_83(Engine& e) { return args_only(e, ArgsOf<cmd_args_only_83>::code); }

int cmd_set_options(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_set_options>::code) < 0) return -1;
    // Every option id alike: the flag of id k is kept at k - 1.
    for (int k = 2; k < 96; ++k) {
        ArgByNumber id(k);
        if (arg_present(e, id)) e.script.option_flags[size_t(k - 1)] = uint8_t(arg_int(e, id));
    }
    return 0;
}

}  // namespace vantox
