/*
 * Derives an exception's displayed class name, dotted namespace and base-class chain from its
 * run-time type information. The member functions pass typeid(*this), which yields the dynamic
 * type, so a subclass is named correctly without overriding anything. The free functions demangle
 * the name, cut it at the last namespace separator and join the halves with a dot; the two IsAbort
 * overloads test for EAbort by type, not by name.
 */
#include "platform/core/SysUtils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace zel::SysUtils {

namespace {

std::string Demangle(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the raw type name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Position of the "::" that ends the namespace, ignoring template arguments.
std::string::size_type NamespaceEnd(const std::string& name) {
    // Cutting at the first '<' keeps a "::" inside template arguments from being taken:
    // "a::B<c::D>" splits after "a".
    auto head = name.substr(0, name.find('<'));
    return head.rfind("::");
}

}  // namespace

Exception::Exception(std::string message, std::exception_ptr inner)
    : _message(std::move(message)), _inner(std::move(inner)) {}

std::string Exception::ClassName() const { return TypeClassName(typeid(*this)); }

std::string Exception::UnitName() const { return TypeUnitName(typeid(*this)); }

std::vector<std::string> Exception::ClassHierarchy() const { return TypeHierarchy(typeid(*this)); }

std::string TypeQualifiedName(const std::type_info& type) {
    auto unit = TypeUnitName(type);
    return unit.empty() ? TypeClassName(type) : unit + "." + TypeClassName(type);
}

std::vector<std::string> TypeHierarchy(const std::type_info& type) {
    std::vector<std::string> out;
    for (const std::type_info* t = &type; t;) {
        out.push_back(TypeQualifiedName(*t));
        // The C++ ABI describes a class with one plain base by __si_class_type_info and other
        // derived classes by __vmi_class_type_info, of which only the first base is followed. A
        // root class matches neither and ends the walk, so EAbort gives three entries, down to
        // "std.exception".
        if (auto* si = dynamic_cast<const abi::__si_class_type_info*>(t))
            t = si->__base_type;
        else if (auto* vmi = dynamic_cast<const abi::__vmi_class_type_info*>(t); vmi && vmi->__base_count > 0)
            t = vmi->__base_info[0].__base_type;
        else
            t = nullptr;
    }
    return out;
}

std::string TypeClassName(const std::type_info& type) {
    auto name = Demangle(type);
    auto end = NamespaceEnd(name);
    return end == std::string::npos ? name : name.substr(end + 2);
}

std::string TypeUnitName(const std::type_info& type) {
    auto name = Demangle(type);
    auto end = NamespaceEnd(name);
    if (end == std::string::npos) return {};
    std::string unit;
    for (std::string::size_type i = 0; i < end; ++i) {
        if (name.compare(i, 2, "::") == 0) {
            unit += '.';
            // Skips the second colon: "zel::SysUtils" becomes "zel.SysUtils".
            ++i;
        } else {
            unit += name[i];
        }
    }
    return unit;
}

bool IsAbort(const std::exception& ex) noexcept { return dynamic_cast<const EAbort*>(&ex) != nullptr; }

bool IsAbort(const std::exception_ptr& ex) noexcept {
    if (!ex) return false;
    // An exception_ptr can't be inspected directly, so it is rethrown; catch (...) keeps anything
    // else from leaving this noexcept function.
    try {
        std::rethrow_exception(ex);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zel::SysUtils
