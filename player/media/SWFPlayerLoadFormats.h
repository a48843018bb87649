// The formats and rules the player's loading classes read by (loadVariables, LoadVars, loading
// movies and files): URL-encoded variables, and where a movie may read files from. Pure
// functions over bytes and text, bounded by their input, touching no file; ReadFileInFolder
// alone reads one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Name and value pairs of URL-encoded text ("a=1&b=two+words&c=%26"), in their order: pairs are
// separated by '&', the name ends at the first '=', '+' is a space and %XX a byte (a '%' not
// followed by two hex digits stays as it is). A pair without '=' has an empty value; pairs with
// an empty name are skipped. A name given twice appears twice, so that the caller's later
// assignment wins as it does in the original. The text is UTF-8 (the code page on this system).
std::vector<std::pair<std::string, std::string>> DecodeURLVariables(std::string_view Text);

// Only %XX and '+' decoding, as DecodeURLVariables does it for names and values.
std::string DecodeURLComponent(std::string_view Text);

// The text of a loaded file as UTF-8, for a movie that takes files as Unicode: a byte-order mark
// names UTF-16 (either byte order) or UTF-8 and is dropped; text without one is UTF-8 as
// LenientUtf8 reads it. An odd last byte of UTF-16 is dropped; a lone surrogate stays one unit.
std::string LoadedTextToUtf8(std::string_view Bytes);

// Whether Bytes start with a byte order mark: UTF-8's, or UTF-16's in either byte order.
bool HasByteOrderMark(std::string_view Bytes);

// UTF-8 read as the original player reads loaded text, without refusing anything: a lead byte
// takes as many following bytes as it announces, whatever they are, and the character is their
// sum, six bits apart, less the offset of that sequence length. Bytes of another code page thus
// become other characters rather than errors (Latin-1 "\xC4\xD6" is U+0156). A sequence cut by
// the end of the text is dropped; a sum beyond U+10FFFF is U+FFFD. Valid UTF-8 comes out as it is.
std::string LenientUtf8(std::string_view Bytes);

// Where a movie may read a file: a relative path or URL (with '/' or '\' separators, '.' and
// '..' steps that stay inside, %XX escapes, a query or fragment ignored) inside MovieFolder, an
// absolute path or file: URL that names a place inside MovieFolder. Anything else (http, https
// and other schemes, drive letters, absolute paths elsewhere, '..' that leaves the folder, an
// empty movie folder or name, a NUL byte) is refused with false and no file access. On success
// Path is the file's path, MovieFolder joined with the steps, without '.' or '..'.
bool ResolveMovieFile(const std::string& MovieFolder, std::string_view Url, std::string& Path);

// A file descriptor closed when it goes.
struct TFileHandle {
    int Fd = -1;
    explicit TFileHandle(int F) : Fd(F) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();
    void Reset(int F);
};

// Reads the file at Path (as ResolveMovieFile gives it) when its real location, symbolic links
// resolved, lies inside the real location of MovieFolder, and it is a regular file of at most
// MaxBytes. The file is opened by that real path one step at a time from the folder, following
// no link, so that a link put in place after the check is refused too. RealPath is the file's
// real path. False, with Bytes empty, for anything else.
bool ReadFileInFolder(const std::string& MovieFolder, const std::string& Path, int64_t MaxBytes, std::string& RealPath,
                      std::string& Bytes);
