// The load and save entry points of the I/O component: they choose the codec by the file name's
// extension, by a format id or by the content, and hand the work to the built-in format's row
// (through the component's common load and save bodies) or, for formats an application added to
// the registry, to the entry's own procedures.
//
// Every path that loads or saves nothing sets AbortFlag, so that a caller reading the flag never
// takes a stale "clear" for success.
#include <algorithm>
#include <memory>

#include "imagecore/ieutilsStreams.h"
#include "imageio/vuridarioFormats.h"

namespace {

// True when fileType is a built-in format that use sends to its row.
bool RowTakes(int32_t fileType, uint32_t use) {
    // Ids with no built-in row are never taken.
    const TIEFormatRow* row = FindBuiltInFormat(fileType);
    return row != nullptr && (row->Use & use) != 0;
}

bool StartsWithNoCase(const WideString& text, const char* prefix) {
    // Only the text is lowercased, so the prefix must be passed in lowercase; a text shorter than
    // the prefix never matches.
    const WideString lower = WideLowerCase(text);
    const WideString wanted = W(prefix);
    return lower.compare(0, wanted.size(), wanted) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry path

bool TVuridArIO::StartRegistryLoad(const TFileFormatRecord& entry) {
    // Information is cleared before the entry is checked, so a refused load leaves no stale name,
    // type or details behind.
    ioParams_->ResetInfo();
    ioParams_->FileName.clear();
    ioParams_->FileType = ioUnknown;
    // Built-in entries hold placeholder procedures that read nothing: refused like a missing one.
    if (entry.ReadFunction == nullptr || entry.InternalFormat) {
        AbortFlag = true;
        DoFinishWork();
        return false;
    }
    return true;
}

void TVuridArIO::RegistryLoadFile(const WideString& fileName, const TFileFormatRecord& entry, bool catchReader) {
    if (!StartRegistryLoad(entry)) return;
    // The flag stays set until the file is open, so a failing open reports failure.
    AbortFlag = true;
    if (!MakeConsistentBitmap(0)) {
        if (!catchReader) DoFinishWork();
        return;
    }
    TIEFinishWorkGuard finish(*this);
    TIEWideFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    AbortFlag = false;
    TProgressRec progress = MakeProgress();
    ioParams_->FileName = fileName;
    ioParams_->FileType = entry.FileType;
    // With catchReader, an exception from the reader becomes AbortFlag; without it, the exception
    // reaches the caller and the view update is skipped.
    if (catchReader) {
        try {
            // The false argument asks for a full read; header-only reads in ReadParams pass true.
            entry.ReadFunction(file, *ieBitmap_, *ioParams_, false, progress);
        } catch (...) {
            AbortFlag = true;
        }
    } else {
        entry.ReadFunction(file, *ieBitmap_, *ioParams_, false, progress);
    }
    UpdateAttached();
}

void TVuridArIO::RegistryLoadStream(TStream& stream, const TFileFormatRecord& entry) {
    if (!StartRegistryLoad(entry)) return;
    // Stream loads record no file name, only the type.
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    TProgressRec progress = MakeProgress();
    ioParams_->FileType = entry.FileType;
    entry.ReadFunction(stream, *ieBitmap_, *ioParams_, false, progress);
    UpdateAttached();
}

void TVuridArIO::RegistrySaveFile(const WideString& fileName, const TFileFormatRecord& entry) {
    if (entry.WriteFunction == nullptr || entry.InternalFormat) {
        AbortFlag = true;
        return;
    }
    // Set until the writer starts inside WriteFileSafely, so a failure before then reads as a
    // failed save.
    AbortFlag = true;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) return;
    // The image itself is converted before writing, so the caller sees the converted pixel format
    // afterwards.
    ConvertForWriting(*ieBitmap_, TIEFormatConversion::To24UnlessBilevel, false);
    WriteFileSafely(fileName, AbortFlag, [&](TStream& file) {
        AbortFlag = false;
        TProgressRec progress = MakeProgress();
        ioParams_->FileName = fileName;
        ioParams_->FileType = entry.FileType;
        entry.WriteFunction(file, *ieBitmap_, *ioParams_, progress);
    });
    // Name and type are recorded after the write whatever its outcome.
    ioParams_->FileName = fileName;
    ioParams_->FileType = entry.FileType;
}

void TVuridArIO::RegistrySaveStream(TStream& stream, const TFileFormatRecord& entry) {
    if (entry.WriteFunction == nullptr || entry.InternalFormat) {
        AbortFlag = true;
        return;
    }
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    ConvertForWriting(*ieBitmap_, TIEFormatConversion::To24UnlessBilevel, false);
    TProgressRec progress = MakeProgress();
    entry.WriteFunction(stream, *ieBitmap_, *ioParams_, progress);
}

// ---------------------------------------------------------------------------------------------
// Loading from files

void TVuridArIO::LoadFromFile(const WideString& fileName) {
    // Checked before any thread starts, so a missing image fails on the calling thread.
    if (ieBitmap_ == nullptr) {
        AbortFlag = true;
        return;
    }
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::LoadFromFile, fileName);
        return;
    }
    if (fileName.empty()) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    // URLs go to the network loader instead of the file-extension lookup.
    if (StartsWithNoCase(fileName, "http://") || StartsWithNoCase(fileName, "https://") ||
        StartsWithNoCase(fileName, "ftp://")) {
        LoadFromURL(fileName);
        return;
    }
    const std::string ext = LowerCase(ExtractFileExt(A(fileName)));
    if (ext == ".avi") {
        // Frame ImageIndex of the AVI file; an index past its frames is a failed load.
        const int32_t index = ioParams_->ImageIndex;
        const int32_t frameCount = OpenAVIFile(fileName);
        // The unsigned comparison also rejects negative indexes: -1 becomes 4294967295, which no
        // frame count reaches.
        if (!AbortFlag && uint32_t(index) < uint32_t(frameCount)) {
            LoadFromAVI(index);
        } else {
            AbortFlag = true;
            DoFinishWork();
        }
        // Closed on success and failure alike; the name and type are recorded either way.
        CloseAVIFile();
        ioParams_->FileName = fileName;
        ioParams_->FileType = ioAVI;
        return;
    }
    const TFileFormatRecord* entry = FindFileFormatByExt(ext);
    if (entry == nullptr) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    // Internal entries whose row has no file loader go to RegistryLoadFile, where
    // StartRegistryLoad refuses them and reports the finish.
    if (entry->InternalFormat && RowTakes(entry->FileType, fuLoadFile))
        LoadFormatFile(fileName, entry->FileType);
    else
        RegistryLoadFile(fileName, *entry, true);
}

