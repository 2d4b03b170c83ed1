#pragma once
// Zel2Prestashop: keeps one shop in step with one company database, in cycles,
// until its standard input ends or yields an empty line. The user service
// passes everything in PS_* variables and reads the report lines the program
// writes on standard output (eshop/model); diagnostics go to standard error.
#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "eshop/Engine.h"
#include "libs/foundation/hosting/ZelXDK.Hosting.h"

namespace Zel2Prestashop {

inline constexpr int BuildNumber = 8;

// "Zel2Prestashop, v1.4.8 (x32)".
std::string Banner();
// The diagnostic log's default: eCommerce/Zel2Prestashop_shop<id>.log under the company root.
std::string DefaultLogPath(const std::string& azRoot, int shopId);

class TZel2PrestashopApp final : public ZelXDK::Hosting::TProgramBase, public IZel2PrestashopHost {
public:
    void Report(const M::IPrestashopReport& report) override;
    // The order goes out with a transaction id of its own; the user service
    // answers it on standard input once the main program has taken it (ok) or
    // not (fail). No answer within OrderAnswerTimeout, or the end of the
    // input, counts as not taken.
    bool DeliverOrder(const M::TIPrestashopOrder& order) override;
    std::chrono::milliseconds OrderAnswerTimeout{std::chrono::seconds(120)};

    // What standard input brings: answers to orders, and the end.
    class TAnswers {
    public:
        std::int64_t Expect();
        // Waits for the answer to the transaction; false when it was not ok,
        // did not come in time or the input ended.
        bool Wait(std::int64_t transaction, std::chrono::milliseconds timeout);
        void Answer(std::int64_t transaction, bool ok);
        void Close();

    private:
        std::mutex _m;
        std::condition_variable _cv;
        std::int64_t _last = 0;
        std::map<std::int64_t, std::optional<bool>> _waiting;
        bool _closed = false;
    };

protected:
    int Main(const std::vector<std::string>& args) override;

private:
    void RunSync(const ZelXDK::Threading::CancellationToken& token);
    void WriteLine(const std::string& line);
    static void DebugLn(const std::string&) {}
    std::shared_ptr<TAnswers> _answers = std::make_shared<TAnswers>();
    std::mutex _out;
};

}  // namespace Zel2Prestashop
