/*
 * Keeps named nodes in child lists sorted by an order key, and turns script slash paths into
 * nodes. Each node's name is hashed with Adler-32 and its kind is folded into the top bit, so a
 * lookup compares the hash before the bytes. resolve_object_path first joins a raw path with the
 * tree's current folder into a normalised path and uses a trailing slash to tell a group from a
 * leaf. find_object_node then walks that path: resolve_parent_node steps through each group
 * segment and find_child_of_kind matches the last one. Paths are scanned one Shift-JIS character
 * at a time, so a second byte equal to '/' is never taken as a separator.
 */
#include "tree/object_tree.h"

#include <zlib.h>

#include "base/sjis.h"
#include "core/errors.h"

namespace vantox {

// The top bit is masked off before the kind is added, so a leaf hash stays below 0x80000000 and a
// group hash is at or above it; a name hashing to 0x00B30070 gives 0x00B30070 as a leaf and
// 0x80B30070 as a group.
uint32_t object_name_hash(std::string_view name, uint8_t kind) {
    // zlib answers 1 for a null buffer whatever the start value; the empty name hashes to 0.
    static const Bytef empty = 0;
    const Bytef* p = name.empty() ? &empty : reinterpret_cast<const Bytef*>(name.data());
    // The running value starts at 0 rather than the usual Adler-32 start of 1, so stored hashes
    // only match others made by this function.
    uint32_t h = uint32_t(adler32(0, p, uInt(name.size()))) & 0x7FFFFFFFu;
    return kind == kGroupNode ? h + 0x80000000u : h;
}

// The node keeps a copy of the name, with name_length and name_hash beside it, so lookups can
// reject a child by length and hash before comparing bytes; the caller still has to link it with
// insert_child_ordered.
std::unique_ptr<ObjectNode> make_object_node(std::string_view name, uint8_t kind) {
    auto node = std::make_unique<ObjectNode>();
    node->name.assign(name);
    node->name_length = uint32_t(name.size());
    node->kind = kind;
    node->name_hash = object_name_hash(name, kind);
    return node;
}

// The name is hashed once as a leaf and the wanted value is derived per kind: kFindEither masks
// the child's top bit so both kinds match, and kFindGroup adds the group bit. Children are scanned
// from first to last, so among equal names the lowest order key wins. A null node gives null.
ObjectNode* find_child_of_kind(const ObjectNode* node, std::string_view name, int kind) {
    if (!node) return nullptr;
    uint32_t h = object_name_hash(name, kLeafNode);
    for (ObjectNode* c = node->first_child; c; c = c->next) {
        bool hash_ok = kind == kFindEither ? (c->name_hash & 0x7FFFFFFFu) == h
                                           : c->name_hash == (kind == kFindGroup ? h + 0x80000000u : h);
        if (hash_ok && c->name_length == name.size() && c->name == name) return c;
    }
    return nullptr;
}

// Asks only for groups, which is what resolve_parent_node needs for every segment before the last.
ObjectNode* find_child_by_name(const ObjectNode* node, std::string_view name) {
    return find_child_of_kind(node, name, kFindGroup);
}

ObjectNode* get_nth_child(const ObjectNode* node, int64_t n) {
    if (!node) return nullptr;
    ObjectNode* c = node->first_child;
    // The count starts at 2 so that n = 1 stays on the first child; n = 3 steps twice to the third
    // child, and stepping past the end leaves c null.
    for (int64_t k = 2; k <= n && c; ++k) c = c->next;
    return c;
}

// The node's old links are overwritten without being unlinked, so it must not already be in a
// list; the parent field is set before the list is touched.
void insert_child_ordered(ObjectNode* parent, ObjectNode* node, int64_t order_key) {
    node->parent = parent;
    if (!parent->first_child) {
        parent->first_child = parent->last_child = node;
        node->prev = node->next = nullptr;
    } else {
        ObjectNode* at = parent->first_child;
        while (at && at->order_key <= order_key) at = at->next;
        if (!at) {
            node->prev = parent->last_child;
            node->next = nullptr;
            parent->last_child->next = node;
            parent->last_child = node;
        } else {
            node->next = at;
            node->prev = at->prev;
            if (at->prev) at->prev->next = node;
            else parent->first_child = node;
            at->prev = node;
        }
    }
    node->order_key = order_key;
    parent->child_count++;
}

bool node_linked(const ObjectNode* node) {
    if (!node || !node->parent) return false;
    // A node with a previous sibling is linked when that sibling points back at it, and a first
    // node when the parent's first_child is it. After unlink_tree_node, prev is null and
    // first_child is something else, so the node reads as unlinked.
    return node->prev ? node->prev->next == node : node->parent->first_child == node;
}

// Returns the parent even for a node already out of the list, and null when there is no node or no
// parent. The parent field stays set so relink_tree_node can put the node back.
ObjectNode* unlink_tree_node(ObjectNode* node) {
    if (!node) return nullptr;
    ObjectNode* parent = node->parent;
    if (!parent) return nullptr;
    // A node already out of the list would corrupt its former parent's count and links.
    if (!node_linked(node)) return parent;
    if (node->prev) node->prev->next = node->next;
    else parent->first_child = node->next;
    if (node->next) node->next->prev = node->prev;
    else parent->last_child = node->prev;
    node->prev = node->next = nullptr;
    parent->child_count--;
    return parent;
}

// Unlinking and then inserting leaves child_count unchanged and puts the node after any siblings
// that share the new key.
int relink_tree_node(ObjectNode* node, int64_t order_key) {
    if (!node || !node->parent) return 0;
    ObjectNode* parent = node->parent;
    unlink_tree_node(node);
    insert_child_ordered(parent, node, order_key);
    return 1;
}

namespace {

void report_missing_segment(Engine& e, std::string_view segment) {
    // The segment is cut to 255 bytes before it goes into the message.
    report_script_error_fmt(e, kErrPathFolderMissing, 1, {segment.substr(0, 255)});
}

}  // namespace

// A segment is only what comes before a single-byte '/', so text after the last slash is ignored.
// For "a/b/c" the walk goes through groups a and b and returns b, and a path without '/' returns
// start. An empty segment, as in "a//b", is looked up as a group with an empty name.
ObjectNode* resolve_parent_node(Engine& e, std::string_view path, ObjectNode* start) {
    ObjectNode* node = start;
    size_t seg = 0;
    for (size_t i = 0; i < path.size();) {
        size_t n = sjis_char_len(path, i);
        if (n == 1 && path[i] == '/') {
            std::string_view name = path.substr(seg, i - seg);
            ObjectNode* child = find_child_by_name(node, name);
            if (!child) {
                report_missing_segment(e, name);
                return nullptr;
            }
            node = child;
            seg = i + 1;
        }
        i += n;
    }
    return node;
}

// The loop finds the byte after the last single-byte '/', so the parent walk gets the prefix with
// its slash and the child lookup gets the rest: "x/y/z" splits into "x/y/" and "z". A null start
// gives null without a report.
ObjectNode* find_object_node(Engine& e, ObjectNode* start, std::string_view path, int kind) {
    if (!start) return nullptr;
    size_t last = 0;
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i))
        if (path[i] == '/' && sjis_char_len(path, i) == 1) last = i + 1;
    ObjectNode* parent = resolve_parent_node(e, path.substr(0, last), start);
    if (!parent) return nullptr;
    return find_child_of_kind(parent, path.substr(last), kind);
}

