/*
 * Tests CodeRequirement::parse on the requirement grammar. Some texts must parse into a given list
 * of clauses, in order. Other texts must give no result at all.
 */
#include "Platform/CodeSign/CodeRequirement.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using R = CodeRequirement;

TEST(CodeRequirement, ReadsTheClausesTheProductUses)
{
    const struct {
        const char* text;
        // Clauses are listed in the order written. Certificate slots appear as numbers: leaf
        // becomes 0, root becomes -1, and explicit numbers stand as written, so "certificate root
        // [ subject.OU ]" gives CertificateOU{-1, "X"}.
        std::vector<R::Clause> clauses;
    } cases[] = {
        {R"(anchor apple generic and certificate leaf[subject.OU] = "A1B2C3D4E5" and identifier "tarvel.wallet")",
         {R::Anchored{}, R::CertificateOU{0, "A1B2C3D4E5"}, R::Identifier{"tarvel.wallet"}}},
        {R"(anchor apple generic and identifier "tarvel.wallet" and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "A1B2C3D4E5" and notarized)",
         {R::Anchored{}, R::Identifier{"tarvel.wallet"}, R::CertificateExtension{1, "1.2.840.113635.100.6.2.6"},
          R::CertificateExtension{0, "1.2.840.113635.100.6.1.13"}, R::CertificateOU{0, "A1B2C3D4E5"},
          R::Notarized{}}},
        // Bare values, an "=" after identifier, spacing and the other certificate slots.
        {"identifier tarvel.wallet", {R::Identifier{"tarvel.wallet"}}},
        {"identifier = \"tarvel.wallet\"", {R::Identifier{"tarvel.wallet"}}},
        {"  certificate root [ subject.OU ]=\"X\"\n", {R::CertificateOU{-1, "X"}}},
        {"certificate -2[field.2.5.29.19] exists", {R::CertificateExtension{-2, "2.5.29.19"}}},
        {R"(identifier "a \"quoted\" name")", {R::Identifier{"a \"quoted\" name"}}},
    };
    for (const auto& c : cases) {
        // Quoted values come back with their escapes removed, so "a \"quoted\" name" yields the
        // inner quotes as plain characters.
        const auto parsed = CodeRequirement::parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->clauses, c.clauses) << c.text;
    }
}

TEST(CodeRequirement, RefusesSyntaxErrorsAndUnknownClauses)
{
    // Each text must fail as a whole. They include a dangling or leading "and", an "or",
    // parentheses, missing or extra values, and an unknown subject field or slot name. Others are
    // a field with no "exists" or with "=", and an OID of one arc or with an empty or non-numeric
    // arc.
    const char* refused[] = {
        "",
        "and",
        "anchor apple",
        "anchor trusted",
        "anchor apple generic and",
        "anchor apple generic or identifier x",
        "anchor apple generic identifier x",
        "(identifier x)",
        "identifier",
        "identifier \"unterminated",
        "identifier \"ends in a backslash\\",
        "identifier x extra",
        "notarized and",
        "certificate leaf[subject.OU] \"A1B2C3D4E5\"",
        "certificate leaf[subject.OU] = ",
        "certificate leaf[subject.CN] = \"A1B2C3D4E5\"",
        "certificate leaf subject.OU = \"A1B2C3D4E5\"",
        "certificate leaf[subject.OU = \"A1B2C3D4E5\"",
        "certificate middle[field.1.2] exists",
        "certificate leaf[field.1.2] = \"x\"",
        "certificate leaf[field.1.2]",
        "certificate leaf[field.abc] exists",
        "certificate leaf[field.1] exists",
        "certificate leaf[field.1..2] exists",
        "certificate 1x[field.1.2] exists",
        "identifier tarvel.wallet; rm -rf /",
    };
    // parse gives nullopt, not a partial list, so comparing with nullopt catches any clause
    // accepted from a bad text.
    for (const char* text : refused)
        EXPECT_EQ(CodeRequirement::parse(text), std::nullopt) << text;
}

} // namespace
} // namespace tarvel
