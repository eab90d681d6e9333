// The handlers' argument names (script/arg_ids.h) against the builder's command table, which
// game sources and the game maker's reference use: a name may not mean another id in the two.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "builder/command_reference.h"

namespace vantox::test {
namespace {

struct NamedId {
    std::string name;
    int id = 0;
    int line = 0;
};

struct NamedCommand {
    int code = -1;  // as the namespace's comment gives it
    int line = 0;
    std::vector<NamedId> ids;
};

// Reads the header line by line; a line of any other shape inside a command's namespace is a
// failure, so that no name escapes the check.
std::map<std::string, NamedCommand> read_header(const std::string& path) {
    std::map<std::string, NamedCommand> commands;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path << " is missing";
    const std::regex open(R"(namespace (\w+)_args \{  // command (\d+))");
    const std::regex id(R"(inline constexpr ArgId (\w+) = (\d+);)");
    std::string text, current;
    for (int n = 1; std::getline(in, text); ++n) {
        std::smatch m;
        if (current.empty()) {
            if (std::regex_match(text, m, open)) {
                current = m[1];
                EXPECT_EQ(commands.count(current), 0u) << "line " << n << ": " << current << " twice";
                commands[current] = {std::stoi(m[2]), n, {}};
            } else if (text.rfind("//", 0) != 0) {
                EXPECT_EQ(text.find("_args"), std::string::npos) << "line " << n << " not understood: " << text;
            }
        } else if (text == "}") {
            current.clear();
        } else if (std::regex_match(text, m, id)) {
            commands[current].ids.push_back({m[1], std::stoi(m[2]), n});
        } else {
            ADD_FAILURE() << "line " << n << " not understood: " << text;
        }
    }
    EXPECT_TRUE(current.empty()) << "the namespace " << current << " is not closed";
    return commands;
}

const builder::ArgumentReference* row_of(const builder::CommandReference& c, int id) {
    for (const builder::ArgumentReference& a : c.arguments)
        if (id >= a.id && id <= a.last_id) return &a;
    return nullptr;
}

TEST(ArgIds, EveryNameIsTheBuildersNameOfItsId) {
    auto commands = read_header(std::string(VANTOX_SOURCE_ROOT) + "/src/script/arg_ids.h");
    std::map<std::string, const builder::CommandReference*> by_name;
    for (const builder::CommandReference& c : builder::command_reference()) by_name[c.name] = &c;
    size_t checked = 0;
    for (const auto& [name, named] : commands) {
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            ADD_FAILURE() << "line " << named.line << ": the builder has no command " << name;
            continue;
        }
        const builder::CommandReference& c = *found->second;
        EXPECT_EQ(named.code, c.code) << "line " << named.line << ": " << name;
        std::set<std::string> seen;
        for (const NamedId& n : named.ids) {
            EXPECT_TRUE(seen.insert(n.name).second) << "line " << n.line << ": " << n.name << " twice";
            const builder::ArgumentReference* row = row_of(c, n.id);
            if (!row) {
                ADD_FAILURE() << "line " << n.line << ": " << name << " has no argument " << n.id;
                continue;
            }
            // A keyword takes a trailing underscore in C++.
            std::string plain = n.name.back() == '_' ? n.name.substr(0, n.name.size() - 1) : n.name;
            EXPECT_EQ(plain, builder::argument_row_name(*row, n.id))
                << "line " << n.line << ": " << name << "_args::" << n.name << " = " << n.id;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u) << "the header was not read";
}

}  // namespace
}  // namespace vantox::test
