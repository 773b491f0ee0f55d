/*
 * Fetches one address into a string and reports progress through the request's callbacks. http_get
 * sets up a curl handle that passes the body to on_write, which collects it in a Transfer on
 * http_get's stack. The size limit is applied twice, to the announced length before the first byte
 * and to the running total at each chunk. The call blocks until the transfer ends, and the
 * callbacks run inside it on the calling thread.
 */
#include "update/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace plivon::update {

namespace {

// Stalled transfers end after this long without a byte, whatever the overall limit.
constexpr long kStallSeconds = 30;
constexpr long kConnectSeconds = 10;

// State of one download. It borrows the request and the curl handle, so both must outlive it.
struct Transfer {
    const HttpGet& request;
    CURL* curl;
    std::string body;
    bool started = false;
    bool too_large = false;

    void start() {
        // Called for each chunk and once more after the transfer; the flag makes sure on_start is
        // called at most once.
        if (started) return;
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // curl gives -1 for an unknown length, which the cast would turn into a huge number, so
        // the sign is tested first. A body announced as too large never reaches on_start.
        if (length > 0 && static_cast<std::uint64_t>(length) > request.max_bytes) too_large = true;
        if (!too_large && request.on_start) request.on_start(length > 0 ? static_cast<std::uint64_t>(length) : 0);
    }
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.start();
    // Tested before appending, so the body never grows past the limit. Exactly max_bytes is
    // allowed; with the default of 0 any non-empty body is refused.
    if (t.too_large || t.body.size() + n > t.request.max_bytes) {
        t.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.body.append(data, n);
    if (t.request.on_chunk) t.request.on_chunk(n);
    return n;
}

// Downloads may start on several threads at once, and call_once lets one of them initialise
// libcurl while the others wait.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 2097152 becomes "2 MiB", while 1500000 is no whole number of MiB and stays "1500000 bytes".
std::string size_text(std::size_t bytes) {
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

Result<std::string> http_get(const HttpGet& request) {
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Error{"could not start a download (libcurl)"};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const std::string& h : request.headers) {
        // On failure the old list is untouched and still owned by headers, which frees it. On
        // success the result is the head of the same list, so ownership is released before reset;
        // otherwise reset would free the list it is about to hold.
        curl_slist* next = curl_slist_append(headers.get(), h.c_str());
        if (next == nullptr) return Error{"could not start a download (libcurl)"};
        headers.release();
        headers.reset(next);
    }

    Transfer t{request, curl.get(), {}};
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const char* protocols = request.https_only ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // Off is libcurl's default; said here because the Authorization header must stay behind when
    // a redirect leaves the origin.
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Limits the whole transfer, including connecting and redirects, even while bytes keep
    // arriving.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Turns a status of 400 or above into CURLE_HTTP_RETURNED_ERROR, so that an error page is not
    // returned as the download.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "plivon-updater");

    const CURLcode rc = curl_easy_perform(c);
    // Must come before the look at rc: on_write stops an oversized transfer by failing, which curl
    // reports as a plain write error.
    if (t.too_large) return Error{"the download is larger than " + size_text(request.max_bytes)};
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        return Error{"the update server answered HTTP " + std::to_string(status)};
    }
    if (rc != CURLE_OK) {
        // curl does not fill the buffer for every error, so the general text for the code stands
        // in when it is empty.
        const std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
        switch (rc) {
            case CURLE_UNSUPPORTED_PROTOCOL:
                return Error{"the download was refused: " + detail +
                             (request.https_only ? " (an https:// endpoint allows only https://)" : "")};
            case CURLE_PARTIAL_FILE:
                return Error{"the download was cut short: " + detail};
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
                return Error{"could not reach the update server: " + detail};
            default:
                return Error{"the download failed: " + detail};
        }
    }
    // An empty body never calls on_write, so on_start gets its call here.
    t.start();
    return std::move(t.body);
}

}  // namespace plivon::update
