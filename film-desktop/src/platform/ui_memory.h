#pragma once
// Per-id memory of the GUI context: values that must survive from frame to
// frame but belong to no record of the application (a dial's drag
// remainder, the tone-curve channel being edited, the theme index, the
// inspector's row memory). A value is stored under (id, type): two values of
// different types never collide under one id. Reading a missing value gives
// the reader's default. Nothing here is ever saved; it lives as long as the
// Dear ImGui context it belongs to. GUI thread only.

#include <imgui.h>

#include <any>
#include <cstdint>
#include <optional>
#include <string_view>
#include <typeindex>
#include <utility>

namespace orvan::ui_memory {

// Ids: a 64-bit hash of a text, of a text with a number, or of a text with
// an address.
std::uint64_t id(std::string_view text);
std::uint64_t id(std::string_view text, std::uint64_t number);
std::uint64_t id(std::string_view text, const void* address);

// The record of type T under `key` in the current context's memory,
// created with T's default on first use.
std::any& slot(std::uint64_t key, std::type_index type);
template <class T>
T& record(std::uint64_t key) {
    std::any& a = slot(key, typeid(T));
    if (!a.has_value()) a = T{};
    return *std::any_cast<T>(&a);
}
// The stored value, or none.
std::any* find(std::uint64_t key, std::type_index type);

void put_f32(std::uint64_t key, float v);
float get_f32(std::uint64_t key);  // 0 when missing
void put_u64(std::uint64_t key, std::uint64_t v);
std::uint64_t get_u64(std::uint64_t key);  // 0 when missing
void put_u64_pair(std::uint64_t key, std::optional<std::pair<std::uint64_t, std::uint64_t>> v);
std::optional<std::pair<std::uint64_t, std::uint64_t>> get_u64_pair(std::uint64_t key);

// Forgets the memory of a context (called when it is destroyed).
void forget(ImGuiContext* context);

}  // namespace orvan::ui_memory
