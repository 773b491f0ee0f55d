#pragma once
// One HTTP(S) GET into memory with libcurl: bounded in size and time, only http and https (also
// on redirects; only https when asked), the server's certificate checked, credentials never
// carried to another host, port or scheme on a redirect. Error texts carry curl's description and the
// status code, never the request's headers (they hold the access token).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "result.hpp"

namespace plivon::update {

struct HttpGet {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::size_t max_bytes = 0;
    bool https_only = false;  // refuse http:// for the request and for every redirect
    std::chrono::seconds timeout{30};
    // Before the first body byte (or at the end of an empty body): the announced length, 0 when
    // the server did not say.
    std::function<void(std::uint64_t)> on_start;
    std::function<void(std::size_t)> on_chunk;
};

Result<std::string> http_get(const HttpGet& request);

}  // namespace plivon::update
