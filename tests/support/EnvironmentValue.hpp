#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvel::testing {

// One environment variable, put back as it was (set or unset) when the object goes.
struct EnvironmentValue {
    const char* name;
    std::optional<std::string> saved;

    explicit EnvironmentValue(const char* name) : name(name)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    ~EnvironmentValue()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

    void set(const std::string& value) const { ::setenv(name, value.c_str(), 1); }
};

} // namespace tarvel::testing
