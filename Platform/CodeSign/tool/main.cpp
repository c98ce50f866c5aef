// tarvel-codesign: signs a bundle folder for the build and checks one.
//
//   tarvel-codesign sign --identifier ID --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] BUNDLE
//   tarvel-codesign notarize --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] BUNDLE
//   tarvel-codesign verify --anchor ANCHOR.pem [--requirement TEXT] BUNDLE
//
// verify prints "valid" and exits 0, or prints the status and exits 1.

#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/LinuxCodeSigning.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tarvel;

constexpr const char* usage =
    "usage: tarvel-codesign sign --identifier ID --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] BUNDLE\n"
    "       tarvel-codesign notarize --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] BUNDLE\n"
    "       tarvel-codesign verify --anchor ANCHOR.pem [--requirement TEXT] BUNDLE\n";

// Holds the command, its --name value pairs keyed without the dashes, and the bundle path that
// must come last.
struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;
    std::string bundle;
};

// Options are taken in pairs until an argument no longer starts with --, and exactly one argument
// must then remain. For example, "verify --anchor a.pem B" gives argc 5 and options {anchor:
// a.pem}; i ends at 4, and B becomes the bundle. A repeated option keeps its last value.
std::optional<Arguments> parse(int argc, char** argv)
{
    if (argc < 3)
        return std::nullopt;
    Arguments arguments{argv[1], {}, {}};
    int i = 2;
    for (; i + 1 < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2)
        arguments.options[argv[i] + 2] = argv[i + 1];
    if (i != argc - 1)
        return std::nullopt;
    arguments.bundle = argv[i];
    return arguments;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BundleSignature::Problem("Can't read " + path + ".");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string optionalFileText(const Arguments& arguments, const std::string& name)
{
    const auto found = arguments.options.find(name);
    return found == arguments.options.end() ? std::string() : fileText(found->second);
}

// Builds the signing identity from the key, certificate and optional chain files; a missing chain
// gives an empty text.
BundleSignature::Identity identity(const Arguments& arguments)
{
    std::string key = fileText(arguments.options.at("key"));
    BundleSignature::Identity identity{SecureString(key), fileText(arguments.options.at("cert")),
                                       optionalFileText(arguments, "chain")};
    // The plain string holding the key's PEM text is wiped before it goes out of scope.
    secureWipe(key.data(), key.size());
    return identity;
}

int run(const Arguments& arguments)
{
    if (arguments.command == "sign") {
        BundleSignature::sign(arguments.bundle, arguments.options.at("identifier"), identity(arguments));
        return 0;
    }
    if (arguments.command == "notarize") {
        BundleSignature::notarize(arguments.bundle, identity(arguments));
        return 0;
    }
    if (arguments.command == "verify") {
        const LinuxCodeSigning services(fileText(arguments.options.at("anchor")));
        const auto requirement = arguments.options.find("requirement");
        const std::int32_t status = services.checkBundle(
            arguments.bundle, requirement == arguments.options.end() ? "anchor apple generic" : requirement->second);
        std::cout << (status == 0 ? std::string("valid") : "invalid: " + std::to_string(status)) << '\n';
        // Exit 1 separates a failed check from the 2 used for usage errors and exceptions.
        return status == 0 ? 0 : 1;
    }
    std::cerr << usage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << usage;
        return 2;
    }
    try {
        return run(*arguments);
    } catch (const std::out_of_range&) {
        std::cerr << "A required option is missing.\n" << usage;
    } catch (const std::exception& error) {
        // Other standard exceptions print their message and fall through to exit 2.
        std::cerr << error.what() << '\n';
    }
    return 2;
}
