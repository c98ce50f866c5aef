/*
 * Converts between recovery phrases, their entropy and their seeds. The English word list is
 * loaded from a resource once and kept with a word-to-position index. A phrase is checked by
 * packing each word's 11-bit position into a bit string, splitting off the entropy and comparing
 * the trailing checksum bits with the entropy's SHA-256; words() runs the same packing backwards.
 * Seeds come from PBKDF2 over the normalized phrase and never consult the word list. Failures are
 * thrown as Problem values.
 */
#include "TarvelKit/Wallet/BIP39.hpp"

#include "TarvelKit/Wallet/Resources.hpp"
#include "TarvelKit/Crypto/SecureHash.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <openssl/evp.h>

namespace tarvel {
namespace {

// 2048 is 2^11 positions, which is why each word carries exactly 11 bits.
constexpr std::size_t listSize = 2048;
constexpr std::size_t bitsPerWord = 11;
constexpr std::size_t seedSize = 64;
// Changing this round count, like the "mnemonic" salt prefix in seed(), gives every phrase a
// different seed.
constexpr int seedIterations = 2048;

struct WordList {
    std::vector<std::string> words;
    std::map<std::string, std::uint16_t, std::less<>> index;
};

WordList makeWordList(std::vector<std::string> words)
{
    WordList list{std::move(words), {}};
    for (std::size_t i = 0; i < list.words.size(); ++i)
        list.index.emplace(list.words[i], static_cast<std::uint16_t>(i));
    return list;
}

// Loaded once for the life of the process, even when it comes out empty.
const WordList& wordList()
{
    // A failed load is cached too: the index stays empty, and entropy() then reports the first
    // word of any 12- or 24-word phrase as unknown.
    static const WordList list = makeWordList(BIP39::loadWords(Resources::text("bip39-english", "txt")));
    return list;
}

bool isPhraseSeparator(char32_t c)
{
    return c == U',' || Unicode::isWhiteSpace(c);
}

// Bit strings are read and written most significant bit first.
void writeBits(SecureBytes& bits, std::size_t offset, unsigned value, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = offset + i;
        // Only 1 bits are ORed in, so each range must not have been written before. For offset 11
        // and value 2047, bits 11 to 21 are set: the low five bits of byte 1 and the top six of
        // byte 2.
        if ((value >> (count - 1 - i)) & 1u)
            bits[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    }
}

unsigned readBits(const SecureBytes& bits, std::size_t offset, std::size_t count)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = offset + i;
        // Shifts in one bit at a time, so count must stay within the width of unsigned; words use
        // 11.
        value = value << 1 | ((bits[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The checksum is the first entropy-bits / 32 bits of the entropy's SHA-256.
std::uint8_t checksumBits(ByteView entropy)
{
    const std::size_t count = entropy.size() / 4;
    const std::uint8_t first = SecureHash::sha256(entropy)[0];
    // 16 bytes of entropy give count 4 and mask 0xf0; 32 bytes give count 8 and mask 0xff. Only
    // the top count bits of the first hash byte survive.
    return static_cast<std::uint8_t>(first & (0xffu << (8 - count)));
}

} // namespace

BIP39::Problem::Problem(Case kind, std::string_view word, std::string_view sentence)
    : kind_(kind), word_(word), sentence_(sentence)
{
    // The trailing NUL lets what() hand out the buffer's data as a C string.
    sentence_.push_back('\0');
}

BIP39::Problem BIP39::Problem::unknown(std::string_view word)
{
    SecureString sentence("\u201C");
    sentence.append(word);
    sentence.append("\u201D isn't a recovery phrase word. Check the spelling.");
    return Problem(Case::unknown, word, sentence.view());
}

BIP39::Problem BIP39::Problem::wordCount()
{
    return Problem(Case::wordCount, {}, "Use a 12- or 24-word recovery phrase.");
}

BIP39::Problem BIP39::Problem::checksum()
{
    return Problem(Case::checksum, {}, "That recovery phrase isn't valid. Check the words and their order.");
}

BIP39::Problem BIP39::Problem::badEntropy()
{
    return Problem(Case::badEntropy, {}, "The entropy must be 16 or 32 bytes.");
}

const std::vector<std::string>& BIP39::words()
{
    return wordList().words;
}

std::vector<std::string> BIP39::loadWords(std::optional<std::string_view> resourceText)
{
    if (!resourceText || !Unicode::isValidUTF8(*resourceText))
        return {};
    std::vector<std::string> words;
    // A list with CR LF line ends reads as too few words, so it is refused rather than half-read.
    for (auto line : ASCII::lines(*resourceText, ASCII::CRLF::pairIsNoBreak)) {
        const auto word = Unicode::trimmed(line, Unicode::isSpace);
        if (!word.empty())
            words.emplace_back(word);
    }
    if (words.size() != listSize)
        return {};
    return words;
}

std::map<std::string, std::uint16_t, std::less<>> BIP39::wordIndex()
{
    // Returns a copy of the cached index, so a caller may change it without touching the shared
    // one.
    return wordList().index;
}

SecureBytes BIP39::entropy(std::string_view phrase)
{
    // Lower-casing first lets capitalized words match the list; words may be separated by commas
    // as well as white space.
    const SecureString lowered = Unicode::lowercasedSecret(phrase);
    const auto phraseWords = Unicode::split(lowered.view(), isPhraseSeparator);
    if (phraseWords.size() != 12 && phraseWords.size() != 24)
        throw Problem::wordCount();

    const auto& index = wordList().index;
    // 12 words need 132 bits, rounded up to 17 bytes; 24 words need 264 bits, exactly 33 bytes.
    SecureBytes bits((phraseWords.size() * bitsPerWord + 7) / 8);
    for (std::size_t i = 0; i < phraseWords.size(); ++i) {
        const auto found = index.find(phraseWords[i]);
        if (found == index.end())
            throw Problem::unknown(phraseWords[i]);
        writeBits(bits, i * bitsPerWord, found->second, bitsPerWord);
    }

    // 12 words carry 16 bytes and a 4-bit checksum; 24 words carry 32 bytes and an 8-bit one.
    const std::size_t entropySize = phraseWords.size() * bitsPerWord * 32 / 33 / 8;
    SecureBytes entropy(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(entropySize));
    // For 12 words the checksum is bits 128 to 131, the top four of byte 16; for 24 words it fills
    // byte 32.
    if (bits[entropySize] != checksumBits(entropy))
        throw Problem::checksum();
    return entropy;
}

std::vector<SecureString> BIP39::words(ByteView entropy)
{
    if (entropy.size() != 16 && entropy.size() != 32)
        throw Problem::badEntropy();
    SecureBytes bits(entropy.begin(), entropy.end());
    // Appending the whole checksum byte makes its bits readable; for 16 bytes only its top four
    // are used, since the twelfth word ends at bit 131.
    bits.push_back(checksumBits(entropy));

    const auto& list = wordList().words;
    // (128 + 4) / 11 = 12 and (256 + 8) / 11 = 24.
    const std::size_t count = (entropy.size() * 8 + entropy.size() / 4) / bitsPerWord;
    std::vector<SecureString> phrase;
    phrase.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned position = readBits(bits, i * bitsPerWord, bitsPerWord);
        // Only a list that failed to load is too short; its words come out empty.
        phrase.emplace_back(position < list.size() ? std::string_view(list[position]) : std::string_view());
    }
    return phrase;
}

SecureBytes BIP39::seed(std::string_view phrase, std::string_view passphrase)
{
    // Compatibility decomposition, so that a phrase or passphrase typed with precomposed
    // letters gives the same wallet as the same text typed with combining marks.
    const SecureString password = Unicode::nfkdSecret(phrase);
    SecureString salt("mnemonic");
    salt.append(Unicode::nfkdSecret(passphrase).view());

    SecureBytes seed(seedSize);
    const int status = PKCS5_PBKDF2_HMAC(password.view().data(), static_cast<int>(password.size()),
                                         reinterpret_cast<const unsigned char*>(salt.view().data()),
                                         static_cast<int>(salt.size()), seedIterations, EVP_sha512(),
                                         static_cast<int>(seed.size()), seed.data());
    // A failed derivation reuses badEntropy, so callers see that case for seed errors as well.
    if (status != 1)
        throw Problem::badEntropy();
    return seed;
}

std::vector<std::string_view> BIP39::suggestions(std::string_view typed)
{
    constexpr std::size_t maximum = 4;
    std::vector<std::string_view> found;
    // Counted in characters, not bytes: a single letter gives no suggestions.
    if (Unicode::characterCount(typed) < 2)
        return found;
    for (const auto& word : words()) {
        if (found.size() == maximum)
            break;
        // The match is byte-wise and case-sensitive. The views point into the list that lives for
        // the process.
        if (word.starts_with(typed))
            found.push_back(word);
    }
    return found;
}

} // namespace tarvel
