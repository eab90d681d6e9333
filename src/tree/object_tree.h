#pragma once
// The object trees that hold layers, menu items, tasks and sounds, and the slash paths that
// name their nodes. A tree's owner creates the nodes and their bodies and keeps them alive; the
// operations here only link, unlink, order and find.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;

struct ObjectNode {
    ObjectNode* first_child = nullptr;  // lowest order key first
    ObjectNode* last_child = nullptr;
    ObjectNode* prev = nullptr;
    ObjectNode* next = nullptr;
    ObjectNode* parent = nullptr;
    std::string name;  // Shift-JIS bytes
    uint32_t name_length = 0;
    uint32_t name_hash = 0;  // object_name_hash(name, kind)
    uint32_t child_count = 0;
    int64_t order_key = 0;
    uint8_t kind = 0;  // 1 group, 0 leaf
    void* body = nullptr;
};

inline constexpr uint8_t kLeafNode = 0;
inline constexpr uint8_t kGroupNode = 1;
// find_object_node kinds: a leaf, a group, or either.
inline constexpr int kFindLeaf = 0;
inline constexpr int kFindGroup = 1;
inline constexpr int kFindEither = 2;

inline constexpr size_t kObjectPathMax = 4095;   // bytes of a normalised path, NUL not counted
inline constexpr size_t kObjectFolderMax = 255;  // bytes of a tree's current folder

// Adler-32 started from 0, top bit clear; groups get the top bit set, so a group and a leaf of
// the same name never match each other.
uint32_t object_name_hash(std::string_view name, uint8_t kind);

// A new unlinked node with its name, length, hash and kind set.
std::unique_ptr<ObjectNode> make_object_node(std::string_view name, uint8_t kind);

// The first group child whose name is `name`; leaves are never found.
ObjectNode* find_child_by_name(const ObjectNode* node, std::string_view name);
// The first child of that kind (kFindLeaf, kFindGroup, kFindEither) and name.
ObjectNode* find_child_of_kind(const ObjectNode* node, std::string_view name, int kind);
// Counted from 1; n below 2 gives the first child; null past the end.
ObjectNode* get_nth_child(const ObjectNode* node, int64_t n);
// Links an unlinked node among parent's children by ascending key, after equal keys.
void insert_child_ordered(ObjectNode* parent, ObjectNode* node, int64_t order_key);
// Takes the node out of its parent's list; the node keeps its parent field (relink uses it).
ObjectNode* unlink_tree_node(ObjectNode* node);
// Whether the node is in its parent's child list (an unlinked node keeps its parent field).
bool node_linked(const ObjectNode* node);
// Moves the node among its siblings to the place of the new key. 1 done, 0 no node or parent.
int relink_tree_node(ObjectNode* node, int64_t order_key);

// The group holding the last segment of path, found below start; every earlier segment must be
// a group, else kErrPathFolderMissing (fatal) and null.
ObjectNode* resolve_parent_node(Engine& e, std::string_view path, ObjectNode* start);

// Normalises path against the tree's current folder into dest: ':' makes it absolute, "." is
// dropped, ".." goes up, a trailing '/' names a group. 1 group, 0 leaf, -1 error (reported:
// kErrBlankInName for a blank in a name when blanks are not allowed, kErrBadPathOrSize for a
// path over 4095 bytes).
int resolve_object_path(Engine& e, std::string& dest, std::string_view path, std::string_view folder,
                        bool allow_blank);

// Walks a normalised path from start: each earlier segment a group (else kErrPathFolderMissing,
// null), the last of the given kind (null without report when missing).
ObjectNode* find_object_node(Engine& e, ObjectNode* start, std::string_view path, int kind);

}  // namespace vantox
