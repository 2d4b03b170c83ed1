/*
 * Throws the exceptions behind the collections' failures (bad index, elements without a
 * comparison, missing item, duplicate key), so the templates that call these functions need just
 * their declarations and do not build the messages themselves.
 */
#include "libs/foundation/core/ZelXDK.Collections.h"

namespace ZelXDK::Collections::Internals {

void RaiseOutOfRange(int index, int count) {
    throw SysUtils::EArgumentOutOfRangeException("Indice " + std::to_string(index) + " fuori intervallo (elementi: " +
                                                 std::to_string(count) + ").");
}

void RaiseNotComparable() {
    throw SysUtils::ENotSupportedException("Il tipo degli elementi non ha un confronto.");
}

void RaiseItemNotFound() { throw SysUtils::EListError("Elemento non trovato."); }

void RaiseDuplicateKey() { throw SysUtils::EListError("Chiave duplicata."); }

}  // namespace ZelXDK::Collections::Internals
