/*
 * Turns any caught error into the one sentence the screens show. The exception_ptr overload
 * rethrows the error to reach the typed overload, which picks between the error's own what() and
 * the fixed fallback. isCancellation is built on top of the same text.
 */
#include "TARVEL/Model/ErrorText.hpp"

#include "TarvelKit/Wallet/BIP39.hpp"

#include <system_error>

namespace tarvel {
namespace {

const char* const somethingWentWrong = "Something went wrong.";

QString sentenceOrFallback(const char* sentence)
{
    QString text = QString::fromUtf8(sentence);
    return text.isEmpty() ? QString::fromUtf8(somethingWentWrong) : text;
}

} // namespace

QString userMessage(const std::exception& error)
{
    // std::system_error derives from std::runtime_error, so it must be tested first or its
    // technical what() would be shown.
    if (dynamic_cast<const std::system_error*>(&error) != nullptr)
        return QString::fromUtf8(somethingWentWrong);
    if (dynamic_cast<const std::runtime_error*>(&error) != nullptr || dynamic_cast<const BIP39::Problem*>(&error) != nullptr)
        return sentenceOrFallback(error.what());
    return QString::fromUtf8(somethingWentWrong);
}

QString userMessage(const std::exception_ptr& error)
{
    if (!error)
        return QString::fromUtf8(somethingWentWrong);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e);
    } catch (...) {
        return QString::fromUtf8(somethingWentWrong);
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    // Matches on the shown text, so every error whose sentence is exactly "Cancelled." counts, not
    // only the Cancelled type.
    return error && userMessage(error) == QStringLiteral("Cancelled.");
}

} // namespace tarvel
