#pragma once

#include "Platform/CodeSign/BundleSignature.hpp"

#include <string>
#include <vector>

namespace tarvel::testing {

// A throw-away certificate authority made for one test: an anchor, an intermediate issued by it,
// and signing identities issued by the intermediate. Keys are P-256; certificates last a day.
class TestPKI {
public:
    struct Options {
        // Extensions (dotted OIDs) the intermediate carries.
        std::vector<std::string> intermediateMarkers;
    };

    TestPKI() : TestPKI(Options{}) {}
    explicit TestPKI(const Options& options);
    ~TestPKI();
    TestPKI(const TestPKI&) = delete;
    TestPKI& operator=(const TestPKI&) = delete;

    std::string anchorPEM() const;
    // A signing identity whose certificate names the team as organisational unit and carries the
    // given extensions; the intermediate travels as its chain.
    BundleSignature::Identity identity(const std::string& team, const std::vector<std::string>& markers = {}) const;
    // The same identity without the intermediate, so its chain can't reach the anchor.
    BundleSignature::Identity identityWithoutChain(const std::string& team) const;

private:
    struct Issued;
    std::unique_ptr<Issued> anchor_;
    std::unique_ptr<Issued> intermediate_;
};

} // namespace tarvel::testing
