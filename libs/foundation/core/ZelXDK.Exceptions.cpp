/*
 * Wraps, combines and prints exceptions held as std::exception_ptr. TRException keeps the pointer
 * together with a view of the object inside it; EAggregate joins several of them into one
 * exception whose message is rendered once, at construction. Flatten and Simplify gather the
 * leaves of nested aggregates and build a new result, leaving the original as it was. Text output
 * ends in ExceptionToString, which follows the chain of causes by calling itself.
 */
#include "libs/foundation/core/ZelXDK.Exceptions.h"

#include <string_view>

namespace ZelXDK::Exceptions {

namespace {

// Null has two meanings here: an empty pointer, or a thrown object that does not derive from
// std::exception. ClassName tells them apart by testing _ptr first.
const std::exception* ObjectOf(const std::exception_ptr& ptr) noexcept {
    if (!ptr) return nullptr;
    // libstdc++ rethrows the stored object itself, so the reference stays
    // valid as long as the pointer holds it.
    try {
        std::rethrow_exception(ptr);
    } catch (const std::exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// Adds the blanks after each line break, so the first line stays as it is: "a\nb" with two blanks
// becomes "a\n  b". The caller places the first line itself.
std::string Indent(std::string_view text, std::string_view blanks) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\n') out += blanks;
    }
    return out;
}

bool IsBlank(std::string_view s) {
    // Reading the bytes as unsigned keeps the non-ASCII bytes of UTF-8 text above the blank; as
    // signed values they would be negative and count as blank.
    for (unsigned char c : s)
        if (c > ' ') return false;
    return true;
}

std::string Qualified(const std::string& unit, const std::string& cls) {
    return unit.empty() ? cls : unit + "\\" + cls;
}

// Runs while the base class is being initialised, before the list is moved into _inner, so the
// items are still there to read. Raising on an empty list means that no aggregate is constructed
// without items.
std::string RenderAggregateMessage(const std::vector<TRException>& items) {
    if (items.empty())
        throw SysUtils::EArgumentException("Non è possibile aggregare un insieme vuoto di eccezioni.");
    if (items.size() == 1) return "Eccezione aggregata: " + items.front().ToString(true);
    std::string text = "Si sono verificate eccezioni multiple:\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "----\n#" + std::to_string(i + 1) + ": " + items[i].ToString(true) + "\n";
    return text;
}

}  // namespace

// --- TRException ---

TRException::TRException(std::exception_ptr ex) : _ptr(std::move(ex)), _obj(ObjectOf(_ptr)) {}

// Returns normally when no exception is held, so callers must expect execution to continue.
void TRException::TryRaise() const {
    if (_ptr) std::rethrow_exception(_ptr);
}

std::string TRException::ClassName() const {
    if (!_ptr) return {};
    // The sources go from most to least specific: the library exception's own name, the dynamic
    // type of another std::exception, and last the thrown type recorded by the C++ runtime, which
    // covers something like a thrown int.
    if (auto* zex = dynamic_cast<const SysUtils::Exception*>(_obj)) return zex->ClassName();
    if (_obj) return SysUtils::TypeClassName(typeid(*_obj));
    if (auto* type = _ptr.__cxa_exception_type()) return SysUtils::TypeClassName(*type);
    return {};
}

std::string TRException::ToString(bool recurse) const {
    if (!_ptr) return "(Eccezione non assegnata)";
    return ExceptionToString(_ptr, recurse);
}

// --- EAggregate ---

EAggregate::EAggregate(std::vector<TRException> inner)
    : EZelException(RenderAggregateMessage(inner)),
      _inner(std::make_shared<const std::vector<TRException>>(std::move(inner))) {}

// Works on a copy, so the source aggregate or list does not change. A null list counts as empty,
// leaving an aggregate of `more` alone.
static std::vector<TRException> Appended(const std::vector<TRException>* list, TRException more) {
    std::vector<TRException> out;
    if (list) out = *list;
    out.push_back(std::move(more));
    return out;
}

EAggregate::EAggregate(const std::vector<TRException>& inner, TRException more)
    : EAggregate(Appended(&inner, std::move(more))) {}

// Null becomes an empty list. Used without an extra item, that makes the aggregate's constructor
// raise EArgumentException.
static std::vector<TRException> Copy(const std::shared_ptr<const Collections::IReadOnlyList<TRException>>& list) {
    return list ? list->ToArray() : std::vector<TRException>{};
}

EAggregate::EAggregate(const std::shared_ptr<const Collections::IReadOnlyList<TRException>>& inner)
    : EAggregate(Copy(inner)) {}

EAggregate::EAggregate(const std::shared_ptr<const Collections::IReadOnlyList<TRException>>& inner, TRException more)
    : EAggregate([&] {
          auto items = Copy(inner);
          items.push_back(std::move(more));
          return items;
      }()) {}

EAggregate::EAggregate(const EAggregate* other, TRException more)
    : EAggregate(Appended(other ? other->_inner.get() : nullptr, std::move(more))) {}

EAggregate::EAggregate(TRException one) : EAggregate(std::vector<TRException>{std::move(one)}) {}

// Walks depth first and keeps the order, skipping unassigned items: A, [B, C], unassigned gives A,
// B, C. It appends to out, so the caller passes in an empty list.
void EAggregate::CollectLeaves(std::vector<TRException>& out) const {
    for (const auto& item : *_inner) {
        if (!item.IsAssigned()) continue;
        if (auto* nested = item.As<EAggregate>())
            nested->CollectLeaves(out);
        else
            out.push_back(item);
    }
}

TRException EAggregate::Flatten() const {
    std::vector<TRException> leaves;
    CollectLeaves(leaves);
    // This test is needed because building an aggregate from no leaves would raise; an empty
    // TRException is returned instead.
    if (leaves.empty()) return {};
    return TRException::Create(EAggregate(std::move(leaves)));
}

// Differs from Flatten when a single leaf is found: that leaf is returned itself, while Flatten
// still wraps it in an aggregate.
TRException EAggregate::Simplify() const {
    std::vector<TRException> leaves;
    CollectLeaves(leaves);
    if (leaves.empty()) return {};
    if (leaves.size() == 1) return leaves.front();
    return TRException::Create(EAggregate(std::move(leaves)));
}

// --- EZelPublicException ---

EZelPublicException::EZelPublicException(std::optional<std::string> publicMessage, std::string message,
                                         std::exception_ptr inner)
    : EZelException(std::move(message), std::move(inner)), _pubMessage(std::move(publicMessage)) {}

// The base is initialised before _pubMessage, so it must copy the text; moving it there would
// leave the public message empty.
EZelPublicException::EZelPublicException(std::string publicMessage, std::exception_ptr inner)
    : EZelException(publicMessage, std::move(inner)), _pubMessage(std::move(publicMessage)) {}

EZelPublicException EZelPublicException::CreateFmt(std::optional<std::string_view> publicFormat,
                                                  std::string_view techFormat,
                                                  std::initializer_list<zel::FormatArg> args, std::exception_ptr inner) {
    // The technical message is fixed at construction, while the public one is set afterwards from
    // the same arguments.
    EZelPublicException ex(std::nullopt, zel::Format(techFormat, args), std::move(inner));
    ex.SetPublicMessage(publicFormat, args);
    return ex;
}

// --- ExceptionToString ---

std::string ExceptionToString(const std::exception& ex, bool withCauses) {
    // Such an exception supplies its whole text itself, so withCauses has no effect on it.
    if (auto* ser = dynamic_cast<const IZelSerializableException*>(&ex)) return ser->ToString();

    std::string name;
    std::string stack;
    std::exception_ptr cause;
    if (auto* zex = dynamic_cast<const SysUtils::Exception*>(&ex)) {
        // Exceptions of the EZelException family show the class name alone; the others carry their
        // unit in front, as in "Unit\Class".
        name = dynamic_cast<const EZelException*>(&ex) ? zex->ClassName()
                                                        : Qualified(zex->UnitName(), zex->ClassName());
        stack = zex->StackTrace();
        cause = zex->InnerException();
    } else {
        name = Qualified(SysUtils::TypeUnitName(typeid(ex)), SysUtils::TypeClassName(typeid(ex)));
        // std::throw_with_nested makes an object that derives from both the thrown type and
        // std::nested_exception, so this cast across the bases finds its cause.
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&ex)) cause = nested->nested_ptr();
    }

    std::string text = "[" + name + "] " + ex.what();
    if (!IsBlank(stack)) text += "  \n" + Indent(stack, "  ");
    // The recursive text is indented as a whole, so each further level of causes moves three more
    // blanks to the right.
    if (withCauses && cause) text += "\n-> Causata da: " + Indent(ExceptionToString(cause, true), "   ");
    return text;
}

// Rethrowing is how the stored object is reached; the text is built inside the handler, while the
// reference is valid. An object not derived from std::exception has no message, so just its type
// name is shown, or "?" if the type is unknown.
std::string ExceptionToString(const std::exception_ptr& ex, bool withCauses) {
    if (!ex) return "(Eccezione non assegnata)";
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        return ExceptionToString(e, withCauses);
    } catch (...) {
        auto* type = ex.__cxa_exception_type();
        std::string name = type ? Qualified(SysUtils::TypeUnitName(*type), SysUtils::TypeClassName(*type)) : "?";
        return "[" + name + "] ";
    }
}

}  // namespace ZelXDK::Exceptions