// An unknown id fails at once and reports no finish, before any thread starts.
void TVuridArIO::LoadFromFileFormat(const WideString& fileName, int32_t fileType) {
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    if (entry == nullptr) {
        AbortFlag = true;
        return;
    }
    if (ShouldRunAsync()) {
        TIEIOThread::StartFileFormat(*this, &TVuridArIO::LoadFromFileFormat, fileName, fileType);
        return;
    }
    // Added formats go to their own reader with catchReader false, so exceptions from that reader
    // reach the caller.
    if (!entry->InternalFormat)
        RegistryLoadFile(fileName, *entry, false);
    else if (RowTakes(fileType, fuLoadFile | fuLoadFileById))
        LoadFormatFile(fileName, fileType);
    else
        LoadFromFile(fileName);
}

void TVuridArIO::LoadFromFileAuto(const WideString& fileName) {
    // Unrecognised content falls back to the extension.
    const int32_t fileType = DetectFileTypeOfFile(fileName, false);
    if (fileType != ioUnknown)
        LoadFromFileFormat(fileName, fileType);
    else
        LoadFromFile(fileName);
}

// ---------------------------------------------------------------------------------------------
// Loading from streams and memory

void TVuridArIO::LoadFromStream(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::LoadFromStream, stream);
        return;
    }
    // Detection moves the stream, so it is put back to where the caller left it before the reader
    // starts.
    const int64_t start = stream.Position();
    const int32_t fileType = DetectFileType(stream);
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    stream.SetPosition(start);
    if (entry == nullptr) {
        AbortFlag = true;   // unknown content: nothing is loaded
        return;
    }
    if (!entry->InternalFormat)
        RegistryLoadStream(stream, *entry);
    else if (RowTakes(fileType, fuLoadStream))
        LoadFormatStream(stream, fileType);
    else
        AbortFlag = true;   // a built-in format without a stream loader
}

