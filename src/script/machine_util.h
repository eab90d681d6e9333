#pragma once
// Small helpers shared by the script machine's command handlers: the current instruction's
// records read directly, command names for reports, and a variable reference as the accessors
// take it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "script/args.h"

namespace vantox::machine {

inline TaskContext& task(Engine& e) { return *e.script.current_task; }

inline uint32_t record_count(const Engine& e) {
    const TaskContext* t = e.script.current_task;
    return t && t->argument_counts && e.script.current_instruction < t->instruction_count
               ? t->argument_counts[e.script.current_instruction]
               : 0;
}

// The record at position p (from 1) of the current instruction; null when it has fewer. A
// malformed instruction with too few records is reported as damaged code.
inline const uint8_t* record_at(Engine& e, uint32_t p) {
    if (p < 1 || p > record_count(e)) {
        report_script_error(e, kErrScriptDataDamaged, 1);
        return nullptr;
    }
    return e.script.current_task->first_records[e.script.current_instruction] +
           size_t(p - 1) * formats::kArgumentRecordSize;
}

// A block or jump target: the record's length field read as an instruction index.
inline uint32_t target_of(const uint8_t* record) { return get_u32(record + 4); }

// Elements are taken as signed 32-bit numbers, as the accessors' callers always did.
inline int64_t element_of(const ArgReference& r) { return int32_t(r.element); }

}  // namespace vantox::machine
