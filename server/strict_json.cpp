/*
 * Turns a request body into a JSON object and holds its top-level fields to a list of rules.
 * ParseStrictObject fills the object that CheckFields then reads without changing it. Both stop at
 * the first failed check, put one reason in error and return false; on success error is left as it
 * was.
 */
#include "server/strict_json.h"

#include <set>
#include <vector>

bool ParseStrictObject(const std::string& text, nlohmann::json& object, std::string& error)
{
    // The parsed object holds one value per key, so a repeat has to be caught while parsing. With
    // a set per nesting level, {"a":1,"b":{"a":2}} passes and {"a":1,"a":2} fails.
    std::vector<std::set<std::string>> keys; // the keys seen in each open object
    std::string duplicate;
    const auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == Event::key && !keys.empty() && duplicate.empty()) {
            if (!keys.back().insert(parsed.get<std::string>()).second) {
                duplicate = parsed.get<std::string>();
            }
        }
        return true;
    };
    object = nlohmann::json::parse(text, callback, false);
    if (object.is_discarded()) {
        error = "the body is not JSON";
        return false;
    }
    if (!duplicate.empty()) {
        error = "the field \"" + duplicate.substr(0, 32) + "\" is given twice";
        return false;
    }
    if (!object.is_object()) {
        error = "the body is not a JSON object";
        return false;
    }
    return true;
}

namespace {

const char* TypeName(nlohmann::json::value_t type)
{
    using T = nlohmann::json::value_t;
    switch (type) {
    case T::string: return "a string";
    case T::number_unsigned: return "a whole number";
    case T::boolean: return "true or false";
    default: return "of another type";
    }
}

bool HasType(const nlohmann::json& value, nlohmann::json::value_t type)
{
    // The parser stores 5 as unsigned; a value stored as signed passes too unless it is negative.
    // So -1 is refused, and so is 5.0, which is a float.
    if (type == nlohmann::json::value_t::number_unsigned) {
        return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    }
    return value.type() == type;
}

} // namespace

bool CheckFields(const nlohmann::json& object, std::initializer_list<FieldRule> rules, std::string& error)
{
    for (const auto& [name, value] : object.items()) {
        const FieldRule* rule = nullptr;
        for (const FieldRule& r : rules) {
            if (name == r.name) {
                rule = &r;
            }
        }
        if (rule == nullptr) {
            error = "unknown field \"" + name.substr(0, 32) + "\"";
            return false;
        }
        if (!HasType(value, rule->type)) {
            error = "the field \"" + name + "\" must be " + TypeName(rule->type);
            return false;
        }
    }
    // The loop above sees only the fields that are present, so an empty object gets this far
    // whatever the rules require.
    for (const FieldRule& r : rules) {
        if (r.required && !object.contains(r.name)) {
            error = std::string("the field \"") + r.name + "\" is missing";
            return false;
        }
    }
    return true;
}
