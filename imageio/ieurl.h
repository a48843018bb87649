// Downloading a resource named by an http://, https:// or ftp:// address into a stream, over
// libcurl. TVuridArIO::LoadFromURL loads images through it.
#pragma once

#include <cstdint>
#include <string>

#include "imagecore/ieioservices.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// Largest resource a download accepts; a longer one (announced or delivered) fails the download.
inline int64_t IEURLMaxDownloadSize = int64_t{512} * 1024 * 1024;
// Seconds a connection may take to open, and seconds a transfer may stall without a byte, before
// the download fails.
inline int32_t IEURLStallTimeout = 60;
// PEM file of the certificate authorities HTTPS servers are checked against; empty: the system's.
inline std::string IEURLCertificateFile;

// The parts of an address as the download uses them.
struct TIEURLParts {
    int32_t Kind = 0;        // IEURLKind: 1 http, 2 https, 3 ftp
    std::string Host;
    int32_t Port = 0;
    std::string Path;        // starts with "/"
    std::string User;
    std::string Password;
};

// Splits an address; false for an unknown scheme, no path after the host, or credentials before
// "@" without a ":" between user and password.
bool IEURLSplit(const std::string& url, TIEURLParts& parts);

// Appends the resource's bytes to stream. True only when the whole resource arrived: a failed
// connection, an HTTP error status, a body shorter than announced, a resource above
// IEURLMaxDownloadSize, a stall or a set abort flag return false. With a known length, progress
// gets the percentage of it received so far.
bool IEURLDownload(const WideString& url, TStream& stream, const WideString& proxyServer,
                   bool* abortFlag, TObject* sender, const TIEProgressEvent& progress,
                   const WideString& proxyPassword, const WideString& proxyUser);
