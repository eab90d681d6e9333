#pragma once
// Command-argument decoding: the API every command handler starts with.
//
//   int cmd_example(Engine& e) {
//       using Id = ArgsOf<cmd_example>;  // the command it was declared with (command_handler.h)
//       if (fetch_command_args(e, Id::code) < 0) return -1;  // reported already; do not act
//       if (arg_present(e, Id("x"))) x = arg_int(e, Id("x"));
//       std::string_view name = arg_text(e, Id("path"));  // text arguments ("" when absent)
//       ...
//   }
//
// fetch_command_args evaluates every argument record of the current instruction by the
// evaluation kind the command list gives its id (0 number, 1 text, 2 raw: left unevaluated),
// applies the id's check kind, and keeps the results until the next decode. It fails (-1) after
// the first failed check or an argument whose evaluation stopped on an error; the following
// arguments are then not evaluated, and the handler must return -1 without acting.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/command_list.h"

namespace vantox {

struct Engine;
struct FastExpression;

// A command's name as a template argument: Arg<"layer">. Only the code is kept: it is what
// tells the commands apart, and clang reads an int of a template argument where it cannot read
// a character array.
struct CommandName {
    template <size_t N>
    consteval CommandName(const char (&name)[N]) : code(command_code(std::string_view(name, N - 1))) {}
    consteval explicit CommandName(int command) : code(command) {}
    int code;
};

template <int Code>
inline constexpr IdRuns kArgumentRuns = argument_runs(Code);

// An argument id of command N, by the name the command table gives it: Arg<"layer">("image").
// A name the command does not have fails to compile, so a handler that names its command once
// (using Id = ArgsOf<cmd_layer>) cannot read another command's argument by mistake. The other
// ids of a run are reached from a named one, within the run only, since a step out of it is
// another argument's id: by a constant (Id("draw_param1").plus<3>()), where a step that leaves
// the run fails to compile, or by a count known only at run time (Id("draw_param1").in_run(i)),
// where it gives an id no instruction carries, read as absent (a debug build stops on it).
// ++ walks the command's ids in order, across rows (for (Id id = Id("x"); id <= Id("height");
// ++id)).
template <CommandName N>
class Arg {
public:
    static constexpr int code = N.code;

    consteval explicit Arg(std::string_view name) : id_(argument_id(code, name)) {}
    constexpr int id() const { return id_; }

