/*
 * Writes the protocol-buffer bytes of Tron transactions for tests. Each field is built from a key
 * varint and, for byte fields, a length varint. Contracts are wrapped in a typed Any. rawData lays
 * them out with a fixed block reference and fixed times, so the same contracts always give the
 * same bytes and the same ID.
 */
#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Protobuf.hpp"
#include "TarvelKit/Tron/TronTx.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvel::fixtures {

// A tiny protocol-buffer writer, enough to lay out a Tron node's raw data.
inline ByteString key(std::uint32_t number, int wireType)
{
    // A key packs the field number above three bits of wire type: field 11 with type 2 gives 11 <<
    // 3 | 2 = 90, a single varint byte 0x5a.
    return Protobuf::varint(std::uint64_t{number} << 3 | static_cast<std::uint64_t>(wireType));
}

inline ByteString bytesField(std::uint32_t number, ByteView payload)
{
    // Wire type 2 is length-delimited: the key, then the payload's length as a varint, then the
    // payload bytes.
    return concat({key(number, 2), Protobuf::varint(payload.size()), payload});
}

inline ByteString varintField(std::uint32_t number, std::uint64_t value)
{
    return concat({key(number, 0), Protobuf::varint(value)});
}

inline ByteString hexBytes(const std::string& text)
{
    // The optional is dereferenced without a check, so the text must be valid hex.
    return *Bytes::fromHex(text);
}

inline ByteString contract(std::uint64_t type, std::string_view typeURL, ByteView value)
{
    const auto any = concat({bytesField(1, asBytes(typeURL)), bytesField(2, value)});
    // A Contract message holds the type number in field 1 and, in field 2, an Any carrying the
    // type URL (field 1) and the encoded contract (field 2).
    return concat({varintField(1, type), bytesField(2, any)});
}

inline ByteString nativeTransfer(const std::string& owner, const std::string& to, std::uint64_t sun)
{
    return contract(1, "type.googleapis.com/protocol.TransferContract",
                    hexBytes(TronTx::transferContractHex(owner, to, sun)));
}

// The parameter of a TRC-20 transfer call: owner, token contract and call data.
inline ByteString tokenCallParameter(const std::string& owner, const std::string& token, const std::string& to,
                                     std::uint64_t units)
{
    // Fields 1, 2 and 4 hold the owner, the token contract and the call data; field 3 is left out,
    // so it decodes as its default.
    return concat({bytesField(1, hexBytes(TronTx::addressHex(owner))), bytesField(2, hexBytes(TronTx::addressHex(token))),
                   bytesField(4, hexBytes(TronTx::transferData(to, UInt256(units))))});
}

inline ByteString tokenContract(ByteView parameter)
{
    return contract(31, "type.googleapis.com/protocol.TriggerSmartContract", parameter);
}

// Raw data as a node lays it out: block reference, expiry, optional memo, contracts, timestamp.
inline ByteString rawData(std::initializer_list<ByteString> contracts, ByteView memo = {})
{
    // Fields are written in ascending number order; the expiry in field 8 is 60000 more than the
    // timestamp in field 14.
    ByteString raw = concat({bytesField(1, hexBytes("ab12")), bytesField(4, hexBytes("0011223344556677")),
                             varintField(8, 1760000060000)});
    if (!memo.empty())
        raw = concat({raw, bytesField(10, memo)});
    for (const auto& c : contracts)
        raw = concat({raw, bytesField(11, c)});
    return concat({raw, varintField(14, 1760000000000), varintField(18, 30000000)});
}

inline std::string idOf(ByteView raw)
{
    // A Tron transaction's ID is the SHA-256 of its raw data, returned here as hex.
    return Bytes::hex(Bytes::sha256(raw));
}

} // namespace tarvel::fixtures
