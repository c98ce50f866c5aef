#pragma once

#include <chrono>

namespace tarvel::testing {

// How long a test waits for something that should happen before it calls it a hang: far beyond
// what any machine needs (a sanitizer build on a loaded machine included), so that a wait that
// would succeed is never cut short; only a broken test ever reaches it.
inline constexpr std::chrono::minutes hangLimit{5};

} // namespace tarvel::testing
