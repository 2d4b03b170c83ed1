#pragma once
// An installation of the program for a test of its own run: the program folder
// with its pictures, role 0 (one workstation on the embedded engine) and the
// company "Demo" (Az1) copied from the template; the user service and the
// background worker, which are not ours, stand in as fakes.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "app/main/windows/Programma.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "testing/CompanyTemplate.h"

namespace zelvora::prova {

struct ServizioFinto : IServizioUtente {
    void Ferma() override { ++fermate; }
    void Inizializza() override { ++avvii; }
    void Richiesta(const std::string&, const std::string&,
                   const std::vector<std::pair<std::string, std::string>>&) override {}
    void MostraUI() override {}
    int fermate = 0, avvii = 0;
};

struct WorkerFinto : IWorkerHost {
    void CreaConnessione(const TOpzioniWorker& o) override { opzioni.push_back(o); }
    std::vector<TOpzioniWorker> opzioni;
};

// The plain message boxes: answered OK, their texts kept in `testi`.
class Messaggi : public zel::ui::IDialogPort {
public:
    explicit Messaggi(std::vector<std::string>& testi) : testi_(testi) {}
    zel::ui::TModalResult MessageDlg(const zel::ui::DialogRequest& r) override {
        testi_.push_back(r.text);
        return zel::ui::mrOk;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }

private:
    std::vector<std::string>& testi_;
};

// The user at the modal windows: every message kept, each box closed; any other
// window cancelled unless it already has its result.
class UtenteOk : public zel::ui::IModalRunner {
public:
    std::vector<std::string> testi;
    void RunModal(zel::ui::TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        if (form.ModalResult() == zel::ui::mrNone) form.SetModalResult(zel::ui::mrCancel);
    }
    void EndModal(zel::ui::TForm&) override {}
};

// Lays the installation out in `dir` (shares in `condivisioni`), points the
// program at it and gives the company's database.
inline std::filesystem::path InstallaProgramma(const std::filesystem::path& dir,
                                               const std::filesystem::path& condivisioni) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), dir / "Res" / e.path().filename());
    zel::ini::TIniFile zel((dir / "Zelvora.ini").string());
    zel.WriteInteger("General", "TipoLan", 0);
    zel.WriteString("General", "CartellaCondivisioni", condivisioni.string());
    zel::ini::TIniFile data((dir / "Res/Data.ini").string());
    data.WriteString("General", "DataRoot", dir.string() + "/");
    data.WriteString("Aziende", "1", "Demo");
    const fs::path db = dir / "Az1" / "Dati" / "Zelvora.fdb";
    fs::create_directories(db.parent_path());
    fs::copy_file(zel::testing::CompanyTemplateDir() / "Dati" / "Zelvora.fdb", db);
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    ::setenv("ZELVORA_DIR", dir.c_str(), 1);
    return db;
}

// Runs the program as its command line starts it, with no arguments; its exit code.
inline int EseguiProgrammaDiProva(TOpzioniProgramma o) {
    int argc = 1;
    char arg0[] = "zelvora";
    char* argv[] = {arg0, nullptr};
    return EseguiProgramma(argc, argv, std::move(o));
}

// A connection of its own to the company's database (another user).
inline zel::db::ConnectionParams ParametriDb(const std::filesystem::path& db) {
    zel::db::ConnectionParams p;
    p.database = db.string();
    p.user = "SYSDBA";
    p.charset = "UTF8";
    return p;
}

}  // namespace zelvora::prova
