#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvel::testing {

// The whole of a file, byte for byte; empty when it can't be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tarvel::testing
