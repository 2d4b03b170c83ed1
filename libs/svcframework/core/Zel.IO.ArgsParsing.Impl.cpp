/*
 * Splits a program's arguments into named options and positional ones in one pass over the list.
 * An option without "=" is held back as pending until the next argument shows whether it is the
 * option's value. AddOption gathers repeated options under one name in order, and GetOption reads
 * them back from the same dictionary.
 */
#include "libs/svcframework/core/Zel.IO.ArgsParsing.Impl.h"

namespace Zel::IO::ArgsParsing::Impl {

using Core::Impl::TIZelDict;
using Core::Impl::TIZelList;

TIZelArgs::TIZelArgs(const Core::IZelListRO<std::string>& args)
    : _options(TIZelDict<std::string, std::shared_ptr<Core::IZelList<std::string>>>::Create()),
      _posArgs(TIZelList<std::string>::Create()) {
    std::string pending;
    bool hasPending = false;  // an option may have an empty name ("--=v", "--")
    bool optionsAllowed = true;
    for (const auto& arg : args) {
        const bool dashed = arg.rfind("--", 0) == 0;
        if (hasPending) {
            hasPending = false;
            // A single dash or an empty string still counts as a value: "--k -x" stores "-x" under
            // k.
            if (!dashed) {
                AddOption(pending, arg);
                continue;
            }
            // The argument at hand is not used up here and goes on to the tests below, so "--k
            // --j" gives both options "1".
            AddOption(pending, "1");
        }
        if (optionsAllowed && arg == "--") {
            optionsAllowed = false;
            continue;
        }
        if (optionsAllowed && dashed) {
            std::string body = arg.substr(2);
            // The value is everything after the first "=": "--k=a=b" keeps "a=b".
            auto eq = body.find('=');
            if (eq != std::string::npos) {
                AddOption(body.substr(0, eq), body.substr(eq + 1));
            } else {
                pending = body;
                hasPending = true;
            }
            continue;
        }
        // No later argument can be an option now, so "a --k v" yields three positional ones.
        optionsAllowed = false;
        _posArgs->Add(arg);
    }
    if (hasPending) AddOption(pending, "1");
}

std::shared_ptr<IZelArgs> TIZelArgs::Create(const std::vector<std::string>& args) {
    auto list = TIZelList<std::string>::Create(args);
    return std::make_shared<TIZelArgs>(*list);
}

void TIZelArgs::AddOption(const std::string& name, const std::string& value) {
    std::shared_ptr<Core::IZelList<std::string>> values;
    if (!_options->TryGetValue(name, values)) {
        values = TIZelList<std::string>::Create();
        _options->Add(name, values);
    }
    values->Add(value);
}

std::shared_ptr<Core::IZelList<std::string>> TIZelArgs::GetOption(const std::string& name) {
    std::shared_ptr<Core::IZelList<std::string>> values;
    // This is the stored list itself, so values the caller adds become part of the option.
    if (_options->TryGetValue(name, values)) return values;
    return TIZelList<std::string>::Create();
}

}  // namespace Zel::IO::ArgsParsing::Impl
