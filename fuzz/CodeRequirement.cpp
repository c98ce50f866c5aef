// The code-signing requirement parser on any text: it reads a requirement or refuses it without
// faults, and a requirement it reads keeps its clauses when another clause is joined on.
#include "Platform/CodeSign/CodeRequirement.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <string>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    const auto requirement = CodeRequirement::parse(text);
    if (!requirement)
        return 0;
    fuzz::require(!requirement->clauses.empty(), "a requirement has a clause");
    const auto longer = CodeRequirement::parse(std::string(text) + " and notarized");
    fuzz::require(longer.has_value(), "a requirement takes one more clause");
    auto expected = *requirement;
    expected.clauses.push_back(CodeRequirement::Notarized{});
    fuzz::require(*longer == expected, "joining a clause keeps the others");
    return 0;
}
