// The game maker's reference (docs/commands.md): written from the builder's tables, and those
// tables checked against the engine's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "base/format_constants.h"
#include "builder/command_reference.h"
#include "builder/error_texts.h"
#include "builder/reference_doc.h"
#include "builder/settings_writer.h"
#include "core/error_meanings.h"
#include "core/errors.h"
#include "core/texts.h"
#include "script/commands.h"
#include "script/system_variables.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox::test {
namespace reference_doc_test {
namespace {

TEST(ReferenceDoc, TheCheckedInFileMatchesTheTables) {
    std::ifstream in(std::string(VANTOX_SOURCE_ROOT) + "/docs/commands.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/commands.md is missing";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str() == builder::reference_markdown())
        << "docs/commands.md differs from the builder's tables: run `cmake --build build/test --target "
           "reference_doc` and check the file in";
}

// Every code once and in order; every argument id of a command once, from 0 up without a gap
// (the compiled command list numbers them by position); names a source can write.
// The Default column of [project] is what the builder writes for a key left out.
TEST(ReferenceDoc, ProjectDefaultsAreWhatTheBuilderWritesForAKeyLeftOut) {
    builder::SourceSection left_out, given;
    left_out.name = given.name = "project";
    for (const builder::SettingReference& row : builder::setting_reference())
        if (std::string(row.section) == "project" && std::string(row.default_value) != "\"\"")
            given.entries.push_back({row.key, row.default_value, 1});
    ASSERT_FALSE(given.entries.empty());
    builder::BuildOutput a, b;
    std::string error;
    ASSERT_TRUE(builder::build_project_section(left_out, a, error)) << error;
    ASSERT_TRUE(builder::build_project_section(given, b, error)) << error;
    EXPECT_EQ(a, b);
}

TEST(ReferenceDoc, TheCommandTableIsWhole) {
    const auto& commands = builder::command_reference();
    ASSERT_EQ(commands.size(), size_t(formats::kCommandCodes));
    std::set<std::string> command_names;
    auto is_name = [](const std::string& n) {
        if (n.empty() || !(std::isalpha(uint8_t(n[0])) || n[0] == '_')) return false;
        for (char c : n)
            if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
        return true;
    };
    for (size_t k = 0; k < commands.size(); ++k) {
        const builder::CommandReference& c = commands[k];
        EXPECT_EQ(c.code, int(k));
        EXPECT_TRUE(is_name(c.name)) << c.code;
        EXPECT_TRUE(command_names.insert(c.name).second) << c.name << " twice";
        EXPECT_NE(std::string(c.meaning), "") << c.name;
        int next = 0;
        std::set<std::string> names;
        for (const builder::ArgumentReference& a : c.arguments) {
            EXPECT_EQ(a.id, next) << c.name << ": a gap or overlap before id " << a.id;
            EXPECT_GE(a.last_id, a.id) << c.name;
            EXPECT_LT(a.last_id, 96) << c.name << ": the engine decodes ids 0 to 95";
            EXPECT_TRUE(a.kind == 'n' || a.kind == 't' || a.kind == 'r') << c.name << " " << a.id;
            EXPECT_NE(std::string(a.meaning), "") << c.name << " " << a.id;
            for (int id = a.id; id <= a.last_id; ++id) {
                std::string name = builder::argument_row_name(a, id);
                EXPECT_TRUE(is_name(name)) << c.name << " " << id;
                EXPECT_TRUE(names.insert(name).second) << c.name << ": " << name << " twice";
            }
            next = a.last_id + 1;
        }
    }
}

// The commands the reference calls not available are exactly those the engine leaves unbound.
TEST(ReferenceDoc, UnavailableCommandsAreTheEnginesUnboundCodes) {
    TestGame game;
    init_command_table(game.engine());
    for (const builder::CommandReference& c : builder::command_reference()) {
        bool unbound = game.engine().script.command_table[size_t(c.code)] == cmd_unassigned;
        EXPECT_EQ(std::string(c.meaning).rfind("Not available", 0) == 0, unbound) << c.code << " " << c.name;
    }
}

// Each subsystem binds its own codes: a code bound in two lists would run whichever the table
// took last, so every code lies in the table and is bound once.
TEST(ReferenceDoc, EveryCodeIsBoundByOneSubsystemAtMost) {
    std::set<int> bound;
    for (std::span<const CommandBinding> list : command_binding_lists())
        for (const CommandBinding& b : list) {
            EXPECT_LT(b.code, formats::kCommandCodes) << b.handler_name;
            EXPECT_TRUE(bound.insert(b.code).second) << b.code << " bound twice";
        }
}

// The engine reads each system variable as its row says, and takes a write only where the row
// makes it writable: a read-only integer or text one refuses it (fatal), a double one ignores it.
// A script reads every number (element 1 of an array) into a variable of its row's type and
// writes back what it read where the row is writable or a double; the known values show a row
// read as another type (a double read as an integer, a text as a number).
TEST(ReferenceDoc, SystemVariablesAreReadWithTheirTypeAndWrittenOnlyWhereWritable) {
    struct Number {
        const SystemVariableRow* row;
        int n;
        std::string var, element;
    };
    std::vector<Number> numbers;
    std::string vars, reads, writes;
    for (const SystemVariableRow& r : kSystemVariableRows)
        for (int n = r.number; n <= r.last_number; ++n) {
            Number x{&r, n, "r" + std::to_string(n), r.elements ? "[1]" : ""};
            const char* type = r.type == 'd' ? "double" : r.type == 't' ? "text" : "int";
            vars += "var " + x.var + " " + type + "\nvar w" + std::to_string(n) + " " + type + "\n";
            reads += "let 0 = " + x.var + "; 1 = $" + std::to_string(n) + x.element + "\n";
            if (r.writable || r.type == 'd')
                writes += "let 0 = $" + std::to_string(n) + x.element + "; 1 = " + (r.writable ? x.var : "1.5") +
                          "\nlet 0 = w" + std::to_string(n) + "; 1 = $" + std::to_string(n) + x.element + "\n";
            numbers.push_back(x);
        }
    TestGame g(vars + "script 0 main.txt\nlabel SYSTEM_START\n" + reads + writes + "label IDLE\nyield\ngoto 0 = \"IDLE\"\n");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    e.windows.dropped_files = {"a.txt", "b.txt"};
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{});
    // Values that tell the types apart.
    EXPECT_EQ(g.double_var("r" + std::to_string(sysvar("pi"))), 3.141592653589793);
    for (auto [n, value] : {std::pair{sysvar("constant_999"), 999}, {sysvar("engine_version"), 450},
                            {sysvar("dropped_count"), 2}})
        EXPECT_EQ(g.int_var("r" + std::to_string(n)), value) << n;
    for (auto [n, text] : {std::pair{sysvar("save_folder"), "save\\"}, {sysvar("byte_text"), "\x01"},
                           {sysvar("task_name"), "SYSTEM"}, {sysvar("layer_folder"), "W0"},
                           {sysvar("menu_folder"), "M0"}, {sysvar("dropped_files"), "b.txt"}})
        EXPECT_EQ(g.text_var("r" + std::to_string(n)), text) << n;
    for (const Number& x : numbers) {
        const SystemVariableRow& r = *x.row;
        const VariableRecord* v = variable_record(e, x.n);
        ASSERT_NE(v, nullptr) << x.n;
        EXPECT_EQ(v->type, r.type == 'd' ? 2 : r.type == 't' ? 3 : 1) << x.n;
        EXPECT_EQ(v->element_count, std::max(r.elements, 1)) << x.n;
        // A double one keeps its value through the write; a writable one reads back what it took.
        std::string w = "w" + std::to_string(x.n);
        if (r.type == 'd') {
            EXPECT_EQ(g.double_var(w), g.double_var(x.var)) << x.n;
        } else if (r.writable && r.type == 'i') {
            EXPECT_EQ(g.int_var(w), g.int_var(x.var)) << x.n;
        } else if (r.writable) {
            EXPECT_EQ(g.text_var(w), g.text_var(x.var)) << x.n;
        }
        if (r.writable || r.type == 'd') continue;
        // The assignment command's write of a read-only one, as its type takes it.
        e.core.errors.reports.clear();
        int64_t element = r.elements ? 1 : 0;
        int rc = r.type == 't' ? set_sysvar_string(e, x.n, element, g.text_var(x.var))
                               : set_sysvar_int(e, x.n, element, g.int_var(x.var));
        EXPECT_EQ(rc, -1) << x.n;
        EXPECT_EQ(g.report_codes(), std::vector<int32_t>{101150}) << x.n;
    }
}

// The texts the reference gives as the engine's are the engine's, and every code the engine
// reports with a text of its own is listed (the licence notice is no error).
TEST(ReferenceDoc, EngineErrorTextsAreTheEngines) {
    TestGame game;
    std::set<uint32_t> listed;
    for (const builder::EngineErrorText& t : builder::engine_error_texts()) {
        listed.insert(t.code);
        EXPECT_EQ(get_error_text(game.engine(), int32_t(t.code)), t.text) << t.code;
    }
    // The codes the engine reports: the six-digit numbers of its code.
    std::set<int32_t> codes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VANTOX_SOURCE_ROOT) + "/src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&](size_t i) { return i < text.size() && (std::isalnum(uint8_t(text[i])) || text[i] == '_'); };
        for (size_t i = 0; i < text.size();) {
            size_t j = i;
            while (j < text.size() && std::isdigit(uint8_t(text[j]))) ++j;
            if (j - i == 6 && text[i] != '0' && (i == 0 || !word(i - 1)) && !word(j)) codes.insert(std::stoi(text.substr(i, 6)));
            i = j > i ? j : i + 1;
        }
    }
    EXPECT_GT(codes.size(), 50u);
    for (int32_t code : codes) {
        if (code == 100000 || get_error_text(game.engine(), code) == texts::kFallbackErrorText) continue;
        EXPECT_TRUE(listed.count(uint32_t(code))) << code << " has an engine text the reference does not list";
    }
    std::string md = builder::reference_markdown();
    for (const builder::DefaultErrorText& d : builder::default_error_texts())
        EXPECT_NE(md.find("| " + std::to_string(d.code) + " | "), std::string::npos) << d.code;
}

// A maker who does not read the texts finds what each says: every code the reference lists has
// its meaning in English.
TEST(ReferenceDoc, EveryErrorCodeHasItsMeaning) {
    std::set<uint32_t> codes;
    for (const builder::DefaultErrorText& d : builder::default_error_texts()) codes.insert(d.code);
    for (const builder::EngineErrorText& t : builder::engine_error_texts()) codes.insert(t.code);
    for (uint32_t code : codes) EXPECT_FALSE(error_meaning(int32_t(code)).empty()) << code;
}

}  // namespace
}  // namespace reference_doc_test
}  // namespace vantox::test
