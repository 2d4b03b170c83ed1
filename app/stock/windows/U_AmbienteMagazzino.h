#pragma once
// What the stock windows take from the program: the main connection and its
// message boxes, the question dialog, the amount decimals, and the copy of a new
// item into the adjacent fiscal year. The main program sets it once; the window
// registry then opens the windows by class name.
#include <functional>
#include <string>

#include <memory>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Connection.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TVariabiliDB;

struct TAmbienteMagazzino {
    TAmbienteRecord Record;
    std::function<bool(const std::string&)> Chiedi;  // "OK" / "Annulla"
    int Decimali = 2;
    // After a new item is saved (nothing when empty).
    std::function<void(int ID_AAA)> CopiaNuovoArticolo;
    // The fiscal years: the folder open now, the database of a folder, the main
    // connection's parameters and the workstation's NoSync switch.
    std::function<int()> Cartella;
    std::function<std::string(int)> Percorso;
    zel::db::ConnectionParams Principale;
    bool NoSync = false;
    // The company settings (default row quantity); nullptr when none.
    std::function<TVariabiliDB*()> VarDB;
    // The workstation's grid-layout file; none kept when empty.
    std::function<std::string()> FileGriglie;
    // The installation's exchange folder (with its trailing separator; none or empty:
    // a folder of the system's temporary one).
    std::function<std::string()> ScambioDir;
    // The main connection's database as its owner attaches it (index statistics
    // after an import); none: they are left to the next connection's check.
    std::function<zel::db::ConnectionParams()> Amministratore;
    // The farmer's self-invoice of a saved supplier order (none: not available).
    std::function<void(int ID_ORD, int NUMORD, int ID_FOR)> Autofattura;
    // A received e-invoice file dropped on the goods receipt: received as goods and
    // posted (none: files are not taken).
    std::function<void(const std::string& file)> ImportaFatturaXML;
};

void ImpostaAmbienteMagazzino(TAmbienteMagazzino amb);
const TAmbienteMagazzino& AmbienteMagazzino();

// The master-data generators of the open year kept in step with the adjacent
// one (new items and appearances keep their key when copied there). `cartelle`
// holds the year connections and must outlive the result.
TGeneratori GeneratoriMagazzino(const TAmbienteMagazzino& amb, TConnessioniCartelle& cartelle);
std::unique_ptr<TConnessioniCartelle> ConnessioniAnni(const TAmbienteMagazzino& amb);

class TVarGlob;
// Copies a new item into the adjacent fiscal year (Dati -> Anno1, Anno1 -> Dati;
// other folders copy nothing), as the registries do; a failure is shown.
void CopiaArticoloAnnoAdiacente(const TVarGlob& vg, bool noSync, const zel::db::ConnectionParams& principale,
                                int ID_AAA, const CAvviso& avviso);

// The company's picture folder: the environment's when set, else the program's
// (the main window's settings); "" when neither is known.
std::string CartellaImmagini(const TAmbienteMagazzino& amb);

// Registers the stock windows (TFArticoli, TFCaricoMerci, TFCategorie, ...) with the dispatcher's window registry.
void RegistraFinestreMagazzino();

}  // namespace zelvora
