#pragma once
// Ed25519 check of a downloaded bundle against the installation's public key.
#include <string>
#include <string_view>

#include "result.hpp"
#include "update/settings.hpp"

namespace plivon::update {

// Ok only when `signature_base64` is a valid detached signature of exactly `bytes` by `key`.
Status verify_bundle(std::string_view bytes, const std::string& signature_base64, const PublicKey& key);

}  // namespace plivon::update