// A path with no single-byte '.', '/' or ':' is simply joined to the folder. Any of them sends it
// through full normalisation, which builds scratch first and then copies it segment by segment
// into dest. A trailing '/' on the result is removed and makes the return 1.
int resolve_object_path(Engine& e, std::string& dest, std::string_view path, std::string_view folder,
                        bool allow_blank) {
    dest.clear();
    bool special = false;
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i)) {
        char c = path[i];
        if (sjis_char_len(path, i) == 1 && (c == '.' || c == '/' || c == ':')) {
            special = true;
            break;
        }
    }
    auto too_long = [&](std::string_view whole) {
        report_script_error_fmt(e, kErrBadPathOrSize, 1, {whole.substr(0, 255)});
        dest.clear();
        return -1;
    };
    if (!special) {
        // The +1 counts the joining slash even when the folder is empty, so a plain name of
        // exactly 4095 bytes is refused.
        if (folder.size() + 1 + path.size() > kObjectPathMax) return too_long(path);
        if (!folder.empty()) {
            dest.assign(folder);
            dest += '/';
        }
        dest += path;
        return 0;
    }

    std::string scratch;
    // A leading ':' discards the folder and one '/' after it is skipped, so ":/a/b" and ":a/b"
    // both start from "a/b".
    if (path[0] == ':') {
        std::string_view rest = path.substr(1);
        if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
        scratch.assign(rest);
    } else {
        scratch.assign(folder);
        if (!folder.empty()) scratch += '/';
        std::string_view rest = path;
        // A leading '/' does not make the path absolute: it is dropped and the rest still goes
        // under the folder, so "/x" in folder "f" becomes "f/x".
        if (rest[0] == '/') rest.remove_prefix(1);
        scratch += rest;
    }
    if (scratch.size() > kObjectPathMax) return too_long(scratch);

    std::string_view s = scratch;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '/') dest += s[i++];
        if (i >= s.size()) break;
        size_t begin = i;
        bool ends_in_slash = false;
        while (i < s.size()) {
            size_t n = sjis_char_len(s, i);
            // A blank is refused wherever it stands, and the message carries the whole joined
            // path, not cut to 255 bytes.
            if (n == 1 && s[i] == ' ' && !allow_blank) {
                report_script_error_fmt(e, kErrBlankInName, 1, {s});
                return -1;
            }
            i += n;
            if (n == 1 && s[i - 1] == '/') {
                ends_in_slash = true;
                break;
            }
        }
        std::string_view segment = s.substr(begin, i - begin);
        // Only a whole segment "./" or "../" is special. A final "." or ".." with no slash, or a
        // name like "a.b", is kept as text.
        if (ends_in_slash && segment == "./") continue;
        if (ends_in_slash && segment == "../") {
            // Drop the slashes behind the last written segment, the segment itself and the
            // slashes before it; then one '/' when anything remains.
            size_t end = dest.size();
            while (end > 0 && dest[end - 1] == '/') --end;
            size_t start = end;
            // Segment starts are after a '/' that is a character of its own.
            size_t seg_start = 0;
            for (size_t k = 0; k < end; k += sjis_char_len(dest, k))
                if (dest[k] == '/' && sjis_char_len(dest, k) == 1) seg_start = k + 1;
            start = seg_start;
            while (start > 0 && dest[start - 1] == '/') --start;
            // For dest "f/g/" the trailing slash is skipped, g is found to start at 2 and the
            // slash before it is removed, which leaves "f" and then "f/". For dest "f/" the result
            // is empty and no slash is added, so ".." at the top goes nowhere.
            dest.resize(start);
            if (!dest.empty()) dest += '/';
            continue;
        }
        dest += segment;
    }
    // An empty result, such as the one ":./" gives, returns 0.
    if (dest.empty()) return 0;
    size_t last_char = 0;
    // The last character is found by stepping whole characters, so a trailing '/' that is the
    // second byte of a double-byte character does not make a group.
    for (size_t k = 0; k < dest.size(); k += sjis_char_len(dest, k)) last_char = k;
    if (dest[last_char] == '/' && last_char + 1 == dest.size()) {
        dest.pop_back();
        return 1;
    }
    return 0;
}

}  // namespace vantox
