#pragma once
#include <vector>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/core/Zel.IO.ArgsParsing.h"

namespace Zel::IO::ArgsParsing::Impl {

// "--name=value" (split at the first "="), "--name value", "--name" alone
// (value "1"); "--" or the first positional argument ends the options.
class TIZelArgs final : public Core::TIZelBase, public IZelArgs {
public:
    // The program's arguments in order, its own path excluded.
    explicit TIZelArgs(const Core::IZelListRO<std::string>& args);
    static std::shared_ptr<IZelArgs> Create(const std::vector<std::string>& args);

    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<Core::IZelList<std::string>>>> GetOptions() override {
        return _options;
    }
    std::shared_ptr<Core::IZelList<std::string>> GetPosArgs() override { return _posArgs; }
    void AddOption(const std::string& name, const std::string& value) override;
    std::shared_ptr<Core::IZelList<std::string>> GetOption(const std::string& name) override;

private:
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<Core::IZelList<std::string>>>> _options;
    std::shared_ptr<Core::IZelList<std::string>> _posArgs;
};

}  // namespace Zel::IO::ArgsParsing::Impl
