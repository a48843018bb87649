// Runtime basics: string types, the exception family, number, text, date and file helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

using WideString = std::u16string;
using AnsiString = std::string;  // 8-bit text in the system code page (UTF-8 here)
using TBytes = std::vector<uint8_t>;

// Code pages of the ANSI/UTF-16 conversions.
constexpr unsigned CP_ACP = 0;     // the system ANSI code page, UTF-8 on this platform
constexpr unsigned CP_UTF7 = 65000;
constexpr unsigned CP_UTF8 = 65001;

// ---------------------------------------------------------------------------------------------
// Exceptions. Every error of the system derives from Exception, which carries a formatted message.

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};

#define FW_DECLARE_EXCEPTION(Name, Base) \
    class Name : public Base {           \
    public:                              \
        using Base::Base;                \
    };

FW_DECLARE_EXCEPTION(EAbort, Exception)             // silent abort of an operation
FW_DECLARE_EXCEPTION(EConvertError, Exception)      // text to number conversion failed
FW_DECLARE_EXCEPTION(EStreamError, Exception)
FW_DECLARE_EXCEPTION(EReadError, EStreamError)      // "Stream read error"
FW_DECLARE_EXCEPTION(EWriteError, EStreamError)     // "Stream write error"
FW_DECLARE_EXCEPTION(EFOpenError, EStreamError)     // "Cannot open file \"%s\". %s"
FW_DECLARE_EXCEPTION(EFCreateError, EStreamError)   // "Cannot create file \"%s\". %s"
FW_DECLARE_EXCEPTION(EListError, Exception)         // "List index out of bounds (%d)"
FW_DECLARE_EXCEPTION(EStringListError, Exception)   // duplicates, sorted-list misuse
FW_DECLARE_EXCEPTION(EInvalidCast, Exception)       // "Invalid class typecast"
FW_DECLARE_EXCEPTION(EVariantError, Exception)
FW_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)  // "Could not convert variant ..."
FW_DECLARE_EXCEPTION(EZLibError, Exception)
FW_DECLARE_EXCEPTION(ECompressionError, EZLibError)
FW_DECLARE_EXCEPTION(EDecompressionError, EZLibError)
FW_DECLARE_EXCEPTION(EOutOfMemory, Exception)
FW_DECLARE_EXCEPTION(EInOutError, Exception)
FW_DECLARE_EXCEPTION(EOSError, Exception)
FW_DECLARE_EXCEPTION(EInvalidOp, Exception)         // "Invalid floating point operation"

// Messages of the standard errors; the ones with % are Format strings.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SInvalidCast = "Invalid class typecast";
inline constexpr const char* SOperationAborted = "Operation aborted";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";

// The system's text for an errno value (the second %s of the file open/create errors).
std::string SysErrorMessage(int errorCode);

// Raises EAbort, the silent exception that unwinds an operation the user stopped.
[[noreturn]] void Abort();

// ---------------------------------------------------------------------------------------------
// Formatting. Format follows the framework's format strings: %d %u %x %X %s %f %e %g %n %m %p %%,
// with index, width and precision ("%5.2f", "%-8s", "%.4x", "%*d"). Floats use '.' as separator.

class TVarRec {
public:
    enum class Kind { Int, UInt, Float, Str, WStr, Ptr };
    TVarRec(int v) : kind_(Kind::Int), i_(v) {}
    TVarRec(long v) : kind_(Kind::Int), i_(v) {}
    TVarRec(long long v) : kind_(Kind::Int), i_(v) {}
    TVarRec(unsigned v) : kind_(Kind::UInt), u_(v) {}
    TVarRec(unsigned long v) : kind_(Kind::UInt), u_(v) {}
    TVarRec(unsigned long long v) : kind_(Kind::UInt), u_(v) {}
    TVarRec(double v) : kind_(Kind::Float), f_(v) {}
    TVarRec(const char* v) : kind_(Kind::Str), s_(v ? v : "") {}
    TVarRec(const std::string& v) : kind_(Kind::Str), s_(v) {}
    TVarRec(std::string_view v) : kind_(Kind::Str), s_(v) {}
    TVarRec(const char16_t* v) : kind_(Kind::WStr), w_(v ? v : u"") {}
    TVarRec(const WideString& v) : kind_(Kind::WStr), w_(v) {}
    TVarRec(std::u16string_view v) : kind_(Kind::WStr), w_(v) {}
    TVarRec(const void* v) : kind_(Kind::Ptr), p_(v) {}
    Kind kind() const { return kind_; }
    long long AsInt() const;
    unsigned long long AsUInt() const;
    double AsFloat() const;
    std::string AsString() const;  // UTF-8
    const void* AsPtr() const { return p_; }

private:
    Kind kind_;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double f_ = 0;
    std::string s_;
    WideString w_;
    const void* p_ = nullptr;
};