void TVuridArIO::LoadFromStreamFormat(TStream& stream, int32_t fileType) {
    // An unknown id means content detection through LoadFromStream.
    if (fileType == ioUnknown) {
        LoadFromStream(stream);
        return;
    }
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    if (entry == nullptr) {
        AbortFlag = true;
        return;
    }
    if (ShouldRunAsync()) {
        TIEIOThread::StartStreamFormat(*this, &TVuridArIO::LoadFromStreamFormat, stream, fileType);
        return;
    }
    if (!entry->InternalFormat)
        RegistryLoadStream(stream, *entry);
    else if (RowTakes(fileType, fuLoadStream | fuLoadStreamById))
        LoadFormatStream(stream, fileType);
    else
        AbortFlag = true;
}

void TVuridArIO::LoadFromBuffer(const void* buffer, int32_t bufferSize, int32_t fileType) {
    if (bufferSize < 0 || (buffer == nullptr && bufferSize > 0)) {
        AbortFlag = true;
        return;
    }
    TStream* stream = nullptr;
    std::unique_ptr<TIEMemStream> inPlace;
    if (ShouldRunAsync()) {
        // The worker reads after this call has returned, when the caller's block may be gone:
        // it gets a copy that the component keeps until no worker is left.
        if (ThreadCount() == 0) asyncBuffers_.clear();
        auto copy = std::make_unique<TMemoryStream>();
        if (bufferSize > 0) copy->WriteBuffer(buffer, bufferSize);
        copy->SetPosition(0);
        stream = copy.get();
        asyncBuffers_.push_back(std::move(copy));
    } else {
        // The synchronous path reads while this call runs, so a stream wrapping the caller's block
        // is enough and is destroyed on return.
        inPlace = std::make_unique<TIEMemStream>(buffer, bufferSize);
        stream = inPlace.get();
    }
    if (fileType != ioUnknown)
        LoadFromStreamFormat(*stream, fileType);
    else
        LoadFromStream(*stream);
}

// ---------------------------------------------------------------------------------------------
// Saving

void TVuridArIO::SaveToFile(const WideString& fileName) {
    if (fileName.empty()) {
        AbortFlag = true;
        return;
    }
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::SaveToFile, fileName);
        return;
    }
    const std::string ext = LowerCase(ExtractFileExt(A(fileName)));
    // Built-in save formats take precedence over registry entries with the same extension.
    if (const TIEFormatRow* row = FindBuiltInSaveFormat(ext)) {
        SaveFormatFile(fileName, row->FileType);
        return;
    }
    const TFileFormatRecord* entry = FindFileFormatByExt(ext);
    if (entry == nullptr) {
        AbortFlag = true;
        return;
    }
    RegistrySaveFile(fileName, *entry);
}

void TVuridArIO::SaveToStream(TStream& stream, int32_t fileType) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStreamFormat(*this, &TVuridArIO::SaveToStream, stream, fileType);
        return;
    }
    // A built-in row that saves to streams takes precedence over the registry.
    if (RowTakes(fileType, fuSaveStream)) {
        SaveFormatStream(stream, fileType);
        return;
    }
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    if (entry == nullptr) {
        AbortFlag = true;
        return;
    }
    RegistrySaveStream(stream, *entry);
}

