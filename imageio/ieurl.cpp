/*
 * Downloads an address into a stream through libcurl. IEURLSplit breaks the address into scheme
 * kind, host, port, path and credentials, and IEURLDownload rebuilds a target URL from those parts
 * with an explicit port before setting up a curl handle and running the transfer. While it runs,
 * libcurl hands each received chunk to WriteBody and calls CheckAbort at intervals. Both callbacks
 * work on one TTransfer on IEURLDownload's stack, which carries the stream, abort flag and
 * progress event and collects the byte count and the failure flags. The download reports success
 * only when curl succeeds and neither callback recorded an overrun, a write failure or an abort.
 */
#include "imageio/ieurl.h"

#include <algorithm>

#include "imagecore/ieutilsSystem.h"
#include "loaders/LibCurl.h"

namespace {

// Port digits as a number; 0 when they are not a port number.
int32_t ParsePort(const std::string& text) {
    // The length check runs before any digit is added, so the value cannot overflow: "8080" gives
    // 8080, "70000" gives 0 because it is above 65535, and "8a" gives 0. A port of "0" also gives
    // 0, which the caller treats as no port.
    if (text.empty() || text.size() > 5) return 0;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

// The pointers refer to objects owned by IEURLDownload's caller and are valid only while
// curl_easy_perform runs.
struct TTransfer {
    CURL* curl = nullptr;
    TStream* stream = nullptr;
    bool* abortFlag = nullptr;
    TObject* sender = nullptr;
    const TIEProgressEvent* progress = nullptr;
    int64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

bool Aborted(const TTransfer& t) { return t.abortFlag != nullptr && *t.abortFlag; }

// Any return other than bytes makes libcurl stop with a write error. tooLarge and writeFailed
// record which cause it was, so IEURLDownload can still report failure.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    if (Aborted(t)) return 0;
    // This catches a body with no announced length, or one longer than announced, before any of
    // its bytes reach the stream.
    if (t.received + static_cast<int64_t>(bytes) > IEURLMaxDownloadSize) {
        t.tooLarge = true;
        return 0;
    }
    try {
        t.stream->WriteBuffer(data, static_cast<int64_t>(bytes));
    } catch (...) {
        t.writeFailed = true;
        return 0;
    }
    t.received += static_cast<int64_t>(bytes);
    curl_off_t total = -1;
    // A percentage is reported only when the progress event is set and the server announced a
    // length. For example, 300 of 1200 bytes gives 25. The min keeps the value at 100 if more
    // arrives than was announced.
    if (*t.progress && LoadLibCurl()->curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK &&
        total > 0)
        (*t.progress)(t.sender, static_cast<int32_t>(std::min<int64_t>(t.received, total) * 100 / total));
    return bytes;
}

// Called regularly while the transfer waits too, so a set abort flag also ends a stalled one.
int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return Aborted(*static_cast<TTransfer*>(user)) ? 1 : 0;
}

}  // namespace

bool IEURLSplit(const std::string& url, TIEURLParts& parts) {
    // The parts are reset first, so a false return never leaves fields from an earlier call.
    parts = TIEURLParts{};
    parts.Kind = IEURLKind(url);
    if (parts.Kind == 0) return false;
    const std::string rest = url.substr(parts.Kind == 2 ? 8 : parts.Kind == 1 ? 7 : 6);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    std::string host = rest.substr(0, slash);
    parts.Path = rest.substr(slash);
    // Credentials are what precedes the "@"; a ":" after it belongs to the port, not the password.
    const size_t at = host.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = host.substr(0, at);
        // The first ':' splits the credentials, so the password may itself contain ':'.
        const size_t colon = credentials.find(':');
        if (colon == std::string::npos) return false;
        parts.User = credentials.substr(0, colon);
        parts.Password = credentials.substr(colon + 1);
        host = host.substr(at + 1);
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        parts.Port = ParsePort(host.substr(colon + 1));
        if (parts.Port == 0) parts.Port = 80;
        host = host.substr(0, colon);
    } else {
        // Without a port, the scheme's usual port is used: 80 for http, 443 for https, 21 for ftp.
        parts.Port = parts.Kind == 1 ? 80 : parts.Kind == 2 ? 443 : 21;
    }
    parts.Host = host;
    return !host.empty();
}

bool IEURLDownload(const WideString& url, TStream& stream, const WideString& proxyServer,
                   bool* abortFlag, TObject* sender, const TIEProgressEvent& progress,
                   const WideString& proxyPassword, const WideString& proxyUser) {
    TIEURLParts parts;
    if (!IEURLSplit(A(url), parts)) return false;
    // Without the transfer library no address loads (the reason is reported once).
    const TLibCurl* lib = LoadLibCurl();
    if (lib == nullptr) return false;
    CURL* curl = lib->curl_easy_init();
    if (curl == nullptr) return false;

    static const char* const schemes[] = {"", "http", "https", "ftp"};
    const std::string target = std::string(schemes[parts.Kind]) + "://" + parts.Host + ":" +
                               std::to_string(parts.Port) + parts.Path;
    // transfer lives on this stack frame, and curl is cleaned up before the function returns, so
    // the callbacks never see it after it goes.
    TTransfer transfer{curl, &stream, abortFlag, sender, &progress};

    lib->curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    lib->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    lib->curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.*");
    // Keeps libcurl's timeouts from relying on signals.
    lib->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!parts.User.empty() || !parts.Password.empty()) {
        lib->curl_easy_setopt(curl, CURLOPT_USERNAME, parts.User.c_str());
        lib->curl_easy_setopt(curl, CURLOPT_PASSWORD, parts.Password.c_str());
    }
    // Only the component's proxy is used, never one from the environment.
    const std::string proxy = A(proxyServer), proxyName = A(proxyUser), proxyWord = A(proxyPassword);
    lib->curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    // Proxy credentials are passed only when a proxy and a proxy user name are both given. A
    // password alone is ignored.
    if (!proxy.empty() && !proxyName.empty()) {
        lib->curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyName.c_str());
        lib->curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyWord.c_str());
    }
    // HTTP redirects are followed, also between HTTP and HTTPS, and error statuses fail.
    lib->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A redirect to ftp or any other scheme is refused.
    lib->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Certificates and host names are verified.
    lib->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!IEURLCertificateFile.empty()) lib->curl_easy_setopt(curl, CURLOPT_CAINFO, IEURLCertificateFile.c_str());
    // Rejects a resource whose announced size is above the limit before its body arrives.
    // WriteBody handles sizes that are not announced.
    lib->curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(IEURLMaxDownloadSize));
    // Clamped to at least one second, so 0 or -5 becomes 1 and both limits stay in force.
    const long stall = std::max<int32_t>(IEURLStallTimeout, 1);
    lib->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stall);
    lib->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A transfer that stays below one byte per second for stall seconds fails.
    lib->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    lib->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    lib->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib->curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    lib->curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress reporting must be on for libcurl to call CheckAbort at all.
    lib->curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    // A body shorter than its announced length ends in an error of its own.
    const CURLcode result = lib->curl_easy_perform(curl);
    lib->curl_easy_cleanup(curl);
    // The abort flag is read again because it may be set after the last chunk, when curl has
    // already returned CURLE_OK.
    return result == CURLE_OK && !transfer.tooLarge && !transfer.writeFailed && !Aborted(transfer);
}
