#pragma once
// The platform's byte streams the framework builds on: the abstract stream,
// a stream over a block of memory that it does not manage, a growable memory
// stream and a file stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/svcframework/core/Zel.SysUtils.h"

namespace Zel::Classes {

class EStreamError : public SysUtils::Exception {
public:
    using Exception::Exception;
};
// A stream ended before the bytes asked for ("Errore di lettura del flusso").
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
    EReadError() : EStreamError("Errore di lettura del flusso") {}
};
// A stream took fewer bytes than given ("Errore di scrittura del flusso").
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
    EWriteError() : EStreamError("Errore di scrittura del flusso") {}
};
// A file could not be opened or created.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; fewer only at the end of the stream.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes up to count bytes; returns how many were stored.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;
    virtual std::int64_t GetSize();

    std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // Exactly count bytes, else EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // The bytes from the position to the end.
    std::vector<std::uint8_t> ReadToEnd();
};

// A readable, seekable stream over a block it does not allocate; subclasses
// decide where the block comes from.
class TCustomMemoryStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override { return _size; }
    const std::uint8_t* Memory() const noexcept { return _memory; }

protected:
    void SetPointer(std::uint8_t* memory, std::int64_t size) noexcept {
        _memory = memory;
        _size = size;
    }
    std::uint8_t* MutableMemory() const noexcept { return _memory; }
    std::int64_t _position = 0;

private:
    std::uint8_t* _memory = nullptr;
    std::int64_t _size = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void SetSize(std::int64_t size) override;
    void Clear() { SetSize(0); }

private:
    std::vector<std::uint8_t> _data;
};

enum class TFileOpen {
    fmCreate,        // create or truncate, read and write
    fmOpenRead,      // existing file, read only
    fmOpenReadWrite, // existing file
    fmOpenOrCreate,  // read and write, created when missing, content kept
};

// A file on disk. With exclusive set no other opener (in this process or
// another) may open it exclusively while this one lives.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileOpen mode, bool exclusive = false);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    const std::string& FileName() const noexcept { return _path; }

private:
    std::string _path;
    int _fd = -1;
};

}  // namespace Zel::Classes
