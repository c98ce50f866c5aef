#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Recovery phrases: the published English word list, phrase checks, phrases from entropy and
// seeds from phrases. Phrases, entropy and seeds are secrets and come back in wiping buffers.
struct BIP39 {
    // A failure whose what() is the sentence the app shows unchanged.
    class Problem : public std::exception {
    public:
        enum class Case { unknown, wordCount, checksum, badEntropy };

        static Problem unknown(std::string_view word);
        static Problem wordCount();
        static Problem checksum();
        static Problem badEntropy();

        Case kind() const noexcept { return kind_; }
        // The word that is not in the list; empty for the other cases.
        std::string_view word() const noexcept { return word_.view(); }
        const char* what() const noexcept override { return sentence_.view().data(); }

        friend bool operator==(const Problem& a, const Problem& b) noexcept
        {
            return a.kind_ == b.kind_ && a.word_ == b.word_;
        }

    private:
        Problem(Case kind, std::string_view word, std::string_view sentence);

        Case kind_;
        // A mistyped word is still a piece of someone's phrase: both are kept in wiping buffers.
        SecureString word_;
        SecureString sentence_; // ends with a NUL for what()
    };

    // The 2048 words in list order, loaded once; empty when the resource is missing or malformed.
    static const std::vector<std::string>& words();
    // The list held by a resource text: its lines, trimmed of spaces and tabs, when there are
    // exactly 2048 of them; otherwise (or with no text, or text that is not UTF-8) empty.
    static std::vector<std::string> loadWords(std::optional<std::string_view> resourceText);
    // Each word of the list with its position.
    static std::map<std::string, std::uint16_t, std::less<>> wordIndex();

    // The 16 or 32 bytes of entropy of a 12- or 24-word phrase; throws Problem.
    static SecureBytes entropy(std::string_view phrase);
    // The 12 or 24 words of 16 or 32 bytes of entropy; throws badEntropy for any other length.
    static std::vector<SecureString> words(ByteView entropy);
    // The 64-byte seed of a phrase and passphrase; throws badEntropy if the derivation fails.
    static SecureBytes seed(std::string_view phrase, std::string_view passphrase);
    // Up to four words of the list, in list order, that begin with the typed text as typed.
    static std::vector<std::string_view> suggestions(std::string_view typed);
};

} // namespace tarvel