std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args);

template <typename... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    return FormatArgs(fmt, std::vector<TVarRec>{TVarRec(args)...});
}

template <typename... Args>
WideString WideFormat(const WideString& fmt, const Args&... args);  // defined below

// ---------------------------------------------------------------------------------------------
// Text conversions between UTF-16 and 8-bit code pages.

WideString UTF8Decode(std::string_view s);           // invalid bytes become U+FFFD
std::string UTF8Encode(std::u16string_view s);       // unpaired surrogates become U+FFFD
std::string UTF7Encode(std::u16string_view s);
WideString UTF7Decode(std::string_view s);
// The framework's MultiByteToWideChar / WideCharToMultiByte for CP_ACP, CP_UTF7 and CP_UTF8.
WideString AnsiToWide(std::string_view s, unsigned codePage = CP_ACP);
std::string WideToAnsi(std::u16string_view s, unsigned codePage = CP_ACP);
// Shorthands used across the code for UTF-8 <-> UTF-16.
inline WideString W(std::string_view s) { return UTF8Decode(s); }
inline std::string A(std::u16string_view s) { return UTF8Encode(s); }

template <typename... Args>
WideString WideFormat(const WideString& fmt, const Args&... args) {
    return UTF8Decode(FormatArgs(UTF8Encode(fmt), std::vector<TVarRec>{TVarRec(args)...}));
}

// ---------------------------------------------------------------------------------------------
// Numbers.

// Round and Trunc raise EInvalidOp for NaN, infinities and values outside the 64-bit range.
int64_t Round(double x);   // banker's rounding: halves go to the even neighbour
int64_t Trunc(double x);
double Frac(double x);
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);  // rounded; -1 on /0

std::string IntToStr(int64_t value);
// Upper case, at least `digits` digits. Negative 32-bit values print as their 32-bit pattern
// ("FFFFFFFF"), negative 64-bit ones as 64 bits, as the framework's overloads do.
std::string IntToHex(int32_t value, int digits);
std::string IntToHex(uint32_t value, int digits);
std::string IntToHex(int64_t value, int digits);
std::string IntToHex(uint64_t value, int digits);
int32_t StrToInt(std::string_view s);               // decimal, "$"/"0x" hex; EConvertError
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& value);
double StrToFloat(std::string_view s);              // '.' separator; EConvertError
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& value);
std::string FloatToStr(double value);               // 15 significant digits, shortest form
bool StrToBool(std::string_view s);                 // "true"/"false"/"1"/"0" any case
std::string BoolToStr(bool value, bool useBoolStrs = false);  // "-1"/"0" or "True"/"False"

// Seedable pseudo-random generator (one per process, like the framework's).
void RandSeed(uint32_t seed);
void Randomize();
int32_t Random(int32_t range);   // 0 <= result < range
double Random();                 // 0 <= result < 1

// Date and time as days since 1899-12-30 with the time of day as fraction.
using TDateTime = double;
TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// ---------------------------------------------------------------------------------------------
// Strings.

std::string UpperCase(std::string_view s);    // ASCII letters only
std::string LowerCase(std::string_view s);
WideString WideUpperCase(std::u16string_view s);
WideString WideLowerCase(std::u16string_view s);
int CompareText(std::string_view a, std::string_view b);      // case-insensitive, <0, 0, >0
bool SameText(std::string_view a, std::string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
bool WideSameText(std::u16string_view a, std::u16string_view b);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
WideString WideTrim(std::u16string_view s);
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to,
                             bool ignoreCase = false);

// ---------------------------------------------------------------------------------------------
// Files and paths ('/' separated, UTF-8 on disk).

constexpr char PathDelim = '/';
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);
bool DeleteFile(const std::string& name);
bool RenameFile(const std::string& from, const std::string& to);
bool ForceDirectories(const std::string& dir);
bool CreateDir(const std::string& dir);
int64_t FileSizeOf(const std::string& name);   // -1 when missing
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);   // with trailing '/'
std::string ExtractFileDir(std::string_view path);    // without trailing '/'
std::string ExtractFileExt(std::string_view path);    // with '.', "" when none
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// The path of a file that a save writes first and then renames to path: beside it, named
// prefix + path's name + suffix, the name part cut short (never inside a UTF-8 character) where
// the whole would pass the 255 bytes a folder entry holds, so that every name a saved file may
// have has a temporary name too.
std::string TemporaryPathBeside(std::string_view path, std::string_view prefix, std::string_view suffix);
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName);
std::string ExpandFileName(std::string_view path);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string GetTempDir();                      // with trailing '/'
std::string ParamStr0();                       // full path of the running executable
// Wide forms for callers that keep UTF-16 names.
inline bool FileExists(const WideString& name) { return FileExists(A(name)); }
inline bool DirectoryExists(const WideString& name) { return DirectoryExists(A(name)); }
