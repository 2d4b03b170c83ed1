#include "libs/foundation/text/BufStream.h"

#include <algorithm>
#include <cstring>

namespace ZelXDK::IO {

BufferedStream::BufferedStream(TStream* sourceStream, BufferedStreamOptions options, std::int32_t bufferChunkSize)
    : _source(sourceStream),
      _ownsSource((options & BufferedStreamOwnsSource) != 0),
      _chunk(bufferChunkSize > 1 ? bufferChunkSize : 1) {
    if (!_source) throw SysUtils::EArgumentNilException("SourceStream");
    _position = _source->GetPosition();
}

BufferedStream::~BufferedStream() {
    if (_ownsSource) delete _source;
}

bool BufferedStream::FillBuffer(std::int32_t* got) {
    auto used = static_cast<std::size_t>(_front + _length);
    _buf.resize(used + static_cast<std::size_t>(_chunk));
    auto n = static_cast<std::int32_t>(_source->Read(_buf.data() + used, _chunk));
    _length += n;
    if (got) *got = n;
    if (n < _chunk) {
        _buf.resize(used + static_cast<std::size_t>(n));
        return false;
    }
    return true;
}

void BufferedStream::ConsumeBuffer(std::int32_t size) {
    if (size <= 0) return;
    if (size >= _length) {
        _position += _length;
        _front = 0;
        _length = 0;
        _buf.clear();
        return;
    }
    _position += size;
    if (_front + size < _chunk) {
        _front += size;
        _length -= size;
        return;
    }
    std::memmove(_buf.data(), _buf.data() + _front + size, static_cast<std::size_t>(_length - size));
    _length -= size;
    _front = 0;
    _buf.resize(static_cast<std::size_t>(_length));
}

void BufferedStream::DiscardBuffer() {
    _front = 0;
    _length = 0;
    _buf.clear();
    _position = _source->GetPosition();
}

std::int64_t BufferedStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    bool shortFill = false;
    if (_length < count && count - _length <= _chunk) shortFill = !FillBuffer();
    std::int64_t copied = std::min<std::int64_t>(_length, count);
    if (copied > 0) {
        std::memcpy(buffer, BufferedData(), static_cast<std::size_t>(copied));
        ConsumeBuffer(static_cast<std::int32_t>(copied));
    }
    if (shortFill || copied == count) return copied;
    std::int64_t direct = _source->Read(static_cast<char*>(buffer) + copied, count - copied);
    _position += direct;
    return copied + direct;
}

void BufferedStream::Write(const void*, std::int64_t) {
    throw SysUtils::ENotSupportedException("TBufferedStream does not support writing");
}

std::int64_t BufferedStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (origin == TSeekOrigin::Current && offset == 0) return _position;
    _front = 0;
    _length = 0;
    _buf.clear();
    if (origin == TSeekOrigin::Current) offset += _position - _source->GetPosition();
    _position = _source->Seek(offset, origin);
    return _position;
}

std::int64_t BufferedStream::GetSize() { return _source->GetSize(); }

void BufferedStream::SetSize(std::int64_t size) {
    std::int64_t old = _source->GetSize();
    _source->SetSize(size);
    if (size < old) DiscardBuffer();
}

}  // namespace ZelXDK::IO
