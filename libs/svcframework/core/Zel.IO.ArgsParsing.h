#pragma once
// Long options with values and positional arguments of a framework program.
#include <memory>
#include <string>

#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::IO::ArgsParsing {

class IZelArgs {
public:
    virtual ~IZelArgs() = default;
    // Option name (without "--", case-sensitive) to its values in order given.
    virtual std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<Core::IZelList<std::string>>>> GetOptions() = 0;
    virtual std::shared_ptr<Core::IZelList<std::string>> GetPosArgs() = 0;
    virtual void AddOption(const std::string& name, const std::string& value) = 0;
    // The option's values; for an option never given a new empty list that is
    // not stored.
    virtual std::shared_ptr<Core::IZelList<std::string>> GetOption(const std::string& name) = 0;
};

}  // namespace Zel::IO::ArgsParsing
