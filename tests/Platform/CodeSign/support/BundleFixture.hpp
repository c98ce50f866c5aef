#pragma once

#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <cstdlib>

namespace tarvel::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& text,
                      std::filesystem::perms perms = std::filesystem::perms(0644))
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path, perms);
}

// A bundle folder shaped like the app's: a program, a service, resources and Info.json. The
// program is `program` when given (copied, executable), otherwise a stand-in text.
inline std::filesystem::path makeBundle(const std::filesystem::path& parent,
                                        const std::filesystem::path& program = {})
{
    const auto bundle = parent / "Tarvel";
    std::filesystem::create_directories(bundle / "bin");
    if (program.empty())
        writeFile(bundle / "bin/tarvel", "#!/bin/true\n", std::filesystem::perms(0755));
    else
        std::filesystem::copy_file(program, bundle / "bin/tarvel");
    writeFile(bundle / "libexec/tarvel-signer", "signer", std::filesystem::perms(0755));
    writeFile(bundle / "share/tarvel/emblem.svg", "<svg/>");
    writeFile(bundle / "Info.json", R"({"version":"1.0"})");
    return bundle;
}

} // namespace tarvel::testing
