/*
 * Turns exceptions into text and gathers several into one, runs work on a detached thread, and
 * supplies the counting semaphore under that. Describing an exception is mutually recursive:
 * ToString hands its inner exception to DescribeException, which calls ToString again for
 * framework classes, so a whole chain unrolls into one string. A background failure travels
 * through a shared slot, filled before the semaphore is signalled and read after a wait has taken
 * the signal.
 */
#include "libs/svcframework/core/Zel.Core.h"

#include <cstdio>
#include <thread>

#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace Zel::Core {

// ---- Exceptions -------------------------------------------------------------

std::string EZelException::ToString() const {
    std::string out = "[ " + ClassName() + " ] " + Message();
    if (InnerException()) out += "\r\n\r\nCausata da: " + DescribeException(InnerException(), true);
    return out;
}

EZelArgumentException::EZelArgumentException(std::string_view argName, std::string_view reason, std::exception_ptr inner)
    : EZelException("Argomento \"" + std::string(argName) + "\": " + std::string(reason), std::move(inner)) {}

EZelAggregatedException::EZelAggregatedException(std::shared_ptr<const IZelListRO<std::exception_ptr>> inner)
    : EZelException("Si sono verificate eccezioni multiple."), _inner(std::move(inner)) {}

std::shared_ptr<const IZelListRO<std::exception_ptr>> EZelAggregatedException::GetInnerExceptions() const {
    // Copies the entries, so a caller altering the result leaves the stored list as it was; a null
    // list gives an empty one.
    return Impl::TIZelList<std::exception_ptr>::Create(_inner ? _inner->ToArray() : std::vector<std::exception_ptr>{});
}

std::string EZelAggregatedException::ToString() const {
    std::string out = EZelException::ToString() + "\n";
    if (!_inner) return out;
    int n = 0;
    for (const auto& ex : *_inner) out += "#" + std::to_string(++n) + " " + DescribeException(ex, true) + "\n";
    return out;
}

void EZelAggregatedException::RaiseIfAny(std::span<const std::exception_ptr> exceptions) {
    std::vector<std::exception_ptr> collected;
    for (const auto& ex : exceptions)
        if (ex) collected.push_back(ex);
    if (collected.empty()) return;
    // A lone exception keeps its own type, so handlers for that type still match: {null, A}
    // rethrows A, while {null, A, B} raises the aggregate.
    if (collected.size() == 1) std::rethrow_exception(collected.front());
    throw EZelAggregatedException(Impl::TIZelList<std::exception_ptr>::Create(std::move(collected)));
}

// ---- Work on its own thread -------------------------------------------------

TRZelAsync TRZelAsync::Run(std::function<void(std::stop_token)> work) {
    TRZelAsync handle(Impl::TIZelSemaphore::Create(0), std::stop_source());
    handle._failure = std::make_shared<std::exception_ptr>();
    // The thread holds its own references to semaphore and slot, so the handle may be dropped
    // while the work runs. The slot must exist before this capture copies it. An exception leaving
    // the thread function would end the process, hence the catch of everything.
    std::thread([work = std::move(work), sem = handle._sem, token = handle._stop.get_token(),
                 failure = handle._failure]() {
        try {
            work(token);
        } catch (...) {
            *failure = std::current_exception();
        }
        sem->V(1);
    }).detach();
    return handle;
}

void TRZelAsync::RaiseFailure() const {
    if (_failure && *_failure) std::rethrow_exception(*_failure);
}

void TRZelAsync::Wait() const {
    _sem->P();
    // Puts the taken count back, which lets later waits and other waiting threads through.
    _sem->V(1);
    RaiseFailure();
}

void TRZelAsync::Wait(std::chrono::milliseconds timeout) const {
    if (!_sem->P(timeout)) {
        // Only a request: the work runs on until it checks its token, and its signal can still be
        // taken by a later wait.
        _stop.request_stop();
        throw EZelTimeoutException("Timeout raggiunto durante l'attesa del completamento dell'operazione.");
    }
    RaiseFailure();
}

// ---- Helpers ----------------------------------------------------------------

namespace {

std::exception_ptr InnerOf(const std::exception& ex) {
    if (auto* sys = dynamic_cast<const SysUtils::Exception*>(&ex)) return sys->InnerException();
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&ex)) return nested->nested_ptr();
    return nullptr;
}

}  // namespace

std::string DescribeException(const std::exception& ex, bool deep) {
    // Must come first, since an EZelException is also a SysUtils::Exception and would get the "$"
    // form. Its text includes the inner chain even when deep is false.
    if (auto* zel = dynamic_cast<const EZelException*>(&ex)) return zel->ToString();
    std::string out;
    if (auto* sys = dynamic_cast<const SysUtils::Exception*>(&ex))
        out = "[ $" + sys->ClassName() + " ] " + sys->ToString();
    else
        out = "[ $" + SysUtils::TypeClassName(typeid(ex)) + " ] " + ex.what();
    if (deep) {
        if (auto inner = InnerOf(ex)) out += "\nCausata da: " + DescribeException(inner, true);
    }
    return out;
}

std::string DescribeException(const std::exception_ptr& ex, bool deep) {
    if (!ex) return {};
    try {
        // Rethrowing is how the object behind the pointer is reached; the text is built inside the
        // handler, while the reference is valid.
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        return DescribeException(e, deep);
    } catch (...) {
        return "[ $? ] Eccezione sconosciuta";
    }
}

std::string DateTimeToSeparatedText(zel::TDateTime dt, char dateSep, char timeSep, char dateTimeSep) {
    int y, mo, d, h, mi, s, ms;
    zel::DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    char buf[64];
    // Milliseconds are dropped, not rounded. With '-', ':' and ' ' the result looks like
    // "2024-03-05 07:08:09".
    std::snprintf(buf, sizeof buf, "%.4d%c%.2d%c%.2d%c%.2d%c%.2d%c%.2d", y, dateSep, mo, dateSep, d, dateTimeSep, h,
                  timeSep, mi, timeSep, s);
    return buf;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // Byte 171 gives 171 >> 4 = 10 and 171 & 15 = 11, so "ab".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// ---- Implementations --------------------------------------------------------

namespace Impl {

void TIZelSemaphore::P() {
    std::unique_lock lock(_mutex);
    // The condition is tested again under the lock after each wake-up, so a spurious one, or a
    // count already taken by another thread, cannot push the count below zero.
    _cv.wait(lock, [&] { return _count > 0; });
    --_count;
}

bool TIZelSemaphore::P(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    if (!_cv.wait_for(lock, timeout, [&] { return _count > 0; })) return false;
    --_count;
    return true;
}

void TIZelSemaphore::V(std::uint16_t count) {
    {
        std::lock_guard lock(_mutex);
        // Counts beyond MaxCount are lost.
        _count = std::min<std::int64_t>(MaxCount, _count + count);
    }
    // Wakes all waiters because one call may add several counts; those finding none left go back
    // to waiting.
    _cv.notify_all();
}

void RaiseListIndexError(std::size_t index, std::size_t count) {
    throw SysUtils::EListError("Indice di lista fuori dai limiti (" + std::to_string(index) + "), " +
                               std::to_string(count) + " elementi");
}
void RaiseDuplicateKey() { throw SysUtils::EListError("Duplicati non ammessi"); }
void RaiseKeyNotFound() { throw SysUtils::EListError("Elemento non trovato"); }

}  // namespace Impl

}  // namespace Zel::Core
