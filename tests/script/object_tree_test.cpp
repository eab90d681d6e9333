// Object trees: ordering, unlinking, lookups and path normalisation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "script/object_roots.h"
#include "script/task.h"
#include "support/test_game.h"

namespace vantox {
namespace object_tree_test {
namespace {

// root is a local node outside the engine's trees; owned keeps every node made by add alive until
// the fixture ends.
struct TreeFixture : ::testing::Test {
    test::TestGame game;
    Engine* engine = &game.engine();
    std::vector<std::unique_ptr<ObjectNode>> owned;
    ObjectNode root;

    // Ownership stays in owned; the raw pointer returned is valid for the whole test.
    ObjectNode* add(ObjectNode* parent, std::string_view name, uint8_t kind, int64_t key) {
        owned.push_back(make_object_node(name, kind));
        insert_child_ordered(parent, owned.back().get(), key);
        return owned.back().get();
    }
    // Lists the children by following first_child and next, which is the order the list keeps.
    std::vector<std::string> names(const ObjectNode* n) {
        std::vector<std::string> out;
        for (ObjectNode* c = n->first_child; c; c = c->next) out.push_back(c->name);
        return out;
    }
    // Returns the codes of the engine's reports in the order they were raised, so tests can match
    // both count and sequence.
    std::vector<int32_t> codes() {
        std::vector<int32_t> out;
        for (auto& r : engine->core.errors.reports) out.push_back(r.code);
        return out;
    }
};

// With both Adler sums starting at 0, "a" (0x61) gives 0x61 in each half, which is 0x00610061. The
// group kind sets the top bit, 0x80000000.
TEST_F(TreeFixture, HashesStartAdlerFromZeroAndMarkGroups) {
    EXPECT_EQ(object_name_hash("SYSTEM", kLeafNode), 0x06CE01E5u);
    EXPECT_EQ(object_name_hash("a", kLeafNode), 0x00610061u);
    EXPECT_EQ(object_name_hash("a", kGroupNode), 0x80610061u);
    EXPECT_EQ(object_name_hash("", kLeafNode), 0u);
    EXPECT_EQ(object_name_hash("", kGroupNode), 0x80000000u);
}

// Keys 5, 3, 5 and 1 sort as d(1), b(3), a(5), c(5): a node whose key equals existing ones goes
// after them. The extreme keys INT64_MIN and INT64_MAX still sort first and last.
TEST_F(TreeFixture, EqualKeysKeepInsertionOrder) {
    add(&root, "a", 0, 5);
    add(&root, "b", 0, 3);
    add(&root, "c", 0, 5);
    add(&root, "d", 0, 1);
    EXPECT_EQ(names(&root), (std::vector<std::string>{"d", "b", "a", "c"}));
    EXPECT_EQ(root.child_count, 4u);
    EXPECT_EQ(root.last_child->name, "c");
    EXPECT_EQ(root.first_child->prev, nullptr);
    add(&root, "m", 0, INT64_MIN);
    add(&root, "n", 0, INT64_MAX);
    EXPECT_EQ(names(&root).front(), "m");
    EXPECT_EQ(names(&root).back(), "n");
}

// With a single child, index 0 and index 1 both give it and index 2 gives null. Later, index 2 in
// b, c, a gives c, so from 1 up the indexes count from the first child.
TEST_F(TreeFixture, NthChildUnlinkAndRelink) {
    ObjectNode* only = add(&root, "x", 0, 1);
    EXPECT_EQ(get_nth_child(&root, 0), only);
    EXPECT_EQ(get_nth_child(&root, 1), only);
    EXPECT_EQ(get_nth_child(&root, 2), nullptr);
    EXPECT_EQ(unlink_tree_node(only), &root);
    EXPECT_EQ(root.child_count, 0u);
    EXPECT_EQ(root.first_child, nullptr);
    EXPECT_EQ(root.last_child, nullptr);
    EXPECT_EQ(only->parent, &root);  // kept for relinking
    // A second unlink of the same node leaves the list and its count alone.
    unlink_tree_node(only);
    EXPECT_EQ(root.child_count, 0u);
    EXPECT_EQ(unlink_tree_node(nullptr), nullptr);

    ObjectNode* a = add(&root, "a", 0, 1);
    add(&root, "b", 0, 2);
    add(&root, "c", 0, 2);
    // Relinking a with key 2 returns 1 and places it after b and c, which have the same key. A
    // node with no parent, or null, returns 0.
    EXPECT_EQ(relink_tree_node(a, 2), 1);
    EXPECT_EQ(names(&root), (std::vector<std::string>{"b", "c", "a"}));
    ObjectNode* mid = get_nth_child(&root, 2);
    unlink_tree_node(mid);
    EXPECT_EQ(names(&root), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(root.first_child->next, root.last_child);
    EXPECT_EQ(root.last_child->prev, root.first_child);
    ObjectNode loose;
    EXPECT_EQ(relink_tree_node(&loose, 3), 0);
    EXPECT_EQ(relink_tree_node(nullptr, 3), 0);
}

// find_child_by_name finds only group nodes, so leaves need find_child_of_kind. A path through a
// leaf, "pic/face", fails with report 100230 and sets the closing flag.
TEST_F(TreeFixture, LookupsStateTheKind) {
    ObjectNode* g = add(&root, "bg", kGroupNode, 0);
    ObjectNode* leaf = add(&root, "pic", kLeafNode, 0);
    ObjectNode* inner = add(g, "face", kLeafNode, 0);
    EXPECT_EQ(find_child_by_name(&root, "bg"), g);
    EXPECT_EQ(find_child_by_name(&root, "pic"), nullptr);  // leaves are never found this way
    EXPECT_EQ(find_child_of_kind(&root, "pic", kFindLeaf), leaf);
    EXPECT_EQ(find_child_of_kind(&root, "bg", kFindEither), g);
    EXPECT_EQ(find_child_of_kind(&root, "bg", kFindLeaf), nullptr);
    EXPECT_EQ(resolve_parent_node(*engine, "bg/face", &root), g);
    EXPECT_EQ(resolve_parent_node(*engine, "", &root), &root);
    EXPECT_EQ(find_object_node(*engine, &root, "bg/face", kFindLeaf), inner);
    EXPECT_EQ(find_object_node(*engine, &root, "bg/none", kFindLeaf), nullptr);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(resolve_parent_node(*engine, "pic/face", &root), nullptr);
    EXPECT_EQ(codes(), (std::vector<int32_t>{100230}));
    EXPECT_EQ(engine->core.closing_flag, 1);
}

// result is 1 when the path ends in '/', which is dropped from dest, and 0 otherwise.
struct PathCase {
    const char* path;
    const char* folder;
    bool allow_blank;
    int result;
    const char* dest;
};

// A leading ':' drops the folder, and ".." that climbs past the top is dropped. "." and ".." are
// resolved only when more path follows them, while "a//b" is left as it is.
TEST_F(TreeFixture, ResolveObjectPathCases) {
    const PathCase cases[] = {
        {"bg", "W0", false, 0, "W0/bg"},
        {"bg/", "W0", false, 1, "W0/bg"},
        {"a/./b", "W0", false, 0, "W0/a/b"},
        {"a/../b", "W0", false, 0, "W0/b"},
        {":x/y", "W0", false, 0, "x/y"},
        {":/x", "W0", false, 0, "x"},
        {"/x", "W0", false, 0, "W0/x"},
        {"", "W0", false, 0, "W0/"},
        {"bg", "", false, 0, "bg"},
        {"a/../../b", "", false, 0, "b"},
        {"../x", "", false, 0, "x"},
        {"a//b", "W0", false, 0, "W0/a//b"},
        {"a/..", "W0", false, 0, "W0/a/.."},
        {"a/.", "W0", false, 0, "W0/a/."},
        {".x/y", "W0", false, 0, "W0/.x/y"},
        {":", "W0", false, 0, ""},
        {"a b", "W0", false, 0, "W0/a b"},  // no special character: no blank check
        {"a b/c", "W0", true, 0, "W0/a b/c"},
        {"a/../", "W0", false, 1, "W0"},
        // A two-byte character whose trail byte is '\' or '|' stays whole.
        {"\x95\x5C/\x83\x7C", "W0", false, 0, "W0/\x95\x5C/\x83\x7C"},
    };
    for (const PathCase& c : cases) {
        std::string dest;
        int r = resolve_object_path(*engine, dest, c.path, c.folder, c.allow_blank);
        EXPECT_EQ(r, c.result) << c.path;
        EXPECT_EQ(dest, c.dest) << c.path;
    }
    EXPECT_TRUE(codes().empty());
}

// A blank is refused only when the path also has a special character and allow_blank is false.
// Each refusal adds one report, three in all.
TEST_F(TreeFixture, ResolveObjectPathRefusals) {
    std::string dest;
    EXPECT_EQ(resolve_object_path(*engine, dest, "a b/c", "W0", false), -1);
    EXPECT_EQ(codes(), (std::vector<int32_t>{100242}));
    // A path longer than the normalised buffer is refused, never truncated silently.
    std::string big(5000, 'x');
    EXPECT_EQ(resolve_object_path(*engine, dest, big, "W0", false), -1);
    EXPECT_EQ(resolve_object_path(*engine, dest, big + "/", "W0", false), -1);
    EXPECT_EQ(codes().size(), 3u);
}

}  // namespace
}  // namespace object_tree_test
}  // namespace vantox

namespace vantox {
namespace object_tree_test {
namespace {

// After init, the task tree holds an unnamed group first and "SYSTEM", with order key 100, last.
// The SYSTEM task's run_a and run_b sum to 2.
TEST_F(TreeFixture, StartUpRootsAndFolders) {
    ASSERT_EQ(init_object_trees(*engine), 0);
    ScriptState& s = engine->script;
    EXPECT_EQ(find_child_by_name(s.layer_root.get(), "W0")->kind, kGroupNode);
    EXPECT_NE(find_child_by_name(s.menu_root.get(), "M0"), nullptr);
    EXPECT_NE(find_child_by_name(s.sound_root.get(), "S0"), nullptr);
    ObjectNode* t = s.task_tree_root.get();
    ASSERT_EQ(t->child_count, 2u);
    EXPECT_NE(t->body, nullptr);
    EXPECT_EQ(t->first_child->kind, kGroupNode);
    EXPECT_EQ(t->first_child->name, "");
    EXPECT_EQ(t->last_child->name, "SYSTEM");
    EXPECT_EQ(t->last_child->order_key, 100);
    auto* sys = static_cast<TaskContext*>(t->last_child->body);
    EXPECT_EQ(sys->system_task, 1);
    EXPECT_EQ(sys->run_a + sys->run_b, 2);
    EXPECT_EQ(s.layer_folder, "W0");
    EXPECT_EQ(s.task_folder, "");
}

}  // namespace
}  // namespace object_tree_test
}  // namespace vantox
