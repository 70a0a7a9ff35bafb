// Environment variables a fixture points elsewhere, put back as they were (set or unset) afterwards.
#pragma once
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct env_save {
    std::vector<std::pair<const char*, std::string>> saved; // a lone '\0' marks a variable that was unset

    void save(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = getenv(name);
            saved.push_back({name, value ? value : std::string(1, '\0')});
        }
    }
    void restore() const
    {
        for (const auto& [name, value] : saved)
            if (value == std::string(1, '\0'))
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
    }
};

// Data folders of a temporary root: XDG_DATA_HOME root/xdg, SKARVEL_HOME root/qv and HOME root/nohome.
inline void env_point_data_root(const std::string& root)
{
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("SKARVEL_HOME", (root + "/qv").c_str(), 1);
    setenv("HOME", (root + "/nohome").c_str(), 1);
}
