#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace tarvel {

// What a dismissed or empty password answer throws. Operations drop an error with this text
// instead of showing it.
struct Cancelled : std::runtime_error {
    Cancelled() : std::runtime_error("Cancelled.") {}
};

// The sentence shown for an error. Our own problems carry the user's sentence as what(): every
// std::runtime_error but the standard library's system errors, and the phrase check's problem.
// Anything else (programming errors, allocation failures, unnamed types) would show a technical
// text, so it becomes "Something went wrong.", as does an empty sentence.
QString userMessage(const std::exception_ptr& error);
QString userMessage(const std::exception& error);

// True for the user's own cancellation, which operations drop without a message.
bool isCancellation(const std::exception_ptr& error);

} // namespace tarvel
