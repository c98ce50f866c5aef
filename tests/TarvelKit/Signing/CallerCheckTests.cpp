/*
 * Tests CallerCheck, which lets a process in only when three code-signing steps all succeed in
 * order: look up the guest's code, compile the requirement text, and check the code against it.
 * FakeServices stands in for the platform, answering each step with a set status and object,
 * recording every call, guest and requirement, and throwing at a chosen step. explain gives
 * nullopt on a pass or a sentence naming the first failing step, and allows gives the matching yes
 * or no, for a process id, an AuditToken or 32 token bytes.
 */
#include "TarvelKit/Signing/CallerCheck.hpp"

#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// Services whose every step answers as told, recording what it was asked.
class FakeServices : public CodeSigningServices {
public:
    // The defaults, status 0 with an object, make a passing step; the cases show that a non-zero
    // status or a missing object each fail it.
    struct Step {
        std::int32_t status = 0;
        bool returnsObject = true;
    };
    Step lookup, compile;
    std::int32_t validity = 0;
    // The step ("lookup", "compile" or "check") at which the platform throws instead of answering.
    std::string throwsAt;

    // These are mutable because the overriding methods are const and still have to record.
    mutable std::vector<std::string> calls;
    mutable std::vector<Guest> guests;
    mutable std::vector<std::string> requirements;

    Outcome<Code> copyGuest(const Guest& guest) const override
    {
        calls.push_back("lookup");
        guests.push_back(guest);
        throwIfAt("lookup");
        return {lookup.status, lookup.returnsObject ? std::make_unique<Code>() : nullptr};
    }
    Outcome<Requirement> createRequirement(std::string_view text) const override
    {
        calls.push_back("compile");
        requirements.emplace_back(text);
        throwIfAt("compile");
        return {compile.status, compile.returnsObject ? std::make_unique<Requirement>() : nullptr};
    }
    std::int32_t checkValidity(const Code&, const Requirement&) const override
    {
        calls.push_back("check");
        throwIfAt("check");
        return validity;
    }

private:
    void throwIfAt(std::string_view step) const
    {
        if (throwsAt == step)
            throw std::runtime_error("platform failure");
    }
};

TEST(CallerCheck, RequirementNamesTheAnchorTheTeamAndTheApp)
{
    // The expected text embeds the team and bundle identifiers of one build, so a build with
    // another identity skips instead of failing.
    if (BuildSettings::teamIdentifier != "A1B2C3D4E5" || BuildSettings::bundleIdentifier != "tarvel.wallet")
        GTEST_SKIP() << "built with another code-signing identity";
    EXPECT_EQ(CallerCheck::requirement(),
              R"(anchor apple generic and certificate leaf[subject.OU] = "A1B2C3D4E5" and identifier "tarvel.wallet")");
}

// Only status 0 passes a step, so a positive status fails too, and the explanation reads step
// name, colon and status. The steps stop at the first failure, as the recorded calls confirm.
TEST(CallerCheck, TheFirstFailingStepDecides)
{
    const struct {
        const char* name;
        FakeServices::Step lookup, compile;
        std::int32_t validity;
        std::optional<std::string> explanation;
        std::vector<std::string> calls;
    } cases[] = {
        {"all pass", {}, {}, 0, std::nullopt, {"lookup", "compile", "check"}},
        {"no such process", {-101, false}, {}, 0, "guest lookup: -101", {"lookup"}},
        {"lookup without code", {0, false}, {}, 0, "guest lookup: 0", {"lookup"}},
        {"lookup status with code", {-1, true}, {}, 0, "guest lookup: -1", {"lookup"}},
        {"syntax error", {}, {-201, false}, 0, "requirement parse: -201", {"lookup", "compile"}},
        {"compile without requirement", {}, {0, false}, 0, "requirement parse: 0", {"lookup", "compile"}},
        {"not satisfied", {}, {}, -301, "check: -301", {"lookup", "compile", "check"}},
        {"positive status", {}, {}, 7, "check: 7", {"lookup", "compile", "check"}},
        // A failed lookup hides a requirement that would not compile.
        {"both fail", {-3, false}, {-4, false}, 0, "guest lookup: -3", {"lookup"}},
    };
    for (const auto& c : cases) {
        FakeServices services;
        services.lookup = c.lookup;
        services.compile = c.compile;
        services.validity = c.validity;

        EXPECT_EQ(CallerCheck::explain(services, 4242), c.explanation) << c.name;
        EXPECT_EQ(services.calls, c.calls) << c.name;

        const bool passes = !c.explanation.has_value();
        // allows must agree with explain whether the guest is given as a process id or as an audit
        // token.
        EXPECT_EQ(CallerCheck::allows(services, 4242), passes) << c.name;
        EXPECT_EQ(CallerCheck::allows(services, CallerCheck::AuditToken{1, 2, 3, 4, 5, 4242, 7, 8}), passes)
            << c.name;
    }
}

TEST(CallerCheck, PassesTheGuestAndTheRequirementThrough)
{
    FakeServices services;
    EXPECT_TRUE(CallerCheck::allows(services, 4242));
    // Without a third argument the built-in requirement is compiled; a given one is passed through
    // word for word.
    EXPECT_TRUE(CallerCheck::allows(services, 4242, "identifier \"other\""));
    ASSERT_EQ(services.requirements.size(), 2u);
    EXPECT_EQ(services.requirements[0], CallerCheck::requirement());
    EXPECT_EQ(services.requirements[1], "identifier \"other\"");
    EXPECT_EQ(services.guests[0], CodeSigningServices::Guest(4242));

    // The token bytes are the token's eight words as they lie in memory.
    const CallerCheck::AuditToken token = {501, 501, 20, 501, 20, 4242, 100004, 77};
    // The 32 bytes are the token's eight words, four bytes each, copied in host byte order, and
    // they must come out as the same guest as the token itself.
    std::vector<std::uint8_t> bytes(32);
    std::memcpy(bytes.data(), token.data(), bytes.size());
    EXPECT_TRUE(CallerCheck::allows(services, ByteView(bytes)));
    EXPECT_EQ(services.guests.back(), CodeSigningServices::Guest(token));
}

TEST(CallerCheck, TokenBytesOfAnyOtherLengthAreRefusedWithoutAsking)
{
    FakeServices services;
    // Any length but 32 is refused before a single service call, as the empty call record shows.
    for (std::size_t size : {0u, 31u, 33u, 64u}) {
        const std::vector<std::uint8_t> bytes(size, 0x01);
        EXPECT_FALSE(CallerCheck::allows(services, ByteView(bytes))) << size;
    }
    EXPECT_TRUE(services.calls.empty());
}

TEST(CallerCheck, APlatformThatThrowsRefusesAndIsExplainedWithoutAThrow)
{
    const struct {
        const char* step;
        const char* explanation;
    } cases[] = {
        {"lookup", "guest lookup: failed"},
        {"compile", "requirement parse: failed"},
        {"check", "check: failed"},
    };
    // A throw at any step is caught: allows answers false for both guest forms, and explain names
    // the step with "failed" in place of a status.
    for (const auto& c : cases) {
        FakeServices services;
        services.throwsAt = c.step;
        EXPECT_FALSE(CallerCheck::allows(services, 4242)) << c.step;
        EXPECT_FALSE(CallerCheck::allows(services, CallerCheck::AuditToken{})) << c.step;
        std::optional<std::string> explanation;
        EXPECT_NO_THROW(explanation = CallerCheck::explain(services, 4242)) << c.step;
        EXPECT_EQ(explanation, c.explanation);
    }
}

} // namespace
} // namespace tarvel
