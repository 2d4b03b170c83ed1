/*
 * Imports a folder of customer pictures into the customer table, one file at a time. The file name
 * without its extension is looked up as CODC in CCC: a match has its FOTO updated, otherwise the
 * lookup function given by the caller supplies the data for a new customer. That lookup is a plain
 * std::function, which ClienteServizioSoap builds over the SOAP service, so the import loop makes
 * no network call of its own. Database changes commit file by file, and each outcome is written to
 * a row of `righe`.
 */
#include "app/pos/U_ImportaFotoVerdalia.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/core/U_ObjComuni.h"
#include "app/records/recCCC.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

// Copied, then the source deleted only when the copy is whole; false when it stays.
bool Sposta(const fs::path& da, const fs::path& a) {
    // Errors come back through `ec` instead of being thrown, so a file that cannot be copied does
    // not stop the import. A failed removal still returns true, because the copy is already in
    // place.
    std::error_code ec;
    if (!fs::copy_file(da, a, fs::copy_options::overwrite_existing, ec) || ec) return false;
    fs::remove(da, ec);
    return true;
}

std::string Ini(const std::string& cartellaProgramma) {
    std::string d = cartellaProgramma;
    if (!d.empty() && d.back() != '/') d += '/';
    return d + "Verdalia.ini";
}

}  // namespace

TCercaClienteServizio ClienteServizioSoap(TIndirizziShoppingPlus indirizzi, rShoppingPlus recSP) {
    // The returned function owns its copies of the addresses and settings, so it can outlive the
    // caller's variables.
    return [indirizzi = std::move(indirizzi), recSP = std::move(recSP)](const std::string& tessera)
               -> std::optional<ClienteInfoType> {
        const TCredenzialiSoap c{zel::Trim(recSP.FIdUtente), zel::Trim(recSP.FLogin), zel::Trim(recSP.FPassword),
                                 zel::Trim(recSP.FIdServ)};
        const CardGetType carta = GetSPServiceSoap(false, "", indirizzi)->CardGet(c, tessera);
        if (carta.stato != "0" || !carta.daticard) return std::nullopt;
        const ClienteGetType cliente = GetSPServiceSoap(false, "", indirizzi)->ClienteGet(c, carta.daticard->idcliente);
        if (cliente.stato != "0" || !cliente.daticliente) return std::nullopt;
        return cliente.daticliente;
    };
}

void ImportaFotoVerdalia(const TAmbienteRecord& amb, const std::string& cartella, const std::string& cartellaImmagini,
                         const TCercaClienteServizio& servizio, std::vector<TRigaFotoVerdalia>& righe) {
    const fs::path sorgente(cartella);
    std::error_code ec;
    if (cartella.empty() || !fs::is_directory(sorgente, ec)) throw std::runtime_error("Cartella non trovata: " + cartella);
    // The paths are collected before the first file is handled because Sposta removes files from
    // the folder being listed. The sort is needed since directory_iterator promises no order.
    std::vector<fs::path> file;
    for (const fs::directory_entry& e : fs::directory_iterator(sorgente))
        if (!e.is_directory()) file.push_back(e.path());
    std::sort(file.begin(), file.end());
    const fs::path immagini(cartellaImmagini);
    for (const fs::path& f : file) {
        // The row is added before the work starts: if a lookup or a save throws, the last row has
        // an empty Risultato and names the file that stopped the import.
        TRigaFotoVerdalia& r = righe.emplace_back();
        r.Img = f.filename().string();
        r.COD_CLI = f.stem().string();
        int id = 0;
        Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT ID_CLI, RAG FROM CCC WHERE CODC = :C");
            s.Set("C", r.COD_CLI);
            if (s.Next() && !s.IsNull(0)) {
                id = s.GetInt(0);
                r.RAG = s.IsNull(1) ? "" : s.GetString(1);
            }
        });
        // `id` stays 0 when no row has the code or its ID_CLI is null, and the file then takes the
        // new-customer path below.
        if (id >= 1) {
            const bool spostato = Sposta(f, immagini / r.Img);
            r.ID_CLI = id;
            r.Risultato = spostato ? "aggiornata Foto" : "aggiornata Foto (file non copiato)";
            TTransazioneDati t(*amb.Dati);
            zel::db::Statement u(t.Tr(), "UPDATE CCC SET FOTO = :F WHERE ID_CLI = :C");
            u.Set("F", r.Img);
            u.Set("C", id);
            u.Execute();
            t.Commit();
            continue;
        }
        // An empty `servizio` is allowed and counts as a code the service does not know.
        const std::optional<ClienteInfoType> d = servizio ? servizio(NumeroTessera(r.COD_CLI)) : std::nullopt;
        if (!d) {
            r.Risultato = "Tessera sconosciuta al servizio Shopping Plus: foto non importata";
            continue;
        }
        rCCC c;
        c.Carica(amb, 0);
        const std::string rag = zel::Trim(d->cognome + " " + d->nome);
        c.SetRAG(rag);
        c.SetINDI(d->indirizzo);
        c.SetLOCALITA(d->citta);
        c.SetCAP(d->cap);
        c.SetPROV(d->prov);
        c.SetNAZIONE(d->nazione);
        c.SetCFIS(d->cf);
        c.SetCODC(r.COD_CLI);
        c.SetFOTO(r.Img);
        auto telefono = [&](const std::string& numero, const char* tipo) {
            if (zel::Trim(numero).empty()) return;
            rTELEFONI t;
            t.SetTIPO(tipo);
            t.SetNUM(numero);
            c.FTELEFONI.push_back(t);
        };
        telefono(d->telefono, "Tel.");
        telefono(d->cell, "Cell.");
        if (!zel::Trim(d->email).empty()) {
            rEMAIL e;
            e.SetEMAIL(d->email);
            e.SetDES("E-Mail");
            c.FEMAIL.push_back(e);
        }
        {
            // The customer is committed before the file is moved, so a failed save leaves the
            // picture in the source folder, where a later run finds it again.
            TTransazioneDati t(*amb.Dati);
            id = c.SalvaIn(t.Tr());
            t.Commit();
        }
        const bool spostato = Sposta(f, immagini / r.Img);
        r.ID_CLI = id;
        r.RAG = rag;
        r.Risultato = spostato ? "Cliente Aggiunto" : "Cliente Aggiunto (file non copiato)";
    }
}

std::string LeggiCartellaFotoVerdalia(const std::string& cartellaProgramma) {
    return zel::ini::TIniFile(Ini(cartellaProgramma)).ReadString("GENERAL", "pathFoto", "C:\\");
}

void ScriviCartellaFotoVerdalia(const std::string& cartellaProgramma, const std::string& cartella) {
    zel::ini::TIniFile(Ini(cartellaProgramma)).WriteString("GENERAL", "pathFoto", cartella);
}

}  // namespace zelvora
