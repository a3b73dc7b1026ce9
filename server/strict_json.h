// Request bodies as strict JSON: one object, no key twice in any object, no
// field the route does not know, each field of its type.
#pragma once

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

// Parses `text` as one JSON object; false with a reason (malformed, not an
// object, a duplicated key).
bool ParseStrictObject(const std::string& text, nlohmann::json& object, std::string& error);

struct FieldRule {
    const char* name;
    nlohmann::json::value_t type; // number_unsigned also accepts a non-negative integer
    bool required;
};

// Every field of `object` is one of `rules` and of its type, and every
// required field is there; false with a reason naming the field.
bool CheckFields(const nlohmann::json& object, std::initializer_list<FieldRule> rules, std::string& error);
