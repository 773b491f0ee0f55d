#include "update/signature.hpp"

#include <sodium.h>

#include <array>

namespace plivon::update {

Status verify_bundle(std::string_view bytes, const std::string& signature_base64, const PublicKey& key) {
    if (sodium_init() < 0) return Error{"the signature check could not start (libsodium)"};
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    std::size_t len = 0;
    if (sodium_base642bin(sig.data(), sig.size(), signature_base64.data(), signature_base64.size(), " \n", &len,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != sig.size()) {
        return Error{"the update's signature is not a base64 Ed25519 signature"};
    }
    if (crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    key.data()) != 0) {
        return Error{"the update's signature does not match: the download is damaged or not from the configured "
                     "publisher"};
    }
    return Ok{};
}

}  // namespace plivon::update