    constexpr Arg& operator++() {
        ++id_;
        return *this;
    }
    template <int K>
    consteval Arg plus() const {
        if (moved_by(K) < 0) throw "an argument id's step leaves its run, into another argument's id";
        return Arg(id_ + K, 0);
    }
    constexpr Arg in_run(int k) const {
        int to = moved_by(k);
        assert(to >= 0 && "an argument id's step left its run");
        return Arg(to, 0);
    }
    friend constexpr int operator-(Arg a, Arg b) { return a.id_ - b.id_; }
    friend constexpr auto operator<=>(Arg, Arg) = default;

private:
    constexpr Arg(int id, int) : id_(id) {}
    // The id k from this one, or -1 where that leaves the run.
    constexpr int moved_by(int k) const {
        if (id_ < 0 || id_ >= formats::kMaxArgumentIds) return -1;
        const IdRun& run = kArgumentRuns<code>.of[id_];
        return k >= run.first - id_ && k <= run.last - id_ ? id_ + k : -1;
    }
    int id_;
};

int fetch_command_args(Engine& e, int code);
// As fetch_command_args, but text arguments always use the text evaluator with integer
// arithmetic (the call command's label record holds a label index in its type byte).
int fetch_gosub_args(Engine& e, int code);

// The command code of the instruction being run (as the script file gives it), or -1.
int current_command_code(const Engine& e);

// A command's name and one argument's name as the loaded command table gives them; "" when
// the table has none.
std::string_view command_name(const Engine& e, int code);
std::string_view argument_name(const Engine& e, int code, int id);

// The variable an argument's expression referred to last (a bare reference names the variable
// a handler writes its result into).
struct ArgReference {
    uint32_t variable = 0;
    uint32_t element = 0;
    uint8_t whole = 0;  // the reference named the whole variable
};

// The reader's own forms by bare id (0..95). Not for handlers: a bare number says nothing of
// the command it belongs to; they read through Arg, or ArgByNumber where every id is alike.
namespace argument_reader {
bool arg_present(const Engine& e, int id);
int64_t arg_int(const Engine& e, int id);
std::string_view arg_text(const Engine& e, int id);
uint32_t arg_operator(const Engine& e, int id);
ArgReference arg_reference(const Engine& e, int id);
double arg_eval_double(Engine& e, int id);
int64_t arg_eval_int(Engine& e, int id);
uint32_t arg_eval_text(Engine& e, int id, std::span<char> dest);
int check_argument(Engine& e, int code, int id, int64_t value, uint8_t kind);
}  // namespace argument_reader

// The expression code of an argument record of the current task, bounds-checked against the
// script's argument data; false (reported, kErrScriptDataDamaged) when it lies outside.
bool argument_code(Engine& e, const uint8_t* record, const uint8_t** code, uint32_t* length);

// The decoded form of an argument record's expression, kept with the script the current task
// runs; null when the record lies outside it.
FastExpression* argument_cache(Engine& e, const uint8_t* record);

// Any command's argument id by number, for code that treats every id alike (the option
// command's ids 2..95, commands made up by tests). Handlers name theirs with Arg.
class ArgByNumber {
public:
    constexpr explicit ArgByNumber(int id) : id_(id) {}
    constexpr int id() const { return id_; }

private:
    int id_;
};

template <class>
inline constexpr bool kIsArgumentId = false;
template <CommandName N>
inline constexpr bool kIsArgumentId<Arg<N>> = true;
template <>
inline constexpr bool kIsArgumentId<ArgByNumber> = true;
template <class A>
concept ArgumentId = kIsArgumentId<A>;

template <CommandName N>
std::string_view argument_name(const Engine& e, Arg<N> a) {
    return argument_name(e, Arg<N>::code, a.id());
}

// Whether the instruction carries the argument.
template <ArgumentId A>
bool arg_present(const Engine& e, A a) {
    return argument_reader::arg_present(e, a.id());
}
// The number an argument of kind 0 evaluated to; 0 when absent.
template <ArgumentId A>
int64_t arg_int(const Engine& e, A a) {
    return argument_reader::arg_int(e, a.id());
}
// The text an argument of kind 1 evaluated to; "" when absent.
template <ArgumentId A>
std::string_view arg_text(const Engine& e, A a) {
    return argument_reader::arg_text(e, a.id());
}
// The assignment operator byte of the argument's record (0 '=' .. 8 '^='); 0 when absent.
template <ArgumentId A>
uint32_t arg_operator(const Engine& e, A a) {
    return argument_reader::arg_operator(e, a.id());
}
template <ArgumentId A>
ArgReference arg_reference(const Engine& e, A a) {
    return argument_reader::arg_reference(e, a.id());
}

// Raw arguments (kind 2) are evaluated by the handler when it needs them, by the record's own
// evaluator type: as a double, an integer or a text (cut to fit dest; kEvalTextSize bytes hold
// any text whole). Absent: 0 / 0.0 / "".
// After the call, eval_failed(e) tells whether the evaluation stopped on an error.
template <ArgumentId A>
double arg_eval_double(Engine& e, A a) {
    return argument_reader::arg_eval_double(e, a.id());
}
template <ArgumentId A>
int64_t arg_eval_int(Engine& e, A a) {
    return argument_reader::arg_eval_int(e, a.id());
}
template <ArgumentId A>
uint32_t arg_eval_text(Engine& e, A a, std::span<char> dest) {
    return argument_reader::arg_eval_text(e, a.id(), dest);
}

// The check kinds 1..26 applied to a value; 0, or -1 after the check's report. code names the
// command in the report (one of a family sharing the argument).
template <ArgumentId A>
int check_argument(Engine& e, int code, A a, int64_t value, uint8_t kind) {
    return argument_reader::check_argument(e, code, a.id(), value, kind);
}

}  // namespace vantox
