/*
 * Builds a complete surrounding for the journal editor and opens it, so that a suite deriving from
 * the fixture starts with the window on screen. SetUp goes from the outside in: folder and
 * environment variable, database rows, scripted dialogs, global, database and INI variables, then
 * the editor's callbacks and the editor itself. Later steps use what earlier ones made, so the
 * order matters. Tests read the outcome from the lists of texts the callbacks fill, and queue
 * answers to modal windows before the action that opens them.
 */
#pragma once
// The journal editor open as the program opens it, on three entries of 2024 (a
// sale to Rossi on contract 5, a purchase from Bianchi, a giro), with the
// program's pictures and company list in the company's folder; modal windows and
// message boxes are scripted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_CassettoPNFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "platform/ui/Headless.h"

namespace zelvora::test {

class PrimaNotaAperta : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        cartella = Company().DataRoot();
        ::setenv("ZELVORA_DIR", cartella.c_str(), 1);
        // The program's pictures (its message boxes are skinned with them) and the company list.
        std::filesystem::create_directories(cartella / "Res");
        // skip_existing lets a picture already in the folder stand, where a plain copy_file would
        // fail.
        for (const auto& e : std::filesystem::directory_iterator(ZEL_JOURNAL_RES_DIR))
            std::filesystem::copy_file(e.path(), cartella / "Res" / e.path().filename(),
                                       std::filesystem::copy_options::skip_existing);
        std::ofstream(cartella / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        // Matching on ID makes these two work whether or not the rows exist. Only entry 903 gets
        // account lines, 10 in debit and 10 in credit, so it balances; 901 and 902 have none.
        Esegui({"UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2024') MATCHING (ID)",
                "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2024') MATCHING (ID)",
                // Sales to Rossi (contract 5), a purchase from Bianchi, a giro.
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, NPROT, RIVA, ID_PAG, ID_CONTRATTI) "
                "VALUES (901, 1, '2024-03-01', 1, 0, 7, 'Rossi forniture marzo', 1, 1, 1, 5)",
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, NPROT, RIVA, ID_PAG) "
                "VALUES (902, 2, '2024-03-02', 6, 1, 9, 'Ro*ss acquisto', 41, 2, 20)",
                "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, NPROT, RIVA) "
                "VALUES (903, 3, '2024-03-03', 21, 2, 0, 'ROSSO giroconto', 7, 0)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9031, 903, '900101', 'D', 10)",
                "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9032, 903, '250101', 'A', 10)"});
        app.SetModalRunner(modali);
        app.SetDialogPort(finestre);
        TAmbienteVarGlob ag;
        ag.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
        glob = std::make_unique<TVarGlob>(cartella.string() + "/", ag);
        // Receives the plain pointer of glob, which therefore has to be created first.
        vdb = std::make_unique<TVariabiliDB>(TAmbienteDati{&dati, glob.get(), [this](const std::string& t) { avvisi.push_back(t); },
                                                           [this](const std::string& t) { messaggi.push_back(t); }});
        vdb->CaricaValori();
        ini = std::make_unique<TVariabiliINI>(cartella.string() + "/");
        TAmbientePrimaNota a;
        a.Record = amb;
        a.Dialoghi.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.VariabiliDB = [this] { return vdb.get(); };
        a.VariabiliINI = [this] { return ini.get(); };
        // Evaluated when the editor asks, so it follows the INI value of that moment.
        a.MostraLucchetto = [this] { return ini->PotereBloccoPN() == 1; };
        a.Debug = [this] { return debug; };
        // Called after the defaults and before the editor receives them, so an override can add
        // callbacks or replace those above. SetUp, unlike a constructor, reaches the derived
        // class's version.
        Ambiente(a);
        ImpostaAmbientePrimaNota(a);
        RegistraFinestrePrimaNota();
        pn = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
        ASSERT_NE(pn, nullptr);
        pn->Show();
    }
    // What a suite adds to the editor's surroundings before they are set.
    virtual void Ambiente(TAmbientePrimaNota&) {}
    void TearDown() override {
        // Null when SetUp failed before the editor existed. A test that lets the editor be
        // destroyed has to clear pn itself, or this would use a dead pointer.
        if (pn) pn->Close();
        app.ProcessPosted();
        ::unsetenv("ZELVORA_DIR");
        JournalTest::TearDown();
    }
    // Clicks the navigator's button at each call, and gives null if no such window is registered
    // afterwards.
    TFcassettoPN* Cassetto() {
        pn->NAV->cassetto->Click();
        return dynamic_cast<TFcassettoPN*>(IstanzaFinestra("TFcassettoPN"));
    }

    zel::ui::TApplication app;
    std::shared_ptr<zel::ui::ScriptedModalRunner> modali = std::make_shared<zel::ui::ScriptedModalRunner>();
    std::shared_ptr<zel::ui::ScriptedDialogs> finestre = std::make_shared<zel::ui::ScriptedDialogs>();
    // The next n warning boxes: their texts kept, each closed with OK.
    void Rispondi(int n) {
        // Queued ahead of the action that raises the boxes. The cast by reference throws if
        // another kind of window turns up in their place.
        for (int i = 0; i < n; ++i)
            modali->Expect([this](zel::ui::TForm& f) {
                auto& d = dynamic_cast<TMsgDlg&>(f);
                mostrati.push_back(d.Msg->Caption());
                d.Ok->Click();
            });
    }
    std::vector<std::string> mostrati;
    // Covers the dialogs that pass through the dialog port; the boxes answered by Rispondi leave
    // their texts in mostrati instead.
    std::vector<std::string> Testi() const {
        std::vector<std::string> v;
        for (const zel::ui::DialogRecord& d : finestre->Shown()) v.push_back(d.request.text);
        return v;
    }
    std::filesystem::path cartella;
    // Members are destroyed in reverse order, so vdb, which was given a pointer to glob, goes
    // before it.
    std::unique_ptr<TVarGlob> glob;
    std::unique_ptr<TVariabiliDB> vdb;
    std::unique_ptr<TVariabiliINI> ini;
    TFPrimaNota* pn = nullptr;
    bool debug = false;
};

}  // namespace zelvora::test
