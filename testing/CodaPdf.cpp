/*
 * Runs a helper script twice: once as a background process that stays up as the scheduler, once to
 * completion to get the server address. The constructor publishes that address in CUPS_SERVER, and
 * the destructor restores the earlier value before stopping the scheduler. Waiting for a print
 * combines two signals, an empty queue and a matching recent file in the user's PDF folder.
 * Failures in the constructor are stored as a reason instead of thrown, so a test can skip.
 */
#include "testing/CodaPdf.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace zel::testing {

namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(ZEL_TESTING_SOURCE_DIR) + "/coda-pdf";

// Where cups-pdf writes the jobs of this process's user.
fs::path CartellaUscita() {
    // Looks up the effective user's home in the account database, not in HOME; /root is the
    // fallback when there is no entry.
    const passwd* pw = ::getpwuid(::geteuid());
    return fs::path(pw && pw->pw_dir ? pw->pw_dir : "/root") / "PDF";
}

// cups-pdf's file name for a title: blanks, separators and other characters become '_'.
std::string NomeDaTitolo(const std::string& titolo) {
    // "Fattura 12/A" becomes "Fattura_12_A". The unsigned char matters: isalnum is undefined for
    // negative values, which bytes above 127 would give as plain char.
    std::string n;
    for (unsigned char c : titolo) n += (std::isalnum(c) || c == '.' || c == '-') ? static_cast<char>(c) : '_';
    return n;
}

}  // namespace

CodaPdf::CodaPdf() {
    os::ProcessOptions o;
    o.stdoutMode = os::Stdio::Null;
    o.stderrMode = os::Stdio::Null;
    try {
        cupsd_ = os::Process::Start({kScript, "run", dir_.Path().string()}, o);
        auto r = os::Run({kScript, "queue", dir_.Path().string()});
        if (r.exitCode != 0) {
            // The queue step's error text is the first choice of reason; it is replaced when the
            // scheduler itself ends with a non-zero code within two seconds.
            motivo_ = r.stderrText;
            // A scheduler that could not start tells why in its own run.
            if (auto fine = cupsd_.Wait(std::chrono::seconds(2)); fine && *fine != 0)
                motivo_ = "coda PDF di prova non disponibile (uscita " + std::to_string(*fine) + ")";
            cupsd_.Stop();
            return;
        }
        std::string server = r.stdoutText;
        while (!server.empty() && (server.back() == '\n' || server.back() == ' ')) server.pop_back();
        if (const char* p = std::getenv("CUPS_SERVER")) {
            avevaPrecedente_ = true;
            precedente_ = p;
        }
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        // Set last, because a non-empty name means both "available" and "CUPS_SERVER was changed"
        // to the destructor.
        coda_ = "ZelvoraPDF";
    } catch (const std::exception& e) {
        motivo_ = e.what();
    }
}

CodaPdf::~CodaPdf() {
    if (!coda_.empty()) {
        if (avevaPrecedente_) ::setenv("CUPS_SERVER", precedente_.c_str(), 1);
        else ::unsetenv("CUPS_SERVER");
    }
    if (cupsd_.Valid()) cupsd_.Stop();
}

fs::path CodaPdf::Attendi(const std::string& titolo, std::chrono::seconds limite) const {
    const std::string nome = NomeDaTitolo(titolo);
    const auto fine = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fine) {
        // Finished once no job waits on the queue and the file is there.
        auto attesa = os::Run({"lpstat", "-o", coda_});
        std::error_code ec;
        if (attesa.exitCode == 0 && attesa.stdoutText.empty())
            for (const auto& e : fs::directory_iterator(CartellaUscita(), ec)) {
                const std::string f = e.path().filename().string();
                // For the title "Prova" this accepts Prova.pdf and Prova__7.pdf but not
                // Prova2.pdf. The time check drops files from earlier runs; if the time cannot be
                // read, the minimum value comes back and the file is passed over.
                if (e.path().extension() == ".pdf" && (f == nome + ".pdf" || f.rfind(nome + "__", 0) == 0) &&
                    e.last_write_time(ec) >= inizio_)
                    return e.path();
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::string TestoPdf(const fs::path& pdf) {
    std::string t = os::Run({"pdftotext", "-layout", pdf.string(), "-"}).stdoutText;
    // The fonts' ligatures come out as their own characters: searched as the letters.
    static const std::pair<const char*, const char*> legature[] = {
        {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}};
    // Each ligature is three bytes in UTF-8, hence the fixed length 3. The search ends because no
    // replacement contains a ligature.
    for (const auto& [da, a] : legature)
        for (std::size_t p; (p = t.find(da)) != std::string::npos;) t.replace(p, 3, a);
    return t;
}

}  // namespace zel::testing