// ---------------------------------------------------------------------------------------------
// Header-only reading

namespace {
// The header-only read of fileType: the built-in reader for the ids that have one (into a scratch
// bitmap, so that the image stays untouched), else the reader of an added entry. Formats that
// cannot be read here set the abort flag.
void ReadParams(TVuridArIO& io, TStream& stream, int32_t fileType, bool withRaw, TProgressRec& progress,
                const std::function<bool(TStream&, int32_t, TProgressRec&)>& builtIn) {
    // Stream reads also accept rows marked for raw stream parameters.
    if (RowTakes(fileType, withRaw ? fuParams | fuParamsStream : fuParams)) {
        if (!builtIn(stream, fileType, progress)) io.AbortFlag = true;
        return;
    }
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    if (entry == nullptr || entry->ReadFunction == nullptr || entry->InternalFormat || io.IEBitmap() == nullptr) {
        io.AbortFlag = true;
        return;
    }
    // The same reader that loads is called here, with true where loads pass false.
    entry->ReadFunction(stream, *io.IEBitmap(), io.IOParams(), true, progress);
}
}  // namespace

void TVuridArIO::ParamsFromFileFormat(const WideString& fileName, int32_t fileType) {
    // Set before reading, so a reader sees the requested type; it is reset to ioUnknown if the
    // read aborts or throws.
    ioParams_->FileType = fileType;
    std::unique_ptr<TIEWideFileStream> file;
    try {
        ioParams_->ResetInfo();
        // Stays set if the file cannot be opened, so the thrown open leaves the failure recorded.
        AbortFlag = true;
        TProgressRec progress;   // no progress reports
        progress.Aborting = &AbortFlag;
        file = std::make_unique<TIEWideFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
        AbortFlag = false;
        ReadParams(*this, *file, fileType, false, progress,
                   [this](TStream& stream, int32_t id, TProgressRec& rec) { return ReadHeaderOnly(stream, id, rec); });
        if (AbortFlag) ioParams_->FileType = ioUnknown;
    } catch (...) {
        ioParams_->FileType = ioUnknown;
    }
    // The name is recorded even when the read failed.
    ioParams_->FileName = fileName;
    // The file is closed before the finish event, so a handler can open the same file.
    file.reset();
    // Every exception is swallowed above, so the finish event is always reported.
    DoFinishWork();
}

void TVuridArIO::ParamsFromStreamFormat(TStream& stream, int32_t fileType) {
    ioParams_->FileType = fileType;
    try {
        // Unlike the file version, the stream's position is left wherever the reader stopped.
        ioParams_->ResetInfo();
        AbortFlag = false;
        TProgressRec progress;
        progress.Aborting = &AbortFlag;
        ReadParams(*this, stream, fileType, true, progress,
                   [this](TStream& source, int32_t id, TProgressRec& rec) { return ReadHeaderOnly(source, id, rec); });
        if (AbortFlag) ioParams_->FileType = ioUnknown;
    } catch (...) {
        ioParams_->FileType = ioUnknown;
    }
    DoFinishWork();
}

void TVuridArIO::ParamsFromFile(const WideString& fileName) {
    try {
        // The catch covers exceptions that escape detection or the call, leaving the type unknown.
        ParamsFromFileFormat(fileName, DetectFileTypeOfFile(fileName, true));
    } catch (...) {
        ioParams_->FileType = ioUnknown;
    }
}

void TVuridArIO::ParamsFromStream(TStream& stream) {
    try {
        // Detection starts at the stream's current position; the catch leaves the type unknown if
        // detection or the read throws.
        ParamsFromStreamFormat(stream, DetectFileType(stream));
    } catch (...) {
        ioParams_->FileType = ioUnknown;
    }
}
