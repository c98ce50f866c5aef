#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The records the app and the Updater exchange, and the two checks both sides make. Shared by
// the app and the Updater so that the wire form cannot drift. Decoding is strict and throws
// DecodingError: "v" and "kind" (request) or "v" and "ok" (reply) are required, an optional
// field may be missing or null, unknown keys are ignored, and a value of the wrong type or out
// of range fails the whole record. Encoding leaves absent fields out, never writing null.

// App to Updater. Senders put v = 1; the Updater does not read it.
struct UpdateRequest {
    std::int64_t v = 1;
    // "install" or "relaunch".
    std::string kind;
    // "install": the disk image's download URL, its published SHA-256 (64 hex digits), the
    // version it must carry and its published size (carried, never read by the Updater).
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    std::optional<std::string> version;
    std::optional<std::int64_t> size;
    // "relaunch": the app process to wait for.
    std::optional<std::int32_t> pid;

    nlohmann::json toJSON() const;
    static UpdateRequest fromJSON(const nlohmann::json& json);
    std::string wireText() const;
    static UpdateRequest fromWireText(std::string_view text);

    friend bool operator==(const UpdateRequest&, const UpdateRequest&) = default;
};

// Updater to app. `error` is the sentence to show when `ok` is false; `path` is where the app
// was installed after a successful "install", whose `error` then says when the app can't be
// reopened.
struct UpdateReply {
    std::int64_t v = 1;
    bool ok = false;
    std::optional<std::string> error;
    std::optional<std::string> path;

    nlohmann::json toJSON() const;
    static UpdateReply fromJSON(const nlohmann::json& json);
    std::string wireText() const;
    static UpdateReply fromWireText(std::string_view text);

    friend bool operator==(const UpdateReply&, const UpdateReply&) = default;
};

namespace UpdaterXPC {

// The name under which the app reaches the Updater.
inline constexpr const char* serviceName = "tarvel.wallet.updater";
// A request this long or longer is refused unread.
inline constexpr std::size_t requestLimit = 8192;

} // namespace UpdaterXPC

// The numbers of a dotted version as isNewerVersion reads them: empty pieces dropped, a piece
// that is not a signed 64-bit decimal number read as 0.
std::vector<std::int64_t> versionPieces(std::string_view text);

// True when `candidate` is a strictly newer dotted version than `current`. Pieces are compared
// as numbers ("1.10" is newer than "1.9"); empty pieces are dropped, a missing piece counts as 0
// and so does a piece that is not a signed 64-bit decimal number.
bool isNewerVersion(std::string_view candidate, std::string_view current);

// True when the URL's scheme is exactly "https" and its host exactly the product's domain or
// "www." followed by it. Exact and case-sensitive on purpose: nothing is lower-cased, so no
// look-alike spelling passes. Port, user, path and query are not restricted; a text without
// scheme or host is not trusted.
bool isTrustedUpdateURL(std::string_view url);

} // namespace tarvel
