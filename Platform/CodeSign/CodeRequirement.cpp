/*
 * Parses the text form of a code requirement into its clauses in two passes. tokens splits the
 * text into words, quoted strings, brackets and equals signs, failing on any other character or an
 * unterminated quote. Parser then reads clauses joined by "and", each an anchor, identifier,
 * notarized or certificate clause. Any token left over, or an empty text, gives no value.
 */
#include "Platform/CodeSign/CodeRequirement.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <charconv>

namespace tarvel {
namespace {

struct Token {
    enum class Kind { word, quoted, open, close, equals };
    Kind kind;
    std::string text;
};

bool isWordCharacter(char c)
{
    // Dots and dashes are word characters, so "subject.OU", "field.1.2.3" and "-1" each arrive as
    // one word.
    return ASCII::isAlphanumeric(c) || c == '.' || c == '_' || c == '-';
}

std::optional<std::vector<Token>> tokens(std::string_view text)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Only space, tab and newline separate tokens; a carriage return is refused like any other
        // stray character.
        if (c == ' ' || c == '\t' || c == '\n') {
            ++i;
        } else if (c == '[' || c == ']' || c == '=') {
            out.push_back({c == '[' ? Token::Kind::open : c == ']' ? Token::Kind::close : Token::Kind::equals, {}});
            ++i;
        } else if (c == '"') {
            std::string value;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // A backslash takes the next character literally, so a\"b inside quotes gives a"b,
                // and a backslash as the last character fails.
                if (text[i] == '\\' && ++i == text.size())
                    return std::nullopt;
                value.push_back(text[i]);
            }
            if (i == text.size())
                return std::nullopt; // unterminated
            out.push_back({Token::Kind::quoted, std::move(value)});
            ++i;
        } else if (isWordCharacter(c)) {
            const std::size_t start = i;
            while (i < text.size() && isWordCharacter(text[i]))
                ++i;
            out.push_back({Token::Kind::word, std::string(text.substr(start, i - start))});
        } else {
            return std::nullopt;
        }
    }
    return out;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::optional<CodeRequirement> requirement()
    {
        CodeRequirement result;
        // At least one clause is needed, and "and" is the only connective, with no grouping.
        do {
            auto clause = this->clause();
            if (!clause)
                return std::nullopt;
            result.clauses.push_back(std::move(*clause));
        } while (takeWord("and"));
        // Any token left over after the last clause, such as a trailing word, fails the whole
        // requirement.
        if (next_ != tokens_.size())
            return std::nullopt;
        return result;
    }

private:
    std::optional<CodeRequirement::Clause> clause()
    {
        if (takeWord("anchor")) {
            // The anchor clause accepts only its one fixed three-word form.
            if (takeWord("apple") && takeWord("generic"))
                return CodeRequirement::Anchored{};
            return std::nullopt;
        }
        if (takeWord("identifier")) {
            // The equals sign is optional here, so both identifier = x and identifier x parse.
            take(Token::Kind::equals);
            if (auto value = this->value())
                return CodeRequirement::Identifier{std::move(*value)};
            return std::nullopt;
        }
        if (takeWord("notarized"))
            return CodeRequirement::Notarized{};
        if (takeWord("certificate"))
            return certificateClause();
        return std::nullopt;
    }

    std::optional<CodeRequirement::Clause> certificateClause()
    {
        // The slot comes first, as in certificate leaf[subject.OU] = x; a missing bracket or key
        // fails.
        const auto slot = this->slot();
        if (!slot || !take(Token::Kind::open))
            return std::nullopt;
        const auto key = word();
        if (!key || !take(Token::Kind::close))
            return std::nullopt;
        if (*key == "subject.OU") {
            if (!take(Token::Kind::equals))
                return std::nullopt;
            if (auto value = this->value())
                return CodeRequirement::CertificateOU{*slot, std::move(*value)};
            return std::nullopt;
        }
        constexpr std::string_view fieldPrefix = "field.";
        // The key must be "field." followed by a dotted OID, then the word exists, as in
        // certificate 1[field.1.2.3] exists.
        if (key->starts_with(fieldPrefix) && isDottedDecimal(key->substr(fieldPrefix.size())) && takeWord("exists"))
            return CodeRequirement::CertificateExtension{*slot, key->substr(fieldPrefix.size())};
        return std::nullopt;
    }

    std::optional<int> slot()
    {
        const auto text = word();
        if (!text)
            return std::nullopt;
        // Named slots map onto certificateAt's counting: leaf is index 0 and root the last
        // certificate.
        if (*text == "leaf")
            return 0;
        if (*text == "root")
            return -1;
        int number = 0;
        const auto* end = text->data() + text->size();
        // Any other word must be a whole integer; from_chars accepts a leading minus, so -2 counts
        // from the root end, and 1x fails because last stops short of end.
        const auto [last, error] = std::from_chars(text->data(), end, number);
        if (error != std::errc() || last != end)
            return std::nullopt;
        return number;
    }

    static bool isDottedDecimal(std::string_view text)
    {
        // Refuses empty text and stray dots and requires at least one dot: 1.2.3 passes, while 12,
        // .1, 1. and 1..2 fail.
        if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
            return false;
        for (char c : text)
            if (!ASCII::isDigit(c) && c != '.')
                return false;
        return text.find('.') != std::string_view::npos;
    }

    // A quoted string, or a bare word standing for itself.
    std::optional<std::string> value()
    {
        // A bare word also counts as a value, so identifier com.example needs no quotes.
        if (next_ < tokens_.size()
            && (tokens_[next_].kind == Token::Kind::quoted || tokens_[next_].kind == Token::Kind::word))
            return tokens_[next_++].text;
        return std::nullopt;
    }

    std::optional<std::string> word()
    {
        if (next_ < tokens_.size() && tokens_[next_].kind == Token::Kind::word)
            return tokens_[next_++].text;
        return std::nullopt;
    }

    bool takeWord(std::string_view expected)
    {
        if (next_ < tokens_.size() && tokens_[next_].kind == Token::Kind::word && tokens_[next_].text == expected) {
            ++next_;
            return true;
        }
        return false;
    }

    bool take(Token::Kind kind)
    {
        if (next_ < tokens_.size() && tokens_[next_].kind == kind) {
            ++next_;
            return true;
        }
        return false;
    }

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

} // namespace

std::optional<CodeRequirement> CodeRequirement::parse(std::string_view text)
{
    // Qualified because the local variable named tokens is already in scope in its own initializer
    // and would hide the free function.
    auto tokens = tarvel::tokens(text);
    if (!tokens)
        return std::nullopt;
    return Parser(std::move(*tokens)).requirement();
}

} // namespace tarvel
