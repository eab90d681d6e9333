#include "core/errors.h"

#include "core/engine.h"
#include "script/location.h"

namespace vantox {

// Provisional reporters: the full forms (built-in texts, the dialog) replace these.
namespace {

void report(Engine& e, int32_t code, uint8_t fatal, bool with_location, std::initializer_list<FormatArg> args,
            bool formatted) {
    ErrorState& s = e.core.errors;
    std::string text = get_error_text(e, code);
    if (formatted) text = format_text(text, args);
    std::string header;
    std::string name;
    int32_t line = 1;
    s.error_has_location = with_location && script_error_location(e, &name, &line);
    s.error_script_name = s.error_has_location ? name : std::string();
    s.error_line = s.error_has_location ? line : 1;
    if (s.error_has_location)
        header = format_text("[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n", {name, line});
    if (fatal == 1) e.core.closing_flag = 1;
    s.reports.push_back({code, fatal, header + text});
}

}  // namespace

std::string get_error_text(const Engine& e, int32_t code) {
    const ErrorState& s = e.core.errors;
    for (size_t i = 0; i < s.error_codes.size() && i < s.error_texts.size(); ++i)
        if (s.error_codes[i] == uint32_t(code)) return s.error_texts[i];
    return "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
}

void report_script_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args) {
    report(e, code, fatal, true, args, true);
}
void report_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args) {
    report(e, code, fatal, false, args, true);
}
void report_script_error(Engine& e, int32_t code, uint8_t fatal) { report(e, code, fatal, true, {}, false); }
void report_error(Engine& e, int32_t code, uint8_t fatal) { report(e, code, fatal, false, {}, false); }

}  // namespace vantox
