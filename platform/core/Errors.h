#pragma once
// Errors raised by the core types. They mirror the run-time errors the old
// platform raised (conversion, overflow, division by zero) so callers can tell
// a bad input from an arithmetic fault.
#include <stdexcept>
#include <string>

namespace zel {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text or value that cannot be converted (bad number, bad date, bad format argument).
class ConvertError : public Error {
public:
    using Error::Error;
};

// Result outside the range of the target type.
class OverflowError : public Error {
public:
    using Error::Error;
};

class ZeroDivideError : public Error {
public:
    using Error::Error;
};

// Text that cannot be converted between encodings (invalid UTF-8, unknown byte).
class EncodingError : public Error {
public:
    using Error::Error;
};

}  // namespace zel
