/*
 * Keeps one map of type-erased values for each GUI context and picks the map by whichever context
 * is current at the call. Writers go through slot, which creates a missing entry, while the typed
 * readers go through find, which creates nothing. Both must name the same type, since it is half
 * of the key.
 */
#include "platform/ui_memory.h"

#include <map>
#include <unordered_map>

namespace orvan::ui_memory {

namespace {

using Store = std::map<std::pair<std::uint64_t, std::type_index>, std::any>;

std::unordered_map<ImGuiContext*, Store>& stores() {
    static std::unordered_map<ImGuiContext*, Store> s;
    return s;
}

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull, FNV_PRIME = 0x100000001b3ull;

// FNV-1a over the bytes. Taking the running hash as a parameter lets an id with a number continue
// from the hash of its text.
std::uint64_t mix(std::uint64_t h, const void* bytes, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * FNV_PRIME;
    return h;
}

}  // namespace

std::uint64_t id(std::string_view text) { return mix(FNV_OFFSET, text.data(), text.size()); }
std::uint64_t id(std::string_view text, std::uint64_t number) {
    return mix(id(text), &number, sizeof number);
}
std::uint64_t id(std::string_view text, const void* address) {
    return id(text, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)));
}

std::any& slot(std::uint64_t key, std::type_index type) {
    // Both maps keep element references valid across later insertions, so the result holds until
    // forget erases the context.
    return stores()[ImGui::GetCurrentContext()][{key, type}];
}

std::any* find(std::uint64_t key, std::type_index type) {
    auto s = stores().find(ImGui::GetCurrentContext());
    if (s == stores().end()) return nullptr;
    auto v = s->second.find({key, type});
    // An entry that slot created but nobody filled counts as missing, which keeps the casts in the
    // readers from throwing.
    return v == s->second.end() || !v->second.has_value() ? nullptr : &v->second;
}

void put_f32(std::uint64_t key, float v) { slot(key, typeid(float)) = v; }
float get_f32(std::uint64_t key) {
    const std::any* a = find(key, typeid(float));
    return a ? std::any_cast<float>(*a) : 0.0f;
}
void put_u64(std::uint64_t key, std::uint64_t v) { slot(key, typeid(std::uint64_t)) = v; }
std::uint64_t get_u64(std::uint64_t key) {
    const std::any* a = find(key, typeid(std::uint64_t));
    return a ? std::any_cast<std::uint64_t>(*a) : 0;
}
using Pair = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
// The optional itself is stored, so a stored nullopt reads back the same as a missing entry.
void put_u64_pair(std::uint64_t key, Pair v) { slot(key, typeid(Pair)) = v; }
Pair get_u64_pair(std::uint64_t key) {
    const std::any* a = find(key, typeid(Pair));
    return a ? std::any_cast<Pair>(*a) : std::nullopt;
}

void forget(ImGuiContext* context) { stores().erase(context); }

}  // namespace orvan::ui_memory
