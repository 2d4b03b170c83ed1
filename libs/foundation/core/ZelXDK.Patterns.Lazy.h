#pragma once
// Lazy<T>: a value made by a factory on first access.
#include "libs/foundation/core/ZelXDK.Atomicity.h"
#include "libs/foundation/core/ZelXDK.Patterns.Lazy.Internals.h"
#include "libs/foundation/core/ZelXDK.SysUtils.h"

namespace ZelXDK::Patterns::Lazy {

enum class TELazyThreadSafetyMode { None = 0, PublicationOnly = 1, ExecutionAndPublication = 2 };

template <class T>
class Lazy {
public:
    Lazy() = default;  // the empty record
    Lazy(T value)      // NOLINT: an already created value
        : _intf(std::make_shared<Internals::TILazy<T>>(typename Internals::TILazy<T>::ValueTag{}, std::move(value))) {}
    Lazy(std::shared_ptr<ILazy<T>> intf) : _intf(std::move(intf)) {}  // NOLINT

    // None and PublicationOnly: the factory may run in several racing threads;
    // ExecutionAndPublication: at most one at a time.
    static Lazy Create(TELazyThreadSafetyMode mode, std::function<T()> factory) {
        if (mode == TELazyThreadSafetyMode::ExecutionAndPublication)
            return Lazy(std::shared_ptr<ILazy<T>>(std::make_shared<Internals::TIConcurrentLazy<T>>(std::move(factory))));
        return Lazy(std::shared_ptr<ILazy<T>>(std::make_shared<Internals::TILazy<T>>(std::move(factory))));
    }
    static Lazy Create(T value) { return Lazy(std::move(value)); }

    // The empty record raises EInvalidContainer naming T.
    T GetValue() const {
        auto intf = _intf.GetAtomically();
        if (!intf)
            throw SysUtils::EInvalidContainer("Tentativo di accesso ad un'istanza Lazy<" + SysUtils::TypeName<T>() +
                                              "> non assegnata.");
        return intf->GetValue();
    }
    bool IsValueCreated() const {
        auto intf = _intf.GetAtomically();
        return intf && intf->IsValueCreated();
    }
    bool TryGetValue(T& value, bool allowCreation) const {
        auto intf = _intf.GetAtomically();
        if (!intf) {
            value = T{};
            return false;
        }
        return intf->TryGetValue(value, allowCreation);
    }
    explicit operator T() const { return GetValue(); }
    std::shared_ptr<ILazy<T>> AsInterface() const { return _intf.GetAtomically(); }
    operator std::shared_ptr<ILazy<T>>() const { return AsInterface(); }  // NOLINT

private:
    Atomicity::IVolatile<ILazy<T>> _intf;
};

}  // namespace ZelXDK::Patterns::Lazy
