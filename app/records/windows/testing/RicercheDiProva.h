#pragma once
// For tests of windows whose editors drop down the shared searches: the shared
// modules and their window part built as the program builds them (the window
// part, then the post-connect step that hangs a drop-down on each popup item),
// and the user's moves inside a drop-down. Header only: a test that includes it
// links zel_app_records_windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/ui/Headless.h"

namespace zelvora::test {

// The program's pictures into `dir` + "Res/", as the installation puts them (the
// shared window part refuses to start without its required ones).
inline void CopiaRisorse(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir + "Res");
    for (const auto& e : fs::directory_iterator(ZEL_PROGRAM_RES_DIR))
        fs::copy_file(e.path(), dir + "Res/" + e.path().filename().string(), fs::copy_options::skip_existing);
}

// The company's folder made the program's own: its pictures in Res and ZELVORA_DIR
// naming it (the caller unsets it when done).
inline void UsaCartellaProgramma(const std::filesystem::path& root) {
    CopiaRisorse(root.string() + "/");
    ::setenv("ZELVORA_DIR", root.c_str(), 1);
}

class TRicercheDiProva {
public:
    // `dir` (ending in '/'): the program folder for this test (Ricerche.INI, Zelvora.ini,
    // the pictures copied into its Res/);
    // the timer service of `app` runs the type-ahead.
    // `varDB`: the company settings the shared modules hand out (none by default).
    TRicercheDiProva(TSQLConnection& dati, zel::ui::TApplication& app, const std::string& dir,
                     std::function<TVariabiliDB*()> varDB = {}) {
        ::setenv("ZELVORA_DIR", dir.c_str(), 1);
        CopiaRisorse(dir);
        TAmbienteComuni a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Record.Debug = [this](const std::string& t) { avvisi.push_back(t); };
        a.Timer.Avvia = [&app](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
        a.Timer.Ferma = [&app](int id) { app.TimerService().Stop(id); };
        a.Permesso = [](TNuovoDa) { return true; };
        a.VarDB = std::move(varDB);
        a.Chiedi = [this](const std::string& t) {
            domande.push_back(t);
            return risposta;
        };
        a.ApriScheda = [this](const TRichiestaScheda& r) {
            if (apriScheda) apriScheda(r);
        };
        moduli_ = std::make_unique<TModuliCondivisi>(a);
        ImpostaModuliCondivisi(moduli_.get());
        comuni_.reset(CreaFComuni(nullptr, *moduli_, dir));
        moduli_->Collega(passi_);
        passi_.CreaPopRicerca();
    }
    ~TRicercheDiProva() {
        comuni_.reset();
        ImpostaModuliCondivisi(nullptr);
        ::unsetenv("ZELVORA_DIR");
    }
    TRicercheDiProva(const TRicercheDiProva&) = delete;
    TRicercheDiProva& operator=(const TRicercheDiProva&) = delete;

    // The drop-down hung on a popup item.
    TPannelloRicerca* Pannello(const char* item) const {
        return dynamic_cast<TPannelloRicerca*>(comuni_->Item(item)->PopupControl);
    }
    // The user types in the drop-down's text box; the type-ahead runs after the pause.
    static void Digita(TPannelloRicerca& p, zel::ui::VirtualTimerService& tempo, const std::string& testo) {
        p.innerXXX->SetText(testo);
        zel::ui::Word k = 'A';
        p.XXXKeyDown(k, {});
        k = 'A';
        p.XXXKeyUp(k, {});
        tempo.Advance(100);
    }
    // Enter on the result row `riga` (0 first).
    static void Scegli(TPannelloRicerca& p, int riga) {
        p.innerGrid->SetRow(riga);
        zel::ui::Word invio = zel::ui::VK_RETURN;
        p.GrigliaKeyDown(invio, {});
    }

    std::vector<std::string> avvisi, domande;
    // The answer to a search's quick-insert question, and what then opens the card.
    bool risposta = false;
    std::function<void(const TRichiestaScheda&)> apriScheda;

private:
    std::unique_ptr<TModuliCondivisi> moduli_;
    TAmbienteDopoConnessione passi_;
    zel::ui::Owned<TFComuniForm> comuni_;
};

}  // namespace zelvora::test
